#pragma once

#include <span>

#include "burnkit/chips/chip.h"
#include "burnkit/chips/image_options.h"

namespace burnkit {

// The image formats a chip accepts, in the order help texts list them.
std::span<const ImageFormatKind> supported_image_formats(Chip chip);

}  // namespace burnkit
