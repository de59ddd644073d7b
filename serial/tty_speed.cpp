#include "serial/tty_speed.h"

// termios2 (any rate, not only the B* constants) lives in the kernel's header, which clashes with
// <termios.h>; this file includes neither that nor anything that pulls it in.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "serial/errno_error.h"

namespace serial {

Result<uint32_t> tty_speed(int fd) {
    termios2 settings{};
    if (::ioctl(fd, TCGETS2, &settings) != 0) return common::unexpected(error_from_errno(errno));
    return static_cast<uint32_t>(settings.c_ospeed);
}

}  // namespace serial
