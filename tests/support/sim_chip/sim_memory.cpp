/*
 * Keeps a fixed-size memory as a map of 4096-byte pages that are created on first write. Pages
 * that are absent read as the blank byte. write, program and erase split a range at page
 * boundaries. Writes go through store, with a per-run copy or AND. erase and erase_all drop whole
 * pages, so the memory only grows where bytes differ from blank or were written.
 */
#include "tests/support/sim_chip/sim_memory.h"

#include <algorithm>

#include "common/broken_assumption.h"

namespace testing_support {

SimMemory::SimMemory(uint64_t size, uint8_t blank) : size_(size), blank_(blank) {}

// Checks offset first and then compares length with the room left, so offset + length is never
// computed and cannot overflow. For example, size 4096 with offset 4096 and length 0 is inside.
bool SimMemory::contains(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }

std::vector<uint8_t>& SimMemory::page(uint64_t index) {
    // A page made on first touch is filled with the blank byte, so a partial write leaves the rest
    // of it reading as blank.
    auto [it, inserted] = pages_.try_emplace(index);
    if (inserted) it->second.assign(PAGE_SIZE, blank_);
    return it->second;
}

template <class Store>
void SimMemory::store(uint64_t offset, std::span<const uint8_t> bytes, Store store_run) {
    common::assume(contains(offset, bytes.size()), "a simulated memory write stays inside the memory");
    while (!bytes.empty()) {
        // For example, offset 4090 with 10 bytes stores 6 bytes at position 4090 of page 0, then 4
        // bytes at position 0 of page 1.
        const uint64_t in_page = offset % PAGE_SIZE;
        const std::size_t run = static_cast<std::size_t>(std::min<uint64_t>(bytes.size(), PAGE_SIZE - in_page));
        store_run(bytes.first(run), page(offset / PAGE_SIZE).begin() + static_cast<std::ptrdiff_t>(in_page));
        bytes = bytes.subspan(run);
        offset += run;
    }
}

void SimMemory::write(uint64_t offset, std::span<const uint8_t> bytes) {
    store(offset, bytes, [](std::span<const uint8_t> run, auto target) { std::copy(run.begin(), run.end(), target); });
}

void SimMemory::program(uint64_t offset, std::span<const uint8_t> bytes) {
    store(offset, bytes, [](std::span<const uint8_t> run, auto target) {
        // NOR programming can only clear bits. For example, an old byte 0xF0 programmed with 0x3C
        // becomes 0x30.
        std::transform(run.begin(), run.end(), target, target, [](uint8_t data, uint8_t old) {
            return static_cast<uint8_t>(old & data);
        });
    });
}

void SimMemory::erase(uint64_t offset, uint64_t length) {
    common::assume(contains(offset, length), "a simulated memory erase stays inside the memory");
    const uint64_t end = offset + length;
    while (offset < end) {
        const uint64_t index = offset / PAGE_SIZE;
        const uint64_t in_page = offset % PAGE_SIZE;
        const uint64_t run = std::min(end - offset, PAGE_SIZE - in_page);
        // An absent page already reads as blank, so a fully covered page is dropped. A partly
        // covered page is filled only if it exists.
        if (run == PAGE_SIZE) {
            pages_.erase(index);
        } else if (auto it = pages_.find(index); it != pages_.end()) {
            auto first = it->second.begin() + static_cast<std::ptrdiff_t>(in_page);
            std::fill(first, first + static_cast<std::ptrdiff_t>(run), blank_);
        }
        offset += run;
    }
}

std::vector<uint8_t> SimMemory::read(uint64_t offset, std::size_t length) const {
    common::assume(contains(offset, length), "a simulated memory read stays inside the memory");
    // The output starts as all blank bytes, so runs in absent pages need no copy.
    std::vector<uint8_t> out(length, blank_);
    for (std::size_t done = 0; done < length;) {
        const uint64_t at = offset + done;
        const uint64_t in_page = at % PAGE_SIZE;
        const std::size_t run = static_cast<std::size_t>(std::min<uint64_t>(length - done, PAGE_SIZE - in_page));
        if (auto it = pages_.find(at / PAGE_SIZE); it != pages_.end()) {
            std::copy_n(it->second.begin() + static_cast<std::ptrdiff_t>(in_page), run,
                        out.begin() + static_cast<std::ptrdiff_t>(done));
        }
        done += run;
    }
    return out;
}

}  // namespace testing_support
