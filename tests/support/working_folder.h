#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

// A fresh temporary folder made the current folder for the test's lifetime.
class WorkingFolder {
public:
    WorkingFolder();
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Creates a file (and its folders) below the folder.
    void write_file(const std::string& relative, const std::string& content) const;
    void make_folder(const std::string& relative) const;

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

}  // namespace testing_support
