/* The auxiliary library once more, calling the held API, under the suffix _held: what
 * the held libraries call (see lua_user.h). */
#define vt_held_c
#include "lauxlib.c"
