/* The auxiliary library as scripts have it: the file that luaL_loadfilex reads is listed
 * with its state while it is open (see tracked_io.c), so that a run stopped in the middle
 * of loading a file leaves it closed. */
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "lua_files.h"
#define fopen(name, mode) VtOpenFile(L, name, mode)
#define freopen(name, mode, f) VtReopenFile(L, name, mode, f)
#define fclose(f) VtCloseFile(L, f)
#include "lauxlib.c"
