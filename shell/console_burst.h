// How the console shows output that comes in bursts. Every text goes into the document
// at once. While a burst lasts, the control's drawing is held (WM_SETREDRAW): under Wine
// each added line would otherwise redraw the vertical scroll bar on the spot, which
// costs milliseconds a line. Once a frame the console is shown scrolled to its end;
// once the output has been quiet for a moment it is shown for good.
//
// A lone text (no burst on, the last frame a frame's time ago) is shown at once, and
// only what it changed is drawn: the lines already on the screen are moved up, the new
// ones painted. The vertical scroll bar, which costs more to draw than the text, follows
// at most every half second. Frames draw only what changed as well.
//
// The control lays a line out whole (every character measured) whenever it draws any
// of it after the line has changed, and walks the whole line on every paint of it: a
// line of output without line ends (progress dots, values in a row) grows to megabytes
// and would cost more with every text. Text added to a last line that already runs
// past the right edge changes nothing on the screen, so that line is not drawn again
// for it; and the caret stops blinking while its line is that long, as each blink
// draws the caret's whole line. While drawing is held, the control is told that its
// whole text is due for a repaint, so that it does not mark each changed line on its
// own (a round trip to the window system per text under Wine).
//
// Texts that other threads hand over (engine/console_handoff.h) are drained here, in
// slices of the GUI thread's time that keep answering sent messages and end as soon as
// anything else waits in the queue.
#pragma once
#include <windows.h>

#include <string>

#include "engine/console_handoff.h"

class ConsoleBurst {
public:
    enum : UINT_PTR { TimerId = 0x16C };

    ConsoleBurst() = default;
    ConsoleBurst(const ConsoleBurst &) = delete;
    ConsoleBurst &operator=(const ConsoleBurst &) = delete;
    ~ConsoleBurst();

    // console: the editing control; owner: the window whose WM_TIMER (TimerId) calls OnTimer.
    void Attach(HWND console, HWND owner);
    // Appends UTF-8 text (possibly empty) and gives the console the focus.
    void Append(const std::string &utf8);
    // Empties the console and gives it the focus.
    void Clear();
    void OnTimer();
    // Takes the texts other threads hand over to `target` for one slice of time. Called
    // after an append that another thread sent, once that send has been answered.
    void Drain(HWND target);
    // Ends the burst now: the console drawn again, its end in view.
    void Settle();
    // The console's parent painted: while drawing is held, over the console.
    void ParentPainted() {
        if (held_)
            overdrawn_ = textStale_ = true;
    }
    bool held() const { return held_; }
    // The vertical scroll bar on the screen still lags behind the text.
    bool scrollBarOwed() const { return barOwed_; }

private:
    enum FrameKind { LightFrame, FullFrame, LastFrame };
    void Hold();
    void MarkTextDue();
    void ForgetTextDue();
    void Frame(FrameKind kind);
    void FrameIfDue(double now);
    void PresetScrollBar(bool position);
    void TakeFocus(bool force);
    void AppendLone(const std::string &utf8, double now);
    void ShowChanges(LRESULT firstChanged);
    void NoteShown(bool lastLineDrawn);
    struct View {
        LONG width;
        LRESULT xOffset, zoom;
        bool operator==(const View &o) const { return width == o.width && xOffset == o.xOffset && zoom == o.zoom; }
    };
    View CurrentView() const;
    bool RunsPastRightEdge(LRESULT line) const;
    void SteadyCaretOnLongLine();
    SCROLLINFO EndScrollBar(LRESULT lines) const;
    bool ScrollBarStays(const SCROLLINFO &want) const;
    void PresetEndScrollBar(const SCROLLINFO &want);
    void FollowScrollBar(double now, bool force);
    struct Geometry {
        LONG size, thumbTop, thumbBottom;
        DWORD state;
        bool operator==(const Geometry &o) const {
            return size == o.size && thumbTop == o.thumbTop && thumbBottom == o.thumbBottom && state == o.state;
        }
    };
    Geometry BarGeometry() const;
    void AppendHandedOver(std::string &texts, HandoffAfterTake after);
    bool OthersWaiting(DWORD queueStatus);

    HWND console_ = nullptr;
    HWND owner_ = nullptr;
    bool held_ = false;
    bool draining_ = false;
    bool focusOwed_ = false;
    bool overdrawn_ = false;  // the screen may not show the console's last frame
    bool barOwed_ = false;    // the vertical scroll bar on the screen lags behind the text
    Geometry drawnBar_{};     // while it lags: the bar as the screen shows it
    // The first visible line and the line count that the screen shows; -1: unknown.
    LRESULT shownTop_ = -1;
    LRESULT shownLines_ = -1;
    bool textStale_ = false;  // the text area may not show the last frame (overdrawn)
    // The last line, when the screen shows it cut at the right edge of `cutView_`:
    // text appended to it stays out of sight. -1: none, or not known.
    LRESULT cutLine_ = -1;
    View cutView_{};
    // The document's length after our last change; another length means the user
    // edited the console, and what the screen shows of the cut line is not known.
    LRESULT knownLength_ = 0;
    bool caretSteady_ = false;
    bool *destroyed_ = nullptr;  // set while a drain may dispatch messages
    // Seconds of the performance counter.
    double lastText_ = 0;
    double lastShown_ = 0;
    double lastScrollBar_ = 0;
    double lastFailedFocus_ = -1;
    double calmUntil_ = 0;  // no new drain slice before this
};
