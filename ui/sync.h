// Locks, events and a wait that keeps answering the messages other threads send.
#pragma once
#include <windows.h>

namespace ui {

// Holds a critical section for a scope.
class Guard {
public:
    explicit Guard(CRITICAL_SECTION *cs) : cs_(cs) { EnterCriticalSection(cs_); }
    ~Guard() { LeaveCriticalSection(cs_); }
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;

private:
    CRITICAL_SECTION *cs_;
};

// A Windows event object.
class Event {
public:
    explicit Event(bool manualReset = false, bool initial = false)
        : h_(CreateEventW(nullptr, manualReset, initial, nullptr)) {}
    ~Event() {
        if (h_)
            CloseHandle(h_);
    }
    Event(const Event &) = delete;
    Event &operator=(const Event &) = delete;
    void Set() { SetEvent(h_); }
    void Reset() { ResetEvent(h_); }
    bool Wait(DWORD ms = INFINITE) { return WaitForSingleObject(h_, ms) == WAIT_OBJECT_0; }
    HANDLE handle() const { return h_; }

private:
    HANDLE h_;
};

// Waits for a handle on a thread that owns windows: messages that other threads send
// to this thread are handled meanwhile, so a sender that waits on us cannot deadlock
// the wait. Posted messages stay queued. Returns WAIT_OBJECT_0 or WAIT_TIMEOUT.
DWORD WaitHandlingSentMessages(HANDLE h, DWORD ms);

}  // namespace ui
