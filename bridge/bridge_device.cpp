// Device table, discovery, open and close, and the one report exchange.
#include "bridge/bridge_internal.h"
#include <cstring>
#include <cwchar>
#include <string>

BridgeDeviceSlot BridgeDeviceTable[BRIDGE_SLOT_COUNT];
static int BridgeLastError = 0;
// Set when an exchange on the slot gave up on its device: an answer may still come
// in late, and must not be taken for the next command's answer.
static bool SlotNeedsDiscard[BRIDGE_SLOT_COUNT];

static void ResetTableOnce() {
    static bool done = false;
    if (done)
        return;
    done = true;
    for (BridgeDeviceSlot &s : BridgeDeviceTable) {
        memset(&s, 0, sizeof s);
        s.handle = INVALID_HANDLE_VALUE;
        s.retryCount = 5;
        s.pollFactor = 3.0;
    }
}

// The check installed by the library's caller (BridgeSetTransferStopCheck).
static bool (*volatile WaitCheck)() = nullptr;
// Calls of the check under way on this thread from a transfer that holds the lock. The
// check may let messages in, and with them library calls on this thread: those exchange
// no report, open nothing and close nothing, since the bridge is in the middle of the
// transfer below them.
static thread_local int TransferChecksHere = 0;

bool BridgeTransferStopRequested() {
    bool (*check)() = WaitCheck;
    if (!check)
        return false;
    ++TransferChecksHere;
    bool stop = check();
    --TransferChecksHere;
    return stop;
}

static bool BusyUnderTransfer() { return TransferChecksHere > 0; }

// The library's lock: recursive, and first come first served. A script that calls
// the library in a loop releases and retakes it at once; with a plain critical
// section the GUI thread waiting for it could lose that race again and again.
//
// A waiter calls the installed check between short waits, so that a thread that must
// keep answering (the GUI thread in a script's callback) does. Calls of the library
// that this lets in on the waiting thread itself cannot queue behind its own turn: they
// take that turn when it comes, and leave it to the waiter below them afterwards.
class LibraryLock {
public:
    LibraryLock() {
        InitializeCriticalSection(&cs_);
        InitializeConditionVariable(&turn_);
    }
    void Lock() {
        DWORD me = GetCurrentThreadId();
        EnterCriticalSection(&cs_);
        if (owner_ == me) {
            ++depth_;
        } else {
            bool mine = pendingTicket_ != NoTicket;  // a waiter of this thread is below us
            unsigned long long ticket = mine ? pendingTicket_ : next_++;
            pendingTicket_ = ticket;
            while (owner_ != 0 || serving_ != ticket) {
                bool (*check)() = WaitCheck;
                if (!check) {
                    SleepConditionVariableCS(&turn_, &cs_, INFINITE);
                    continue;
                }
                SleepConditionVariableCS(&turn_, &cs_, 10);
                if (owner_ == 0 && serving_ == ticket)
                    break;
                LeaveCriticalSection(&cs_);
                check();  // keeps answering; a wait for the lock is never given up
                EnterCriticalSection(&cs_);
            }
            owner_ = me;
            depth_ = 1;
            keepTurn_ = mine;
            if (!mine)
                pendingTicket_ = NoTicket;
        }
        LeaveCriticalSection(&cs_);
    }
    void Unlock() {
        EnterCriticalSection(&cs_);
        if (--depth_ == 0) {
            owner_ = 0;
            if (!keepTurn_)
                ++serving_;
            keepTurn_ = false;
            WakeAllConditionVariable(&turn_);
        }
        LeaveCriticalSection(&cs_);
    }

private:
    static constexpr unsigned long long NoTicket = ~0ull;
    static thread_local unsigned long long pendingTicket_;  // this thread's turn it waits for
    CRITICAL_SECTION cs_;
    CONDITION_VARIABLE turn_;
    DWORD owner_ = 0;
    int depth_ = 0;
    bool keepTurn_ = false;  // the owner took the turn of a waiter of its thread below it
    unsigned long long next_ = 0, serving_ = 0;
};
thread_local unsigned long long LibraryLock::pendingTicket_ = LibraryLock::NoTicket;

static LibraryLock &TheLock() {
    static struct Init {
        LibraryLock lock;
        Init() { ResetTableOnce(); }
    } init;
    return init.lock;
}

// The table is in its start state before main(), whoever calls first.
static struct TableInit {
    TableInit() { TheLock(); }
} tableInit;

void BridgeLock() { TheLock().Lock(); }

void BridgeSetTransferStopCheck(bool (*stopRequested)()) { WaitCheck = stopRequested; }
void BridgeUnlock() { TheLock().Unlock(); }

BridgeDeviceSlot *BridgeFindSlot(HANDLE device) {
    if (device == INVALID_HANDLE_VALUE)
        return nullptr;
    for (BridgeDeviceSlot &s : BridgeDeviceTable)
        if (s.handle == device)
            return &s;
    return nullptr;
}

void BridgeReleaseSlot(BridgeDeviceSlot *slot) {
    slot->handle = INVALID_HANDLE_VALUE;
    slot->retryCount = 5;
    slot->speedHz = 0;
    // The password belongs to the device that accepted it, not to the slot: the next
    // device opened here must never receive it.
    SecureZeroMemory(slot->password, sizeof slot->password);
}

// Walks the HID interfaces counting matches of the IDs; stops at match number
// `stopAt` (when not negative) and stores its path. Returns the walk's result.
static int FindBridges(uint16_t vendorId, uint16_t productId, long long stopAt, int32_t *matches, std::wstring *path) {
    wchar_t pattern[32];
    swprintf(pattern, 32, L"VID_%04X&PID_%04X", vendorId, productId);
    int32_t found = 0;
    int r = BridgeGetTransport()->WalkHidInterfaces(
        [&](const std::vector<std::wstring> &ids) {
            // Only the list's first string names the device; later ones are not searched.
            if (ids.empty())
                return false;
            std::wstring upper = ids[0];
            for (wchar_t &c : upper)
                if (c >= L'a' && c <= L'z')
                    c = wchar_t(c - L'a' + L'A');
            if (upper.find(pattern) == std::wstring::npos)
                return false;
            return found++ == stopAt;
        },
        path);
    *matches = found;
    return r;
}

int BridgeGetConnectedDevices(uint16_t vendorId, uint16_t productId, int32_t *count) {
    BridgeGuard guard;
    if (!count)
        return E_ERR_NULL;
    int32_t found = 0;
    int r = FindBridges(vendorId, productId, -1, &found, nullptr);
    *count = found;
    if (r < 0)
        return r;
    return found > 0 ? E_NO_ERR : E_ERR_DEVICE_NOT_FOUND;
}

HANDLE BridgeOpenByIndex(uint16_t vendorId, uint16_t productId, uint32_t index) {
    BridgeGuard guard;
    if (BusyUnderTransfer()) {
        BridgeLastError = E_ERR_I2C_BUSY;
        return INVALID_HANDLE_VALUE;
    }
    int32_t found = 0;
    std::wstring path;
    int r = FindBridges(vendorId, productId, index, &found, &path);
    if (r != BRIDGE_WALK_STOPPED) {
        if (r < 0)
            BridgeLastError = r;
        else
            BridgeLastError = found == 0 ? E_ERR_DEVICE_NOT_FOUND : E_ERR_NO_SUCH_INDEX;
        return INVALID_HANDLE_VALUE;
    }
    DWORD error = 0;
    HANDLE h = BridgeGetTransport()->OpenDevice(path, &error);
    if (h == INVALID_HANDLE_VALUE) {
        BridgeLastError = error == ERROR_SHARING_VIOLATION ? E_ERR_CONNECTION_ALREADY_OPENED : E_ERR_OPEN_DEVICE_ERROR;
        return INVALID_HANDLE_VALUE;
    }
    for (int i = 0; i < BRIDGE_SLOT_COUNT; ++i) {
        BridgeDeviceSlot &s = BridgeDeviceTable[i];
        if (s.handle != INVALID_HANDLE_VALUE)
            continue;
        s.handle = h;
        if (!s.overlapped.hEvent) {
            s.overlapped.hEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
            s.overlapped.Offset = s.overlapped.OffsetHigh = 0;
        }
        SlotNeedsDiscard[i] = false;
        BridgeLastError = E_NO_ERR;
        return h;
    }
    // A handle no slot holds could neither be used nor closed by any later call, and
    // would keep the device locked until the process ends: give it back at once.
    BridgeGetTransport()->CloseDevice(h);
    BridgeLastError = E_ERR_OPEN_DEVICE_ERROR;
    return INVALID_HANDLE_VALUE;
}

int BridgeClose(HANDLE device) {
    BridgeGuard guard;
    if (BusyUnderTransfer())
        return E_ERR_I2C_BUSY;
    if (device == nullptr)
        return E_ERR_INVALID_HANDLE;
    BridgeDeviceSlot *slot = BridgeFindSlot(device);
    if (!slot)
        return E_ERR_INVALID_HANDLE;
    int r = BridgeGetTransport()->CloseDevice(device);
    if (r == E_NO_ERR)
        BridgeReleaseSlot(slot);
    return r;
}

int BridgeCloseAll() {
    BridgeGuard guard;
    if (BusyUnderTransfer())
        return E_ERR_I2C_BUSY;
    int failures = 0;
    for (BridgeDeviceSlot &s : BridgeDeviceTable) {
        if (s.handle == INVALID_HANDLE_VALUE)
            continue;
        int r = BridgeGetTransport()->CloseDevice(s.handle);
        if (r == E_ERR_INVALID_HANDLE)
            return r;
        if (r == E_NO_ERR)
            BridgeReleaseSlot(&s);
        else
            ++failures;
    }
    return failures;
}

int BridgeSetAdvancedCommParams(HANDLE device, uint8_t pollFactor, uint8_t retryCount) {
    BridgeGuard guard;
    if (BridgeIsBadHandle(device))
        return E_ERR_INVALID_HANDLE;
    BridgeDeviceSlot *slot = BridgeFindSlot(device);
    if (!slot)
        return E_ERR_DEVICE_NOT_FOUND;
    slot->retryCount = retryCount;
    slot->pollFactor = pollFactor;
    return E_NO_ERR;
}

int BridgeGetLastError() {
    BridgeGuard guard;
    return BridgeLastError;
}

int BridgeGetLibraryVersion(wchar_t *text) {
    if (!text)
        return E_ERR_NULL;
    static const wchar_t version[] = L"2.1.1";
    const size_t capacity = 11;
    if (sizeof version / sizeof version[0] > capacity)
        return E_ERR_DESTINATION_TOO_SMALL;
    memcpy(text, version, sizeof version);
    return E_NO_ERR;
}

int BridgeExchangeReport(HANDLE device, BridgeDeviceSlot *slot, uint32_t length, const uint8_t command[64],
                         uint8_t answer[64]) {
    BridgeGuard guard;
    if (BusyUnderTransfer())
        return E_ERR_I2C_BUSY;
    if (BridgeIsBadHandle(device))
        return E_ERR_INVALID_HANDLE;
    if (length > 64)
        return E_ERR_RAW_TX_TOO_LARGE;
    if (!slot || !command || !answer)
        return E_ERR_RAW_TX_COPYFAILED;
    BridgeTransport *t = BridgeGetTransport();
    bool &discard = SlotNeedsDiscard[slot - BridgeDeviceTable];
    HANDLE event = slot->overlapped.hEvent;
    if (discard) {
        t->DiscardInput(device, event);
        discard = false;
    }
    uint8_t report[BRIDGE_REPORT_SIZE] = {0};
    memcpy(report + 1, command, 64);
    if (t->WriteReport(device, event, report, BRIDGE_IO_TIMEOUT_MS) != E_NO_ERR) {
        discard = true;
        return E_ERR_TIMEOUT;
    }
    uint8_t input[BRIDGE_REPORT_SIZE] = {0};
    if (t->ReadReport(device, event, input, BRIDGE_IO_TIMEOUT_MS) != E_NO_ERR) {
        discard = true;
        return E_ERR_TIMEOUT;
    }
    ResetEvent(event);
    memcpy(answer, input + 1, 64);
    return E_NO_ERR;
}

int BridgeWriteOnlyReport(HANDLE device, BridgeDeviceSlot *slot, const uint8_t command[64]) {
    BridgeGuard guard;
    if (BusyUnderTransfer())
        return E_ERR_I2C_BUSY;
    BridgeTransport *t = BridgeGetTransport();
    bool &discard = SlotNeedsDiscard[slot - BridgeDeviceTable];
    if (discard) {
        t->DiscardInput(device, slot->overlapped.hEvent);
        discard = false;
    }
    uint8_t report[BRIDGE_REPORT_SIZE] = {0};
    memcpy(report + 1, command, 64);
    if (t->WriteReport(device, slot->overlapped.hEvent, report, BRIDGE_IO_TIMEOUT_MS) != E_NO_ERR) {
        discard = true;
        return E_ERR_TIMEOUT;
    }
    return E_NO_ERR;
}
