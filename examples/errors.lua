-- What a script can do about its own errors. An error in _main shows in the console
-- and ends the run, but an error in an event callback shows nothing at all. pcall
-- turns an error into a value that the script can print and go on from; xpcall with
-- debug.traceback adds the chain of calls that led to it.

-- The console names an error's place "Line n:"; a caught message names the script by
-- its first line instead ([string "-- What a script..."]:n:). This rewrites a caught
-- message, or a traceback, the way the console writes it.
function Where(message)
    local text = tostring(message):gsub('%[string ".-"%]:', "Line ")
    return (text:gsub("\n", "\r\n"))
end

function Divide(a, b)
    if b == 0 then
        error("division by zero")
    end
    return a / b
end

function Average(values)
    local sum = 0
    for _, v in ipairs(values) do
        sum = sum + v
    end
    local average = Divide(sum, #values)  -- no tail call, so the traceback shows Average
    return average
end

local timerDone = false

-- An event callback: an error in it would vanish without a trace, so its body runs
-- under pcall and a failure is printed.
function OnTimer()
    local ok, message = pcall(function()
        local readings = nil
        return readings[1]
    end)
    if not ok then
        print("timer callback failed: ", Where(message), "\r\n")
    end
    timerDone = true
end

function _main()
    -- pcall: the error comes back as a value and the script goes on.
    local ok, message = pcall(Average, {})
    if not ok then
        print("pcall caught: ", Where(message), "\r\n")
    end

    -- xpcall with debug.traceback: the message and the calls that led to it.
    local ok2, trace = xpcall(Average, debug.traceback, {})
    if not ok2 then
        print("xpcall caught: ", Where(trace), "\r\n")
    end

    event.SyncCallBack(100, OnTimer)
    while not timerDone do
        sys.Sleep(50)
    end
    return 0
end
