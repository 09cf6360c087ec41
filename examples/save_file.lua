-- Saves a file from another program: types three lines into Notepad, saves them
-- through Notepad's save dialog, reads the file back and closes Notepad. The dialog
-- helper window.FillOpenDlg fills a save dialog as well as an open one: with pressOpen
-- 0 it only puts the path into the dialog's file-name box, and the script presses Enter.

-- The save dialog's title in the system's language ("Save As" on an English system).
local SaveDialogTitle = "Áí´æÎª"
local Lines = {"Saved by a script.", "Second line, with (1+2)*3 = 9!", "Third line"}

-- One key stroke, with Shift held when shift is true.
function Key(vk, shift)
    if shift then keyboard.Press(VK_SHIFT, KEYEVENTF_KEYPRESSED) end
    keyboard.Press(vk, KEYEVENTF_KEYPRESSED)
    keyboard.Press(vk, KEYEVENTF_KEYUP)
    if shift then keyboard.Press(VK_SHIFT, KEYEVENTF_KEYUP) end
end

-- keyboard.Text sends every byte but letters as the key of that code, so "." would be
-- the Delete key: punctuation goes out as its own key (US layout), with Shift for the
-- upper character of the key.
local PunctuationKeys = {0xBC, 0xBE, 0xBD, 0xBB, 0xBA, 0xBF, 0xC0, 0xDB, 0xDC, 0xDD, 0xDE}
local Plain, Shifted = ",.-=;/`[\\]'", "<>_+:?~{|}\""
local DigitsShifted = ")!@#$%^&*("
local KeyOf = {}
for i, vk in ipairs(PunctuationKeys) do
    KeyOf[Plain:sub(i, i)] = {vk, false}
    KeyOf[Shifted:sub(i, i)] = {vk, true}
end
for digit = 0, 9 do
    KeyOf[DigitsShifted:sub(digit + 1, digit + 1)] = {0x30 + digit, true}
end

-- Types a line of ASCII text into the window in front.
function Type(text)
    for c in text:gmatch(".") do
        local key = KeyOf[c]
        if key then
            Key(key[1], key[2])
        else
            keyboard.Text(c, 0)  -- a letter, a digit or a space
        end
    end
end

-- Calls check every 100 ms until it gives a true value or ms have passed.
function WaitFor(ms, check)
    for i = 1, ms / 100 do
        local value = check()
        if value then return value end
        sys.Sleep(100)
    end
    return check()
end

function ReadFile(path)
    local file = io.open(path, "rb")
    if not file then return nil end
    local text = file:read("a")
    file:close()
    return text
end

local fillCode, fillText

-- Called when the dialog helper ends: 0 when it has filled the file-name box.
function OnFilled(code, text)
    fillCode, fillText = code, text
end

function _main()
    local name = "vantorel_save_example.txt"
    local path = os.getenv("TEMP") .. "\\" .. name
    os.remove(path)  -- an existing file would make the dialog ask whether to replace it

    local ok, windows = app.AppExecute("notepad.exe")
    if ok ~= 1 or #windows == 0 then
        print("notepad.exe did not start\r\n")
        return 1
    end
    local notepad = windows[#windows]
    local found, edit = window.FindText(notepad, 0, "Edit", "")

    window.SetForeground(notepad)
    sys.Sleep(300)
    for i, line in ipairs(Lines) do
        if i > 1 then Key(VK_RETURN) end
        Type(line)
    end
    local typed = table.concat(Lines, "\r\n")
    if not WaitFor(10000, function() local n, text = window.GetText(edit) return text == typed end) then
        print("the typed lines did not arrive\r\n")
        app.AppKill(notepad)
        return 2
    end
    print("typed ", #Lines, " lines\r\n")

    -- The helper first, then Ctrl+S, which opens the save dialog for a new file.
    window.FillOpenDlg(SaveDialogTitle, path, 0, 10000, OnFilled)
    keyboard.Press(VK_CONTROL, KEYEVENTF_KEYPRESSED)
    Key(string.byte("S"))
    keyboard.Press(VK_CONTROL, KEYEVENTF_KEYUP)
    window.WaitingPreFillOpenDlg()  -- returns once OnFilled has been called
    if fillCode ~= 0 then
        print("the save dialog was not filled: ", tostring(fillText), "\r\n")
        window.FillOpenDlgCancel()
        app.AppKill(notepad)
        return 3
    end

    -- The path is in the box: Enter presses the dialog's default button, Save.
    local _, dialog = window.FindText(0, 0, "", SaveDialogTitle)
    window.SetForeground(dialog)
    sys.Sleep(300)
    Key(VK_RETURN)

    local saved = WaitFor(10000, function() return ReadFile(path) == typed end)
    -- Notepad names the file in its title once it has saved it; from then on it has
    -- nothing unsaved, and app.AppClose returns at once. With unsaved changes Notepad
    -- would ask whether to save them, and app.AppClose would wait for an answer.
    local titled = WaitFor(5000, function()
        local n, title = window.GetText(notepad)
        return title:find(name, 1, true)
    end)
    if saved and titled then
        app.AppClose(notepad)
    else
        app.AppKill(notepad)  -- ends it at once: nothing is asked, nothing saved
    end
    if not saved then
        print("the file was not saved as typed: ", tostring(ReadFile(path)), "\r\n")
        os.remove(path)
        return 4
    end
    print("saved and read back: ", ReadFile(path):gsub("\r\n", " | "), "\r\n")
    os.remove(path)
    return 0
end
