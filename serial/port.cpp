/*
 * Gives every port a default write_all that calls write repeatedly, dropping the taken prefix each
 * time.
 */
#include "serial/port.h"

namespace serial {

Result<void> Port::write_all(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        auto written = write(bytes);
        RETURN_IF_ERROR(written);
        // Zero bytes taken would otherwise loop forever.
        if (*written == 0) return common::unexpected(Error::io(IoKind::WriteZero, "failed to write whole buffer"));
        bytes = bytes.subspan(*written);
    }
    return {};
}

}  // namespace serial
