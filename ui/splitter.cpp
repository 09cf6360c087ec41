// The static splitter's layout, painting and dragging.
#include "ui/splitter.h"

#include <algorithm>

namespace ui {

// Divides the client area into a grid of child windows with draggable bars between them. Each row
// and column is a Track: callers and the mouse change its ideal size, and RecalcLayout turns that
// into start and actual sizes through Distribute. Painting and hit testing read those results, so
// a changed ideal shows and responds only after the next RecalcLayout. WM_SIZE and each drag step
// run it; callers of the setters must do so themselves.
static const wchar_t kSplitterClass[] = L"VtStaticSplitter";

// The tracks are filled before the window exists because creation itself can send WM_SIZE, which
// already runs the layout. Panes are not there yet at that point and are skipped, so a layout is
// needed once they have been created.
bool StaticSplitter::CreateStatic(HWND parent, int rows, int cols, UINT id) {
    RegisterWindowClass(kSplitterClass, 0, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    rows_.assign(rows, Track{});
    cols_.assign(cols, Track{});
    RECT rc{};
    GetClientRect(parent, &rc);
    return Create(kSplitterClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, rc, parent, id) != nullptr;
}

// Ids advance by 16 per row: (1, 2) is PaneFirst + 18. Columns must stay below 16, or (0, 16)
// would share its id with (1, 0).
HWND StaticSplitter::Pane(int row, int col) const { return GetDlgItem(hwnd_, PaneId(row, col)); }

// Only stores the sizes; row must lie within the grid given to CreateStatic.
void StaticSplitter::SetRowInfo(int row, int ideal, int minimum) {
    rows_[row].ideal = ideal;
    rows_[row].minimum = minimum;
}

void StaticSplitter::GetRowInfo(int row, int &ideal, int &minimum) const {
    ideal = rows_[row].ideal;
    minimum = rows_[row].minimum;
}

void StaticSplitter::SetColumnInfo(int col, int ideal, int minimum) {
    cols_[col].ideal = ideal;
    cols_[col].minimum = minimum;
}

void StaticSplitter::GetColumnInfo(int col, int &ideal, int &minimum) const {
    ideal = cols_[col].ideal;
    minimum = cols_[col].minimum;
}

// With a total of 200 and a first ideal of 80, the first track gets 0 to 80, the bar 80 to 86, and
// the last track starts at 86 with 114. With a total of 50 the first is cut to 50 and the last
// starts at 50 with size 0, so no size goes negative.
void StaticSplitter::Distribute(std::vector<Track> &tracks, int total) {
    int pos = 0;
    for (size_t i = 0; i < tracks.size(); ++i) {
        Track &t = tracks[i];
        int left = std::max(0, total - pos);
        t.start = std::min(pos, total);
        if (i + 1 == tracks.size()) {
            t.actual = left;
        } else {
            t.actual = std::min(std::max(t.ideal, t.minimum), left);
            pos += t.actual + BarSize;
        }
    }
}

void StaticSplitter::RecalcLayout() {
    if (!IsWindow())
        return;
    RECT rc;
    GetClientRect(hwnd_, &rc);
    Distribute(rows_, static_cast<int>(rc.bottom));
    Distribute(cols_, static_cast<int>(rc.right));
    HDWP dwp = BeginDeferWindowPos(rows() * cols());
    for (int r = 0; r < rows(); ++r)
        for (int c = 0; c < cols(); ++c)
            if (HWND pane = Pane(r, c))
                dwp = DeferWindowPos(dwp, pane, nullptr, cols_[c].start, rows_[r].start, cols_[c].actual,
                                     rows_[r].actual, SWP_NOZORDER | SWP_NOACTIVATE);
    EndDeferWindowPos(dwp);
    // Erasing too lets the class brush refill the bars at their new places; WS_CLIPCHILDREN keeps
    // the erase off the panes.
    InvalidateRect(hwnd_, nullptr, TRUE);
}

// Both results are set where a row bar crosses a column bar, so one drag there resizes in both
// directions.
void StaticSplitter::HitBar(POINT pt, int &rowBar, int &colBar) const {
    rowBar = colBar = -1;
    for (int r = 0; r + 1 < rows(); ++r) {
        int top = rows_[r].start + rows_[r].actual;
        if (pt.y >= top && pt.y < top + BarSize)
            rowBar = r;
    }
    for (int c = 0; c + 1 < cols(); ++c) {
        int left = cols_[c].start + cols_[c].actual;
        if (pt.x >= left && pt.x < left + BarSize)
            colBar = c;
    }
}

LRESULT StaticSplitter::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_SIZE:
        RecalcLayout();
        return 0;
    case WM_PAINT: {
        // The background brush fills the bars; draw a raised edge along each one.
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        RECT rc;
        GetClientRect(hwnd_, &rc);
        for (int r = 0; r + 1 < rows(); ++r) {
            RECT bar{rc.left, rows_[r].start + rows_[r].actual, rc.right, 0};
            bar.bottom = bar.top + BarSize;
            DrawEdge(dc, &bar, EDGE_RAISED, BF_RECT);
        }
        for (int c = 0; c + 1 < cols(); ++c) {
            RECT bar{cols_[c].start + cols_[c].actual, rc.top, 0, rc.bottom};
            bar.right = bar.left + BarSize;
            DrawEdge(dc, &bar, EDGE_RAISED, BF_RECT);
        }
        EndPaint(hwnd_, &ps);
        return 0;
    }
    case WM_SETCURSOR: {
        POINT pt;
        GetCursorPos(&pt);
        ScreenToClient(hwnd_, &pt);
        int rb, cb;
        HitBar(pt, rb, cb);
        // Off the bars the default handling picks the cursor; returning TRUE below stops it from
        // replacing ours.
        if (rb < 0 && cb < 0)
            break;
        SetCursor(LoadCursorW(nullptr, rb >= 0 && cb >= 0 ? IDC_SIZEALL : rb >= 0 ? IDC_SIZENS : IDC_SIZEWE));
        return TRUE;
    }
    case WM_LBUTTONDOWN: {
        // The casts keep the sign: with the mouse captured, a point left of or above the client
        // area is negative, and 0xFFFB must read as -5, not 65531.
        POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        HitBar(pt, dragRow_, dragCol_);
        if (dragRow_ >= 0 || dragCol_ >= 0)
            SetCapture(hwnd_);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (GetCapture() == hwnd_) {
            POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
            // The new ideal is the distance from the track's start: a start of 106 and a pointer
            // at 150 give 44. The minimum is applied later by Distribute, so the stored ideal may
            // be below it.
            if (dragRow_ >= 0)
                rows_[dragRow_].ideal = std::max(0, static_cast<int>(pt.y) - rows_[dragRow_].start);
            if (dragCol_ >= 0)
                cols_[dragCol_].ideal = std::max(0, static_cast<int>(pt.x) - cols_[dragCol_].start);
            RecalcLayout();
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        // Releasing the capture sends WM_CAPTURECHANGED back into this case. Losing the capture to
        // another window arrives the same way, so either path ends the drag.
        if (GetCapture() == hwnd_ && msg == WM_LBUTTONUP)
            ReleaseCapture();
        dragRow_ = dragCol_ = -1;
        return 0;
    }
    return Default(msg, wp, lp);
}

}  // namespace ui
