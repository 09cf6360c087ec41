// The editor's hint data: the help text of every script function (shown as a call tip
// when the user types a character right after the function's name) and the completion
// lists (shown when the user finishes typing one of their prefixes), in the fixed order
// in which every keystroke tries them. Compiled with the code page 936 execution
// character set: the help texts are kept as GBK bytes and converted when shown.
#include "shell/editor_hints.h"

namespace {

// ---- sys --------------------------------------------------------------------------------

const char kSysSleep[] =
    "\n声明:sys.Sleep(毫秒数)\n\n   说明:阻塞主线程延时函数。\n\n   参数:毫秒数\n   返回值:无。\n\n"
    "例子: sys.Sleep(1000) 延时一秒\n";

// The separator mark is used up, not printed: "{,}", 1, 2, 3 gives 1,2,3, with a comma between the
// values and none after the last. Backslashes are doubled in the C++ source so that the tip shows
// \r\n as a script has to write it; single ones would put a real line break into the tip.
// kSysPrint describes the same function, so a change in its behaviour concerns both texts.
const char kSysDebugPrint[] =
    "\n声明:sys.DebugPrint(值1,值2,...)\n"
    "\n"
    "   说明:把所有的值连成一段文本输出到控制台。不会自动换行，需要换行时在文本中写 \"\\r\\n\"。\n"
    "      第一个值是分隔标记 \"{,}\" \"{-}\" \"{_}\" \"{.}\" \"{ }\" \"{~}\" \"{;}\" \"{:}\" "
    "之一时，标记本身不输出，\n"
    "      后面的值之间用标记中间的字符隔开(最后一个值后面不加)。\n"
    "      nil 输出 nil，布尔值输出 1 或 0，表输出 {元素1,元素2,...}；函数等其它类型不输出，只给出警告。\n"
    "      与 sys.Print、print、prt 是同一个函数。\n"
    "\n"
    "   参数:\n"
    "      值1,值2,...:任意个要输出的值。\n"
    "\n"
    "   返回值:无。\n"
    "\n"
    "例子:\n"
    "   sys.DebugPrint(\"{,}\", 1, 2, 3)\n"
    "   输出 1,2,3\n";

// Leaves the full set of separator marks to kSysDebugPrint and names one as an example. The
// example adds "\r\n" itself because nothing is appended after the last value: with i at 5 it
// prints "i = 5" and one line end.
const char kSysPrint[] =
    "\n声明:sys.Print(值1,值2,...)\n"
    "\n"
    "   说明:把所有的值连成一段文本输出到控制台，不会自动换行。与 sys.DebugPrint、print、prt 是同一个函数，\n"
    "      第一个值可以是分隔标记，例如 \"{,}\"。\n"
    "\n"
    "   参数:\n"
    "      值1,值2,...:任意个要输出的值。\n"
    "\n"
    "   返回值:无。\n"
    "\n"
    "例子:\n"
    "   sys.Print(\"i = \" .. i .. \"\\r\\n\")\n"
    "   输出 i 的值并换行\n";

// A tip belongs to the exact name typed, so the aliases sys.DebugClear and sys.Clear each need a
// text and a table row, although they are one function.
const char kSysDebugClear[] =
    "\n声明:sys.DebugClear()\n\n   说明:清空控制台。与 sys.Clear、clear、cls 是同一个函数。\n\n   参数:无\n"
    "   返回值:无。\n\n例子: sys.DebugClear()\n";

const char kSysClear[] =
    "\n声明:sys.Clear()\n\n   说明:清空控制台。\n\n   参数:无\n   返回值:无。\n\n例子: sys.Clear()\n";

// The ids are the Win32 ones (IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7). The type decides which of them
// an answer can be: after MB_YESNO it is 6 or 7, which is why the example compares with 6.
const char kSysMsgBox[] =
    "\n声明:按钮ID = sys.MsgBox(文本,标题,类型)\n"
    "\n"
    "   说明:显示一个消息框，用户关闭它之前脚本一直等待。\n"
    "\n"
    "   参数:\n"
    "      文本:消息框中显示的文字。\n"
    "      标题:消息框的标题。\n"
    "      类型:MB_ 常量的组合，例如 MB_YESNO + MB_ICONQUESTION。\n"
    "\n"
    "   返回值:\n"
    "      按钮ID:用户按下的按钮(整数)：1 确定，2 取消，6 是，7 否。\n"
    "\n"
    "例子:\n"
    "   if sys.MsgBox(\"继续测试吗?\", \"提示\", MB_YESNO) == 6 then print(\"继续\\r\\n\") end\n"
    "   用户按下\"是\"时输出 继续\n";

// The tip's first line has to show the name that was typed, so this alias of sys.MsgBox has its
// own copy of the text. The parameter and result sections repeat kSysMsgBox; a change in one
// belongs in the other.
const char kSysMessageBox[] =
    "\n声明:按钮ID = sys.MessageBox(文本,标题,类型)\n"
    "\n"
    "   说明:显示一个消息框，用户关闭它之前脚本一直等待。与 sys.MsgBox 是同一个函数。\n"
    "\n"
    "   参数:\n"
    "      文本:消息框中显示的文字。\n"
    "      标题:消息框的标题。\n"
    "      类型:MB_ 常量的组合，例如 MB_OKCANCEL。\n"
    "\n"
    "   返回值:\n"
    "      按钮ID:用户按下的按钮(整数)：1 确定，2 取消，6 是，7 否。\n"
    "\n"
    "例子:\n"
    "   local r = sys.MessageBox(\"测试完成\", \"结果\", MB_OK)\n";

// A script must tell two results apart: nil means that the handle was no window and nothing was
// sent, while 0 can be the window's own answer. The example's 16 is 0x10, the value of WM_CLOSE.
// As the call returns only after the window has handled the message, a busy window holds the
// script up.
const char kSysSendMessage[] =
    "\n声明:结果 = sys.SendMessage(句柄,消息,wParam,lParam)\n"
    "\n"
    "   说明:向窗口发送一条消息，等窗口处理完以后返回。\n"
    "\n"
    "   参数:\n"
    "      句柄:接收消息的窗口的句柄。\n"
    "      消息:消息号，例如 WM_LBUTTONDOWN。\n"
    "      wParam:消息的第一个参数(32 位)。\n"
    "      lParam:消息的第二个参数(32 位)。\n"
    "\n"
    "   返回值:\n"
    "      结果:窗口处理消息的返回值(浮点数)；句柄不是窗口时不发送消息，返回 nil。\n"
    "\n"
    "例子:\n"
    "   sys.SendMessage(hwnd, 16, 0, 0)\n"
    "   向 hwnd 窗口发送 WM_CLOSE(16) 消息\n";

// The call returns when the sound is over, so the duration is also time taken from the script:
// five calls of 200 ms cost it about a second.
const char kSysBeep[] =
    "\n声明:结果 = sys.Beep(频率,时长)\n"
    "\n"
    "   说明:发出一个声音，声音结束后返回。\n"
    "\n"
    "   参数:\n"
    "      频率:声音的频率，单位赫兹。\n"
    "      时长:声音的长度，单位毫秒。\n"
    "\n"
    "   返回值:\n"
    "      结果:成功返回非 0 值，失败返回 0(浮点数)。\n"
    "\n"
    "例子: sys.Beep(1000, 200) 以 1000 赫兹响 200 毫秒\n";

// View numbers start at 0, so 4 is already out of range, and the call then does nothing rather
// than report an error. An empty text is not ignored: it removes what an earlier call put there.
const char kSysDrawViewText[] =
    "\n声明:sys.DrawViewText(视图序号,文本,颜色)\n"
    "\n"
    "   说明:在主面板(Main Panel)的一个应用视图上显示一段大字，视图随即重画。\n"
    "\n"
    "   参数:\n"
    "      视图序号:0 到 3，对应四个应用视图；其它值不做任何事。\n"
    "      文本:要显示的文字，空字符串清除文字。\n"
    "      颜色:文字的颜色，用 RGB(红,绿,蓝) 得到。\n"
    "\n"
    "   返回值:无。\n"
    "\n"
    "例子:\n"
    "   sys.DrawViewText(0, \"PASS\", RGB(0, 160, 0))\n"
    "   在第一个视图上用绿色显示 PASS\n";

// The number of arguments picks the form: none reads the flag, one to three set it, and more than
// three return false, which looks the same as a stopped flag. An omitted enable argument counts as
// 1, so sys.RunFlag(0) clears the flag and leaves the button usable, while sys.RunFlag(0, 0) also
// locks it. The OnEventFlagChanged function named here is offered by kListOnEvent.
const char kSysRunFlag[] =
    "\n声明1:标志 = sys.RunFlag()\n"
    "声明2:sys.RunFlag(标志)\n"
    "声明3:sys.RunFlag(标志,使能)\n"
    "声明4:sys.RunFlag(标志,使能,标题)\n"
    "\n"
    "   说明:读取或设置工具栏上的用户标志按钮(UserFlag)。用户每按一次按钮，标志翻转一次；\n"
    "      脚本运行中还会调用脚本的 OnEventFlagChanged 函数。\n"
    "\n"
    "   参数:\n"
    "      标志:1 使 sys.RunFlag() 返回 true(按钮显示\"走起\")，0 使它返回 false(按钮显示\"停步\")。\n"
    "      使能:1 允许用户按按钮，0 禁止；省略时为 1。\n"
    "      标题:按钮上显示的文字，省略或为空时用上面的默认文字。\n"
    "\n"
    "   返回值:\n"
    "      标志:声明1 返回布尔值：程序启动时和按钮显示\"Go\"或\"走起\"时为 true，显示\"Freeze\"或\"停步\"时为 false；\n"
    "      声明2 到声明4 没有返回值；四个以上参数时返回 false，不做任何事。\n"
    "\n"
    "例子:\n"
    "   while sys.RunFlag() do sys.Sleep(100) end\n"
    "   等待用户按下 UserFlag 按钮\n";

// The path passes through two levels of escaping: four backslashes in the C++ source are two in
// the tip, and Lua turns those two into one, so the file is c:\temp\screen.bmp. The call gives no
// result, so a script that needs the picture has to check for the file itself.
const char kSysSaveScreen[] =
    "\n声明:sys.SaveScreen(路径)\n"
    "\n"
    "   说明:把整个屏幕截图保存为 BMP 文件，同名文件被覆盖；文件无法创建时什么也不写，也不报错。\n"
    "\n"
    "   参数:\n"
    "      路径:BMP 文件的路径。\n"
    "\n"
    "   返回值:无。\n"
    "\n"
    "例子: sys.SaveScreen(\"c:\\\\temp\\\\screen.bmp\")\n";

// ---- keyboard, mouse ------------------------------------------------------------------------

const char kKeyboardPress[] =
    "\n声明:keyboard.Press(虚拟键码,标志)\n"
    "\n"
    "   说明:模拟一次按键动作(按下或抬起)，输入发往当前有键盘焦点的窗口。\n"
    "\n"
    "   参数:\n"
    "      虚拟键码:VK_ 常量，或字母、数字的 ASCII 码，例如 VK_RETURN、65(A 键)。\n"
    "      标志:KEYEVENTF_KEYPRESSED 按下，KEYEVENTF_KEYUP 抬起，可以再加上 KEYEVENTF_EXTENDEDKEY。\n"
    "\n"
    "   返回值:无。\n"
    "\n"
    "例子:\n"
    "   keyboard.Press(VK_RETURN, KEYEVENTF_KEYPRESSED)\n"
    "   keyboard.Press(VK_RETURN, KEYEVENTF_KEYUP)\n"
    "   按一下回车键\n";

// The bytes serve as virtual-key codes, and only letters are treated specially. "H" (0x48) is
// already its key's code and needs Shift; "e" (0x65) would be VK_NUMPAD5 if it were not turned
// into 0x45; digits and the space equal their codes. "." is 0x2E, which is VK_DELETE, hence the
// warning. The delay counts per byte: "Hello 123" has nine bytes, so 50 ms each adds 450 ms.
const char kKeyboardText[] =
    "\n声明:keyboard.Text(文本,延时)\n"
    "\n"
    "   说明:逐个字节模拟按键，输入一段文本，发往当前有键盘焦点的窗口。大写字母同时按下左 Shift 键，\n"
    "      小写字母按对应的字母键，其它字节直接当作虚拟键码(所以标点和汉字不能这样输入，\n"
    "      例如 \".\" 会成为 Delete 键)。\n"
    "\n"
    "   参数:\n"
    "      文本:要输入的文本，适合字母、数字和空格。\n"
    "      延时:每个字节之后等待的毫秒数。\n"
    "\n"
    "   返回值:无。\n"
    "\n"
    "例子: keyboard.Text(\"Hello 123\", 50)\n";

// Takes no target: the click lands on whatever lies under the pointer at that moment. A script
// that has a window handle can use mouse.WindowClick instead, which leaves the pointer alone.
const char kMouseClick[] =
    "\n声明:mouse.Click()\n\n   说明:在鼠标当前的位置模拟一次左键单击(按下并抬起)。\n\n   参数:无\n"
    "   返回值:无。\n\n例子: mouse.Click()\n";

// The offsets are not a pixel count, as the system's mouse speed scales them: a dx of 100 may move
// the pointer further or less far. Screen y grows downwards, so the example's -20 goes up.
const char kMouseMove[] =
    "\n声明:mouse.Move(dx,dy)\n"
    "\n"
    "   说明:模拟鼠标的相对移动(移动的距离受系统鼠标速度设置的影响)。\n"
    "\n"
    "   参数:\n"
    "      dx:水平移动量，正数向右。\n"
    "      dy:垂直移动量，正数向下。\n"
    "\n"
    "   返回值:无。\n"
    "\n"
    "例子: mouse.Move(100, -20) 鼠标向右、向上移动\n";

// Without a mode the messages are posted, as with MODE_ASYNC, and the script runs on before the
// window has seen them. A script that looks at the effect of the click right afterwards needs
// MODE_SYNC. The form with a mode also checks the handle first.
const char kMouseWindowClick[] =
    "\n声明1:mouse.WindowClick(句柄)\n"
    "声明2:mouse.WindowClick(句柄,模式)\n"
    "\n"
    "   说明:向窗口发送鼠标左键按下和抬起消息(WM_LBUTTONDOWN、WM_LBUTTONUP)，鼠标不动。\n"
    "      声明1 投递消息后立即返回；声明2 只对有效的窗口起作用。\n"
    "\n"
    "   参数:\n"
    "      句柄:接收单击的窗口的句柄。\n"
    "      模式:MODE_SYNC 发送消息并等窗口处理完，MODE_ASYNC 投递消息后立即返回；其它值不做任何事。\n"
    "\n"
    "   返回值:无。\n"
    "\n"
    "例子:\n"
    "   mouse.WindowClick(hbutton, MODE_SYNC)\n"
    "   单击 hbutton 按钮并等它处理完\n";

// ---- window -------------------------------------------------------------------------------

const char kWindowFindText[] =
    "\n声明:执行成功标志位,句柄 = window.FindText(父窗口句柄,起始子窗口句柄,类名,标题)\n"
    "\n"
    "   说明:按类名和标题查找窗口。父窗口句柄为 0 时查找顶层窗口，否则查找它的子窗口；\n"
    "      从起始子窗口之后开始查找，为 0 时从第一个开始。\n"
    "\n"
    "   参数:\n"
    "      父窗口句柄:在这个窗口的子窗口中查找，0 表示查找顶层窗口。\n"
    "      起始子窗口句柄:从这个窗口之后开始查找，0 表示从头开始。\n"
    "      类名:窗口的类名，空字符串表示任意类名。\n"
    "      标题:窗口的标题，必须完全相同；空字符串只找没有标题的窗口。\n"
    "\n"
    "   返回值:\n"
    "      执行成功标志位:找到返回 1.0，反之返回 0.0\n"
    "      句柄:找到的窗口的句柄，找不到时为 0.0\n"
    "\n"
    "例子:\n"
    "   found,hedit = window.FindText(hwnd, 0, \"Edit\", \"\")\n"
    "   在 hwnd 窗口中查找第一个没有文字的 Edit 控件\n";

// The result is a table of columns, not of records: entry i of Hwnd, Sub, Class, TextLength and
// Text describes one window, so one index serves all five. The flag is 1 even when nothing
// matched; only a nil table shows that, hence the example's "if t". Patterns match anywhere in the
// name, so "^Edit$" needs its anchors: plain "Edit" would accept the class RichEdit20A too.
const char kWindowEnumControl[] =
    "\n声明:执行成功标志位,控件表 = window.EnumControl(句柄,类名正则,文本正则)\n"
    "\n"
    "   说明:按深度优先的顺序遍历窗口的全部子孙窗口，留下类名和文本都与正则表达式相符的窗口。\n"
    "      正则表达式用 Perl 语法，区分大小写，在任意位置匹配，空字符串匹配一切。\n"
    "      表达式有错误时在控制台输出一次 \"错误的正则表达式:\" 和错误说明，有关的窗口被跳过。\n"
    "\n"
    "   参数:\n"
    "      句柄:从它的子窗口开始遍历的窗口的句柄。\n"
    "      类名正则:与类名比较的正则表达式。\n"
    "      文本正则:与窗口文本比较的正则表达式。\n"
    "\n"
    "   返回值:\n"
    "      执行成功标志位:总是返回 1\n"
    "      控件表:找到的窗口，按列保存，i 从 1 到 #控件表.Hwnd:\n"
    "         控件表.Hwnd[i]        窗口的句柄\n"
    "         控件表.Sub[i]         深度，0 表示直接的子窗口\n"
    "         控件表.Class[i]       类名\n"
    "         控件表.TextLength[i]  文本的长度\n"
    "         控件表.Text[i]        文本\n"
    "      句柄为 0 或者没有相符的窗口时为 nil。\n"
    "\n"
    "例子:\n"
    "   local r,t = window.EnumControl(hwnd, \"^Edit$\", \"\")\n"
    "   if t then\n"
    "      for i = 1, #t.Hwnd do print(t.Hwnd[i], \" \", t.Text[i], \"\\r\\n\") end\n"
    "   end\n"
    "   列出 hwnd 窗口中的全部 Edit 控件\n";

// There are three outcomes: nonzero for success, 0 for failure, nil for a handle that is no
// window. Lua treats 0 as true, so a script has to compare the result with 0; a bare "if" catches
// only the nil.
const char kWindowSetText[] =
    "\n声明:结果 = window.SetText(句柄,文本)\n"
    "\n"
    "   说明:设置窗口的文本(窗口的标题，或者控件的内容)。\n"
    "\n"
    "   参数:\n"
    "      句柄:窗口的句柄。\n"
    "      文本:新的文本。\n"
    "\n"
    "   返回值:\n"
    "      结果:成功返回非 0 值，失败返回 0(浮点数)；句柄不是窗口时返回 nil。\n"
    "\n"
    "例子: window.SetText(hedit, \"hello\")\n";

// The length comes before the text and counts bytes, so a Chinese character adds more than one. A
// length of 0 covers both a window without text and a handle that is no window; the two cannot be
// told apart from these results.
const char kWindowGetText[] =
    "\n声明:长度,文本 = window.GetText(句柄)\n"
    "\n"
    "   说明:获取窗口的文本。\n"
    "\n"
    "   参数:\n"
    "      句柄:待获取文本的窗口的句柄。\n"
    "\n"
    "   返回值:\n"
    "      长度:取得的文本的字节数(浮点数)，句柄不是窗口或者窗口没有文本时为 0 \n"
    "      文本:窗口的文本，失败时为空字符串\n"
    "\n"
    "例子:\n"
    "   n,str = window.GetText(hwnd)\n"
    "   获取hwnd窗口的文字，字节数保存在n,获取的文本保存在str。执行失败时n为0,str为空字符串\n";

// keyboard.Press and keyboard.Text take no handle and type into whichever window has the focus, so
// this call belongs before them. Its result should be checked first: after a 0 or nil the keys
// would go to another window.
const char kWindowSetForeground[] =
    "\n声明:结果 = window.SetForeground(句柄)\n"
    "\n"
    "   说明:把窗口带到前台并激活，以后的键盘输入发往这个窗口。\n"
    "\n"
    "   参数:\n"
    "      句柄:窗口的句柄。\n"
    "\n"
    "   返回值:\n"
    "      结果:成功返回非 0 值，失败返回 0(浮点数)；句柄不是窗口时返回 nil。\n"
    "\n"
    "例子: window.SetForeground(hwnd)\n";

// Not the full reverse of window.SetForeground: only the stacking order changes. A window that was
// active stays active, so it can go on receiving the keyboard while it lies hidden behind others.
const char kWindowSetBackground[] =
    "\n声明:结果 = window.SetBackground(句柄)\n"
    "\n"
    "   说明:把窗口放到所有窗口的最下面，位置、大小和激活状态不变。\n"
    "\n"
    "   参数:\n"
    "      句柄:窗口的句柄。\n"
    "\n"
    "   返回值:\n"
    "      结果:成功返回非 0 值，失败返回 0(浮点数)；句柄不是窗口时返回 nil。\n"
    "\n"
    "例子: window.SetBackground(hwnd)\n";

// The result tells the earlier visibility, not success: showing a hidden window gives 0 when all
// went well. Only nil marks a bad handle. The commands are the names in kListSw.
const char kWindowShow[] =
    "\n声明:结果 = window.Show(句柄,显示命令)\n"
    "\n"
    "   说明:显示、隐藏、最小化、最大化或者还原窗口。\n"
    "\n"
    "   参数:\n"
    "      句柄:窗口的句柄。\n"
    "      显示命令:SW_ 常量，例如 SW_HIDE、SW_SHOW、SW_MINIMIZE、SW_MAXIMIZE、SW_RESTORE。\n"
    "\n"
    "   返回值:\n"
    "      结果:窗口原来是可见的返回非 0 值，原来是隐藏的返回 0(浮点数)；句柄不是窗口时返回 nil。\n"
    "\n"
    "例子: window.Show(hwnd, SW_MAXIMIZE)\n";

const char kWindowIsPreFillRunning[] =
    "\n声明:状态 = window.isPreFillOpenDlgThreadStillWorking()\n"
    "\n"
    "   说明:查询 window.FillOpenDlg 启动的填写线程是否还在运行。\n"
    "\n"
    "   参数:无\n"
    "   返回值:\n"
    "      状态:还在运行返回 1.0，反之返回 0.0\n"
    "\n"
    "例子:\n"
    "   if window.isPreFillOpenDlgThreadStillWorking() == 1 then print(\"还在等待对话框\\r\\n\") end\n";

// When the dialog never appears, the thread ends by its own timeout, so the wait then lasts about
// as long as the timeout given to window.FillOpenDlg.
const char kWindowWaitingPreFill[] =
    "\n声明:window.WaitingPreFillOpenDlg()\n"
    "\n"
    "   说明:等待 window.FillOpenDlg 启动的填写线程结束(等待时不占用 CPU)；没有线程在运行时立即返回。\n"
    "\n"
    "   参数:无\n"
    "   返回值:无。\n"
    "\n"
    "例子: window.WaitingPreFillOpenDlg()\n";

// The callback is not called after a cancel, so a script must not go on waiting for it: whatever
// the callback would have finished has to be done after this call.
const char kWindowFillOpenDlgCancel[] =
    "\n声明:window.FillOpenDlgCancel()\n"
    "\n"
    "   说明:结束 window.FillOpenDlg 启动的填写线程，它不再做任何事，也不再调用回调函数；\n"
    "      没有线程在运行时什么也不做。\n"
    "\n"
    "   参数:无\n"
    "   返回值:无。\n"
    "\n"
    "例子: window.FillOpenDlgCancel()\n";

// The order in the example matters: the filling thread is started first and the dialog opened
// second, as a modal dialog would hold the script up before it could start anything. A call while
// a thread still runs returns 0.0, and the callback gets code 2. The form without a callback also
// removes an earlier one. Exit codes 0 to 5 appear again in kEventStringOfFillOpenDlgExit; the two
// lists have to agree.
const char kWindowFillOpenDlg[] =
    "\n声明1:结果 = window.FillOpenDlg(标题,文本,按下打开,超时)\n"
    "声明2:结果 = window.FillOpenDlg(标题,文本,按下打开,超时,回调函数)\n"
    "\n"
    "   说明:启动一个后台线程：等待标题为\"标题\"的打开文件对话框出现，把\"文本\"填进它的文件名输入框，\n"
    "      需要时再按下\"打开(&O)\"按钮。通常先调用本函数，再做打开对话框的操作。同一时间只能有一个填写线程。\n"
    "      线程结束时调用回调函数(退出码,信息)，退出码 0 正常，1 超时，2 上一个线程仍在执行，\n"
    "      3 找不到对话框，4 找不到文件名输入框，5 找不到打开按钮；\n"
    "      event.StringOfFillOpendlgCallBackExitCode 给出退出码的简短说明。\n"
    "\n"
    "   参数:\n"
    "      标题:对话框的标题，必须完全相同；空字符串表示\"打开\"。\n"
    "      文本:填进文件名输入框的文本，通常是文件的路径。\n"
    "      按下打开:1 填写后按下打开按钮，0 只填写。\n"
    "      超时:等待对话框出现的最长时间，单位毫秒。\n"
    "      回调函数:线程结束时调用的函数；声明1 没有回调函数，还会清除以前设置的回调函数。\n"
    "\n"
    "   返回值:\n"
    "      结果:线程已经启动返回 1.0；上一个线程还在运行时返回 0.0，这时回调函数先收到退出码 2。\n"
    "\n"
    "例子:\n"
    "   window.FillOpenDlg(\"\", \"c:\\\\test\\\\a.txt\", 1, 5000, function(code, msg) print(code, msg, \"\\r\\n\") "
    "end)\n"
    "   然后在被测程序中打开\"打开\"对话框：5 秒之内对话框出现，就会填写文件名并按下打开按钮\n";

// Two mistakes give nil, a handle that is no window and a view number outside 0 to 3, whereas 0
// means that the move itself failed. The numbering is that of sys.DrawViewText.
const char kWindowFitView[] =
    "\n声明:结果 = window.FitView(句柄,视图序号)\n"
    "\n"
    "   说明:移动窗口并改变它的大小，使它正好盖住主面板(Main Panel)上的一个应用视图。\n"
    "\n"
    "   参数:\n"
    "      句柄:窗口的句柄。\n"
    "      视图序号:0 到 3，对应四个应用视图。\n"
    "\n"
    "   返回值:\n"
    "      结果:成功返回非 0 值，失败返回 0(浮点数)；句柄不是窗口或视图序号不在 0 到 3 之间时返回 nil。\n"
    "\n"
    "例子: window.FitView(hwnd, 0)\n";

// Each percentage is the share of the first row or column, and the other gets the rest: (70, 50)
// gives rows of 70% and 30% and two equal columns. One bad value rejects the whole call, so (70,
// 101) leaves the rows unchanged as well.
const char kWindowSetView[] =
    "\n声明:window.SetView(行百分比,列百分比)\n"
    "\n"
    "   说明:设置主面板上四个应用视图的分割比例，主窗口随即重新布局；设置保留到程序退出。\n"
    "\n"
    "   参数:\n"
    "      行百分比:上面一行视图占的高度，0 到 100。\n"
    "      列百分比:左边一列视图占的宽度，0 到 100。\n"
    "      有一个不在 0 到 100 之间时什么也不改变。\n"
    "\n"
    "   返回值:无。\n"
    "\n"
    "例子: window.SetView(70, 50) 上面一行占 70%\n";

// Client coordinates here, screen coordinates in window.GetRect. White is ambiguous: 255,255,255
// is a white point or one that could not be read, the same three bytes that Win32's CLR_INVALID
// (0xFFFFFFFF) yields when split. On failure a lone 0 comes back, so the three colours are nil.
// The order is red, green, blue, unlike that of the pixel monitor's callback in
// kEventPixelColorChanged.
const char kWindowGetPixel[] =
    "\n声明:执行成功标志位,红,绿,蓝 = window.GetPixel(句柄,x,y)\n"
    "\n"
    "   说明:读取窗口客户区中一个点的颜色。\n"
    "\n"
    "   参数:\n"
    "      句柄:窗口的句柄。\n"
    "      x:点的横坐标(客户区坐标)。\n"
    "      y:点的纵坐标(客户区坐标)。\n"
    "\n"
    "   返回值:\n"
    "      执行成功标志位:成功返回 1；句柄不是窗口或窗口不可见时只返回一个 0\n"
    "      红:颜色的红色分量，0 到 255\n"
    "      绿:颜色的绿色分量，0 到 255\n"
    "      蓝:颜色的蓝色分量，0 到 255\n"
    "      读不到颜色的点(例如在客户区以外)为 255,255,255。\n"
    "\n"
    "例子:\n"
    "   local ok,r,g,b = window.GetPixel(hwnd, 10, 10)\n";

// Right and bottom are edges, not sizes: a left edge of 100 and a right edge of 400 make a width
// of 300. On failure only one 0 is returned and the four edges are nil; subtracting them would
// raise a Lua error, so the example tests the flag first.
const char kWindowGetRect[] =
    "\n声明:执行成功标志位,左,上,右,下 = window.GetRect(句柄)\n"
    "\n"
    "   说明:读取窗口在屏幕上的矩形(屏幕坐标，包括边框和标题栏)。\n"
    "\n"
    "   参数:\n"
    "      句柄:窗口的句柄。\n"
    "\n"
    "   返回值:\n"
    "      执行成功标志位:成功返回 1；句柄不是窗口或窗口不可见时只返回一个 0\n"
    "      左:左边的横坐标\n"
    "      上:上边的纵坐标\n"
    "      右:右边的横坐标\n"
    "      下:下边的纵坐标\n"
    "\n"
    "例子:\n"
    "   local ok,l,t,r,b = window.GetRect(hwnd)\n"
    "   if ok == 1 then print(\"宽 \", r - l, \" 高 \", b - t, \"\\r\\n\") end\n";

// One argument asks, two change. The changing form returns the earlier visibility, so 0 after
// showing a hidden window is normal. A minimized window still counts as visible: the pair 1, 1
// means that it exists only as a minimized window, and the second value is needed to notice it.
const char kWindowVisible[] =
    "\n声明1:可见,最小化 = window.Visible(句柄)\n"
    "声明2:结果 = window.Visible(句柄,标志)\n"
    "\n"
    "   说明:声明1 查询窗口是否可见、是否最小化；声明2 显示或者隐藏窗口。参数个数不对时返回 nil。\n"
    "\n"
    "   参数:\n"
    "      句柄:窗口的句柄。\n"
    "      标志:非 0 显示窗口，0 隐藏窗口。\n"
    "\n"
    "   返回值:\n"
    "      可见:1 可见(最小化的窗口也是可见的)，0 不可见\n"
    "      最小化:1 已最小化，0 没有\n"
    "      结果:窗口原来是可见的返回非 0 值，原来是隐藏的返回 0\n"
    "      句柄不是窗口时都返回 0。\n"
    "\n"
    "例子:\n"
    "   local v,m = window.Visible(hwnd)\n"
    "   window.Visible(hwnd, 0) 隐藏窗口\n";

// The results of the two forms run in opposite directions: the query gives 1 for an enabled
// window, while the setting form gives nonzero when the window was disabled before. Disabling an
// enabled button therefore returns 0, which is no failure.
const char kWindowEnable[] =
    "\n声明1:使能 = window.Enable(句柄)\n"
    "声明2:结果 = window.Enable(句柄,标志)\n"
    "\n"
    "   说明:声明1 查询窗口是否可用(能否接收鼠标和键盘输入)；声明2 启用或禁用窗口。参数个数不对时返回 nil。\n"
    "\n"
    "   参数:\n"
    "      句柄:窗口的句柄。\n"
    "      标志:非 0 启用窗口，0 禁用窗口。\n"
    "\n"
    "   返回值:\n"
    "      使能:1 可用，0 禁用\n"
    "      结果:窗口原来是禁用的返回非 0 值，原来可用返回 0\n"
    "      句柄不是窗口时都返回 0。\n"
    "\n"
    "例子: window.Enable(hbutton, 0) 禁用按钮\n";

// Four forms are told apart by the number of arguments and, when there are two, by the table's
// length: {} reads, {x, y, w, h} moves. A table still filled by an earlier read would therefore
// move the window, so reading needs a fresh one. Both directions use the parent's client
// coordinates for a child window, so values read can be passed back: with w at 80 the example
// makes the control 160 wide and keeps its place.
const char kWindowSize[] =
    "\n声明1:执行成功标志位,x,y,宽,高 = window.Size(句柄)\n"
    "声明2:执行成功标志位,位置表 = window.Size(句柄,空表)\n"
    "声明3:结果 = window.Size(句柄,位置表)\n"
    "声明4:结果 = window.Size(句柄,x,y,宽,高)\n"
    "\n"
    "   说明:声明1、声明2 读取子窗口在父窗口客户区中的位置和大小(没有父窗口的顶层窗口读取失败)；\n"
    "      声明3、声明4 移动窗口并改变大小，位置是父窗口客户区坐标，顶层窗口是屏幕坐标。\n"
    "\n"
    "   参数:\n"
    "      句柄:窗口的句柄。\n"
    "      空表:一个空表 {}。\n"
    "      位置表:{x, y, 宽, 高}。\n"
    "      x:左上角的横坐标。\n"
    "      y:左上角的纵坐标。\n"
    "      宽:窗口的宽度。\n"
    "      高:窗口的高度。\n"
    "\n"
    "   返回值:\n"
    "      执行成功标志位:成功返回 1；失败或句柄不是窗口时只返回一个 0\n"
    "      x,y,宽,高:窗口的位置和大小(整数)\n"
    "      位置表:{x, y, 宽, 高}\n"
    "      结果:成功返回非 0 值，失败返回 0；声明4 的句柄不是窗口时返回 nil\n"
    "      参数个数或表的长度不对时返回 0。\n"
    "\n"
    "例子:\n"
    "   local ok,x,y,w,h = window.Size(hedit)\n"
    "   window.Size(hedit, x, y, w * 2, h) 把控件加宽一倍\n";

// An empty text has a meaning of its own: the handle is drawn in hexadecimal, which shows which
// control on the screen a handle in the script belongs to. Nothing is stored, so the text has to
// be drawn again after each repaint of the window.
const char kWindowDrawText[] =
    "\n声明:结果 = window.DrawText(句柄,文本)\n"
    "\n"
    "   说明:用默认的字体和颜色在窗口的左上角画一段文字。文字不会保存，窗口下次重画时消失；\n"
    "      有边框的窗口，文字有一部分落在窗口外面而看不见。文本为空时画出句柄的十六进制值。\n"
    "\n"
    "   参数:\n"
    "      句柄:窗口的句柄。\n"
    "      文本:要画的文字。\n"
    "\n"
    "   返回值:\n"
    "      结果:返回 1；句柄不是窗口时返回 0\n"
    "\n"
    "例子: window.DrawText(hpanel, \"\") 在 hpanel 上显示它的句柄\n";

// ---- app ----------------------------------------------------------------------------------

const char kAppExecute[] =
    "\n声明:执行成功标志位,窗口表 = app.AppExecute(命令行)\n"
    "\n"
    "   说明:用命令行启动一个程序，然后按程序的文件名(命令行最后一个 \\ 之后的部分，不区分大小写)\n"
    "      查找正在运行的同名进程，返回它们的主窗口。不等待程序启动完成：程序还没有创建窗口时\n"
    "      窗口表是空的，可以稍后用 window.FindText 查找。命令行带参数时找不到同名的进程，返回 0 和 nil，\n"
    "      但程序已经启动。\n"
    "\n"
    "   参数:\n"
    "      命令行:程序的路径或文件名。\n"
    "\n"
    "   返回值:\n"
    "      执行成功标志位:找到同名进程返回 1；程序无法启动或找不到进程返回 0\n"
    "      窗口表:找到的主窗口的句柄 {句柄1, 句柄2, ...}，可能是空表；失败时为 nil\n"
    "\n"
    "例子:\n"
    "   local ok,wins = app.AppExecute(\"notepad.exe\")\n"
    "   if ok == 1 and #wins > 0 then hwnd = wins[1] end\n";

// Unlike app.AppExecute it takes documents too, has the arguments apart from the path and returns
// no window handles. A script that needs the window has to search for it afterwards, and leave the
// program time to create it.
const char kAppShellExecute[] =
    "\n声明:结果 = app.AppShellExecute(文件,参数)\n"
    "\n"
    "   说明:用与文件关联的程序打开文件(和在资源管理器中双击一样)，也可以启动程序；不等待程序启动完成。\n"
    "\n"
    "   参数:\n"
    "      文件:要打开的文件或程序的路径。\n"
    "      参数:传给程序的命令行参数，没有时用空字符串。\n"
    "\n"
    "   返回值:\n"
    "      结果:成功返回 1，失败返回 0\n"
    "\n"
    "例子: app.AppShellExecute(\"c:\\\\test\\\\readme.txt\", \"\")\n";

// The result hardly tells success: 0 is the usual answer to WM_CLOSE and also what a bad handle
// gives. To know whether the window has gone, a script has to look for it again. A question about
// saving blocks the script until someone answers it.
const char kAppClose[] =
    "\n声明:结果 = app.AppClose(句柄)\n"
    "\n"
    "   说明:向窗口发送 WM_CLOSE 消息，等它处理完再返回；程序询问是否保存时，要等用户回答以后才返回。\n"
    "\n"
    "   参数:\n"
    "      句柄:要关闭的窗口的句柄。\n"
    "\n"
    "   返回值:\n"
    "      结果:窗口处理 WM_CLOSE 的返回值(整数)，正常关闭一般也是 0；句柄不是窗口时返回 0\n"
    "\n"
    "例子: app.AppClose(hwnd)\n";

// The table from app.AppExecute can be passed on as it is. If that call failed, wins is nil, which
// is neither a number nor a table, so the result is 0 and no process is ended. With several
// handles, a 0 does not say which process could not be ended.
const char kAppKill[] =
    "\n声明1:结果 = app.AppKill(句柄)\n"
    "声明2:结果 = app.AppKill(句柄表)\n"
    "\n"
    "   说明:强行结束窗口所属的进程，不保存也不询问。注意：MAIN_HWND 会结束本程序自己。\n"
    "\n"
    "   参数:\n"
    "      句柄:窗口的句柄。\n"
    "      句柄表:{句柄1, 句柄2, ...}，其中不是窗口的项被跳过。\n"
    "\n"
    "   返回值:\n"
    "      结果:成功返回 1；进程无法结束、句柄不是窗口，或者参数既不是数也不是表时返回 0。\n"
    "      声明2 有一个进程无法结束时返回 0。\n"
    "\n"
    "例子:\n"
    "   local ok,wins = app.AppExecute(\"notepad.exe\")\n"
    "   app.AppKill(wins)\n";

// ---- ports ---------------------------------------------------------------------------------

const char kDout[] =
    "\n声明1:状态 = DOUT()\n"
    "声明2:状态表 = DOUT(空表)\n"
    "\n"
    "   说明:读取 32 个输出端口的状态。声明1 把它们合成一个数，最高位在前(第 32 个端口是最高位)；\n"
    "      声明2 返回一个数组，最低位在前(表的第 1 项是第 1 个端口)。\n"
    "      注意:本程序的脚本库没有定义 DOUT，调用它会出现 Lua 错误。\n"
    "\n"
    "   参数:\n"
    "      空表:一个空表 {}。\n"
    "\n"
    "   返回值:\n"
    "      状态:32 个端口的状态合成的数\n"
    "      状态表:每个端口的状态，0 或 1\n"
    "\n"
    "例子:\n"
    "   local t = DOUT({})\n";

// Both forms describe the same ports: with ports 1 and 3 on, the number is 5 (binary 101) and the
// table begins 1, 0, 1, so item n of the table is bit n - 1 of the number. The wording runs
// parallel to kDout, with inputs in place of outputs.
const char kDin[] =
    "\n声明1:状态 = DIN()\n"
    "声明2:状态表 = DIN(空表)\n"
    "\n"
    "   说明:读取 32 个输入端口的状态。声明1 把它们合成一个数，最高位在前(第 32 个端口是最高位)；\n"
    "      声明2 返回一个数组，最低位在前(表的第 1 项是第 1 个端口)。\n"
    "      注意:本程序的脚本库没有定义 DIN，调用它会出现 Lua 错误。\n"
    "\n"
    "   参数:\n"
    "      空表:一个空表 {}。\n"
    "\n"
    "   返回值:\n"
    "      状态:32 个端口的状态合成的数\n"
    "      状态表:每个端口的状态，0 或 1\n"
    "\n"
    "例子:\n"
    "   local t = DIN({})\n";

// ---- usb ---------------------------------------------------------------------------------

const char kUsbOpenByIndex[] =
    "\n声明1:句柄,连接标志 = usb.OpenByIndex()\n"
    "声明2:句柄,连接标志 = usb.OpenByIndex(序号)\n"
    "\n"
    "   说明:声明1 查询当前桥接器的句柄和连接标志，不打开设备；声明2 打开第\"序号\"个桥接器，\n"
    "      并把它作为当前桥接器，以后的 usb 函数都对它操作。原来的当前桥接器不会被关闭；\n"
    "      已经打开的桥接器不能再打开(程序启动时已经打开了找到的桥接器)，先调用 usb.Close()。\n"
    "\n"
    "   参数:\n"
    "      序号:桥接器的序号，0 表示第一个。\n"
    "\n"
    "   返回值:\n"
    "      句柄:当前桥接器的句柄(整数)，打开失败时为 -1\n"
    "      连接标志:1 已连接，0 没有连接\n"
    "\n"
    "例子:\n"
    "   usb.Close()\n"
    "   local h,c = usb.OpenByIndex(0)\n"
    "   if c ~= 1 then print(usb.ErrorCode2String(usb.GetLastError()), \"\\r\\n\") end\n";

// The two forms report failure differently: without an argument the result is a count of bridges,
// so a problem is positive; with a handle it is a status, so a problem is negative. Comparing with
// 0 works for both, testing for "less than 0" only for the second.
const char kUsbClose[] =
    "\n声明1:结果 = usb.Close()\n"
    "声明2:状态 = usb.Close(句柄)\n"
    "\n"
    "   说明:声明1 关闭所有打开的桥接器；声明2 关闭指定的桥接器，并把当前桥接器的句柄设为 -1。\n"
    "      两种形式都把连接标志清为 0。\n"
    "\n"
    "   参数:\n"
    "      句柄:要关闭的桥接器的句柄。\n"
    "\n"
    "   返回值:\n"
    "      结果:关闭失败的桥接器的个数，0 表示全部关闭\n"
    "      状态:0 成功，负数是错误码(usb.ErrorCode2String 给出它的名字)\n"
    "\n"
    "例子: usb.Close()\n";

// The flag remembers the last open or close, so pulling the plug does not change it; a transfer's
// status is what shows a bridge that has gone. It is an integer, and 0 is true in Lua, so "not
// usb.isDeviceConnected()" would never hold; the example compares with 0.
const char kUsbIsDeviceConnected[] =
    "\n声明:连接标志 = usb.isDeviceConnected()\n"
    "\n"
    "   说明:查询当前桥接器是否已连接。它反映最近一次打开或关闭的结果，不会重新检测设备。\n"
    "\n"
    "   参数:无\n"
    "   返回值:\n"
    "      连接标志:1 已连接，0 没有连接(整数，不是布尔值)\n"
    "\n"
    "例子:\n"
    "   if usb.isDeviceConnected() == 0 then print(\"没有桥接器\\r\\n\") return 1 end\n";

// The steps of the example depend on their order: the reset makes the handle invalid, the two
// seconds let the device start again, usb.Close() gives up the old handle, and usb.OpenByIndex(0)
// gets a new one. Opening without the close conflicts with the rule in kUsbOpenByIndex that an
// open bridge cannot be opened again.
const char kUsbReset[] =
    "\n声明:状态 = usb.Reset()\n"
    "\n"
    "   说明:复位当前桥接器。设备重新启动，它的句柄随即失效，以后要重新打开它。\n"
    "\n"
    "   参数:无\n"
    "   返回值:\n"
    "      状态:0 成功，负数是错误码\n"
    "\n"
    "例子:\n"
    "   usb.Reset()\n"
    "   sys.Sleep(2000)\n"
    "   usb.Close() usb.OpenByIndex(0)\n";

// The version is written out in the help text, so the text has to be edited when the library
// changes. As no device is needed, the call works before a bridge has been opened.
const char kUsbGetLibraryVersion[] =
    "\n声明:版本 = usb.GetLibraryVersion()\n"
    "\n"
    "   说明:取得桥接器访问库的版本，不需要设备。\n"
    "\n"
    "   参数:无\n"
    "   返回值:\n"
    "      版本:版本字符串，\"2.1.1\"\n"
    "\n"
    "例子: print(usb.GetLibraryVersion(), \"\\r\\n\")\n";

// Counting has a side effect: it closes the bridge in use, so transfers made right after it have
// no open bridge. A script should count first and open afterwards.
const char kUsbGetConnectedDevices[] =
    "\n声明:数量,状态 = usb.GetConnectedDevices()\n"
    "\n"
    "   说明:统计插在电脑上的桥接器的个数。注意：它先关闭所有打开的桥接器(包括当前的)，\n"
    "      以后要用 usb.Close() 和 usb.OpenByIndex 重新打开。\n"
    "\n"
    "   参数:无\n"
    "   返回值:\n"
    "      数量:桥接器的个数\n"
    "      状态:0 成功，负数是错误码\n"
    "\n"
    "例子: local n,s = usb.GetConnectedDevices()\n";

// The value comes first and the status second, as in usb.I2cRead. The status is the result to
// test; the empty string only shows that something failed, not what.
const char kUsbGetFactorySerialNumber[] =
    "\n声明:序列号,状态 = usb.GetFactorySerialNumber()\n"
    "\n"
    "   说明:读取当前桥接器出厂时写入的序列号。\n"
    "\n"
    "   参数:无\n"
    "   返回值:\n"
    "      序列号:序列号字符串，失败时为空字符串\n"
    "      状态:0 成功，负数是错误码\n"
    "\n"
    "例子: local sn,s = usb.GetFactorySerialNumber()\n";

// -411 says that there was nothing to cancel. A script that calls this as a precaution before a
// transfer should therefore accept both 0 and -411, and treat other negative values as errors.
const char kUsbI2cCancelCurrentTransfer[] =
    "\n声明:状态 = usb.I2cCancelCurrentTransfer()\n"
    "\n"
    "   说明:取消桥接器上还没有完成的 I2C 传输，让总线回到空闲。\n"
    "\n"
    "   参数:无\n"
    "   返回值:\n"
    "      状态:0 成功；桥接器本来就空闲时为 -411(E_ERR_NO_EFFECT)；其它负数是错误码\n"
    "\n"
    "例子: usb.I2cCancelCurrentTransfer()\n";

// One device can be addressed in two ways: 0x50 with the flag 1 is 0xA0 with the flag 0, as the
// 8-bit form holds the address shifted left by one above the read/write bit. A failed read still
// returns a full table, four zeros in the example, so the data cannot show the failure; the status
// does.
const char kUsbI2cRead[] =
    "\n声明:数据表,状态 = usb.I2cRead(bytesToRead,slaveAddress,use7bitAddress)\n"
    "\n"
    "   说明:从 I2C 从设备读取数据。\n"
    "\n"
    "   参数:\n"
    "      bytesToRead:要读的字节数，1 到 65535。\n"
    "      slaveAddress:从设备的地址。\n"
    "      use7bitAddress:1 表示 slaveAddress 是 7 位地址，0 表示 8 位地址(读写位由函数设置)。\n"
    "\n"
    "   返回值:\n"
    "      数据表:读到的字节 {字节1, 字节2, ...}，失败时全部为 0；字节数不在 1 到 65535 之间时是空表\n"
    "      状态:0 成功，负数是错误码\n"
    "\n"
    "例子:\n"
    "   local data,s = usb.I2cRead(4, 0x50, 1)\n"
    "   从 7 位地址 0x50 的设备读 4 个字节\n";

// Only the low 8 bits of the table's length count: 300 bytes would go out as 44, and 256 as 0, so
// longer data has to be sent in parts. An argument that is no table sends nothing and still gives
// 0; the status alone does not prove that bytes were written.
const char kUsbI2cWrite[] =
    "\n声明:状态 = usb.I2cWrite(data,slaveAddress,use7bitAddress)\n"
    "\n"
    "   说明:向 I2C 从设备写数据。\n"
    "\n"
    "   参数:\n"
    "      data:要写的字节 {字节1, 字节2, ...}，最多 255 个字节(表的长度只取低 8 位)。\n"
    "      slaveAddress:从设备的地址。\n"
    "      use7bitAddress:1 表示 slaveAddress 是 7 位地址，0 表示 8 位地址。\n"
    "\n"
    "   返回值:\n"
    "      状态:0 成功，负数是错误码；data 不是表时返回 0，什么也不发送\n"
    "\n"
    "例子: usb.I2cWrite({0x00, 0x10, 0x55}, 0x50, 1)\n";

// With the starting values the wait is 3 × 500000 / 400000 = 3.75 ms before each report; at 100000
// Hz the same factor gives 15 ms. The clock is part of the formula, so usb.SetSpeed changes the
// wait too. The × sign can stand here because code page 936 has it; a character outside that page
// could not be kept in these texts.
const char kUsbSetAdvancedCommParams[] =
    "\n声明:状态 = usb.SetAdvancedCommParams(轮询因子,重试次数)\n"
    "\n"
    "   说明:设置当前桥接器的传输参数。每个数据报文或查询报文之前等待 轮询因子 × 500000 / 时钟频率 毫秒；\n"
    "      设备没有就绪时最多重试\"重试次数\"次。参数只保存在程序中，不发送给设备。\n"
    "      程序启动时设为 3 和 10。\n"
    "\n"
    "   参数:\n"
    "      轮询因子:0 到 255 的整数。\n"
    "      重试次数:0 到 255。\n"
    "\n"
    "   返回值:\n"
    "      状态:0 成功，负数是错误码\n"
    "\n"
    "例子: usb.SetAdvancedCommParams(3, 10)\n";

// Both limits are allowed; 500001 gives -401. Slowing the clock also lengthens the wait described
// in kUsbSetAdvancedCommParams: at 46875 Hz the factor 3 means 3 × 500000 / 46875 = 32 ms before
// each report.
const char kUsbSetSpeed[] =
    "\n声明:状态 = usb.SetSpeed(速率)\n"
    "\n"
    "   说明:设置 I2C 总线的时钟频率。程序启动时设为 400000。\n"
    "\n"
    "   参数:\n"
    "      速率:时钟频率，单位赫兹，46875 到 500000。\n"
    "\n"
    "   返回值:\n"
    "      状态:0 成功；超出范围时为 -401(E_ERR_INVALID_SPEED)；其它负数是错误码\n"
    "\n"
    "例子: usb.SetSpeed(100000)\n";

// The SMBus functions all begin with the address, its kind and the PEC flag, in this order. In the
// example the bytes after the address are 0x10 and 0xAA, and usePec set to 1 would add one more.
// The body is English, but the label on the first line is Chinese, so this text needs the
// conversion from GBK like the others.
const char kUsbSmbusWriteByte[] =
    "\n声明:status = usb.SmbusWriteByte(slaveAddress,use7bitAddress,usePec,command,data)\n"
    "\n"
    "   Description:SMBus Write Byte: writes the command byte and one data byte to the slave.\n"
    "\n"
    "   Parameters:\n"
    "      slaveAddress:the slave's address.\n"
    "      use7bitAddress:1 when slaveAddress is a 7-bit address, 0 when it is an 8-bit address.\n"
    "      usePec:1 to send a packet error code (PEC) byte after the data, 0 without.\n"
    "      command:the command byte.\n"
    "      data:the data byte.\n"
    "\n"
    "   Returns:\n"
    "      status:0 on success, else a negative error code (usb.ErrorCode2String names it).\n"
    "\n"
    "Example:\n"
    "   local status = usb.SmbusWriteByte(0x50, 1, 0, 0x10, 0xAA)\n";

// A failed read returns 0, which is also a valid data byte, so the status has to be tested before
// the value is used. -413 concerns calls that ask for the PEC check.
const char kUsbSmbusReadByte[] =
    "\n声明:data,status = usb.SmbusReadByte(slaveAddress,use7bitAddress,usePec,command)\n"
    "\n"
    "   Description:SMBus Read Byte: writes the command byte, then reads one data byte from the slave.\n"
    "\n"
    "   Parameters:\n"
    "      slaveAddress:the slave's address.\n"
    "      use7bitAddress:1 when slaveAddress is a 7-bit address, 0 when it is an 8-bit address.\n"
    "      usePec:1 to check the packet error code (PEC) byte the slave sends, 0 without.\n"
    "      command:the command byte.\n"
    "\n"
    "   Returns:\n"
    "      data:the byte read (0 on failure).\n"
    "      status:0 on success, else a negative error code; -413 (E_ERR_INVALID_PEC) when the PEC is wrong.\n"
    "\n"
    "Example:\n"
    "   local value,status = usb.SmbusReadByte(0x50, 1, 0, 0x10)\n";

// Low byte first means that the example's 0x1234 is sent as 0x34, then 0x12. A slave that expects
// the high byte first needs the two swapped by the script.
const char kUsbSmbusWriteWord[] =
    "\n声明:status = usb.SmbusWriteWord(slaveAddress,use7bitAddress,usePec,command,wdata)\n"
    "\n"
    "   Description:SMBus Write Word: writes the command byte and a 16-bit word, low byte first.\n"
    "\n"
    "   Parameters:\n"
    "      slaveAddress:the slave's address.\n"
    "      use7bitAddress:1 when slaveAddress is a 7-bit address, 0 when it is an 8-bit address.\n"
    "      usePec:1 to send a packet error code (PEC) byte after the word, 0 without.\n"
    "      command:the command byte.\n"
    "      wdata:the word, 0 to 65535.\n"
    "\n"
    "   Returns:\n"
    "      status:0 on success, else a negative error code.\n"
    "\n"
    "Example:\n"
    "   usb.SmbusWriteWord(0x50, 1, 0, 0x20, 0x1234)\n";

// The counterpart of usb.SmbusWriteWord with the same byte order: 0x34 followed by 0x12 is
// returned as 0x1234 (4660), so a word written and read back keeps its value.
const char kUsbSmbusReadWord[] =
    "\n声明:wdata,status = usb.SmbusReadWord(slaveAddress,use7bitAddress,usePec,command)\n"
    "\n"
    "   Description:SMBus Read Word: writes the command byte, then reads a 16-bit word; the first byte\n"
    "      received is the low byte.\n"
    "\n"
    "   Parameters:\n"
    "      slaveAddress:the slave's address.\n"
    "      use7bitAddress:1 when slaveAddress is a 7-bit address, 0 when it is an 8-bit address.\n"
    "      usePec:1 to check the packet error code (PEC) byte the slave sends, 0 without.\n"
    "      command:the command byte.\n"
    "\n"
    "   Returns:\n"
    "      wdata:the word read (0 on failure).\n"
    "      status:0 on success, else a negative error code.\n"
    "\n"
    "Example:\n"
    "   local w,status = usb.SmbusReadWord(0x50, 1, 0, 0x20)\n";

const char kUsbSmbusBlockWrite[] =
    "\n声明:status = usb.SmbusBlockWrite(slaveAddress,use7bitAddress,usePec,command,byteArry)\n"
    "\n"
    "   Description:SMBus Block Write: writes the command byte, the byte count and the data bytes.\n"
    "\n"
    "   Parameters:\n"
    "      slaveAddress:the slave's address.\n"
    "      use7bitAddress:1 when slaveAddress is a 7-bit address, 0 when it is an 8-bit address.\n"
    "      usePec:1 to send a packet error code (PEC) byte after the data, 0 without.\n"
    "      command:the command byte.\n"
    "      byteArry:a table of the data bytes {b1, b2, ...}, at most 255.\n"
    "\n"
    "   Returns:\n"
    "      status:0 on success, else a negative error code. When byteArry is not a table nothing is sent\n"
    "      and nothing is returned.\n"
    "\n"
    "Example:\n"
    "   usb.SmbusBlockWrite(0x50, 1, 1, 0x30, {1, 2, 3})\n";

// The script must know the block's size beforehand: if it expects 3 bytes and the slave announces
// 4, the result is -414 and three zeros, not a part of the block. The table has byteCount entries
// either way, so its length says nothing about success.
const char kUsbSmbusBlockRead[] =
    "\n声明:byteArry,status = usb.SmbusBlockRead(slaveAddress,use7bitAddress,usePec,command,byteCount)\n"
    "\n"
    "   Description:SMBus Block Read: writes the command byte, then reads a block of byteCount bytes.\n"
    "\n"
    "   Parameters:\n"
    "      slaveAddress:the slave's address.\n"
    "      use7bitAddress:1 when slaveAddress is a 7-bit address, 0 when it is an 8-bit address.\n"
    "      usePec:1 to check the packet error code (PEC) byte the slave sends, 0 without.\n"
    "      command:the command byte.\n"
    "      byteCount:the number of bytes expected, 1 to 255.\n"
    "\n"
    "   Returns:\n"
    "      byteArry:a table of byteCount bytes, all 0 on failure; the PEC byte is never part of it.\n"
    "      status:0 on success, else a negative error code; -414 (E_ERR_BLOCK_SIZE_MISMATCH) when the\n"
    "      slave's count differs from byteCount.\n"
    "\n"
    "Example:\n"
    "   local t,status = usb.SmbusBlockRead(0x50, 1, 1, 0x30, 3)\n";

// The data byte is the fourth argument, where the calls with a command have the command. A command
// given here by mistake is simply sent as the data.
const char kUsbSmbusSendByte[] =
    "\n声明:status = usb.SmbusSendByte(slaveAddress,use7bitAddress,usePec,data)\n"
    "\n"
    "   Description:SMBus Send Byte: writes one byte to the slave, without a command byte.\n"
    "\n"
    "   Parameters:\n"
    "      slaveAddress:the slave's address.\n"
    "      use7bitAddress:1 when slaveAddress is a 7-bit address, 0 when it is an 8-bit address.\n"
    "      usePec:1 to send a packet error code (PEC) byte after the data, 0 without.\n"
    "      data:the byte to send.\n"
    "\n"
    "   Returns:\n"
    "      status:0 on success, else a negative error code.\n"
    "\n"
    "Example:\n"
    "   usb.SmbusSendByte(0x50, 1, 0, 0x01)\n";

// Has neither command nor data among its arguments, so three suffice; the slave decides which byte
// it sends. As with usb.SmbusReadByte, a 0 counts as data only when the status is 0 too.
const char kUsbSmbusReceiveByte[] =
    "\n声明:data,status = usb.SmbusReceiveByte(slaveAddress,use7bitAddress,usePec)\n"
    "\n"
    "   Description:SMBus Receive Byte: reads one byte from the slave, without a command byte.\n"
    "\n"
    "   Parameters:\n"
    "      slaveAddress:the slave's address.\n"
    "      use7bitAddress:1 when slaveAddress is a 7-bit address, 0 when it is an 8-bit address.\n"
    "      usePec:1 to check the packet error code (PEC) byte the slave sends, 0 without.\n"
    "\n"
    "   Returns:\n"
    "      data:the byte received (0 on failure).\n"
    "      status:0 on success, else a negative error code.\n"
    "\n"
    "Example:\n"
    "   local b,status = usb.SmbusReceiveByte(0x50, 1, 0)\n";

// No status is returned, so an empty string is the sign of a missing bridge. The revisions are
// text of two characters, to be compared with strings rather than with numbers.
const char kUsbGetHwFwRevisions[] =
    "\n声明:hardware,firmware = usb.GetHwFwRevisions()\n"
    "\n"
    "   Description:reads the hardware and firmware revisions of the current bridge.\n"
    "\n"
    "   Parameters:none\n"
    "   Returns:\n"
    "      hardware:the hardware revision, two characters; an empty string without a bridge.\n"
    "      firmware:the firmware revision, two characters; an empty string without a bridge.\n"
    "      No status is returned.\n"
    "\n"
    "Example:\n"
    "   local hw,fw = usb.GetHwFwRevisions()\n";

// Concerns counting and opening only; a failed transfer is reported by the status of its own call.
// It is useful right after usb.OpenByIndex, which returns no code itself, as the example in
// kUsbOpenByIndex shows.
const char kUsbGetLastError[] =
    "\n声明:errorcode = usb.GetLastError()\n"
    "\n"
    "   Description:the code of the bridge library's last error, set when bridges are counted or opened.\n"
    "\n"
    "   Parameters:none\n"
    "   Returns:\n"
    "      errorcode:0 or a negative error code.\n"
    "\n"
    "Example:\n"
    "   print(usb.ErrorCode2String(usb.GetLastError()), \"\\r\\n\")\n";

// Works without a bridge, so it can name the very error of having none: in the example, with no
// bridge open, the read returns the status -3 and E_ERR_INVALID_HANDLE is printed. The status is
// the read's second result, so the script has to take both results before it can pass the status
// on.
const char kUsbErrorCode2String[] =
    "\n声明:name = usb.ErrorCode2String(errorcode)\n"
    "\n"
    "   Description:names a status code of the usb functions; needs no bridge.\n"
    "\n"
    "   Parameters:\n"
    "      errorcode:a status code, for example the last result of a usb function.\n"
    "\n"
    "   Returns:\n"
    "      name:\"E_NO_ERR\" for 0, a name beginning with \"E_ERR_\" for an error code (-3 is\n"
    "      E_ERR_INVALID_HANDLE: no bridge is open), \"Unknow Error Code\" for any other number.\n"
    "\n"
    "Example:\n"
    "   local data,status = usb.I2cRead(1, 0x50, 1)\n"
    "   print(usb.ErrorCode2String(status), \"\\r\\n\")\n";

// A single argument is the level, but with two the pin comes first: (0) pulls pin 0 low, while (0,
// 1) sets pin 0 high. The example gives a low pulse of about 10 ms on the reset pin. Zero or more
// than two arguments also return 0, so that result does not prove that a pin was set.
const char kUsbSetResetPinStatus[] =
    "\n声明1:result = usb.SetResetPinStatus(status)\n"
    "声明2:result = usb.SetResetPinStatus(index,status)\n"
    "\n"
    "   Description:sets the output level of one of the bridge's four pins; the first form sets pin 0, the\n"
    "      reset pin. The other pins are left as they are.\n"
    "\n"
    "   Parameters:\n"
    "      index:the pin, 0 to 3.\n"
    "      status:1 high, 0 low.\n"
    "\n"
    "   Returns:\n"
    "      result:0 on success, else a negative error code (-4, E_ERR_INVALID_PARAMETER, for a status other\n"
    "      than 0 or 1); with no argument or more than two nothing is sent and the result is 0.\n"
    "\n"
    "Example:\n"
    "   usb.SetResetPinStatus(0) sys.Sleep(10) usb.SetResetPinStatus(1)\n";

// Reads pin 0 only, although usb.SetResetPinStatus can set four pins. The level is the first
// result and the status the second: a level of 0 means low only when the status is 0 as well.
const char kUsbGetResetPinStatus[] =
    "\n声明:value,status = usb.GetResetPinStatus()\n"
    "\n"
    "   Description:reads the level of pin 0, the reset pin.\n"
    "\n"
    "   Parameters:none\n"
    "   Returns:\n"
    "      value:1 high, 0 low.\n"
    "      status:0 on success, else a negative error code.\n"
    "\n"
    "Example:\n"
    "   local v,status = usb.GetResetPinStatus()\n";

// The flag stays set until it is cleared, so a script that polls slowly still sees an edge that
// came between two reads, but several edges look like one. The example clears it at once, or the
// next poll would report the same edge again. The comparison uses only the first of the two
// results, the flag.
const char kUsbGetInterruptPinFlag[] =
    "\n声明:flag,status = usb.GetInterruptPinFlag()\n"
    "\n"
    "   Description:reads whether the bridge has seen an edge on its interrupt input since the flag was\n"
    "      last cleared.\n"
    "\n"
    "   Parameters:none\n"
    "   Returns:\n"
    "      flag:1 when an interrupt was detected, else 0.\n"
    "      status:0 on success, else a negative error code.\n"
    "\n"
    "Example:\n"
    "   if usb.GetInterruptPinFlag() == 1 then usb.ClearInterruptPinFlag() end\n";

// The modes combine like two bits, 1 for rising and 2 for falling edges, so 1 + 2 = 3 stands for
// both.
const char kUsbGetInterruptEdgeSetting[] =
    "\n声明:interruptPinMode,status = usb.GetInterruptEdgeSetting()\n"
    "\n"
    "   Description:reads which edges of the interrupt input the bridge counts now.\n"
    "\n"
    "   Parameters:none\n"
    "   Returns:\n"
    "      interruptPinMode:0 none, 1 rising edges, 2 falling edges, 3 both.\n"
    "      status:0 on success, else a negative error code.\n"
    "\n"
    "Example:\n"
    "   local mode,status = usb.GetInterruptEdgeSetting()\n";

// The setting does not survive usb.Reset or unplugging; a script that resets the bridge has to set
// its mode again after opening it. The values are those that usb.GetInterruptEdgeSetting returns.
const char kUsbSetInterruptEdgeSetting[] =
    "\n声明:status = usb.SetInterruptEdgeSetting(interruptPinMode)\n"
    "\n"
    "   Description:sets which edges of the interrupt input the bridge counts, until it is reset or\n"
    "      unplugged (the setting it starts with is kept in the Setting dialog).\n"
    "\n"
    "   Parameters:\n"
    "      interruptPinMode:0 none, 1 rising edges, 2 falling edges, 3 both.\n"
    "\n"
    "   Returns:\n"
    "      status:0 on success, else a negative error code (-4 for a mode above 3).\n"
    "\n"
    "Example:\n"
    "   usb.SetInterruptEdgeSetting(1)\n";

// Belongs before the action whose interrupt a script wants to see: otherwise an edge from earlier,
// still recorded in the flag, would be taken for the new one.
const char kUsbClearInterruptPinFlag[] =
    "\n声明:status = usb.ClearInterruptPinFlag()\n"
    "\n"
    "   Description:clears the bridge's interrupt-detected flag.\n"
    "\n"
    "   Parameters:none\n"
    "   Returns:\n"
    "      status:0 on success, else a negative error code.\n"
    "\n"
    "Example:\n"
    "   usb.ClearInterruptPinFlag()\n";

// Two arguments mean the board's own EEPROM, three mean the one at bAddress, which comes first
// here but last in usb.EEPROMWrite. Type 1 keeps only the low 8 bits of the length, so 300 reads
// 44 bytes; Type 2 takes longer reads. The example covers the addresses 0x0140 to 0x0143.
const char kUsbEepromRead[] =
    "\nType 1:pData,status = usb.EEPROMRead(nStart,nDataLength)\n"
    "Type 2:pData,status = usb.EEPROMRead(bAddress,nStart,nDataLength)\n"
    "\n"
    "   Description:reads bytes from a serial EEPROM with 16-bit memory addresses on the bridge's I2C bus:\n"
    "      Type 1 from the board's EEPROM at the 7-bit address 0x53, Type 2 from the EEPROM at bAddress.\n"
    "\n"
    "   Parameters:\n"
    "      bAddress:the 7-bit I2C address of the EEPROM.\n"
    "      nStart:the memory address of the first byte, 0 to 65535.\n"
    "      nDataLength:the number of bytes, 1 to 255 in Type 1 (only its low 8 bits count), 1 to 65535 in\n"
    "      Type 2.\n"
    "\n"
    "   Returns:\n"
    "      pData:a table of the bytes read, all 0 on failure.\n"
    "      status:0 on success, else a negative error code. Another number of arguments returns nothing.\n"
    "\n"
    "Example:\n"
    "   local t,status = usb.EEPROMRead(0x0140, 4)\n"
    "   reads 4 bytes from address 0x0140 of the board's EEPROM\n";

// Pages begin at multiples of 64. The example's 4 bytes at 0 fill only part of page 0, so that
// page is read first; 4 bytes at 62 would touch two pages, both in part; 64 bytes at 64 fill page
// 1 whole and need no read. The result is 0 or 1, not an error code, so usb.ErrorCode2String
// cannot explain it.
const char kUsbEepromWrite[] =
    "\nType 1:result = usb.EEPROMWrite(pData,nStart)\n"
    "Type 2:result = usb.EEPROMWrite(pData,nStart,bAddress)\n"
    "\n"
    "   Description:writes bytes to a serial EEPROM with 64-byte pages on the bridge's I2C bus: Type 1 to\n"
    "      the board's EEPROM at the 7-bit address 0x53, Type 2 to the EEPROM at bAddress. Pages that are\n"
    "      written only in part are read first, so the bytes around the data keep their values.\n"
    "\n"
    "   Parameters:\n"
    "      pData:a table of the bytes to write {b1, b2, ...}, at most 255.\n"
    "      nStart:the memory address of the first byte, 0 to 65535.\n"
    "      bAddress:the 7-bit I2C address of the EEPROM.\n"
    "\n"
    "   Returns:\n"
    "      result:0 when every page was written, 1 when a page read or write failed. When pData is not a\n"
    "      table, or with another number of arguments, nothing is written and nothing is returned.\n"
    "\n"
    "Example:\n"
    "   if usb.EEPROMWrite({1, 2, 3, 4}, 0) ~= 0 then print(\"write failed\\r\\n\") end\n";

// ---- event -------------------------------------------------------------------------------

const char kEventStringOfFillOpenDlgExit[] =
    "\n声明:文本 = event.StringOfFillOpendlgCallBackExitCode(退出码)\n"
    "\n"
    "   说明:给出 window.FillOpenDlg 的回调函数收到的退出码的简短说明。\n"
    "\n"
    "   参数:\n"
    "      退出码:回调函数的第一个参数。\n"
    "\n"
    "   返回值:\n"
    "      文本:0 \"正常退出\"，1 \"超时\"，2 \"上一个线程仍然在运行\"，3 \"无效的打开文件对话框句柄\"，\n"
    "      4 \"无效的文本编辑框\"，5 \"无效的按钮\"，其它 \"未知错误\"\n";

// Names three event codes; by this text any other code, EVENT_USER included, gives "Invalid
// Interrupt Code". The names are quoted in English because the function returns them so.
const char kEventStringOfInterruptCode[] =
    "\n声明:文本 = event.StringOfInterruptCode(事件码)\n"
    "\n"
    "   说明:给出一些事件码的英文名称。\n"
    "\n"
    "   参数:\n"
    "      事件码:EVENT_FILLOPENDLG_CALLBACK、EVENT_MAIN_WINDOW_MOVED 或 EVENT_MAIN_WINDOW_SIZED。\n"
    "\n"
    "   返回值:\n"
    "      文本:\"Interrupt of The Fill OpenDlg Thread Exit\"、\"Interrupt of MainWindow moved\"、\n"
    "      \"Interrupt of MainWindow size changed\"，其它事件码为 \"Invalid Interrupt Code\"\n";

// The callback is called once more while the monitor closes, so what it uses must still be there
// until this call returns. For a text monitor that last call carries the subcode 2 described in
// kEventTextChanged. Here a 0 marks a bad code and no result is the normal case.
const char kEventMonitorClose[] =
    "\n声明:结果 = event.MonitorClose(监视码)\n"
    "\n"
    "   说明:停止一个文本监视器或像素监视器，等它的线程结束后返回；监视器结束时它的回调函数\n"
    "      还会收到一次结束通知。监视器没有运行时立即返回。\n"
    "\n"
    "   参数:\n"
    "      监视码:MONITOR_1 到 MONITOR_8，或 MONITOR_PIXEL。\n"
    "\n"
    "   返回值:\n"
    "      结果:监视码有效时没有返回值；其它值返回 0\n"
    "\n"
    "例子: event.MonitorClose(MONITOR_1)\n";

// The text is compared every 100 ms, so a change that is undone within that time can go unnoticed.
// The subcode is normally the mode, but 2 announces the end and 7 a bad expression, and the text
// is then a message rather than the window's. The example does not test the subcode, so it prints
// those messages as well. Starting a monitor on a code in use replaces the old one.
const char kEventTextChanged[] =
    "\n声明:结果 = event.TextChanged(句柄,模式,模式文本,监视码,回调函数)\n"
    "\n"
    "   说明:启动一个文本监视器：每 100 毫秒读一次窗口的文本，文本变化并且符合\"模式\"时调用回调函数\n"
    "      (子码,文本)，子码就是模式。同一个监视码上已经运行的监视器先被停止。\n"
    "      监视器结束时回调函数收到子码 2 和 \"信息:MONITOR[n]退出\"；TEXT_LIKE 的正则表达式有错误时\n"
    "      收到子码 7 和以 \"错误:MONITOR[n]正则表达式非法:\" 开头的文本。脚本结束时监视器也结束。\n"
    "\n"
    "   参数:\n"
    "      句柄:被监视的窗口的句柄。\n"
    "      模式:TEXT_CHANGED 每次变化，TEXT_COMMON 变得与模式文本相同，TEXT_DIFFERENT 变得与模式文本不同，\n"
    "      TEXT_LIKE 新文本中能找到模式文本这个正则表达式(不区分大小写)。\n"
    "      模式文本:比较用的文本或正则表达式；TEXT_CHANGED 不用它。\n"
    "      监视码:MONITOR_1 到 MONITOR_8，最多同时监视八个窗口。\n"
    "      回调函数:function(子码, 文本)，由程序的界面线程调用。\n"
    "\n"
    "   返回值:\n"
    "      结果:监视器已启动返回 1；监视码不在 MONITOR_1 到 MONITOR_8 之间或句柄不是窗口时返回 0\n"
    "\n"
    "例子:\n"
    "   event.TextChanged(hwnd, TEXT_CHANGED, \"\", MONITOR_1, function(sub, text) print(text, \"\\r\\n\") end)\n"
    "   hwnd 窗口的标题每次变化都输出新的标题\n";

// Four arguments mean a fixed window, five add the tracked one. If the tracked window moves 30 to
// the right and 10 down, a point at (100, 100) becomes (70, 90). The callback gets red, blue,
// green; the example names its parameters r, b, g to match and prints them as red, green, blue.
// With another number of arguments the first result is the script's own first argument, not a
// status.
const char kEventPixelColorChanged[] =
    "\n声明1:结果 = event.PixelColorChanged(句柄,x,y,回调函数)\n"
    "声明2:结果 = event.PixelColorChanged(句柄,跟踪窗口句柄,x,y,回调函数)\n"
    "\n"
    "   说明:启动像素监视器：每 100 毫秒读一次窗口客户区中一个点的颜色，颜色变化时调用回调函数\n"
    "      (红,蓝,绿)，注意参数的顺序是红、蓝、绿。每次读取都在控制台输出一行位置信息。\n"
    "      声明2 中跟踪窗口移动了多少，取色的点就反向移动多少。已经运行的像素监视器先被停止。\n"
    "      参数个数不对时什么也不做，原样返回参数。\n"
    "\n"
    "   参数:\n"
    "      句柄:取色的窗口的句柄。\n"
    "      跟踪窗口句柄:一个窗口，它的移动会改变取色的位置。\n"
    "      x:点的横坐标(客户区坐标)。\n"
    "      y:点的纵坐标(客户区坐标)。\n"
    "      回调函数:function(红, 蓝, 绿)，由程序的界面线程调用。\n"
    "\n"
    "   返回值:\n"
    "      结果:监视器已启动返回 1；句柄不是窗口时返回 0\n"
    "\n"
    "例子:\n"
    "   event.PixelColorChanged(hwnd, 10, 10, function(r, b, g) print(r, \",\", g, \",\", b, \"\\r\\n\") end)\n";

// Runs the callback on the caller's thread and waits for it, whereas a real event calls it on the
// GUI thread, so one callback may run on either. It gets no arguments here and must cope with nil.
// Its errors go to the console and do not reach the caller.
const char kEventNotify[] =
    "\n声明:event.Notify(事件码)\n"
    "\n"
    "   说明:立即在当前线程中调用事件码的回调函数(不带参数)，回调函数返回后才返回。回调函数出错时\n"
    "      在控制台输出 \"Interrupt[事件码] error\"，脚本继续运行。没有回调函数时什么也不做。\n"
    "\n"
    "   参数:\n"
    "      事件码:0 到 254，通常是 EVENT_USER。\n"
    "\n"
    "   返回值:无。\n"
    "\n"
    "例子:\n"
    "   event.Assign(EVENT_USER, function() print(\"user event\\r\\n\") end)\n"
    "   event.Notify(EVENT_USER)\n";

// Has the effect of event.Assign with nil as the callback. The codes end at 254, so 255 is not one
// of them.
const char kEventUnassign[] =
    "\n声明:event.Unassign(事件码)\n"
    "\n"
    "   说明:取消事件码的回调函数，以后这个事件不再调用它。\n"
    "\n"
    "   参数:\n"
    "      事件码:0 到 254。\n"
    "\n"
    "   返回值:无。\n"
    "\n"
    "例子: event.Unassign(EVENT_MAIN_WINDOW_MOVED)\n";

// The subcode keeps only the low 8 bits of the delay: 1000 is 3 × 256 + 232, so tick would receive
// 232, and delays of 232 and 1000 look alike. There is one timer at a time, and a second call
// replaces a pending one. The example repeats by starting the timer anew in each callback; it can
// name itself there because tick is a global function.
const char kEventSyncCallBack[] =
    "\n声明:结果 = event.SyncCallBack(毫秒数,回调函数)\n"
    "\n"
    "   说明:一次性定时器：过\"毫秒数\"毫秒以后由程序的界面线程调用一次回调函数(子码)，子码是毫秒数的低 8 位。\n"
    "      再次调用本函数会取消还没有到时的定时器；在回调函数中再调用它可以重复定时。\n"
    "      脚本结束、停止时，没有到时的定时器被取消。\n"
    "\n"
    "   参数:\n"
    "      毫秒数:延时，整数。\n"
    "      回调函数:到时调用的函数。\n"
    "\n"
    "   返回值:\n"
    "      结果:总是返回 1\n"
    "\n"
    "例子:\n"
    "   function tick() print(\"tick\\r\\n\") event.SyncCallBack(1000, tick) end\n"
    "   event.SyncCallBack(1000, tick)\n"
    "   每秒输出一次 tick\n";

// The callback runs on the GUI thread, so a long one holds up the program's windows. Passing nil
// does what event.Unassign does. The codes to use are those in kListEventCodes.
const char kEventAssign[] =
    "\n声明:event.Assign(事件码,回调函数)\n"
    "\n"
    "   说明:为事件码设置回调函数，事件发生时由程序的界面线程调用它。回调函数为 nil 时取消原来的回调函数。\n"
    "\n"
    "   参数:\n"
    "      事件码:0 到 254，例如 EVENT_MAIN_WINDOW_MOVED、EVENT_MAIN_WINDOW_SIZED、EVENT_USER。\n"
    "      回调函数:事件发生时调用的函数。\n"
    "\n"
    "   返回值:无。\n"
    "\n"
    "例子:\n"
    "   event.Assign(EVENT_MAIN_WINDOW_MOVED, function() print(\"moved\\r\\n\") end)\n";

// ---- completion lists --------------------------------------------------------------------

const char kListSys[] =
    "sys.Beep sys.Clear sys.DrawViewText sys.DebugPrint sys.DebugClear sys.MsgBox sys.Print sys.RunFlag "
    "sys.SaveScreen sys.Sleep sys.SendMessage";
// The names have no parentheses: after picking one the user types "(", and that character right
// after the name brings up its help text, which all four of these functions have.
const char kListApp[] = "app.AppExecute app.AppShellExecute app.AppClose app.AppKill";
// Constants for the arguments of keyboard.Press come from two other lists, kListVk for the key and
// kListKey for the flags.
const char kListKeyboard[] = "keyboard.Press keyboard.Text";
// The second argument of mouse.WindowClick comes from kListMode.
const char kListMouse[] = "mouse.Click mouse.Move mouse.WindowClick";
// One space separates the names, and the compiler joins the pieces of the literal without adding
// any. Each piece except the last therefore has to end with a space, or the names on both sides of
// the joint would become one entry. The same holds for every list here that spans several source
// lines.
const char kListWindow[] =
    "window.DrawText window.EnumControl window.FillOpenDlg window.FillOpenDlgCancel window.WaitingPreFillOpenDlg "
    "window.isPreFillOpenDlgThreadStillWorking window.GetDesktopHwnd window.FindText window.FitView "
    "window.GetText window.GetPixel window.Visible window.Enable window.Size window.SetText window.SetForeground "
    "window.SetBackground window.Show window.SetView";
// For Lua's own libraries (string, io, file, os, math, coroutine) only names are offered; the
// table has no help texts for them.
const char kListString[] =
    "string.byte string.char string.dump string.find string.format string.match string.gmatch string.gsub "
    "string.len string.lower string.upper string.rep string.reverse string.sub";
const char kListIo[] = "io.close io.flush io.lines io.open io.popen io.read io.tmpfile io.type io.write";
// These are methods of an open file, so they take a colon: Lua then passes the file itself as the
// first argument. The prefix is the literal text "file:", so the list suits scripts that call
// their variable file.
const char kListFile[] = "file:close file:flush file:lines file:read file:seek file:setvbuf file:write";
const char kListOs[] =
    "os.clock os.date os.difftime os.execute os.exit os.getenv os.remove os.rename os.setlocale os.time "
    "os.tmpname";
// math.pi is a value, to be used without parentheses; the other names are functions.
const char kListMath[] =
    "math.pi math.abs math.ceil math.floor math.max math.min math.pow math.sqrt math.mod math.modf "
    "math.randomseed math.random math.rad math.deg math.exp math.log math.log10 math.frexp math.ldexp math.sin "
    "math.cos math.tan math.asin math.acos math.atan";
const char kListCoroutine[] =
    "coroutine.create coroutine.resume coroutine.yield coroutine.status coroutine.wrap coroutine.running";
// Names for the first argument of keyboard.Press. Letters and digits are missing because Win32
// gives them no VK_ names: their key codes are their ASCII codes, such as 65 for A.
const char kListVk[] =
    "VK_LBUTTON VK_RBUTTON VK_CANCEL VK_MBUTTON VK_BACK VK_TAB VK_CLEAR VK_RETURN VK_SHIFT VK_CONTROL VK_MENU "
    "VK_PAUSE VK_CAPITAL VK_KANA VK_HANGEUL VK_HANGUL VK_JUNJA VK_FINAL VK_HANJA VK_KANJI VK_ESCAPE VK_CONVERT "
    "VK_NONCONVERT VK_ACCEPT VK_MODECHANGE VK_SPACE VK_PRIOR VK_NEXT VK_END VK_HOME VK_LEFT VK_UP VK_RIGHT "
    "VK_DOWN VK_SELECT VK_PRINT VK_EXECUTE VK_SNAPSHOT VK_INSERT VK_DELETE VK_HELP VK_LWIN VK_RWIN VK_APPS "
    "VK_SLEEP VK_NUMPAD0 VK_NUMPAD1 VK_NUMPAD2 VK_NUMPAD3 VK_NUMPAD4 VK_NUMPAD5 VK_NUMPAD6 VK_NUMPAD7 "
    "VK_NUMPAD8 VK_NUMPAD9 VK_MULTIPLY VK_ADD VK_SEPARATOR VK_SUBTRACT VK_DECIMAL VK_DIVIDE VK_F1 VK_F2 VK_F3 "
    "VK_F4 VK_F5 VK_F6 VK_F7 VK_F8 VK_F9 VK_F10 VK_F11 VK_F12 VK_F13 VK_F14 VK_F15 VK_F16 VK_F17 VK_F18 VK_F19 "
    "VK_F20 VK_F21 VK_F22 VK_F23 VK_F24 VK_NUMLOCK VK_SCROLL VK_OEM_NEC_EQUAL VK_OEM_FJ_JISHO VK_OEM_FJ_MASSHOU "
    "VK_OEM_FJ_TOUROKU VK_OEM_FJ_LOYA VK_OEM_FJ_ROYA VK_LSHIFT VK_RSHIFT VK_LCONTROL VK_RCONTROL VK_LMENU "
    "VK_RMENU VK_LBUTTON VK_RBUTTON VK_CANCEL VK_MBUTTON";
// Four names for each of the four applications, numbered from 1, whereas the view numbers of
// sys.DrawViewText and window.FitView start at 0. The table's prefix is "APP" without the digit,
// so the list opens before a number has been chosen.
const char kListApps[] =
    "APP1_HWND APP2_HWND APP3_HWND APP4_HWND APP1_ENABLE APP2_ENABLE APP3_ENABLE APP4_ENABLE APP1_PATH "
    "APP2_PATH APP3_PATH APP4_PATH APP1_CONFIGPATH APP2_CONFIGPATH APP3_CONFIGPATH APP4_CONFIGPATH";
// MAIN_HWND is this program's own window; kAppKill warns against passing it to app.AppKill.
const char kListMain[] = "MAIN_HWND MAIN_PATH";
// Values for the second argument of window.Show.
const char kListSw[] =
    "SW_HIDE SW_SHOWNORMAL SW_NORMAL SW_SHOWMINIMIZED SW_SHOWMAXIMIZED SW_MAXIMIZE SW_SHOWNOACTIVATE SW_SHOW "
    "SW_MINIMIZE SW_SHOWMINNOACTIVE SW_SHOWNA SW_RESTORE SW_SHOWDEFAULT SW_FORCEMINIMIZE SW_MAX";
// Flags for the second argument of keyboard.Press: pressed or up, to which KEYEVENTF_EXTENDEDKEY
// may be added. KEYEVENTF_KEYPRESSED is not a Win32 name, unlike the other two. The prefix in the
// table is the shorter "KEY".
const char kListKey[] = "KEYEVENTF_KEYPRESSED KEYEVENTF_KEYUP KEYEVENTF_EXTENDEDKEY";
const char kListMouseEvents[] =
    "MOUSEEVENTF_MOVE MOUSEEVENTF_LEFTDOWN MOUSEEVENTF_LEFTUP MOUSEEVENTF_RIGHTDOWN MOUSEEVENTF_RIGHTUP "
    "MOUSEEVENTF_MIDDLEDOWN MOUSEEVENTF_MIDDLEUP MOUSEEVENTF_XDOWN MOUSEEVENTF_XUP MOUSEEVENTF_WHEEL "
    "MOUSEEVENTF_VIRTUALDESK MOUSEEVENTF_ABSOLUTE";
// Message numbers for the second argument of sys.SendMessage.
const char kListWm[] =
    "WM_MOUSEMOVE WM_LBUTTONDOWN WM_LBUTTONUP WM_LBUTTONDBLCLK WM_RBUTTONDOWN WM_RBUTTONUP WM_RBUTTONDBLCLK "
    "WM_MBUTTONDOWN WM_MBUTTONUP WM_MBUTTONDBLCLK WM_MOUSEWHEEL";
// Values for the type argument of sys.MsgBox, combined by adding one from each group: MB_YESNO (4)
// + MB_ICONQUESTION (32) = 36. Two button sets must not be added, as their sum is a different set
// or none: MB_OKCANCEL (1) + MB_YESNO (4) = 5 is MB_RETRYCANCEL.
const char kListMb[] =
    "MB_OK MB_OKCANCEL MB_ABORTRETRYIGNORE MB_YESNOCANCEL MB_YESNO MB_RETRYCANCEL MB_CANCELTRYCONTINUE "
    "MB_ICONHAND MB_ICONQUESTION MB_ICONEXCLAMATION MB_ICONASTERISK MB_APPLMODAL MB_SYSTEMMODAL MB_TASKMODAL "
    "MB_NOFOCUS MB_SETFOREGROUND MB_SYSTEMMODAL MB_DEFAULT_DESKTOP_ONLY MB_TYPEMASK MB_ICONMASK MB_DEFMASK "
    "MB_MODEMASK MB_MISCMASK";
// The parentheses are part of each entry, so picking one gives a complete call without arguments.
const char kListMotor[] = "MOTOR_CURPOS_X() MOTOR_CURPOS_Y() MOTOR_CURPOS_Z()";
// The only entry completes the form without arguments; the form that takes a table is described in
// kDout, whose row follows this list's row in the table.
const char kListDout[] = "DOUT()";
const char kListDin[] = "DIN()";
// Each name here also has a help text of its own, so a function added to the usb group needs three
// things: its text, a name in this list and a row in the table.
const char kListUsb[] =
    "usb.OpenByIndex usb.Close usb.isDeviceConnected usb.Reset usb.GetLibraryVersion usb.GetConnectedDevices "
    "usb.GetFactorySerialNumber usb.I2cCancelCurrentTransfer usb.I2cRead usb.I2cWrite usb.SetAdvancedCommParams "
    "usb.SetSpeed usb.SmbusWriteByte usb.SmbusReadByte usb.SmbusWriteWord usb.SmbusReadWord usb.SmbusBlockWrite "
    "usb.SmbusBlockRead usb.SmbusSendByte usb.SmbusReceiveByte usb.GetHwFwRevisions usb.GetLastError "
    "usb.ErrorCode2String usb.SetResetPinStatus usb.GetResetPinStatus usb.GetInterruptPinFlag "
    "usb.GetInterruptEdgeSetting usb.SetInterruptEdgeSetting usb.ClearInterruptPinFlag usb.EEPROMRead "
    "usb.EEPROMWrite";
// The names must keep the script's spelling, as in StringOfFillOpendlgCallBackExitCode with its
// small "dlg"; Lua distinguishes case, and the help text is tied to the same spelling.
const char kListEvent[] =
    "event.Assign event.Unassign event.SyncCallBack event.Notify event.TextChanged event.PixelColorChanged "
    "event.MonitorClose event.StringOfInterruptCode event.StringOfFillOpendlgCallBackExitCode";
// Event codes for event.Assign, event.Unassign and event.Notify.
const char kListEventCodes[] = "EVENT_FILLOPENDLG_CALLBACK EVENT_MAIN_WINDOW_SIZED EVENT_MAIN_WINDOW_MOVED EVENT_USER";
// MONITOR_1 to MONITOR_8 are text monitors for event.TextChanged; MONITOR_PIXEL serves only
// event.MonitorClose, as event.PixelColorChanged takes no monitor code.
const char kListMonitors[] =
    "MONITOR_1 MONITOR_2 MONITOR_3 MONITOR_4 MONITOR_5 MONITOR_6 MONITOR_7 MONITOR_8 MONITOR_PIXEL";
// Modes for the second argument of event.TextChanged, which also come back as the callback's
// subcode.
const char kListText[] = "TEXT_CHANGED TEXT_COMMON TEXT_DIFFERENT TEXT_LIKE";
// Unlike the other names, these are functions that the script defines and the program calls, as
// kSysRunFlag says of OnEventFlagChanged. The parentheses are included because a definition needs
// them too.
const char kListOnEvent[] =
    "OnEventPreRunProgram() OnEventPauseProgram() OnEventResumeProgram() OnEventStopProgram() "
    "OnEventFlagChanged()";
// The two modes of mouse.WindowClick.
const char kListMode[] = "MODE_ASYNC MODE_SYNC";

// The kind of a table row. A Tip's name is a whole function name, and its text is shown after the
// next character; a List's name is only a prefix, and its text is a set of names to choose from,
// shown as soon as the prefix is complete. That is why DOUT and DIN can have a row of each kind:
// the last letter brings the list, the character after it the help.
constexpr int Tip = -1, List = 0;

}  // namespace

// Each row holds the text to look for, its kind and what to show. The texts above are local to
// this source, so other code reaches them only through these rows, and a text without a row never
// appears. window.FillOpenDlg is the beginning of window.FillOpenDlgCancel, so typing the longer
// name also passes the moment when the shorter one's help is due; the row of the longer name
// stands first. A new row must be placed with the same care for names that begin alike.
const EditorHint EditorHintTable[] = {
    {"sys.Sleep", Tip, kSysSleep},
    {"sys.DebugPrint", Tip, kSysDebugPrint},
    {"sys.Print", Tip, kSysPrint},
    {"sys.DebugClear", Tip, kSysDebugClear},
    {"sys.Clear", Tip, kSysClear},
    {"sys.MsgBox", Tip, kSysMsgBox},
    {"sys.MessageBox", Tip, kSysMessageBox},
    {"sys.SendMessage", Tip, kSysSendMessage},
    {"sys.Beep", Tip, kSysBeep},
    {"sys.DrawViewText", Tip, kSysDrawViewText},
    {"sys.RunFlag", Tip, kSysRunFlag},
    {"sys.SaveScreen", Tip, kSysSaveScreen},
    {"keyboard.Press", Tip, kKeyboardPress},
    {"keyboard.Text", Tip, kKeyboardText},
    {"mouse.Click", Tip, kMouseClick},
    {"mouse.Move", Tip, kMouseMove},
    {"mouse.WindowClick", Tip, kMouseWindowClick},
    {"window.FindText", Tip, kWindowFindText},
    {"window.EnumControl", Tip, kWindowEnumControl},
    {"window.SetText", Tip, kWindowSetText},
    {"window.GetText", Tip, kWindowGetText},
    {"window.SetForeground", Tip, kWindowSetForeground},
    {"window.SetBackground", Tip, kWindowSetBackground},
    {"window.Show", Tip, kWindowShow},
    {"window.isPreFillOpenDlgThreadStillWorking", Tip, kWindowIsPreFillRunning},
    {"window.WaitingPreFillOpenDlg", Tip, kWindowWaitingPreFill},
    {"window.FillOpenDlgCancel", Tip, kWindowFillOpenDlgCancel},
    {"window.FillOpenDlg", Tip, kWindowFillOpenDlg},
    {"window.FitView", Tip, kWindowFitView},
    {"window.SetView", Tip, kWindowSetView},
    {"window.GetPixel", Tip, kWindowGetPixel},
    {"window.GetRect", Tip, kWindowGetRect},
    {"window.Visible", Tip, kWindowVisible},
    {"window.Enable", Tip, kWindowEnable},
    {"window.Size", Tip, kWindowSize},
    {"window.DrawText", Tip, kWindowDrawText},
    {"sys.", List, kListSys},
    {"app.", List, kListApp},
    {"app.AppExecute", Tip, kAppExecute},
    {"app.AppShellExecute", Tip, kAppShellExecute},
    {"app.AppClose", Tip, kAppClose},
    {"app.AppKill", Tip, kAppKill},
    {"keyboard.", List, kListKeyboard},
    {"mouse.", List, kListMouse},
    {"window.", List, kListWindow},
    {"string.", List, kListString},
    {"io.", List, kListIo},
    {"file:", List, kListFile},
    {"os.", List, kListOs},
    {"math.", List, kListMath},
    {"coroutine.", List, kListCoroutine},
    {"VK_", List, kListVk},
    {"APP", List, kListApps},
    {"MAIN_", List, kListMain},
    {"SW_", List, kListSw},
    {"KEY", List, kListKey},
    {"MOUSE", List, kListMouseEvents},
    {"WM_", List, kListWm},
    {"MB_", List, kListMb},
    {"MOTOR_", List, kListMotor},
    {"DOUT", List, kListDout},
    {"DOUT", Tip, kDout},
    {"DIN", List, kListDin},
    {"DIN", Tip, kDin},
    {"usb.", List, kListUsb},
    {"usb.OpenByIndex", Tip, kUsbOpenByIndex},
    {"usb.Close", Tip, kUsbClose},
    {"usb.isDeviceConnected", Tip, kUsbIsDeviceConnected},
    {"usb.Reset", Tip, kUsbReset},
    {"usb.GetLibraryVersion", Tip, kUsbGetLibraryVersion},
    {"usb.GetConnectedDevices", Tip, kUsbGetConnectedDevices},
    {"usb.GetFactorySerialNumber", Tip, kUsbGetFactorySerialNumber},
    {"usb.I2cCancelCurrentTransfer", Tip, kUsbI2cCancelCurrentTransfer},
    {"usb.I2cRead", Tip, kUsbI2cRead},
    {"usb.I2cWrite", Tip, kUsbI2cWrite},
    {"usb.SetAdvancedCommParams", Tip, kUsbSetAdvancedCommParams},
    {"usb.SetSpeed", Tip, kUsbSetSpeed},
    {"usb.SmbusWriteByte", Tip, kUsbSmbusWriteByte},
    {"usb.SmbusReadByte", Tip, kUsbSmbusReadByte},
    {"usb.SmbusWriteWord", Tip, kUsbSmbusWriteWord},
    {"usb.SmbusReadWord", Tip, kUsbSmbusReadWord},
    {"usb.SmbusBlockWrite", Tip, kUsbSmbusBlockWrite},
    {"usb.SmbusBlockRead", Tip, kUsbSmbusBlockRead},
    {"usb.SmbusSendByte", Tip, kUsbSmbusSendByte},
    {"usb.SmbusReceiveByte", Tip, kUsbSmbusReceiveByte},
    {"usb.GetHwFwRevisions", Tip, kUsbGetHwFwRevisions},
    {"usb.GetLastError", Tip, kUsbGetLastError},
    {"usb.ErrorCode2String", Tip, kUsbErrorCode2String},
    {"usb.SetResetPinStatus", Tip, kUsbSetResetPinStatus},
    {"usb.GetResetPinStatus", Tip, kUsbGetResetPinStatus},
    {"usb.GetInterruptPinFlag", Tip, kUsbGetInterruptPinFlag},
    {"usb.GetInterruptEdgeSetting", Tip, kUsbGetInterruptEdgeSetting},
    {"usb.SetInterruptEdgeSetting", Tip, kUsbSetInterruptEdgeSetting},
    {"usb.ClearInterruptPinFlag", Tip, kUsbClearInterruptPinFlag},
    {"usb.EEPROMRead", Tip, kUsbEepromRead},
    {"usb.EEPROMWrite", Tip, kUsbEepromWrite},
    {"event.", List, kListEvent},
    {"event.StringOfFillOpendlgCallBackExitCode", Tip, kEventStringOfFillOpenDlgExit},
    {"event.StringOfInterruptCode", Tip, kEventStringOfInterruptCode},
    {"event.MonitorClose", Tip, kEventMonitorClose},
    {"event.TextChanged", Tip, kEventTextChanged},
    {"event.PixelColorChanged", Tip, kEventPixelColorChanged},
    {"event.Notify", Tip, kEventNotify},
    {"event.Unassign", Tip, kEventUnassign},
    {"event.SyncCallBack", Tip, kEventSyncCallBack},
    {"event.Assign", Tip, kEventAssign},
    {"EVENT_", List, kListEventCodes},
    {"MONI", List, kListMonitors},
    {"TEXT_", List, kListText},
    {"OnEvent", List, kListOnEvent},
    {"MODE_", List, kListMode},
};
// The array takes its size from its rows, 111 of them, while EditorHintCount is set apart from it.
// Adding or removing a row without adjusting that constant stops the build here, instead of
// letting a loop over the count miss a row or run past the end.
static_assert(sizeof EditorHintTable / sizeof EditorHintTable[0] == EditorHintCount, "one entry per hint");
