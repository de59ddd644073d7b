#pragma once

#include <string>
#include <string_view>

#include "serial/error.h"

namespace serial {

// An exclusive claim on a device file (flock on a descriptor of its own), held until destroyed.
// Two claims on one device conflict, whether they come from this process or another one; the
// check uses a descriptor of its own, so a refused open leaves the port's settings untouched.
class DeviceLock {
public:
    // Claims the device at `path`; a device claimed already gives the "port in use" error.
    static Result<DeviceLock> acquire(const std::string& path, std::string_view port_name);

    DeviceLock(DeviceLock&& other) noexcept;
    DeviceLock& operator=(DeviceLock&& other) noexcept;
    ~DeviceLock();

private:
    explicit DeviceLock(int fd) : fd_(fd) {}

    int fd_ = -1;
};

}  // namespace serial
