#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "burnkit/elf/firmware_image.h"
#include "burnkit/errors/error_payloads.h"
#include "common/result.h"

struct Elf;

namespace burnkit {

// A parsed ELF file (32- or 64-bit) over the caller's bytes, which it borrows and must not outlive.
class ElfFirmwareImage final : public FirmwareImage {
public:
    // Refuses bytes that are no ELF file, and headers or section data that lie outside the bytes.
    static common::Result<ElfFirmwareImage, ElfError> parse(std::span<const uint8_t> bytes);

    ElfFirmwareImage(ElfFirmwareImage&&) noexcept;
    ElfFirmwareImage& operator=(ElfFirmwareImage&&) noexcept;
    ~ElfFirmwareImage() override;

    uint32_t entry() const override;
    SegmentSequence segments() const override;
    SegmentSequence segments_with_load_addresses() const override;
    SegmentSequence rom_segments(Chip chip) const override;
    SegmentSequence ram_segments(Chip chip) const override;

private:
    struct Section {
        std::size_t index;
        uint32_t type;
        uint64_t addr;
        uint64_t offset;
        uint64_t size;
    };
    struct ProgramHeader {
        uint32_t type;
        uint64_t paddr;
        uint64_t offset;
        uint64_t filesz;
    };
    struct EndElf {
        void operator()(Elf* elf) const;
    };

    ElfFirmwareImage() = default;
    // The section's segment, when the reader gives its data as plain bytes.
    std::optional<CodeSegment> section_segment(const Section& section) const;

    std::span<const uint8_t> bytes_;
    std::unique_ptr<Elf, EndElf> elf_;
    uint32_t entry_ = 0;
    std::vector<Section> sections_;
    std::vector<ProgramHeader> program_headers_;
};

}  // namespace burnkit
