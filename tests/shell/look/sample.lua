-- 完整支持Lua语言 Ver5.3
-- 程序入口是 _main 函数
function _main()
    sys.Clear()
    -- 记事本的标题因系统而异，标题必须完全相同
    local found, hwnd
    for _, title in ipairs({"无标题 - 记事本", "(未命名) - 记事本"}) do
        found, hwnd = window.FindText(0, 0, "Notepad", title)
        if found == 1 then break end
    end
    if found == 1 then
        window.Show(hwnd, SW_SHOW)
        window.SetForeground(hwnd)
        keyboard.Press(VK_END, KEYEVENTF_KEYPRESSED)
        keyboard.Press(VK_END, KEYEVENTF_KEYUP)
    end
    for i = 1, 10 do
        sys.Print("i = " .. i .. "\r\n")
        sys.Sleep(100)
    end
    local s = string.format("%d", MAIN_HWND)
    return 0  --返回给主程序结果
end

function OnEventStopProgram()
    sys.Print([[stopped]])
end
