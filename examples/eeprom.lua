-- Reads and writes the EEPROM on the bridge board: reads its first 16 bytes, writes
-- four bytes, reads them back, and puts the old bytes back again. Without a bridge it
-- says so and returns 1.

-- "01 A0 FF" for the bytes of a table.
function Hex(bytes)
    local parts = {}
    for i = 1, #bytes do
        parts[i] = string.format("%02X", bytes[i])
    end
    return table.concat(parts, " ")
end

function _main()
    -- The bridge found at start-up is open already; usb.OpenByIndex(0) opens one
    -- plugged in later.
    if usb.isDeviceConnected() ~= 1 then
        print("No bridge is connected: plug one in and restart the program, or open it with usb.OpenByIndex(0).\r\n")
        return 1
    end

    local data, status = usb.EEPROMRead(0, 16)
    if status ~= 0 then
        print("EEPROM read failed: " .. usb.ErrorCode2String(status) .. "\r\n")
        return 2
    end
    print("bytes 0-15: " .. Hex(data) .. "\r\n")

    local old = {data[1], data[2], data[3], data[4]}
    local new = {0x12, 0x34, 0x56, 0x78}
    if usb.EEPROMWrite(new, 0) ~= 0 then
        print("EEPROM write failed\r\n")
        return 3
    end
    sys.Sleep(10)  -- the EEPROM's write cycle
    data, status = usb.EEPROMRead(0, 4)
    print("bytes 0-3 after the write: " .. Hex(data) .. "\r\n")

    usb.EEPROMWrite(old, 0)
    sys.Sleep(10)
    return 0
end
