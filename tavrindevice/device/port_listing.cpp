/*
 * Lists USB serial ports on a pooled worker thread while the caller blocks until it finishes.
 */
#include "tavrindevice/device/port_listing.h"

#include <QThreadPool>
#include <exception>
#include <future>

namespace tavrindevice {

void spawn_port_listing(serial::Backend& backend, std::chrono::nanoseconds timeout,
                        const std::shared_ptr<SharedPortList>& list) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> completed = done->get_future();
    // backend is captured by reference; the blocking get below keeps the caller waiting for the
    // task's whole run.
    QThreadPool::globalInstance()->start([&backend, timeout, list, done] {
        try {
            list_usb_serial_ports(backend, timeout, *list);
            done->set_value();
        } catch (...) {
            // Any exception is moved into the promise so it reaches the waiting caller.
            done->set_exception(std::current_exception());
        }
    });
    completed.get();
}

void list_usb_serial_ports(serial::Backend& backend, std::chrono::nanoseconds, SharedPortList& list) {
    auto listed = backend.list_ports();
    if (!listed) return;
    for (serial::DetectedPort& port : *listed) {
        if (port.type != serial::PortType::Usb) continue;
        tavrincomm::DevUsbPortInfo info{port.usb.vid, port.usb.pid, std::move(port.usb.serial_number),
                                        std::move(port.usb.manufacturer), std::move(port.usb.product)};
        // The lock is held only for one append, so readers of the list can interleave between
        // entries.
        std::lock_guard lock(list.mutex);
        list.ports.push_back(tavrincomm::UsbSP{std::move(port.port_name), std::move(info)});
    }
}

}  // namespace tavrindevice
