/* The files of a script state's io library and loader, listed with the state
 * (engine/state_files.cpp). Each takes the state the call is made in. */
#ifndef VANTOREL_LUA_FILES_H
#define VANTOREL_LUA_FILES_H
#include <stdio.h>
struct lua_State;
#ifdef __cplusplus
extern "C" {
#endif
FILE *VtOpenFile(struct lua_State *L, const char *name, const char *mode);
FILE *VtReopenFile(struct lua_State *L, const char *name, const char *mode, FILE *f);
FILE *VtTempFile(struct lua_State *L);
FILE *VtOpenPipe(struct lua_State *L, const char *command, const char *mode);
int VtCloseFile(struct lua_State *L, FILE *f);
int VtClosePipe(struct lua_State *L, FILE *f);
#ifdef __cplusplus
}
#endif
#endif
