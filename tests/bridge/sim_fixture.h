// A fixture with one simulated bridge opened in the library, and a compact form of
// the bus log for comparisons ("S A6 10 Sr A7 r3C P"; "~" marks a missing acknowledge).
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include "bridge/bridge.h"
#include "tests/support/bridge_sim/bridge_sim.h"

inline std::string BusText(const SimBridgeDevice *d, size_t from = 0) {
    std::string s;
    char buf[8];
    for (size_t i = from; i < d->busLog.size(); ++i) {
        const SimBusEvent &e = d->busLog[i];
        if (!s.empty())
            s += ' ';
        switch (e.kind) {
        case SimBusEvent::Start:
            s += "S";
            break;
        case SimBusEvent::Restart:
            s += "Sr";
            break;
        case SimBusEvent::Stop:
            s += "P";
            break;
        case SimBusEvent::Address:
        case SimBusEvent::Write:
            snprintf(buf, sizeof buf, "%02X%s", e.byte, e.ack ? "" : "~");
            s += buf;
            break;
        case SimBusEvent::Read:
            snprintf(buf, sizeof buf, "r%02X", e.byte);
            s += buf;
            break;
        }
    }
    return s;
}

// The first bytes of a report as text, e.g. "90 03 00 A0".
inline std::string Head(const std::vector<uint8_t> &report, size_t n) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n && i < report.size(); ++i) {
        snprintf(buf, sizeof buf, i ? " %02X" : "%02X", report[i]);
        s += buf;
    }
    return s;
}

class SimBridgeTest : public ::testing::Test {
protected:
    BridgeSim sim;
    SimInstall install{&sim};
    SimBridgeDevice *dev = nullptr;
    HANDLE h = INVALID_HANDLE_VALUE;

    void SetUp() override {
        dev = sim.AddDevice();
        h = BridgeOpenByIndex(BRIDGE_VENDOR_ID, BRIDGE_PRODUCT_ID, 0);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
    }
    // Sets the clock once so that later traces start with the transfer itself.
    void SetClock(uint32_t hz = 100000) { ASSERT_EQ(BridgeSetSpeed(h, hz), 0); }
    std::vector<std::vector<uint8_t>> Reports(size_t mark) const { return sim.ReportsSince(mark); }
};
