// EEPROM reads and page writes through the current bridge.
//
// After a page write the chip runs its write cycle and does not acknowledge its address
// until the cycle is over. The next access to that chip first polls its acknowledge
// for a bounded time, so that a page is never sent into a busy chip and a read never
// fails for the cycle of a write just made.
#include "bridge/bridge_eeprom.h"

#include <cstring>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/bridge_board.h"
#include "bridge/bridge_transport.h"

namespace {

// The chip whose write cycle may still run (under the library's lock).
struct {
    bool pending = false;
    HANDLE device = nullptr;
    uint8_t slave = 0;
} lastWrite;

// Waits until the chip acknowledges again after a write of ours: 0, or the status of
// the last probe when it did not within the limit. The last probe is sent after the
// limit has passed, so a thread held up meanwhile still sees a chip that has finished.
int AwaitWriteCycle(HANDLE device, uint8_t slave) {
    if (!lastWrite.pending || lastWrite.device != device || lastWrite.slave != slave)
        return E_NO_ERR;
    lastWrite.pending = false;
    BridgeTransport *t = BridgeGetTransport();
    double start = t->NowMs();
    for (;;) {
        bool last = t->NowMs() - start >= EEPROM_WRITE_CYCLE_LIMIT_MS;
        int r = BridgeI2cProbeAddress(device, slave, 1);
        if (r != E_ERR_ADDRESS_NACK || last)
            return r;
    }
}

int ReadAt(HANDLE device, uint32_t address, uint8_t *buffer, uint32_t length, uint8_t slave) {
    int status = AwaitWriteCycle(device, slave);
    if (status == E_NO_ERR) {
        const uint8_t at[2] = {uint8_t(address >> 8), uint8_t(address)};
        status = BridgeI2cWrite(device, 2, slave, 1, at);
    }
    if (status == E_NO_ERR)
        status = BridgeI2cRead(device, length, slave, 1, buffer);
    if (status != E_NO_ERR)
        BridgeI2cCancelCurrentTransfer(device);
    return status;
}

}  // namespace

// Each operation holds the library's lock whole: another thread's transfer between the
// address write and the read would move the chip's address pointer.
int ReadEeprom(uint16_t start, uint8_t *buffer, uint32_t length, uint8_t slave) {
    BridgeGuard guard;
    return ReadAt(CurrentBridge(), start, buffer, length, slave);
}

int ReadEepromPage(uint32_t page, uint8_t *buffer, uint8_t slave) {
    BridgeGuard guard;
    return ReadAt(CurrentBridge(), (page * EEPROM_PAGE_SIZE) & 0xFFFF, buffer, EEPROM_PAGE_SIZE, slave);
}

int WriteEeprom(uint16_t start, const uint8_t *data, uint32_t length, uint8_t slave) {
    if (length > 255 || (length > 0 && !data))
        return 1;
    if (length == 0 && start % EEPROM_PAGE_SIZE == 0)
        return 0;
    BridgeGuard guard;
    HANDLE device = CurrentBridge();
    uint32_t first = start / EEPROM_PAGE_SIZE;
    // Length 0 at a partial start rewrites the page that holds the start, unchanged.
    uint32_t last = (start + (length ? length : 1) - 1) / EEPROM_PAGE_SIZE;
    std::vector<uint8_t> pages((last - first + 1) * EEPROM_PAGE_SIZE, 0);
    if (start % EEPROM_PAGE_SIZE != 0 && ReadEepromPage(first, pages.data(), slave) != E_NO_ERR)
        return 1;
    if ((start + length) % EEPROM_PAGE_SIZE != 0 &&
        ReadEepromPage(last, pages.data() + pages.size() - EEPROM_PAGE_SIZE, slave) != E_NO_ERR)
        return 1;
    if (length)
        memcpy(pages.data() + start % EEPROM_PAGE_SIZE, data, length);
    uint8_t message[2 + EEPROM_PAGE_SIZE];
    for (uint32_t p = first; p <= last; ++p) {
        uint32_t address = (p * EEPROM_PAGE_SIZE) & 0xFFFF;  // page 1024 is the page at 0
        message[0] = uint8_t(address >> 8);
        message[1] = uint8_t(address);
        memcpy(message + 2, pages.data() + (p - first) * EEPROM_PAGE_SIZE, EEPROM_PAGE_SIZE);
        int r = AwaitWriteCycle(device, slave);
        if (r == E_NO_ERR)
            r = BridgeI2cWrite(device, sizeof message, slave, 1, message);
        if (r != E_NO_ERR) {
            BridgeI2cCancelCurrentTransfer(device);
            return 1;
        }
        lastWrite.pending = true;
        lastWrite.device = device;
        lastWrite.slave = slave;
    }
    return 0;
}
