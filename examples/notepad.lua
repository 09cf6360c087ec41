-- Drives Notepad: starts it, types a line into it, reads the line back from its edit
-- box and ends it again without saving.

function _main()
    -- app.AppExecute returns 1 and the main windows of every running notepad.exe.
    local ok, windows = app.AppExecute("notepad.exe")
    if ok ~= 1 or #windows == 0 then
        print("notepad.exe did not start\r\n")
        return 1
    end
    local notepad = windows[#windows]
    local n, title = window.GetText(notepad)
    print("started: " .. title .. "\r\n")

    -- The edit box is Notepad's child of class "Edit" (empty class: any class).
    local found, edit = window.FindText(notepad, 0, "Edit", "")
    if found ~= 1 then
        print("no edit box\r\n")
        app.AppKill(notepad)
        return 2
    end

    -- Keystrokes go to the window in front: bring Notepad there first.
    window.SetForeground(notepad)
    sys.Sleep(300)
    keyboard.Text("Hello from a script", 0)

    local text = ""
    for i = 1, 50 do
        n, text = window.GetText(edit)
        if text == "Hello from a script" then break end
        sys.Sleep(100)
    end
    print("typed: " .. text .. "\r\n")

    -- Ends the process at once: nothing is saved and nothing is asked.
    app.AppKill(notepad)
    return 0
end
