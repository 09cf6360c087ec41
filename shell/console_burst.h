// How the console shows output that comes in bursts. Every text goes into the document
// at once. While a burst lasts, the control's drawing is held (WM_SETREDRAW): under Wine
// each added line would otherwise redraw the vertical scroll bar on the spot, which
// costs milliseconds a line. Once a frame the console is shown scrolled to its end;
// once the output has been quiet for a moment it is shown for good.
//
// Texts that other threads hand over (engine/console_handoff.h) are drained here, in
// slices of the GUI thread's time that keep answering sent messages and end as soon as
// anything else waits in the queue.
#pragma once
#include <windows.h>

#include <string>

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
    bool held() const { return held_; }

private:
    enum FrameKind { LightFrame, FullFrame, LastFrame };
    void Hold();
    void Frame(FrameKind kind);
    void FrameIfDue(double now);
    void PresetScrollBar(bool position);
    void TakeFocus(bool force);
    void AppendHandedOver(std::string &texts, bool close);
    bool OthersWaiting(DWORD queueStatus);

    HWND console_ = nullptr;
    HWND owner_ = nullptr;
    bool held_ = false;
    bool draining_ = false;
    bool focusOwed_ = false;
    bool *destroyed_ = nullptr;  // set while a drain may dispatch messages
    // Seconds of the performance counter.
    double lastText_ = 0;
    double lastShown_ = 0;
    double lastScrollBar_ = 0;
    double lastFailedFocus_ = -1;
    double calmUntil_ = 0;  // no new drain slice before this
};
