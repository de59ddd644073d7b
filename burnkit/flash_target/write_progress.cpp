#include "burnkit/flash_target/write_progress.h"

namespace burnkit {

namespace {

class NoProgress final : public WriteProgress {
public:
    void start(uint32_t, uint64_t) override {}
    void writing() override {}
    void advance() override {}
    void finish() override {}
};

}  // namespace

WriteProgress& no_progress() {
    // Stateless, so one object serves every thread.
    static NoProgress none;
    return none;
}

}  // namespace burnkit
