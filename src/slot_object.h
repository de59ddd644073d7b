#pragma once

#include <QObject>

// The receiver of one signal connection: calls a callback with its data on every emission and a
// release function with the same data when destroyed.
class SlotObject : public QObject {
    Q_OBJECT

public:
    using Callback = void (*)(void* data);
    using Release = void (*)(void* data);

    SlotObject(QObject* parent, Callback callback, Release release, void* data);
    ~SlotObject() override;

public slots:
    void slot_();

private:
    Callback callback_;
    Release release_;
    void* data_;
};
