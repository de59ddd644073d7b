// Build step: refuses a second-stage bootloader image that cannot serve its chip, before the build
// embeds it. Usage: check_bootloader <chip, as in bootloader_<chip>.bin> <file>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "burnkit/chips/chip.h"
#include "burnkit/image_format/bootloader_check.h"

namespace {

// Casting to unsigned char first keeps std::tolower defined for bytes above 0x7F.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <chip> <file>\n", argv[0]);
        return 2;
    }
    const std::string name = argv[1];
    const std::string path = argv[2];
    const burnkit::Chip* chip = nullptr;
    // The argument is compared, as given, with each chip's lower-cased debug name, so it must be
    // lower case; a later match would replace an earlier one.
    for (const burnkit::Chip& c : burnkit::ALL_CHIPS) {
        if (lower(burnkit::debug_name(c)) == name) chip = &c;
    }
    if (chip == nullptr) {
        std::fprintf(stderr, "%s: no chip is named %s\n", path.c_str(), name.c_str());
        return 1;
    }
    std::ifstream file(path, std::ios::binary);
    // A file that failed to open yields an empty image; the is_open check after it reports that
    // case.
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.is_open()) {
        std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
        return 1;
    }
    // A returned message means the image cannot serve the chip; exit 1 stops the build here, while
    // exit 2 marked bad usage.
    if (auto fault = burnkit::bootloader_fault(*chip, image)) {
        std::fprintf(stderr, "%s: not a second-stage bootloader for the %s: %s\n", path.c_str(),
                     std::string(burnkit::display_name(*chip)).c_str(), fault->c_str());
        return 1;
    }
    return 0;
}
