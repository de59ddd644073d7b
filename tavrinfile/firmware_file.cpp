#include "tavrinfile/firmware_file.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "burnkit/cli/read_whole_file.h"
#include "common/broken_assumption.h"

namespace tavrinfile {

namespace {

std::string errno_text(int fallback) {
    const int error = errno != 0 ? errno : fallback;
    return std::error_code(error, std::generic_category()).message();
}

}  // namespace

common::Result<std::ifstream, std::string> open_firmware(const std::string& path) {
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) return common::unexpected(errno_text(ENOENT));
    return file;
}

std::vector<uint8_t> read_opened_firmware(std::ifstream& file, const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    common::assume(!ec, "the firmware file's size cannot be read");
    std::vector<uint8_t> content(size);
    file.read(reinterpret_cast<char*>(content.data()), static_cast<std::streamsize>(size));
    common::assume(file.gcount() == static_cast<std::streamsize>(size), "the firmware file cannot be read");
    return content;
}

common::Result<std::vector<uint8_t>, std::string> read_firmware(const std::string& path) {
    return burnkit::read_whole_file(path).transform_error([](serial::IoError error) { return std::move(error.text); });
}

}  // namespace tavrinfile
