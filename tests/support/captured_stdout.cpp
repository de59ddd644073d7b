/*
 * Flushes stdio's buffered output before taking what gtest captured from stdout.
 */
#include "tests/support/captured_stdout.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace testing_support {

std::string captured_stdout() {
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

}  // namespace testing_support
