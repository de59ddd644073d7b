/*
 * Maps each opcode to its enumerator's name as text; the fmt formatter for CommandType prints this
 * same name.
 */
#include "burnkit/protocol/command_type.h"

namespace burnkit {

std::string_view debug_name(CommandType command) {
    // Names match the enumerators' spelling exactly, so renaming an enumerator means renaming its
    // string here too.
    switch (command) {
        case CommandType::Unknown: return "Unknown";
        case CommandType::FlashBegin: return "FlashBegin";
        case CommandType::FlashData: return "FlashData";
        case CommandType::FlashEnd: return "FlashEnd";
        case CommandType::MemBegin: return "MemBegin";
        case CommandType::MemEnd: return "MemEnd";
        case CommandType::MemData: return "MemData";
        case CommandType::Sync: return "Sync";
        case CommandType::WriteReg: return "WriteReg";
        case CommandType::ReadReg: return "ReadReg";
        case CommandType::SpiSetParams: return "SpiSetParams";
        case CommandType::SpiAttach: return "SpiAttach";
        case CommandType::ChangeBaud: return "ChangeBaud";
        case CommandType::FlashDeflateBegin: return "FlashDeflateBegin";
        case CommandType::FlashDeflateData: return "FlashDeflateData";
        case CommandType::FlashDeflateEnd: return "FlashDeflateEnd";
        case CommandType::FlashMd5: return "FlashMd5";
        case CommandType::FlashDetect: return "FlashDetect";
        case CommandType::EraseFlash: return "EraseFlash";
        case CommandType::EraseRegion: return "EraseRegion";
    }
    // Reached only by a byte cast to CommandType that names no enumerator, such as 0x01 or 0x0C;
    // it prints like Unknown itself, so the two can't be told apart in logs.
    return "Unknown";
}

}  // namespace burnkit
