#include "common/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using common::BrokenAssumption;
using common::Result;
using common::unexpected;

TEST(Result, HoldsValueOrError) {
    Result<int, std::string> ok = 7;
    Result<int, std::string> bad = unexpected(std::string("boom"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, 7);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "boom");
    EXPECT_EQ(bad.value_or(3), 3);
}

TEST(Result, SameValueAndErrorTypeStayApart) {
    Result<std::string, std::string> bad = unexpected(std::string("e"));
    EXPECT_FALSE(bad.has_value());
    Result<std::string, std::string> ok = std::string("v");
    EXPECT_TRUE(ok.has_value());
}

TEST(Result, MoveOnlyValues) {
    Result<std::unique_ptr<int>, int> ok = std::make_unique<int>(5);
    std::unique_ptr<int> taken = std::move(ok).value();
    EXPECT_EQ(*taken, 5);
}

TEST(Result, WrongSideIsABrokenAssumption) {
    Result<int, int> bad = unexpected(1);
    EXPECT_THROW((void)bad.value(), BrokenAssumption);
    Result<void, int> ok;
    EXPECT_THROW((void)ok.error(), BrokenAssumption);
    Result<void, int> failed = unexpected(2);
    EXPECT_EQ(failed.error(), 2);
    EXPECT_THROW(failed.value(), BrokenAssumption);
}

}  // namespace
