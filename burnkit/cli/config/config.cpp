/*
 * Loads the configuration from its fixed location, falling back to defaults, and saves a changed
 * copy through an atomic file replacement.
 */
#include "burnkit/cli/config/config.h"

#include "burnkit/cli/config/atomic_file.h"
#include "burnkit/cli/config/config_location.h"
#include "burnkit/cli/config/config_reader.h"
#include "burnkit/cli/config/config_writer.h"
#include "burnkit/cli/config/toml_guard.h"
#include "burnkit/cli/read_whole_file.h"
#include "common/utf8.h"

namespace burnkit {

namespace {

common::Unexpected<Report> failure(std::string message, serial::IoError cause) {
    return common::unexpected(Report(ConfigError{std::move(message), std::move(cause)}));
}

}  // namespace

common::Result<Config, Report> Config::load() {
    const std::filesystem::path location = config_file_location();
    Config config;
    // A file that cannot be read for any reason means the defaults. One byte past the limit is enough to
    // tell a file that is too large.
    if (const auto bytes = read_regular_file_start(location, MAX_CONFIG_BYTES + 1)) {
        auto read = read_config_text(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        // A parse failure becomes a ConfigError with no I/O cause.
        if (!read) return common::unexpected(Report(ConfigError{std::move(read).error(), std::nullopt}));
        config = std::move(*read);
    }
    // Set even for defaults, so a later save_with writes to the standard location.
    config.file_path = location;
    return config;
}

common::Result<void, Report> Config::save_with(const Config& config, const std::function<void(Config&)>& change) {
    // The change runs on a copy, so `config` is never modified, even when saving fails.
    Config changed = config;
    change(changed);
    auto text = config_text(changed);
    if (!text) {
        return failure("Failed to serialize config", serial::IoError{serial::IoKind::InvalidData, std::move(text).error()});
    }

    const std::filesystem::path& path = config.file_path;
    std::error_code ec;
    // With no parent path nothing is created and ec stays clear; an existing folder is not an
    // error.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return failure("Failed to create config directory", serial::io_error_from_errno(ec.value()));

    // Each failure carries a message and an IoError built from the error code's value.
    if (auto written = replace_file_atomically(path, *text); !written) {
        return failure("Failed to write config to " + common::utf8_lossy(path.string()),
                       serial::io_error_from_errno(written.error().value()));
    }
    return {};
}

}  // namespace burnkit
