#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "serial/backend.h"
#include "tavrincomm/enums/dev_conn_type.h"

namespace tavrindevice {

// The port list of one scan, shared between the scan and its listing task.
struct SharedPortList {
    std::mutex mutex;
    std::vector<tavrincomm::DevConnType> ports;
};

// Runs list_usb_serial_ports as one task on the shared executor and waits until it has completed.
// A broken assumption inside the task is rethrown here, on the waiting thread.
void spawn_port_listing(serial::Backend& backend, std::chrono::nanoseconds timeout,
                        const std::shared_ptr<SharedPortList>& list);

// Appends one `UsbSP` entry per USB serial port the backend lists; a failed listing appends nothing.
// The time-out is not applied.
void list_usb_serial_ports(serial::Backend& backend, std::chrono::nanoseconds timeout, SharedPortList& list);

}  // namespace tavrindevice
