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

const char TextMonitorExitOpen[] = "信息:MONITOR[";
const char TextMonitorExitClose[] = "]退出";
const char PatternErrorOpen[] = "错误:MONITOR[";
const char PatternErrorClose[] = "]正则表达式非法:";
const char PixelMonitorExit[] = "信息:PIXEL MONITOR 退出";
const char EnumControlPatternError[] = "\r\n错误的正则表达式:";
const char FillerFilled[] = "无需按下打开按钮并正常退出";
const char FillerPressed[] = "已按下打开按钮并正常退出";
const char FillerTimeoutOpen[] = "错误:超过设定的";
const char FillerTimeoutClose[] = "毫秒时间";
const char FillerBusy[] = "错误:上一个打开对话框线程仍在执行中";
const char FillerNoDialog[] = "错误:找到了无效的打开文件对话框句柄";
const char FillerNoEdit[] = "错误:找不到打开文件对话框上面的文本输入框";
const char FillerNoButton[] = "错误:找不到打开文件对话框上面的\"打开\"按钮";
const char OpenButtonPattern[] = "打开\\(\\&O\\)";
}  // namespace FixedText
