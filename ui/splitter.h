// A static splitter: a fixed grid of panes separated by bars the user can drag.
// Rows and columns have an ideal and a minimum size; RecalcLayout gives every row but
// the last its ideal size (at least its minimum, at most what is left) and the last
// one the rest, and likewise for columns.
#pragma once
#include "ui/window.h"

#include <vector>

namespace ui {

class StaticSplitter : public CustomWindow {
public:
    enum : int { BarSize = 6 };
    // Creates the grid as the pane of `parent` (id FrameWindow::PaneFirst by default).
    bool CreateStatic(HWND parent, int rows, int cols, UINT id = FrameWindow::PaneFirst);
    int rows() const { return static_cast<int>(rows_.size()); }
    int cols() const { return static_cast<int>(cols_.size()); }
    // The id a pane at (row, col) carries, and the pane window itself.
    static UINT PaneId(int row, int col) { return FrameWindow::PaneFirst + row * 16 + col; }
    HWND Pane(int row, int col) const;

    void SetRowInfo(int row, int ideal, int minimum);
    void GetRowInfo(int row, int &ideal, int &minimum) const;
    void SetColumnInfo(int col, int ideal, int minimum);
    void GetColumnInfo(int col, int &ideal, int &minimum) const;
    // Places the panes from the ideal sizes and the client size.
    void RecalcLayout();
    // The actual size given to a row or column by the last RecalcLayout.
    int RowHeight(int row) const { return rows_[row].actual; }
    int ColumnWidth(int col) const { return cols_[col].actual; }

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    struct Track {
        int ideal = 0, minimum = 0, actual = 0, start = 0;
    };
    static void Distribute(std::vector<Track> &tracks, int total);
    // The bar under a client point: {row bar index, column bar index}, -1 for none.
    void HitBar(POINT pt, int &rowBar, int &colBar) const;
    std::vector<Track> rows_, cols_;
    int dragRow_ = -1, dragCol_ = -1;
};

}  // namespace ui
