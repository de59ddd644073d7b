#include "src/device_list.h"

#include "src/handlers.h"
#include "src/main_window.h"

void fill_device_list(serial::Backend&, std::map<std::string, tavrindevice::DeviceInfo>&, QComboBox&) {}

void on_scan_clicked(const std::shared_ptr<MainWindow>&) {}
