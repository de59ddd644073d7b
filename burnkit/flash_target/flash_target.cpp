/*
 * Chooses the flash target from the chip's write style and resets the chip into its application
 * once a write is done.
 */
#include "burnkit/flash_target/flash_target.h"

#include "burnkit/chips/chip_facts.h"
#include "burnkit/flash_target/esp32.h"
#include "burnkit/flash_target/esp8266.h"
#include "burnkit/link/loader_connection.h"

namespace burnkit {

std::unique_ptr<FlashTarget> flash_target_for(Chip chip, SpiAttachParams spi_params, bool load_stub,
                                              WriteProgress& progress) {
    // Chips whose facts say Plain get the ESP8266 target, which takes no SPI pins; every other
    // chip gets the compressed-write target.
    if (chip_facts(chip).flash_writes == FlashWrites::Plain) {
        return std::make_unique<Esp8266Target>(load_stub, progress);
    }
    return std::make_unique<Esp32Target>(spi_params, chip, load_stub, progress);
}

Result<void> reset_into_application(LoaderConnection& link) {
    // Uses the link's port, USB product id and clock; a serial failure is turned into a connection
    // error.
    return reset_after_flash(link.port(), link.port_info().pid, link.clock()).transform_error([](serial::Error error) {
        return Error(connection_error_from_serial(std::move(error)));
    });
}

}  // namespace burnkit
