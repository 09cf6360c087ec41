// The system's fixed Chinese texts that travel as 8-bit text (console lines, script
// results, texts of events). They are code page 936 bytes whatever the system's code
// page, so a script and the console see the same bytes on every Windows. Add every
// such text here; wide texts of windows and message boxes stay where they are used.
#pragma once

namespace FixedText {
// The "Return Code" line: "(耗时 " elapsed "毫秒)".
extern const char ElapsedOpen[];
extern const char ElapsedClose[];
// The file-open-dialog filler's exit codes 0-5, and the text for any other code.
extern const char *const FillOpenDlgExit[6];
extern const char FillOpenDlgExitUnknown[];

// The monitors' notices: a text monitor's end "信息:MONITOR[" n "]退出", its pattern
// error "错误:MONITOR[" n "]正则表达式非法:" followed by the description, the pixel
// monitor's end.
extern const char TextMonitorExitOpen[];
extern const char TextMonitorExitClose[];
extern const char PatternErrorOpen[];
extern const char PatternErrorClose[];
extern const char PixelMonitorExit[];
// window.EnumControl's console line for an invalid pattern, before the description.
extern const char EnumControlPatternError[];
// The file-open-dialog filler's notices, by exit code; the time-out reads
// FillerTimeoutOpen, the time-out in milliseconds, FillerTimeoutClose.
extern const char FillerFilled[];
extern const char FillerPressed[];
extern const char FillerTimeoutOpen[];
extern const char FillerTimeoutClose[];
extern const char FillerBusy[];
extern const char FillerNoDialog[];
extern const char FillerNoEdit[];
extern const char FillerNoButton[];
// The Open button's text as a regular expression: a text that contains 打开(&O).
extern const char OpenButtonPattern[];
}  // namespace FixedText
