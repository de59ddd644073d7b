/*
 * Checks bootloader_fault, which takes a chip and an image's bytes and returns nothing when the
 * image is that chip's second-stage bootloader, or a text naming the first check that refused it.
 * The cases show the checks in order: total length first, then the 0xE9 magic, then the chip id,
 * then header bytes 0 to 3. The last test runs the build step BURNKIT_CHECK_BOOTLOADER through a
 * shell on a file in a WorkingFolder. It checks that an accepted file prints nothing and exits 0.
 * It also checks that a refused or unreadable file prints its path and reason and exits 1.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "burnkit/image_format/bootloader_check.h"
#include "tests/support/fixtures/hex_bytes.h"
#include "tests/support/fixtures/working_folder.h"

namespace {

using namespace burnkit;
using namespace testing_support;

// An image header and extended header: bytes 0 to 3, an entry, 0xEE, then the chip id at 12.
std::vector<uint8_t> headers(const std::string& first_four, const std::string& chip_id) {
    // The result is 24 bytes, the exact minimum the check asks for. The chip id is two
    // little-endian bytes, so "0c 00" reads as 12 and "00 0c" reads as 3072.
    return hex_bytes(first_four + " 00 00 38 40 ee 00 00 00 " + chip_id + " 00 00 00 00 00 00 00 00 00 01");
}

// Each chip is listed with the header bytes 0 to 3 and the chip id it accepts. The refusal cases
// below reuse these pairs, changing one field at a time.
TEST(BootloaderCheck, EachChipTakesItsOwnBuild) {
    struct Case {
        Chip chip;
        const char* first_four;
        const char* chip_id;
    };
    const Case cases[] = {
        {Chip::Esp32, "e9 04 02 20", "00 00"},   {Chip::Esp32c2, "e9 03 02 1f", "0c 00"},
        {Chip::Esp32c3, "e9 03 02 2f", "05 00"}, {Chip::Esp32s2, "e9 03 02 1f", "02 00"},
        {Chip::Esp32s3, "e9 03 02 1f", "09 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.chip));
        auto image = headers(c.first_four, c.chip_id);
        EXPECT_EQ(bootloader_fault(c.chip, image), std::nullopt);
        // Growing the image to 4000 bytes with 0x5A filler shows that only the first 24 bytes are
        // judged.
        image.resize(4000, 0x5A);  // a program behind the headers changes nothing
        EXPECT_EQ(bootloader_fault(c.chip, image), std::nullopt);
    }
}

TEST(BootloaderCheck, RefusedImagesNameTheCheck) {
    struct Case {
        const char* name;
        Chip chip;
        std::vector<uint8_t> image;
        const char* fault;
    };
    // A valid ESP32-C3 header, reused for the truncated image and for the other chips.
    const std::vector<uint8_t> c3 = headers("e9 03 02 2f", "05 00");
    const Case cases[] = {
        {"one byte short of both headers", Chip::Esp32c3, std::vector<uint8_t>(c3.begin(), c3.end() - 1),
         "it holds 23 bytes, too few for the image header and the extended header (24 bytes)"},
        {"empty", Chip::Esp32, {}, "it holds 0 bytes, too few for the image header and the extended header (24 bytes)"},
        {"no image magic", Chip::Esp32c3, headers("e8 03 02 2f", "05 00"),
         "its first byte is 0xE8, not the image magic 0xE9"},
        {"an ESP32-C3 build offered to the ESP32-S3", Chip::Esp32s3, c3,
         "its extended header names chip id 5, not the ESP32-S3's 9"},
        {"an ESP32-S3 build offered to the ESP32", Chip::Esp32, headers("e9 04 02 20", "09 00"),
         "its extended header names chip id 9, not the ESP32's 0"},
        {"chip id in the high byte", Chip::Esp32c2, headers("e9 03 02 1f", "00 0c"),
         "its extended header names chip id 3072, not the ESP32-C2's 12"},
        {"another flash size", Chip::Esp32c3, headers("e9 03 02 1f", "05 00"),
         "its header bytes 0 to 3 are E9 03 02 1F, not the ESP32-C3's E9 03 02 2F"},
        {"another segment count", Chip::Esp32, headers("e9 03 02 20", "00 00"),
         "its header bytes 0 to 3 are E9 03 02 20, not the ESP32's E9 04 02 20"},
        {"another mode", Chip::Esp32s2, headers("e9 03 03 1f", "02 00"),
         "its header bytes 0 to 3 are E9 03 03 1F, not the ESP32-S2's E9 03 02 1F"},
        {"a chip without a bootloader", Chip::Esp8266, c3, "the ESP8266 takes no second-stage bootloader"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole text is compared, so any change of wording or number formatting fails here.
        EXPECT_EQ(bootloader_fault(c.chip, c.image), std::optional<std::string>(c.fault));
    }
}

// The build step: what it prints on standard error and its exit status.
std::pair<std::string, int> run_check(const std::string& chip, const std::string& path) {
    // 2>&1 sends the step's standard error into the pipe that fgets reads. The single quotes keep
    // a folder path with spaces as one argument.
    const std::string command = std::string(BURNKIT_CHECK_BOOTLOADER) + " " + chip + " '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    // -1 can never equal the 0 or 1 the tests expect, so a failed popen shows up as a mismatch.
    if (pipe == nullptr) return {"popen failed", -1};
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = pclose(pipe);
    // A step killed by a signal has no exit status, so it is mapped to -1 as well.
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(BootloaderCheck, BuildStepStopsAtARefusedFileAndNamesIt) {
    WorkingFolder folder;
    const std::vector<uint8_t> c3 = headers("e9 03 02 2f", "05 00");
    folder.write_file("bootloader_esp32c3.bin", std::string(c3.begin(), c3.end()));
    const std::string path = (folder.path() / "bootloader_esp32c3.bin").string();

    EXPECT_EQ(run_check("esp32c3", path), std::make_pair(std::string(), 0));
    // The build step's line is the path, then the chip's name, then bootloader_fault's text
    // unchanged.
    EXPECT_EQ(run_check("esp32s3", path),
              std::make_pair(path + ": not a second-stage bootloader for the ESP32-S3: its extended header names chip "
                                    "id 5, not the ESP32-S3's 9\n",
                             1));
    // This file is never written, so the step fails to read it and names the path.
    const std::string missing = (folder.path() / "bootloader_esp32.bin").string();
    EXPECT_EQ(run_check("esp32", missing), std::make_pair(missing + ": cannot be read\n", 1));
}

}  // namespace
