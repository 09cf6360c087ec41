// I2C and SMBus transfers against the simulated bridge: what reaches the bus, the
// reports and delays on the way, budgets, refusals and failures.
#include <windows.h>
#include <process.h>
#include <cstring>
#include <set>
#include <string>
#include <vector>
#include "tests/bridge/sim_fixture.h"

namespace {
// Seven-bit addresses. On the wire they are shifted left with bit 0 as the read flag, so SINK 0x30
// shows as 60 or 61, SMBUS as 44 or 45, EEPROM as A6 for a write and NOBODY as 82 or 83, where no
// target answers.
enum { SINK = 0x30, SMBUS = 0x22, EEPROM = 0x53, NOBODY = 0x41 };

// The i >> 8 term keeps the pattern from repeating every 256 bytes: index 0 gives seed, index 256
// gives seed + 1. A lost or repeated stretch of 256 bytes therefore shows in a compare.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 13 + seed + (i >> 8));
    return v;
}

// What the simulated sink answers at read position i: 3, 10, 17 and so on. The position runs on
// between reads until readCount is set back to 0.
uint8_t SinkByte(uint32_t i) { return uint8_t(i * 7 + 3); }

// The data bytes of one kind that crossed the bus since a point of the log.
std::vector<uint8_t> BusBytes(const SimBridgeDevice *d, size_t from, SimBusEvent::Kind kind) {
    std::vector<uint8_t> out;
    for (size_t i = from; i < d->busLog.size(); ++i)
        if (d->busLog[i].kind == kind)
            out.push_back(d->busLog[i].byte);
    return out;
}
}  // namespace

// Starts from the open device of the base fixture and sets the clock, so a transfer's first report
// is its own and not the clock setting that a fresh device needs.
class TransferTest : public SimBridgeTest {
protected:
    void SetUp() override {
        SimBridgeTest::SetUp();
        SetClock();
    }
};

TEST_F(TransferTest, WritesArriveOnTheBusWithTheirReportsAndDelays) {
    for (uint32_t n : {0u, 1u, 60u, 61u, 120u, 65535u}) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> data = Pattern(n, uint8_t(n));
        dev->sink->written.clear();
        size_t logFrom = dev->busLog.size(), mark = sim.Mark();
        const uint8_t none = 0;
        // An empty vector's data() may be null, so the empty write gets the address of a real
        // byte.
        ASSERT_EQ(BridgeI2cWrite(h, n, SINK, 1, n ? data.data() : &none), 0);
        EXPECT_EQ(dev->sink->written, data);
        EXPECT_EQ(BusBytes(dev, logFrom, SimBusEvent::Write), data);
        // Bus: start, address 0x60 acknowledged, every byte once, stop.
        ASSERT_EQ(dev->busLog.size() - logFrom, n + 3);
        EXPECT_EQ(BusText(dev, logFrom).substr(0, 4), "S 60");
        EXPECT_EQ(dev->busLog.back().kind, SimBusEvent::Stop);
        auto reports = Reports(mark);
        // Rounded up, but never below one: 61 bytes give (61 + 59) / 60 = 2 chunks, 65535 give
        // 1093, and an empty write still sends one report to address the target.
        size_t chunks = n == 0 ? 1 : (n + 59) / 60;
        // Up to 60 bytes a status report follows the only chunk, so 60 and 61 bytes both make two
        // reports, but of different kinds.
        ASSERT_EQ(reports.size(), chunks + (n <= 60 ? 1 : 0));
        char head[16];
        // Every chunk carries the whole length, low byte first, and not what is left: 61 bytes put
        // 90 3D 00 60 at the head of both.
        snprintf(head, sizeof head, "90 %02X %02X 60", n & 0xFF, n >> 8);
        for (size_t c = 0; c < chunks; ++c)
            EXPECT_EQ(Head(reports[c], 4), head);
        if (n <= 60) {
            EXPECT_EQ(Head(reports.back(), 5), "10 00 00 00 00");
        }
        // Every chunk waits the poll delay first (factor 3 at 100 kHz: 15 ms).
        EXPECT_EQ(sim.SleepsSince(mark), std::vector<DWORD>(chunks, 15));
        EXPECT_EQ(sim.trace[mark].kind, SimTraceEntry::Sleep);
    }
}

TEST_F(TransferTest, SecondChunkCarriesOverTheFirstChunksTail) {
    std::vector<uint8_t> data = Pattern(61, 1);
    size_t mark = sim.Mark();
    ASSERT_EQ(BridgeI2cWrite(h, 61, SINK, 1, data.data()), 0);
    auto reports = Reports(mark);
    ASSERT_EQ(reports.size(), 2u) << "no closing status report above 60 bytes";
    EXPECT_EQ(reports[1][4], data[60]);
    // The report buffer is not cleared between chunks: position 5 still holds data[1] and position
    // 63 data[59] from the first chunk. The length in the head keeps these bytes off the bus.
    for (int i = 5; i < 64; ++i)
        EXPECT_EQ(reports[1][i], data[i - 4]) << i;
}

TEST_F(TransferTest, ReadsBringEveryByteWithOnePollDelayPerPoll) {
    for (uint32_t n : {1u, 60u, 61u, 120u, 65535u}) {
        SCOPED_TRACE(n);
        dev->sink->readCount = 0;
        std::vector<uint8_t> buf(n, 0xEE);
        size_t logFrom = dev->busLog.size(), mark = sim.Mark();
        ASSERT_EQ(BridgeI2cRead(h, n, SINK, 1, buf.data()), 0);
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_EQ(buf[i], SinkByte(i)) << i;
        EXPECT_EQ(BusBytes(dev, logFrom, SimBusEvent::Read), buf);
        ASSERT_EQ(dev->busLog.size() - logFrom, n + 3);
        EXPECT_EQ(BusText(dev, logFrom).substr(0, 4), "S 61");
        EXPECT_FALSE(dev->busLog[dev->busLog.size() - 2].ack) << "the master ends with a NACK";
        auto reports = Reports(mark);
        size_t polls = (n + 59) / 60;
        ASSERT_EQ(reports.size(), 1 + polls);
        char head[16];
        snprintf(head, sizeof head, "91 %02X %02X 60", n & 0xFF, n >> 8);
        EXPECT_EQ(Head(reports[0], 4), head);
        // Turns the expected head from 91 into 40, since a poll repeats the length and address of
        // the read command.
        head[0] = '4';
        head[1] = '0';
        for (size_t p = 1; p < reports.size(); ++p)
            EXPECT_EQ(Head(reports[p], 4), head);
        EXPECT_EQ(sim.trace[mark].kind, SimTraceEntry::Report) << "the read command goes without delay";
        EXPECT_EQ(sim.SleepsSince(mark), std::vector<DWORD>(polls, 15));
    }
}

TEST_F(TransferTest, AddressBytesInBothModes) {
    const uint8_t one = 1;
    uint8_t b;
    // The head is the start of the first report and the wire the start of the bus traffic. They
    // differ for the 7-bit read: the report carries 60 and the bridge itself sets the read bit,
    // giving 61.
    const struct {
        const char *what;
        std::function<int()> call;
        std::string head;
        std::string wire;
    } cases[] = {
        {"7-bit write", [&] { return BridgeI2cWrite(h, 1, SINK, 1, &one); }, "90 01 00 60", "S 60"},
        {"8-bit write clears bit 0", [&] { return BridgeI2cWrite(h, 1, 0x61, 0, &one); }, "90 01 00 60", "S 60"},
        {"7-bit read sends bit 0 clear", [&] { return BridgeI2cRead(h, 1, SINK, 1, &b); }, "91 01 00 60", "S 61"},
        {"8-bit read sets bit 0", [&] { return BridgeI2cRead(h, 1, 0x60, 0, &b); }, "91 01 00 61", "S 61"},
        {"SMBus read sets bit 0 in its read", [&] { return BridgeSmbusReceiveByte(h, SMBUS, 1, 0, &b); }, "91 01 00 45",
         "S 45"},
    };
    for (const auto &c : cases) {
        size_t logFrom = dev->busLog.size(), mark = sim.Mark();
        EXPECT_EQ(c.call(), 0) << c.what;
        EXPECT_EQ(Head(Reports(mark)[0], 4), c.head) << c.what;
        EXPECT_EQ(BusText(dev, logFrom).substr(0, 4), c.wire) << c.what;
    }
}

TEST_F(TransferTest, FirstTransferOnAFreshDeviceSetsTheDefaultClock) {
    // A close clears the slot's speed, so the reopened device has no clock setting and the next
    // transfer must send one first.
    ASSERT_EQ(BridgeClose(h), 0);
    h = BridgeOpenByIndex(BRIDGE_VENDOR_ID, BRIDGE_PRODUCT_ID, 0);
    const uint8_t one = 1;
    size_t mark = sim.Mark();
    ASSERT_EQ(BridgeI2cWrite(h, 1, SINK, 1, &one), 0);
    EXPECT_EQ(Head(Reports(mark)[0], 5), "10 00 00 20 75");
    EXPECT_EQ(Reports(mark).size(), 3u);
    EXPECT_EQ(BridgeFindSlot(h)->speedHz, 100000u);

    ASSERT_EQ(BridgeClose(h), 0);
    h = BridgeOpenByIndex(BRIDGE_VENDOR_ID, BRIDGE_PRODUCT_ID, 0);
    dev->faults.refuseSpeed = true;
    mark = sim.Mark();
    uint8_t b;
    // A refused clock ends the read with -402 before its command goes out; the one report counted
    // below is the clock setting.
    EXPECT_EQ(BridgeI2cRead(h, 1, SINK, 1, &b), -402);
    EXPECT_EQ(Reports(mark).size(), 1u);
    // The delay follows the clock and the factor: factor 10 at 400 kHz waits 12 ms.
    dev->faults.refuseSpeed = false;
    ASSERT_EQ(BridgeSetSpeed(h, 400000), 0);
    ASSERT_EQ(BridgeSetAdvancedCommParams(h, 10, 5), 0);
    mark = sim.Mark();
    ASSERT_EQ(BridgeI2cRead(h, 1, SINK, 1, &b), 0);
    // The delays checked in these tests fit factor * 500000 / clock in ms, rounded down: 3 at
    // 100000 gives 15, and 10 at 400000 gives 12.5 and so 12.
    EXPECT_EQ(sim.SleepsSince(mark), std::vector<DWORD>{12});
}

TEST_F(TransferTest, WriteBudgetIsSpentAcrossChunksReadBudgetRefills) {
    std::vector<uint8_t> data = Pattern(300, 9);
    // In the plan r refuses a chunk and a accepts it. The retry count is 5 and 300 bytes are five
    // chunks, so four refusals leave one unit to finish with.
    dev->faults.writePlan = {'r', 'a', 'r', 'a', 'r', 'a', 'r', 'a', 'a'};
    ASSERT_EQ(BridgeI2cWrite(h, 300, SINK, 1, data.data()), 0) << "four refusals in five";
    EXPECT_EQ(dev->sink->written, data) << "a refused chunk is sent again, once";
    // No single chunk is refused more than once, yet the fifth refusal ends the write: there is
    // one budget for the whole transfer.
    dev->faults.writePlan = {'r', 'a', 'r', 'a', 'r', 'a', 'r', 'a', 'r'};
    EXPECT_EQ(BridgeI2cWrite(h, 300, SINK, 1, data.data()), -408) << "the fifth refusal";
    // The failed write left its transfer half done on the bridge; without the cancel the next case
    // would not start from idle.
    BridgeI2cCancelCurrentTransfer(h);

    std::vector<uint8_t> buf(180);
    // Here n is a not-ready poll and d one with data. Twelve not-ready answers exceed the budget
    // of five, but no more than four come in a row, and each answer with data fills it up again.
    dev->faults.pollPlan = {'n', 'n', 'n', 'n', 'd', 'n', 'n', 'n', 'n', 'd', 'n', 'n', 'n', 'n', 'd'};
    EXPECT_EQ(BridgeI2cRead(h, 180, SINK, 1, buf.data()), 0);
    dev->faults.pollPlan = {'d', 'n', 'n', 'n', 'n', 'n'};
    EXPECT_EQ(BridgeI2cRead(h, 180, SINK, 1, buf.data()), -408);
    BridgeI2cCancelCurrentTransfer(h);

    // No budget at all: a short write sends only the closing status report.
    ASSERT_EQ(BridgeSetAdvancedCommParams(h, 3, 0), 0);
    size_t mark = sim.Mark();
    EXPECT_EQ(BridgeI2cWrite(h, 10, SINK, 1, data.data()), -408);
    auto reports = Reports(mark);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0][0], 0x10);
}

TEST_F(TransferTest, AddressNotAcknowledgedIsCancelled) {
    const uint8_t none = 0;
    std::vector<uint8_t> data = Pattern(61, 2);
    uint8_t buf[4];
    // The heads list every report of a transfer to 0x41, seen as 82. The missing acknowledge is
    // learned from the closing status of an empty write, from the second chunk's answer at 61
    // bytes, from the first poll of a read and from the command's own answer in the SMBus case;
    // each then ends with the cancel 10 00 10.
    const struct {
        const char *what;
        std::function<int()> call;
        std::vector<std::string> heads;
    } cases[] = {
        {"empty write",
         [&] { return BridgeI2cWrite(h, 0, NOBODY, 1, &none); },
         {"90 00 00 82", "10 00 00 00 00", "10 00 10"}},
        {"61-byte write",
         [&] { return BridgeI2cWrite(h, 61, NOBODY, 1, data.data()); },
         {"90 3D 00 82", "90 3D 00 82", "10 00 10"}},
        {"read", [&] { return BridgeI2cRead(h, 4, NOBODY, 1, buf); }, {"91 04 00 82", "40 04 00 82", "10 00 10"}},
        {"SMBus read byte",
         [&] { return BridgeSmbusReadByte(h, NOBODY, 1, 0, 1, buf); },
         {"94 01 00 82 01", "10 00 10"}},
    };
    for (const auto &c : cases) {
        size_t logFrom = dev->busLog.size(), mark = sim.Mark();
        EXPECT_EQ(c.call(), -407) << c.what;
        auto reports = Reports(mark);
        ASSERT_EQ(reports.size(), c.heads.size()) << c.what;
        // Each listed byte takes two digits and a space, but the last has no space, so 10 00 10
        // compares (8 + 1) / 3 = 3 bytes.
        for (size_t i = 0; i < reports.size(); ++i)
            EXPECT_EQ(Head(reports[i], (c.heads[i].size() + 1) / 3), c.heads[i]) << c.what;
        std::string wire = BusText(dev, logFrom);
        // The tilde marks an address nobody acknowledged. Of these cases only the 91 command puts
        // the read bit on the first address byte; the SMBus read begins by writing its command, so
        // it shows 82.
        EXPECT_EQ(wire.substr(0, 6), c.heads[0][0] == '9' && c.heads[0][1] == '1' ? "S 83~ " : "S 82~ ") << c.what;
        EXPECT_EQ(wire.back(), 'P') << c.what << ": the cancel stops the bus";
        EXPECT_EQ(dev->engine, SimBridgeDevice::Idle) << c.what;
    }
    EXPECT_EQ(BridgeI2cCancelCurrentTransfer(h), -411) << "nothing left to cancel";
}

TEST_F(TransferTest, BusyBusStatesAndReadErrors) {
    const uint8_t one = 1;
    uint8_t b, buf[120];
    // The same busy bridge is answered in two ways: the I2C read gives up with -405, while the
    // others return -408, the code of a spent budget.
    for (uint8_t state : {0x12, 0x17, 0x23, 0x44, 0x52, 0x62}) {
        dev->faults.busyState = state;
        EXPECT_EQ(BridgeI2cWrite(h, 1, SINK, 1, &one), -408) << int(state);
        EXPECT_EQ(BridgeI2cRead(h, 1, SINK, 1, &b), -405) << int(state);
        EXPECT_EQ(BridgeSmbusReadWord(h, SMBUS, 1, 0, 0x50, buf), -408) << int(state);
        EXPECT_EQ(BridgeSmbusBlockRead(h, SMBUS, 1, 0, 0x90, 4, buf), -408) << int(state);
        EXPECT_EQ(BridgeI2cCancelCurrentTransfer(h), 0);
    }
    dev->faults.pollPlan = {'e'};
    EXPECT_EQ(BridgeI2cRead(h, 4, SINK, 1, buf), -406);
    BridgeI2cCancelCurrentTransfer(h);
    dev->faults.pollPlan = {'o'};
    EXPECT_EQ(BridgeI2cRead(h, 4, SINK, 1, buf), -409) << "a count above 60 cannot lie in the answer";
    BridgeI2cCancelCurrentTransfer(h);
    dev->faults.maxPerPoll = 3;
    dev->faults.pollPlan = {'d', 'o'};
    EXPECT_EQ(BridgeI2cRead(h, 4, SINK, 1, buf), -409);
    BridgeI2cCancelCurrentTransfer(h);
    dev->faults.maxPerPoll = 60;

    // A zero count ends the read with success, the buffer filled as far as data came.
    memset(buf, 0xEE, sizeof buf);
    dev->sink->readCount = 0;
    // The d brings 60 of the 120 bytes and the z a zero count. The status is still 0, so a caller
    // cannot tell from it how much arrived.
    dev->faults.pollPlan = {'d', 'z'};
    EXPECT_EQ(BridgeI2cRead(h, 120, SINK, 1, buf), 0);
    EXPECT_EQ(buf[59], SinkByte(59));
    EXPECT_EQ(buf[60], 0xEE);
    EXPECT_EQ(buf[119], 0xEE);
}

// Each fault ends its transfer with one of its failure codes; a garbled answer may also
// read as an accepted step (the protocol cannot tell noise from a status), and then the
// transfer must really have happened as asked. Either way the next transfer works.
TEST_F(TransferTest, FailuresLeaveTheLibraryUsable) {
    std::vector<uint8_t> data = Pattern(200, 4), buf(200);
    // The codes are the results allowed for a fault. More than one is listed where the fault alone
    // does not fix the outcome, as with garbled answers.
    const struct {
        const char *what;
        SimFaults faults;
        bool read;
        std::vector<int> codes;
    } cases[] = {
        {"write answer lost",
         [] {
             SimFaults f;
             f.dropAnswers = 1;
             return f;
         }(),
         false,
         {-2}},
        {"write answer late",
         [] {
             SimFaults f;
             f.lateAnswers = 1;
             return f;
         }(),
         false,
         {-2}},
        {"write never taken",
         [] {
             SimFaults f;
             f.stallWrites = 2;
             return f;
         }(),
         false,
         {-2}},
        {"poll answer lost",
         [] {
             SimFaults f;
             f.pollPlan = {'d'};
             f.dropAnswers = 2;
             return f;
         }(),
         true,
         {-103, -408}},
        {"read command garbage",
         [] {
             SimFaults f;
             f.garbageAnswers = 1;
             return f;
         }(),
         true,
         {-405, -406, -407, -408, -409}},
        {"write answer garbage",
         [] {
             SimFaults f;
             f.garbageAnswers = 1;
             return f;
         }(),
         false,
         {-2, -407, -408}},
    };
    for (const auto &c : cases) {
        dev->faults = c.faults;
        dev->sink->written.clear();
        std::fill(buf.begin(), buf.end(), 0xEE);
        int r = c.read ? BridgeI2cRead(h, 200, SINK, 1, buf.data()) : BridgeI2cWrite(h, 200, SINK, 1, data.data());
        bool expected = false;
        for (int code : c.codes)
            expected |= r == code;
        // A garbled answer may pass for success. That is accepted only if all 200 bytes are right,
        // on the sink for a write or in buf for a read.
        if (r == 0 && c.faults.garbageAnswers) {
            std::vector<uint8_t> sinkBytes(200);
            for (int i = 0; i < 200; ++i)
                sinkBytes[i] = SinkByte(i);
            expected = c.read ? buf == sinkBytes : dev->sink->written == data;
        }
        EXPECT_TRUE(expected) << c.what << " gave " << r << " with " << dev->sink->written.size() << " bytes written";
        // The faults go first, or they could spoil the cancel itself. The cancel's result is
        // ignored, because a case may leave nothing to cancel.
        dev->faults = SimFaults();
        BridgeI2cCancelCurrentTransfer(h);
        dev->sink->written.clear();
        EXPECT_EQ(BridgeI2cWrite(h, 200, SINK, 1, data.data()), 0) << c.what;
        EXPECT_EQ(dev->sink->written, data) << c.what;
    }
}

TEST_F(TransferTest, EepromPagesAndWriteCycle) {
    std::vector<uint8_t> page(66);
    page[0] = 0x00;
    page[1] = 0x50;  // mid-page: the chip wraps inside page 1
    for (int i = 0; i < 64; ++i)
        page[2 + i] = uint8_t(0x80 + i);
    ASSERT_EQ(BridgeI2cWrite(h, 66, EEPROM, 1, page.data()), 0);
    // From 0x50 to the end of the page at 0x7F there is room for 48 bytes; the other 16 wrap to
    // 0x40, and 0x80 in the next page keeps its 0xFF.
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(dev->eeprom->mem[0x50 + i], 0x80 + i);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(dev->eeprom->mem[0x40 + i], 0x80 + 48 + i);
    EXPECT_EQ(dev->eeprom->mem[0x80], 0xFF);
    // At 100 kHz the poll delay outlasts the write cycle: read back at once.
    const uint8_t at[2] = {0x00, 0x40};
    ASSERT_EQ(BridgeI2cWrite(h, 2, EEPROM, 1, at), 0);
    uint8_t back[64];
    ASSERT_EQ(BridgeI2cRead(h, 64, EEPROM, 1, back), 0);
    // Read from the page start, so the wrapped tail comes first: back[0] is byte 48 of the data
    // and back[16], at 0x50, is byte 0.
    EXPECT_EQ(back[0], 0x80 + 48);
    EXPECT_EQ(back[16], 0x80);

    // With a 1 ms delay the chip is still writing and does not acknowledge.
    ASSERT_EQ(BridgeSetSpeed(h, 400000), 0);
    ASSERT_EQ(BridgeSetAdvancedCommParams(h, 1, 5), 0);
    ASSERT_EQ(BridgeI2cWrite(h, 66, EEPROM, 1, page.data()), 0);
    EXPECT_EQ(BridgeI2cWrite(h, 2, EEPROM, 1, at), -407);
    sim.clockMs += 10;
    EXPECT_EQ(BridgeI2cWrite(h, 2, EEPROM, 1, at), 0);
    // Two page writes, and no cycle for the three writes that carried only an address.
    EXPECT_EQ(dev->eeprom->writeCycles, 2);
}

// Acknowledge polling: an empty write and a cancel, whatever the answer.
TEST_F(TransferTest, AddressProbeTellsAcknowledgeFromNone) {
    size_t logFrom = dev->busLog.size(), mark = sim.Mark();
    EXPECT_EQ(BridgeI2cProbeAddress(h, EEPROM, 1), 0);
    EXPECT_EQ(BusText(dev, logFrom), "S A6 P");
    auto reports = Reports(mark);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(Head(reports[0], 4), "90 00 00 A6");
    EXPECT_EQ(Head(reports[1], 3), "10 00 10");
    EXPECT_TRUE(sim.SleepsSince(mark).empty()) << "a probe waits for nothing";

    logFrom = dev->busLog.size();
    EXPECT_EQ(BridgeI2cProbeAddress(h, NOBODY, 1), -407);
    EXPECT_EQ(BusText(dev, logFrom), "S 82~ P");
    EXPECT_EQ(dev->engine, SimBridgeDevice::Idle);

    // During a write cycle the chip does not answer; afterwards it does. A probe starts
    // no write cycle of its own.
    std::vector<uint8_t> page(66, 0x11);
    ASSERT_EQ(BridgeI2cWrite(h, 66, EEPROM, 1, page.data()), 0);
    EXPECT_EQ(BridgeI2cProbeAddress(h, EEPROM, 1), -407);
    sim.clockMs += 5;
    EXPECT_EQ(BridgeI2cProbeAddress(h, EEPROM, 1), 0);
    EXPECT_EQ(BridgeI2cProbeAddress(h, EEPROM, 1), 0);
    EXPECT_EQ(dev->eeprom->writeCycles, 1);
    EXPECT_EQ(BridgeI2cProbeAddress(h, 0x80, 1), -404);
}

namespace {
// At namespace scope because the stop check is a plain function and can capture nothing. A test
// sets it from its report hook and must clear it before the next transfer, which would otherwise
// end too.
volatile bool stopNow = false;
bool StopNow() { return stopNow; }
}  // namespace

// A caller told to stop ends its transfer at the next chunk or poll, with a cancel that
// leaves the bus idle.
TEST_F(TransferTest, TransfersEndAtTheirNextReportWhenTheCallerStops) {
    std::vector<uint8_t> data = Pattern(65535, 3), buf(65535);
    BridgeSetTransferStopCheck(StopNow);
    int reports = 0;
    // Counts data chunks and polls but not the read command 91, so write and read are both stopped
    // on their fifth data report out of 1093.
    dev->beforeReport = [&](const uint8_t *cmd) {
        if ((cmd[0] == 0x90 || cmd[0] == 0x40) && ++reports == 5)
            stopNow = true;
    };
    for (bool read : {false, true}) {
        SCOPED_TRACE(read ? "read" : "write");
        stopNow = false;
        reports = 0;
        size_t mark = sim.Mark();
        int r = read ? BridgeI2cRead(h, 65535, SINK, 1, buf.data()) : BridgeI2cWrite(h, 65535, SINK, 1, data.data());
        EXPECT_EQ(r, -408);
        auto sent = Reports(mark);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(Head(sent.back(), 3), "10 00 10") << "the transfer is cancelled";
        // A read makes the command, five polls and the cancel, seven in all, and a write six; 8
        // leaves room for one more.
        EXPECT_LE(sent.size(), 8u);
        EXPECT_EQ(dev->engine, SimBridgeDevice::Idle);
        EXPECT_EQ(dev->busLog.back().kind, SimBusEvent::Stop);
    }
    // A long poll delay is not slept out either.
    stopNow = false;
    reports = 0;
    ASSERT_EQ(BridgeSetAdvancedCommParams(h, 255, 5), 0);
    ASSERT_EQ(BridgeSetSpeed(h, 46875), 0);
    dev->beforeReport = [&](const uint8_t *cmd) {
        if (cmd[0] == 0x40)
            stopNow = true;
    };
    size_t mark = sim.Mark();
    // The stop is raised inside the first poll, after its delay was already slept; the second
    // delay is the one that must be cut short.
    EXPECT_EQ(BridgeI2cRead(h, 200, SINK, 1, buf.data()), -408);
    DWORD slept = 0;
    for (DWORD ms : sim.SleepsSince(mark))
        slept += ms;
    EXPECT_LE(slept, 2720u + 100u) << "one delay of 2720 ms, then at most one piece of the next";
    dev->beforeReport = nullptr;
    // The check belongs to the library and not to this test, so it has to be taken out here; the
    // last read shows that nothing of the stop remains.
    BridgeSetTransferStopCheck(nullptr);
    stopNow = false;
    EXPECT_EQ(BridgeI2cRead(h, 4, SINK, 1, buf.data()), 0);
}

namespace {
// A check that stands for a caller that keeps answering while the library waits: the
// messages it handles may call the library again on the same thread (a callback).
struct NestedRead {
    BridgeSim *sim = nullptr;
    HANDLE device = nullptr;
    HANDLE release = nullptr;  // set before the read (a thread that holds the lock lets go)
    // Set by the first check, so that checks made during the nested read itself do not start
    // another one.
    volatile LONG made = 0;
    // Starts at 1, a value no test expects, so a read that never ran cannot pass for one that
    // succeeded.
    int status = 1;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(4);
    size_t reportsBefore = 0, reportsAfter = 0;
};
NestedRead nested;

bool ReadOnceFromTheCheck() {
    if (InterlockedExchange(&nested.made, 1))
        return false;
    if (nested.release)
        SetEvent(nested.release);
    // Counted over the whole trace just before and just after the nested read, so reports of the
    // transfer around it do not enter the difference.
    nested.reportsBefore = nested.sim->ReportsSince(0).size();
    nested.status = BridgeI2cRead(nested.device, 4, SINK, 1, nested.bytes.data());
    nested.reportsAfter = nested.sim->ReportsSince(0).size();
    return false;
}

struct LibraryLocker {
    HANDLE locked, release;
};
unsigned __stdcall LockTheLibrary(void *arg) {
    LibraryLocker *locker = static_cast<LibraryLocker *>(arg);
    BridgeLock();
    SetEvent(locker->locked);
    // The limit of 5 seconds ends the hold even if the check is never made, so the test fails
    // instead of hanging.
    WaitForSingleObject(locker->release, 5000);
    BridgeUnlock();
    return 0;
}
}  // namespace

// A call of the library that the check lets in on the thread of a transfer under way
// (a callback that a long transfer on the GUI thread lets run) exchanges no report and
// answers -405; the transfer under it goes on undisturbed.
TEST_F(TransferTest, ACallLetInDuringATransferIsRefusedAndTheTransferGoesOn) {
    nested = NestedRead();
    nested.sim = &sim;
    nested.device = h;
    BridgeSetTransferStopCheck(ReadOnceFromTheCheck);
    dev->sink->readCount = 0;
    std::vector<uint8_t> buf(200);
    EXPECT_EQ(BridgeI2cRead(h, 200, SINK, 1, buf.data()), 0);
    // Taken out before the first ASSERT, which leaves the function at once when it fails and would
    // leave the check installed.
    BridgeSetTransferStopCheck(nullptr);
    ASSERT_TRUE(nested.made);
    EXPECT_EQ(nested.status, -405);
    EXPECT_EQ(nested.reportsAfter, nested.reportsBefore) << "the nested call reached the bridge";
    // An unbroken run from SinkByte(0) also shows that the nested read took no byte from the sink.
    for (uint32_t i = 0; i < 200; ++i)
        ASSERT_EQ(buf[i], SinkByte(i)) << i;
    EXPECT_EQ(dev->engine, SimBridgeDevice::Idle);
}

// A thread that waits for the library's lock makes the check meanwhile. A call that the
// check lets in on that thread cannot queue behind the thread's own turn: it is served
// in that turn, and the waiting call follows it.
TEST_F(TransferTest, ACallLetInDuringALockWaitIsServedInThatThreadsTurn) {
    LibraryLocker locker{CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE holder = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, LockTheLibrary, &locker, 0, nullptr));
    // Only once the other thread holds the lock is the GPIO call below certain to wait for it and
    // so to make the check.
    ASSERT_EQ(WaitForSingleObject(locker.locked, 5000), WAIT_OBJECT_0);
    nested = NestedRead();
    nested.sim = &sim;
    nested.device = h;
    nested.release = locker.release;
    BridgeSetTransferStopCheck(ReadOnceFromTheCheck);
    uint8_t levels[4] = {};
    dev->sink->readCount = 0;
    size_t mark = sim.Mark();
    EXPECT_EQ(BridgeGetGpioValues(h, levels), 0);
    BridgeSetTransferStopCheck(nullptr);
    ASSERT_EQ(WaitForSingleObject(holder, 10000), WAIT_OBJECT_0);
    CloseHandle(holder);
    CloseHandle(locker.locked);
    CloseHandle(locker.release);
    ASSERT_TRUE(nested.made) << "the wait for the lock made no check";
    EXPECT_EQ(nested.status, 0);
    EXPECT_EQ(nested.bytes, (std::vector<uint8_t>{SinkByte(0), SinkByte(1), SinkByte(2), SinkByte(3)}));
    auto reports = Reports(mark);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports[0][0], 0x91) << "the nested read came first";
}

// Gives the SMBus target known contents for the reads. A word is stored at its command less 0x40,
// so words[0x10] answers command 0x50 and words[0x11] takes command 0x51; 0xBEEF travels low byte
// first, as EF BE.
class SmbusTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        dev->smbus->regs[0x10] = 0x3C;
        dev->smbus->words[0x10] = 0xBEEF;  // command 0x50
        dev->smbus->blocks[0x90] = {1, 2, 3, 4};
        dev->smbus->lastSent = 0xC5;
    }
};

// Each transfer with and without PEC: the bytes on the bus, the values, the target's view.
TEST_F(SmbusTest, EveryTransferWithAndWithoutPec) {
    uint8_t b = 0, word[2] = {0, 0}, block[6] = {0};
    const uint8_t w34[2] = {0x34, 0x12}, data[3] = {7, 8, 9};
    SimSmbusTarget *t = dev->smbus;
    const struct {
        const char *what;
        // Takes the PEC flag, so one entry serves both runs. In the bus text an r stands before a
        // byte read from the target, and Sr is the repeated start.
        std::function<int(uint8_t)> call;
        std::string wire;  // without PEC
        std::function<bool()> check;
    } cases[] = {
        {"send byte", [&](uint8_t pec) { return BridgeSmbusSendByte(h, SMBUS, 1, pec, 0xC7); }, "S 44 C7 P",
         [&] { return t->lastSent == 0xC7; }},
        {"write byte", [&](uint8_t pec) { return BridgeSmbusWriteByte(h, SMBUS, 1, pec, 0x11, 0x99); }, "S 44 11 99 P",
         [&] { return t->regs[0x11] == 0x99; }},
        {"write word", [&](uint8_t pec) { return BridgeSmbusWriteWord(h, SMBUS, 1, pec, 0x51, w34); },
         "S 44 51 34 12 P", [&] { return t->words[0x11] == 0x1234; }},
        {"block write", [&](uint8_t pec) { return BridgeSmbusBlockWrite(h, SMBUS, 1, pec, 0x91, 3, data); },
         "S 44 91 03 07 08 09 P",
         [&] {
             return t->blocks[0x91] == std::vector<uint8_t>{7, 8, 9};
         }},
        {"receive byte",
         [&](uint8_t pec) {
             // The send-byte case has changed this to 0xC7, so the expected answer is put back.
             t->lastSent = 0xC5;
             b = 0;
             return BridgeSmbusReceiveByte(h, SMBUS, 1, pec, &b);
         },
         "S 45 rC5 P", [&] { return b == 0xC5; }},
        {"read byte",
         [&](uint8_t pec) {
             b = 0;
             return BridgeSmbusReadByte(h, SMBUS, 1, pec, 0x10, &b);
         },
         "S 44 10 Sr 45 r3C P", [&] { return b == 0x3C; }},
        {"read word",
         [&](uint8_t pec) {
             word[0] = word[1] = 0;
             return BridgeSmbusReadWord(h, SMBUS, 1, pec, 0x50, word);
         },
         "S 44 50 Sr 45 rEF rBE P", [&] { return word[0] == 0xEF && word[1] == 0xBE; }},
        {"block read",
         [&](uint8_t pec) {
             memset(block, 0, 6);
             return BridgeSmbusBlockRead(h, SMBUS, 1, pec, 0x90, 4, block);
         },
         "S 44 90 Sr 45 r04 r01 r02 r03 r04 P",
         [&] { return block[0] == 1 && block[1] == 2 && block[2] == 3 && block[3] == 4; }},
    };
    for (const auto &c : cases) {
        for (uint8_t pec : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (pec ? " with PEC" : ""));
            // Both runs write the same values, so the second check would pass on what the first
            // run left. The rise of this counter proves that the target took each write.
            int committed = t->committed;
            size_t logFrom = dev->busLog.size();
            ASSERT_EQ(c.call(pec), 0);
            EXPECT_TRUE(c.check());
            std::string wire = BusText(dev, logFrom);
            // The text ends in a space and P. Searching from size - 3 skips that space and finds
            // the one before the PEC: in the 12 characters of S 44 C7 xx P the search from 9 stops
            // at 7, which leaves S 44 C7.
            if (pec) {
                // One more byte, the PEC, just before the stop.
                size_t cut = wire.rfind(' ', wire.size() - 3);
                wire = wire.substr(0, cut) + " P";
            }
            EXPECT_EQ(wire, c.wire);
            std::string what = c.what;
            if (what.find("write") != std::string::npos || what == "send byte") {
                EXPECT_EQ(t->committed, committed + 1) << "the target took the write";
            }
        }
    }
    EXPECT_EQ(t->pecErrors, 0);
    EXPECT_EQ(t->malformed, 0);
    // With PEC the block buffer carries the PEC after the data.
    const uint8_t covered[] = {0x44, 0x90, 0x45, 4, 1, 2, 3, 4};
    // The last run was the block read with PEC, so block still holds its answer. The PEC covers
    // both address bytes, the command and the count as well as the data, and the caller's buffer
    // needs one byte more than the count to take it.
    EXPECT_EQ(block[4], ComputeSmbusPec(covered, sizeof covered));
    // Eight-bit addressing names the same target.
    ASSERT_EQ(BridgeSmbusReadByte(h, 0x44, 0, 0, 0x10, &b), 0);
    EXPECT_EQ(b, 0x3C);
}

TEST_F(SmbusTest, CorruptPecAndWrongBlockCounts) {
    uint8_t b, word[2], block[8];
    dev->smbus->corruptPec = true;
    EXPECT_EQ(BridgeSmbusReceiveByte(h, SMBUS, 1, 1, &b), -413);
    EXPECT_EQ(BridgeSmbusReadByte(h, SMBUS, 1, 1, 0x10, &b), -413);
    EXPECT_EQ(BridgeSmbusReadWord(h, SMBUS, 1, 1, 0x50, word), -413);
    EXPECT_EQ(BridgeSmbusBlockRead(h, SMBUS, 1, 1, 0x90, 4, block), -413);
    EXPECT_EQ(BridgeSmbusReadByte(h, SMBUS, 1, 0, 0x10, &b), 0) << "without PEC nothing is checked";
    dev->smbus->corruptPec = false;

    EXPECT_EQ(BridgeSmbusBlockRead(h, SMBUS, 1, 0, 0x90, 3, block), -414);
    BridgeI2cCancelCurrentTransfer(h);
    EXPECT_EQ(BridgeSmbusBlockRead(h, SMBUS, 1, 0, 0x90, 5, block), -414);
    BridgeI2cCancelCurrentTransfer(h);
    // A wrong count with PEC on gives -414 and not -413: the count is judged before the PEC.
    dev->smbus->blockCountSkew = 1;
    EXPECT_EQ(BridgeSmbusBlockRead(h, SMBUS, 1, 1, 0x90, 4, block), -414);
    BridgeI2cCancelCurrentTransfer(h);
}

// The block read checks the slave's count byte on the first answer before that
// answer's size: a faulty bridge's over-long first answer with a wrong count is a
// count mismatch, with the right count too many bytes.
TEST_F(SmbusTest, BlockCountIsCheckedBeforeTheAnswersSize) {
    uint8_t block[8];
    for (int skew : {1, 0}) {
        dev->smbus->blockCountSkew = skew;
        dev->faults.overlongPolls = 1;
        EXPECT_EQ(BridgeSmbusBlockRead(h, SMBUS, 1, 0, 0x90, 4, block), skew ? -414 : -409) << skew;
        BridgeI2cCancelCurrentTransfer(h);
    }
}

// The budget taken at the start of an SMBus read is spent by refused commands and then
// by not-ready polls; it is not taken afresh between the two.
TEST_F(SmbusTest, RefusedCommandsAndNotReadyPollsShareOneBudget) {
    uint8_t b, word[2], block[6];
    const struct {
        const char *what;
        std::function<int()> call;
    } reads[] = {
        {"read byte", [&] { return BridgeSmbusReadByte(h, SMBUS, 1, 0, 0x10, &b); }},
        {"read word", [&] { return BridgeSmbusReadWord(h, SMBUS, 1, 0, 0x50, word); }},
        {"block read", [&] { return BridgeSmbusBlockRead(h, SMBUS, 1, 0, 0x90, 4, block); }},
    };
    for (const auto &c : reads) {
        // retryCount 5: one refusal leaves four units for the polls.
        dev->faults.refuseCommandCodes = 1;
        dev->faults.notReadyPolls = 3;
        // One refusal and three not-ready polls spend four of the five units; with a fourth such
        // poll, as below, nothing is left. Polls with a budget of their own would let that one
        // through.
        EXPECT_EQ(c.call(), 0) << c.what;
        dev->faults.refuseCommandCodes = 1;
        dev->faults.notReadyPolls = 4;
        EXPECT_EQ(c.call(), -408) << c.what;
        dev->faults = SimFaults();
        BridgeI2cCancelCurrentTransfer(h);
    }
}

TEST_F(SmbusTest, ReadsGatherBytesAcrossAnswersAndResendRefusedCommands) {
    uint8_t b = 0, word[2] = {0, 0}, block[6];
    dev->faults.maxPerPoll = 1;
    for (uint8_t pec : {0, 1}) {
        size_t mark = sim.Mark();
        ASSERT_EQ(BridgeSmbusReadWord(h, SMBUS, 1, pec, 0x50, word), 0);
        EXPECT_EQ(word[0], 0xEF);
        EXPECT_EQ(word[1], 0xBE);
        // The first 2 stands for the commands 94 and 93, the second for the two data bytes; the
        // PEC takes one more poll.
        EXPECT_EQ(Reports(mark).size(), 2u + 2 + pec) << "one poll per byte";
        ASSERT_EQ(BridgeSmbusBlockRead(h, SMBUS, 1, pec, 0x90, 4, block), 0);
        EXPECT_EQ(block[3], 4);
    }
    dev->faults.maxPerPoll = 60;

    // A refused write-without-stop is sent again, never skipped.
    for (int which = 0; which < 3; ++which) {
        dev->faults.refuseCommandCodes = 2;
        size_t logFrom = dev->busLog.size(), mark = sim.Mark();
        int r = which == 0   ? BridgeSmbusReadByte(h, SMBUS, 1, 1, 0x10, &b)
                : which == 1 ? BridgeSmbusReadWord(h, SMBUS, 1, 1, 0x50, word)
                             : BridgeSmbusBlockRead(h, SMBUS, 1, 1, 0x90, 4, block);
        EXPECT_EQ(r, 0) << which;
        // Three tries of 94, the last accepted, and only then 93. Sending 93 after a refused 94
        // would read without having named the register.
        auto reports = Reports(mark);
        EXPECT_EQ(reports[0][0], 0x94);
        EXPECT_EQ(reports[1][0], 0x94);
        EXPECT_EQ(reports[2][0], 0x94);
        EXPECT_EQ(reports[3][0], 0x93);
        // The refused tries leave nothing on the bus: the eleven characters compared hold one
        // start, the address, the command and the repeated start.
        EXPECT_EQ(BusText(dev, logFrom).substr(0, 11), which == 0   ? "S 44 10 Sr "
                                                       : which == 1 ? "S 44 50 Sr "
                                                                    : "S 44 90 Sr ");
    }
    EXPECT_EQ(b, 0x3C);
    dev->faults.refuseCommandCodes = 5;
    EXPECT_EQ(BridgeSmbusReadByte(h, SMBUS, 1, 0, 0x10, &b), -408) << "the budget runs out";
    dev->faults.refuseCommandCodes = 0;
    ASSERT_EQ(BridgeSetAdvancedCommParams(h, 3, 0), 0);
    size_t mark = sim.Mark();
    EXPECT_EQ(BridgeSmbusReadByte(h, SMBUS, 1, 0, 0x10, &b), -408);
    EXPECT_EQ(BridgeSmbusBlockRead(h, SMBUS, 1, 0, 0x90, 4, block), -408);
    EXPECT_EQ(Reports(mark).size(), 0u) << "no budget: nothing sent";
}

// Data that ends early with a zero count: fine without PEC, a PEC failure with it.
TEST_F(SmbusTest, EarlyEndOfData) {
    uint8_t b = 0x77, word[2] = {0x77, 0x77}, block[6];
    dev->faults.pollPlan = {'z'};
    EXPECT_EQ(BridgeSmbusReadByte(h, SMBUS, 1, 0, 0x10, &b), 0);
    // The call succeeded without bringing a byte, so the status alone does not tell that b is new.
    EXPECT_EQ(b, 0x77);
    dev->faults.pollPlan = {'z'};
    EXPECT_EQ(BridgeSmbusReadByte(h, SMBUS, 1, 1, 0x10, &b), -413);
    dev->faults.maxPerPoll = 2;
    // With two bytes per answer, d brings the whole word and z ends the data where the PEC was
    // due. The word is not handed over: the caller's 0x77 stays.
    dev->faults.pollPlan = {'d', 'z'};
    EXPECT_EQ(BridgeSmbusReadWord(h, SMBUS, 1, 1, 0x50, word), -413) << "data but no PEC";
    EXPECT_EQ(word[0], 0x77);
    dev->faults.pollPlan = {'d', 'z'};
    EXPECT_EQ(BridgeSmbusBlockRead(h, SMBUS, 1, 1, 0x90, 4, block), -413);
    dev->faults.pollPlan = {'z'};
    EXPECT_EQ(BridgeSmbusReceiveByte(h, SMBUS, 1, 1, &b), -413);
}

namespace {
struct Worker {
    HANDLE device;
    int id;
    int failures = 0;
};

unsigned __stdcall Hammer(void *arg) {
    Worker *w = static_cast<Worker *>(arg);
    // Two bytes of EEPROM address come before the 128 data bytes, so the sink write starts at
    // out.data() + 2.
    std::vector<uint8_t> out(130), in(128);
    for (int round = 0; round < 25; ++round) {
        for (size_t i = 0; i < 128; ++i)
            out[2 + i] = uint8_t(w->id * 100 + round + i);
        if (w->id == 0) {
            // Two pages of the EEPROM, then read back through the address pointer.
            out[0] = 0x01;
            out[1] = 0x00;
            if (BridgeI2cWrite(w->device, 66, EEPROM, 1, out.data()))
                ++w->failures;
            // Sends the page address alone to set the chip's pointer back before the read. The
            // other thread uses only the SMBus target and the sink, so it cannot move the pointer
            // in between.
            if (BridgeI2cWrite(w->device, 2, EEPROM, 1, out.data()))
                ++w->failures;
            if (BridgeI2cRead(w->device, 64, EEPROM, 1, in.data()))
                ++w->failures;
            if (memcmp(in.data(), out.data() + 2, 64) != 0)
                ++w->failures;
        } else {
            uint8_t word[2];
            if (BridgeSmbusReadWord(w->device, SMBUS, 1, 1, 0x50, word))
                ++w->failures;
            if (word[0] != 0xEF || word[1] != 0xBE)
                ++w->failures;
            if (BridgeI2cWrite(w->device, 128, SINK, 1, out.data() + 2))
                ++w->failures;
        }
    }
    return 0;
}
}  // namespace

TEST_F(SmbusTest, TwoThreadsOnOneDeviceNeverInterleaveATransfer) {
    Worker a{h, 0}, b{h, 1};
    HANDLE threads[2] = {reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, Hammer, &a, 0, nullptr)),
                         reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, Hammer, &b, 0, nullptr))};
    ASSERT_EQ(WaitForMultipleObjects(2, threads, TRUE, 60000), WAIT_OBJECT_0);
    CloseHandle(threads[0]);
    CloseHandle(threads[1]);
    EXPECT_EQ(a.failures, 0);
    EXPECT_EQ(b.failures, 0);
    // From each start to its stop, every bus event comes from one thread.
    DWORD owner = 0;
    bool open = false;
    std::set<DWORD> seen;
    // The log is scanned once in order: a start sets the owner, and the events up to the stop must
    // carry the same thread id. A start while another is open fails too, so a repeated start has
    // to be logged as a different kind.
    for (const SimBusEvent &e : dev->busLog) {
        if (e.kind == SimBusEvent::Start) {
            EXPECT_FALSE(open);
            open = true;
            owner = e.thread;
            seen.insert(owner);
        } else {
            EXPECT_EQ(e.thread, owner);
            if (e.kind == SimBusEvent::Stop)
                open = false;
        }
    }
    // If only one thread had used the bus, the scan above would pass without proving anything.
    EXPECT_EQ(seen.size(), 2u) << "both workers used the bus";
}

namespace {
struct Looper {
    HANDLE device;
    volatile LONG stop = 0;
    volatile LONG transfers = 0;
};

unsigned __stdcall TransferInALoop(void *arg) {
    Looper *l = static_cast<Looper *>(arg);
    const uint8_t one = 1;
    while (!l->stop) {
        BridgeI2cWrite(l->device, 1, SINK, 1, &one);
        InterlockedIncrement(&l->transfers);
    }
    return 0;
}
}  // namespace

// A thread that calls the library while another one loops on transfers gets its turn
// after at most the transfer under way (the settings dialog while a script runs).
TEST_F(TransferTest, AWaitingThreadIsServedBetweenAnotherThreadsTransfers) {
    Looper looper{h};
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, TransferInALoop, &looper, 0, nullptr));
    // Waits until the loop is truly at work, or the calls below could all run before its first
    // transfer.
    while (looper.transfers < 3)
        Sleep(1);
    LONG before = looper.transfers;
    uint8_t levels[4];
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(BridgeGetGpioValues(h, levels), 0);
    LONG during = looper.transfers - before;
    InterlockedExchange(&looper.stop, 1);
    ASSERT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
    CloseHandle(thread);
    // At most one transfer may slip in per call, 50 in all; the 2 allows for one already under way
    // and for a late count. A lock that the loop could take again ahead of the waiting thread
    // could exceed this.
    EXPECT_LE(during, 50 + 2);
}
