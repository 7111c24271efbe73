/*
 * Evaluates named functions whose arguments and results are texts. find_text_function looks a name
 * up in a table of constant objects, and the object's evaluate fills the caller's result and
 * returns it. Numeric functions first call validate_numeric_arguments, which records an error text
 * in the global g_text_function_error, and fail copies that text into the result. Because the
 * marker and letters are both refused as numeric input, an error passed on as an argument makes
 * the next numeric function fail too.
 */
#include "script/binding/text_functions.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

const char kTextFunctionErrorMarker[] = "**text error**";
const char kTextFunctionBadNumber[] = "*bad number text*";
const char kTextFunctionModuloByZero[] = "*modulo by zero requested*";
static_assert(sizeof(kTextFunctionErrorMarker) == 15 && sizeof(kTextFunctionBadNumber) == 18 &&
              sizeof(kTextFunctionModuloByZero) == 27);

namespace {

constexpr const char* kIntegerFormat = "%d";
constexpr const char* kNumberFormat = "%.7g";

}  // namespace

// Until the first validation the error text is the marker itself, so a call that fails before
// any validation still yields a text that later functions recognise as an error.
PathString g_text_function_error;

namespace {

// Must stay below g_text_function_error: objects in one source file are initialised in the order
// of their definitions.
struct ErrorTextInit {
    ErrorTextInit() {
        g_text_function_error.init();
        g_text_function_error.append(kTextFunctionErrorMarker);
    }
} s_error_text_init;

const TextArgument& arg_at(const TextArgumentList& args, int32_t i) { return *args.as<const TextArgument*>(i); }

// The argument's characters (at most 261) as a zero-terminated text.
struct ArgText {
    char chars[PathString::kCapacity + 1];
    explicit ArgText(const TextArgument& a) {
        size_t n = a.length < 0 ? 0 : static_cast<size_t>(a.length);
        if (n > static_cast<size_t>(PathString::kCapacity)) n = PathString::kCapacity;
        // The argument comes with a length and need not end in a zero byte, while strtod and
        // strtoll need one. A zero byte inside ends the text early.
        const void* zero = std::memchr(a.characters, 0, n);
        if (zero) n = static_cast<size_t>(static_cast<const char*>(zero) - a.characters);
        std::memcpy(chars, a.characters, n);
        chars[n] = 0;
    }
};

// Reads the leading number and ignores the rest; a text that does not start with a number gives 0.
double double_value(const TextArgument& a) {
    ArgText t(a);
    return std::strtod(t.chars, nullptr);
}

// The standard integer conversion, kept within 32 bits.
int32_t integer_value(const TextArgument& a) {
    ArgText t(a);
    errno = 0;
    // Reading stops at the first character that is not a digit, so "12.9" gives 12. Values too
    // large even for 64 bits come back as the 64-bit limits, and the two tests below bring them to
    // the 32-bit ones.
    long long v = std::strtoll(t.chars, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Truncation toward zero that saturates instead of overflowing (NaN gives 0).
int32_t truncate_to_int32(double v) {
    // Converting NaN or an out-of-range double to an integer is undefined behaviour, so these
    // cases are settled before the cast.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Replaces whatever the result holds with the recorded error text. A wrong argument count is
// detected before validation runs, so in that case the text is the one left by the last failed
// validation, or the initial marker.
PathString* fail(PathString* result) {
    result->init();
    result->append(g_text_function_error.data, static_cast<size_t>(g_text_function_error.length));
    return result;
}

PathString* print_integer(PathString* result, int32_t v) {
    result->format(kIntegerFormat, v);
    return result;
}

// Seven significant digits hide most float rounding: 1234567.8 prints as 1234568, and 12345678
// prints in exponent form as 1.234568e+07.
PathString* print_number(PathString* result, float v) {
    result->format(kNumberFormat, static_cast<double>(v));
    return result;
}

PathString* scaled(PathString* result, const TextArgumentList& args, double factor) {
    result->init();
    if (args.count != 1 || !validate_numeric_arguments(args)) return fail(result);
    // The product is truncated, not rounded: "7" with a factor of 0.5 is 3.5 and prints 3, and
    // "-7" prints -3.
    return print_integer(result, truncate_to_int32(double_value(arg_at(args, 0)) * factor));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Stops at the first argument that contains the error marker or a letter and records its text.
// Refusing letters also keeps out forms strtod would accept, such as "1e5", "inf" and "nan". An
// empty argument passes and later reads as 0.
bool validate_numeric_arguments(const TextArgumentList& args) {
    const size_t marker_length = std::strlen(kTextFunctionErrorMarker);
    for (int32_t i = 0; i < args.count; ++i) {
        const TextArgument& a = arg_at(args, i);
        const size_t n = a.length < 0 ? 0 : static_cast<size_t>(a.length);
        // The marker contains letters itself, so it has to be looked for first. This way "x**text
        // error**" is reported as the bare marker and errors do not gather extra text as they pass
        // through functions.
        if (n >= marker_length && memmem(a.characters, n, kTextFunctionErrorMarker, marker_length)) {
            g_text_function_error.init();
            g_text_function_error.append(kTextFunctionErrorMarker, marker_length);
            return false;
        }
        for (size_t k = 0; k < n; ++k) {
            const char c = a.characters[k];
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
                ArgText t(a);
                g_text_function_error.init();
                // The argument itself becomes the error text, so a function given "abc" returns
                // "abc".
                g_text_function_error.append(t.chars);
                return false;
            }
        }
    }
    return true;
}

PathString* ScaledIntegerA::evaluate(PathString* result, const TextArgumentList& args) const {
    return scaled(result, args, kTextScaleS1);
}
PathString* ScaledIntegerB::evaluate(PathString* result, const TextArgumentList& args) const {
    return scaled(result, args, kTextScaleS1 * kTextScaleS2);
}
PathString* ScaledIntegerC::evaluate(PathString* result, const TextArgumentList& args) const {
    return scaled(result, args, kTextScaleS1 * kTextScaleS3);
}

PathString* ProductFunction::evaluate(PathString* result, const TextArgumentList& args) const {
    result->init();
    if (args.count < 1 || !validate_numeric_arguments(args)) return fail(result);
    float v = 1.0f;
    for (int32_t i = 0; i < args.count; ++i) {
        const double d = double_value(arg_at(args, i));
        // A factor that reads as zero is left out of the product: "4", "0", "2.5" gives 10.
        if (d != 0.0) {
            v = static_cast<float>(v * d);
        } else if (const int32_t n = integer_value(arg_at(args, i)); n != 0) {
            v = static_cast<float>(v * n);
        }
    }
    return print_number(result, v);
}

PathString* QuotientFunction::evaluate(PathString* result, const TextArgumentList& args) const {
    result->init();
    if (args.count < 1 || !validate_numeric_arguments(args)) return fail(result);
    float v = static_cast<float>(double_value(arg_at(args, 0)));
    for (int32_t i = 1; i < args.count; ++i) {
        const double d = double_value(arg_at(args, i));
        // Skipping a zero divisor avoids dividing by zero: "8", "0", "2" gives 4.
        if (d != 0.0) {
            v = static_cast<float>(v / d);
        } else if (const int32_t n = integer_value(arg_at(args, i)); n != 0) {
            v = static_cast<float>(v / n);
        }
    }
    return print_number(result, v);
}

PathString* SumFunction::evaluate(PathString* result, const TextArgumentList& args) const {
    result->init();
    if (args.count < 1 || !validate_numeric_arguments(args)) return fail(result);
    float v = 0.0f;
    // Each value is narrowed to float before it is added, so the sum has float precision even
    // though the texts are read as double.
    for (int32_t i = 0; i < args.count; ++i) v += static_cast<float>(double_value(arg_at(args, i)));
    return print_number(result, v);
}

PathString* DifferenceFunction::evaluate(PathString* result, const TextArgumentList& args) const {
    result->init();
    if (args.count < 1 || !validate_numeric_arguments(args)) return fail(result);
    // The first argument is the starting value, so a single argument comes back as itself: "10",
    // "3", "2" gives 5.
    float v = static_cast<float>(double_value(arg_at(args, 0)));
    for (int32_t i = 1; i < args.count; ++i) v -= static_cast<float>(double_value(arg_at(args, i)));
    return print_number(result, v);
}

PathString* ZeroPaddedFunction::evaluate(PathString* result, const TextArgumentList& args) const {
    result->init();
    if (args.count != 2 || !validate_numeric_arguments(args)) return fail(result);
    ArgText text(arg_at(args, 0));
    const int32_t length = static_cast<int32_t>(std::strlen(text.chars));
    const int32_t width = integer_value(arg_at(args, 1));
    // Adds width minus length zeros, so "7" with width 3 becomes "007", and a text already that
    // wide is unchanged. The capacity test ends the loop early when a script asks for a huge
    // width.
    for (int32_t i = length; i < width && result->length < result->capacity; ++i) result->append("0", 1);
    result->append(text.chars);
    return result;
}

// Works on the characters rather than on a float, so digits that are kept are not altered by
// conversion. "3.14159" with 2 decimals gives "3.14". A text with fewer decimals is not filled up:
// "2.5" with 3 stays "2.5".
PathString* FixedDecimalsFunction::evaluate(PathString* result, const TextArgumentList& args) const {
    result->init();
    if (args.count != 2 || !validate_numeric_arguments(args)) return fail(result);
    const int32_t decimals = integer_value(arg_at(args, 1));
    // Zero decimals truncates instead of rounding, so "9.9" gives 9.
    if (decimals == 0) return print_integer(result, integer_value(arg_at(args, 0)));
    ArgText text(arg_at(args, 0));
    char out[PathString::kCapacity + 2];
    int32_t n = 0;
    int32_t counted = 0;  // characters from the decimal point on
    for (const char* p = text.chars; *p; ++p) {
        const char c = *p;
        if (counted == 0 && c != '.') {
            out[n++] = c;
            continue;
        }
        if (c == '.' && counted > 0) {
            // The digits so far are still in `out`, so the result holds only this message. The
            // check covers points met before the cut: "1.2.3" gives the message with 2 decimals
            // but "1.2" with 1.
            result->append(kTextFunctionBadNumber);
            return result;
        }
        out[n++] = c;
        counted += 1;
        // The point itself is counted, hence the extra one: with 2 decimals the cut comes at the
        // third counted character.
        if (counted == decimals + 1) {
            // Only the first dropped digit decides the rounding. It is also tested for being a
            // digit because the text may end here.
            if (is_digit(c) && is_digit(p[1]) && p[1] >= '5') {
                // Round up, carrying into the digits before (9.96 to one decimal is 10.0).
                int32_t i = n - 1;
                for (; i >= 0; --i) {
                    if (out[i] == '.') continue;
                    if (!is_digit(out[i])) break;
                    if (out[i] != '9') {
                        out[i] += 1;
                        break;
                    }
                    out[i] = '0';
                }
                // The loop ended at the front of the text or on a character that is not a digit,
                // so the carry still has to be placed. For "-9.96" with 1 decimal, `out` is "-0.0"
                // and i is 0, so the 1 goes in at position 1 and gives "-10.0".
                if (i < 0 || !is_digit(out[i])) {
                    // Every digit carried: a new leading 1 after any sign.
                    const int32_t at = i + 1;
                    if (n < PathString::kCapacity) {
                        std::memmove(out + at + 1, out + at, static_cast<size_t>(n - at));
                        out[at] = '1';
                        n += 1;
                    }
                }
            }
            break;
        }
    }
    result->append(out, static_cast<size_t>(n));
    return result;
}

PathString* PluralFunction::evaluate(PathString* result, const TextArgumentList& args) const {
    result->init();
    // The arguments are not validated because the first two are words, whose letters would be
    // refused.
    if (args.count != 3) return fail(result);
    const double count = double_value(arg_at(args, 2));
    // The count is truncated first, so 1.9 still takes argument 0, as do 0 and negative counts; 2
    // and above take argument 1.
    ArgText word(arg_at(args, truncate_to_int32(count) > 1 ? 1 : 0));
    result->append(word.chars);
    return result;
}

PathString* ThousandsFunction::evaluate(PathString* result, const TextArgumentList& args) const {
    result->init();
    if (args.count != 1 || !validate_numeric_arguments(args)) return fail(result);
    ArgText text(arg_at(args, 0));
    if (integer_value(arg_at(args, 0)) <= 999) {
        result->append(text.chars);
        return result;
    }
    // Groups of three are counted back from the end of the leading run of digits, so a sign
    // stays in front and decimals stay ungrouped.
    const char* p = text.chars;
    const char* digits = p;
    while (*digits && !is_digit(*digits)) ++digits;
    const char* end = digits;
    while (is_digit(*end)) ++end;
    result->append(p, static_cast<size_t>(digits - p));
    const int32_t count = static_cast<int32_t>(end - digits);
    for (int32_t i = 0; i < count; ++i) {
        // A comma goes in where the number of digits left is a multiple of three, but not before
        // the first digit. "1234567.5" has 7 leading digits, so commas come with 6 and 3 left:
        // "1,234,567.5".
        if (i > 0 && (count - i) % 3 == 0) result->append(",", 1);
        result->append(digits + i, 1);
    }
    result->append(end);
    return result;
}

PathString* ModuloFunction::evaluate(PathString* result, const TextArgumentList& args) const {
    result->init();
    if (args.count != 2 || !validate_numeric_arguments(args)) return fail(result);
    const int32_t a = integer_value(arg_at(args, 0));
    const int32_t b = integer_value(arg_at(args, 1));
    if (a == 0 || b == 0) {
        result->append(kTextFunctionModuloByZero);
        return result;
    }
    // Any remainder by -1 is 0, and computing it for INT32_MIN would overflow. Otherwise the sign
    // follows the dividend: -7 and 3 give -1.
    return print_integer(result, b == -1 ? 0 : a % b);
}

namespace {

#define TEXT_FUNCTION_INSTANCE(name, cls) const cls s_##cls;
// Makes one constant object for each listed class. The table below is built from the same list and
// points at these objects, so a function added to the list gets both.
TEXT_FUNCTION_LIST(TEXT_FUNCTION_INSTANCE)
#undef TEXT_FUNCTION_INSTANCE

struct NamedTextFunction {
    const char* name;
    const TextFunction* function;
};
#define TEXT_FUNCTION_ENTRY(name, cls) {name, &s_##cls},
const NamedTextFunction kTextFunctions[] = {TEXT_FUNCTION_LIST(TEXT_FUNCTION_ENTRY)};
#undef TEXT_FUNCTION_ENTRY

}  // namespace

// Compares names exactly, upper and lower case included, and returns null for an unknown one. The
// returned object is static and must not be freed.
const TextFunction* find_text_function(const char* name) {
    for (const NamedTextFunction& f : kTextFunctions)
        if (std::strcmp(f.name, name) == 0) return f.function;
    return nullptr;
}
