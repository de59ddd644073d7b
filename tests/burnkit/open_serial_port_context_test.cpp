/*
 * Checks that open_serial_port_context returns an opened port unchanged, keeping its name. A
 * failed open becomes a "Failed to open serial port COM3" error with code burnkit::serial_error,
 * and the original connection error and its serial cause follow as the cause chain.
 */
#include <gtest/gtest.h>

#include "burnkit/cli/open_serial_port_context.h"
#include "serial/memory_link.h"

namespace {

using namespace burnkit;

TEST(OpenSerialPortContext, PassesAnOpenPortThroughAndWrapsAFailure) {
    auto link = std::make_shared<serial::MemoryLink>();
    // A zero time-out suffices, since nothing is read here.
    auto opened = link->open(serial::LinkEnd::Host, "COM3", 115200, serial::Timeout(0));
    ASSERT_TRUE(opened.has_value());
    const auto passed = open_serial_port_context(std::move(*opened), "COM3");
    ASSERT_TRUE(passed.has_value());
    EXPECT_EQ((*passed)->name(), "COM3");

    const auto failed = open_serial_port_context(
        common::unexpected(Error(connection_error_from_serial(serial::Error::io(serial::IoKind::ResourceBusy, "busy")))),
        "COM3");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(display_text(failed.error()), "Failed to open serial port COM3");
    EXPECT_EQ(cause_chain(cause(failed.error())),
              (std::vector<std::string>{"Error while connecting to device", "IO error while using serial port: busy",
                                        "busy"}));
    EXPECT_EQ(diagnostic(failed.error()).code, "burnkit::serial_error");
}

}  // namespace
