#include "tests/support/sim_device/sim_backend.h"

namespace testing_support {

SimBackend::SimBackend(common::Clock& clock) : clock_(clock) {}

std::string SimBackend::add_pty_device(std::shared_ptr<SimDevice> device, serial::UsbPortDescription usb) {
    auto server = std::make_unique<PtyDeviceServer>(std::move(device), clock_);
    std::string name = server->port_name();
    std::lock_guard lock(mutex_);
    listed_.push_back({name, serial::PortType::Usb, std::move(usb)});
    pty_devices_.emplace(name, std::move(server));
    return name;
}

void SimBackend::add_memory_device(std::string name, std::shared_ptr<SimDevice> device,
                                   serial::UsbPortDescription usb) {
    add_memory_board(std::move(name), std::move(device), nullptr, std::move(usb));
}

void SimBackend::add_memory_board(std::string name, std::shared_ptr<SimDevice> device, std::shared_ptr<SimChip> chip,
                                  serial::UsbPortDescription usb) {
    auto link = std::make_shared<serial::MemoryLink>(clock_);
    auto server = std::make_unique<MemoryDeviceServer>(std::move(device), link, std::move(chip));
    std::lock_guard lock(mutex_);
    listed_.push_back({name, serial::PortType::Usb, std::move(usb)});
    memory_devices_.insert_or_assign(std::move(name), MemoryDevice{std::move(link), std::move(server)});
}

void SimBackend::add_listed_port(serial::DetectedPort port) {
    std::lock_guard lock(mutex_);
    listed_.push_back(std::move(port));
}

void SimBackend::fail_listing(bool fail) {
    std::lock_guard lock(mutex_);
    listing_fails_ = fail;
}

void SimBackend::on_open(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(mutex_);
    open_hook_ = std::move(hook);
}

serial::Result<std::vector<serial::DetectedPort>> SimBackend::list_ports() {
    std::lock_guard lock(mutex_);
    if (listing_fails_) return common::unexpected(serial::Error::io(serial::IoKind::Other, "listing failed"));
    return listed_;
}

// A reset of a board through DTR/RTS hands its port to the ESP chip. A memory link reports the line
// changes to its device already; a pseudo-terminal cannot carry them, so its port is the one to wrap
// here (a ForwardingPort that tells the device of set_dtr/set_rts) once a device hands over.
serial::Result<std::unique_ptr<serial::Port>> SimBackend::open(const std::string& name, uint32_t baud,
                                                               serial::Timeout timeout) {
    std::function<void(const std::string&)> hook;
    std::shared_ptr<serial::MemoryLink> link;
    bool on_pty = false;
    {
        std::lock_guard lock(mutex_);
        hook = open_hook_;
        on_pty = pty_devices_.contains(name);
        if (auto found = memory_devices_.find(name); found != memory_devices_.end()) link = found->second.link;
    }
    if (hook) hook(name);
    if (on_pty) return qt_.open(name, baud, timeout);
    if (link) return link->open(serial::LinkEnd::Host, name, baud, timeout);
    // Never the machine's own device of that name.
    return common::unexpected(serial::Error{serial::ErrorKind::NoDevice, serial::IoKind::NotFound,
                                            "No such file or directory"});
}

}  // namespace testing_support
