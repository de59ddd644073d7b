/*
 * Gives each test a new, uniquely named folder under the system temporary folder and makes it the
 * process's current folder. The destructor switches back to the folder that was current at
 * construction and deletes the new folder with everything in it. Files and folders are created by
 * paths relative to it.
 */
#include "tests/support/working_folder.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace testing_support {

// previous_ is captured in the initializer list, before the current folder changes.
WorkingFolder::WorkingFolder() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "burnkit-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy
    // of the pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
    std::filesystem::current_path(path_);
}

WorkingFolder::~WorkingFolder() {
    std::error_code ec;
    // The error_code overloads keep the destructor from throwing; the old folder is restored
    // first, so the folder being removed is no longer the current one.
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
}

void WorkingFolder::write_file(const std::string& relative, const std::string& content) const {
    const auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

void WorkingFolder::make_folder(const std::string& relative) const {
    std::filesystem::create_directories(path_ / relative);
}

}  // namespace testing_support
