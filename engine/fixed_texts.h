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
}  // namespace FixedText
