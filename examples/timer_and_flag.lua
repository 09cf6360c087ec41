-- A repeating one-shot timer and the UserFlag button. The timer prints a tick every
-- half second; pressing UserFlag on the toolbar calls OnEventFlagChanged, which ends
-- the run. Without a press the run ends by itself after 20 ticks.

local ticks = 0
local pressed = false

-- The timer fires once: re-arming it from its own callback makes it repeat.
function Tick()
    ticks = ticks + 1
    print("tick " .. ticks .. "\r\n")
    if not pressed and ticks < 20 then
        event.SyncCallBack(500, Tick)
    end
end

-- Called when the user presses UserFlag while the script runs.
function OnEventFlagChanged()
    pressed = true
    print("UserFlag pressed, sys.RunFlag() is now " .. tostring(sys.RunFlag()) .. "\r\n")
end

function _main()
    -- Flag 1 (sys.RunFlag() reads true), button enabled, with a caption of our own.
    sys.RunFlag(1, 1, "Stop ticks")
    event.SyncCallBack(500, Tick)
    -- Callbacks run while the script waits in sys.Sleep.
    while not pressed and ticks < 20 do
        sys.Sleep(100)
    end
    print("done after " .. ticks .. " ticks\r\n")
    return ticks
end
