-- Watches a window's title with a text monitor. The monitor reads the title every
-- 100 ms on a thread of its own and calls OnTitle whenever it has changed; here the
-- script changes Notepad's title itself, where a test would watch the program it drives.

local changes = 0

-- Called on the main window's thread: sub is the monitor's mode for a change, 2 when
-- the monitor ends.
function OnTitle(sub, text)
    if sub == TEXT_CHANGED then
        changes = changes + 1
        print("title: " .. text .. "\r\n")
    elseif sub == 2 then
        print("monitor ended\r\n")
    end
end

function _main()
    local ok, windows = app.AppExecute("notepad.exe")
    if ok ~= 1 or #windows == 0 then
        print("notepad.exe did not start\r\n")
        return 1
    end
    local notepad = windows[#windows]

    if event.TextChanged(notepad, TEXT_CHANGED, "", MONITOR_1, OnTitle) ~= 1 then
        print("the monitor did not start\r\n")
        app.AppKill(notepad)
        return 2
    end
    for i = 1, 3 do
        window.SetText(notepad, "Step " .. i)
        sys.Sleep(400)  -- longer than one reading, so no change is missed
    end

    event.MonitorClose(MONITOR_1)  -- returns once the monitor has ended
    app.AppKill(notepad)
    print("changes seen: " .. changes .. "\r\n")
    return changes
end
