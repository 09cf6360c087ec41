// Script file bytes to editor text and back.
#include "shell/script_format.h"

#include <cstring>

#include "ui/text.h"

const wchar_t NewScriptTemplate[] =
    L"-- 完整支持Lua语言 Ver5.3.3  \r\n"
    L"-- 系统扩展函数库有sys,window,app,usb,keyboard,mouse,event\r\n"
    L"-- 程序入口是 _main 函数 \r\n"
    L"-- 返回值代表脚本运行结果值返回给主程序 1(NG) 或者 0(OK) \r\n"
    L"function _main() \r\n"
    L"sys.Clear() -- 清屏\r\n"
    L"sys.Print(\"Hello, World!\\r\\n\")\r\n"
    L"sys.DebugPrint(\"Current time = \" .. os.date(\"%x %X\"))\r\n"
    L"return 1  --返回给主程序结果\r\n"
    L"end\r\n";

std::wstring DecodeScriptFile(const std::string &bytes, HiddenBytes *hidden) {
    // Line ends and the end-of-text mark are single bytes that no double-byte
    // character of the code page contains, so they can be handled before converting.
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\x1A')
            break;
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;  // the LF that follows stands for the pair
        text.push_back(c);
    }
    text.resize(strlen(text.c_str()));
    std::wstring wide = ui::AnsiToWide(text);
    if (hidden) {
        // The rest of the way to the file and back only turns LF into CR LF and back.
        hidden->cut = bytes.find_first_of(std::string("\0\x1A", 2)) != std::string::npos;
        hidden->altered = ui::WideToAnsi(wide) != text;
    }
    std::wstring out;
    out.reserve(wide.size() + wide.size() / 16);
    for (wchar_t c : wide) {
        if (c == L'\n')
            out.push_back(L'\r');
        out.push_back(c);
    }
    return out;
}

std::string EncodeScriptFile(const std::wstring &text) {
    std::wstring lines;
    lines.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n'))
            lines.push_back(text[i]);
    std::string ansi = ui::WideToAnsi(lines);
    std::string out;
    out.reserve(ansi.size() + ansi.size() / 16);
    for (char c : ansi) {
        if (c == '\n')
            out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

std::wstring LowerAsciiCase(std::wstring path) {
    for (wchar_t &c : path)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return path;
}
