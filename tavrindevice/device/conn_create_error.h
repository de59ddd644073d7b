#pragma once

#include <string>
#include <string_view>

namespace tavrindevice {

// Why a device link could not be created; carries its whole message text.
struct ConnCreateError {
    enum class Kind { NoCreator, OpenFailed };

    Kind kind;
    std::string message;

    // The connection type has no link creator (only USB serial ports have one).
    static ConnCreateError no_creator();
    // The port could not be opened; `description` is the serial library's text.
    static ConnCreateError open_failed(std::string_view description);

    bool operator==(const ConnCreateError&) const = default;
};

}  // namespace tavrindevice
