// The board's EEPROM access against the simulated chip: read-modify-write of partial
// pages, the wrap at 64 KiB, the write cycle between pages and before a read, and
// failures that must leave the chip as it was.
#include <algorithm>
#include <cstring>
#include <vector>

#include "bridge/bridge_board.h"
#include "bridge/bridge_eeprom.h"
#include "tests/bridge/sim_fixture.h"

namespace {
enum { EEPROM = 0x53 };

std::vector<uint8_t> Image(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 37 + seed + (i >> 8) * 5);
    return v;
}

// What reached the chip since a point of the bus log: the pages written whole (66
// bytes after the address), the pages whose address was set for a read (2 bytes), and
// the lengths read.
struct ChipTraffic {
    std::vector<int> pagesWritten, addressedForRead, readLengths;
};

ChipTraffic Traffic(const SimBridgeDevice *d, size_t from) {
    ChipTraffic t;
    std::vector<uint8_t> written;
    int reads = 0;
    bool ours = false;
    for (size_t i = from; i < d->busLog.size(); ++i) {
        const SimBusEvent &e = d->busLog[i];
        if (e.kind == SimBusEvent::Start || e.kind == SimBusEvent::Restart) {
            written.clear();
            reads = 0;
            ours = false;
        } else if (e.kind == SimBusEvent::Address) {
            ours = (e.byte >> 1) == EEPROM && e.ack;
        } else if (e.kind == SimBusEvent::Write) {
            written.push_back(e.byte);
        } else if (e.kind == SimBusEvent::Read) {
            ++reads;
        } else if (e.kind == SimBusEvent::Stop && ours) {
            int page = written.size() >= 2 ? (written[0] << 8 | written[1]) / 64 : -1;
            if (written.size() == 66)
                t.pagesWritten.push_back(page);
            if (written.size() == 2)
                t.addressedForRead.push_back(page);
            if (reads)
                t.readLengths.push_back(reads);
        }
    }
    return t;
}
}  // namespace

// The board's current bridge, configured as the attach at start-up leaves it.
class EepromTest : public ::testing::Test {
protected:
    BridgeSim sim;
    SimInstall install{&sim};
    SimBridgeDevice *dev = nullptr;

    void SetUp() override {
        dev = sim.AddDevice();
        ASSERT_EQ(ConnectBridge(), 0);
        ASSERT_EQ(BridgeSetAdvancedCommParams(CurrentBridge(), 3, 10), 0);
        ASSERT_EQ(BridgeSetSpeed(CurrentBridge(), 400000), 0);
        dev->eeprom->mem = Image(65536, 1);
    }
    void TearDown() override {
        BridgeHandle = 0;
        BridgeBoard.connected = 0;
    }
};

TEST_F(EepromTest, ReadModifyWriteKeepsEveryOtherByte) {
    const struct {
        uint16_t start;
        uint32_t length;
        std::vector<int> pagesRead;     // 64-byte reads before the writes
        std::vector<int> pagesWritten;  // in order
    } cases[] = {
        {0, 64, {}, {0}},
        {10, 10, {0, 0}, {0}},  // both ends partial within one page: read twice
        {60, 10, {0, 1}, {0, 1}},
        {64, 255, {4}, {1, 2, 3, 4}},
        {1, 255, {0}, {0, 1, 2, 3}},  // ends on a page boundary
        {10, 255, {0, 4}, {0, 1, 2, 3, 4}},
        {128, 192, {}, {2, 3, 4}},
        {0, 0, {}, {}},
        {128, 0, {}, {}},
        {130, 0, {2, 2}, {2}},  // the page holding the start, written back unchanged
        {65500, 100, {1023}, {1023, 0}},
        {65535, 1, {1023}, {1023}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << ", length " << c.length);
        std::vector<uint8_t> before = dev->eeprom->mem, data = Image(c.length, uint8_t(c.start));
        std::vector<uint8_t> expected = before;
        for (uint32_t i = 0; i < c.length; ++i)
            expected[(c.start + i) & 0xFFFF] = data[i];
        size_t mark = sim.Mark(), logFrom = dev->busLog.size();
        ASSERT_EQ(WriteEeprom(c.start, data.data(), c.length, EEPROM), 0);
        EXPECT_TRUE(dev->eeprom->mem == expected) << "the image after the write";
        ChipTraffic t = Traffic(dev, logFrom);
        EXPECT_EQ(t.pagesWritten, c.pagesWritten);
        EXPECT_EQ(t.addressedForRead, c.pagesRead);
        EXPECT_EQ(t.readLengths, std::vector<int>(c.pagesRead.size(), 64));
        if (c.length == 0 && c.start % 64 == 0) {
            EXPECT_TRUE(sim.ReportsSince(mark).empty());
        }

        // A read at once after the write gets the new bytes: it waits out the write cycle.
        if (c.length) {
            std::vector<uint8_t> back(c.length, 0xEE);
            ASSERT_EQ(ReadEeprom(c.start, back.data(), c.length, EEPROM), 0);
            std::vector<uint8_t> want(c.length);
            for (uint32_t i = 0; i < c.length; ++i)
                want[i] = expected[(c.start + i) & 0xFFFF];
            EXPECT_EQ(back, want);
        }
    }
    EXPECT_EQ(BridgeI2cCancelCurrentTransfer(CurrentBridge()), -411) << "nothing was left pending";
}

// Between pages the chip is busy for its write cycle: the next page waits for its
// acknowledge instead of being refused. A chip that never answers again fails the
// write after a bounded wait.
TEST_F(EepromTest, EachPageWaitsForTheWriteCycleOfTheOneBefore) {
    dev->eeprom->writeCycleMs = 9;
    std::vector<uint8_t> data = Image(192, 7);
    ASSERT_EQ(WriteEeprom(0, data.data(), 192, EEPROM), 0);
    EXPECT_EQ(dev->eeprom->writeCycles, 3);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), dev->eeprom->mem.begin()));

    // A thread held up past the limit while the chip finished still goes on.
    dev->eeprom->writeCycleMs = 5;
    bool heldUp = false;
    dev->beforeReport = [&](const uint8_t *cmd) {
        if (cmd[0] == 0x10 && cmd[2] == 0x10 && !heldUp) {  // the cancel of a probe the chip refused
            heldUp = true;
            sim.clockMs += EEPROM_WRITE_CYCLE_LIMIT_MS + 5;
        }
    };
    EXPECT_EQ(WriteEeprom(0, data.data(), 128, EEPROM), 0);
    EXPECT_TRUE(heldUp);

    // Page 1 leaves the chip busy for good.
    dev->eeprom->writeCycleMs = 5;
    double lastChunkAt = 0;
    dev->beforeReport = [&](const uint8_t *cmd) {
        if (cmd[0] != 0x90 || cmd[1] != 66)
            return;
        if (cmd[4] == 0 && cmd[5] == 64)
            dev->eeprom->writeCycleMs = 100000;
        lastChunkAt = sim.clockMs;
    };
    std::vector<uint8_t> before = dev->eeprom->mem;
    EXPECT_EQ(WriteEeprom(0, data.data(), 192, EEPROM), 1);
    double waited = sim.clockMs - lastChunkAt;
    EXPECT_GE(waited, EEPROM_WRITE_CYCLE_LIMIT_MS);
    EXPECT_LE(waited, EEPROM_WRITE_CYCLE_LIMIT_MS + 5) << "bounded";
    EXPECT_TRUE(std::equal(before.begin() + 128, before.begin() + 192, dev->eeprom->mem.begin() + 128))
        << "the page after the busy one is not written";
}

// A failure in the middle: the pages before it stay written, the later ones untouched.
TEST_F(EepromTest, FailedPageWriteLeavesTheLaterPagesAlone) {
    std::vector<uint8_t> before = dev->eeprom->mem, data = Image(255, 9);
    dev->beforeReport = [&](const uint8_t *cmd) {
        if (cmd[0] == 0x90 && cmd[1] == 66 && cmd[4] == 0 && cmd[5] == 0x80)
            dev->faults.busyState = 0x52;
    };
    size_t logFrom = dev->busLog.size();
    EXPECT_EQ(WriteEeprom(10, data.data(), 255, EEPROM), 1);
    EXPECT_EQ(Traffic(dev, logFrom).pagesWritten, (std::vector<int>{0, 1}));
    std::vector<uint8_t> expected = before;
    std::copy(data.begin(), data.begin() + 118, expected.begin() + 10);  // pages 0 and 1
    EXPECT_TRUE(dev->eeprom->mem == expected);
    EXPECT_EQ(dev->engine, SimBridgeDevice::Idle) << "the failed write was cancelled";
}

// An address write that fails is a failure: no read follows from wherever the chip's
// address pointer stands, and a read-modify-write writes nothing.
TEST_F(EepromTest, FailedAddressWriteIsReportedAndNothingIsWritten) {
    dev->beforeReport = [&](const uint8_t *cmd) {
        if (cmd[0] == 0x90 && cmd[1] == 2)
            dev->faults.busyState = 0x12;
    };
    uint8_t buf[16];
    size_t mark = sim.Mark(), logFrom = dev->busLog.size();
    EXPECT_EQ(ReadEeprom(0x0140, buf, 16, EEPROM), -408);
    auto reports = sim.ReportsSince(mark);
    EXPECT_TRUE(Traffic(dev, logFrom).readLengths.empty()) << "no read from a stale address";
    for (const auto &r : reports)
        EXPECT_NE(r[0], 0x91);
    EXPECT_EQ(Head(reports.back(), 3), "10 00 10");

    std::vector<uint8_t> before = dev->eeprom->mem, data = Image(10, 3);
    logFrom = dev->busLog.size();
    EXPECT_EQ(WriteEeprom(10, data.data(), 10, EEPROM), 1);
    EXPECT_TRUE(Traffic(dev, logFrom).pagesWritten.empty());
    EXPECT_TRUE(dev->eeprom->mem == before);
    dev->beforeReport = nullptr;

    // A read of nothing: the address is written, the library refuses the length.
    mark = sim.Mark();
    EXPECT_EQ(ReadEeprom(0, buf, 0, EEPROM), -403);
    reports = sim.ReportsSince(mark);
    EXPECT_EQ(Head(reports[0], 6), "90 02 00 A6 00 00");
    EXPECT_EQ(Head(reports.back(), 3), "10 00 10");
}
