// Status names, argument checks, command bytes and chip settings, against the simulator.
#include <cstring>
#include <functional>
#include "tests/bridge/sim_fixture.h"
#include "tests/bridge/status_names.h"

TEST(BridgeStatusNames, EveryCodeAndUnknownValues) {
    for (const auto &c : KnownStatusNames)
        EXPECT_STREQ(BridgeStatusName(c.code), c.name) << c.code;
    // Codes outside the known table share one fallback string, UnknownStatusName; no null pointer
    // or empty string may come back.
    for (int code : UnknownStatusCodes)
        EXPECT_STREQ(BridgeStatusName(code), UnknownStatusName) << code;
    // INT_MIN has to be built by subtraction, because 2147483648 does not fit an int and a minus
    // sign would be applied to a wider type. As the most negative code, it shows that the lookup
    // copes with the end of the int range.
    EXPECT_STREQ(BridgeStatusName(-2147483647 - 1), UnknownStatusName);
}

// The packet error code of SMBus is a CRC-8 with polynomial 0x07 and a start value of 0. 0xF4 is
// the usual check value for the digits 1 to 9, so a wrong polynomial, start value or bit order
// shows up here.
TEST(BridgePec, StandardCheckValueAndEmptyInput) {
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(ComputeSmbusPec(digits, 9), 0xF4);
    // With length 0 no byte is taken in, so the result is the start value, 0, although the pointer
    // is valid.
    EXPECT_EQ(ComputeSmbusPec(digits, 0), 0x00);
    const uint8_t one[] = {0x01};
    // Traced by hand: 0x01 moves up to 0x80 in seven shifts, and the eighth pushes the top bit out
    // and applies the polynomial, leaving 0x07.
    EXPECT_EQ(ComputeSmbusPec(one, 1), 0x07);
}

using CommandsTest = SimBridgeTest;

// Each call must fail with its code before a single report is sent.
TEST_F(CommandsTest, ArgumentChecksComeInOrderBeforeAnyReport) {
    // Three kinds of wrong handle are used: 0, -1 and a plausible value that was not opened. The
    // last one can be refused only by a table lookup, so rows that use it also show where the
    // lookup stands among the other checks.
    HANDLE bad = INVALID_HANDLE_VALUE;
    HANDLE unknown = reinterpret_cast<HANDLE>(0x7FFF0000);
    uint8_t buf[300] = {0}, b = 0;
    // In the pin arrays 0xFF means that the pin is left as it is, so keep passes every range
    // check. The 2 in the array called two is out of range for both a direction and a value.
    const uint8_t ok4[4] = {0, 0, 0, 0}, two[4] = {2, 0, 0, 0}, keep[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    // Each array has one designation just out of range, 3 for pin 0 and 5 for pin 1, because the
    // limit differs by pin: designation 4 on pin 1 is accepted in PinSettingsInBothCopies.
    const uint8_t desig0[4] = {3, 0, 0, 0}, desig1[4] = {0, 5, 0, 0};
    wchar_t hw[3];
    // 26 letters and 5 digits make 31 characters, one more than the 30 that a descriptor can hold.
    const wchar_t *long31 = L"abcdefghijklmnopqrstuvwxyz01234";
    BridgeChipSettings s = {};
    // Many rows break two rules at once, and the expected code tells which check comes first. For
    // example, address 0x80 with length 65536 must give -404, not -403. Swapping two checks in the
    // library therefore fails a row even if each check still works.
    const struct {
        const char *what;
        // The calls are wrapped so that they run inside the loop below, one at a time, between the
        // two readings of the report log.
        std::function<int()> call;
        int code;
    } cases[] = {
        {"write: address before length", [&] { return BridgeI2cWrite(0, 65536, 0x80, 1, nullptr); }, -404},
        {"write: length before null", [&] { return BridgeI2cWrite(0, 65536, 0x50, 1, nullptr); }, -403},
        {"write: null before handle", [&] { return BridgeI2cWrite(0, 3, 0x50, 1, nullptr); }, -10},
        {"write: handle 0", [&] { return BridgeI2cWrite(0, 3, 0x50, 1, buf); }, -3},
        {"write: unknown handle", [&] { return BridgeI2cWrite(unknown, 3, 0x50, 1, buf); }, -3},
        {"write: 8-bit 0xA1 is valid", [&] { return BridgeI2cWrite(unknown, 3, 0xA1, 0, buf); }, -3},
        {"read: address first", [&] { return BridgeI2cRead(0, 0, 0x80, 1, nullptr); }, -404},
        {"read: zero length", [&] { return BridgeI2cRead(0, 0, 0x50, 1, nullptr); }, -403},
        {"read: 65536", [&] { return BridgeI2cRead(0, 65536, 0x50, 1, buf); }, -403},
        {"read: null before handle", [&] { return BridgeI2cRead(0, 4, 0x50, 1, nullptr); }, -10},
        {"read: handle 0", [&] { return BridgeI2cRead(0, 4, 0x50, 1, buf); }, -3},
        {"cancel: handle 0", [&] { return BridgeI2cCancelCurrentTransfer(0); }, -3},
        {"speed: -1 before range", [&] { return BridgeSetSpeed(bad, 1); }, -3},
        {"speed: range before lookup", [&] { return BridgeSetSpeed(unknown, 46874); }, -401},
        {"speed: above range", [&] { return BridgeSetSpeed(h, 500001); }, -401},
        {"speed: lookup", [&] { return BridgeSetSpeed(unknown, 100000); }, -3},
        {"params: handle 0", [&] { return BridgeSetAdvancedCommParams(0, 3, 5); }, -3},
        {"params: handle -1", [&] { return BridgeSetAdvancedCommParams(bad, 3, 5); }, -3},
        {"params: no slot", [&] { return BridgeSetAdvancedCommParams(unknown, 3, 5); }, -103},
        {"password: handle first", [&] { return BridgeSendAccessPassword(0, nullptr); }, -3},
        {"password: null", [&] { return BridgeSendAccessPassword(h, nullptr); }, -10},
        {"password: 7 chars", [&] { return BridgeSendAccessPassword(unknown, "1234567"); }, -5},
        {"password: lookup", [&] { return BridgeSendAccessPassword(unknown, "12345678"); }, -3},
        {"gp: handle 0", [&] { return BridgeSetGpSettings(0, 1, nullptr, nullptr, nullptr); }, -3},
        {"gp: null", [&] { return BridgeSetGpSettings(h, 1, ok4, nullptr, ok4); }, -10},
        {"gp: direction 2", [&] { return BridgeSetGpSettings(h, 1, ok4, two, ok4); }, -4},
        {"gp: value 2", [&] { return BridgeSetGpSettings(h, 0, ok4, ok4, two); }, -4},
        {"gp: pin 0 designation 3", [&] { return BridgeSetGpSettings(h, 1, desig0, keep, keep); }, -4},
        {"gp: pin 1 designation 5", [&] { return BridgeSetGpSettings(h, 1, desig1, keep, keep); }, -4},
        {"gpio set: value 2", [&] { return BridgeSetGpioValues(h, two); }, -4},
        {"gpio set: null", [&] { return BridgeSetGpioValues(h, nullptr); }, -10},
        {"gpio set: lookup", [&] { return BridgeSetGpioValues(unknown, keep); }, -3},
        {"gpio get: null", [&] { return BridgeGetGpioValues(h, nullptr); }, -10},
        {"edge set: handle first", [&] { return BridgeSetInterruptEdgeSetting(0, 1, 4); }, -3},
        {"edge set: 4", [&] { return BridgeSetInterruptEdgeSetting(h, 1, 4); }, -4},
        {"edge get: null", [&] { return BridgeGetInterruptEdgeSetting(h, 1, nullptr); }, -10},
        {"flag get: null", [&] { return BridgeGetInterruptPinFlag(h, nullptr); }, -10},
        {"access: null", [&] { return BridgeGetAccessControl(h, nullptr); }, -10},
        {"descriptor set: null", [&] { return BridgeSetProductDescriptor(h, nullptr); }, -10},
        {"descriptor set: lookup before length", [&] { return BridgeSetProductDescriptor(unknown, long31); }, -3},
        {"descriptor set: 31 chars", [&] { return BridgeSetSerialNumberDescriptor(h, long31); }, -12},
        {"descriptor get: lookup before null", [&] { return BridgeGetManufacturerDescriptor(unknown, nullptr); }, -3},
        {"descriptor get: null", [&] { return BridgeGetProductDescriptor(h, nullptr); }, -10},
        {"serial: null", [&] { return BridgeGetFactorySerialNumber(h, nullptr); }, -10},
        {"revisions: null", [&] { return BridgeGetHwFwRevisions(h, hw, nullptr); }, -10},
        {"settings read: lookup", [&] { return BridgeReadChipSettings(unknown, &s); }, -3},
        {"settings write: lookup", [&] { return BridgeWriteRuntimeSettings(0, &s); }, -3},
        {"block read: handle 0", [&] { return BridgeSmbusBlockRead(0, 0x80, 1, 0, 0, 0, nullptr); }, -3},
        {"block read: null", [&] { return BridgeSmbusBlockRead(h, 0x80, 1, 0, 0, 0, nullptr); }, -10},
        {"block read: count 0", [&] { return BridgeSmbusBlockRead(h, 0x80, 1, 0, 0, 0, buf); }, -403},
        {"block read: address", [&] { return BridgeSmbusBlockRead(h, 0x80, 1, 0, 0, 4, buf); }, -404},
        {"block read: lookup", [&] { return BridgeSmbusBlockRead(unknown, 0x22, 1, 0, 0, 4, buf); }, -3},
        {"write word: null before address", [&] { return BridgeSmbusWriteWord(h, 0x80, 1, 0, 0, nullptr); }, -10},
        {"block write: null", [&] { return BridgeSmbusBlockWrite(h, 0x22, 1, 0, 0, 4, nullptr); }, -10},
        {"read byte: null before address", [&] { return BridgeSmbusReadByte(h, 0x80, 1, 0, 0, nullptr); }, -10},
        {"read word: address", [&] { return BridgeSmbusReadWord(h, 0x80, 1, 0, 0, buf); }, -404},
        {"read byte: lookup", [&] { return BridgeSmbusReadByte(unknown, 0x22, 1, 0, 0, &b); }, -3},
        {"send byte: handle before address", [&] { return BridgeSmbusSendByte(0, 0x80, 1, 0, 0); }, -3},
        {"send byte: address", [&] { return BridgeSmbusSendByte(h, 0x80, 1, 0, 0); }, -404},
        {"receive byte: null", [&] { return BridgeSmbusReceiveByte(h, 0x22, 1, 0, nullptr); }, -10},
        {"exchange: length 65",
         [&] {
             // The buffers hold 64 bytes while the length says 65, so the exchange must refuse the
             // length before it touches either of them.
             uint8_t cmd[64] = {0x61}, ans[64];
             return BridgeExchangeReport(h, BridgeFindSlot(h), 65, cmd, ans);
         },
         -301},
        {"close: handle 0", [&] { return BridgeClose(0); }, -3},
        {"close: unknown", [&] { return BridgeClose(unknown); }, -3},
        {"reset: unknown", [&] { return BridgeReset(unknown); }, -3},
        {"count: null", [&] { return BridgeGetConnectedDevices(0x04D8, 0x00DD, nullptr); }, -10},
        {"version: null", [&] { return BridgeGetLibraryVersion(nullptr); }, -10},
    };
    for (const auto &c : cases) {
        // Mark gives the current position in the simulator's report log. If it is the same after
        // the call, nothing was sent.
        size_t mark = sim.Mark();
        EXPECT_EQ(c.call(), c.code) << c.what;
        EXPECT_EQ(sim.Mark(), mark) << c.what << ": a report was sent";
    }
    // Discards are counted apart from the reports, so they need a check of their own, made once
    // for the whole table.
    EXPECT_EQ(sim.discards, 0);
}

// The bytes each command puts on the wire.
TEST_F(CommandsTest, GoldenCommandBytes) {
    // Pin 0 is set to 1 and the others are kept. In the expected bytes each pin takes four,
    // starting at offset 2, with a change flag first and the value second: pin 0 gives 01 01 and
    // each kept pin gives 00 FF.
    const uint8_t values[4] = {1, 0xFF, 0xFF, 0xFF};
    uint8_t got[4];
    wchar_t text[64], hw[3], fw[3];
    // Each entry in heads is the start of one report, in sending order, so two entries mean a read
    // followed by a write. The fifth byte in the speed rows fits 12000000 / speed - 3: 100000
    // gives 120 - 3 = 117, which is 0x75, and 46875 gives 256 - 3 = 253, which is 0xFD.
    const struct {
        const char *what;
        std::function<int()> call;
        std::vector<std::string> heads;
    } cases[] = {
        {"gpio set",
         [&] { return BridgeSetGpioValues(h, values); },
         {"50 00 01 01 00 00 00 FF 00 00 00 FF 00 00 00 FF 00 00"}},
        {"gpio get", [&] { return BridgeGetGpioValues(h, got); }, {"51 00 00 00"}},
        {"speed min", [&] { return BridgeSetSpeed(h, 46875); }, {"10 00 00 20 FD 00"}},
        {"speed 100k", [&] { return BridgeSetSpeed(h, 100000); }, {"10 00 00 20 75 00"}},
        {"speed 400k", [&] { return BridgeSetSpeed(h, 400000); }, {"10 00 00 20 1B 00"}},
        {"speed max", [&] { return BridgeSetSpeed(h, 500000); }, {"10 00 00 20 15 00"}},
        {"cancel",
         [&] {
             // The result of the cancel is dropped and 0 returned instead, so this row checks the
             // bytes sent and says nothing about the return code.
             BridgeI2cCancelCurrentTransfer(h);
             return 0;
         },
         {"10 00 10 00 00 00"}},
        {"edge run-time 3",
         [&] { return BridgeSetInterruptEdgeSetting(h, 1, 3); },
         {"61 00", "60 00 08 03 0A 02 9E 00 00 0C 01 19"}},
        {"clear flag, edge 1",
         [&] { return BridgeClearInterruptPinFlag(h); },
         {"61 00", "60 00 08 03 0A 02 9D 00 00 0C 01 19"}},
        {"non-volatile read",
         [&] {
             BridgeChipSettings s;
             return BridgeReadChipSettings(h, &s);
         },
         {"B0 00 00"}},
        {"descriptor read", [&] { return BridgeGetSerialNumberDescriptor(h, text); }, {"B0 04 00"}},
        {"factory serial", [&] { return BridgeGetFactorySerialNumber(h, text); }, {"B0 05 00"}},
        {"revisions", [&] { return BridgeGetHwFwRevisions(h, hw, fw); }, {"10 00 00 00 00"}},
        {"interrupt flag",
         [&] {
             uint8_t f;
             return BridgeGetInterruptPinFlag(h, &f);
         },
         {"10 00 00 00 00"}},
        {"product name", [&] { return BridgeSetProductDescriptor(h, L"Ab"); }, {"B1 03 06 03 41 00 62 00 00"}},
    };
    for (const auto &c : cases) {
        // Run-time edge 1 with two pin bytes as the default device holds them.
        dev->rt[3] = 0x28;
        // The state is put back on each pass because rows change it. Without this, the clear-flag
        // row would find the edge 3 left by the row before it and write that back, where edge 1 is
        // expected.
        dev->rtPins[0] = 0x00;
        size_t mark = sim.Mark();
        EXPECT_EQ(c.call(), 0) << c.what;
        auto reports = Reports(mark);
        // This has to be an ASSERT: the loop below uses the report index to reach into heads,
        // which would run past its end if more reports were sent than expected.
        ASSERT_EQ(reports.size(), c.heads.size()) << c.what;
        for (size_t i = 0; i < reports.size(); ++i) {
            // A head of n bytes is written with 3n - 1 characters, so "B0 00 00" with 8 characters
            // gives (8 + 1) / 3 = 3 bytes.
            size_t n = (c.heads[i].size() + 1) / 3;
            EXPECT_EQ(Head(reports[i], n), c.heads[i]) << c.what;
            // The rest of the 64-byte report must be zero, so that nothing left over from an
            // earlier command goes out with this one.
            for (size_t k = n; k < 64; ++k)
                EXPECT_EQ(reports[i][k], 0) << c.what << " byte " << k;
        }
    }
    // These checks use what the rows left behind, so they depend on the order of the table.
    EXPECT_STREQ(hw, L"B1");
    EXPECT_STREQ(fw, L"27");
    // Two rows fill this buffer. The factory serial row comes after the descriptor row, so its
    // text is the one that remains.
    EXPECT_STREQ(text, L"0004417703");
    EXPECT_EQ(dev->descriptors[1], L"Ab");
    // The 500000 row is the last to set a speed. The cancel after it sends the same command byte
    // with 0 in place of 0x20, and the clock must survive that.
    EXPECT_EQ(dev->SpeedHz(), 500000u);
}

// Reading the settings and writing them back sends the same bytes, for every bit
// the record carries (the bits it does not carry go back as 0).
TEST_F(CommandsTest, SettingsRoundTripByteForByte) {
    // All ones reveal bits that get lost on the way, all zeros reveal bits that get added, and the
    // mixed patterns reveal fields that are swapped or shifted.
    const uint8_t patterns[][10] = {
        {0xA0, 0x08, 0x6A, 0x28, 0xD8, 0x04, 0xDD, 0x00, 0x80, 0x32},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0x55, 0x15, 0xAA, 0x54, 0x12, 0x34, 0x56, 0x78, 0x9A, 0x7F},
        {0xFE, 0x1F, 0x81, 0x60, 0x00, 0xFF, 0xFF, 0x00, 0x01, 0x80},
    };
    // One mask per settings byte, with a 1 for each bit the record can hold. Byte 3 has mask 0x7C,
    // so 0xFF read from the device goes back as 0x7C. A new field in the record needs its bits
    // added here.
    const uint8_t carried[10] = {0xFF, 0x1F, 0xFF, 0x7C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    sim.exposeSecrets = true;
    for (const auto &p : patterns) {
        memcpy(dev->nv, p, 10);
        dev->nv[0] &= ~3;  // no access control: the write is not protected
        BridgeChipSettings s = {};
        ASSERT_EQ(BridgeReadChipSettings(h, &s), 0);
        // The vendor id is stored low byte first: 0xD8 and 0x04 in the first pattern give 0x04D8.
        EXPECT_EQ(s.vendorId, p[4] | p[5] << 8);
        // The record holds twice the stored byte, so 0x32 (50) reads as 100 and 0xFF as 510, which
        // needs more than 8 bits. The write must halve it again to get the same byte back.
        EXPECT_EQ(s.byte9Doubled, p[9] * 2);
        size_t mark = sim.Mark();
        ASSERT_EQ(BridgeWriteChipSettings(h, &s), 0);
        auto w = Reports(mark).at(0);
        EXPECT_EQ(Head(w, 2), "B1 00");
        // The settings start at offset 2, after the command byte and the selector, so settings
        // byte 9 lands at offset 11. Byte 0 is compared with its two low bits cleared, as they
        // were cleared in the device above.
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(w[2 + i], (i ? p[i] : (p[0] & ~3)) & carried[i]) << "byte " << i;
        // Offsets 12 to 19 are the eight password bytes.
        for (int i = 12; i < 20; ++i)
            EXPECT_EQ(w[i], 0) << "no password without access control";

        memcpy(dev->rt, p, 10);
        // The last four bytes of the pattern serve again as pin bytes, so the pins get varied
        // values too.
        const uint8_t pins[4] = {p[6], p[7], p[8], p[9]};
        memcpy(dev->rtPins, pins, 4);
        BridgeChipSettings r = {};
        ASSERT_EQ(BridgeReadRuntimeSettings(h, &r), 0);
        // This asks for the pin bytes to be applied, which the write signals with 0x80 in byte 7.
        // The edge writes in GoldenCommandBytes send 00 there.
        r.changePins = 1;
        mark = sim.Mark();
        ASSERT_EQ(BridgeWriteRuntimeSettings(h, &r), 0);
        w = Reports(mark).at(0);
        EXPECT_EQ(w[7], 0x80);
        // Of each pin byte the low five bits go back: 0xDD is sent as 0x1D, and 0x80 as 0.
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(w[8 + j], pins[j] & 0x1F) << "pin " << j;
    }
}

TEST_F(CommandsTest, DescriptorAndSerialAnswersAreClamped) {
    wchar_t text[64];
    dev->descriptors[1] = std::wstring(30, L'n');
    const struct {
        // The length byte counts a two-byte header and two bytes per character, so the text has
        // (length - 2) / 2 characters, held between 0 and 30. A length of 9 gives 3, with the odd
        // byte ignored, and 255 would give 126 but is cut to 30. Lengths 0 and 1 must not go below
        // zero.
        int length;
        size_t chars;
    } descriptors[] = {{0, 0}, {1, 0}, {2, 0}, {9, 3}, {62, 30}, {255, 30}};
    for (const auto &c : descriptors) {
        // Filling the buffer first removes the terminator of the previous round, which could
        // otherwise hide a missing one.
        wmemset(text, L'?', 64);
        // Byte 2 of the next answer is overwritten, so the device claims a length that need not
        // match the text it holds.
        dev->faults.patchNextAnswer = {{2, uint8_t(c.length)}};
        ASSERT_EQ(BridgeGetProductDescriptor(h, text), 0);
        EXPECT_EQ(wcslen(text), c.chars) << "length byte " << c.length;
    }
    dev->factorySerial = std::string(60, 'x');
    // Here the byte is a plain character count without a header, so 10 means 10 characters, and
    // anything above 60 is cut to 60.
    const struct {
        int n;
        size_t chars;
    } serials[] = {{0, 0}, {10, 10}, {60, 60}, {61, 60}, {255, 60}};
    for (const auto &c : serials) {
        wmemset(text, L'?', 64);
        dev->faults.patchNextAnswer = {{2, uint8_t(c.n)}};
        ASSERT_EQ(BridgeGetFactorySerialNumber(h, text), 0);
        EXPECT_EQ(wcslen(text), c.chars) << "count " << c.n;
    }
    // A 30-character name is written whole; what is read back is the same text.
    const wchar_t *name30 = L"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    size_t mark = sim.Mark();
    ASSERT_EQ(BridgeSetManufacturerDescriptor(h, name30), 0);
    // 30 characters of two bytes plus the two-byte header make 62, the largest length a name can
    // have.
    EXPECT_EQ(Reports(mark)[0][2], 62);
    ASSERT_EQ(BridgeGetManufacturerDescriptor(h, text), 0);
    EXPECT_STREQ(text, name30);
}

TEST_F(CommandsTest, PasswordIsCachedForTheDeviceAndForgottenWhenItCloses) {
    dev->nv[0] = 0xA1;  // access control on
    BridgeChipSettings s = {};
    ASSERT_EQ(BridgeReadChipSettings(h, &s), 0);
    // No password has been sent yet, so the record carries none and the protected device refuses
    // the write.
    EXPECT_EQ(BridgeWriteChipSettings(h, &s), -7);

    // Nine characters: only the first eight are sent.
    EXPECT_EQ(BridgeSendAccessPassword(h, "246813579"), 0);
    EXPECT_EQ(memcmp(dev->lastPasswordSeen, "24681357", 8), 0);
    // The return code is not enough to prove this, because further down a wrong password also gets
    // 0.
    EXPECT_TRUE(dev->unlocked);
    ASSERT_EQ(BridgeReadChipSettings(h, &s), 0);
    // Reading the settings copies the cached password into the record, and the write then sends it
    // from there. This is how a caller can read, change and write without handling the password
    // again.
    EXPECT_EQ(memcmp(s.password, "24681357", 8), 0);
    sim.exposeSecrets = true;
    size_t mark = sim.Mark();
    EXPECT_EQ(BridgeWriteChipSettings(h, &s), 0);
    EXPECT_EQ(memcmp(Reports(mark)[0].data() + 12, "24681357", 8), 0);

    // Another device opened into the same slot never receives that password.
    ASSERT_EQ(BridgeClose(h), 0);
    SimBridgeDevice *other = sim.AddDevice();
    other->nv[0] = 0xA1;
    // With the first device gone, index 0 now leads to the other one.
    dev->present = false;
    HANDLE h2 = BridgeOpenByIndex(BRIDGE_VENDOR_ID, BRIDGE_PRODUCT_ID, 0);
    // The test rests on this: if the second device had landed in a different slot, an empty
    // password there would prove nothing about the first slot being cleared on close.
    ASSERT_EQ(BridgeFindSlot(h2), &BridgeDeviceTable[0]);
    BridgeChipSettings t = {};
    ASSERT_EQ(BridgeReadChipSettings(h2, &t), 0);
    EXPECT_EQ(memcmp(t.password, "\0\0\0\0\0\0\0\0", 8), 0);
    mark = sim.Mark();
    EXPECT_EQ(BridgeWriteChipSettings(h2, &t), -7);
    EXPECT_EQ(memcmp(Reports(mark)[0].data() + 12, "\0\0\0\0\0\0\0\0", 8), 0);

    // Wrong passwords: status 1 still counts as accepted; status 3 is the limit.
    EXPECT_EQ(BridgeSendAccessPassword(h2, "00000000"), 0);
    EXPECT_EQ(BridgeSendAccessPassword(h2, "00000000"), 0);
    EXPECT_EQ(BridgeSendAccessPassword(h2, "00000000"), -6);
    // The password that unlocked the first device is refused here as well, since the limit of
    // attempts has been reached.
    EXPECT_EQ(BridgeSendAccessPassword(h2, "24681357"), -6);
    EXPECT_FALSE(other->unlocked);
}

TEST_F(CommandsTest, SettingsWriteStatusesAndReadFailuresLeaveTheRecord) {
    BridgeChipSettings s = {};
    ASSERT_EQ(BridgeReadChipSettings(h, &s), 0);
    dev->faults.flashFails = true;
    // The same flash failure has two codes: -13 from the full settings write, and -2 from the pin
    // settings and descriptor writes.
    EXPECT_EQ(BridgeWriteChipSettings(h, &s), -13);
    EXPECT_EQ(BridgeWriteGpSettings(h, &s), -2);
    EXPECT_EQ(BridgeSetSerialNumberDescriptor(h, L"1"), -2);

    // A copy to compare with, because a failed read must leave the caller's record as it was and
    // not half filled.
    BridgeChipSettings before = s;
    dev->faults.patchNextAnswer = {{1, 0x41}};
    EXPECT_EQ(BridgeReadChipSettings(h, &s), -2);
    EXPECT_EQ(memcmp(&before, &s, sizeof s), 0);
    // The patch is used up by one answer, so it is set again. This time it hits the read that
    // comes before the edge write, and writing after that failure would send back settings that
    // were not read.
    dev->faults.patchNextAnswer = {{1, 0x41}};
    size_t mark = sim.Mark();
    EXPECT_EQ(BridgeSetInterruptEdgeSetting(h, 1, 2), -2);
    EXPECT_EQ(Reports(mark).size(), 1u) << "a failed read sends no write";
}

TEST_F(CommandsTest, InterruptEdgeAndFlag) {
    // 9 is not a valid edge or flag, so a call that returns 0 without storing a result would be
    // noticed.
    uint8_t edge = 9, flag = 9;
    ASSERT_EQ(BridgeSetInterruptEdgeSetting(h, 1, 2), 0);
    ASSERT_EQ(BridgeGetInterruptEdgeSetting(h, 1, &edge), 0);
    EXPECT_EQ(edge, 2);
    // The second argument picks the copy: 1 is the run-time one, 0 the non-volatile one.
    ASSERT_EQ(BridgeGetInterruptEdgeSetting(h, 0, &edge), 0);
    EXPECT_EQ(edge, 1) << "the non-volatile copy is untouched";
    dev->DriveInterrupt(true);
    ASSERT_EQ(BridgeGetInterruptPinFlag(h, &flag), 0);
    EXPECT_EQ(flag, 0) << "a rising edge does not count for falling";
    dev->DriveInterrupt(false);
    ASSERT_EQ(BridgeGetInterruptPinFlag(h, &flag), 0);
    EXPECT_EQ(flag, 1);
    ASSERT_EQ(BridgeClearInterruptPinFlag(h), 0);
    ASSERT_EQ(BridgeGetInterruptPinFlag(h, &flag), 0);
    EXPECT_EQ(flag, 0);
    ASSERT_EQ(BridgeGetInterruptEdgeSetting(h, 1, &edge), 0);
    EXPECT_EQ(edge, 2) << "clearing the flag writes the edge back as read";

    // The non-volatile edge changes only its two bits.
    uint8_t nvBefore[10];
    memcpy(nvBefore, dev->nv, 10);
    ASSERT_EQ(BridgeSetInterruptEdgeSetting(h, 0, 3), 0);
    // The edge sits in bits 5 and 6 of settings byte 3, so edge 3 is 3 << 5 = 0x60. The comparison
    // covers all ten bytes, so a change to a neighbouring setting fails too.
    nvBefore[3] = uint8_t((nvBefore[3] & ~0x60) | 0x60);
    EXPECT_EQ(memcmp(dev->nv, nvBefore, 10), 0);
}

TEST_F(CommandsTest, PinSettingsInBothCopies) {
    const uint8_t keep[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    // All kept in the run-time copy: the copy goes back as read, with the pins applied.
    size_t mark = sim.Mark();
    ASSERT_EQ(BridgeSetGpSettings(h, 1, keep, keep, keep), 0);
    // Report 0 is the read of the current settings and report 1 is the write built from it.
    auto w = Reports(mark).at(1);
    // Byte 7 is 0x80 because pins are being applied. Byte 6 is 1C, without the 0x80 that the edge
    // writes carry there, so a pin change leaves the interrupt setting alone.
    EXPECT_EQ(Head(w, 12), "60 00 08 03 0A 02 1C 80 00 0C 01 19");
    // The settings dialog's pin write to the non-volatile copy: pin 0 an output at 1.
    const uint8_t desig[4] = {0, 4, 1, 1}, dirs[4] = {0, 0xFF, 0xFF, 0xFF}, vals[4] = {1, 0xFF, 0xFF, 0xFF};
    mark = sim.Mark();
    ASSERT_EQ(BridgeSetGpSettings(h, 0, desig, dirs, vals), 0);
    // Pin 0 becomes 0x10: designation 0, direction 0 for output, and the value 1 in bit 4.
    EXPECT_EQ(Head(Reports(mark).at(1), 6), "B1 01 10 04 01 01");
    ASSERT_EQ(BridgeSetGpSettings(h, 1, desig, dirs, vals), 0);
    EXPECT_EQ(dev->rtPins[0], 0x10);
    uint8_t levels[4];
    const uint8_t low[4] = {0, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(BridgeSetGpioValues(h, low), 0);
    ASSERT_EQ(BridgeGetGpioValues(h, levels), 0);
    EXPECT_EQ(levels[0], 0);
    // Pin 3 was passed as 0xFF in the last write, so lowering pin 0 must not pull it down.
    EXPECT_EQ(levels[3], 1);
    uint8_t access = 9;
    ASSERT_EQ(BridgeGetAccessControl(h, &access), 0);
    EXPECT_EQ(access, 0);
}

TEST_F(CommandsTest, SpeedNotConfirmedKeepsTheEarlierClock) {
    ASSERT_EQ(BridgeSetSpeed(h, 400000), 0);
    dev->faults.refuseSpeed = true;
    EXPECT_EQ(BridgeSetSpeed(h, 100000), -402);
    EXPECT_EQ(BridgeFindSlot(h)->speedHz, 400000u);
    dev->faults.refuseSpeed = false;
    // The second way to fail: the device gives no answer at all. The code is the same -402, and
    // the stored clock must again stay at the last confirmed speed.
    dev->faults.dropAnswers = 1;
    EXPECT_EQ(BridgeSetSpeed(h, 100000), -402);
    EXPECT_EQ(BridgeFindSlot(h)->speedHz, 400000u);
}

TEST_F(CommandsTest, ResetClosesTheHandleAndTheDeviceComesBack) {
    // The run-time copy is made to differ from the non-volatile one, otherwise the reload checked
    // below could not be seen.
    dev->rt[1] = 0x1F;
    size_t mark = sim.Mark();
    EXPECT_EQ(BridgeReset(h), 0);
    auto reports = Reports(mark);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(Head(reports[0], 5), "51 DF DB DB 00");
    EXPECT_EQ(dev->resets, 1);
    uint8_t levels[4];
    // The reset has already closed the handle and freed its slot, so later calls, BridgeClose
    // included, get -3. A caller has to open the device again instead of closing the old handle.
    EXPECT_EQ(BridgeGetGpioValues(h, levels), -3);
    EXPECT_EQ(BridgeClose(h), -3);
    EXPECT_EQ(dev->rt[1], dev->nv[1]) << "run-time settings reloaded";
    int32_t count = 0;
    // The device is counted again after the reset, and opening it by index gives a handle that
    // works.
    EXPECT_EQ(BridgeGetConnectedDevices(BRIDGE_VENDOR_ID, BRIDGE_PRODUCT_ID, &count), 0);
    EXPECT_EQ(count, 1);
    HANDLE again = BridgeOpenByIndex(BRIDGE_VENDOR_ID, BRIDGE_PRODUCT_ID, 0);
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    EXPECT_EQ(BridgeGetGpioValues(again, levels), 0);
}
