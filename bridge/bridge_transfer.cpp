// I2C writes and reads through the bridge, the cancel, and the SMBus protocols.
#include "bridge/bridge_internal.h"
#include <cmath>
#include <cstring>

namespace {

enum : uint8_t {
    STATE_ADDRESS_NACK = 0x25,
    STATUS_NOT_READY = 0x41,
    COUNT_NOT_READY = 0x7F,
    MAX_DATA_PER_REPORT = 60,
};

bool IsBusyState(uint8_t s) { return s == 0x12 || s == 0x17 || s == 0x23 || s == 0x44 || s == 0x52 || s == 0x62; }

DWORD PollDelay(const BridgeDeviceSlot *slot) {
    return DWORD(uint32_t(std::trunc(slot->pollFactor * 500000.0)) / slot->speedHz);
}

bool Abandoned() { return BridgeTransferStopRequested(); }

// The poll delay. A long one (a large factor at a slow clock lasts seconds) is slept in
// short pieces with the caller's check between them, so that a caller that must keep
// answering does, and a transfer whose caller is told to stop ends without sleeping it
// out.
void PollSleep(BridgeTransport *t, DWORD ms) {
    const DWORD piece = 25;
    while (ms > piece && !Abandoned()) {
        t->Sleep(piece);
        ms -= piece;
    }
    if (!Abandoned())
        t->Sleep(ms);
}

// A transfer given up at its caller's request: the bridge's transfer is cancelled so
// that the bus is left idle.
int GiveUp(HANDLE device) {
    BridgeI2cCancelCurrentTransfer(device);
    return E_ERR_TIMEOUT;
}

// Sets the default clock before the first transfer of a freshly opened device.
int EnsureClock(HANDLE device, BridgeDeviceSlot *slot) {
    return slot->speedHz ? E_NO_ERR : BridgeSetSpeed(device, 100000);
}

uint8_t WriteAddress(uint8_t address, uint8_t use7bit) {
    return use7bit ? uint8_t(address << 1) : uint8_t(address & 0xFE);
}

// The data-poll loop shared by every read, spending `budget` (what the transfer has
// left) on not-ready answers and refilling it after every answer with data. The first
// answer with data goes to `first` before its count is checked; bytes go to `sink`,
// which may refuse them with a status; `received` counts what arrived. Returns 0 when
// `want` bytes came, 1 when the device ended the data early with a zero count, or a
// status.
template <typename First, typename Sink>
int PollData(HANDLE device, BridgeDeviceSlot *slot, uint8_t *cmd, uint32_t want, uint32_t &received, uint8_t budget,
             First first, Sink sink) {
    BridgeTransport *t = BridgeGetTransport();
    DWORD delay = PollDelay(slot);
    uint8_t ans[64];
    cmd[0] = 0x40;
    bool anyData = false;
    while (received < want) {
        if (budget == 0)
            return E_ERR_TIMEOUT;
        if (Abandoned())
            return GiveUp(device);
        PollSleep(t, delay);
        if (Abandoned())
            return GiveUp(device);
        if (BridgeExchangeReport(device, slot, 4, cmd, ans) != E_NO_ERR)
            return E_ERR_DEVICE_NOT_FOUND;
        if (ans[1] == 0) {
            uint32_t n = ans[3];
            if (n == 0)
                return 1;
            if (!anyData) {
                anyData = true;
                int r = first(ans);
                if (r)
                    return r;
            }
            // An answer holds no more than 60 data bytes; a larger count is no count at all.
            if (n > MAX_DATA_PER_REPORT || received + n > want)
                return E_ERR_TOO_MANY_RX_BYTES;
            int r = sink(ans, n, received);
            if (r)
                return r;
            received += n;
            budget = slot->retryCount;
        } else if (ans[2] == STATE_ADDRESS_NACK) {
            BridgeI2cCancelCurrentTransfer(device);
            return E_ERR_ADDRESS_NACK;
        } else if (ans[1] == STATUS_NOT_READY && ans[3] == COUNT_NOT_READY) {
            --budget;
        } else {
            return E_ERR_I2C_READ_ERROR;
        }
    }
    return E_NO_ERR;
}

int NoCheck(const uint8_t *) { return 0; }

// Write without stop of an SMBus command code, sent again while the bridge refuses it.
// Each refusal spends one unit of the transfer's budget, which the polls then go on with.
int SendCommandCode(HANDLE device, BridgeDeviceSlot *slot, uint8_t *cmd, uint8_t addressByte, uint8_t command,
                    uint8_t &budget) {
    budget = slot->retryCount;
    if (budget == 0)
        return E_ERR_TIMEOUT;
    cmd[0] = 0x94;
    cmd[1] = 1;
    cmd[2] = 0;
    cmd[3] = addressByte;
    cmd[4] = command;
    uint8_t ans[64];
    for (;;) {
        if (BridgeExchangeReport(device, slot, 64, cmd, ans) != E_NO_ERR)
            return E_ERR_DEVICE_NOT_FOUND;
        if (ans[1] == 0)
            return E_NO_ERR;
        if (IsBusyState(ans[2]))
            return E_ERR_TIMEOUT;
        if (ans[2] == STATE_ADDRESS_NACK) {
            BridgeI2cCancelCurrentTransfer(device);
            return E_ERR_ADDRESS_NACK;
        }
        if (--budget == 0)
            return E_ERR_TIMEOUT;
        if (Abandoned())
            return GiveUp(device);
    }
}

// Starts the read after the repeated start.
int StartRepeatedRead(HANDLE device, BridgeDeviceSlot *slot, uint8_t *cmd, uint32_t n, uint8_t addressByte) {
    cmd[0] = 0x93;
    cmd[1] = n & 0xFF;
    cmd[2] = (n >> 8) & 0xFF;
    cmd[3] = addressByte | 1;
    uint8_t ans[64];
    if (BridgeExchangeReport(device, slot, 64, cmd, ans) != E_NO_ERR)
        return E_ERR_DEVICE_NOT_FOUND;
    return ans[1] ? E_ERR_I2C_BUSY : E_NO_ERR;
}

}  // namespace

int BridgeI2cWrite(HANDLE device, uint32_t length, uint8_t address, uint8_t use7bit, const uint8_t *data) {
    BridgeGuard guard;
    if (use7bit && address > 0x7F)
        return E_ERR_INVALID_ADDRESS;
    if (length > 65535)
        return E_ERR_INVALID_BYTE_NUMBER;
    if (!data)
        return E_ERR_NULL;
    if (!device)
        return E_ERR_INVALID_HANDLE;
    BridgeDeviceSlot *slot = BridgeFindSlot(device);
    if (!slot)
        return E_ERR_INVALID_HANDLE;
    int r = EnsureClock(device, slot);
    if (r)
        return r;

    BridgeTransport *t = BridgeGetTransport();
    DWORD delay = PollDelay(slot);
    uint8_t budget = slot->retryCount;
    uint8_t cmd[64] = {0x90, uint8_t(length & 0xFF), uint8_t(length >> 8), WriteAddress(address, use7bit)};
    uint8_t ans[64];
    uint32_t sent = 0;
    bool started = false;
    while (budget != 0 && !(sent >= length && length != 0)) {
        uint32_t chunk = length - sent < uint32_t(MAX_DATA_PER_REPORT) ? length - sent : uint32_t(MAX_DATA_PER_REPORT);
        memcpy(cmd + 4, data + sent, chunk);
        if (started && Abandoned())
            return GiveUp(device);
        PollSleep(t, delay);
        if (Abandoned())
            return started ? GiveUp(device) : E_ERR_TIMEOUT;
        started = true;
        if (BridgeExchangeReport(device, slot, 64, cmd, ans) != E_NO_ERR)
            return E_ERR_CMD_FAILED;
        if (ans[1] == 0) {
            sent += chunk;
            if (length == 0)
                break;
            continue;
        }
        // A status the bridge never gives is a garbled answer: whether the chunk was taken
        // is unknown, and sending it again could put it on the bus twice.
        if (ans[1] != STATUS_NOT_READY)
            return E_ERR_CMD_FAILED;
        if (IsBusyState(ans[2]))
            return E_ERR_TIMEOUT;
        if (ans[2] == STATE_ADDRESS_NACK) {
            BridgeI2cCancelCurrentTransfer(device);
            return E_ERR_ADDRESS_NACK;
        }
        --budget;
    }
    if (length <= MAX_DATA_PER_REPORT) {
        // A short write fits the bridge's buffer at once; the status answer tells whether
        // the slave took its address.
        cmd[0] = 0x10;
        cmd[1] = cmd[2] = cmd[3] = cmd[4] = 0;
        if (BridgeExchangeReport(device, slot, 64, cmd, ans) == E_NO_ERR && ans[8] == STATE_ADDRESS_NACK) {
            BridgeI2cCancelCurrentTransfer(device);
            return E_ERR_ADDRESS_NACK;
        }
    }
    return budget == 0 ? E_ERR_TIMEOUT : E_NO_ERR;
}

int BridgeI2cRead(HANDLE device, uint32_t length, uint8_t address, uint8_t use7bit, uint8_t *buffer) {
    BridgeGuard guard;
    if (use7bit && address > 0x7F)
        return E_ERR_INVALID_ADDRESS;
    if (length == 0 || length > 65535)
        return E_ERR_INVALID_BYTE_NUMBER;
    if (!buffer)
        return E_ERR_NULL;
    if (!device)
        return E_ERR_INVALID_HANDLE;
    BridgeDeviceSlot *slot = BridgeFindSlot(device);
    if (!slot)
        return E_ERR_INVALID_HANDLE;
    int r = EnsureClock(device, slot);
    if (r)
        return r;

    uint8_t addressByte = use7bit ? uint8_t(address << 1) : uint8_t(address | 1);
    uint8_t cmd[64] = {0x91, uint8_t(length & 0xFF), uint8_t(length >> 8), addressByte};
    uint8_t ans[64];
    r = BridgeExchangeReport(device, slot, 4, cmd, ans);
    if (r)
        return r;
    if (ans[1])
        return E_ERR_I2C_BUSY;
    uint32_t received = 0;
    r = PollData(device, slot, cmd, length, received, slot->retryCount, NoCheck,
                 [&](const uint8_t *a, uint32_t n, uint32_t at) {
                     memcpy(buffer + at, a + 4, n);
                     return 0;
                 });
    return r == 1 ? E_NO_ERR : r;
}

int BridgeI2cProbeAddress(HANDLE device, uint8_t address, uint8_t use7bit) {
    BridgeGuard guard;
    if (use7bit && address > 0x7F)
        return E_ERR_INVALID_ADDRESS;
    if (!device)
        return E_ERR_INVALID_HANDLE;
    BridgeDeviceSlot *slot = BridgeFindSlot(device);
    if (!slot)
        return E_ERR_INVALID_HANDLE;
    int r = EnsureClock(device, slot);
    if (r)
        return r;
    // An empty write: just the address on the bus, then a stop.
    uint8_t cmd[64] = {0x90, 0, 0, WriteAddress(address, use7bit)}, ans[64];
    if (BridgeExchangeReport(device, slot, 64, cmd, ans) != E_NO_ERR)
        return E_ERR_CMD_FAILED;
    bool taken = ans[1] == 0;
    // The cancel tells both outcomes apart in one report: an acknowledged empty write has
    // ended and left the bridge idle (0x11), while an address not acknowledged, or a
    // write the bridge refused, leaves a transfer for the cancel to end.
    uint8_t cancel[64] = {0x10, 0x00, 0x10};
    if (BridgeExchangeReport(device, slot, 64, cancel, ans) != E_NO_ERR || ans[1])
        return E_ERR_CMD_FAILED;
    return taken && ans[2] == 0x11 ? E_NO_ERR : E_ERR_ADDRESS_NACK;
}

int BridgeI2cCancelCurrentTransfer(HANDLE device) {
    BridgeGuard guard;
    if (!device)
        return E_ERR_INVALID_HANDLE;
    BridgeDeviceSlot *slot = BridgeFindSlot(device);
    if (!slot)
        return E_ERR_INVALID_HANDLE;
    uint8_t cmd[64] = {0x10, 0x00, 0x10}, ans[64];
    if (BridgeExchangeReport(device, slot, 64, cmd, ans) != E_NO_ERR)
        return E_ERR_CMD_FAILED;
    if (ans[1])
        return E_ERR_CMD_FAILED;
    return ans[2] == 0x11 ? E_ERR_NO_EFFECT : E_NO_ERR;
}

// SMBus writes: the bytes after the address, with the PEC over address and bytes.
static int SmbusWrite(HANDLE device, uint8_t address, uint8_t use7bit, uint8_t usePec, const uint8_t *bytes,
                      uint32_t n) {
    uint8_t addressByte = WriteAddress(address, use7bit);
    uint8_t message[1 + 1 + 1 + 255 + 1];
    message[0] = addressByte;
    memcpy(message + 1, bytes, n);
    uint32_t total = n;
    if (usePec) {
        message[1 + n] = ComputeSmbusPec(message, n + 1);
        ++total;
    }
    return BridgeI2cWrite(device, total, addressByte, 0, message + 1);
}

int BridgeSmbusSendByte(HANDLE device, uint8_t address, uint8_t use7bit, uint8_t usePec, uint8_t data) {
    BridgeGuard guard;
    if (!device)
        return E_ERR_INVALID_HANDLE;
    if (use7bit && address > 0x7F)
        return E_ERR_INVALID_ADDRESS;
    return SmbusWrite(device, address, use7bit, usePec, &data, 1);
}

int BridgeSmbusWriteByte(HANDLE device, uint8_t address, uint8_t use7bit, uint8_t usePec, uint8_t command,
                         uint8_t data) {
    BridgeGuard guard;
    if (!device)
        return E_ERR_INVALID_HANDLE;
    if (use7bit && address > 0x7F)
        return E_ERR_INVALID_ADDRESS;
    const uint8_t bytes[2] = {command, data};
    return SmbusWrite(device, address, use7bit, usePec, bytes, 2);
}

int BridgeSmbusWriteWord(HANDLE device, uint8_t address, uint8_t use7bit, uint8_t usePec, uint8_t command,
                         const uint8_t data[2]) {
    BridgeGuard guard;
    if (!device)
        return E_ERR_INVALID_HANDLE;
    if (!data)
        return E_ERR_NULL;
    if (use7bit && address > 0x7F)
        return E_ERR_INVALID_ADDRESS;
    const uint8_t bytes[3] = {command, data[0], data[1]};
    return SmbusWrite(device, address, use7bit, usePec, bytes, 3);
}

int BridgeSmbusBlockWrite(HANDLE device, uint8_t address, uint8_t use7bit, uint8_t usePec, uint8_t command,
                          uint8_t count, const uint8_t *data) {
    BridgeGuard guard;
    if (!device)
        return E_ERR_INVALID_HANDLE;
    if (!data)
        return E_ERR_NULL;
    if (use7bit && address > 0x7F)
        return E_ERR_INVALID_ADDRESS;
    uint8_t bytes[2 + 255];
    bytes[0] = command;
    bytes[1] = count;
    memcpy(bytes + 2, data, count);
    return SmbusWrite(device, address, use7bit, usePec, bytes, 2u + count);
}

int BridgeSmbusReceiveByte(HANDLE device, uint8_t address, uint8_t use7bit, uint8_t usePec, uint8_t *data) {
    BridgeGuard guard;
    if (!device)
        return E_ERR_INVALID_HANDLE;
    if (!data)
        return E_ERR_NULL;
    if (use7bit && address > 0x7F)
        return E_ERR_INVALID_ADDRESS;
    uint8_t readAddress = WriteAddress(address, use7bit) | 1;
    uint8_t got[2] = {0, 0};
    int r = BridgeI2cRead(device, usePec ? 2 : 1, readAddress, 0, got);
    if (r)
        return r;
    *data = got[0];
    if (usePec) {
        const uint8_t covered[2] = {readAddress, got[0]};
        if (ComputeSmbusPec(covered, 2) != got[1])
            return E_ERR_INVALID_PEC;
    }
    return E_NO_ERR;
}

// Read byte and read word: command code, repeated start, then `width` data bytes.
static int SmbusReadRegister(HANDLE device, uint8_t address, uint8_t use7bit, uint8_t usePec, uint8_t command,
                             uint8_t *data, uint32_t width) {
    BridgeGuard guard;
    if (!device)
        return E_ERR_INVALID_HANDLE;
    if (!data)
        return E_ERR_NULL;
    if (use7bit && address > 0x7F)
        return E_ERR_INVALID_ADDRESS;
    BridgeDeviceSlot *slot = BridgeFindSlot(device);
    if (!slot)
        return E_ERR_INVALID_HANDLE;
    int r = EnsureClock(device, slot);
    if (r)
        return r;

    uint8_t addressByte = WriteAddress(address, use7bit);
    uint8_t cmd[64] = {0};
    uint8_t budget = 0;
    r = SendCommandCode(device, slot, cmd, addressByte, command, budget);
    if (r)
        return r;
    uint32_t n = width + (usePec ? 1 : 0);
    r = StartRepeatedRead(device, slot, cmd, n, addressByte);
    if (r)
        return r;
    // The bytes may come over several answers; they are gathered before anything is used.
    uint8_t got[3] = {0, 0, 0};
    uint32_t received = 0;
    r = PollData(device, slot, cmd, n, received, budget, NoCheck, [&](const uint8_t *a, uint32_t k, uint32_t at) {
        memcpy(got + at, a + 4, k);
        return 0;
    });
    if (r == 1) {
        // The device ended the data early: with PEC the missing bytes cannot check out.
        return usePec ? E_ERR_INVALID_PEC : E_NO_ERR;
    }
    if (r)
        return r;
    if (usePec) {
        uint8_t covered[5] = {addressByte, command, uint8_t(addressByte | 1), got[0], got[1]};
        if (ComputeSmbusPec(covered, 3 + width) != got[width])
            return E_ERR_INVALID_PEC;
    }
    memcpy(data, got, width);
    return E_NO_ERR;
}

int BridgeSmbusReadByte(HANDLE device, uint8_t address, uint8_t use7bit, uint8_t usePec, uint8_t command,
                        uint8_t *data) {
    return SmbusReadRegister(device, address, use7bit, usePec, command, data, 1);
}

int BridgeSmbusReadWord(HANDLE device, uint8_t address, uint8_t use7bit, uint8_t usePec, uint8_t command,
                        uint8_t data[2]) {
    return SmbusReadRegister(device, address, use7bit, usePec, command, data, 2);
}

int BridgeSmbusBlockRead(HANDLE device, uint8_t address, uint8_t use7bit, uint8_t usePec, uint8_t command,
                         uint8_t count, uint8_t *buffer) {
    BridgeGuard guard;
    if (!device)
        return E_ERR_INVALID_HANDLE;
    if (!buffer)
        return E_ERR_NULL;
    if (count == 0)
        return E_ERR_INVALID_BYTE_NUMBER;
    if (use7bit && address > 0x7F)
        return E_ERR_INVALID_ADDRESS;
    BridgeDeviceSlot *slot = BridgeFindSlot(device);
    if (!slot)
        return E_ERR_INVALID_HANDLE;
    int r = EnsureClock(device, slot);
    if (r)
        return r;

    uint8_t addressByte = WriteAddress(address, use7bit);
    uint8_t cmd[64] = {0};
    uint8_t budget = 0;
    r = SendCommandCode(device, slot, cmd, addressByte, command, budget);
    if (r)
        return r;
    uint32_t n = count + 1u + (usePec ? 1 : 0);
    r = StartRepeatedRead(device, slot, cmd, n, addressByte);
    if (r)
        return r;
    uint32_t received = 0;
    // The slave's count byte comes first: it is checked before the answer's size, and
    // not stored.
    r = PollData(
        device, slot, cmd, n, received, budget,
        [&](const uint8_t *a) { return a[4] == count ? 0 : int(E_ERR_BLOCK_SIZE_MISMATCH); },
        [&](const uint8_t *a, uint32_t k, uint32_t at) {
            if (at == 0)
                memcpy(buffer, a + 5, k - 1);
            else
                memcpy(buffer + at - 1, a + 4, k);
            return 0;
        });
    if (r == 1)
        return usePec ? E_ERR_INVALID_PEC : E_NO_ERR;
    if (r)
        return r;
    if (usePec) {
        uint8_t covered[4 + 255];
        covered[0] = addressByte;
        covered[1] = command;
        covered[2] = addressByte | 1;
        covered[3] = count;
        memcpy(covered + 4, buffer, count);
        if (ComputeSmbusPec(covered, 4u + count) != buffer[count])
            return E_ERR_INVALID_PEC;
    }
    return E_NO_ERR;
}

uint8_t ComputeSmbusPec(const uint8_t *bytes, uint32_t length) {
    uint8_t crc = 0;
    for (uint32_t i = 0; i < length; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            int feedback = ((crc >> 7) ^ (bytes[i] >> bit)) & 1;
            crc = uint8_t(crc << 1);
            if (feedback)
                crc ^= 0x07;
        }
    }
    return crc;
}
