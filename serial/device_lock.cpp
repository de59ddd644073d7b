/*
 * Claims a device with an exclusive flock on a descriptor opened for that purpose and keeps the
 * descriptor open. Closing the descriptor releases the claim, on destruction or when another claim
 * is move-assigned over it.
 */
#include "serial/device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "serial/errno_error.h"

namespace serial {

Result<DeviceLock> DeviceLock::acquire(const std::string& path, std::string_view port_name) {
    // Non-blocking so that a port without carrier cannot hang the open.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // EBUSY: another program holds the port with TIOCEXCL.
        if (errno == EBUSY) return common::unexpected(Error::port_in_use(port_name));
        return common::unexpected(error_from_errno(errno));
    }
    // LOCK_NB makes a claim that is held elsewhere fail at once with EWOULDBLOCK instead of
    // waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved before close, which may overwrite it, and the descriptor is closed so a
        // refused claim leaks nothing.
        int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK) return common::unexpected(Error::port_in_use(port_name));
        return common::unexpected(error_from_errno(code));
    }
    return DeviceLock(fd);
}

// The moved-from lock holds -1, so its destructor closes nothing.
DeviceLock::DeviceLock(DeviceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
    if (this != &other) {
        // The old claim is released before this lock takes over the other one.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

DeviceLock::~DeviceLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace serial
