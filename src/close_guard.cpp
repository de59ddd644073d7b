/*
 * Filters the window's close events: while any update job runs, the close is ignored and a warning
 * is shown.
 */
#include "src/close_guard.h"

#include <QCloseEvent>
#include <QMessageBox>

#include "src/main_window.h"

CloseGuard::CloseGuard(QObject* parent, std::weak_ptr<MainWindow> window)
    : QObject(parent), window_(std::move(window)) {}

bool CloseGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
    auto window = window_.lock();
    // Once the window state is gone, or no job runs, the close goes on to the widget as usual.
    if (!window || window->running_jobs == 0) return false;
    event->ignore();
    QMessageBox::warning(&guarded(window->widget), "Warning!",
                         "A firmware write is still running. Close the window when it has ended.");
    return true;
}
