/* The io library as scripts have it: every file it opens is listed with its state
 * (engine/state_files.cpp), so that a stopped run's files are flushed and closed when
 * its state is given back, even though its finalizers never run. */
#include <ctype.h>
#include <errno.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "lua_files.h"
#define fopen(name, mode) VtOpenFile(L, name, mode)
#define fclose(f) VtCloseFile(L, f)
#define tmpfile() VtTempFile(L)
#define l_popen(L, command, mode) VtOpenPipe(L, command, mode)
#define l_pclose(L, f) VtClosePipe(L, f)
#include "liolib.c"
