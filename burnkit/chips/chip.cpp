/*
 * Both names are read from the chip's entry in chip_facts; nothing is stored here.
 */
#include "burnkit/chips/chip.h"

#include "burnkit/chips/chip_facts.h"

namespace burnkit {

std::string_view debug_name(Chip chip) { return chip_facts(chip).debug_name; }
std::string_view display_name(Chip chip) { return chip_facts(chip).display_name; }

}  // namespace burnkit
