/*
 * Finds the per-user configuration file path: an absolute XDG_CONFIG_HOME wins, else the home
 * folder's .config is used, where the home folder comes from an absolute HOME or, failing that,
 * the password database entry of the current user.
 */
#include "burnkit/cli/config/config_location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "common/broken_assumption.h"

namespace burnkit {

namespace {

// An environment variable holding an absolute path; relative ones are ignored, as the XDG rules say.
std::optional<std::filesystem::path> absolute_from_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> home_folder() {
    if (auto home = absolute_from_env("HOME")) return home;
    // sysconf answers -1 when the system sets no limit, so a 16384-byte buffer is used whenever it
    // gives no positive size.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    // A null or relative home directory in the password entry counts as no home folder at all.
    std::filesystem::path path(found->pw_dir != nullptr ? found->pw_dir : "");
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

}  // namespace

std::filesystem::path config_file_location() {
    std::optional<std::filesystem::path> base = absolute_from_env("XDG_CONFIG_HOME");
    if (!base) {
        const auto home = home_folder();
        if (!home) common::broken_assumption("The user's home folder could not be determined");
        base = *home / ".config";
    }
    return *base / "burnkit" / "burnkit.toml";
}

}  // namespace burnkit
