/*
 * Tests the flash handler against a simulated board through the UpdateJobTest fixture. It covers
 * the prompts when no version or device is chosen, a full ELF write with its progress display, a
 * build the image builder rejects, and a version folder lacking firmware.elf. Each case checks the
 * message boxes shown and the simulated chip's mode and commands.
 */
#include <QTest>
#include <gtest/gtest.h>

#include <string>

#include "burnkit/flash_target/flash_progress.h"
#include "src/handlers.h"
#include "src/main_window.h"
#include "tests/app/update_job_fixture.h"
#include "tests/support/fixtures/captured_stdout.h"
#include "tests/support/fixtures/elf_fixture.h"

namespace {

using namespace app_tests;

class FlashActionTest : public UpdateJobTest {
protected:
    // Copies a named fixture's bytes into the version's firmware.elf below the working folder.
    void write_elf(const std::string& version, const std::string& fixture_name) {
        const auto bytes = fixture(fixture_name);
        folder.write_file("resources/esp/" + version + "/firmware.elf", std::string(bytes.begin(), bytes.end()));
    }
};

TEST_F(FlashActionTest, HiddenButtonsHandlerAsksForAVersionThenForADevice) {
    window = main_window_new(backend, clock);
    EXPECT_FALSE(window->flash_button->isVisible());
    // The button is hidden, so the handler is called directly; no version is chosen on this first
    // call.
    on_flash_clicked(window);
    window->versions_combo->addItem("v1.0.0");
    on_flash_clicked(window);
    ASSERT_TRUE(boxes.wait_for(2, 5000));
    EXPECT_EQ(boxes.shown()[0].text, "Please select a version!");
    EXPECT_EQ(boxes.shown()[1].text, "Please select a device!");
    EXPECT_FALSE(window->progress_bar->isVisible());
    // Neither prompt started a job.
    EXPECT_EQ(window->running_jobs, 0);
}

TEST_F(FlashActionTest, WritesTheElfImagePollingEveryTenMilliseconds) {
    write_elf("v1.0.0", "esp8266.elf");
    add_board(burnkit::Chip::Esp8266);
    open_window_and_choose("v1.0.0");

    // Holding the job keeps it running, so the progress bar, the timer and the shared progress
    // value can be seen in their started state.
    hold_jobs();
    on_flash_clicked(window);
    EXPECT_TRUE(window->progress_bar->isVisible());
    EXPECT_TRUE(window->progress_timer->isActive());
    EXPECT_EQ(window->progress_timer->interval(), 10);
    EXPECT_EQ(burnkit::FLASH_PROGRESS.load(), 0.0);
    release_jobs();
    ASSERT_TRUE(boxes.wait_for(1, JOB_TIMEOUT_MS));

    EXPECT_EQ(boxes.shown()[0].title, "Velk");
    EXPECT_EQ(boxes.shown()[0].text.toStdString(), "Successfully!" + naming(PORT, "v1.0.0"));
    // The first flash byte is the image magic, and the chip has been left running the application.
    EXPECT_EQ(chip->flash(0, 1), std::vector<uint8_t>{0xE9});
    EXPECT_EQ(chip->mode(), SimChipMode::Application);
    EXPECT_FALSE(window->progress_bar->isVisible());
    EXPECT_FALSE(window->progress_timer->isActive());
}

TEST_F(FlashActionTest, BuildWithoutABootloaderShowsTheMissingProgramData) {
    write_elf("v1.0.0", "esp32c3.elf");
    add_board(burnkit::Chip::Esp32c3);
    open_window_and_choose("v1.0.0");

    on_flash_clicked(window);
    ASSERT_TRUE(boxes.wait_for(1, JOB_TIMEOUT_MS));
    EXPECT_EQ(boxes.shown()[0].title, "Warning!");
    EXPECT_EQ(boxes.shown()[0].text.toStdString(),
              "刷机中出现错误：This build carries no second-stage bootloader for the ESP32-C3" + naming(PORT, "v1.0.0"));
    // No deflate write began, so nothing was written and the chip stays in its loader.
    EXPECT_EQ(chip->commands(burnkit::CommandType::FlashDeflateBegin).size(), 0u);
    EXPECT_EQ(chip->mode(), SimChipMode::Loader);
}

TEST_F(FlashActionTest, VersionWithoutElfFileShowsTheBoardThenTheReadFailure) {
    folder.make_folder("resources/esp/v3.0.0");
    add_board(burnkit::Chip::Esp32);
    open_window_and_choose("v3.0.0");

    testing::internal::CaptureStdout();
    on_flash_clicked(window);
    ASSERT_TRUE(boxes.wait_for(1, JOB_TIMEOUT_MS));
    const std::string out = captured_stdout();
    const std::string text = boxes.shown()[0].text.toStdString();
    // The text starts with the read-failure prefix and the system's error text, and it names the
    // path that was tried.
    EXPECT_EQ(text.rfind("读取固件升级文件失败：No such file or directory,", 0), 0u) << text;
    EXPECT_NE(text.find("/resources/esp/v3.0.0/firmware.elf"), std::string::npos) << text;
    const auto board = out.find("Chip type:         ESP32");
    const auto failed = out.find("更新失败:");
    ASSERT_NE(board, std::string::npos) << out;
    // The board details print before the read fails.
    EXPECT_LT(board, failed) << out;
    EXPECT_EQ(chip->mode(), SimChipMode::Loader);
}

}  // namespace
