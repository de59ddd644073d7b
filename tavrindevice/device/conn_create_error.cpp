/*
 * Builds the two creation errors with fixed message text; an open failure appends the serial
 * library's description.
 */
#include "tavrindevice/device/conn_create_error.h"

namespace tavrindevice {

ConnCreateError ConnCreateError::no_creator() {
    return ConnCreateError{Kind::NoCreator, "无匹配类型的设备连接创建器！"};
}

ConnCreateError ConnCreateError::open_failed(std::string_view description) {
    return ConnCreateError{Kind::OpenFailed, "设备连接创建失败：" + std::string(description)};
}

}  // namespace tavrindevice
