/*
 * Tests common::Result, which holds either a value or an error built with unexpected. The tests
 * cover access to the wrong side throwing BrokenAssumption, the chaining helpers and_then,
 * transform and transform_error, and the RETURN_IF_ERROR macro. halve is the shared fallible step:
 * even input halves, and odd input fails with "odd".
 */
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
    // value_or falls back to its argument only when an error is held.
    EXPECT_EQ(bad.value_or(3), 3);
}

TEST(Result, SameValueAndErrorTypeStayApart) {
    // With equal value and error types, only unexpected decides that the error side is held.
    Result<std::string, std::string> bad = unexpected(std::string("e"));
    EXPECT_FALSE(bad.has_value());
    Result<std::string, std::string> ok = std::string("v");
    EXPECT_TRUE(ok.has_value());
}

TEST(Result, MoveOnlyValues) {
    Result<std::unique_ptr<int>, int> ok = std::make_unique<int>(5);
    // value() on an rvalue Result moves the unique_ptr out.
    std::unique_ptr<int> taken = std::move(ok).value();
    EXPECT_EQ(*taken, 5);
}

TEST(Result, WrongSideIsABrokenAssumption) {
    Result<int, int> bad = unexpected(1);
    // value() on an error and error() on a success both throw BrokenAssumption.
    EXPECT_THROW((void)bad.value(), BrokenAssumption);
    Result<void, int> ok;
    EXPECT_THROW((void)ok.error(), BrokenAssumption);
    Result<void, int> failed = unexpected(2);
    EXPECT_EQ(failed.error(), 2);
    // Result<void, int> still has value(), which throws when an error is held.
    EXPECT_THROW(failed.value(), BrokenAssumption);
}

Result<int, std::string> halve(int n) {
    if (n % 2 != 0) return unexpected(std::string("odd"));
    return n / 2;
}

using IntOrText = Result<int, std::string>;
using IntOrInt = Result<int, int>;

TEST(Result, AndThenChainsOnSuccessAndPassesErrorsOn) {
    // 8 halves to 4 and then to 2. 6 halves to 3, and halving 3 fails with "odd".
    EXPECT_EQ(*IntOrText(8).and_then(halve).and_then(halve), 2);
    EXPECT_EQ(IntOrText(6).and_then(halve).and_then(halve).error(), "odd");
    Result<int, std::string> failed = unexpected(std::string("first"));
    int calls = 0;
    // and_then on an error never calls the function: calls stays 0 and the first error passes
    // through.
    auto chained = failed.and_then([&](int n) { ++calls; return halve(n); });
    EXPECT_EQ(chained.error(), "first");
    EXPECT_EQ(calls, 0);
    Result<void, std::string> done;
    // On Result<void>, and_then takes a function with no argument.
    EXPECT_EQ(*done.and_then([] { return halve(4); }), 2);
}

TEST(Result, TransformMapsTheValueOnly) {
    auto text = Result<int, int>(3).transform([](int n) { return std::to_string(n); });
    static_assert(std::is_same_v<decltype(text), Result<std::string, int>>);
    EXPECT_EQ(*text, "3");
    EXPECT_EQ(IntOrInt(unexpected(9)).transform([](int n) { return n + 1; }).error(), 9);
    // A function returning void turns the value side into Result<void, int>.
    auto dropped = Result<int, int>(3).transform([](int) {});
    static_assert(std::is_same_v<decltype(dropped), Result<void, int>>);
    EXPECT_TRUE(dropped);
    // The value is moved into the function, so a move-only value can be taken by value.
    auto moved = Result<std::unique_ptr<int>, int>(std::make_unique<int>(4)).transform([](std::unique_ptr<int> p) {
        return *p;
    });
    EXPECT_EQ(*moved, 4);
}

TEST(Result, TransformErrorMapsTheErrorOnly) {
    auto relabelled = Result<int, int>(unexpected(5)).transform_error([](int e) { return std::to_string(e); });
    static_assert(std::is_same_v<decltype(relabelled), Result<int, std::string>>);
    EXPECT_EQ(relabelled.error(), "5");
    EXPECT_EQ(*IntOrInt(1).transform_error([](int e) { return e * 2; }), 1);
    Result<void, int> ok;
    // transform_error on a success keeps it and does not call the function.
    EXPECT_TRUE(ok.transform_error([](int e) { return e + 1; }));
    Result<void, int> bad = unexpected(1);
    EXPECT_EQ(bad.transform_error([](int e) { return e + 1; }).error(), 2);
}

Result<int, std::string> sum_of_halves(int a, int b) {
    auto x = halve(a);
    // RETURN_IF_ERROR returns x's error at once. For sum_of_halves(4, 5), 4 halves to 2, then
    // halve(5) fails and "odd" is returned.
    RETURN_IF_ERROR(x);
    auto y = halve(b);
    RETURN_IF_ERROR(y);
    return *x + *y;
}

TEST(Result, ReturnIfErrorLeavesWithTheFirstError) {
    EXPECT_EQ(*sum_of_halves(4, 6), 5);
    EXPECT_EQ(sum_of_halves(4, 5).error(), "odd");
}

}  // namespace
