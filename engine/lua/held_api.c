/* The Lua API once more, without the state lock, under the suffix _held: what the held
 * libraries call (see lua_user.h). lua_version is the one function they call under its
 * own name: the address it returns must be the one every state records. */
#define vt_held_c
#define lua_version lua_version_copy
#include "lapi.c"
