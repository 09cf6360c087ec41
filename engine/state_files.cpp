// The files a script state's io library and loader open, listed with the state
// (engine/state_memory.h): a stopped run's state is given back without its finalizers,
// and its open files must still be flushed and closed then, not when the program ends
// (a later run could not remove or rename them, and their buffers would overwrite what
// a later run wrote).
#include "engine/lua/lua_files.h"
#include "engine/command_pipes.h"
#include "engine/run_gate.h"
#include "engine/state_memory.h"

extern "C" {
#include "lua.h"
}

namespace {

void CloseListedFile(void *f) { fclose(static_cast<FILE *>(f)); }

// A stopped run's pipe is closed without waiting: its command could run for ever.
void CloseListedPipe(void *f) { CloseCommandPipe(static_cast<FILE *>(f), nullptr); }

FILE *Listed(StateResources *list, FILE *f, void (*close)(void *) = CloseListedFile) {
    TrackStateResource(list, f, close);
    return f;
}

}  // namespace

extern "C" FILE *VtOpenFile(lua_State *L, const char *name, const char *mode) {
    StateResources *list = StateResourcesOf(L);
    return Listed(list, fopen(name, mode));
}

extern "C" FILE *VtReopenFile(lua_State *L, const char *name, const char *mode, FILE *f) {
    StateResources *list = StateResourcesOf(L);
    UntrackStateResource(list, f);  // freopen closes f whether or not it opens the file again
    return Listed(list, freopen(name, mode, f));
}

extern "C" FILE *VtTempFile(lua_State *L) {
    StateResources *list = StateResourcesOf(L);
    return Listed(list, tmpfile());
}

extern "C" FILE *VtOpenPipe(lua_State *L, const char *command, const char *mode) {
    StateResources *list = StateResourcesOf(L);
    return Listed(list, OpenCommandPipe(command, mode), CloseListedPipe);
}

extern "C" int VtCloseFile(lua_State *L, FILE *f) {
    StateResources *list = StateResourcesOf(L);
    UntrackStateResource(list, f);
    return fclose(f);
}

// A pipe is closed as a library call waits for its command: answering, and not past
// Stop. Once the run's script is over (its state is being closed), the run's end is not
// held up for a command left running: the pipe is closed without waiting.
extern "C" int VtClosePipe(lua_State *L, FILE *f) {
    StateResources *list = StateResourcesOf(L);
    UntrackStateResource(list, f);
    return CloseCommandPipe(f, StateClosing(L) ? nullptr : L);
}
