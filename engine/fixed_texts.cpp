// The fixed Chinese texts. This file alone is compiled with code page 936 as its
// execution character set, so the literals below are stored as GBK bytes.
#include "engine/fixed_texts.h"

namespace FixedText {
const char ElapsedOpen[] = "(耗时 ";
const char ElapsedClose[] = "毫秒)";
const char *const FillOpenDlgExit[6] = {
    "正常退出", "超时", "上一个线程仍然在运行", "无效的打开文件对话框句柄", "无效的文本编辑框", "无效的按钮",
};
const char FillOpenDlgExitUnknown[] = "未知错误";
}  // namespace FixedText
