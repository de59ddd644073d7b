/*
 * Lists the version entries beside the program by walking resources/esp in the current folder with
 * error codes, so no filesystem call here throws.
 */
#include "tavrinfile/resources.h"

#include <filesystem>
#include <system_error>

#include "common/utf8.h"

namespace tavrinfile {

std::vector<std::string> list_local_versions() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path current = fs::current_path(ec);
    if (ec) return {};

    const fs::path versions_folder = current / "resources" / "esp";
    fs::directory_iterator it(versions_folder, ec);
    if (ec) return {};

    std::vector<std::string> names;
    for (const fs::directory_iterator end; it != end;) {
        // A name that is not UTF-8 is shown with replacement characters rather than dropped.
        std::string name = common::utf8_lossy(it->path().filename().string());
        // Only a lowercase 'v' counts, and files are kept as well as folders.
        if (!name.empty() && name.front() == 'v') names.push_back(std::move(name));
        it.increment(ec);
        // An error partway through discards the names already gathered.
        if (ec) return {};
    }
    return names;
}

}  // namespace tavrinfile
