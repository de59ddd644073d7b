/*
 * Tests the main window against a backend with no serial ports: widget layout and initial states,
 * the index printing shared by both combos, listing local versions from the current folder, and
 * the teardown of the window record. The window is built by main_window_new and held by a shared
 * pointer, and releasing that pointer deletes the window's widgets and its parentless timer.
 */
#include "src/main_window.h"

#include <QBoxLayout>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tests/support/fixtures/captured_stdout.h"
#include "tests/support/fixtures/fake_clock.h"
#include "tests/support/fixtures/working_folder.h"

namespace {

using testing_support::WorkingFolder;

// A machine without serial ports.
class NoPorts final : public serial::Backend {
public:
    // Listing always succeeds with no ports, and any open fails with NoDevice, so no fill ever
    // finds a device.
    serial::Result<std::vector<serial::DetectedPort>> list_ports() override { return std::vector<serial::DetectedPort>{}; }
    serial::Result<std::unique_ptr<serial::Port>> open(const std::string&, uint32_t, serial::Timeout) override {
        return common::unexpected(serial::Error{serial::ErrorKind::NoDevice, serial::IoKind::NotFound, "no such port"});
    }
};

using testing_support::captured_stdout;

// Keeps the combo's order; callers sort when the order is not fixed.
QStringList items(const QComboBox& combo) {
    QStringList list;
    for (int i = 0; i < combo.count(); ++i) list << combo.itemText(i);
    return list;
}

class MainWindowTest : public testing::Test {
protected:
    NoPorts backend;
    testing_support::FakeClock clock;
    // Initialised after backend and clock, which are declared first, because the window is built
    // from both.
    std::shared_ptr<MainWindow> window = main_window_new(backend, clock);
};

TEST_F(MainWindowTest, WidgetsInTheirRowsAndOrder) {
    QWidget& widget = guarded(window->widget);
    EXPECT_TRUE(widget.isVisible());
    EXPECT_EQ(widget.minimumSize(), QSize(300, 200));
    EXPECT_TRUE(widget.windowTitle().isEmpty());

    auto* column = qobject_cast<QVBoxLayout*>(widget.layout());
    ASSERT_NE(column, nullptr);
    // The column holds two rows of combo and button, then the flash button, the write-bin button
    // and the progress bar.
    ASSERT_EQ(column->count(), 5);
    QLayout* row1 = column->itemAt(0)->layout();
    QLayout* row2 = column->itemAt(1)->layout();
    ASSERT_TRUE(row1 && row2);
    EXPECT_EQ(row1->itemAt(0)->widget(), window->versions_combo.data());
    EXPECT_EQ(row1->itemAt(1)->widget(), window->check_local_files_button.data());
    EXPECT_EQ(row2->itemAt(0)->widget(), window->devices_combo.data());
    EXPECT_EQ(row2->itemAt(1)->widget(), window->scan_button.data());
    EXPECT_EQ(column->itemAt(2)->widget(), window->flash_button.data());
    EXPECT_EQ(column->itemAt(3)->widget(), window->write_bin_button.data());
    EXPECT_EQ(column->itemAt(4)->widget(), window->progress_bar.data());

    EXPECT_EQ(window->check_local_files_button->text(), "Check local files");
    EXPECT_EQ(window->scan_button->text(), "Scan");
    EXPECT_EQ(window->flash_button->text(), "Flash");
    EXPECT_EQ(window->write_bin_button->text(), "Write Bin");
    EXPECT_FALSE(window->flash_button->isVisible());
    EXPECT_FALSE(window->progress_bar->isVisible());
    EXPECT_TRUE(window->write_bin_button->isVisible());
    EXPECT_EQ(window->progress_bar->maximum(), 100);
    EXPECT_EQ(window->progress_bar->value(), 0);
    EXPECT_FALSE(window->versions_combo->isEditable());
    EXPECT_FALSE(window->progress_timer->isActive());
    // With no parent, the widget tree does not delete the timer; the teardown test checks that it
    // is deleted with the record.
    EXPECT_EQ(window->progress_timer->parent(), nullptr);
}

TEST_F(MainWindowTest, EitherComboPrintsTheDevicesComboIndex) {
    testing::internal::CaptureStdout();
    window->versions_combo->addItem("v1");  // versions index -1 -> 0: prints the devices index
    window->devices_combo->addItem("/dev/ttyUSB0");
    window->devices_combo->addItem("/dev/ttyUSB1");  // no index change, nothing printed
    window->devices_combo->setCurrentIndex(1);
    window->devices_combo->clear();
    // Traced: -1 from the versions add, 0 from the first device, 1 from setCurrentIndex, and -1
    // from the clear.
    EXPECT_EQ(captured_stdout(), "-1\n0\n1\n-1\n");
}

TEST_F(MainWindowTest, CheckLocalFilesListsVersionsOfTheCurrentFolder) {
    WorkingFolder folder;
    folder.make_folder("resources/esp/v1.0.2");
    folder.write_file("resources/esp/v1.0.2/firmware.bin", "bin");
    folder.write_file("resources/esp/v2-file", "");
    folder.make_folder("resources/esp/V3");
    folder.make_folder("resources/esp/x4");
    folder.write_file("resources/esp/notes.txt", "");

    // The listing keeps v1.0.2 and the plain file v2-file; V3, x4 and notes.txt do not begin with
    // a lowercase v.
    QTest::mouseClick(window->check_local_files_button.data(), Qt::LeftButton);
    QStringList listed = items(*window->versions_combo);
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"v1.0.2", "v2-file"}));

    folder.make_folder("resources/esp/v9");
    // A second click replaces the list instead of adding to it, so v9 joins without duplicates.
    QTest::mouseClick(window->check_local_files_button.data(), Qt::LeftButton);
    listed = items(*window->versions_combo);
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"v1.0.2", "v2-file", "v9"}));
}

TEST_F(MainWindowTest, CheckLocalFilesWithoutResourcesEmptiesTheList) {
    window->versions_combo->addItem("stale");
    WorkingFolder folder;
    testing::internal::CaptureStdout();
    // Without a resources/esp folder the listing comes back empty, and the stale item is removed.
    QTest::mouseClick(window->check_local_files_button.data(), Qt::LeftButton);
    EXPECT_EQ(window->versions_combo->count(), 0);
    // The clear moved the versions index from 0 to -1: the devices index is what gets printed.
    EXPECT_EQ(captured_stdout(), "-1\n");
}

TEST_F(MainWindowTest, NonUtf8NamesAreListedWithoutStopping) {
    WorkingFolder folder;
    folder.make_folder(std::string("resources/esp/v\xff\xfe"));
    QTest::mouseClick(window->check_local_files_button.data(), Qt::LeftButton);
    ASSERT_EQ(window->versions_combo->count(), 1);
    // Each of the bytes 0xFF and 0xFE becomes U+FFFD, which is encoded as EF BF BD.
    EXPECT_EQ(window->versions_combo->itemText(0), QString::fromUtf8("v\xEF\xBF\xBD\xEF\xBF\xBD"));
}

TEST(MainWindowTeardown, ReleasingTheRecordDeletesTheWindowAndTimer) {
    NoPorts backend;
    testing_support::FakeClock clock;
    std::shared_ptr<MainWindow> window = main_window_new(backend, clock);
    std::weak_ptr<MainWindow> weak = window;
    QPointer<QWidget> widget = window->widget;
    QPointer<QTimer> timer = window->progress_timer;
    QPointer<QComboBox> combo = window->devices_combo;
    const auto children = widget->findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly);
    // Seven direct children of class SlotObject are expected on the widget.
    EXPECT_EQ(std::count_if(children.begin(), children.end(),
                            [](QObject* o) { return QByteArray(o->metaObject()->className()) == "SlotObject"; }),
              7);

    // Dropping the only shared pointer deletes the record; the QPointers then show that the
    // widget, the parentless timer and the combo were all deleted.
    window.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(widget.isNull());
    EXPECT_TRUE(timer.isNull());
    EXPECT_TRUE(combo.isNull());
}

}  // namespace
