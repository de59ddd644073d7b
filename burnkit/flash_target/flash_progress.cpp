/*
 * Holds the shared flash-progress percentage, checked at compile time to be lock-free.
 */
#include "burnkit/flash_target/flash_progress.h"

namespace burnkit {

std::atomic<double> FLASH_PROGRESS{0.0};

static_assert(std::atomic<double>::is_always_lock_free, "the progress value must be read whole without a lock");

}  // namespace burnkit
