// Text functions, as the placeholder expansion calls them: argument texts in, one text out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/binding/text_functions.h"

namespace {

// Runs the function named `name` over the argument texts.
std::string call(const char* name, std::vector<std::string> texts) {
    const TextFunction* f = find_text_function(name);
    EXPECT_NE(f, nullptr) << name;
    if (!f) return "";
    std::vector<TextArgument> args;
    for (const std::string& t : texts) args.push_back({t.c_str(), static_cast<int32_t>(t.size())});
    TextArgumentList list;
    list.init(-1);
    for (const TextArgument& a : args) {
        const TextArgument* p = &a;
        list.push(p);
    }
    PathString result;
    result.init();
    PathString* r = f->evaluate(&result, list);
    list.release();
    EXPECT_EQ(r, &result);
    EXPECT_EQ(static_cast<size_t>(result.length), std::strlen(result.data));
    return std::string(result.data, static_cast<size_t>(result.length));
}

std::string error_text() { return std::string(g_text_function_error.data, static_cast<size_t>(g_text_function_error.length)); }

struct Case {
    const char* function;
    std::vector<std::string> args;
    const char* expected;
};

}  // namespace

TEST(TextFunctions, Results) {
    const Case cases[] = {
        {"sum", {"1.5", "2"}, "3.5"},
        {"sum", {"0.1", "0.2"}, "0.3"},
        {"sum", {"-4", "1"}, "-3"},
        {"difference", {"10", "2.5", "1"}, "6.5"},
        {"product", {"3", "0"}, "3"},
        {"product", {"3", "-2"}, "-6"},
        {"product", {"1234567", "1"}, "1234567"},
        {"quotient", {"7", "2"}, "3.5"},
        {"quotient", {"7", "0", "2"}, "3.5"},  // a zero divisor is skipped
        {"zero_padded", {"7", "3"}, "007"},
        {"zero_padded", {"1234", "3"}, "1234"},
        {"zero_padded", {"-7", "3"}, "0-7"},
        {"fixed_decimals", {"3.14159", "2"}, "3.14"},
        {"fixed_decimals", {"3.14159", "3"}, "3.142"},
        {"fixed_decimals", {"2.5", "0"}, "2"},
        {"fixed_decimals", {"2.5", "3"}, "2.5"},
        {"fixed_decimals", {"12", "2"}, "12"},
        {"fixed_decimals", {"9.96", "1"}, "10.0"},
        {"fixed_decimals", {"-9.96", "1"}, "-10.0"},
        {"fixed_decimals", {"1.995", "2"}, "2.00"},
        {"fixed_decimals", {"0.449", "1"}, "0.4"},
        {"fixed_decimals", {"1.2.3", "2"}, "*bad number text*"},
        {"plural", {"apple", "apples", "1"}, "apple"},
        {"plural", {"apple", "apples", "2"}, "apples"},
        {"plural", {"run", "runs", "1.9"}, "run"},
        {"thousands", {"999"}, "999"},
        {"thousands", {"1000"}, "1,000"},
        {"thousands", {"1234567"}, "1,234,567"},
        {"thousands", {"123456"}, "123,456"},
        {"thousands", {"+100000"}, "+100,000"},
        {"thousands", {"1234.5"}, "1,234.5"},
        {"thousands", {"-5000"}, "-5000"},
        {"modulo", {"7", "3"}, "1"},
        {"modulo", {"-7", "3"}, "-1"},
        {"modulo", {"-2147483648", "-1"}, "0"},
        {"modulo", {"7", "0"}, "*modulo by zero requested*"},
        {"kph", {"10"}, "36"},
        {"kph", {"-10"}, "-36"},
        {"mph", {"40"}, "89"},     // 144 km/h = 89.477 mph
        {"knots", {"40"}, "77"},   // 144 km/h = 77.754 knots
        {"kph", {"1000000000"}, "2147483647"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call(c.function, c.args), c.expected) << c.function << " " << c.args[0];
    }
    EXPECT_EQ(std::strlen(kTextFunctionBadNumber), 17u);
    EXPECT_EQ(std::strlen(kTextFunctionModuloByZero), 26u);
    EXPECT_EQ(std::strlen(kTextFunctionErrorMarker), 14u);
    EXPECT_EQ(kTextFunctionErrorMarker[0], '*');
}

TEST(TextFunctions, ValidationFailuresFlowOn) {
    EXPECT_EQ(call("sum", {"1", "x"}), "x");
    EXPECT_EQ(error_text(), "x");
    EXPECT_EQ(call("kph", {"1e400"}), "1e400");
    // A wrong argument count returns the last error.
    EXPECT_EQ(call("modulo", {"1"}), "1e400");
    EXPECT_EQ(call("plural", {"a", "b"}), "1e400");
    // An earlier function's error text carries the marker: the marker itself becomes the error.
    const std::string failed = std::string("12") + kTextFunctionErrorMarker;
    EXPECT_EQ(call("sum", {"1", failed}), kTextFunctionErrorMarker);
    // A long letter argument is cut to the text capacity.
    const std::string long_word(400, 'q');
    EXPECT_EQ(call("thousands", {long_word}).size(), 261u);
    EXPECT_EQ(find_text_function("nothing"), nullptr);
}

TEST(TextFunctions, PaddingStaysWithinTheCapacity) {
    EXPECT_EQ(call("zero_padded", {"5", "100000"}).size(), 261u);
    EXPECT_EQ(call("zero_padded", {"5", "-3"}), "5");
}
