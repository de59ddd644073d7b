/*
 * Parses an ELF file held in the caller's buffer with libelf. It checks that each header table,
 * and each section or program segment with file bytes, lies inside the buffer, and records the
 * fields it needs. Segments are then produced lazily as CodeSegments that borrow from that buffer,
 * so the buffer and the image must outlive them. Sections give segments at their section address
 * and program headers at their load address; the chip's flash-mapped ranges split section segments
 * into ROM and RAM.
 */
#include "burnkit/elf/elf_firmware_image.h"

#include <algorithm>
#include <string_view>

#include <gelf.h>
#include <libelf.h>

#include "burnkit/chips/chip_facts.h"
#include "common/broken_assumption.h"

namespace burnkit {

namespace {

// Whether [offset, offset + size) lies inside a file of `file_size` bytes.
bool inside(uint64_t offset, uint64_t size, std::size_t file_size) {
    // offset + size is never computed, so it cannot wrap. Offset 10 and size 5 fit a 15-byte file,
    // while an offset near the top of uint64_t fails the first test.
    return offset <= file_size && size <= file_size - offset;
}

void start_libelf() {
    // The static runs elf_version once per process; later calls only repeat the check.
    static const bool started = elf_version(EV_CURRENT) != EV_NONE;
    common::assume(started, "the ELF library refused its version");
}

common::Unexpected<ElfError> refuse(std::string_view message) { return common::unexpected(ElfError{std::string(message)}); }

bool in_flash(Chip chip, const CodeSegment& segment) {
    const auto ranges = chip_facts(chip).flash_mapped;
    // Only the segment's start address is tested, so a segment is classed by where it begins.
    return std::any_of(ranges.begin(), ranges.end(), [&](const AddressRange& r) { return r.contains(segment.addr); });
}

}  // namespace

void ElfFirmwareImage::EndElf::operator()(Elf* elf) const { elf_end(elf); }

ElfFirmwareImage::ElfFirmwareImage(ElfFirmwareImage&&) noexcept = default;
ElfFirmwareImage& ElfFirmwareImage::operator=(ElfFirmwareImage&&) noexcept = default;
ElfFirmwareImage::~ElfFirmwareImage() = default;

common::Result<ElfFirmwareImage, ElfError> ElfFirmwareImage::parse(std::span<const uint8_t> bytes) {
    start_libelf();
    ElfFirmwareImage image;
    // Only a view is stored, so the caller's buffer must stay alive as long as the image and its
    // segments.
    image.bytes_ = bytes;
    // The library only reads the buffer: nothing here updates the file.
    image.elf_.reset(elf_memory(const_cast<char*>(reinterpret_cast<const char*>(bytes.data())), bytes.size()));
    Elf* elf = image.elf_.get();
    if (elf == nullptr || elf_kind(elf) != ELF_K_ELF) return refuse("not an ELF file");
    GElf_Ehdr header;
    if (gelf_getehdr(elf, &header) == nullptr) return refuse("ELF header is unreadable");
    // The entry address is cut to 32 bits.
    image.entry_ = static_cast<uint32_t>(header.e_entry);

    // The library drops a section header table that does not fit; the header's own count tells.
    std::size_t section_count = 0;
    const uint64_t section_header_size = gelf_fsize(elf, ELF_T_SHDR, 1, EV_CURRENT);
    // The count comparison is skipped when e_shnum is 0. When e_shoff is set, at least one header
    // must fit even for a count of 0.
    if (elf_getshdrnum(elf, &section_count) != 0 || (header.e_shnum != 0 && section_count != header.e_shnum) ||
        (header.e_shoff != 0 &&
         !inside(header.e_shoff, std::max<uint64_t>(section_count, 1) * section_header_size, bytes.size()))) {
        return refuse("section header table lies outside the file");
    }
    for (std::size_t index = 0; index < section_count; ++index) {
        GElf_Shdr section;
        if (gelf_getshdr(elf_getscn(elf, index), &section) == nullptr) {
            return refuse("section header table lies outside the file");
        }
        // NOBITS sections, NULL sections and empty sections have no bytes in the file, so only the
        // rest are bounds-checked.
        const bool has_file_bytes = section.sh_type != SHT_NOBITS && section.sh_type != SHT_NULL && section.sh_size > 0;
        if (has_file_bytes && !inside(section.sh_offset, section.sh_size, bytes.size())) {
            return refuse("section data lies outside the file");
        }
        image.sections_.push_back({index, section.sh_type, section.sh_addr, section.sh_offset, section.sh_size});
    }

    std::size_t program_header_count = 0;
    const uint64_t program_header_size = gelf_fsize(elf, ELF_T_PHDR, 1, EV_CURRENT);
    // When e_phnum equals PN_XNUM the count is stored elsewhere, so only then is the comparison
    // skipped.
    if (elf_getphdrnum(elf, &program_header_count) != 0 ||
        (header.e_phnum != PN_XNUM && program_header_count != header.e_phnum) ||
        (program_header_count > 0 &&
         !inside(header.e_phoff, uint64_t{program_header_count} * program_header_size, bytes.size()))) {
        return refuse("program header table lies outside the file");
    }
    for (std::size_t index = 0; index < program_header_count; ++index) {
        GElf_Phdr program_header;
        if (gelf_getphdr(elf, static_cast<int>(index), &program_header) == nullptr) {
            return refuse("program header table lies outside the file");
        }
        if (program_header.p_filesz > 0 && !inside(program_header.p_offset, program_header.p_filesz, bytes.size())) {
            return refuse("program header data lies outside the file");
        }
        image.program_headers_.push_back(
            {program_header.p_type, program_header.p_paddr, program_header.p_offset, program_header.p_filesz});
    }
    return image;
}

uint32_t ElfFirmwareImage::entry() const { return entry_; }

std::optional<CodeSegment> ElfFirmwareImage::section_segment(const Section& section) const {
    // Only PROGBITS sections with a nonzero size, file offset and address become segments.
    if (section.size == 0 || section.type != SHT_PROGBITS || section.offset == 0 || section.addr == 0) {
        return std::nullopt;
    }
    Elf_Data* data = elf_getdata(elf_getscn(elf_.get(), section.index), nullptr);
    // libelf must present the section as one untranslated byte buffer of the recorded size.
    // Otherwise the section is skipped rather than failing.
    if (data == nullptr || data->d_type != ELF_T_BYTE || data->d_buf == nullptr || data->d_size != section.size) {
        return std::nullopt;
    }
    // The same bytes, borrowed from the caller's buffer (checked to lie inside it when parsed).
    return CodeSegment(static_cast<uint32_t>(section.addr), bytes_.subspan(section.offset, section.size));
}

SegmentSequence ElfFirmwareImage::segments() const {
    // The closure keeps its position in `index` and captures this, so the image must outlive the
    // sequence. Each call moves on to the next section that yields a segment, and returns nullopt
    // once past the last.
    return SegmentSequence([this, index = std::size_t{0}]() mutable -> std::optional<CodeSegment> {
        while (index < sections_.size()) {
            if (auto segment = section_segment(sections_[index++])) return segment;
        }
        return std::nullopt;
    });
}

SegmentSequence ElfFirmwareImage::segments_with_load_addresses() const {
    return SegmentSequence([this, index = std::size_t{0}]() mutable -> std::optional<CodeSegment> {
        while (index < program_headers_.size()) {
            const ProgramHeader& header = program_headers_[index++];
            // Only PT_LOAD headers with file bytes and a nonzero offset count, and each is placed
            // at its physical address.
            if (header.filesz > 0 && header.type == PT_LOAD && header.offset > 0) {
                return CodeSegment(static_cast<uint32_t>(header.paddr), bytes_.subspan(header.offset, header.filesz));
            }
        }
        return std::nullopt;
    });
}

SegmentSequence ElfFirmwareImage::rom_segments(Chip chip) const {
    // rom_segments and ram_segments apply the same test with opposite outcomes, so each section
    // segment goes to exactly one of them.
    return segments().filter([chip](const CodeSegment& segment) { return in_flash(chip, segment); });
}

SegmentSequence ElfFirmwareImage::ram_segments(Chip chip) const {
    return segments().filter([chip](const CodeSegment& segment) { return !in_flash(chip, segment); });
}

}  // namespace burnkit
