#include "burnkit/cli/read_whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace burnkit {

serial::IoResult<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return common::unexpected(serial::io_error_from_errno(errno));
    std::vector<uint8_t> bytes;
    std::array<uint8_t, 4096> buffer{};
    while (true) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int code = errno;
            close(fd);
            return common::unexpected(serial::io_error_from_errno(code));
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
    }
    close(fd);
    return bytes;
}

}  // namespace burnkit
