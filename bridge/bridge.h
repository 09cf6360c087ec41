// The bridge access library: device table, report exchange, device commands,
// chip settings, I2C and SMBus transfers. Every function returns 0 or a negative
// status code (bridge_status.h); one recursive lock serialises the whole library.
#pragma once
#include <windows.h>
#include <cstdint>
#include "bridge/bridge_status.h"

enum { BRIDGE_VENDOR_ID = 0x04D8, BRIDGE_PRODUCT_ID = 0x00DD, BRIDGE_SLOT_COUNT = 128 };

struct BridgeDeviceSlot {
    HANDLE handle;          // INVALID_HANDLE_VALUE marks a free slot
    uint32_t speedHz;       // I2C clock last confirmed; 0 = not set yet
    uint8_t retryCount;     // refused or not-ready answers a transfer tolerates
    double pollFactor;      // poll delay ms = trunc(pollFactor * 500000) / speedHz
    OVERLAPPED overlapped;  // carries the slot's completion event
    uint8_t password[8];    // access password accepted for the device now in the slot
};

extern BridgeDeviceSlot BridgeDeviceTable[BRIDGE_SLOT_COUNT];

struct BridgeChipSettings {
    uint8_t flagBit7, flagBit6, flagBit5, flagBit4, flagBit3, flagBit2;
    uint8_t accessControl;
    uint8_t byte1Low5;
    uint8_t byte2High3;
    uint8_t byte2Low5;
    uint8_t interruptEdge;
    uint8_t byte3Mid3;
    int32_t vendorId;
    int32_t productId;
    uint8_t byte8;
    int32_t byte9Doubled;
    uint8_t password[8];
    uint8_t pinValue[4];
    uint8_t pinDirection[4];
    uint8_t pinDesignation[4];
    uint8_t changeByte1Low5, changeByte2High3, changeByte2Low5, changeByte3Mid3;
    uint8_t changeInterrupt;
    uint8_t clearInterruptFlag;
    uint8_t changePins;
};

// The library's lock, recursive and innermost. Callers that must change their own
// state together with a library call (the current handle of the usb library) hold
// it around both; nothing else may be locked or sent while it is held.
void BridgeLock();
void BridgeUnlock();
// Holds the library's lock for a scope.
struct BridgeGuard {
    BridgeGuard() { BridgeLock(); }
    ~BridgeGuard() { BridgeUnlock(); }
    BridgeGuard(const BridgeGuard &) = delete;
    BridgeGuard &operator=(const BridgeGuard &) = delete;
};

// Device table, discovery, open and close.
int BridgeGetConnectedDevices(uint16_t vendorId, uint16_t productId, int32_t *count);
HANDLE BridgeOpenByIndex(uint16_t vendorId, uint16_t productId, uint32_t index);
int BridgeClose(HANDLE device);
int BridgeCloseAll();
int BridgeSetAdvancedCommParams(HANDLE device, uint8_t pollFactor, uint8_t retryCount);
int BridgeGetLastError();
int BridgeGetLibraryVersion(wchar_t *text);  // at least 11 characters
int BridgeExchangeReport(HANDLE device, BridgeDeviceSlot *slot, uint32_t length, const uint8_t command[64],
                         uint8_t answer[64]);

// Commands and chip settings.
int BridgeReadChipSettings(HANDLE device, BridgeChipSettings *settings);
int BridgeReadRuntimeSettings(HANDLE device, BridgeChipSettings *settings);
int BridgeWriteChipSettings(HANDLE device, const BridgeChipSettings *settings);
int BridgeWriteGpSettings(HANDLE device, const BridgeChipSettings *settings);
int BridgeWriteRuntimeSettings(HANDLE device, const BridgeChipSettings *settings);
int BridgeClearInterruptPinFlag(HANDLE device);
int BridgeGetInterruptPinFlag(HANDLE device, uint8_t *flag);
int BridgeGetInterruptEdgeSetting(HANDLE device, uint8_t runtime, uint8_t *edge);
int BridgeSetInterruptEdgeSetting(HANDLE device, uint8_t runtime, uint8_t edge);
int BridgeGetAccessControl(HANDLE device, uint8_t *value);
int BridgeSetGpSettings(HANDLE device, uint8_t runtime, const uint8_t designations[4], const uint8_t directions[4],
                        const uint8_t values[4]);
int BridgeSetGpioValues(HANDLE device, const uint8_t values[4]);
int BridgeGetGpioValues(HANDLE device, uint8_t values[4]);
int BridgeSetSpeed(HANDLE device, uint32_t speedHz);
int BridgeGetHwFwRevisions(HANDLE device, wchar_t *hardware, wchar_t *firmware);  // 3 chars each
int BridgeGetManufacturerDescriptor(HANDLE device, wchar_t *text);                // at least 31 chars
int BridgeGetProductDescriptor(HANDLE device, wchar_t *text);
int BridgeGetSerialNumberDescriptor(HANDLE device, wchar_t *text);
int BridgeSetManufacturerDescriptor(HANDLE device, const wchar_t *text);
int BridgeSetProductDescriptor(HANDLE device, const wchar_t *text);
int BridgeSetSerialNumberDescriptor(HANDLE device, const wchar_t *text);
int BridgeGetFactorySerialNumber(HANDLE device, wchar_t *text);  // at least 61 chars
int BridgeSendAccessPassword(HANDLE device, const char *password);
int BridgeReset(HANDLE device);

// I2C and SMBus transfers.
int BridgeI2cWrite(HANDLE device, uint32_t length, uint8_t address, uint8_t use7bit, const uint8_t *data);
int BridgeI2cRead(HANDLE device, uint32_t length, uint8_t address, uint8_t use7bit, uint8_t *buffer);
int BridgeI2cCancelCurrentTransfer(HANDLE device);
int BridgeSmbusSendByte(HANDLE device, uint8_t address, uint8_t use7bit, uint8_t usePec, uint8_t data);
int BridgeSmbusWriteByte(HANDLE device, uint8_t address, uint8_t use7bit, uint8_t usePec, uint8_t command,
                         uint8_t data);
int BridgeSmbusWriteWord(HANDLE device, uint8_t address, uint8_t use7bit, uint8_t usePec, uint8_t command,
                         const uint8_t data[2]);
int BridgeSmbusBlockWrite(HANDLE device, uint8_t address, uint8_t use7bit, uint8_t usePec, uint8_t command,
                          uint8_t count, const uint8_t *data);
int BridgeSmbusReceiveByte(HANDLE device, uint8_t address, uint8_t use7bit, uint8_t usePec, uint8_t *data);
int BridgeSmbusReadByte(HANDLE device, uint8_t address, uint8_t use7bit, uint8_t usePec, uint8_t command,
                        uint8_t *data);
int BridgeSmbusReadWord(HANDLE device, uint8_t address, uint8_t use7bit, uint8_t usePec, uint8_t command,
                        uint8_t data[2]);
int BridgeSmbusBlockRead(HANDLE device, uint8_t address, uint8_t use7bit, uint8_t usePec, uint8_t command,
                         uint8_t count, uint8_t *buffer);
uint8_t ComputeSmbusPec(const uint8_t *bytes, uint32_t length);

// Acknowledge polling: one empty write to the slave and a cancel. 0 when the address
// was acknowledged, -407 when it was not (the transfer is cancelled), else a status.
int BridgeI2cProbeAddress(HANDLE device, uint8_t address, uint8_t use7bit);

// Installs the check that the library makes while it waits (null: none): before each
// chunk, poll and resend of a transfer and between the short pieces of its poll delays,
// and between the short waits of a thread that waits for the library's lock. When it
// answers true a transfer stops there, cancels the bridge's transfer and returns -408;
// a wait for the lock goes on. The check may keep its thread answering (handle the
// messages sent to it); library calls that this lets in on the thread of a transfer
// exchange no report, open and close nothing and answer -405 (E_ERR_I2C_BUSY), and
// those on the thread of a lock wait are served in that thread's turn.
void BridgeSetTransferStopCheck(bool (*stopRequested)());

// Inside the library only: the slot holding a handle (null when none does).
BridgeDeviceSlot *BridgeFindSlot(HANDLE device);
