// Time and reports of I2C transfers through the bridge library against the simulated
// bridge answering each report after one full-speed USB frame (1 ms), side by side
// with the minimum the report protocol allows and with the I2C bus time itself.
#include <windows.h>
#include <cstdio>
#include <vector>
#include "bridge/bridge.h"
#include "tests/support/bridge_sim/bridge_sim.h"
#include "ui/clock.h"

namespace {
// One measured transfer beside its computed floor: `reports`, `sleptMs` and `ms` are measured, the
// fields with `min` and the last two times are calculated.
struct Row {
    const char *kind;
    uint32_t bytes, hz;
    size_t reports, minReports;
    DWORD sleptMs, minSleepMs;
    double ms, protocolMs, busMs;
};
}  // namespace

int main() {
    BridgeSim sim;
    // The simulator must really let time pass, as the transfers are timed with the steady clock.
    // It is set up and installed before the bridge is opened, so that the open finds the simulated
    // device.
    sim.realTime = true;
    sim.answerDelayMs = 1.0;
    SimInstall install(&sim);
    sim.AddDevice();
    HANDLE h = BridgeOpenByIndex(BRIDGE_VENDOR_ID, BRIDGE_PRODUCT_ID, 0);
    if (h == INVALID_HANDLE_VALUE) {
        printf("no simulated bridge\n");
        return 1;
    }
    // Without the finer timer, short sleeps could last much longer than asked and swamp the
    // measurement. It is paired with timeEndPeriod after the loops.
    timeBeginPeriod(1);
    std::vector<uint8_t> data(65535), buffer(65535);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 31);
    std::vector<Row> rows;
    for (uint32_t hz : {100000u, 400000u}) {
        BridgeSetSpeed(h, hz);
        // The wait per chunk in whole milliseconds, rounded down: 15 at 100000 Hz, 3 (from 3.75)
        // at 400000 Hz.
        DWORD delay = DWORD(uint32_t(3.0 * 500000) / hz);
        for (uint32_t n : {64u, 4096u, 65535u}) {
            for (int read = 0; read < 2; ++read) {
                // Chunks of 60 bytes, rounded up: 64 bytes need 2, 4096 need 69.
                size_t chunks = (n + 59) / 60;
                // A read needs one command report and one per chunk, so 3 for 64 bytes. A write
                // needs one per chunk, and one more if it fits a single chunk, which none of the
                // sizes here does.
                size_t minReports = read ? 1 + chunks : chunks + (n <= 60 ? 1 : 0);
                // Taken just before the transfer, so that the reports and sleeps counted from it
                // belong to this transfer alone.
                size_t mark = sim.Mark();
                double t0 = ui::SteadyMs();
                int r = read ? BridgeI2cRead(h, n, 0x30, 1, buffer.data()) : BridgeI2cWrite(h, n, 0x30, 1, data.data());
                double ms = ui::SteadyMs() - t0;
                if (r != 0) {
                    printf("%s of %u bytes failed: %d\n", read ? "read" : "write", n, r);
                    return 1;
                }
                DWORD slept = 0;
                for (DWORD s : sim.SleepsSince(mark))
                    slept += s;
                Row row;
                row.kind = read ? "read" : "write";
                row.bytes = n;
                row.hz = hz;
                row.reports = sim.ReportsSince(mark).size();
                row.minReports = minReports;
                row.sleptMs = slept;
                row.minSleepMs = DWORD(chunks) * delay;
                row.ms = ms;
                // A read of 64 bytes at 100000 Hz gives 3 reports of 1 ms and 2 waits of 15 ms: 33
                // ms, against 5.85 ms on the bus.
                row.protocolMs = double(minReports) * sim.answerDelayMs + row.minSleepMs;
                // Start, address byte, the data bytes and stop: nine clocks per byte.
                row.busMs = (double(n) + 1) * 9 * 1000.0 / hz;
                rows.push_back(row);
            }
        }
    }
    timeEndPeriod(1);
    printf("%-5s %6s %6s | %7s %7s | %7s %7s | %10s %10s %8s | %8s %9s\n", "kind", "bytes", "kHz", "reports", "minimum",
           "sleep", "minimum", "time ms", "proto ms", "x proto", "bus ms", "proto/bus");
    // Printed only after the last transfer, so console output falls into no timed stretch.
    for (const Row &r : rows)
        printf("%-5s %6u %6u | %7zu %7zu | %7lu %7lu | %10.1f %10.1f %7.3fx | %8.2f %8.1fx\n", r.kind, r.bytes,
               r.hz / 1000, r.reports, r.minReports, (unsigned long)r.sleptMs, (unsigned long)r.minSleepMs, r.ms,
               r.protocolMs, r.ms / r.protocolMs, r.busMs, r.protocolMs / r.busMs);
    return 0;
}
