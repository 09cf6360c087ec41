// The console's bursts of output: held drawing, frames, and the drain of handed-over texts.
#include "shell/console_burst.h"

#include <algorithm>
#include <cstring>

#include "Scintilla.h"
#include "engine/console_handoff.h"
#include "ui/clock.h"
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
// Posted messages are looked at less often than sends: the hand-over pauses for each look.
const double kPostCheckSeconds = 0.010;
const double kCalmSeconds = 0.005;
// A caret line longer than this costs a noticeable layout at every blink once it has
// changed; below it the blink costs next to nothing.
const LRESULT kLongLineBytes = 8192;

double Now() { return ui::SteadySeconds(); }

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
    // A paint that was due is dropped by the hold: the burst must then end with a whole one.
    RECT due;
    overdrawn_ = textStale_ = GetUpdateRect(console_, &due, FALSE) != FALSE;
    SendMessageW(console_, WM_SETREDRAW, FALSE, 0);
    held_ = true;
    MarkTextDue();
    lastShown_ = lastScrollBar_ = Now();
    if (!draining_)
        SetTimer(owner_, TimerId, kTickMs, nullptr);
}

// Tells the control that its whole text is due for a repaint, which is true while its
// drawing is held: it then takes every change as covered by that repaint, where it would
// mark the changed line for repainting at each text that does not end a line (a round
// trip to the window system under Wine, dearer than the append itself). Setting the
// white space view to what it is does that and nothing else.
void ConsoleBurst::MarkTextDue() {
    SendMessageW(console_, SCI_SETVIEWWS, SendMessageW(console_, SCI_GETVIEWWS, 0, 0), 0);
}

// The control drops that belief only when it paints. Once its drawing runs again for
// good, it paints a pixel of its margin (no line is laid out for that), and marks each
// change for repainting again: a selection or an edit by hand is drawn as it comes.
void ConsoleBurst::ForgetTextDue() {
    RECT pixel{0, 0, 1, 1};
    RedrawWindow(console_, &pixel, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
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
    SCROLLINFO si{sizeof si,
                  SIF_RANGE | SIF_PAGE | (position ? SIF_POS : 0U),
                  0,
                  static_cast<int>(top + onScreen - 1),
                  static_cast<UINT>(onScreen),
                  static_cast<int>(top),
                  0};
    SetScrollInfo(console_, SB_VERT, &si, FALSE);
}

// One frame: scrolled to the end while drawing is still held, then drawn.
// - A light frame draws the changed text only: the control is made visible behind its
//   back, so it leaves its scroll bars alone, and the frame (border and bars) that the
//   window system would repaint along with it is left as it is.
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
        textStale_ = false;
        NoteShown(IsWindowVisible(console_) != FALSE);
    } else {
        RedrawWindow(console_, nullptr, nullptr, RDW_VALIDATE | RDW_NOFRAME | RDW_NOCHILDREN);
        if (textStale_) {
            shownTop_ = -1;  // drawn whole
            textStale_ = false;
        }
        ShowChanges(shownLines_ - 1);
        SendMessageW(console_, WM_SETREDRAW, FALSE, 0);
        MarkTextDue();
    }
    if (kind == LastFrame)  // the whole frame drawn; a full frame draws only changed values
        barOwed_ = false;
    if (focusOwed_)
        TakeFocus(kind == LastFrame);
}

ConsoleBurst::View ConsoleBurst::CurrentView() const {
    RECT rc{};
    GetClientRect(console_, &rc);
    return View{rc.right, SendMessageW(console_, SCI_GETXOFFSET, 0, 0), SendMessageW(console_, SCI_GETZOOM, 0, 0)};
}

// Whether the line's end lies past the right edge (by a character's width at least,
// so that nothing added there touches a visible glyph). Asked only of a line that has
// just been drawn: the control then has its layout at hand, where it would otherwise
// lay the whole line out to answer.
bool ConsoleBurst::RunsPastRightEdge(LRESULT line) const {
    RECT rc{};
    GetClientRect(console_, &rc);
    LRESULT end = SendMessageW(console_, SCI_GETLINEENDPOSITION, line, 0);
    LRESULT x = SendMessageW(console_, SCI_POINTXFROMPOSITION, 0, end);
    return x >= rc.right + SendMessageW(console_, SCI_TEXTHEIGHT, line, 0);
}

// What the screen shows now, for the next frame that draws only what changed. The last
// line stays known as cut at the right edge while the view keeps its width, horizontal
// scroll and zoom: text is only ever added to its end.
void ConsoleBurst::NoteShown(bool lastLineDrawn) {
    shownTop_ = SendMessageW(console_, SCI_GETFIRSTVISIBLELINE, 0, 0);
    shownLines_ = SendMessageW(console_, SCI_GETLINECOUNT, 0, 0);
    LRESULT last = shownLines_ - 1;
    View view = CurrentView();
    if (!(cutLine_ == last && cutView_ == view)) {
        cutLine_ = lastLineDrawn && RunsPastRightEdge(last) ? last : -1;
        cutView_ = view;
    }
}

// The control blinks its caret by drawing the caret's line again, whole: on a long line
// that keeps changing, every blink would lay it out anew. There the caret stays on.
// Looked at whenever the console is drawn live (a held burst drops the blinks anyway).
void ConsoleBurst::SteadyCaretOnLongLine() {
    LRESULT caretLine = SendMessageW(console_, SCI_LINEFROMPOSITION, SendMessageW(console_, SCI_GETCURRENTPOS, 0, 0), 0);
    bool steady = SendMessageW(console_, SCI_LINELENGTH, caretLine, 0) > kLongLineBytes;
    if (steady == caretSteady_)
        return;
    caretSteady_ = steady;
    SendMessageW(console_, SCI_SETCARETPERIOD, steady ? 0 : GetCaretBlinkTime(), 0);
}

// Draws what changed since the screen showed `shownTop_` as its first line, with line
// `firstChanged` the first whose text changed: the lines that stay are moved up on the
// screen (the control would repaint all of them) and the rest is painted. A cut last
// line that only grew past the right edge is not drawn again. The caller knows that the
// screen showed that state, and has dropped the control's own pending repaint. The
// scroll bar is left alone.
void ConsoleBurst::ShowChanges(LRESULT firstChanged) {
    LRESULT length = SendMessageW(console_, SCI_GETLENGTH, 0, 0);
    if (length != knownLength_) {  // edited by hand: what the cut line shows is not known
        cutLine_ = -1;
        knownLength_ = length;
    }
    LRESULT top = SendMessageW(console_, SCI_GETFIRSTVISIBLELINE, 0, 0);
    LRESULT onScreen = SendMessageW(console_, SCI_LINESONSCREEN, 0, 0);
    LRESULT last = SendMessageW(console_, SCI_GETLINECOUNT, 0, 0) - 1;
    LRESULT moved = top - shownTop_;
    RECT client{};
    GetClientRect(console_, &client);
    // One display line per line (no wrapping, folding or annotations): the y of a line
    // follows from its number, where asking the control would lay the line out.
    LONG lineHeight = static_cast<LONG>(SendMessageW(console_, SCI_TEXTHEIGHT, 0, 0));
    auto yOf = [&](LRESULT line) { return static_cast<LONG>((line - top) * lineHeight); };
    bool lastLineDrawn = IsWindowVisible(console_) && yOf(last) < client.bottom;
    if (shownTop_ < 0 || firstChanged < 0 || moved < 0 || moved >= onScreen) {
        InvalidateRect(console_, nullptr, FALSE);
    } else {
        if (firstChanged == cutLine_ && CurrentView() == cutView_)
            ++firstChanged;  // what the screen shows of it stays as it is
        if (moved > 0)
            ScrollWindowEx(console_, 0, -static_cast<int>(moved) * lineHeight, nullptr, nullptr, nullptr, nullptr,
                           SW_INVALIDATE);
        RECT changed = client;
        changed.top = std::max(client.top, std::min(yOf(firstChanged), client.bottom));
        if (firstChanged <= last && changed.top < changed.bottom)
            InvalidateRect(console_, &changed, FALSE);
        lastLineDrawn = lastLineDrawn && firstChanged <= last;
    }
    UpdateWindow(console_);
    NoteShown(lastLineDrawn);
}

// The vertical scroll bar as the control sets it at the end of `lines` lines once it
// is drawn: range and page by the line count, the position at the end.
SCROLLINFO ConsoleBurst::EndScrollBar(LRESULT lines) const {
    LRESULT onScreen = SendMessageW(console_, SCI_LINESONSCREEN, 0, 0);
    LRESULT top = std::max<LRESULT>(0, lines - onScreen);
    return SCROLLINFO{
        sizeof(SCROLLINFO),          SIF_RANGE | SIF_PAGE | SIF_POS, 0, static_cast<int>(top + onScreen - 1),
        static_cast<UINT>(onScreen), static_cast<int>(top),          0};
}

static bool Scrolls(const SCROLLINFO &si) { return si.nMax - si.nMin + 1 > static_cast<int>(si.nPage); }

// Whether the vertical scroll bar stays as it is (shown or not) with these values.
bool ConsoleBurst::ScrollBarStays(const SCROLLINFO &want) const {
    return ((GetWindowLongPtrW(console_, GWL_STYLE) & WS_VSCROLL) != 0) == Scrolls(want);
}

// Gives the vertical scroll bar its values for the text's end without drawing it, so
// the control finds nothing to set (each setting would draw the bar at once). The bar
// on the screen then lags behind until FollowScrollBar draws it.
void ConsoleBurst::PresetEndScrollBar(const SCROLLINFO &want) {
    SCROLLINFO now{sizeof now, SIF_ALL};
    GetScrollInfo(console_, SB_VERT, &now);
    if (now.nMin == want.nMin && now.nMax == want.nMax && now.nPage == want.nPage && now.nPos == want.nPos)
        return;
    if (!barOwed_)
        drawnBar_ = BarGeometry();  // the bar on the screen: its values are the set ones
    SetScrollInfo(console_, SB_VERT, &want, FALSE);
    barOwed_ = true;
}

// Where the window system draws the vertical bar's parts for its present values.
ConsoleBurst::Geometry ConsoleBurst::BarGeometry() const {
    SCROLLBARINFO bar{sizeof bar};
    Geometry g{};
    if (GetScrollBarInfo(console_, OBJID_VSCROLL, &bar)) {
        g.size = bar.rcScrollBar.bottom - bar.rcScrollBar.top;
        g.thumbTop = bar.xyThumbTop;
        g.thumbBottom = bar.xyThumbBottom;
        g.state = bar.rgstate[0] | bar.rgstate[1] << 8 | bar.rgstate[3] << 16 | bar.rgstate[5] << 24;
    }
    return g;
}

// Brings the vertical scroll bar on the screen up to the text: drawn once, at most every
// half second unless forced (a later turn of the timer draws it). Should the bar have to
// appear or go, the control does it and everything is drawn again.
void ConsoleBurst::FollowScrollBar(double now, bool force) {
    SCROLLINFO want = EndScrollBar(SendMessageW(console_, SCI_GETLINECOUNT, 0, 0));
    if (!ScrollBarStays(want)) {
        lastScrollBar_ = now;
        barOwed_ = false;
        SendMessageW(console_, WM_SETREDRAW, TRUE, 0);
        RedrawWindow(console_, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
        NoteShown(IsWindowVisible(console_) != FALSE);
        return;
    }
    if (!Scrolls(want)) {
        barOwed_ = false;
        return;
    }
    PresetEndScrollBar(want);
    if (!barOwed_)
        return;
    double due = lastScrollBar_ + kScrollBarSeconds;
    if (!force && now < due) {
        SetTimer(owner_, TimerId, static_cast<UINT>((due - now) * 1000) + 1, nullptr);
        return;
    }
    barOwed_ = false;
    if (BarGeometry() == drawnBar_)
        return;  // the thumb moved by less than a pixel: the screen shows it as it is
    lastScrollBar_ = now;
    // The window system draws the bar when a value changes: a silent step aside first.
    SCROLLINFO aside{sizeof aside, SIF_POS, 0, 0, 0, want.nPos > want.nMin ? want.nPos - 1 : want.nPos + 1, 0};
    SetScrollInfo(console_, SB_VERT, &aside, FALSE);
    want.fMask = SIF_POS;
    SetScrollInfo(console_, SB_VERT, &want, TRUE);
}

void ConsoleBurst::FrameIfDue(double now) {
    if (now - lastShown_ >= kFrameSeconds)
        Frame(now - lastScrollBar_ >= kScrollBarSeconds ? FullFrame : LightFrame);
}

// The console takes the focus whenever it has lost it, while its view is shown (the
// control itself looks hidden while its drawing is held): with the Main Panel in front
// the focus stays where it is. A grab that fails (the program is not the active one) is
// tried again at most once a frame, not on every line.
void ConsoleBurst::TakeFocus(bool force) {
    if (!IsWindowVisible(GetParent(console_))) {
        focusOwed_ = false;
        return;
    }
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

// The lines that a text adds to a document whose last character is `last`, counted as
// the control counts line ends (CR, LF, CR LF).
static LRESULT AddedLines(const std::string &text, int last) {
    LRESULT n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r')
            ++n;
        else if (text[i] == '\n' && (i > 0 ? text[i - 1] != '\r' : last != '\r'))
            ++n;
    }
    return n;
}

// A lone text, shown at once with only its changes drawn. The scroll bar gets its new
// values silently first (the control would draw it at once) and follows later. When
// the bar appears or goes, or a repaint was due anyway, the control draws as it does by
// itself. A console out of view is drawn whole when it comes into view.
void ConsoleBurst::AppendLone(const std::string &utf8, double now) {
    RECT due;
    bool cheap = IsWindowVisible(console_) && !GetUpdateRect(console_, &due, FALSE);
    LRESULT lines = SendMessageW(console_, SCI_GETLINECOUNT, 0, 0);
    if (cheap) {
        LRESULT length = SendMessageW(console_, SCI_GETLENGTH, 0, 0);
        int last = length > 0 ? static_cast<int>(SendMessageW(console_, SCI_GETCHARAT, length - 1, 0)) : 0;
        SCROLLINFO want = EndScrollBar(lines + AddedLines(utf8, last));
        cheap = ScrollBarStays(want);
        if (cheap && Scrolls(want))
            PresetEndScrollBar(want);
        shownTop_ = SendMessageW(console_, SCI_GETFIRSTVISIBLELINE, 0, 0);
    }
    if (!utf8.empty())
        SendMessageW(console_, SCI_APPENDTEXT, utf8.size(), reinterpret_cast<LPARAM>(utf8.data()));
    knownLength_ += static_cast<LRESULT>(utf8.size());
    SendMessageW(console_, WM_VSCROLL, SB_BOTTOM, 0);
    lastText_ = lastShown_ = now;
    if (cheap) {
        ValidateRect(console_, nullptr);
        // A text that starts a line leaves the last line as it was.
        bool newLine = !utf8.empty() && (utf8[0] == '\r' || utf8[0] == '\n') &&
                       SendMessageW(console_, SCI_GETLINECOUNT, 0, 0) > lines;
        ShowChanges(newLine ? lines : lines - 1);
        FollowScrollBar(now, false);
    } else {
        shownTop_ = -1;
    }
    SteadyCaretOnLongLine();
    TakeFocus(false);
}

void ConsoleBurst::Append(const std::string &utf8) {
    if (!console_)
        return;
    double now = Now();
    if (!held_ && !draining_ && now - lastShown_ >= kFrameSeconds) {
        AppendLone(utf8, now);
        return;
    }
    Hold();
    if (!utf8.empty())
        SendMessageW(console_, SCI_APPENDTEXT, utf8.size(), reinterpret_cast<LPARAM>(utf8.data()));
    knownLength_ += static_cast<LRESULT>(utf8.size());
    lastText_ = Now();
    TakeFocus(false);
    FrameIfDue(lastText_);
}

void ConsoleBurst::Clear() {
    if (!console_)
        return;
    Hold();
    SendMessageW(console_, SCI_CLEARALL, 0, 0);
    shownTop_ = -1;
    cutLine_ = -1;
    knownLength_ = 0;
    lastText_ = Now();
    TakeFocus(false);
}

// The last frame of a burst. Unless something may have drawn over the console while
// it was held, only the changes are drawn, and the scroll bar follows as it does for
// lone texts.
void ConsoleBurst::Settle() {
    if (!held_)
        return;
    KillTimer(owner_, TimerId);
    held_ = false;
    if (overdrawn_ || !IsWindowVisible(GetParent(console_))) {
        Frame(LastFrame);
        ForgetTextDue();
        SteadyCaretOnLongLine();
        return;
    }
    double now = Now();
    lastShown_ = now;
    SendMessageW(console_, WM_VSCROLL, SB_BOTTOM, 0);
    DefWindowProcW(console_, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(console_, nullptr, nullptr, RDW_VALIDATE | RDW_NOFRAME | RDW_NOCHILDREN);
    ShowChanges(shownLines_ - 1);
    ForgetTextDue();
    SteadyCaretOnLongLine();
    FollowScrollBar(now, false);
    if (focusOwed_)
        TakeFocus(true);
}

void ConsoleBurst::OnTimer() {
    double now = Now();
    if (!held_ || draining_) {
        KillTimer(owner_, TimerId);
        if (!held_ && barOwed_)
            FollowScrollBar(now, false);
    } else if (now - lastText_ >= kQuietSeconds)
        Settle();
    else
        FrameIfDue(now);
}

// Appends the texts queued so far (each converted on its own, as a sent text would be)
// and lets their senders go on, whatever happens to the texts.
void ConsoleBurst::AppendHandedOver(std::string &texts, HandoffAfterTake after) {
    uint64_t ticket = TakeConsoleTexts(texts, after);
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
    double start = Now(), nextCheck = start + kQueueCheckSeconds, nextPostCheck = start + kSliceMinSeconds;
    for (;;) {
        WaitForConsoleTexts(1);
        AppendHandedOver(texts, HandoffAfterTake::StayOpen);
        double now = Now();
        if (now - lastText_ >= kSliceIdleSeconds || now - start >= kSliceMaxSeconds)
            break;
        if (now < nextCheck)
            continue;
        nextCheck = now + kQueueCheckSeconds;
        DWORD waiting = HIWORD(GetQueueStatus(QS_ALLINPUT));
        bool pastMin = now - start >= kSliceMinSeconds;
        bool lookAtPosts = pastMin && now >= nextPostCheck && (waiting & QS_POSTMESSAGE);
        bool inputOrPaint = (waiting & (QS_INPUT | QS_PAINT | QS_HOTKEY)) != 0;
        if (!(waiting & QS_SENDMESSAGE) && !lookAtPosts) {
            if (pastMin && inputOrPaint)
                break;
            continue;
        }
        // Any peek delivers other threads' sends (also one filtered to posted messages),
        // so the hand-over is closed first: a handler that waits for a sender must never
        // wait for a queued text.
        AppendHandedOver(texts, HandoffAfterTake::Pause);
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        bool others = !destroyed && pastMin && (inputOrPaint || (lookAtPosts && OthersWaiting(waiting)));
        if (lookAtPosts)
            nextPostCheck = now + kPostCheckSeconds;
        if (destroyed) {  // the console is gone: nothing was queued while paused
            ConsoleTextsDone(TakeConsoleTexts(texts, HandoffAfterTake::Close));
            return;
        }
        if (others)
            break;
        OpenConsoleHandoff(target);
    }
    AppendHandedOver(texts, HandoffAfterTake::Close);
    destroyed_ = nullptr;
    draining_ = false;
    calmUntil_ = Now() + kCalmSeconds;
    if (held_)
        SetTimer(owner_, TimerId, kTickMs, nullptr);
}
