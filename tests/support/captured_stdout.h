#pragma once

#include <string>

namespace testing_support {

// Ends a capture started with testing::internal::CaptureStdout, after writing out what stdio still holds.
std::string captured_stdout();

}  // namespace testing_support
