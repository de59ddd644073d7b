// Stub descriptions: one that reads is written back as JSON and reads again the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "burnkit/flasher/stubs.h"
#include "common/base64.h"
#include "fuzz/support/replay_port.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto stub = burnkit::parse_flash_stub(text);
    if (!stub) {
        if (stub.error().message.empty()) fuzzing::oracle_failed("a refusal without a reason");
        return 0;
    }
    nlohmann::json written = {{"entry", stub->entry},   {"text", stub->text}, {"text_start", stub->text_start},
                              {"data", stub->data},     {"data_start", stub->data_start}};
    const auto again = burnkit::parse_flash_stub(written.dump());
    if (!again || *again != *stub) fuzzing::oracle_failed("a stub did not read back the same");
    // Segments decode only from Base64 texts; anything else is a broken assumption about program data.
    if (common::base64_decode(stub->text) && common::base64_decode(stub->data)) {
        (void)stub->text_segment();
        (void)stub->data_segment();
    }
    return 0;
}
