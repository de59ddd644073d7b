#include "burnkit/cli/read_whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>

namespace burnkit {

namespace {

// Closes the file on every way out.
class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() { close(fd_); }

    int fd() const { return fd_; }

private:
    int fd_;
};

serial::IoResult<std::vector<uint8_t>> read_up_to(const OpenFile& file, std::size_t limit) {
    std::vector<uint8_t> bytes;
    std::array<uint8_t, 4096> buffer{};
    while (bytes.size() < limit) {
        const ssize_t got = read(file.fd(), buffer.data(), std::min(buffer.size(), limit - bytes.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return common::unexpected(serial::io_error_from_errno(errno));
        if (got == 0) break;
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
    }
    return bytes;
}

}  // namespace

serial::IoResult<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return common::unexpected(serial::io_error_from_errno(errno));
    return read_up_to(OpenFile(fd), std::numeric_limits<std::size_t>::max());
}

serial::IoResult<std::vector<uint8_t>> read_regular_file_start(const std::filesystem::path& path, std::size_t limit) {
    // Not blocking: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return common::unexpected(serial::io_error_from_errno(errno));
    const OpenFile file(fd);
    struct stat facts {};
    if (fstat(fd, &facts) != 0) return common::unexpected(serial::io_error_from_errno(errno));
    if (!S_ISREG(facts.st_mode)) {
        return common::unexpected(serial::IoError{serial::IoKind::InvalidInput, "not a regular file"});
    }
    return read_up_to(file, limit);
}

}  // namespace burnkit
