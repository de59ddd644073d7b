/*
 * Tests how the main window fills its device combo and devices map from a simulated backend: the
 * initial fill when the window is created, the scan button's clear and refill, and a scan whose
 * port listing fails. The fixture registers three simulated memory devices and one listed port of
 * unknown type, and the expected lists show which of them are kept. The combo prints its current
 * index on each change, so captured stdout traces every fill.
 */
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "src/main_window.h"
#include "tests/support/fixtures/captured_stdout.h"
#include "tests/support/fixtures/fake_clock.h"
#include "tests/support/sim_device/sim_backend.h"

namespace {

using testing_support::SimBackend;
using testing_support::SimDevice;

using testing_support::captured_stdout;

// Sorted because the tests do not depend on the order in which the scan adds ports.
QStringList sorted_items(const QComboBox& combo) {
    QStringList list;
    for (int i = 0; i < combo.count(); ++i) list << combo.itemText(i);
    list.sort();
    return list;
}

// A std::map already iterates its keys in ascending order, so no sort is needed here.
QStringList sorted_keys(const std::map<std::string, tavrindevice::DeviceInfo>& devices) {
    QStringList list;
    for (const auto& entry : devices) list << QString::fromStdString(entry.first);
    return list;
}

// The index line that choosing `port` again prints after a refill: none when it came first.
std::string chosen_again(const QComboBox& combo, const QString& port) {
    const int index = combo.findText(port);
    // After a refill, the first port added has already set the index to 0, so choosing port 0
    // again prints nothing; any other position prints its index.
    return index == 0 ? "" : std::to_string(index) + "\n";
}

bool any_window_visible() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) return true;
    }
    return false;
}

class DeviceListTest : public testing::Test {
protected:
    DeviceListTest() {
        backend.add_memory_device("/dev/ttyUSB0", SimDevice::company("SN:AAA-S123-1111-2222-3333\r\n", "FV:A05\r\n"));
        backend.add_memory_device("/dev/ttyUSB1", SimDevice::silent());
        backend.add_memory_device("/dev/ttyUSB2", SimDevice::company("OK\r\n", "FV:123\r\n"));
        backend.add_listed_port({"/dev/ttyS0", serial::PortType::Unknown, {}});
    }

    std::shared_ptr<MainWindow> open_window() {
        testing::internal::CaptureStdout();
        auto window = main_window_new(backend, clock);
        EXPECT_EQ(captured_stdout(), "") << "the initial fill runs before the combo is connected";
        return window;
    }

    testing_support::FakeClock clock;
    // Declared after clock so the clock is already built when the backend takes it.
    SimBackend backend{clock};
};

TEST_F(DeviceListTest, InitialFillListsTheUsbSerialPortsBeforeTheWindowShows) {
    bool shown_during_scan = false;
    // Checked at each port opening, which happens during the fill.
    backend.on_open([&](const std::string&) { shown_during_scan |= any_window_visible(); });
    auto window = open_window();

    EXPECT_FALSE(shown_during_scan);
    EXPECT_TRUE(window->widget->isVisible());
    EXPECT_EQ(sorted_items(*window->devices_combo), (QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1"}));
    EXPECT_EQ(sorted_keys(window->devices), (QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1"}));
    // ttyUSB0 answered with serial and firmware lines, so it is identified; the silent ttyUSB1 is
    // listed but not identified.
    EXPECT_TRUE(window->devices.at("/dev/ttyUSB0").identified);
    EXPECT_EQ(window->devices.at("/dev/ttyUSB0").fw_version, "v1005");
    EXPECT_FALSE(window->devices.at("/dev/ttyUSB1").identified);
    // The first port listed is chosen.
    EXPECT_EQ(window->devices_combo->currentIndex(), 0);
    EXPECT_TRUE(window->scan_button->isEnabled());
}

TEST_F(DeviceListTest, ScanEmptiesThenRefillsWithTheButtonDisabled) {
    auto window = open_window();
    // Added after the window exists, so only a scan can list it.
    backend.add_memory_device("/dev/ttyACM0", SimDevice::company("SN:ab-g7k2-x-y-z\r\n", "FV:123\r\n"), testing_support::usb_ids(0x0483, 0x5740));

    bool button_enabled_during_scan = true;
    int items_during_scan = -1;
    std::size_t devices_during_scan = 99;
    // Records the window's state whenever the scan opens a port, showing that the combo and map
    // were emptied and the button disabled before any probing.
    backend.on_open([&](const std::string&) {
        button_enabled_during_scan = window->scan_button->isEnabled();
        items_during_scan = window->devices_combo->count();
        devices_during_scan = window->devices.size();
    });
    const QString chosen = window->devices_combo->currentText();
    testing::internal::CaptureStdout();
    QTest::mouseClick(window->scan_button.data(), Qt::LeftButton);
    // The clear moves the index to -1, the first port added moves it to 0, later ports change nothing,
    // and the port chosen before the scan is chosen again wherever the scan's order put it.
    std::string out = captured_stdout();
    EXPECT_EQ(out, "-1\n0\n" + chosen_again(*window->devices_combo, chosen));
    EXPECT_EQ(window->devices_combo->currentText(), chosen);

    EXPECT_FALSE(button_enabled_during_scan);
    EXPECT_EQ(items_during_scan, 0);
    EXPECT_EQ(devices_during_scan, 0u);
    EXPECT_TRUE(window->scan_button->isEnabled());
    EXPECT_EQ(sorted_items(*window->devices_combo), (QStringList{"/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyUSB1"}));
    EXPECT_EQ(sorted_keys(window->devices), (QStringList{"/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyUSB1"}));
    EXPECT_EQ(window->devices.at("/dev/ttyACM0").fw_version, "v0123");

    // A second scan of the same ports must print the same trace and list the same ports.
    testing::internal::CaptureStdout();
    QTest::mouseClick(window->scan_button.data(), Qt::LeftButton);
    out = captured_stdout();
    EXPECT_EQ(out, "-1\n0\n" + chosen_again(*window->devices_combo, chosen));
    EXPECT_EQ(sorted_items(*window->devices_combo), (QStringList{"/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyUSB1"}));
}

TEST_F(DeviceListTest, ScanFindingNothingLeavesTheListEmpty) {
    auto window = open_window();
    // A failed listing makes the scan find no ports at all.
    backend.fail_listing(true);
    testing::internal::CaptureStdout();
    QTest::mouseClick(window->scan_button.data(), Qt::LeftButton);
    EXPECT_EQ(captured_stdout(), "-1\n");
    EXPECT_EQ(window->devices_combo->count(), 0);
    EXPECT_TRUE(window->devices.empty());

    // From an empty list the clear changes no index: only the first port added prints.
    backend.fail_listing(false);
    testing::internal::CaptureStdout();
    QTest::mouseClick(window->scan_button.data(), Qt::LeftButton);
    EXPECT_EQ(captured_stdout(), "0\n");
    // The two USB ports listed at creation return once listing works again.
    EXPECT_EQ(window->devices_combo->count(), 2);
}

}  // namespace
