#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <vector>

namespace testing_support {

// Answers every modal message box the window opens, as an operator would, and remembers them.
class MessageBoxes : public QObject {
public:
    struct Shown {
        QString title;
        QString text;
    };

    MessageBoxes();

    const std::vector<Shown>& shown() const { return shown_; }
    // Waits (running the event loop) until `count` boxes have been answered or the time is up.
    bool wait_for(std::size_t count, int timeout_ms);

private:
    void answer_open_box();

    QTimer poll_;
    std::vector<Shown> shown_;
};

}  // namespace testing_support
