// sys.SaveScreen: a valid BMP of the screen that holds what a window painted.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine_libs/lib_fixture.h"
#include "tests/support/host/test_window.h"

namespace {

// Checks the BMP file that sys.SaveScreen writes. The main test paints a topmost window in one
// known colour, waits until the desktop shows it, has a script save the screen, and then compares
// the headers and pixels with values worked out from the screen's own metrics. The other tests
// cover a path that cannot be created, a missing argument and a file name outside ASCII.
const COLORREF Paint = RGB(12, 200, 77);

LRESULT CALLBACK PaintProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        HBRUSH brush = CreateSolidBrush(Paint);
        RECT r;
        GetClientRect(h, &r);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

// A missing file gives an empty vector, which the caller's size check catches.
std::vector<unsigned char> ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Reads little-endian: bytes 36 00 00 00 (hex) give 54. The top byte is cast first, as shifting it
// by 24 in a signed int could overflow. The caller makes sure that four bytes exist at the offset.
unsigned U32(const std::vector<unsigned char> &b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (unsigned)b[at + 3] << 24;
}
unsigned U16(const std::vector<unsigned char> &b, size_t at) { return b[at] | b[at + 1] << 8; }

std::string TempPath(const char *name) {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
}

// Doubles each backslash, since Lua would read a single one as an escape: C:\a becomes 'C:\\a'.
std::string LuaQuoted(std::string path) {
    std::string out = "'";
    for (char c : path)
        out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out + "'";
}

}  // namespace

using SaveScreen = LibTest;

TEST_F(SaveScreen, WritesABmpThatHoldsAPaintedWindow) {
    HINSTANCE instance = RegisterTestWindowClass(L"VtLibPaint", PaintProc);
    // A popup without a border covers x 100 to 299 and y 120 to 269, so both points tested below,
    // (200, 195) and (150, 180), lie inside it.
    HWND w = CreateWindowExW(WS_EX_TOPMOST, L"VtLibPaint", L"", WS_POPUP | WS_VISIBLE, 100, 120, 200, 150, nullptr,
                             nullptr, instance, nullptr);
    ASSERT_TRUE(w);
    UpdateWindow(w);
    HDC desktop = GetDC(nullptr);
    EXPECT_TRUE(PumpUntil([&] { return GetPixel(desktop, 200, 195) == Paint; }, 10000)) << "never painted";
    ReleaseDC(nullptr, desktop);

    std::string path = TempPath("vt_savescreen.bmp");
    // A file left by an earlier run could otherwise pass the checks.
    DeleteFileA(path.c_str());
    EXPECT_EQ(Output("print(select('#', sys.SaveScreen(" + LuaQuoted(path) + ")))"), "0");
    DestroyWindow(w);

    std::vector<unsigned char> bmp = ReadFile(path);
    ASSERT_GE(bmp.size(), 54u);
    HDC screen = GetDC(nullptr);
    int width = GetDeviceCaps(screen, HORZRES), height = GetDeviceCaps(screen, VERTRES);
    int depth = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    // Depths between the BMP formats round up: a 16-bit screen is expected as 24 bits.
    unsigned bits = depth > 24 ? 32 : depth > 8 ? 24 : depth > 4 ? 8 : depth > 1 ? 4 : 1;
    unsigned table = bits <= 8 ? (1u << bits) * 4 : 0;
    // Rows are padded to four bytes: at 24 bits a width of 1366 needs 4098 bytes and takes 4100.
    unsigned stride = (bits * width + 31) / 32 * 4;

    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    // 54 is the 14-byte file header plus the 40-byte info header.
    EXPECT_EQ(U32(bmp, 2), 54 + table + stride * height);  // bfSize
    EXPECT_EQ(U32(bmp, 6), 0u);                            // reserved
    EXPECT_EQ(U32(bmp, 10), 54 + table);                   // bfOffBits
    EXPECT_EQ(U32(bmp, 14), 40u);
    EXPECT_EQ((int)U32(bmp, 18), width);
    EXPECT_EQ((int)U32(bmp, 22), height);  // positive: bottom row first
    EXPECT_EQ(U16(bmp, 26), 1u);
    EXPECT_EQ(U16(bmp, 28), bits);
    EXPECT_EQ(U32(bmp, 30), 0u);  // uncompressed
    EXPECT_EQ(bmp.size(), (size_t)U32(bmp, 2));

    // Our own reading of the rows: the window's middle, counted from the bottom row.
    ASSERT_GE(bits, 24u);
    int x = 200, y = 195;
    // Row y is stored at height - 1 - y, so at a height of 1080 row 195 is the 885th in the file.
    // Pixels are stored blue, green, red, hence at + 2 for red.
    size_t at = 54 + table + (size_t)(height - 1 - y) * stride + x * (bits / 8);
    EXPECT_EQ(RGB(bmp[at + 2], bmp[at + 1], bmp[at]), Paint);

    // And the platform's reader of the same file.
    std::wstring wpath(path.begin(), path.end());
    HBITMAP loaded =
        (HBITMAP)LoadImageW(nullptr, wpath.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    ASSERT_TRUE(loaded);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, loaded);
    EXPECT_EQ(GetPixel(memory, x, y), Paint);
    EXPECT_EQ(GetPixel(memory, 150, 180), Paint);
    // A bitmap cannot be deleted while it is selected into a DC.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(loaded);
    DeleteFileA(path.c_str());
}

TEST_F(SaveScreen, AnUnwritablePathLeavesNoFileAndNoMessage) {
    std::string path = TempPath("vt_no_such_folder\\shot.bmp");
    // The failure is silent: no results and no error line, only the printed 0.
    EXPECT_EQ(Output("print(select('#', sys.SaveScreen(" + LuaQuoted(path) + ")))"), "0");
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(Output("sys.SaveScreen()").find("bad argument #1"), std::string::npos);
}

TEST_F(SaveScreen, TheAnsiPathIsReadInTheGbkCodePage) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    std::wstring wide = std::wstring(dir) + L"vt_\u622A\u56FE.bmp";  // "截图"
    DeleteFileW(wide.c_str());
    // The script gets the name as GBK bytes, while the check uses the UTF-16 name, so a conversion
    // through another code page would miss the file.
    std::string path = TempPath("vt_\xBD\xD8\xCD\xBC.bmp");
    EXPECT_EQ(Output("sys.SaveScreen(" + LuaQuoted(path) + ")"), "");
    EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
    DeleteFileW(wide.c_str());
}
