// The usb script library. Each function reads its arguments, then calls the bridge
// library on the current bridge while holding the library's lock (so BridgeHandle and
// the connected flag are read and changed together with the call), then pushes its
// results: the values first, the status last, every number a Lua integer.
//
// A binding may be ended at any Lua call (the run gate ends the script thread there):
// no lock is held across a Lua call, and buffers larger than a few hundred bytes are
// Lua userdata, which the collector reclaims whatever happens.
#include "bridge/usb_library.h"

#include <cstring>

#include "bridge/bridge.h"
#include "bridge/bridge_board.h"
#include "bridge/bridge_eeprom.h"
#include "bridge/bridge_transport.h"
#include "engine/library_waits.h"
#include "engine/number_args.h"
#include "engine/script_libraries.h"
#include "ui/text.h"

namespace {

enum { MAX_TABLE_BYTES = 255, MAX_TRANSFER = 65535 };

// ---- Arguments ---------------------------------------------------------------------

// A number argument (Lua's number check) truncated toward zero, its low 32 bits.
uint32_t ArgBits(lua_State *L, int arg) { return uint32_t(CheckInt32(L, arg)); }
uint8_t ArgU8(lua_State *L, int arg) { return uint8_t(ArgBits(L, arg)); }
uint16_t ArgU16(lua_State *L, int arg) { return uint16_t(ArgBits(L, arg)); }
int32_t ArgI32(lua_State *L, int arg) { return int32_t(ArgBits(L, arg)); }

// The byte count of a byte-table argument: its length as # gives it (a __len
// metamethod is honoured; a length that is no integer raises Lua's error), or -1 when
// it is out of 0 to 255. Tables that long are refused, never cut to their low byte.
int TableByteCount(lua_State *L, int arg) {
    lua_Integer n = luaL_len(L, arg);
    return n < 0 || n > MAX_TABLE_BYTES ? -1 : int(n);
}

// Elements 1 to n, read raw, each as Lua converts a value to an integer and cut to its
// low byte; an element without an integral value gives 0. The stack is left as it was.
void ReadTableBytes(lua_State *L, int arg, int n, uint8_t *out) {
    for (int i = 0; i < n; ++i) {
        lua_rawgeti(L, arg, i + 1);
        out[i] = uint8_t(ToInt32(L, -1));
        lua_pop(L, 1);
    }
}

// A zeroed read buffer that the collector owns, left on the stack.
uint8_t *PushBuffer(lua_State *L, size_t n) {
    auto *b = static_cast<uint8_t *>(lua_newuserdata(L, n ? n : 1));
    memset(b, 0, n ? n : 1);
    return b;
}

// ---- Results -----------------------------------------------------------------------

int PushStatus(lua_State *L, int status) {
    lua_pushinteger(L, status);
    return 1;
}

// A new table of the n bytes, all zero when the status is not 0; then the status.
int PushBytesAndStatus(lua_State *L, const uint8_t *bytes, int n, int status) {
    lua_createtable(L, n, 0);
    for (int i = 0; i < n; ++i) {
        lua_pushinteger(L, status == E_NO_ERR ? bytes[i] : 0);
        lua_rawseti(L, -2, i + 1);
    }
    lua_pushinteger(L, status);
    return 2;
}

int PushValueAndStatus(lua_State *L, lua_Integer value, int status) {
    lua_pushinteger(L, value);
    lua_pushinteger(L, status);
    return 2;
}

// UTF-16 text of the library in the calling thread's ANSI code page.
void PushAnsi(lua_State *L, const wchar_t *text) {
    char out[256];
    int n = ui::FromWide(ui::CodePage::ThreadAnsi, text, -1, out, sizeof out);
    lua_pushstring(L, n > 0 ? out : "");
}

// ---- The current bridge ----------------------------------------------------------

int UsbOpenByIndex(lua_State *L) {
    int argc = lua_gettop(L);
    if (argc == 0) {
        int32_t handle, connected;
        {
            BridgeGuard guard;
            connected = BridgeBoard.connected;
            handle = connected == 1 ? BridgeHandle : -1;
        }
        return PushValueAndStatus(L, handle, connected);
    }
    if (argc != 1)
        return 0;
    uint32_t index = ArgBits(L, 1);
    int32_t handle, connected;
    {
        BridgeGuard guard;
        HANDLE h = BridgeOpenByIndex(BRIDGE_VENDOR_ID, BRIDGE_PRODUCT_ID, index);
        BridgeHandle = HandleToScript(h);
        BridgeBoard.connected = h != INVALID_HANDLE_VALUE;
        handle = BridgeHandle;
        connected = BridgeBoard.connected;
    }
    return PushValueAndStatus(L, handle, connected);
}

int UsbClose(lua_State *L) {
    int argc = lua_gettop(L);
    if (argc > 1)
        return 0;
    int r;
    if (argc == 0) {
        BridgeGuard guard;
        BridgeBoard.connected = 0;
        r = BridgeCloseAll();
    } else {
        HANDLE h = reinterpret_cast<HANDLE>(static_cast<intptr_t>(ArgI32(L, 1)));
        BridgeGuard guard;
        r = BridgeClose(h);
        BridgeBoard.connected = 0;
        BridgeHandle = -1;
    }
    return PushStatus(L, r);
}

int UsbIsDeviceConnected(lua_State *L) {
    int connected;
    {
        BridgeGuard guard;
        connected = BridgeBoard.connected;
    }
    lua_pushinteger(L, connected);
    return 1;
}

int UsbReset(lua_State *L) {
    int r;
    {
        BridgeGuard guard;
        r = BridgeReset(CurrentBridge());
    }
    return PushStatus(L, r);
}

int UsbGetLibraryVersion(lua_State *L) {
    wchar_t text[11] = {};
    BridgeGetLibraryVersion(text);
    PushAnsi(L, text);
    return 1;
}

int UsbGetConnectedDevices(lua_State *L) {
    BridgeCloseAll();
    BridgeGetTransport()->Sleep(20);
    int32_t count = 0;
    int r = BridgeGetConnectedDevices(BRIDGE_VENDOR_ID, BRIDGE_PRODUCT_ID, &count);
    return PushValueAndStatus(L, count, r);
}

int UsbGetFactorySerialNumber(lua_State *L) {
    wchar_t text[64] = {};
    int r;
    {
        BridgeGuard guard;
        r = BridgeGetFactorySerialNumber(CurrentBridge(), text);
    }
    PushAnsi(L, text);
    return PushStatus(L, r) + 1;
}

int UsbGetHwFwRevisions(lua_State *L) {
    wchar_t hardware[3] = {}, firmware[3] = {};
    {
        BridgeGuard guard;
        BridgeGetHwFwRevisions(CurrentBridge(), hardware, firmware);
    }
    PushAnsi(L, hardware);
    PushAnsi(L, firmware);
    return 2;
}

int UsbGetLastError(lua_State *L) {
    lua_pushinteger(L, BridgeGetLastError());
    return 1;
}

int UsbErrorCode2String(lua_State *L) {
    lua_pushstring(L, BridgeStatusName(ArgI32(L, 1)));
    return 1;
}

// ---- I2C ---------------------------------------------------------------------------

int UsbI2cCancelCurrentTransfer(lua_State *L) {
    int r;
    {
        BridgeGuard guard;
        r = BridgeI2cCancelCurrentTransfer(CurrentBridge());
    }
    return PushStatus(L, r);
}

int UsbI2cRead(lua_State *L) {
    int32_t length = ArgI32(L, 1);
    uint8_t address = ArgU8(L, 2);
    uint8_t use7bit = ArgU8(L, 3);
    if (length < 0 || length > MAX_TRANSFER)
        return PushBytesAndStatus(L, nullptr, 0, E_ERR_INVALID_BYTE_NUMBER);
    uint8_t *buffer = PushBuffer(L, size_t(length));
    int r;
    {
        BridgeGuard guard;
        r = BridgeI2cRead(CurrentBridge(), uint32_t(length), address, use7bit, buffer);
    }
    return PushBytesAndStatus(L, buffer, length, r);
}

int UsbI2cWrite(lua_State *L) {
    if (!lua_istable(L, 1))
        return PushStatus(L, 0);
    int n = TableByteCount(L, 1);
    uint8_t data[MAX_TABLE_BYTES] = {};
    if (n > 0)
        ReadTableBytes(L, 1, n, data);
    uint8_t address = ArgU8(L, 2);
    uint8_t use7bit = ArgU8(L, 3);
    if (n < 0)
        return PushStatus(L, E_ERR_INVALID_BYTE_NUMBER);
    int r;
    {
        BridgeGuard guard;
        r = BridgeI2cWrite(CurrentBridge(), uint32_t(n), address, use7bit, data);
    }
    return PushStatus(L, r);
}

int UsbSetAdvancedCommParams(lua_State *L) {
    uint8_t factor = ArgU8(L, 1);
    uint8_t retries = ArgU8(L, 2);
    int r;
    {
        BridgeGuard guard;
        r = BridgeSetAdvancedCommParams(CurrentBridge(), factor, retries);
    }
    return PushStatus(L, r);
}

int UsbSetSpeed(lua_State *L) {
    uint32_t speed = uint32_t(ArgI32(L, 1));
    int r;
    {
        BridgeGuard guard;
        r = BridgeSetSpeed(CurrentBridge(), speed);
    }
    return PushStatus(L, r);
}

// ---- SMBus -------------------------------------------------------------------------

// slaveAddress, use7bitAddress, usePec: the first three arguments of every SMBus call.
struct SmbusTarget {
    uint8_t address, use7bit, usePec;
};
SmbusTarget ArgTarget(lua_State *L) { return {ArgU8(L, 1), ArgU8(L, 2), ArgU8(L, 3)}; }

int UsbSmbusWriteByte(lua_State *L) {
    SmbusTarget t = ArgTarget(L);
    uint8_t command = ArgU8(L, 4), data = ArgU8(L, 5);
    int r;
    {
        BridgeGuard guard;
        r = BridgeSmbusWriteByte(CurrentBridge(), t.address, t.use7bit, t.usePec, command, data);
    }
    return PushStatus(L, r);
}

int UsbSmbusReadByte(lua_State *L) {
    SmbusTarget t = ArgTarget(L);
    uint8_t command = ArgU8(L, 4), data = 0;
    int r;
    {
        BridgeGuard guard;
        r = BridgeSmbusReadByte(CurrentBridge(), t.address, t.use7bit, t.usePec, command, &data);
    }
    return PushValueAndStatus(L, data, r);
}

int UsbSmbusWriteWord(lua_State *L) {
    SmbusTarget t = ArgTarget(L);
    uint8_t command = ArgU8(L, 4);
    uint16_t word = ArgU16(L, 5);
    const uint8_t data[2] = {uint8_t(word), uint8_t(word >> 8)};
    int r;
    {
        BridgeGuard guard;
        r = BridgeSmbusWriteWord(CurrentBridge(), t.address, t.use7bit, t.usePec, command, data);
    }
    return PushStatus(L, r);
}

int UsbSmbusReadWord(lua_State *L) {
    SmbusTarget t = ArgTarget(L);
    uint8_t command = ArgU8(L, 4);
    uint8_t data[2] = {0, 0};
    int r;
    {
        BridgeGuard guard;
        r = BridgeSmbusReadWord(CurrentBridge(), t.address, t.use7bit, t.usePec, command, data);
    }
    return PushValueAndStatus(L, data[0] | data[1] << 8, r);
}

int UsbSmbusBlockWrite(lua_State *L) {
    SmbusTarget t = ArgTarget(L);
    uint8_t command = ArgU8(L, 4);
    if (!lua_istable(L, 5))
        return 0;
    int n = TableByteCount(L, 5);
    if (n < 0)
        return PushStatus(L, E_ERR_INVALID_BYTE_NUMBER);
    uint8_t data[MAX_TABLE_BYTES] = {};
    ReadTableBytes(L, 5, n, data);
    int r;
    {
        BridgeGuard guard;
        r = BridgeSmbusBlockWrite(CurrentBridge(), t.address, t.use7bit, t.usePec, command, uint8_t(n), data);
    }
    return PushStatus(L, r);
}

int UsbSmbusBlockRead(lua_State *L) {
    SmbusTarget t = ArgTarget(L);
    uint8_t command = ArgU8(L, 4), count = ArgU8(L, 5);
    // With PEC the library stores the PEC byte after the data; it is never an entry.
    uint8_t buffer[MAX_TABLE_BYTES + 2] = {};
    int r;
    {
        BridgeGuard guard;
        r = BridgeSmbusBlockRead(CurrentBridge(), t.address, t.use7bit, t.usePec, command, count, buffer);
    }
    return PushBytesAndStatus(L, buffer, count, r);
}

int UsbSmbusSendByte(lua_State *L) {
    SmbusTarget t = ArgTarget(L);
    uint8_t data = ArgU8(L, 4);
    int r;
    {
        BridgeGuard guard;
        r = BridgeSmbusSendByte(CurrentBridge(), t.address, t.use7bit, t.usePec, data);
    }
    return PushStatus(L, r);
}

int UsbSmbusReceiveByte(lua_State *L) {
    SmbusTarget t = ArgTarget(L);
    uint8_t data = 0;
    int r;
    {
        BridgeGuard guard;
        r = BridgeSmbusReceiveByte(CurrentBridge(), t.address, t.use7bit, t.usePec, &data);
    }
    return PushValueAndStatus(L, data, r);
}

// ---- Pins and interrupt ------------------------------------------------------------

int UsbSetResetPinStatus(lua_State *L) {
    int argc = lua_gettop(L);
    uint8_t values[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (argc == 1) {
        values[0] = ArgU8(L, 1);
    } else if (argc == 2) {
        uint8_t index = ArgU8(L, 1), status = ArgU8(L, 2);
        // There are four pins; no other index is written anywhere.
        if (index > 3)
            return PushStatus(L, E_ERR_INVALID_PARAMETER);
        values[index] = status;
    } else {
        return PushStatus(L, 0);
    }
    int r;
    {
        BridgeGuard guard;
        r = BridgeSetGpioValues(CurrentBridge(), values);
    }
    return PushStatus(L, r);
}

int UsbGetResetPinStatus(lua_State *L) {
    uint8_t values[4] = {};
    int r;
    {
        BridgeGuard guard;
        r = BridgeGetGpioValues(CurrentBridge(), values);
    }
    return PushValueAndStatus(L, values[0], r);
}

int UsbGetInterruptPinFlag(lua_State *L) {
    uint8_t flag = 0;
    int r;
    {
        BridgeGuard guard;
        r = BridgeGetInterruptPinFlag(CurrentBridge(), &flag);
    }
    return PushValueAndStatus(L, flag, r);
}

int UsbGetInterruptEdgeSetting(lua_State *L) {
    uint8_t edge = 0;
    int r;
    {
        BridgeGuard guard;
        r = BridgeGetInterruptEdgeSetting(CurrentBridge(), 1, &edge);
    }
    return PushValueAndStatus(L, edge, r);
}

int UsbSetInterruptEdgeSetting(lua_State *L) {
    uint8_t edge = ArgU8(L, 1);
    int r;
    {
        BridgeGuard guard;
        r = BridgeSetInterruptEdgeSetting(CurrentBridge(), 1, edge);
    }
    return PushStatus(L, r);
}

int UsbClearInterruptPinFlag(lua_State *L) {
    int r;
    {
        BridgeGuard guard;
        r = BridgeClearInterruptPinFlag(CurrentBridge());
    }
    return PushStatus(L, r);
}

// ---- EEPROM ------------------------------------------------------------------------

int UsbEepromRead(lua_State *L) {
    int argc = lua_gettop(L);
    uint8_t slave;
    uint16_t start;
    int32_t length;
    if (argc == 2) {
        start = ArgU16(L, 1);
        length = ArgU8(L, 2);
        BridgeGuard guard;
        slave = BridgeBoard.eepromAddress;
    } else if (argc == 3) {
        slave = ArgU8(L, 1);
        start = ArgU16(L, 2);
        length = ArgI32(L, 3);
        if (length < 0 || length > MAX_TRANSFER)
            return PushBytesAndStatus(L, nullptr, 0, E_ERR_INVALID_BYTE_NUMBER);
    } else {
        return 0;
    }
    uint8_t *buffer = PushBuffer(L, size_t(length));
    int r = ReadEeprom(start, buffer, uint32_t(length), slave);
    return PushBytesAndStatus(L, buffer, length, r);
}

int UsbEepromWrite(lua_State *L) {
    int argc = lua_gettop(L);
    if ((argc != 2 && argc != 3) || !lua_istable(L, 1))
        return 0;
    int n = TableByteCount(L, 1);
    uint8_t data[MAX_TABLE_BYTES] = {};
    if (n > 0)
        ReadTableBytes(L, 1, n, data);
    uint16_t start = ArgU16(L, 2);
    uint8_t slave = argc == 3 ? ArgU8(L, 3) : 0x53;
    int r = n < 0 ? 1 : WriteEeprom(start, data, uint32_t(n), slave);
    lua_pushinteger(L, r);
    return 1;
}

// The library's waits are library waits of the script (engine/library_waits.h): a
// transfer ends at its next report once its run is told to stop, on the script thread or
// in a callback, and on the GUI thread a long transfer or a wait for the library keeps
// the program answering. The settings dialog, outside callbacks, is never cut short.
bool ScriptWaitCheck() { return LibraryWaitShouldEnd(nullptr); }

}  // namespace

const luaL_Reg UsbLibrary[] = {
    {"OpenByIndex", UsbOpenByIndex},
    {"Close", UsbClose},
    {"isDeviceConnected", UsbIsDeviceConnected},
    {"Reset", UsbReset},
    {"GetLibraryVersion", UsbGetLibraryVersion},
    {"GetConnectedDevices", UsbGetConnectedDevices},
    {"GetFactorySerialNumber", UsbGetFactorySerialNumber},
    {"I2cCancelCurrentTransfer", UsbI2cCancelCurrentTransfer},
    {"I2cRead", UsbI2cRead},
    {"I2cWrite", UsbI2cWrite},
    {"SetAdvancedCommParams", UsbSetAdvancedCommParams},
    {"SetSpeed", UsbSetSpeed},
    {"SmbusWriteByte", UsbSmbusWriteByte},
    {"SmbusReadByte", UsbSmbusReadByte},
    {"SmbusWriteWord", UsbSmbusWriteWord},
    {"SmbusReadWord", UsbSmbusReadWord},
    {"SmbusBlockWrite", UsbSmbusBlockWrite},
    {"SmbusBlockRead", UsbSmbusBlockRead},
    {"SmbusSendByte", UsbSmbusSendByte},
    {"SmbusReceiveByte", UsbSmbusReceiveByte},
    {"GetHwFwRevisions", UsbGetHwFwRevisions},
    {"GetLastError", UsbGetLastError},
    {"ErrorCode2String", UsbErrorCode2String},
    {"SetResetPinStatus", UsbSetResetPinStatus},
    {"GetResetPinStatus", UsbGetResetPinStatus},
    {"GetInterruptPinFlag", UsbGetInterruptPinFlag},
    {"GetInterruptEdgeSetting", UsbGetInterruptEdgeSetting},
    {"SetInterruptEdgeSetting", UsbSetInterruptEdgeSetting},
    {"ClearInterruptPinFlag", UsbClearInterruptPinFlag},
    {"EEPROMRead", UsbEepromRead},
    {"EEPROMWrite", UsbEepromWrite},
    {nullptr, nullptr},
};

void InstallUsbLibrary() {
    ScriptLibraryFunctions[LIB_USB] = UsbLibrary;
    BridgeSetTransferStopCheck(ScriptWaitCheck);
}
