/*
 * Every 20 ms on the event loop, looks for a visible modal QMessageBox, records its title and
 * text, and accepts it; wait_for runs the event loop so the timer can fire.
 */
#include "tests/support/message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>

namespace testing_support {

MessageBoxes::MessageBoxes() {
    QObject::connect(&poll_, &QTimer::timeout, this, [this] { answer_open_box(); });
    poll_.start(20);
}

bool MessageBoxes::wait_for(std::size_t count, int timeout_ms) {
    return QTest::qWaitFor([&] { return shown_.size() >= count; }, timeout_ms);
}

void MessageBoxes::answer_open_box() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Modal widgets that are not message boxes are left alone.
    if (box == nullptr || !box->isVisible()) return;
    shown_.push_back({box->windowTitle(), box->text()});
    box->accept();
}

}  // namespace testing_support
