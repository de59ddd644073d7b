#include "burnkit/flash_target/flash_target.h"

#include "burnkit/flash_target/esp32.h"
#include "burnkit/flash_target/esp8266.h"
#include "burnkit/link/loader_connection.h"

namespace burnkit {

std::unique_ptr<FlashTarget> flash_target_for(Chip chip, SpiAttachParams spi_params, bool load_stub) {
    if (chip == Chip::Esp8266) return std::make_unique<Esp8266Target>();
    return std::make_unique<Esp32Target>(spi_params, chip, load_stub);
}

Result<void> reset_into_application(LoaderConnection& link) {
    auto reset = reset_after_flash(link.port(), link.port_info().pid, link.clock());
    if (!reset) return common::unexpected(Error(connection_error_from_serial(std::move(reset).error())));
    return {};
}

}  // namespace burnkit
