// The API functions that stock Lua runs without its lock, or that read the state before
// taking it, compiled under a second name inside Lua's build (see lua_user.h): their
// public names here hold the state lock around the stock function.
#include "engine/state_lock_parts.h"

#undef lua_absindex
#undef lua_gettop
#undef lua_type
#undef lua_iscfunction
#undef lua_isinteger
#undef lua_isnumber
#undef lua_isstring
#undef lua_isuserdata
#undef lua_rawequal
#undef lua_stringtonumber
#undef lua_tonumberx
#undef lua_tointegerx
#undef lua_tolstring
#undef lua_toboolean
#undef lua_rawlen
#undef lua_tocfunction
#undef lua_touserdata
#undef lua_tothread
#undef lua_topointer
#undef lua_upvalueid
#undef lua_upvaluejoin
#undef lua_checkstack
#undef lua_getglobal
#undef lua_setglobal
#undef lua_settop
#undef lua_status

// Each wrapper: the stock function under its second name, called with the lock held.
#define LOCKED(result, name, params, args) \
    result name##_unlocked params;         \
    result name params {                   \
        VtLock(L);                         \
        LeaveOnReturn leave{L};            \
        return name##_unlocked args;       \
    }

extern "C" {
LOCKED(int, lua_absindex, (lua_State * L, int idx), (L, idx))
LOCKED(int, lua_gettop, (lua_State * L), (L))
LOCKED(int, lua_type, (lua_State * L, int idx), (L, idx))
LOCKED(int, lua_iscfunction, (lua_State * L, int idx), (L, idx))
LOCKED(int, lua_isinteger, (lua_State * L, int idx), (L, idx))
LOCKED(int, lua_isnumber, (lua_State * L, int idx), (L, idx))
LOCKED(int, lua_isstring, (lua_State * L, int idx), (L, idx))
LOCKED(int, lua_isuserdata, (lua_State * L, int idx), (L, idx))
LOCKED(int, lua_rawequal, (lua_State * L, int idx1, int idx2), (L, idx1, idx2))
LOCKED(size_t, lua_stringtonumber, (lua_State * L, const char *s), (L, s))
LOCKED(lua_Number, lua_tonumberx, (lua_State * L, int idx, int *isnum), (L, idx, isnum))
LOCKED(lua_Integer, lua_tointegerx, (lua_State * L, int idx, int *isnum), (L, idx, isnum))
LOCKED(const char *, lua_tolstring, (lua_State * L, int idx, size_t *len), (L, idx, len))
LOCKED(int, lua_toboolean, (lua_State * L, int idx), (L, idx))
LOCKED(size_t, lua_rawlen, (lua_State * L, int idx), (L, idx))
LOCKED(lua_CFunction, lua_tocfunction, (lua_State * L, int idx), (L, idx))
LOCKED(void *, lua_touserdata, (lua_State * L, int idx), (L, idx))
LOCKED(lua_State *, lua_tothread, (lua_State * L, int idx), (L, idx))
LOCKED(const void *, lua_topointer, (lua_State * L, int idx), (L, idx))
LOCKED(void *, lua_upvalueid, (lua_State * L, int fidx, int n), (L, fidx, n))
LOCKED(void, lua_upvaluejoin, (lua_State * L, int fidx1, int n1, int fidx2, int n2), (L, fidx1, n1, fidx2, n2))
// These read L->ci, L->top or the global state before their own lock: error() calls
// lua_settop holding no level of the lock while a callback may have its frame on the stack.
LOCKED(int, lua_checkstack, (lua_State * L, int n), (L, n))
LOCKED(int, lua_getglobal, (lua_State * L, const char *name), (L, name))
LOCKED(void, lua_setglobal, (lua_State * L, const char *name), (L, name))
LOCKED(void, lua_settop, (lua_State * L, int idx), (L, idx))
LOCKED(int, lua_status, (lua_State * L), (L))
}
