#include "src/device_list.h"

#include <QCoreApplication>

#include <chrono>

#include "src/handlers.h"
#include "src/kept_choice.h"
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
    QPushButton& write_bin_button = guarded(window->write_bin_button);
    common::assume(window->backend != nullptr, "the window has no serial backend");
    const QString chosen = combo.currentText();
    combo.clear();
    window->devices.clear();
    scan_button.setEnabled(false);
    write_bin_button.setEnabled(false);
    fill_device_list(*window->backend, window->devices, combo);
    choose_again(combo, chosen);
    // The scan held the window: clicks made meanwhile were aimed at the list as it was shown then.
    // They reach the buttons while these are still disabled, so that none applies to the new list.
    QCoreApplication::processEvents();
    write_bin_button.setEnabled(true);
    scan_button.setEnabled(true);
}
