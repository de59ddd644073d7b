/*
 * A serial backend that lists no ports and fails every open with an Unknown error, whatever the
 * path, baud or timeout.
 */
#include "burnkit/serial/qt_backend.h"

namespace serial {

Result<std::vector<DetectedPort>> QtBackend::list_ports() { return std::vector<DetectedPort>{}; }

Result<std::unique_ptr<Port>> QtBackend::open(const std::string&, uint32_t, Timeout) {
    return common::unexpected(Error{ErrorKind::Unknown, IoKind::Other, "serial ports are not available yet"});
}

}  // namespace serial
