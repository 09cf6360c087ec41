// The console's bursts of output: held drawing, frames, and the drain of handed-over texts.
#include "shell/console_burst.h"

#include <algorithm>
#include <cstring>

#include "Scintilla.h"
#include "engine/console_handoff.h"
#include "ui/text.h"

namespace {

// A frame every 60 ms keeps a burst moving on the screen (16 a second). Drawing the
// vertical scroll bar costs as much as several frames of text under Wine, so its thumb
// follows only every half second and at the end. 25 ms of quiet end a burst.
const double kFrameSeconds = 0.060;
const double kScrollBarSeconds = 0.5;
const double kQuietSeconds = 0.025;
const UINT kTickMs = 10;
// A drain slice ends after 5 ms without a text, or once something else waits in the
// queue (after 2 ms at least, so that it gets something done); it looks at the queue
// every 2 ms and, to be safe, never lasts longer than 200 ms. After a slice the GUI
// thread's own loop has 5 ms in which no slice starts, so that posted messages and
// painting are never starved by a burst.
const double kSliceIdleSeconds = 0.005;
const double kSliceMinSeconds = 0.002;
const double kSliceMaxSeconds = 0.200;
const double kQueueCheckSeconds = 0.002;
const double kCalmSeconds = 0.005;

double Now() {
    static const double tick = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return 1.0 / static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * tick;
}

}  // namespace

ConsoleBurst::~ConsoleBurst() {
    if (destroyed_)
        *destroyed_ = true;
}

void ConsoleBurst::Attach(HWND console, HWND owner) {
    console_ = console;
    owner_ = owner;
}

void ConsoleBurst::Hold() {
    if (held_ || !console_)
        return;
    SendMessageW(console_, WM_SETREDRAW, FALSE, 0);
    held_ = true;
    lastShown_ = lastScrollBar_ = Now();
    if (!draining_)
        SetTimer(owner_, TimerId, kTickMs, nullptr);
}

// Gives the control's vertical scroll bar the range (and, with `position`, the thumb
// position) that the control is about to ask for at the end of its text, without
// drawing it: when drawing resumes the control finds nothing (or only the thumb) to
// change, and the bar is drawn once instead of twice. Should a value differ from the
// control's own, the control sets it again; nothing is lost but the time.
void ConsoleBurst::PresetScrollBar(bool position) {
    LRESULT lines = SendMessageW(console_, SCI_GETLINECOUNT, 0, 0);
    LRESULT onScreen = SendMessageW(console_, SCI_LINESONSCREEN, 0, 0);
    LRESULT top = std::max<LRESULT>(0, lines - onScreen);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | (position ? SIF_POS : 0U), 0,
                  static_cast<int>(top + onScreen - 1), static_cast<UINT>(onScreen), static_cast<int>(top), 0};
    SetScrollInfo(console_, SB_VERT, &si, FALSE);
}

// One frame: scrolled to the end while drawing is still held, then drawn.
// - A light frame draws the text only: the control is made visible behind its back, so
//   it leaves its scroll bars alone, and the frame (border and bars) that the window
//   system would repaint along with it is left as it is.
// - A full frame lets the control bring its scroll bars up to date as well.
// - The last frame, when the burst is over, draws everything once more: a parent that
//   painted while the control was hidden may have drawn over its frame.
void ConsoleBurst::Frame(FrameKind kind) {
    double now = Now();
    lastShown_ = now;
    SendMessageW(console_, WM_VSCROLL, SB_BOTTOM, 0);
    if (kind == LightFrame) {
        DefWindowProcW(console_, WM_SETREDRAW, TRUE, 0);
    } else {
        lastScrollBar_ = now;
        PresetScrollBar(kind == LastFrame);
        SendMessageW(console_, WM_SETREDRAW, TRUE, 0);
    }
    if (kind == LastFrame) {
        RedrawWindow(console_, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    } else {
        RedrawWindow(console_, nullptr, nullptr, RDW_VALIDATE | RDW_NOFRAME | RDW_NOCHILDREN);
        RedrawWindow(console_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        SendMessageW(console_, WM_SETREDRAW, FALSE, 0);
    }
    if (focusOwed_)
        TakeFocus(kind == LastFrame);
}

void ConsoleBurst::FrameIfDue(double now) {
    if (now - lastShown_ >= kFrameSeconds)
        Frame(now - lastScrollBar_ >= kScrollBarSeconds ? FullFrame : LightFrame);
}

// The console takes the focus whenever it has lost it. A grab that fails (the program
// is not the active one) is tried again at most once a frame, not on every line.
void ConsoleBurst::TakeFocus(bool force) {
    if (SendMessageW(console_, SCI_GETFOCUS, 0, 0)) {
        focusOwed_ = false;
        return;
    }
    double now = Now();
    if (!force && lastFailedFocus_ >= 0 && now - lastFailedFocus_ < kFrameSeconds) {
        focusOwed_ = true;
        return;
    }
    SendMessageW(console_, SCI_GRABFOCUS, 0, 0);
    focusOwed_ = !SendMessageW(console_, SCI_GETFOCUS, 0, 0);
    lastFailedFocus_ = focusOwed_ ? now : -1;
}

void ConsoleBurst::Append(const std::string &utf8) {
    if (!console_)
        return;
    Hold();
    if (!utf8.empty())
        SendMessageW(console_, SCI_APPENDTEXT, utf8.size(), reinterpret_cast<LPARAM>(utf8.data()));
    lastText_ = Now();
    TakeFocus(false);
    FrameIfDue(lastText_);
}

void ConsoleBurst::Clear() {
    if (!console_)
        return;
    Hold();
    SendMessageW(console_, SCI_CLEARALL, 0, 0);
    lastText_ = Now();
    TakeFocus(false);
}

void ConsoleBurst::Settle() {
    if (!held_)
        return;
    KillTimer(owner_, TimerId);
    held_ = false;
    Frame(LastFrame);
}

void ConsoleBurst::OnTimer() {
    double now = Now();
    if (!held_ || draining_)
        KillTimer(owner_, TimerId);
    else if (now - lastText_ >= kQuietSeconds)
        Settle();
    else
        FrameIfDue(now);
}

// Appends the texts queued so far (each converted on its own, as a sent text would be)
// and lets their senders go on, whatever happens to the texts.
void ConsoleBurst::AppendHandedOver(std::string &texts, bool close) {
    uint64_t ticket = TakeConsoleTexts(texts, close);
    if (!texts.empty()) {
        try {
            std::string utf8;
            for (const char *p = texts.data(), *end = p + texts.size(); p < end; p += strlen(p) + 1)
                utf8 += ui::GbkToUtf8(p);
            Append(utf8);
        } catch (...) {
            // Out of memory: the text is lost, but no sender may wait for ever.
        }
        texts.clear();
    }
    ConsoleTextsDone(ticket);
}

// Whether anything but sent messages waits for the GUI thread's own loop: input,
// painting or a posted message. Timers wait, as they do for any busy loop (the
// control's caret timer is nearly always due). The control posts itself its idle work
// after every change; a little of that is done here and does not count.
bool ConsoleBurst::OthersWaiting(DWORD waiting) {
    if (waiting & (QS_INPUT | QS_PAINT | QS_HOTKEY))
        return true;
    if (!(waiting & QS_POSTMESSAGE))
        return false;
    MSG m;
    for (int own = 0; PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_POSTMESSAGE); ++own) {
        if (m.message == WM_TIMER)
            return false;  // timers come after every posted message
        if (m.hwnd != console_ || m.message < WM_USER || own == 4)
            return true;
        if (PeekMessageW(&m, console_, m.message, m.message, PM_REMOVE | PM_QS_POSTMESSAGE))
            DispatchMessageW(&m);
    }
    return false;
}

void ConsoleBurst::Drain(HWND target) {
    if (draining_ || !console_ || Now() < calmUntil_)
        return;
    draining_ = true;
    bool destroyed = false;
    destroyed_ = &destroyed;
    KillTimer(owner_, TimerId);  // its ticks would end every slice; the slice shows frames itself
    OpenConsoleHandoff(target);
    std::string texts;
    double start = Now(), nextCheck = start + kQueueCheckSeconds;
    for (;;) {
        WaitForConsoleTexts(1);
        AppendHandedOver(texts, false);
        double now = Now();
        if (now - lastText_ >= kSliceIdleSeconds || now - start >= kSliceMaxSeconds)
            break;
        if (now < nextCheck)
            continue;
        nextCheck = now + kQueueCheckSeconds;
        DWORD waiting = HIWORD(GetQueueStatus(QS_ALLINPUT));
        if (waiting & QS_SENDMESSAGE) {
            // Other threads' sends are answered here, with the hand-over closed: a
            // handler that waits for a sender must never wait for a queued text.
            AppendHandedOver(texts, true);
            MSG m;
            PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            if (destroyed)
                return;
            OpenConsoleHandoff(target);
        }
        if (now - start >= kSliceMinSeconds && OthersWaiting(waiting))
            break;
    }
    AppendHandedOver(texts, true);
    destroyed_ = nullptr;
    draining_ = false;
    calmUntil_ = Now() + kCalmSeconds;
    if (held_)
        SetTimer(owner_, TimerId, kTickMs, nullptr);
}
