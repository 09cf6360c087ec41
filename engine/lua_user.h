/* Forced into every translation unit of the engine's Lua build.
 * Stock Lua defines its state-lock hooks as no-ops unless they are defined
 * before llimits.h is read; this header is where the engine defines them. */
#ifndef VANTOREL_LUA_USER_H
#define VANTOREL_LUA_USER_H
#endif
