/*
 * Uploads the chip's flasher stub and confirms that it runs. `upload_stub` takes the stub from the
 * table and the RAM block size from the loader, and `write_stub` writes the text and then the data
 * segment through a RAM target whose `complete` starts the stub at its entry. It then requires the
 * stub's exact four-byte greeting and reads the chip's magic register again.
 */
#include "burnkit/flasher/stub_upload.h"

#include <string_view>

#include "burnkit/detect/chip_descriptions.h"
#include "burnkit/flash_target/ram.h"
#include "burnkit/flasher/flasher_log.h"
#include "burnkit/link/loader_connection.h"
#include "common/console.h"

namespace burnkit {

namespace {

// The stub sends these bytes once it starts, and they are compared byte for byte.
constexpr std::string_view GREETING = "OHAI";

Result<void> write_stub(LoaderConnection& link, Chip chip, const FlashStub& stub, std::size_t block_size) {
    auto target = chip_ram_target(chip, stub.entry, block_size);
    auto begun = target->begin(link).transform_error(relabel_as_flashing);
    RETURN_IF_ERROR(begun);
    // Each call decodes the Base64 text again, so the decoded bytes exist only for this write.
    auto [text_start, text] = stub.text_segment();
    flasher_log().debug("Write {} byte stub text", text.size());
    auto text_written = target->write_segment(link, {text_start, std::move(text)}).transform_error(relabel_as_flashing);
    RETURN_IF_ERROR(text_written);
    auto [data_start, data] = stub.data_segment();
    flasher_log().debug("Write {} byte stub data", data.size());
    auto data_written = target->write_segment(link, {data_start, std::move(data)}).transform_error(relabel_as_flashing);
    RETURN_IF_ERROR(data_written);
    flasher_log().debug("Finish stub write");
    // The target was made with `stub.entry`, so completing it starts the stub there.
    return target->complete(link, true).transform_error(relabel_as_flashing);
}

}  // namespace

Result<void> upload_stub(LoaderConnection& link, Chip chip, const StubTable& stubs) {
    common::print_out("Using flash stub\n");
    flasher_log().debug("Loading flash stub for chip: {}", debug_name(chip));
    auto stub = stub_for_chip(chip, stubs);
    // A chip without a stub in the table fails before anything is sent.
    if (!stub) return common::unexpected(Error(Error::MissingProgramData{std::move(stub).error()}));
    auto block_sizes = loader_block_sizes(chip, link);
    RETURN_IF_ERROR(block_sizes);
    auto written = write_stub(link, chip, *stub, block_sizes->ram);
    RETURN_IF_ERROR(written);

    flasher_log().debug("Stub written...");
    // Exactly four bytes are read, and any other content is `InvalidStubHandshake`.
    auto greeting = link.read(GREETING.size());
    RETURN_IF_ERROR(greeting);
    if (std::string_view(reinterpret_cast<const char*>(greeting->data()), greeting->size()) != GREETING) {
        return common::unexpected(Error(ConnectionError(ConnectionError::InvalidStubHandshake{})));
    }

    // A failed read or an unknown magic value fails the upload; the chip found is only logged and
    // is not compared with `chip`.
    auto magic = link.read_reg(CHIP_DETECT_MAGIC_REG_ADDR);
    RETURN_IF_ERROR(magic);
    auto detected = chip_from_magic(*magic);
    RETURN_IF_ERROR(detected);
    flasher_log().debug("Re-detected chip: {}", debug_name(*detected));
    return {};
}

}  // namespace burnkit
