// Device commands: chip settings in both copies, pins, interrupt, clock,
// descriptors, factory serial, access password and reset.
#include "bridge/bridge_internal.h"
#include <cstring>
#include <cwchar>

namespace {

// One exchange of a command whose bytes are given; the answer lands in `answer`.
int Exchange(HANDLE device, BridgeDeviceSlot *slot, uint32_t length, const uint8_t *command, uint8_t *answer) {
    // BridgeExchangeReport is declared with whole 64-byte arrays, so both buffers must be that
    // size even when length is 1 or 2.
    return BridgeExchangeReport(device, slot, length, command, answer);
}

// Spreads the ten settings bytes that both read commands deliver from answer byte 4 on. Password,
// pin and change fields are not touched, so callers that go on to write the structure start from a
// zeroed one.
void UnpackSettings(const uint8_t *b, BridgeChipSettings *s) {
    s->flagBit7 = (b[0] >> 7) & 1;
    s->flagBit6 = (b[0] >> 6) & 1;
    s->flagBit5 = (b[0] >> 5) & 1;
    s->flagBit4 = (b[0] >> 4) & 1;
    s->flagBit3 = (b[0] >> 3) & 1;
    s->flagBit2 = (b[0] >> 2) & 1;
    s->accessControl = b[0] & 3;
    s->byte1Low5 = b[1] & 0x1F;
    s->byte2High3 = b[2] >> 5;
    s->byte2Low5 = b[2] & 0x1F;
    // The edge sits in bits 5 and 6 and byte3Mid3 in bits 2 to 4: 0x54 gives edge 2 and byte3Mid3
    // 5.
    s->interruptEdge = (b[3] >> 5) & 3;
    s->byte3Mid3 = (b[3] >> 2) & 7;
    // Both ids arrive low byte first, so D8 04 becomes 0x04D8.
    s->vendorId = b[4] | (b[5] << 8);
    s->productId = b[6] | (b[7] << 8);
    s->byte8 = b[8];
    s->byte9Doubled = b[9] * 2;
}

// The inverse of UnpackSettings, filling exactly ten bytes. Each field is masked to its width, so
// an oversized value loses its high bits instead of spilling into its neighbour; bits that no
// field holds go out as 0.
void PackSettings(const BridgeChipSettings *s, uint8_t *b) {
    b[0] = uint8_t((s->flagBit7 & 1) << 7 | (s->flagBit6 & 1) << 6 | (s->flagBit5 & 1) << 5 | (s->flagBit4 & 1) << 4 |
                   (s->flagBit3 & 1) << 3 | (s->flagBit2 & 1) << 2 | (s->accessControl & 3));
    b[1] = s->byte1Low5 & 0x1F;
    b[2] = uint8_t((s->byte2High3 & 7) << 5 | (s->byte2Low5 & 0x1F));
    b[3] = uint8_t((s->interruptEdge & 3) << 5 | (s->byte3Mid3 & 7) << 2);
    b[4] = s->vendorId & 0xFF;
    b[5] = (s->vendorId >> 8) & 0xFF;
    b[6] = s->productId & 0xFF;
    b[7] = (s->productId >> 8) & 0xFF;
    b[8] = s->byte8;
    // Halving drops the lowest bit: 101 is sent as 50 and reads back as 100. The largest value
    // that survives is 510.
    b[9] = uint8_t(s->byte9Doubled >> 1);
}

// One pin in one byte: value in bit 4, direction in bit 3, designation in bits 0 to 2. Value 1,
// direction 0 and designation 2 give 0x12. BridgeReadRuntimeSettings takes the same layout apart.
uint8_t PinByte(const BridgeChipSettings *s, int pin) {
    return uint8_t((s->pinValue[pin] & 1) << 4 | (s->pinDirection[pin] & 1) << 3 | (s->pinDesignation[pin] & 7));
}

// Highest designation BridgeSetGpSettings accepts for each pin: 3 is valid for pin 2 but refused
// for pin 0.
const uint8_t MaxDesignation[4] = {2, 4, 3, 3};

}  // namespace

// Reads the stored copy with B0 00. The structure is written only after the exchange succeeded and
// the answer's second byte is 0, so a failure leaves the caller's data as it was.
int BridgeReadChipSettings(HANDLE device, BridgeChipSettings *settings) {
    BridgeGuard guard;
    BridgeDeviceSlot *slot = BridgeFindSlot(device);
    if (!slot)
        return E_ERR_INVALID_HANDLE;
    if (!settings)
        return E_ERR_NULL;
    uint8_t cmd[64] = {0xB0, 0x00}, ans[64];
    int r = Exchange(device, slot, 2, cmd, ans);
    if (r)
        return r;
    if (ans[1])
        return E_ERR_CMD_FAILED;
    UnpackSettings(ans + 4, settings);
    // The password comes from the slot, not from the answer. That lets a read, change and write
    // sequence send back the password accepted earlier; callers with no use for it wipe their
    // copy.
    memcpy(settings->password, slot->password, 8);
    return E_NO_ERR;
}

// Reads the running copy with 61. Unlike the chip read it also fills the pin fields and leaves the
// password alone. The change fields stay as the caller set them, so a zeroed structure marks
// nothing for writing.
int BridgeReadRuntimeSettings(HANDLE device, BridgeChipSettings *settings) {
    BridgeGuard guard;
    BridgeDeviceSlot *slot = BridgeFindSlot(device);
    if (!slot)
        return E_ERR_INVALID_HANDLE;
    if (!settings)
        return E_ERR_NULL;
    uint8_t cmd[64] = {0x61}, ans[64];
    int r = Exchange(device, slot, 1, cmd, ans);
    if (r)
        return r;
    if (ans[1])
        return E_ERR_CMD_FAILED;
    UnpackSettings(ans + 4, settings);
    for (int j = 0; j < 4; ++j) {
        // The four pin bytes stand at 22 to 25 of the answer, in pin order.
        uint8_t p = ans[22 + j];
        settings->pinValue[j] = (p >> 4) & 1;
        settings->pinDirection[j] = (p >> 3) & 1;
        settings->pinDesignation[j] = p & 7;
    }
    return E_NO_ERR;
}

// Writes the whole stored block at once, so a caller changing one field must first read the others
// with BridgeReadChipSettings. The 20 bytes sent are 2 of command, 10 of settings and 8 of
// password.
int BridgeWriteChipSettings(HANDLE device, const BridgeChipSettings *settings) {
    BridgeGuard guard;
    BridgeDeviceSlot *slot = BridgeFindSlot(device);
    if (!slot)
        return E_ERR_INVALID_HANDLE;
    if (!settings)
        return E_ERR_NULL;
    uint8_t cmd[64] = {0xB1, 0x00}, ans[64];
    PackSettings(settings, cmd + 2);
    // Only access mode 1 carries the password; in the other modes these eight bytes stay 0.
    if (settings->accessControl == 1)
        memcpy(cmd + 12, settings->password, 8);
    int r = Exchange(device, slot, 20, cmd, ans);
    // The command may hold the password, so it is wiped before any of the returns below.
    SecureZeroMemory(cmd, sizeof cmd);
    if (r)
        return r;
    // Answer 3 is kept apart as write protection; any other non-zero answer counts as a failed
    // write.
    if (ans[1] == 3)
        return E_ERR_FLASH_WRITE_PROTECTED;
    return ans[1] ? E_ERR_FLASH_WRITE_FAILED : E_NO_ERR;
}

// Writes only the four stored pin bytes, at 2 to 5 of the command, which makes the length 6. All
// four go out, so every pin field must be filled in beforehand.
int BridgeWriteGpSettings(HANDLE device, const BridgeChipSettings *settings) {
    BridgeGuard guard;
    BridgeDeviceSlot *slot = BridgeFindSlot(device);
    if (!slot)
        return E_ERR_INVALID_HANDLE;
    if (!settings)
        return E_ERR_NULL;
    uint8_t cmd[64] = {0xB1, 0x01}, ans[64];
    for (int j = 0; j < 4; ++j)
        cmd[2 + j] = PinByte(settings, j);
    int r = Exchange(device, slot, 6, cmd, ans);
    if (r)
        return r;
    return ans[1] ? E_ERR_CMD_FAILED : E_NO_ERR;
}

// Each group of the running copy has its own byte with the change flag in bit 7. Fields whose flag
// is 0 are still sent, but unmarked.
int BridgeWriteRuntimeSettings(HANDLE device, const BridgeChipSettings *s) {
    BridgeGuard guard;
    BridgeDeviceSlot *slot = BridgeFindSlot(device);
    if (!slot)
        return E_ERR_INVALID_HANDLE;
    if (!s)
        return E_ERR_NULL;
    uint8_t cmd[64] = {0x60, 0x00}, ans[64];
    cmd[2] = uint8_t((s->changeByte1Low5 & 1) << 7 | (s->byte1Low5 & 0x1F));
    // Here byte2High3 goes into bits 0 to 2, not into bits 5 to 7 as in the stored block, so
    // PackSettings cannot be reused.
    cmd[3] = uint8_t((s->changeByte2High3 & 1) << 7 | (s->byte2High3 & 7));
    cmd[4] = uint8_t((s->changeByte2Low5 & 1) << 7 | (s->byte2Low5 & 0x1F));
    cmd[5] = uint8_t((s->changeByte3Mid3 & 1) << 7 | (s->byte3Mid3 & 7));
    // The two edge bits are split: bit 0 moves to bit 3 and bit 1 stays in bit 1, each with a
    // constant bit just above it. With the change flag set and no clearing, edge 1 gives 0x9C and
    // edge 2 gives 0x96.
    cmd[6] = uint8_t((s->changeInterrupt & 1) << 7 | 0x10 | (s->interruptEdge & 1) << 3 | 0x04 |
                     (s->interruptEdge & 2) | (s->clearInterruptFlag & 1));
    cmd[7] = uint8_t((s->changePins & 1) << 7);
    for (int j = 0; j < 4; ++j)
        cmd[8 + j] = PinByte(s, j);
    int r = Exchange(device, slot, 12, cmd, ans);
    if (r)
        return r;
    return ans[1] ? E_ERR_CMD_FAILED : E_NO_ERR;
}

// The byte that clears the flag also carries the edge, so the running settings are read first and
// the same edge is sent back. The guard spans both calls, so no other thread can change the
// settings between them; the nested calls can take the lock again because it is recursive.
int BridgeClearInterruptPinFlag(HANDLE device) {
    BridgeGuard guard;
    if (!device)
        return E_ERR_INVALID_HANDLE;
    BridgeChipSettings s = {};
    int r = BridgeReadRuntimeSettings(device, &s);
    if (r)
        return r;
    s.changeInterrupt = 1;
    s.clearInterruptFlag = 1;
    return BridgeWriteRuntimeSettings(device, &s);
}

// The status command 10 00 00 00; its answer carries the interrupt flag and revisions.
static int StatusReport(HANDLE device, BridgeDeviceSlot *slot, uint8_t *ans) {
    // The fourth byte stays 0 here; BridgeSetSpeed sends the same command with 0x20 there and a
    // divider after it.
    uint8_t cmd[64] = {0x10, 0x00, 0x00, 0x00};
    return Exchange(device, slot, 4, cmd, ans);
}

int BridgeGetInterruptPinFlag(HANDLE device, uint8_t *flag) {
    BridgeGuard guard;
    if (!device)
        return E_ERR_INVALID_HANDLE;
    if (!flag)
        return E_ERR_NULL;
    BridgeDeviceSlot *slot = BridgeFindSlot(device);
    if (!slot)
        return E_ERR_INVALID_HANDLE;
    uint8_t ans[64];
    int r = StatusReport(device, slot, ans);
    if (r)
        return r;
    *flag = ans[24];
    return E_NO_ERR;
}

// Takes the edge from the running copy when runtime is non-zero, else from the stored one. The
// caller's variable is written only on success.
int BridgeGetInterruptEdgeSetting(HANDLE device, uint8_t runtime, uint8_t *edge) {
    BridgeGuard guard;
    if (!device)
        return E_ERR_INVALID_HANDLE;
    if (!edge)
        return E_ERR_NULL;
    BridgeChipSettings s = {};
    int r = runtime ? BridgeReadRuntimeSettings(device, &s) : BridgeReadChipSettings(device, &s);
    // A read of the stored copy brings the slot's password along, so it is wiped before the status
    // is looked at.
    SecureZeroMemory(s.password, sizeof s.password);
    if (r)
        return r;
    *edge = s.interruptEdge;
    return E_NO_ERR;
}

// Changes the edge by reading the chosen copy, replacing one field and writing it back under one
// hold of the lock.
int BridgeSetInterruptEdgeSetting(HANDLE device, uint8_t runtime, uint8_t edge) {
    BridgeGuard guard;
    if (!device)
        return E_ERR_INVALID_HANDLE;
    // The edge has two bits; a larger value would be cut by the masks when packed, so it is
    // refused here.
    if (edge > 3)
        return E_ERR_INVALID_PARAMETER;
    BridgeChipSettings s = {};
    int r;
    if (runtime) {
        r = BridgeReadRuntimeSettings(device, &s);
        if (r)
            return r;
        s.interruptEdge = edge;
        // The other change fields are still 0, so the interrupt group alone is marked.
        s.changeInterrupt = 1;
        return BridgeWriteRuntimeSettings(device, &s);
    }
    r = BridgeReadChipSettings(device, &s);
    if (r == E_NO_ERR) {
        s.interruptEdge = edge;
        r = BridgeWriteChipSettings(device, &s);
    }
    // The password must last until the write is done, because access mode 1 sends it again. The
    // wipe then covers both the failed and the successful path.
    SecureZeroMemory(s.password, sizeof s.password);
    return r;
}

int BridgeGetAccessControl(HANDLE device, uint8_t *value) {
    BridgeGuard guard;
    if (!device)
        return E_ERR_INVALID_HANDLE;
    if (!value)
        return E_ERR_NULL;
    BridgeChipSettings s = {};
    int r = BridgeReadChipSettings(device, &s);
    SecureZeroMemory(s.password, sizeof s.password);
    if (r)
        return r;
    *value = s.accessControl;
    return E_NO_ERR;
}

// Checks every argument before the first exchange, so a bad value for one pin changes none of
// them. 0xFF passes the checks as the mark for a pin property not given.
int BridgeSetGpSettings(HANDLE device, uint8_t runtime, const uint8_t designations[4], const uint8_t directions[4],
                        const uint8_t values[4]) {
    BridgeGuard guard;
    if (!device)
        return E_ERR_INVALID_HANDLE;
    if (!designations || !directions || !values)
        return E_ERR_NULL;
    for (int j = 0; j < 4; ++j) {
        if (directions[j] > 1 && directions[j] != 0xFF)
            return E_ERR_INVALID_PARAMETER;
        if (values[j] > 1 && values[j] != 0xFF)
            return E_ERR_INVALID_PARAMETER;
    }
    for (int j = 0; j < 4; ++j)
        if (designations[j] != 0xFF && designations[j] > MaxDesignation[j])
            return E_ERR_INVALID_PARAMETER;
    BridgeChipSettings s = {};
    int r = runtime ? BridgeReadRuntimeSettings(device, &s) : BridgeReadChipSettings(device, &s);
    // Neither of the writes below sends a password, so it can go at once.
    SecureZeroMemory(s.password, sizeof s.password);
    if (r)
        return r;
    // Only the runtime write sends this flag; BridgeWriteGpSettings does not look at it.
    s.changePins = 1;
    for (int j = 0; j < 4; ++j) {
        if (designations[j] != 0xFF)
            s.pinDesignation[j] = designations[j];
        if (directions[j] != 0xFF)
            s.pinDirection[j] = directions[j];
        if (values[j] != 0xFF)
            s.pinValue[j] = values[j];
    }
    return runtime ? BridgeWriteRuntimeSettings(device, &s) : BridgeWriteGpSettings(device, &s);
}

// Sets pin values without reading the settings first; 0xFF skips a pin.
int BridgeSetGpioValues(HANDLE device, const uint8_t values[4]) {
    BridgeGuard guard;
    if (!device)
        return E_ERR_INVALID_HANDLE;
    if (!values)
        return E_ERR_NULL;
    for (int j = 0; j < 4; ++j)
        if (values[j] > 1 && values[j] != 0xFF)
            return E_ERR_INVALID_PARAMETER;
    BridgeDeviceSlot *slot = BridgeFindSlot(device);
    if (!slot)
        return E_ERR_INVALID_HANDLE;
    uint8_t cmd[64] = {0x50, 0x00}, ans[64];
    for (int j = 0; j < 4; ++j) {
        // Each pin has four bytes, of which the first says whether to change the value and the
        // second holds it. For pin 2 these are bytes 10 and 11.
        cmd[2 + 4 * j] = values[j] != 0xFF;
        cmd[3 + 4 * j] = values[j];
    }
    return Exchange(device, slot, 64, cmd, ans);
}

int BridgeGetGpioValues(HANDLE device, uint8_t values[4]) {
    BridgeGuard guard;
    if (!device)
        return E_ERR_INVALID_HANDLE;
    if (!values)
        return E_ERR_NULL;
    BridgeDeviceSlot *slot = BridgeFindSlot(device);
    if (!slot)
        return E_ERR_INVALID_HANDLE;
    uint8_t cmd[64] = {0x51}, ans[64];
    int r = Exchange(device, slot, 1, cmd, ans);
    if (r)
        return r;
    for (int j = 0; j < 4; ++j)
        values[j] = ans[2 + 2 * j];
    return E_NO_ERR;
}

// Sets the I2C clock and records it in the slot, where the poll delay is derived from it. A failed
// exchange and a refused speed both return E_ERR_SPEED_NOT_SET.
int BridgeSetSpeed(HANDLE device, uint32_t speedHz) {
    BridgeGuard guard;
    if (BridgeIsBadHandle(device))
        return E_ERR_INVALID_HANDLE;
    // The lower limit keeps the divider within one byte: 46875 Hz gives 253, while 46300 Hz would
    // already give 256.
    if (speedHz < 46875 || speedHz > 500000)
        return E_ERR_INVALID_SPEED;
    BridgeDeviceSlot *slot = BridgeFindSlot(device);
    if (!slot)
        return E_ERR_INVALID_HANDLE;
    // The division truncates: 400000 Hz gives 30 - 3 = 27, 500000 Hz gives 21.
    uint8_t cmd[64] = {0x10, 0x00, 0x00, 0x20, uint8_t(12000000 / speedHz - 3)}, ans[64];
    if (Exchange(device, slot, 5, cmd, ans) != E_NO_ERR || ans[3] != 0x20)
        return E_ERR_SPEED_NOT_SET;
    // Stored only once the answer has echoed 0x20, so a refused change keeps the earlier speed. It
    // is the requested figure, not the one the truncated divider yields.
    slot->speedHz = speedHz;
    return E_NO_ERR;
}

// Each revision is two single-byte characters of the status answer, widened and terminated, hence
// three characters of room in each buffer.
int BridgeGetHwFwRevisions(HANDLE device, wchar_t *hardware, wchar_t *firmware) {
    BridgeGuard guard;
    if (!device)
        return E_ERR_INVALID_HANDLE;
    if (!hardware || !firmware)
        return E_ERR_NULL;
    BridgeDeviceSlot *slot = BridgeFindSlot(device);
    if (!slot)
        return E_ERR_INVALID_HANDLE;
    uint8_t ans[64];
    int r = StatusReport(device, slot, ans);
    if (r)
        return r;
    hardware[0] = ans[46];
    hardware[1] = ans[47];
    hardware[2] = 0;
    firmware[0] = ans[48];
    firmware[1] = ans[49];
    firmware[2] = 0;
    return E_NO_ERR;
}

// Shared by the three descriptor getters, which differ only in the second command byte. The text
// is UTF-16, low byte first.
static int GetDescriptor(HANDLE device, uint8_t which, wchar_t *text) {
    BridgeGuard guard;
    if (!device)
        return E_ERR_INVALID_HANDLE;
    BridgeDeviceSlot *slot = BridgeFindSlot(device);
    if (!slot)
        return E_ERR_INVALID_HANDLE;
    if (!text)
        return E_ERR_NULL;
    uint8_t cmd[64] = {0xB0, which}, ans[64];
    int r = Exchange(device, slot, 2, cmd, ans);
    if (r)
        return r;
    // The answer holds at most 30 characters after byte 4, whatever its length byte says.
    int n = ans[2] < 2 ? 0 : (ans[2] - 2) / 2;
    if (n > 30)
        n = 30;
    // The length byte counts two header bytes as well, so 12 means 5 characters. A length below 2
    // was taken as empty; 0 would otherwise give -1 and put the terminator before the buffer.
    for (int i = 0; i < n; ++i)
        text[i] = wchar_t(ans[4 + 2 * i] | ans[5 + 2 * i] << 8);
    text[n] = 0;
    return E_NO_ERR;
}

// Counterpart of GetDescriptor. Text of more than 30 characters is refused rather than cut, and an
// empty string is sent with length byte 2.
static int SetDescriptor(HANDLE device, uint8_t which, const wchar_t *text) {
    BridgeGuard guard;
    if (!device)
        return E_ERR_INVALID_HANDLE;
    if (!text)
        return E_ERR_NULL;
    BridgeDeviceSlot *slot = BridgeFindSlot(device);
    if (!slot)
        return E_ERR_INVALID_HANDLE;
    // Looking at 31 characters is enough to tell 30 from too many, without running on through an
    // unterminated text.
    size_t n = wcsnlen(text, 31);
    if (n > 30)
        return E_ERR_INPUT_TOO_LARGE;
    // Thirty characters fill bytes 4 to 63 exactly, with length byte 62. The 0x03 is the USB type
    // of a string descriptor.
    uint8_t cmd[64] = {0xB1, which, uint8_t(2 * n + 2), 0x03}, ans[64];
    for (size_t i = 0; i < n; ++i) {
        cmd[4 + 2 * i] = text[i] & 0xFF;
        cmd[5 + 2 * i] = (text[i] >> 8) & 0xFF;
    }
    int r = Exchange(device, slot, 64, cmd, ans);
    if (r)
        return r;
    return ans[1] ? E_ERR_CMD_FAILED : E_NO_ERR;
}

int BridgeGetManufacturerDescriptor(HANDLE d, wchar_t *t) { return GetDescriptor(d, 0x02, t); }
int BridgeGetProductDescriptor(HANDLE d, wchar_t *t) { return GetDescriptor(d, 0x03, t); }
int BridgeGetSerialNumberDescriptor(HANDLE d, wchar_t *t) { return GetDescriptor(d, 0x04, t); }
int BridgeSetManufacturerDescriptor(HANDLE d, const wchar_t *t) { return SetDescriptor(d, 0x02, t); }
int BridgeSetProductDescriptor(HANDLE d, const wchar_t *t) { return SetDescriptor(d, 0x03, t); }
int BridgeSetSerialNumberDescriptor(HANDLE d, const wchar_t *t) { return SetDescriptor(d, 0x04, t); }

int BridgeGetFactorySerialNumber(HANDLE device, wchar_t *text) {
    BridgeGuard guard;
    if (!device)
        return E_ERR_INVALID_HANDLE;
    BridgeDeviceSlot *slot = BridgeFindSlot(device);
    if (!slot)
        return E_ERR_INVALID_HANDLE;
    if (!text)
        return E_ERR_NULL;
    uint8_t cmd[64] = {0xB0, 0x05}, ans[64];
    int r = Exchange(device, slot, 2, cmd, ans);
    if (r)
        return r;
    // This serial has one byte per character and its length byte counts characters only. The limit
    // of 60 is what a 64-byte answer holds after its first four bytes.
    int n = ans[2] > 60 ? 60 : ans[2];
    for (int i = 0; i < n; ++i)
        text[i] = ans[4 + i];
    text[n] = 0;
    return E_NO_ERR;
}

// Needs at least eight characters; of a longer password only the first eight are used.
int BridgeSendAccessPassword(HANDLE device, const char *password) {
    BridgeGuard guard;
    if (!device)
        return E_ERR_INVALID_HANDLE;
    if (!password)
        return E_ERR_NULL;
    if (strnlen(password, 8) < 8)
        return E_ERR_INVALID_PASS;
    BridgeDeviceSlot *slot = BridgeFindSlot(device);
    if (!slot)
        return E_ERR_INVALID_HANDLE;
    uint8_t cmd[64] = {0xB2, 0x00}, ans[64];
    memcpy(cmd + 2, password, 8);
    int r = Exchange(device, slot, 10, cmd, ans);
    // Every answer but 3 puts the password in the slot, where BridgeReadChipSettings picks it up.
    // The copy is taken from the command, so it must come before the wipe.
    if (r == E_NO_ERR && ans[1] != 3)
        memcpy(slot->password, cmd + 2, 8);
    SecureZeroMemory(cmd, sizeof cmd);
    if (r)
        return r;
    return ans[1] == 3 ? E_ERR_PASSWORD_LIMIT_REACHED : E_NO_ERR;
}

// After success the handle is closed and must not be used again. If the report cannot be written,
// the function returns before the close and the slot stays open.
int BridgeReset(HANDLE device) {
    BridgeGuard guard;
    if (!device)
        return E_ERR_INVALID_HANDLE;
    BridgeDeviceSlot *slot = BridgeFindSlot(device);
    if (!slot)
        return E_ERR_INVALID_HANDLE;
    uint8_t cmd[64] = {0x51, 0xDF, 0xDB, 0xDB};
    int r = BridgeWriteOnlyReport(device, slot, cmd);
    if (r)
        return r;
    return BridgeClose(device);
}
