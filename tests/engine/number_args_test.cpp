// Number arguments as Windows integers, in both readings: an integer kept whole (the
// desktop and usb libraries) and every number read as a float (sys and event).
#include <gtest/gtest.h>

#include <string>

#include "engine/number_args.h"

extern "C" {
#include "lauxlib.h"
#include "lualib.h"
}

namespace {

int Whole(lua_State *L) {
    lua_pushinteger(L, CheckInt32(L, 1));
    return 1;
}

int AsFloat(lua_State *L) {
    lua_pushinteger(L, CheckNumberInt32(L, 1));
    return 1;
}

int Integer(lua_State *L) {
    lua_pushinteger(L, CheckIntegerInt32(L, 1));
    return 1;
}

int Entry(lua_State *L) {
    lua_pushinteger(L, ToInt32(L, 1));
    return 1;
}

class NumberArgs : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
        lua_register(L, "whole", Whole);
        lua_register(L, "asfloat", AsFloat);
        lua_register(L, "integer", Integer);
        lua_register(L, "entry", Entry);
    }
    void TearDown() override { lua_close(L); }
    // The result of a call as text, or the error message.
    std::string Call(const std::string &call) {
        lua_settop(L, 0);
        if (luaL_dostring(L, ("return " + call).c_str()) != LUA_OK)
            return lua_tostring(L, -1);
        return std::to_string(lua_tointeger(L, -1));
    }
    lua_State *L = nullptr;
};

TEST_F(NumberArgs, TruncateTowardZeroThenKeepTheLow32Bits) {
    struct Case {
        const char *arg, *whole, *asFloat;
    } cases[] = {
        {"5", "5", "5"},
        {"-1", "-1", "-1"},
        {"1.9", "1", "1"},
        {"-1.9", "-1", "-1"},
        {"-0.5", "0", "0"},
        {"4294967295", "-1", "-1"},
        {"2^32 + 7", "7", "7"},
        {"-(2^32) - 7", "-7", "-7"},
        {"2^31", "-2147483648", "-2147483648"},
        // Beyond the 64-bit range the low bits are still those of the number.
        {"2^70 + 2^20", "1048576", "1048576"},
        {"-(2^70 + 2^20)", "-1048576", "-1048576"},
        {"2^64", "0", "0"},
        {"0/0", "0", "0"},
        {"1/0", "0", "0"},
        {"-1/0", "0", "0"},
        {"'300'", "300", "300"},
        {"' 0x10 '", "16", "16"},
        {"'2.5'", "2", "2"},
        // Integers a float cannot hold: exact when kept whole, rounded when read as a float.
        {"math.maxinteger", "-1", "0"},
        {"(1 << 53) + 1", "1", "0"},
        {"math.mininteger + 5", "5", "0"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Call(std::string("whole(") + c.arg + ")"), c.whole) << c.arg;
        EXPECT_EQ(Call(std::string("asfloat(") + c.arg + ")"), c.asFloat) << c.arg;
    }
    for (const char *call : {"whole({})", "asfloat('x')", "whole()"})
        EXPECT_NE(Call(call).find("number expected"), std::string::npos) << call;
}

TEST_F(NumberArgs, IntegerArgumentsAndTableEntries) {
    EXPECT_EQ(Call("integer(2^32 + 7)"), "7");
    EXPECT_EQ(Call("integer(-1)"), "-1");
    EXPECT_EQ(Call("integer(math.maxinteger)"), "-1");
    EXPECT_NE(Call("integer(1.5)").find("number has no integer representation"), std::string::npos);
    // A table entry gives 0 for anything without an integral value, never an error.
    struct Case {
        const char *arg, *result;
    } cases[] = {
        {"4294967298", "2"}, {"3.0", "3"},  {"'7'", "7"}, {"1.5", "0"},
        {"0/0", "0"},        {"2^63", "0"}, {"{}", "0"},  {"nil", "0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Call(std::string("entry(") + c.arg + ")"), c.result) << c.arg;
}

TEST(FitsInt64, TheRangeIsFromMinus2To63UpToButWithout2To63) {
    EXPECT_TRUE(FitsInt64(-9223372036854775808.0));
    EXPECT_TRUE(FitsInt64(9223372036854774784.0));  // the float just below 2^63
    EXPECT_FALSE(FitsInt64(9223372036854775808.0));
    EXPECT_FALSE(FitsInt64(-9223372036854777856.0));  // the float just below -2^63
    EXPECT_FALSE(FitsInt64(0.0 / 0.0));
    EXPECT_FALSE(FitsInt64(1.0 / 0.0));
}

}  // namespace
