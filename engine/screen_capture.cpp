// Screenshots as uncompressed BMP files: the display's own depth mapped to a BMP depth,
// rows bottom first, a colour table only for 1, 4 and 8 bits per pixel.
#include "engine/screen_capture.h"

#include <windows.h>

#include <cstdlib>

// Copies the display into a bitmap through a memory DC, then has GDI convert it into one heap
// block laid out as the file needs it: info header, colour table, pixel rows. SaveScreenToBmp does
// the whole job and leaves through a single cleanup point once it has asked for any DC.
// BmpBitCount rounds the display's depth up to one it writes, so 16 becomes 24.
static WORD BmpBitCount(int displayBits) {
    if (displayBits <= 1)
        return 1;
    if (displayBits <= 4)
        return 4;
    if (displayBits <= 8)
        return 8;
    if (displayBits <= 24)
        return 24;
    return 32;
}

bool SaveScreenToBmp(const char *path) {
    RECT desktop;
    if (!GetWindowRect(GetDesktopWindow(), &desktop) || IsRectEmpty(&desktop))
        return false;

    bool saved = false;
    HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    HDC memory = screen ? CreateCompatibleDC(screen) : nullptr;
    HBITMAP bitmap = nullptr;
    BYTE *block = nullptr;
    if (!memory)
        goto done;
    {
        // Negative origins are raised to 0 and the far edges cut to the display's size: a desktop
        // rectangle from -100 to 1920 on a display 1920 wide gives a width of 1920.
        int left = desktop.left < 0 ? 0 : desktop.left;
        int top = desktop.top < 0 ? 0 : desktop.top;
        int right = GetDeviceCaps(screen, HORZRES);
        int bottom = GetDeviceCaps(screen, VERTRES);
        if (desktop.right < right)
            right = desktop.right;
        if (desktop.bottom < bottom)
            bottom = desktop.bottom;
        int width = right - left, height = bottom - top;
        if (width <= 0 || height <= 0)
            goto done;

        bitmap = CreateCompatibleBitmap(screen, width, height);
        if (!bitmap)
            goto done;
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, left, top, SRCCOPY);
        SelectObject(memory, old);  // GetDIBits wants the bitmap out of every DC

        WORD bits = BmpBitCount(GetDeviceCaps(screen, PLANES) * GetDeviceCaps(screen, BITSPIXEL));
        DWORD tableSize = bits <= 8 ? (DWORD)(1u << bits) * sizeof(RGBQUAD) : 0;
        // BMP rows end on a 4-byte boundary: 1366 pixels at 24 bits need 4098 bytes, and (32784 +
        // 31) / 32 * 4 gives 4100.
        DWORD stride = ((bits * (DWORD)width + 31) / 32) * 4;
        DWORD imageSize = stride * (DWORD)height;
        DWORD blockSize = sizeof(BITMAPINFOHEADER) + tableSize + imageSize;
        // Zeroed, so the header fields not set below stay 0; a zero biClrUsed means a full colour
        // table, which is what tableSize reserves.
        block = (BYTE *)calloc(1, blockSize);
        if (!block)
            goto done;
        auto *info = (BITMAPINFOHEADER *)block;
        info->biSize = sizeof(BITMAPINFOHEADER);
        info->biWidth = width;
        info->biHeight = height;  // positive: bottom row first
        info->biPlanes = 1;
        info->biBitCount = bits;
        info->biCompression = BI_RGB;

        HPALETTE oldPalette = SelectPalette(screen, (HPALETTE)GetStockObject(DEFAULT_PALETTE), FALSE);
        RealizePalette(screen);
        int rows = GetDIBits(screen, bitmap, 0, (UINT)height, block + sizeof(BITMAPINFOHEADER) + tableSize,
                             (BITMAPINFO *)block, DIB_RGB_COLORS);
        if (oldPalette)
            SelectPalette(screen, oldPalette, FALSE);
        if (rows == 0)
            goto done;

        // Opened only once the pixels are in memory, because CREATE_ALWAYS empties an existing
        // file: a failure before this point leaves the old one as it was.
        HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            goto done;
        BITMAPFILEHEADER header{};
        header.bfType = 0x4D42;  // "BM"
        header.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + tableSize;
        header.bfSize = header.bfOffBits + imageSize;
        DWORD written = 0;
        bool ok = WriteFile(file, &header, sizeof header, &written, nullptr) && written == sizeof header;
        ok = ok && WriteFile(file, block, blockSize, &written, nullptr) && written == blockSize;
        // Closed before the deletion, which would fail while this handle, opened without sharing,
        // is still open.
        CloseHandle(file);
        // A half-written screenshot is worse than none.
        if (!ok)
            DeleteFileA(path);
        saved = ok;
    }
done:
    free(block);
    if (bitmap)
        DeleteObject(bitmap);
    if (memory)
        DeleteDC(memory);
    if (screen)
        DeleteDC(screen);
    return saved;
}
