// EEPROM writes and reads through the usb library against the simulated bridge that
// answers each report after 1 ms, with a 5 ms write cycle, side by side with the least
// the protocol needs for the same bytes.
//
// The least: every report costs the answer time a, every chunk and poll its poll delay
// d (factor 3 at 400 kHz: 3 ms). A page is one 66-byte write: two chunks. After a page
// the chip stays busy for the cycle c, counted from the stop (sent with the second
// chunk, whose answer takes a of it): the next access waits c - a and then needs one
// acknowledged probe (an empty write and a cancel: two reports) to learn that the
// cycle is over. A read sets the address (one chunk and the closing status report),
// sends the read command and polls for 60 bytes at a time.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include "lauxlib.h"
#include "lualib.h"
}

#include "bridge/bridge.h"
#include "bridge/bridge_board.h"
#include "bridge/usb_library.h"
#include "tests/support/bridge_sim/bridge_sim.h"
#include "ui/clock.h"

namespace {
const double a = 1.0, d = 3.0, c = 5.0;

struct Least {
    size_t reports = 0;
    double sleepMs = 0, cycleMs = 0;
    double Ms() const { return double(reports) * a + sleepMs + cycleMs; }
    void Wait() {  // a write cycle to wait out, then the acknowledged probe
        cycleMs += c - a;
        reports += 2;
    }
};

Least WriteLeast(uint32_t bytes) {
    Least l;
    uint32_t pages = bytes / 64;
    l.reports = 2 * pages;
    l.sleepMs = 2 * pages * d;
    for (uint32_t p = 1; p < pages; ++p)
        l.Wait();
    return l;
}

// A read of `bytes` in reads of at most `each`, the first right after a write.
Least ReadLeast(uint32_t bytes, uint32_t each) {
    Least l;
    l.Wait();
    for (uint32_t done = 0; done < bytes; done += each) {
        uint32_t n = bytes - done < each ? bytes - done : each;
        uint32_t polls = (n + 59) / 60;
        l.reports += 2 + 1 + polls;
        l.sleepMs += d + polls * d;
    }
    return l;
}

// Waits out a write cycle as a client that knows its length would: sleeps for the rest
// of it, then one probe (again should the sleep have come back early).
bool IdealWait() {
    BridgeGetTransport()->Sleep(DWORD(c - a));
    int r = 0;
    for (int i = 0; i < 100; ++i)
        if ((r = BridgeI2cProbeAddress(CurrentBridge(), 0x53, 1)) == 0)
            return true;
    printf("probe: %d\n", r);
    return false;
}

// The baseline: the least sequence through the library's own transfers.
bool IdealWrite(uint32_t bytes) {
    uint8_t page[66];
    for (uint32_t p = 0; p < bytes / 64; ++p) {
        if (p && !IdealWait())
            return false;
        page[0] = uint8_t(p * 64 >> 8);
        page[1] = uint8_t(p * 64);
        for (int i = 0; i < 64; ++i)
            page[2 + i] = uint8_t(p * 64 + i);
        int r = BridgeI2cWrite(CurrentBridge(), 66, 0x53, 1, page);
        if (r != 0) {
            printf("page %u: %d\n", p, r);
            return false;
        }
    }
    return true;
}

bool IdealRead(uint32_t bytes, uint32_t each) {
    if (!IdealWait())
        return false;
    std::vector<uint8_t> buffer(each);
    for (uint32_t done = 0; done < bytes; done += each) {
        uint32_t n = bytes - done < each ? bytes - done : each;
        const uint8_t at[2] = {uint8_t(done >> 8), uint8_t(done)};
        if (BridgeI2cWrite(CurrentBridge(), 2, 0x53, 1, at) != 0)
            return false;
        if (BridgeI2cRead(CurrentBridge(), n, 0x53, 1, buffer.data()) != 0)
            return false;
    }
    return true;
}

bool Run(lua_State *L, const std::string &code) {
    if (luaL_dostring(L, code.c_str()) == LUA_OK)
        return true;
    printf("script failed: %s\n", lua_tostring(L, -1));
    return false;
}
}  // namespace

int main() {
    BridgeSim sim;
    sim.realTime = true;
    sim.answerDelayMs = a;
    SimInstall install(&sim);
    SimBridgeDevice *dev = sim.AddDevice();
    dev->eeprom->writeCycleMs = c;
    if (ConnectBridge() != 0) {
        printf("no simulated bridge\n");
        return 1;
    }
    // As the attach at start-up leaves the bridge.
    BridgeSetAdvancedCommParams(CurrentBridge(), 3, 10);
    BridgeSetSpeed(CurrentBridge(), 400000);

    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    lua_newtable(L);
    luaL_setfuncs(L, UsbLibrary, 0);
    lua_setglobal(L, "usb");
    // Whole pages, three to a call (a call takes at most 255 bytes); reads of at most
    // 32768 bytes (a call reads at most 65535).
    if (!Run(L,
             "function write(n) for at = 0, n - 1, 192 do local t = {} "
             "for i = 1, math.min(192, n - at) do t[i] = (at + i * 7) & 0xFF end "
             "if usb.EEPROMWrite(t, at) ~= 0 then error('write failed at ' .. at) end end end "
             "function read(n) for at = 0, n - 1, 32768 do local t, r = usb.EEPROMRead(0x53, at, "
             "math.min(32768, n - at)) if r ~= 0 then error('read failed: ' .. r) end "
             "if t[1] ~= (at + 7) & 0xFF then error('read back wrong') end end end"))
        return 1;

    timeBeginPeriod(1);
    printf("%-5s %6s | %7s %7s | %7s %7s | %9s %9s %9s | %8s %8s\n", "kind", "bytes", "reports", "least", "sleep",
           "least", "time ms", "least ms", "base ms", "x least", "x base");
    // Per size: our write and read, then the baseline's write and read, so that each
    // write starts on an idle chip and each read follows a write.
    for (uint32_t n : {64u, 4096u, 65536u}) {
        struct Row {
            size_t reports;
            DWORD slept;
            double ms, base;
        } rows[2];
        for (int read = 0; read < 2; ++read) {
            size_t mark = sim.Mark();
            double t0 = ui::SteadyMs();
            if (!Run(L, (read ? "read(" : "write(") + std::to_string(n) + ")"))
                return 1;
            rows[read].ms = ui::SteadyMs() - t0;
            rows[read].reports = sim.ReportsSince(mark).size();
            rows[read].slept = 0;
            for (DWORD s : sim.SleepsSince(mark))
                rows[read].slept += s;
        }
        for (int read = 0; read < 2; ++read) {
            double t0 = ui::SteadyMs();
            if (!(read ? IdealRead(n, 32768) : IdealWrite(n))) {
                printf("baseline failed\n");
                return 1;
            }
            rows[read].base = ui::SteadyMs() - t0;
        }
        for (int read = 0; read < 2; ++read) {
            const Row &r = rows[read];
            Least least = read ? ReadLeast(n, 32768) : WriteLeast(n);
            printf("%-5s %6u | %7zu %7zu | %7lu %7.0f | %9.1f %9.1f %9.1f | %7.3fx %7.3fx\n", read ? "read" : "write",
                   n, r.reports, least.reports, (unsigned long)r.slept, least.sleepMs, r.ms, least.Ms(), r.base,
                   r.ms / least.Ms(), r.ms / r.base);
        }
    }
    timeEndPeriod(1);
    lua_close(L);
    return 0;
}
