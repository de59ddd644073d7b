#pragma once

#include <atomic>

namespace burnkit {

// Percentage of the running compressed flash write; written by the writer, polled by the window.
extern std::atomic<double> FLASH_PROGRESS;

}  // namespace burnkit
