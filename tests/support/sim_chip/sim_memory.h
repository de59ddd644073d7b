#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace testing_support {

// A sparse byte store of a fixed size (a flash chip, a RAM address space): bytes never written
// read as the blank value, so a 128 MB flash costs only the pages that were touched. RAM takes
// plain writes; NOR flash is programmed, which only clears bits, and erased back to 0xFF.
class SimMemory {
public:
    SimMemory(uint64_t size, uint8_t blank);

    uint64_t size() const { return size_; }
    bool contains(uint64_t offset, uint64_t length) const;
    // The range must lie inside the store.
    void write(uint64_t offset, std::span<const uint8_t> bytes);
    // Programs the range as NOR flash does: each byte becomes old AND new; the range must lie inside.
    void program(uint64_t offset, std::span<const uint8_t> bytes);
    // Sets the range back to the blank value; the range must lie inside the store.
    void erase(uint64_t offset, uint64_t length);
    void erase_all() { pages_.clear(); }
    std::vector<uint8_t> read(uint64_t offset, std::size_t length) const;

private:
    static constexpr uint64_t PAGE_SIZE = 4096;

    std::vector<uint8_t>& page(uint64_t index);
    template <class Store>
    void store(uint64_t offset, std::span<const uint8_t> bytes, Store store_run);

    uint64_t size_;
    uint8_t blank_;
    std::map<uint64_t, std::vector<uint8_t>> pages_;
};

}  // namespace testing_support
