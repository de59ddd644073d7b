/*
 * Implements replace_file_atomically with POSIX calls: resolve a symbolic link, create a uniquely
 * named temporary beside the target, copy permissions, write, flush, close and rename over the
 * target, removing the temporary on any failure.
 */
#include "burnkit/cli/config/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace burnkit {

namespace {

std::error_code last_error() {
    return {errno, std::system_category()};
}

// Creates a new, empty file beside `target` under a name no other writer uses.
common::Result<int, std::error_code> create_temporary_beside(const std::filesystem::path& target,
                                                             std::filesystem::path& temporary) {
    // The process id and this counter keep names apart across processes and calls; O_EXCL rejects
    // a name already taken, which triggers another try, up to 100.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = target;
        temporary.replace_filename("." + target.filename().string() + ".tmp-" + std::to_string(getpid()) + "-" +
                                   std::to_string(counter++));
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return common::unexpected(last_error());
    }
    return common::unexpected(std::make_error_code(std::errc::file_exists));
}

common::Result<void, std::error_code> write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return common::unexpected(last_error());
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace

common::Result<void, std::error_code> replace_file_atomically(const std::filesystem::path& path,
                                                              std::string_view content) {
    std::error_code ec;
    std::filesystem::path target = path;
    // Resolving the link makes the rename replace the file it points to rather than the link, and
    // puts the temporary in that file's folder so the rename stays within one file system.
    if (std::filesystem::is_symlink(path, ec)) {
        target = std::filesystem::weakly_canonical(path, ec);
        if (ec) return common::unexpected(ec);
    }

    std::filesystem::path temporary;
    const auto fd = create_temporary_beside(target, temporary);
    if (!fd) return common::unexpected(fd.error());

    struct stat existing {};
    // Copies the existing file's permission bits, special bits included; with no existing file the
    // mode from open, reduced by the umask, stays.
    if (stat(target.c_str(), &existing) == 0) fchmod(*fd, existing.st_mode & 07777);

    auto result = write_all(*fd, content);
    if (result && fsync(*fd) != 0) result = common::unexpected(last_error());
    // A close error is recorded only when no earlier step failed, so the first error is the one
    // returned.
    if (close(*fd) != 0 && result) result = common::unexpected(last_error());
    if (result && rename(temporary.c_str(), target.c_str()) != 0) result = common::unexpected(last_error());
    if (!result) unlink(temporary.c_str());
    return result;
}

}  // namespace burnkit
