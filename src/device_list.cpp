#include "src/device_list.h"

#include <chrono>

#include "src/handlers.h"
#include "src/main_window.h"
#include "tavrindevice/device/conn_adapter.h"

void fill_device_list(serial::Backend& backend, std::map<std::string, tavrindevice::DeviceInfo>& devices,
                      QComboBox& combo) {
    tavrindevice::DeviceMap found =
        tavrindevice::scan_devices(backend, "$SN\n", {"?FV\n", "$FV\n"}, std::chrono::seconds(1));
    for (auto& [key, info] : found) {
        const tavrincomm::DevConnType conn_type = info.conn_type;
        const auto* usb = std::get_if<tavrincomm::UsbSP>(&conn_type);
        if (usb == nullptr) continue;
        devices.insert_or_assign(usb->port_name, std::move(info));
        combo.addItem(QString::fromStdString(usb->port_name));
    }
}

void on_scan_clicked(const std::shared_ptr<MainWindow>& window) {
    QComboBox& combo = guarded(window->devices_combo);
    QPushButton& scan_button = guarded(window->scan_button);
    common::assume(window->backend != nullptr, "the window has no serial backend");
    combo.clear();
    window->devices.clear();
    scan_button.setEnabled(false);
    fill_device_list(*window->backend, window->devices, combo);
    scan_button.setEnabled(true);
}
