#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "burnkit/protocol/command_type.h"
#include "tests/app/update_job_fixture.h"

namespace {

using namespace app_tests;
using burnkit::Chip;

// The 4 MB flash of the simulated boards, less the 0x10000 bytes below the firmware.
constexpr std::size_t ROOM = 0x400000 - 0x10000;
// A job refused without a hang answers within this; a job stuck on a FIFO does not.
constexpr int FIFO_WATCHDOG_MS = 10000;

// An application image of that size for the chip id in bytes 12 and 13.
std::string application_for(uint16_t chip_id, std::size_t size) {
    std::string bytes = esp32_application(std::string(size, '\0'));
    bytes[12] = static_cast<char>(chip_id & 0xFF);
    bytes[13] = static_cast<char>(chip_id >> 8);
    return bytes;
}

// Whether a request reached the chip that erases or writes its flash.
bool flash_touched(const SimChip& chip) {
    using burnkit::CommandType;
    for (const auto& begin : chip.commands(CommandType::FlashBegin)) {
        if (begin.word(0) != 0) return true;  // the erase size; the ESP8266's flash is enabled with none
    }
    return !chip.commands(CommandType::FlashDeflateBegin).empty() || !chip.commands(CommandType::FlashData).empty() ||
           !chip.commands(CommandType::FlashDeflateData).empty();
}

const std::string ERROR_PAGE = "<html><head><title>404 Not Found</title></head><body>404 Not Found</body></html>\n";

// What stands where firmware.bin should be.
enum class Entry { File, Fifo, Folder };

// A firmware.bin for a board, and why the window refuses it; an empty reason: the write goes through.
struct FirmwareCase {
    const char* name;
    Chip chip;
    Entry entry;
    std::string bytes;
    std::string reason;
};

void PrintTo(const FirmwareCase& row, std::ostream* out) { *out << row.name; }

const FirmwareCase FIRMWARE_CASES[] = {
    {"Empty", Chip::Esp32, Entry::File, "", "the file is empty"},
    {"EmptyOnEsp8266", Chip::Esp8266, Entry::File, "", "the file is empty"},
    {"OneByteMoreThanTheFlashAboveTheFirmware", Chip::Esp32, Entry::File, application_for(0, ROOM + 1),
     "the file holds 4128769 bytes, more than the 4128768 bytes of the 4MB flash above 0x10000"},
    {"OneByteMoreThanTheFlashOnEsp8266", Chip::Esp8266, Entry::File, std::string(ROOM + 1, 'x'),
     "the file holds 4128769 bytes, more than the 4128768 bytes of the 4MB flash above 0x10000"},
    {"FillsTheFlashAboveTheFirmware", Chip::Esp32, Entry::File, application_for(0, ROOM), ""},
    {"ASavedErrorPage", Chip::Esp32, Entry::File, ERROR_PAGE,
     "it is not an application image for the ESP32: its first byte is 0x3C, not the image magic 0xE9"},
    {"PlainCodeOnEsp8266", Chip::Esp8266, Entry::File, ERROR_PAGE, ""},
    {"ShorterThanTheImageHeaders", Chip::Esp32, Entry::File, application_for(0, 24).substr(0, 23),
     "it is not an application image for the ESP32: it holds 23 bytes, too few for the image header and the extended "
     "header (24 bytes)"},
    {"MadeForTheEsp32c3", Chip::Esp32, Entry::File, application_for(5, 4096),
     "it is not an application image for the ESP32: its extended header names chip id 5, not the ESP32's 0"},
    {"MadeForTheEsp32OnAnEsp32s3", Chip::Esp32s3, Entry::File, application_for(0, 4096),
     "it is not an application image for the ESP32-S3: its extended header names chip id 0, not the ESP32-S3's 9"},
    {"MadeForAnUnknownChip", Chip::Esp32, Entry::File, application_for(0x1234, 4096),
     "it is not an application image for the ESP32: its extended header names chip id 4660, not the ESP32's 0"},
    {"AFifo", Chip::Esp32, Entry::Fifo, "", "not a regular file"},
    {"AFolder", Chip::Esp32, Entry::Folder, "", "not a regular file"},
};

class RefusedFirmwareTest : public UpdateJobTest, public testing::WithParamInterface<FirmwareCase> {
protected:
    void place_firmware(const FirmwareCase& row) {
        folder.make_folder("resources/esp/v1.0.0");
        if (row.entry == Entry::File) folder.write_file(relative_path(), row.bytes);
        if (row.entry == Entry::Fifo) {
            ASSERT_EQ(mkfifo(relative_path().c_str(), 0600), 0);
        }
        if (row.entry == Entry::Folder) folder.make_folder(relative_path());
    }

    // Lets a job that waits in a FIFO's open go on: a writer comes and goes at once.
    void release_a_fifo_reader() {
        const int fd = open(relative_path().c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
    }

    static std::string relative_path() { return "resources/esp/v1.0.0/firmware.bin"; }
};

TEST_P(RefusedFirmwareTest, OnlyAFileThatCanRunIsWritten) {
    const FirmwareCase& row = GetParam();
    place_firmware(row);
    add_board(row.chip);
    open_window_and_choose("v1.0.0");

    click_write_bin();
    if (!boxes.wait_for(1, FIFO_WATCHDOG_MS)) {
        release_a_fifo_reader();
        ASSERT_TRUE(boxes.wait_for(1, JOB_TIMEOUT_MS));
        ADD_FAILURE() << "the job answered only once a writer opened its firmware file";
    }

    if (row.reason.empty()) {
        EXPECT_EQ(boxes.shown()[0].text.toStdString(), "Successfully!" + naming(PORT, "v1.0.0"));
        EXPECT_EQ(flash_at_firmware_offset(row.bytes.size()), row.bytes);
        return;
    }
    const std::string path = std::filesystem::current_path().string() + "/" + relative_path();
    EXPECT_EQ(boxes.shown()[0].title, "Warning!");
    EXPECT_EQ(boxes.shown()[0].text.toStdString(),
              "读取固件升级文件失败：" + row.reason + "," + path + naming(PORT, "v1.0.0"));
    EXPECT_FALSE(flash_touched(*chip)) << "refused only after the chip's flash was erased or written";
    EXPECT_EQ(chip->mode(), SimChipMode::Loader);
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedFirmwareTest, testing::ValuesIn(FIRMWARE_CASES),
                         [](const testing::TestParamInfo<FirmwareCase>& row) { return std::string(row.param.name); });

}  // namespace
