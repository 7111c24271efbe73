/*
 * Compares boxed values through an operator code, and gives the scalar types type getters, text
 * output and text parsers. fw_comparer_for_type finds the row of kSupported for a value type and
 * makes a Comparer; its compare method checks both boxes, reads their payloads, usually reduces
 * them to -1, 0 or 1 and lets fw_apply_operator judge the result. Payloads are read straight from
 * the memory behind the object header, so this code depends on the box layout. Static objects
 * register the types and parsers.
 */
#include "objects/interaction/fw_comparers.h"

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include "objects/core/fw_convert.h"

// Each row produces two getters and one registration. A new scalar also needs a to_text
// instantiation, a kSupported row and a parser, which are listed separately below.
#define FW_SCALAR_TYPES(X)                       \
    X(u8, "UInt8", fw_type_u8_value)             \
    X(u16, "UInt16", fw_type_u16_value)          \
    X(u64, "UInt64", fw_type_u64_value)          \
    X(i8, "Int8", fw_type_i8_value)              \
    X(i16, "Int16", fw_type_i16_value)           \
    X(i64, "Int64", fw_type_i64_value)           \
    X(double, "Double", fw_type_double_value)    \
    X(char, "Char", fw_type_char_value)

#define FW_SCALAR_GETTERS(tag, name, getter)                                                    \
    FwType* getter() {                                                                          \
        static FwType* s_type;                                                                  \
        return fw_type_cached(s_type, name, fw_type_factory_value, fw_type_init_empty);         \
    }                                                                                           \
    FwType* fw_type_boxed_##tag() {                                                             \
        static FwType* s_type;                                                                  \
        if (!s_type) s_type = fw_type_boxed_of(getter());                                       \
        return s_type;                                                                          \
    }
FW_SCALAR_TYPES(FW_SCALAR_GETTERS)
#undef FW_SCALAR_GETTERS

namespace {
void put_text(FwString* out, const char* text) {
    out->init_inline23();
    out->append(text);
}
}  // namespace

template <typename T, FwType* (*B)()>
void FwBoxedScalar<T, B>::to_text(FwString* out) {
    char buffer[40];
    if constexpr (std::is_floating_point_v<T>) {
        // Seventeen significant digits are enough to read the same double back; 0.1 prints as
        // 0.10000000000000001.
        std::snprintf(buffer, sizeof buffer, "%.17g", static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, char>) {
        // char is handled before the signed test, which would print it as a number on platforms
        // where char is signed.
        buffer[0] = value;
        buffer[1] = 0;
    } else if constexpr (std::is_signed_v<T>) {
        std::snprintf(buffer, sizeof buffer, "%" PRId64, static_cast<int64_t>(value));
    } else {
        std::snprintf(buffer, sizeof buffer, "%" PRIu64, static_cast<uint64_t>(value));
    }
    put_text(out, buffer);
}
// The body of to_text is only in this file, so each box class needs its instantiation here to
// link.
template class FwBoxedScalar<uint8_t, fw_type_boxed_u8>;
template class FwBoxedScalar<uint16_t, fw_type_boxed_u16>;
template class FwBoxedScalar<uint32_t, fw_type_boxed_int_b>;
template class FwBoxedScalar<uint64_t, fw_type_boxed_u64>;
template class FwBoxedScalar<int8_t, fw_type_boxed_i8>;
template class FwBoxedScalar<int16_t, fw_type_boxed_i16>;
template class FwBoxedScalar<int64_t, fw_type_boxed_i64>;
template class FwBoxedScalar<double, fw_type_boxed_double>;
template class FwBoxedScalar<char, fw_type_boxed_char>;

// payload reads at sizeof(FwObject) while the string comparer uses the literal 16; this keeps the
// two offsets equal.
static_assert(sizeof(FwObject) == 16);

// Works from the box's type name: the prefix and the closing character are stripped and the rest
// is looked up as a type. An object that is not a box, a name of another form or an unknown inner
// name gives null.
FwType* fw_boxed_value_type(FwObject* object) {
    if (!object || !dynamic_cast<FwBox*>(object)) return nullptr;
    const char* name = fw_type_name(object->get_type());
    const size_t prefix = sizeof(kFwBoxPrefix) - 1;
    const size_t n = name ? std::strlen(name) : 0;
    if (n < prefix + 2 || std::strncmp(name, kFwBoxPrefix, prefix) != 0 || name[n - 1] != kFwComposedClose) {
        return nullptr;
    }
    char inner_name[kFwComposedNameCapacity + 1];
    const size_t inner_length = n - prefix - 1;
    if (inner_length > kFwComposedNameCapacity) return nullptr;
    std::memcpy(inner_name, name + prefix, inner_length);
    inner_name[inner_length] = 0;
    const FwSymbol inner = fw_symbol_lookup(inner_name);
    return inner == kFwNoSymbol ? nullptr : fw_type_find(inner);
}

FwType* fw_value_type_of(FwObject* object) {
    if (!object) return nullptr;
    FwType* t = object->get_type();
    // An enumeration keeps its own type. Other boxes give the inner type only when it can be
    // converted, and otherwise the box type itself.
    if (t && t->shape() == FwTypeShape::kEnum) return t;
    if (FwType* v = fw_boxed_value_type(object)) {
        if (fw_type_can_convert(v)) return v;
    }
    return t;
}

FwType* FwValueComparer::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwValueComparer", fw_type_factory_class, fw_type_init_base_object);
}

bool fw_is_boxed_value_of(FwType* value_type, FwObject* object) {
    if (!object || !value_type) return false;
    if (object->get_type() == fw_type_boxed_of(value_type)) return true;
    // The int type also accepts the box of any enumeration. The reverse does not hold: an
    // enumeration type accepts only its own box.
    if (value_type == fw_type_int_value()) {
        FwType* inner = fw_boxed_value_type(object);
        return inner && inner->shape() == FwTypeShape::kEnum;
    }
    return false;
}

bool fw_text_number(FwObject* object, double* out) {
    if (!object || object->get_type() != fw_type_boxed_string()) return false;
    const FwString23& text = static_cast<FwBoxedString*>(object)->text;
    const size_t n = text.size();
    // strtod skips leading blanks and reads up to the first byte it cannot take: the text is a
    // number only when it reads every byte, none of them blank.
    if (n == 0 || n > 63 || std::isspace(static_cast<unsigned char>(text.c_str()[0]))) return false;
    char copy[64];
    std::memcpy(copy, text.c_str(), n);
    copy[n] = '\0';
    char* end = nullptr;
    const double v = std::strtod(copy, &end);
    // A trailing blank or an embedded zero byte stops strtod early, so end falls short of n. The
    // finite test drops "inf", "nan" and overflow such as "1e999". out is written only after both
    // tests.
    if (end != copy + n || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool fw_object_equals(FwObject* a, FwObject* b) {
    // Identity settles two nulls and objects that are not boxes; only boxes are compared by value,
    // through the equals method of a.
    if (a == b) return true;
    if (!a || !b) return false;
    auto* box = dynamic_cast<FwBox*>(a);
    return box && box->equals(b);
}

namespace {
// The value must start directly behind the FwObject header. Copying the bytes avoids reading
// through a pointer of another type.
template <typename T>
T payload(FwObject* box) {
    T v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(box) + sizeof(FwObject), sizeof(T));
    return v;
}

// The signed 32-bit comparer also takes enumeration boxes, whose classes keep their value where
// their own layout puts it (a reflected enumeration's box has its description first).
int32_t int32_payload(FwObject* box) {
    int32_t v = 0;
    // The cast is unchecked, so the object must already be known to be a box; compare makes sure
    // with fw_is_boxed_value_of.
    if (static_cast<const FwBox*>(box)->enum_value(&v)) return v;
    return payload<int32_t>(box);
}

// Comparing instead of subtracting cannot overflow. NaN would come out as 0, so compare deals with
// it before calling this.
template <typename T>
int32_t three_way(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

enum class Rep { kU8, kU16, kU32, kU64, kI8, kI16, kI32, kI64, kF32, kF64, kChar, kString };

template <Rep R>
class Comparer final : public FwValueComparer {
public:
    explicit Comparer(FwType* value_type) : value_type_(value_type) {}
    bool compare(FwObject* a, int32_t op, FwObject* b) override {
        // A box of the wrong type makes every operator answer false, inequality included.
        if (!fw_is_boxed_value_of(value_type_, a) || !fw_is_boxed_value_of(value_type_, b)) return false;
        if constexpr (R == Rep::kF32 || R == Rep::kF64) {
            using T = std::conditional_t<R == Rep::kF32, float, double>;
            const T x = payload<T>(a), y = payload<T>(b);
            if (std::isnan(x) || std::isnan(y)) return op != 1;
            return fw_apply_operator(op, three_way(x, y));
        } else if constexpr (R == Rep::kString) {
            const FwString* x = reinterpret_cast<const FwString*>(reinterpret_cast<const unsigned char*>(a) + 16);
            const FwString* y = reinterpret_cast<const FwString*>(reinterpret_cast<const unsigned char*>(b) + 16);
            // Operators 0 and 1 are equality and inequality and need no ordering.
            if (op == 0 || op == 1) return x->equals(*y) == (op == 0);
            const uint32_t n = x->size() < y->size() ? x->size() : y->size();
            int c = std::memcmp(x->data(), y->data(), n);  // memcmp compares unsigned bytes
            // When the common part is equal the shorter string comes first: "ab" and "abc" agree
            // over 2 bytes, and sizes 2 and 3 give -1.
            const int32_t r = c < 0 ? -1 : c > 0 ? 1 : three_way(x->size(), y->size());
            return fw_apply_operator(op, r);
        } else {
            using T = std::conditional_t<
                R == Rep::kU8, uint8_t,
                std::conditional_t<
                    R == Rep::kU16, uint16_t,
                    std::conditional_t<
                        R == Rep::kU32, uint32_t,
                        std::conditional_t<
                            R == Rep::kU64, uint64_t,
                            std::conditional_t<
                                R == Rep::kI8, int8_t,
                                std::conditional_t<R == Rep::kI16, int16_t,
                                                   std::conditional_t<R == Rep::kI32, int32_t,
                                                                      std::conditional_t<R == Rep::kI64, int64_t,
                                                                                         signed char>>>>>>>>;
            if constexpr (R == Rep::kI32) return fw_apply_operator(op, three_way(int32_payload(a), int32_payload(b)));
            else return fw_apply_operator(op, three_way(payload<T>(a), payload<T>(b)));
        }
    }

private:
    FwType* value_type_;
};

template <Rep R>
FwValueComparer* make(FwType* t) {
    return fw_new<Comparer<R>>(t);
}

// Rows hold getter functions rather than types, so filling the table creates no type; the factory
// asks for each one when called.
struct Supported {
    FwType* (*type)();
    FwValueComparer* (*make)(FwType*);
};
// In the order the factory tests them.
const Supported kSupported[] = {
    {fw_type_u8_value, make<Rep::kU8>},       {fw_type_u16_value, make<Rep::kU16>},
    {fw_type_uint_value, make<Rep::kU32>},    {fw_type_u64_value, make<Rep::kU64>},
    {fw_type_i8_value, make<Rep::kI8>},       {fw_type_i16_value, make<Rep::kI16>},
    {fw_type_int_value, make<Rep::kI32>},     {fw_type_i64_value, make<Rep::kI64>},
    {fw_type_float_value, make<Rep::kF32>},   {fw_type_double_value, make<Rep::kF64>},
    {fw_type_char_value, make<Rep::kChar>},   {fw_type_string_value, make<Rep::kString>},
};
}  // namespace

// Writes null for a null or unsupported type and returns out itself. Every match makes a new
// comparer.
FwValueComparer** fw_comparer_for_type(FwValueComparer** out, FwType* value_type) {
    *out = nullptr;
    if (!value_type) return out;
    for (const Supported& s : kSupported) {
        if (s.type() == value_type) {
            *out = s.make(value_type);
            return out;
        }
    }
    // Enumerations compare as signed 32-bit numbers. The comparer is given the int type, not the
    // enumeration's own, so it accepts boxes of any enumeration and plain int boxes side by side.
    if (value_type->shape() == FwTypeShape::kEnum) *out = make<Rep::kI32>(fw_type_int_value());
    return out;
}

namespace {
#define FW_SCALAR_REGISTRATION(tag, name, getter) FwTypeRegistration([] { fw_type_boxed_##tag(); }),
const FwTypeRegistration s_comparer_types[] = {
    FW_SCALAR_TYPES(FW_SCALAR_REGISTRATION) FwTypeRegistration([] { FwValueComparer::type(); }),
};
#undef FW_SCALAR_REGISTRATION
}  // namespace

namespace {
// Text parsers of the scalar types, so that the core can convert to them.
template <typename Box, typename T>
FwObject* parse_integer(const char* text) {
    char* end = nullptr;
    // strtoll and strtoull report overflow through errno but never clear it, so an older error
    // would reject a good number.
    errno = 0;
    if constexpr (std::is_signed_v<T>) {
        const long long v = std::strtoll(text, &end, 10);
        // Rejects text without digits, trailing characters and values outside T: "300" is read in
        // full, but for int8_t it exceeds 127 and gives null.
        if (end == text || *end || errno || v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) {
            return nullptr;
        }
        return Box::make(static_cast<T>(v));
    } else {
        // strtoull accepts a minus sign and negates the result, so "-1" would become
        // 18446744073709551615 and pass as a uint64_t.
        if (*text == '-') return nullptr;
        const unsigned long long v = std::strtoull(text, &end, 10);
        if (end == text || *end || errno || v > std::numeric_limits<T>::max()) return nullptr;
        return Box::make(static_cast<T>(v));
    }
}
// Takes whatever strtod reads to the end, so unlike fw_text_number it also accepts "inf" and
// "nan".
FwObject* parse_double(const char* text) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end) return nullptr;
    return FwBoxedDouble::make(v);
}
// The text must be exactly one byte long: "7" gives the character, not the number 7.
FwObject* parse_char(const char* text) { return text[0] && !text[1] ? FwBoxedChar::make(text[0]) : nullptr; }

struct ParserRegistration {
    // Runs during static initialisation through s_parser_registration. The unsigned 32-bit parser
    // is registered here too, although that type has no row in FW_SCALAR_TYPES.
    ParserRegistration() {
        fw_register_text_parser(fw_type_u8_value, parse_integer<FwBoxedU8, uint8_t>);
        fw_register_text_parser(fw_type_u16_value, parse_integer<FwBoxedU16, uint16_t>);
        fw_register_text_parser(fw_type_uint_value, parse_integer<FwBoxedU32, uint32_t>);
        fw_register_text_parser(fw_type_u64_value, parse_integer<FwBoxedU64, uint64_t>);
        fw_register_text_parser(fw_type_i8_value, parse_integer<FwBoxedI8, int8_t>);
        fw_register_text_parser(fw_type_i16_value, parse_integer<FwBoxedI16, int16_t>);
        fw_register_text_parser(fw_type_i64_value, parse_integer<FwBoxedI64, int64_t>);
        fw_register_text_parser(fw_type_double_value, parse_double);
        fw_register_text_parser(fw_type_char_value, parse_char);
    }
} s_parser_registration;
}  // namespace
