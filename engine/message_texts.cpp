// The registry of texts that main-window messages carry.
#include "engine/message_texts.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// A text under a blocking send: as many entries as sends of it are under way (two
// threads may send the same text at once, and a thread's send may nest in another).
struct Sent {
    const void *text;
    DWORD thread;
    SentTextKind kind;
};

// Never destroyed: a sender may still run while the process exits.
struct Registry {
    SRWLOCK lock = SRWLOCK_INIT;
    std::vector<Sent> sent;
    std::unordered_set<const void *> posted;
    std::unordered_map<const void *, int> dispatched;  // counts per address
    volatile LONG livePosted = 0;
};

Registry &R() {
    static Registry *r = [] {
        auto *registry = new Registry;
        registry->sent.reserve(64);  // more sends at once than threads that send
        return registry;
    }();
    return *r;
}

}  // namespace

void RegisterSentText(const char *text, SentTextKind kind) {
    if (!text)
        return;
    Registry &r = R();
    AcquireSRWLockExclusive(&r.lock);
    try {
        r.sent.push_back(Sent{text, GetCurrentThreadId(), kind});
    } catch (...) {
        // Unregistered, the text is ignored by its receiver; nothing else is lost.
    }
    ReleaseSRWLockExclusive(&r.lock);
}

void UnregisterSentText(const char *text) {
    if (!text)
        return;
    Registry &r = R();
    DWORD me = GetCurrentThreadId();
    AcquireSRWLockExclusive(&r.lock);
    auto latest =
        std::find_if(r.sent.rbegin(), r.sent.rend(), [&](const Sent &s) { return s.text == text && s.thread == me; });
    if (latest != r.sent.rend())
        r.sent.erase(std::next(latest).base());
    ReleaseSRWLockExclusive(&r.lock);
}

bool IsSentText(WPARAM text) {
    if (!text)
        return false;
    Registry &r = R();
    AcquireSRWLockShared(&r.lock);
    bool known = std::any_of(r.sent.begin(), r.sent.end(),
                             [&](const Sent &s) { return s.text == reinterpret_cast<const void *>(text); });
    ReleaseSRWLockShared(&r.lock);
    return known;
}

bool IsConsoleOutputOfAnotherThread(WPARAM text) {
    Registry &r = R();
    DWORD me = GetCurrentThreadId();
    AcquireSRWLockShared(&r.lock);
    bool other = std::any_of(r.sent.begin(), r.sent.end(), [&](const Sent &s) {
        return s.text == reinterpret_cast<const void *>(text) && s.kind == SentTextKind::ConsoleOutput &&
               s.thread != me;
    });
    ReleaseSRWLockShared(&r.lock);
    return other;
}

LRESULT SendTextMessage(HWND target, UINT message, const char *text, LPARAM lParam) {
    RegisterSentText(text);
    LRESULT result = SendMessageW(target, message, reinterpret_cast<WPARAM>(text), lParam);
    UnregisterSentText(text);
    return result;
}

// A posted copy: its text follows this header in one block, so that whoever frees the
// copy finds the account it was counted in.
struct PostedBlock {
    volatile LONG64 *account;
    LONG64 bytes;
};

char *NewPostedText(const char *text) { return NewPostedText(text, text ? strlen(text) : 0, nullptr); }

char *NewPostedText(const char *text, size_t length, volatile LONG64 *account) {
    if (length > static_cast<size_t>(-1) - sizeof(PostedBlock) - 1)
        return nullptr;
    auto *block = static_cast<PostedBlock *>(::operator new(sizeof(PostedBlock) + length + 1, std::nothrow));
    if (!block)
        return nullptr;
    char *copy = reinterpret_cast<char *>(block + 1);
    if (length)
        memcpy(copy, text, length);
    copy[length] = 0;
    block->account = account;
    block->bytes = static_cast<LONG64>(length) + 1;
    Registry &r = R();
    AcquireSRWLockExclusive(&r.lock);
    bool listed = false;
    try {
        listed = r.posted.insert(copy).second;
    } catch (const std::bad_alloc &) {
    }
    ReleaseSRWLockExclusive(&r.lock);
    if (!listed) {  // an unlisted copy would be ignored, and never freed, by its receiver
        ::operator delete(block);
        return nullptr;
    }
    if (account)
        InterlockedAdd64(account, block->bytes);
    InterlockedIncrement(&r.livePosted);
    return copy;
}

bool TakePostedText(WPARAM text) {
    Registry &r = R();
    AcquireSRWLockExclusive(&r.lock);
    bool ours = text && r.posted.erase(reinterpret_cast<const void *>(text)) != 0;
    ReleaseSRWLockExclusive(&r.lock);
    return ours;
}

void FreePostedText(char *text) {
    if (!text)
        return;
    TakePostedText(reinterpret_cast<WPARAM>(text));  // a sender whose post failed
    auto *block = reinterpret_cast<PostedBlock *>(text) - 1;
    if (block->account)
        InterlockedAdd64(block->account, -block->bytes);
    ::operator delete(block);
    InterlockedDecrement(&R().livePosted);
}

void FreeUndeliveredPostedTexts() {
    Registry &r = R();
    std::unordered_set<const void *> left;
    AcquireSRWLockExclusive(&r.lock);
    left.swap(r.posted);
    ReleaseSRWLockExclusive(&r.lock);
    for (const void *text : left)
        FreePostedText(static_cast<char *>(const_cast<void *>(text)));
}

LONG LivePostedTexts() { return R().livePosted; }

void BeginSentTextDispatch(const char *text) {
    if (!text)
        return;
    Registry &r = R();
    AcquireSRWLockExclusive(&r.lock);
    ++r.dispatched[text];
    ReleaseSRWLockExclusive(&r.lock);
}

void EndSentTextDispatch(const char *text) {
    if (!text)
        return;
    Registry &r = R();
    AcquireSRWLockExclusive(&r.lock);
    auto it = r.dispatched.find(text);
    if (it != r.dispatched.end() && --it->second == 0)
        r.dispatched.erase(it);
    ReleaseSRWLockExclusive(&r.lock);
}

bool InSentTextDispatch(const char *text) {
    Registry &r = R();
    AcquireSRWLockShared(&r.lock);
    bool in = text && r.dispatched.count(text) != 0;
    ReleaseSRWLockShared(&r.lock);
    return in;
}
