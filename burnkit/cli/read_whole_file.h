#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "serial/io_error.h"

namespace burnkit {

// An open file descriptor, closed on every way out.
class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    OpenFile(OpenFile&& other) noexcept;
    OpenFile& operator=(OpenFile&&) = delete;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile();

    int fd() const { return fd_; }

private:
    int fd_;
};

// Every byte of the file, or the operating system's error.
serial::IoResult<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path);

// A regular file opened for reading, with its size as it was opened. Anything else in its place, such
// as a device, a FIFO or a folder, is an error and is not read, so that it can neither block nor run on
// for ever.
class RegularFile {
public:
    static serial::IoResult<RegularFile> open(const std::filesystem::path& path);

    uint64_t size() const { return size_; }
    // The first `limit` bytes (all of a shorter file).
    serial::IoResult<std::vector<uint8_t>> read_start(std::size_t limit) const;

private:
    RegularFile(OpenFile file, uint64_t size) : file_(std::move(file)), size_(size) {}

    OpenFile file_;
    uint64_t size_;
};

// The first `limit` bytes of a regular file (all of a shorter one), opened as RegularFile opens it.
serial::IoResult<std::vector<uint8_t>> read_regular_file_start(const std::filesystem::path& path, std::size_t limit);

}  // namespace burnkit
