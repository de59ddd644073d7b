/*
 * Builds the user-facing text for a program-data item this build lacks from the chip's display
 * name, and the debug form from the chip's debug name and the quoted item.
 */
#include "burnkit/errors/missing_program_data.h"

#include "burnkit/errors/debug_form.h"
#include "common/debug_quote.h"

namespace burnkit {

std::string MissingProgramData::display_text() const {
    return "This build carries no " + item + " for the " + std::string(display_name(chip));
}

std::string debug_text(const MissingProgramData& missing) {
    return debug_record("MissingProgramData",
                        {{"chip", std::string(debug_name(missing.chip))}, {"item", common::debug_quote(missing.item)}});
}

}  // namespace burnkit
