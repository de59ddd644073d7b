/*
 * Reads files through raw POSIX descriptors, each held by an OpenFile so it is closed on every
 * return. read_whole_file takes every byte of any path that opens. RegularFile first confirms with
 * fstat that the opened descriptor is a regular file and records its size. read_regular_file_start
 * joins the two for a bounded read, and both reads share one chunked loop.
 */
#include "burnkit/cli/read_whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <utility>

namespace burnkit {

namespace {

// Reads in chunks of at most 4096 bytes and never asks for more than remains below `limit`. With
// limit 5000 it asks for 4096, then 904. A limit of 0 returns an empty vector without reading.
serial::IoResult<std::vector<uint8_t>> read_up_to(int fd, std::size_t limit) {
    std::vector<uint8_t> bytes;
    std::array<uint8_t, 4096> buffer{};
    while (bytes.size() < limit) {
        const ssize_t got = read(fd, buffer.data(), std::min(buffer.size(), limit - bytes.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return common::unexpected(serial::io_error_from_errno(errno));
        if (got == 0) break;
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
    }
    return bytes;
}

}  // namespace

// The moved-from object is left holding -1, so its destructor closes nothing and the descriptor is
// closed only once.
OpenFile::OpenFile(OpenFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

OpenFile::~OpenFile() {
    if (fd_ >= 0) close(fd_);
}

serial::IoResult<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return common::unexpected(serial::io_error_from_errno(errno));
    const OpenFile file(fd);
    return read_up_to(file.fd(), std::numeric_limits<std::size_t>::max());
}

serial::IoResult<RegularFile> RegularFile::open(const std::filesystem::path& path) {
    // Not blocking: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return common::unexpected(serial::io_error_from_errno(errno));
    OpenFile file(fd);
    struct stat facts {};
    // Calling fstat on the descriptor rather than the path checks the very file that was opened.
    if (fstat(fd, &facts) != 0) return common::unexpected(serial::io_error_from_errno(errno));
    if (!S_ISREG(facts.st_mode)) {
        return common::unexpected(serial::IoError{serial::IoKind::InvalidInput, "not a regular file"});
    }
    // The size is taken when the file is opened and is not refreshed if the file later grows or
    // shrinks.
    return RegularFile(std::move(file), static_cast<uint64_t>(facts.st_size));
}

// Reads from the descriptor's current offset, so a second call continues after the bytes of the
// first.
serial::IoResult<std::vector<uint8_t>> RegularFile::read_start(std::size_t limit) const {
    return read_up_to(file_.fd(), limit);
}

serial::IoResult<std::vector<uint8_t>> read_regular_file_start(const std::filesystem::path& path, std::size_t limit) {
    auto file = RegularFile::open(path);
    if (!file) return common::unexpected(std::move(file).error());
    return file->read_start(limit);
}

}  // namespace burnkit
