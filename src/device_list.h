#pragma once

#include <QComboBox>
#include <map>
#include <string>

#include "serial/backend.h"
#include "tavrindevice/device/device_info.h"

// Scans the ports and lists the USB serial ones: records into `devices`, port names into `combo`.
void fill_device_list(serial::Backend& backend, std::map<std::string, tavrindevice::DeviceInfo>& devices,
                      QComboBox& combo);
