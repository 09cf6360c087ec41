// The pipes of io.popen. The command runs as the C runtime's _popen runs it ("cmd.exe /c"
// and the command, one end of a pipe as its standard output for mode "r" or its standard
// input for "w", the stream in text mode), but its process is kept here: closing a pipe
// then waits for the command as a library call waits (answering, and ended by Stop), or
// does not wait at all. The runtime's _pclose waits for the command without end, and a
// stream of _popen closed by fclose leaves the runtime an entry that a later pipe's
// _pclose takes for its own (it then reports the wrong exit code).
#pragma once
#include <cstdio>

struct lua_State;

// Starts the command in the ANSI code page; the stream, or null (errno set).
FILE *OpenCommandPipe(const char *command, const char *mode);
// Closes a stream of OpenCommandPipe. With L, waits for the command as a library function
// of L's state waits (engine/library_waits.h) and returns its exit code; -1 (errno set)
// when the wait ended first (the run was stopped) or with no L: the command goes on.
int CloseCommandPipe(FILE *f, lua_State *L);
