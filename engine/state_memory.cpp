// The private heap of a script state, its limit, and its list of native resources.
#include "engine/state_memory.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <vector>

#include "engine/lua_internals.h"

extern "C" {
#include "lua_user.h"  // first, as in the Lua build
#include "lua.h"
}

namespace {

struct Resource {
    void *resource;
    void (*release)(void *);
};

}  // namespace

// A state's heap and resource list, the allocator's user data. It lives as long as the
// state's own block: the first block the state allocates and the last it frees (or,
// when even that block cannot be had, the failure to allocate it).
struct StateResources {
    HANDLE heap = nullptr;
    size_t used = 0;
    void *stateBlock = nullptr;
    CRITICAL_SECTION resourceLock;  // the library functions of two threads may list at once
    std::vector<Resource> resources;
    StateResources() { InitializeCriticalSection(&resourceLock); }
    ~StateResources() {
        DeleteCriticalSection(&resourceLock);
        if (heap)
            HeapDestroy(heap);
    }
};

namespace {

void ReleaseResources(StateResources *memory) {
    std::vector<Resource> left;
    EnterCriticalSection(&memory->resourceLock);
    left.swap(memory->resources);
    LeaveCriticalSection(&memory->resourceLock);
    for (const Resource &r : left)
        r.release(r.resource);
}

void *PrivateAlloc(void *ud, void *block, size_t oldSize, size_t newSize) {
    auto *memory = static_cast<StateResources *>(ud);
    size_t old = block ? oldSize : 0;  // for a new block oldSize is its kind, not a size
    if (newSize == 0) {
        if (block)
            HeapFree(memory->heap, 0, block);
        memory->used -= old;
        if (block && block == memory->stateBlock) {  // the state is closed
            ReleaseResources(memory);
            delete memory;
        }
        return nullptr;
    }
    if (newSize > old && memory->used - old + newSize > ScriptStateMemoryLimit)
        return nullptr;
    void *grown = block ? HeapReAlloc(memory->heap, 0, block, newSize) : HeapAlloc(memory->heap, 0, newSize);
    if (!grown) {
        if (!memory->stateBlock)  // not even the state's own block: no state will free this
            delete memory;
        return nullptr;
    }
    if (!memory->stateBlock)
        memory->stateBlock = grown;
    memory->used = memory->used - old + newSize;
    return grown;
}

}  // namespace

lua_State *NewScriptLuaState() {
    auto *memory = new (std::nothrow) StateResources;
    if (!memory)
        return nullptr;
    memory->heap = HeapCreate(0, 0, 0);
    if (!memory->heap) {
        delete memory;
        return nullptr;
    }
    return lua_newstate(PrivateAlloc, memory);  // a failure has freed the memory record
}

void DiscardScriptLuaState(lua_State *L) {
    // Read without the API: the state's lock is not to be taken any more.
    void *ud = nullptr;
    if (!L || StateAllocator(L, &ud) != PrivateAlloc)
        return;
    auto *memory = static_cast<StateResources *>(ud);
    ScriptStateLockDelete(L);
    ReleaseResources(memory);
    delete memory;  // the heap, and with it every block of the state
}

StateResources *StateResourcesOf(lua_State *L) {
    void *ud = nullptr;
    return lua_getallocf(L, &ud) == PrivateAlloc ? static_cast<StateResources *>(ud) : nullptr;
}

void TrackStateResource(StateResources *list, void *resource, void (*release)(void *)) {
    if (!list || !resource)
        return;
    EnterCriticalSection(&list->resourceLock);
    try {
        list->resources.push_back({resource, release});
    } catch (const std::bad_alloc &) {  // never through Lua's frames; the resource is only not listed
    }
    LeaveCriticalSection(&list->resourceLock);
}

void UntrackStateResource(StateResources *list, void *resource) {
    if (!list || !resource)
        return;
    EnterCriticalSection(&list->resourceLock);
    auto &r = list->resources;
    r.erase(std::remove_if(r.begin(), r.end(), [resource](const Resource &e) { return e.resource == resource; }),
            r.end());
    LeaveCriticalSection(&list->resourceLock);
}

size_t TrackedStateResources(StateResources *list) {
    if (!list)
        return 0;
    EnterCriticalSection(&list->resourceLock);
    size_t n = list->resources.size();
    LeaveCriticalSection(&list->resourceLock);
    return n;
}
