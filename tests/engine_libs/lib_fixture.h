// A host window and a fresh state per test.
#pragma once
#include <gtest/gtest.h>

#include "engine_libs/lib_host.h"

class LibTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = NewLibState();
        host.dispatchState = L;
    }
    void TearDown() override {
        host.dispatchState = nullptr;
        if (L)
            CloseLibState(L);
    }
    // Runs code on a script thread; fails the test on a Lua error.
    void Run(const std::string &code) {
        std::string error = RunOnScriptThread(L, code);
        EXPECT_EQ(error, "") << code;
    }
    // The console text that code produces.
    std::string Output(const std::string &code) {
        host.Reset();
        Run(code);
        return host.Console();
    }
    // The error that code raises (empty when it raises none).
    std::string Error(const std::string &code) { return RunOnScriptThread(L, code); }

    LibHost host;
    lua_State *L = nullptr;
};
