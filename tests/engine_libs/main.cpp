// Test program entry: the process-wide locks exist before any test, as at program start.
#include <gtest/gtest.h>

#include "engine/shared.h"

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    CreateScriptLocks();
    ClearEventCallbackTable();
    int rc = RUN_ALL_TESTS();
    return rc;
}
