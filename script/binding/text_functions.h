#pragma once
// Text functions: the computed pieces of player-facing texts (a number in another unit, a sum, a
// number rounded to some decimals, zero padding, thousands grouping, a word chosen by count).
// Each is a stateless function object whose one operation turns a list of argument texts into a
// result text of at most 261 characters. A failing call returns a copy of the shared error text,
// so an error flows on into the texts built from the result.
#include <cstdint>

#include "script/binding/dyn_array.h"
#include "script/binding/name_handle.h"

struct TextArgument {
    const char* characters;  // zero-terminated
    int32_t length;
};

// The argument list: a DynArray of TextArgument pointers, read only.
using TextArgumentList = DynArray8;

class TextFunction {
public:
    virtual ~TextFunction() = default;
    virtual PathString* evaluate(PathString* result, const TextArgumentList& args) const = 0;
};

// Written by argument validation and copied into the result of every failed call.
extern PathString g_text_function_error;
// Marks an error passed on from an earlier function (14 characters, starting with '*').
extern const char kTextFunctionErrorMarker[];
// Results of a number with two decimal points (17 characters) and of modulo by zero (26).
extern const char kTextFunctionBadNumber[];
extern const char kTextFunctionModuloByZero[];

// The unit scales: metres per second to kilometres per hour, kilometres to miles, and to knots.
constexpr double kTextScaleS1 = 3.6;
constexpr double kTextScaleS2 = 0.621371192237334;
constexpr double kTextScaleS3 = 0.539956803455724;

// True when every argument can be read as a number; otherwise the offending text (or the error
// marker) is left in g_text_function_error.
bool validate_numeric_arguments(const TextArgumentList& args);

// The functions, under the names the placeholder expansion finds them by:
//   X(name, class)
#define TEXT_FUNCTION_LIST(X)                 \
    X("kph", ScaledIntegerA)                  \
    X("mph", ScaledIntegerB)                  \
    X("knots", ScaledIntegerC)                \
    X("product", ProductFunction)             \
    X("quotient", QuotientFunction)           \
    X("sum", SumFunction)                     \
    X("difference", DifferenceFunction)       \
    X("zero_padded", ZeroPaddedFunction)      \
    X("fixed_decimals", FixedDecimalsFunction) \
    X("plural", PluralFunction)               \
    X("thousands", ThousandsFunction)         \
    X("modulo", ModuloFunction)

#define TEXT_FUNCTION_DECLARE(name, cls)                                               \
    class cls final : public TextFunction {                                           \
    public:                                                                            \
        PathString* evaluate(PathString* result, const TextArgumentList& args) const override; \
    };
TEXT_FUNCTION_LIST(TEXT_FUNCTION_DECLARE)
#undef TEXT_FUNCTION_DECLARE

// The function registered under `name`, or null.
const TextFunction* find_text_function(const char* name);
