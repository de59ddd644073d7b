#pragma once

#include <filesystem>

namespace burnkit {

// $XDG_CONFIG_HOME/burnkit/burnkit.toml, else ~/.config/burnkit/burnkit.toml. Without a home folder the
// assumption that every user has one is broken.
std::filesystem::path config_file_location();

}  // namespace burnkit
