#include "burnkit/flasher/stub_upload.h"

#include <string_view>

#include "burnkit/chips/chip_descriptions.h"
#include "burnkit/flash_target/ram.h"
#include "burnkit/flasher/flasher.h"
#include "burnkit/flasher/flasher_log.h"
#include "burnkit/link/loader_connection.h"
#include "common/console.h"

namespace burnkit {

namespace {

constexpr std::size_t RAM_BLOCK_SIZE = 0x1800;
constexpr std::size_t USB_OTG_RAM_BLOCK_SIZE = 0x800;
constexpr std::string_view GREETING = "OHAI";

Result<std::size_t> ram_block_size(Chip chip, LoaderConnection& link) {
    if (chip != Chip::Esp32s2) return RAM_BLOCK_SIZE;
    auto otg = uses_usb_otg(link);
    RETURN_IF_ERROR(otg);
    return *otg ? USB_OTG_RAM_BLOCK_SIZE : RAM_BLOCK_SIZE;
}

Result<void> write_stub(LoaderConnection& link, Chip chip, const FlashStub& stub, std::size_t block_size) {
    auto target = chip_ram_target(chip, stub.entry, block_size);
    if (auto begun = relabel_as_flashing(target->begin(link)); !begun) return begun;
    auto [text_start, text] = stub.text_segment();
    flasher_log().debug("Write {} byte stub text", text.size());
    if (auto written = relabel_as_flashing(target->write_segment(link, {text_start, std::move(text)})); !written) {
        return written;
    }
    auto [data_start, data] = stub.data_segment();
    flasher_log().debug("Write {} byte stub data", data.size());
    if (auto written = relabel_as_flashing(target->write_segment(link, {data_start, std::move(data)})); !written) {
        return written;
    }
    flasher_log().debug("Finish stub write");
    return relabel_as_flashing(target->complete(link, true));
}

}  // namespace

Result<void> upload_stub(LoaderConnection& link, Chip chip, const StubTable& stubs) {
    common::print_out("Using flash stub\n");
    flasher_log().debug("Loading flash stub for chip: {}", debug_name(chip));
    auto stub = stub_for_chip(chip, stubs);
    if (!stub) return common::unexpected(Error(Error::MissingProgramData{std::move(stub).error()}));
    auto block_size = ram_block_size(chip, link);
    RETURN_IF_ERROR(block_size);
    if (auto written = write_stub(link, chip, *stub, *block_size); !written) return written;

    flasher_log().debug("Stub written...");
    auto greeting = link.read(GREETING.size());
    RETURN_IF_ERROR(greeting);
    if (std::string_view(reinterpret_cast<const char*>(greeting->data()), greeting->size()) != GREETING) {
        return common::unexpected(Error(ConnectionError(ConnectionError::InvalidStubHandshake{})));
    }

    auto magic = link.read_reg(CHIP_DETECT_MAGIC_REG_ADDR);
    RETURN_IF_ERROR(magic);
    auto detected = chip_from_magic(*magic);
    RETURN_IF_ERROR(detected);
    flasher_log().debug("Re-detected chip: {}", debug_name(*detected));
    return {};
}

}  // namespace burnkit
