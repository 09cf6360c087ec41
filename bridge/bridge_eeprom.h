// The serial EEPROM on the bridge's I2C bus, reached through the current bridge
// (BridgeHandle): 16-bit memory addresses sent high byte first, 64-byte pages.
#pragma once
#include <cstdint>

enum { EEPROM_PAGE_SIZE = 64, EEPROM_WRITE_CYCLE_LIMIT_MS = 20 };

// Reads length bytes from start (wrapping at 64 KiB) of the EEPROM at the 7-bit
// address slave. The status of the read; a failed address write is a failure too.
// After a failure the bridge's transfer is cancelled.
int ReadEeprom(uint16_t start, uint8_t *buffer, uint32_t length, uint8_t slave);
// Reads page `page` (64 bytes at 64 x page, modulo 64 KiB).
int ReadEepromPage(uint32_t page, uint8_t *buffer, uint8_t slave);
// Writes length (0 to 255) bytes from start, whole pages at a time: partial pages are
// read first and written back with the new bytes. 0 when every page was written, 1
// when a page read or write failed (the later pages are not touched).
int WriteEeprom(uint16_t start, const uint8_t *data, uint32_t length, uint8_t slave);
