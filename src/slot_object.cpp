/*
 * Each emission calls the callback with the data, and destruction passes the data to release.
 */
#include "src/slot_object.h"

SlotObject::SlotObject(QObject* parent, Callback callback, Release release, void* data)
    : QObject(parent), callback_(callback), release_(release), data_(data) {}

SlotObject::~SlotObject() { release_(data_); }

void SlotObject::slot_() { callback_(data_); }
