/*
 * Drives the main window end to end against simulated boards. Each test places firmware in the
 * working folder, adds one or two SimChip boards to the backend, picks a version and port, and
 * clicks the write button. It then waits on the recorded message boxes, because jobs run on their
 * own threads while most tests use the fixture's fake clock. Backend open hooks (on_open) are
 * where a test stalls a job, throws, or posts a click at the moment a port is opened. Parameter
 * tables cover clicks held by a scan and faults injected at each protocol request, and the test
 * derives each row's expected box text from the row itself.
 */
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <string_view>
#include <random>
#include <thread>

#include <zlib.h>

#include "burnkit/flash_target/flash_progress.h"
#include "src/handlers.h"
#include "src/main_window.h"
#include "tests/app/update_job_fixture.h"
#include "tests/support/fixtures/captured_stdout.h"
#include "tests/support/fixtures/chattering_port.h"

namespace {

using namespace app_tests;
using WriteBinTest = UpdateJobTest;

// End to end as on the station: the machine's clock and real pauses.
class WriteBinOnTheRealClockTest : public UpdateJobTest {
protected:
    // Passing true makes the base use the system clock and gives every board added afterwards 400
    // ms of line jitter, so the whole write runs on real pauses.
    WriteBinOnTheRealClockTest() : UpdateJobTest(/*real_clock=*/true) {}
};

// Besides the box and the flashed bytes, checks that the last reset returns the chip to its
// application, that the bar ends at 100 and hidden with its timer stopped, and that stdout holds
// the begin and success lines.
TEST_F(WriteBinOnTheRealClockTest, WritesTheChosenVersionAndAnnouncesSuccess) {
    write_versions();
    add_board(burnkit::Chip::Esp32);
    open_window_and_choose("v1.0.0");

    // Capture starts before the click so the job thread's begin-update line lands in it; the
    // captured text is read only once the box is up.
    testing::internal::CaptureStdout();
    click_write_bin();
    // Checked straight after the click; once the box is up the bar must be hidden again, as
    // checked below.
    EXPECT_TRUE(window->progress_bar->isVisible());
    ASSERT_TRUE(boxes.wait_for(1, JOB_TIMEOUT_MS));
    const std::string out = captured_stdout();

    EXPECT_EQ(boxes.shown()[0].title, "Velk");
    EXPECT_EQ(boxes.shown()[0].text.toStdString(), "Successfully!" + naming(PORT, "v1.0.0"));
    EXPECT_EQ(flash_at_firmware_offset(image.size()), image);
    EXPECT_EQ(chip->mode(), SimChipMode::Application);
    const auto resets = chip->resets();
    ASSERT_FALSE(resets.empty());
    EXPECT_EQ(resets.back().kind, SimResetKind::ClassicToApplication);
    EXPECT_EQ(window->progress_bar->value(), 100);
    EXPECT_FALSE(window->progress_bar->isVisible());
    EXPECT_FALSE(window->progress_timer->isActive());
    EXPECT_NE(out.find(std::string("dev:") + PORT + ",ver:v1.0.0,begin update:"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string(PORT) + "更新成功！\n"), std::string::npos) << out;
    // Exactly one box: the success is not announced a second time, for instance by a progress
    // tick.
    EXPECT_EQ(boxes.shown().size(), 1u);
}

// The progress value is zeroed after SetUp's 99.7 and still reads 0 after the write, so the
// success box cannot come from progress reaching 100.
TEST_F(WriteBinTest, Esp8266WriteIsAnnouncedAlthoughProgressNeverMoves) {
    write_versions();
    add_board(burnkit::Chip::Esp8266);
    open_window_and_choose("v1.0.0");
    burnkit::FLASH_PROGRESS.store(0.0);

    click_write_bin();
    ASSERT_TRUE(boxes.wait_for(1, JOB_TIMEOUT_MS));
    EXPECT_EQ(boxes.shown()[0].text.toStdString(), "Successfully!" + naming(PORT, "v1.0.0"));
    EXPECT_EQ(burnkit::FLASH_PROGRESS.load(), 0.0);
    EXPECT_EQ(flash_at_firmware_offset(image.size()), image);
    EXPECT_EQ(chip->mode(), SimChipMode::Application);
}

TEST_F(WriteBinTest, SilentLoaderShowsTheConnectFailure) {
    write_versions();
    add_board(burnkit::Chip::Esp32, /*silent=*/true);
    open_window_and_choose("v1.0.0");

    testing::internal::CaptureStdout();
    // The job now blocks in its port open until release_jobs, so the timer's state and a manual
    // tick can be checked before the connect starts.
    hold_jobs();
    click_write_bin();
    EXPECT_TRUE(window->progress_timer->isActive());
    EXPECT_EQ(window->progress_timer->interval(), 500);
    // The old progress value must not announce this job while it is still connecting.
    on_progress_timeout(window);
    EXPECT_TRUE(boxes.shown().empty());
    // A tick with 99.7 still stored would show 100, as the ticks table below shows for 99.5;
    // reading 0 here means the old value is not what this job displays.
    EXPECT_EQ(window->progress_bar->value(), 0);
    release_jobs();
    ASSERT_TRUE(boxes.wait_for(1, JOB_TIMEOUT_MS));
    const std::string out = captured_stdout();

    const QString expected = QString::fromUtf8("设备连接错误，请检查所选端口或设备连接状态：Error while connecting to device");
    EXPECT_EQ(boxes.shown()[0].title, "Warning!");
    EXPECT_EQ(boxes.shown()[0].text.toStdString(), expected.toStdString() + naming(PORT, "v1.0.0"));
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_FALSE(window->progress_bar->isVisible());
    // The stdout line carries the same text as the box, quoted inside Some(...).
    EXPECT_NE(out.find(std::string(PORT) + "更新失败:Some(\"" + expected.toStdString() + "\")\n"), std::string::npos)
        << out;
}

// A board whose reset into the loader does not take: once the job moves DTR and RTS it prints its
// log for ever, and plain text never holds a SLIP END byte.
class WriteBinToATalkingBoardTest : public UpdateJobTest {
protected:
    // Caps the chatter at 1 << 18 = 262144 bytes; ending below it shows the port was closed before
    // the talk ran out.
    static constexpr std::size_t TALK_LIMIT = 1 << 18;

    // The log line is repeated as the payload up to TALK_LIMIT bytes.
    static Chatter log_for_ever() {
        const std::string line = "I (1203) app: sensor 3 reads 21.5 C\r\n";
        return Chatter{{}, std::vector<uint8_t>(line.begin(), line.end()), TALK_LIMIT};
    }

    // Wraps the fixture's backend, so the window must be opened through talking for the chatter to
    // reach the job. Base members are built first, so backend and clock exist before this one
    // refers to them.
    ChatteringBackend talking{backend, clock, log_for_ever()};
};

TEST_F(WriteBinToATalkingBoardTest, ConnectFailsInBoundedTimeAndTheWindowCloses) {
    write_versions();
    add_board(burnkit::Chip::Esp32);
    open_window_and_choose("v1.0.0", talking);
    // Fake time at the click; the difference afterwards counts only the simulated waits of the
    // connect attempts.
    const auto clicked = fake_clock.now();

    click_write_bin();
    ASSERT_TRUE(boxes.wait_for(1, JOB_TIMEOUT_MS));
    EXPECT_EQ(boxes.shown()[0].title, "Warning!");
    EXPECT_EQ(boxes.shown()[0].text.toStdString(),
              "设备连接错误，请检查所选端口或设备连接状态：Error while connecting to device" + naming(PORT, "v1.0.0"));
    EXPECT_EQ(window->running_jobs, 0);
    // close() succeeds only with no job running, the opposite of CloseIsRefusedWhileAJobWrites.
    EXPECT_TRUE(window->widget->close());
    // Seven resets and 35 sync reads of 100 ms: the board's talk took nothing longer.
    EXPECT_LT(fake_clock.now() - clicked, std::chrono::seconds(6));
    EXPECT_LT(talking.bytes_talked(), TALK_LIMIT) << "the port vanished before the connect gave up";
}

TEST_F(WriteBinTest, SecondJobOnTheSamePortCannotOpenIt) {
    write_versions();
    add_board(burnkit::Chip::Esp32);
    open_window_and_choose("v1.0.0");
    // The second job tries the port only once the first holds it, that is, has reset the chip.
    backend.on_open([this, resets_before = chip->resets().size(),
                     opens = std::make_shared<std::atomic<int>>(0)](const std::string&) {
        // Pre-increment: the first open reads 1 and returns at once, and any open after the second
        // also returns at once.
        if (++*opens != 2) return;
        // The bound is measured on the steady clock, so it holds whichever clock the fixture uses.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(JOB_TIMEOUT_MS);
        while (chip->resets().size() == resets_before && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
    });

    click_write_bin();
    click_write_bin();
    ASSERT_TRUE(boxes.wait_for(2, JOB_TIMEOUT_MS));
    std::vector<QString> texts;
    for (const auto& box : boxes.shown()) texts.push_back(box.text);
    // Sorting removes the dependence on which job ended first. In QString's UTF-16 order 'S' lies
    // below any CJK code unit, so the success text comes first.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts[0].toStdString(), "Successfully!" + naming(PORT, "v1.0.0"));
    EXPECT_TRUE(texts[1].startsWith(QString::fromUtf8("设备连接错误，请检查所选端口或设备连接状态：Failed to open serial port ")))
        << texts[1].toStdString();
    // Only one job got the port, so the flash holds the image whole.
    EXPECT_EQ(flash_at_firmware_offset(image.size()), image);
    EXPECT_EQ(window->running_jobs, 0);
}

// The empty version folder makes v3.0.0 selectable but has no firmware.bin. The box must start
// with the OS error text and name the file's path, and the chip must stay in its loader.
TEST_F(WriteBinTest, MissingFirmwareFileLeavesTheChipInItsLoader) {
    folder.make_folder("resources/esp/v3.0.0");
    add_board(burnkit::Chip::Esp32);
    open_window_and_choose("v3.0.0");

    click_write_bin();
    ASSERT_TRUE(boxes.wait_for(1, JOB_TIMEOUT_MS));
    const std::string text = boxes.shown()[0].text.toStdString();
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with the prefix.
    EXPECT_EQ(text.rfind("读取固件升级文件失败：No such file or directory,", 0), 0u) << text;
    EXPECT_NE(text.find("/resources/esp/v3.0.0/firmware.bin"), std::string::npos) << text;
    EXPECT_EQ(chip->mode(), SimChipMode::Loader);
}

TEST_F(WriteBinTest, AJobStoppedByABrokenAssumptionStillEnds) {
    write_versions();
    // The unclosed table header makes the flasher configuration unreadable; the job must still
    // stop the progress timer and leave running_jobs at 0.
    folder.write_file("config/burnkit/burnkit.toml", "[connection\n");
    add_board(burnkit::Chip::Esp32);
    open_window_and_choose("v1.0.0");

    click_write_bin();
    ASSERT_TRUE(boxes.wait_for(1, JOB_TIMEOUT_MS));
    EXPECT_EQ(boxes.shown()[0].title, "Warning!");
    EXPECT_TRUE(boxes.shown()[0].text.startsWith("the flasher configuration cannot be read")) << boxes.shown()[0].text.toStdString();
    EXPECT_FALSE(window->progress_timer->isActive());
    EXPECT_EQ(window->running_jobs, 0);
}

// A second port for tests with two boards; PORT stays the fixture's default.
constexpr const char* OTHER_PORT = "/dev/ttyUSB3";

TEST_F(WriteBinTest, AnExceptionInOneJobFailsThatJobAlone) {
    write_versions();
    add_board(burnkit::Chip::Esp32);
    add_board_on(OTHER_PORT, burnkit::Chip::Esp32);
    open_window_and_choose("v1.0.0");
    // The throw happens inside the job for OTHER_PORT only. Its box must carry std::bad_alloc
    // while the job on PORT still writes.
    backend.on_open([](const std::string& port) {
        if (port == OTHER_PORT) throw std::bad_alloc();
    });

    // Each choose() sets the port and version for the click that follows, and each box must name
    // its own pair.
    choose(OTHER_PORT, "v1.0.0");
    click_write_bin();
    choose(PORT, "v1.0.0");
    click_write_bin();
    ASSERT_TRUE(boxes.wait_for(2, JOB_TIMEOUT_MS));
    // Keyed by box text with the title as value, so the order in which the jobs end does not
    // matter.
    const std::map<std::string, std::string> expected{
        {"Successfully!" + naming(PORT, "v1.0.0"), "Velk"},
        {"The update job stopped on an error: std::bad_alloc" + naming(OTHER_PORT, "v1.0.0"), "Warning!"}};
    EXPECT_EQ(shown_texts(), expected);
    EXPECT_EQ(flash_at_firmware_offset(image.size()), image);
}

// The first job writes v2.0.0 to PORT and the second sends v1.0.0 to the silent board on
// OTHER_PORT; neither box may show the other job's choice.
TEST_F(WriteBinTest, EachResultBoxNamesItsPortAndVersion) {
    write_versions();
    add_board(burnkit::Chip::Esp32);
    add_board_on(OTHER_PORT, burnkit::Chip::Esp32, /*silent=*/true);
    open_window_and_choose("v2.0.0");

    click_write_bin();
    choose(OTHER_PORT, "v1.0.0");
    click_write_bin();
    ASSERT_TRUE(boxes.wait_for(2, JOB_TIMEOUT_MS));
    const std::map<std::string, std::string> expected{
        {"Successfully!\nPort /dev/ttyUSB7, version v2.0.0", "Velk"},
        {"设备连接错误，请检查所选端口或设备连接状态：Error while connecting to device\nPort /dev/ttyUSB3, version v1.0.0",
         "Warning!"}};
    EXPECT_EQ(shown_texts(), expected);
}

TEST_F(WriteBinTest, RefillsKeepTheChosenDeviceAndVersion) {
    write_versions();
    add_board(burnkit::Chip::Esp32);
    add_board_on(OTHER_PORT, burnkit::Chip::Esp32);
    window = main_window_new(backend, clock);
    QTest::mouseClick(window->check_local_files_button.data(), Qt::LeftButton);
    // The second of each list: a refill that falls back to the first entry shows.
    window->versions_combo->setCurrentIndex(1);
    window->devices_combo->setCurrentIndex(1);
    const QString version = window->versions_combo->currentText();
    const QString device = window->devices_combo->currentText();

    // Scan refills the device list and the local-files button refills the version list; both must
    // land back on the text chosen at index 1.
    QTest::mouseClick(window->scan_button.data(), Qt::LeftButton);
    QTest::mouseClick(window->check_local_files_button.data(), Qt::LeftButton);
    EXPECT_EQ(window->devices_combo->currentText(), device);
    EXPECT_EQ(window->versions_combo->currentText(), version);
}

// What the window showed when a scan began.
struct ShownAtScan {
    const char* name;
    // False makes the window's first device listing fail, so the window opens with no device
    // shown.
    bool devices_listed;
};

void PrintTo(const ShownAtScan& row, std::ostream* out) { *out << row.name; }

class HeldClickTest : public WriteBinTest, public testing::WithParamInterface<ShownAtScan> {};

TEST_P(HeldClickTest, AWriteBinClickHeldByAScanWritesNothing) {
    write_versions();
    add_board(burnkit::Chip::Esp32);
    add_board_on(OTHER_PORT, burnkit::Chip::Esp32);
    // Only the NoDevice row fails the first listing. The failure is cleared before the scan, so
    // the scan itself lists both boards.
    backend.fail_listing(!GetParam().devices_listed);
    window = main_window_new(backend, clock);
    QTest::mouseClick(window->check_local_files_button.data(), Qt::LeftButton);
    choose(PORT, "v1.0.0");
    backend.fail_listing(false);

    // The operator clicks while the scan holds the window: the click waits in the queue.
    auto clicked = std::make_shared<std::atomic<bool>>(false);
    // The scan opens ports. On the first open, while the scan holds the window, a press and a
    // release are posted to the write button, and exchange(true) lets only that first open post
    // them.
    backend.on_open([this, clicked](const std::string&) {
        if (clicked->exchange(true)) return;
        QPushButton* button = window->write_bin_button.data();
        const QPoint centre = button->rect().center();
        // postEvent only queues the event, so the click cannot be handled until the event loop
        // runs again after the scan.
        QCoreApplication::postEvent(
            button, new QMouseEvent(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(
            button, new QMouseEvent(QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    });
    QTest::mouseClick(window->scan_button.data(), Qt::LeftButton);
    // Delivers the queued press and release. The held click must start no job, and both buttons
    // must end enabled.
    QCoreApplication::processEvents();

    ASSERT_TRUE(clicked->load());
    EXPECT_EQ(window->running_jobs, 0);
    EXPECT_TRUE(window->write_bin_button->isEnabled());
    EXPECT_TRUE(window->scan_button->isEnabled());
}

// One row where a device was listed before the scan and one where none was.
const ShownAtScan SHOWN_AT_SCAN[] = {{"TheChosenDevice", true}, {"NoDevice", false}};

INSTANTIATE_TEST_SUITE_P(Shown, HeldClickTest, testing::ValuesIn(SHOWN_AT_SCAN),
                         [](const testing::TestParamInfo<ShownAtScan>& row) { return std::string(row.param.name); });

// With no version chosen the window asks for one; with a version but an empty device list it asks
// for a device. Neither click starts a job or shows the bar.
TEST_F(WriteBinTest, AsksForAVersionThenForADevice) {
    window = main_window_new(backend, clock);
    click_write_bin();
    ASSERT_TRUE(boxes.wait_for(1, 5000));
    EXPECT_EQ(boxes.shown()[0].title, "Warning!");
    EXPECT_EQ(boxes.shown()[0].text, "Please select a version!");

    // Adding to an empty, non-editable combo makes the new item current, so the second click
    // passes the version check.
    window->versions_combo->addItem("v1.0.0");
    click_write_bin();
    ASSERT_TRUE(boxes.wait_for(2, 5000));
    EXPECT_EQ(boxes.shown()[1].text, "Please select a device!");
    EXPECT_FALSE(window->progress_bar->isVisible());
    EXPECT_EQ(window->running_jobs, 0);
}

TEST_F(WriteBinTest, CloseIsRefusedWhileAJobWrites) {
    write_versions();
    add_board(burnkit::Chip::Esp32);
    open_window_and_choose("v1.0.0");

    // The held job keeps running_jobs above zero, so close() is refused and the refusal box comes
    // before the job's result.
    hold_jobs();
    click_write_bin();
    EXPECT_FALSE(window->widget->close());
    EXPECT_TRUE(window->widget->isVisible());
    release_jobs();
    // Two boxes in order: the refusal, then the job's success.
    ASSERT_TRUE(boxes.wait_for(2, JOB_TIMEOUT_MS));
    EXPECT_EQ(boxes.shown()[0].text, "A firmware write is still running. Close the window when it has ended.");
    EXPECT_EQ(boxes.shown()[1].text.toStdString(), "Successfully!" + naming(PORT, "v1.0.0"));
    EXPECT_TRUE(window->widget->close());
}

TEST_F(WriteBinTest, ProgressTicksFollowTheValueWithoutAnnouncingAnything) {
    window = main_window_new(backend, clock);
    window->progress_timer->start(500);
    // Each pair is a stored progress value and the bar value a tick must show for it; NaN shows 0.
    const std::pair<double, int> ticks[] = {{42.9, 42}, {99.49, 99}, {std::nan(""), 0}, {99.5, 100}, {100.0, 100}};
    for (const auto& [progress, shown] : ticks) {
        burnkit::FLASH_PROGRESS.store(progress);
        on_progress_timeout(window);
        EXPECT_EQ(window->progress_bar->value(), shown) << progress;
    }
    // Ticks alone never stop the timer; the 100 ms wait lets any queued box appear before checking
    // that none did.
    EXPECT_TRUE(window->progress_timer->isActive());
    QTest::qWait(100);
    EXPECT_TRUE(boxes.shown().empty());
}

// A fault of the chip during a write, and the text the window must show for it.
struct WriteFault {
    const char* name;
    // Faults given to the SimChip. The third number picks which occurrence of the request is hit,
    // as the ReadReg rows with 2 show.
    std::vector<SimFault> faults;
    // The text expected after the failure prefix, or SUCCEEDED for a write that still goes
    // through.
    const char* shown;
    // The rate the simulated loader answers at; the 57600 row differs from the 115200 default and
    // makes the connect fail.
    uint32_t loader_baud = 115200;
};

void PrintTo(const WriteFault& fault, std::ostream* out) { *out << fault.name; }

class WriteFaultTest : public WriteBinTest, public testing::WithParamInterface<WriteFault> {};

// The test picks which prefix a row gets by whether the row's text contains a '('.
constexpr const char* CONNECT_FAILED = "设备连接错误，请检查所选端口或设备连接状态：";
constexpr const char* WRITE_FAILED = "刷机中出现错误：";
// A fault that is discarded and retried: the write goes through.
constexpr const char* SUCCEEDED = "Successfully!";
using Kind = SimFault::Kind;
using burnkit::CommandType;

// A small image, so the compressed data spans only a few blocks.
constexpr std::size_t FAULT_IMAGE_SIZE = 8 * 1024;

// The image's compressed blocks of 1024 bytes, so that the table can name the last one.
uint32_t compressed_blocks(const std::string& image) {
    // compressBound sizes a buffer that fits any result; compress2 at level 9 then stores the real
    // length in size, which is rounded up to whole 1024-byte blocks, e.g. 1500 bytes give (1500 +
    // 1023) / 1024 = 2.
    uLongf size = compressBound(static_cast<uLong>(image.size()));
    std::vector<Bytef> out(size);
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(image.data()), static_cast<uLong>(image.size()), 9);
    return static_cast<uint32_t>((size + 1023) / 1024);
}

// firmware() with seed 3 makes the same bytes on every run, so LAST_BLOCK is fixed for the whole
// table.
const std::string FAULT_IMAGE = firmware(FAULT_IMAGE_SIZE, 3);
const uint32_t LAST_BLOCK = compressed_blocks(FAULT_IMAGE);
// Blocks count from 1, as the first-block rows use 1; with 4 blocks this gives 4 / 2 + 1 = 3.
const uint32_t MIDDLE_BLOCK = LAST_BLOCK / 2 + 1;

// At connect every link failure displays alike; in the write its debug form names the request.
const WriteFault WRITE_FAULTS[] = {
    {"SyncUnanswered", {{Kind::Silence, CommandType::Sync, 1, 0}}, "Error while connecting to device"},
    {"SyncRefused", {{Kind::ErrorStatus, CommandType::Sync, 1, 0}}, "Error while connecting to device"},
    {"SyncUnansweredOnce", {{Kind::Silence, CommandType::Sync, 1, 1}}, SUCCEEDED},
    {"SyncRefusedOnce", {{Kind::ErrorStatus, CommandType::Sync, 1, 1}}, SUCCEEDED},
    {"VanishAtSync", {{Kind::Vanish, CommandType::Sync}}, "Error while connecting to device"},
    {"ChipDetectionRefused", {{Kind::ErrorStatus, CommandType::ReadReg}}, "The bootloader returned an error"},
    {"ChipDetectionUnanswered", {{Kind::Silence, CommandType::ReadReg}}, "Error while connecting to device"},
    {"VanishAtFlashDetection", {{Kind::Vanish, CommandType::SpiAttach}}, "Error while connecting to device"},
    // A failed flash enable is passed over; the unattached flash then answers on no pin set.
    {"FlashEnableRefused", {{Kind::ErrorStatus, CommandType::SpiAttach}}, "Failed to connect to on-device flash"},
    {"FlashEnableUnanswered", {{Kind::Silence, CommandType::SpiAttach}}, "Failed to connect to on-device flash"},
    // The first register read is the magic word; the second starts the flash identification.
    {"FlashIdReadRefused", {{Kind::ErrorStatus, CommandType::ReadReg, 2}}, "The bootloader returned an error"},
    {"FlashIdReadUnanswered", {{Kind::Silence, CommandType::ReadReg, 2}}, "Error while connecting to device"},
    {"FlashIdWriteRefused", {{Kind::ErrorStatus, CommandType::WriteReg}}, "The bootloader returned an error"},
    {"FlashIdWriteUnanswered", {{Kind::Silence, CommandType::WriteReg}}, "Error while connecting to device"},
    {"VanishAtBaudChange", {{Kind::Vanish, CommandType::ChangeBaud}}, "Error while connecting to device"},
    {"BaudChangeRefused", {{Kind::ErrorStatus, CommandType::ChangeBaud}}, "The bootloader returned an error"},
    {"BaudChangeUnanswered", {{Kind::Silence, CommandType::ChangeBaud}}, "Error while connecting to device"},
    {"BeginRefused", {{Kind::ErrorStatus, CommandType::FlashDeflateBegin}},
     "RomError(RomError { command: FlashDeflateBegin, kind: FailedToAct })"},
    {"BeginUnanswered", {{Kind::Silence, CommandType::FlashDeflateBegin}},
     "Connection(Timeout(TimedOutCommand { command: Some(FlashDeflateBegin) }))"},
    {"FirstBlockRefused", {{Kind::ErrorStatus, CommandType::FlashDeflateData, 1}},
     "RomError(RomError { command: FlashDeflateData, kind: FailedToAct })"},
    {"MiddleBlockUnanswered", {{Kind::Silence, CommandType::FlashDeflateData, MIDDLE_BLOCK}},
     "Connection(Timeout(TimedOutCommand { command: Some(FlashDeflateData) }))"},
    {"VanishAtFirstBlock", {{Kind::Vanish, CommandType::FlashDeflateData, 1}}, "Connection(DeviceNotFound)"},
    {"VanishAtMiddleBlock", {{Kind::Vanish, CommandType::FlashDeflateData, MIDDLE_BLOCK}}, "Connection(DeviceNotFound)"},
    {"VanishAtLastBlock", {{Kind::Vanish, CommandType::FlashDeflateData, LAST_BLOCK}}, "Connection(DeviceNotFound)"},
    {"VanishAtEnd", {{Kind::Vanish, CommandType::FlashDeflateEnd}}, "Flashing(DeviceNotFound)"},
    {"EndRefused", {{Kind::ErrorStatus, CommandType::FlashDeflateEnd}},
     "RomError(RomError { command: FlashDeflateEnd, kind: FailedToAct })"},
    {"EndUnanswered", {{Kind::Silence, CommandType::FlashDeflateEnd}},
     "Flashing(Timeout(TimedOutCommand { command: Some(FlashDeflateEnd) }))"},
    {"AnswersAtTheWrongBaud", {}, "Error while connecting to device", 57600},
};

// The configured serial port differs from the chosen one. The job must still use PORT and leave
// burnkit.toml byte for byte as written, and no simulated pause may exceed 3 s.
TEST_P(WriteFaultTest, TheWindowShowsTheOutcomeInTimeAndTheConfigurationStaysAsItWas) {
    const WriteFault& fault = GetParam();
    const std::string config = "[connection]\nserial = \"/dev/ttyUSB9\"\n";
    folder.write_file("config/burnkit/burnkit.toml", config);
    folder.write_file("resources/esp/v1.0.0/firmware.bin", FAULT_IMAGE);
    add_board(burnkit::Chip::Esp32, false, fault.faults, fault.loader_baud);
    open_window_and_choose("v1.0.0");

    click_write_bin();
    ASSERT_TRUE(boxes.wait_for(1, JOB_TIMEOUT_MS));
    if (std::string_view(fault.shown) == SUCCEEDED) {
        EXPECT_EQ(boxes.shown()[0].title, "Velk");
        EXPECT_EQ(boxes.shown()[0].text.toStdString(), SUCCEEDED + naming(PORT, "v1.0.0"));
        EXPECT_EQ(flash_at_firmware_offset(FAULT_IMAGE.size()), FAULT_IMAGE);
    } else {
        // Connect-stage texts have no '(' while write-stage debug forms such as
        // Connection(DeviceNotFound) do, so the bracket selects the prefix.
        const bool at_connect = std::string_view(fault.shown).find('(') == std::string_view::npos;
        const std::string expected =
            std::string(at_connect ? CONNECT_FAILED : WRITE_FAILED) + fault.shown + naming(PORT, "v1.0.0");
        EXPECT_EQ(boxes.shown()[0].title, "Warning!");
        EXPECT_EQ(boxes.shown()[0].text.toStdString(), expected);
    }
    EXPECT_FALSE(window->progress_bar->isVisible());
    // No request here has a time-out above 3 s, and no pause of the link is longer.
    EXPECT_LE(fake_clock.longest_pause(), std::chrono::seconds(3));
    // Reads the whole file back to compare it with the text it was given.
    std::ifstream file(folder.path() / "config/burnkit/burnkit.toml");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), config);
}

INSTANTIATE_TEST_SUITE_P(Faults, WriteFaultTest, testing::ValuesIn(WRITE_FAULTS),
                         [](const testing::TestParamInfo<WriteFault>& row) { return std::string(row.param.name); });

}  // namespace
