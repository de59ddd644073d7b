#include "tavrindevice/device/device_info.h"

// DeviceInfo and DevKind are plain values; their copies are the compiler's deep copies.
