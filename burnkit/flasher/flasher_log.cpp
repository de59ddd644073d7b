/*
 * Provides one shared spdlog logger named by TARGET, set to debug level and kept in spdlog's
 * registry, which every flasher debug record goes through.
 */
#include "burnkit/flasher/flasher_log.h"

#include <spdlog/spdlog.h>

#include <memory>

namespace burnkit {

namespace {

constexpr const char* TARGET = "burnkit::flasher";

std::shared_ptr<spdlog::logger> registered_logger() {
    // A logger that is already registered under the name is reused as it is, and its level is left
    // unchanged.
    if (auto existing = spdlog::get(TARGET)) return existing;
    auto logger = std::make_shared<spdlog::logger>(TARGET);
    logger->set_level(spdlog::level::debug);
    try {
        // Registration throws `spdlog_ex` when the name is already taken.
        spdlog::register_logger(logger);
    } catch (const spdlog::spdlog_ex&) {
        // Someone registered it in the meantime; theirs counts.
        if (auto existing = spdlog::get(TARGET)) return existing;
    }
    // If the catch finds no registered logger, this unregistered one is used.
    return logger;
}

}  // namespace

spdlog::logger& flasher_log() {
    // The function-local static is built once, on the first call, and its initialization is
    // thread-safe under the language rules.
    static const std::shared_ptr<spdlog::logger> logger = registered_logger();
    return *logger;
}

}  // namespace burnkit
