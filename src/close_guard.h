#pragma once

#include <QObject>
#include <memory>

struct MainWindow;

// Refuses to close the window while an update job runs, so that no write is cut off.
class CloseGuard : public QObject {
    Q_OBJECT

public:
    CloseGuard(QObject* parent, std::weak_ptr<MainWindow> window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::weak_ptr<MainWindow> window_;
};
