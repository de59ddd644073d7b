/*
 * Builds derived lazy sequences and drains them. Filtering moves the source into a closure that
 * pulls past rejected segments, and the size sum reads a sequence to its end once.
 */
#include "burnkit/elf/segment_sequence.h"

#include <memory>

namespace burnkit {

SegmentSequence SegmentSequence::filter(std::function<bool(const CodeSegment&)> keep) && {
    // Shared so that every copy of the closure pulls from one source position, which keeps the
    // filtered sequence single-pass.
    auto source = std::make_shared<SegmentSequence>(std::move(*this));
    return SegmentSequence([source, keep = std::move(keep)]() -> std::optional<CodeSegment> {
        while (auto segment = source->next()) {
            if (keep(*segment)) return segment;
        }
        return std::nullopt;
    });
}

std::size_t segments_total_size(SegmentSequence segments) {
    std::size_t total = 0;
    while (auto segment = segments.next()) total += segment->size();
    return total;
}

}  // namespace burnkit
