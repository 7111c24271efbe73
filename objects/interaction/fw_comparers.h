#pragma once
// Value comparers: the interaction library compares two values that arrive as objects (boxes of
// scalars or strings, enumeration boxes, any framework object). `fw_value_type_of` gives the type
// to compare an object by, `fw_comparer_for_type` a comparer for that type (null when the type is
// not supported), and the comparer answers one of six operators:
//   0 a == b, 1 a != b, 2 a < b, 3 a <= b, 4 a > b, 5 and any other value a >= b.
// Floats: with a NaN on either side every operator answers true except 1 (false). Strings: 0 and
// 1 compare lengths, then bytes; orderings compare unsigned bytes, a prefix being smaller.
// Enumerations compare as signed 32-bit integers. Operands that are not boxes of the comparer's
// type make every operator false.
//
// Scalar boxes keep their payload right after the FwObject part; enumeration boxes are asked for
// their value (`FwBox::enum_value`). The boxes of the scalar types that the core lacks are declared
// here ("Boxed<" + value type name + ">").
#include <cstdint>
#include <cstring>

#include "objects/core/fw_core.h"

// Scalar value types beyond the core's int32, uint32, float, bool and string.
FwType* fw_type_u8_value();
FwType* fw_type_u16_value();
FwType* fw_type_u64_value();
FwType* fw_type_i8_value();
FwType* fw_type_i16_value();
FwType* fw_type_i64_value();
FwType* fw_type_double_value();
FwType* fw_type_char_value();
// Their boxed types.
FwType* fw_type_boxed_u8();
FwType* fw_type_boxed_u16();
FwType* fw_type_boxed_u64();
FwType* fw_type_boxed_i8();
FwType* fw_type_boxed_i16();
FwType* fw_type_boxed_i64();
FwType* fw_type_boxed_double();
FwType* fw_type_boxed_char();

// A box of one scalar value (payload at offset 16).
template <typename T, FwType* (*BoxedType)()>
class FwBoxedScalar final : public FwBox {
public:
    explicit FwBoxedScalar(T v) : value(v) {}
    FwType* get_type() const override { return BoxedType(); }
    bool equals(FwObject* other) override {
        if (other == this) return true;
        auto* o = static_cast<FwBoxedScalar*>(fw_dynamic_cast(BoxedType(), other));
        return o && std::memcmp(&o->value, &value, sizeof(T)) == 0;
    }
    void to_text(FwString* out) override;
    static FwBoxedScalar* make(T v) { return fw_new_small<FwBoxedScalar>(v); }
    T value;
};
using FwBoxedU8 = FwBoxedScalar<uint8_t, fw_type_boxed_u8>;
using FwBoxedU16 = FwBoxedScalar<uint16_t, fw_type_boxed_u16>;
using FwBoxedU32 = FwBoxedScalar<uint32_t, fw_type_boxed_int_b>;
using FwBoxedU64 = FwBoxedScalar<uint64_t, fw_type_boxed_u64>;
using FwBoxedI8 = FwBoxedScalar<int8_t, fw_type_boxed_i8>;
using FwBoxedI16 = FwBoxedScalar<int16_t, fw_type_boxed_i16>;
using FwBoxedI64 = FwBoxedScalar<int64_t, fw_type_boxed_i64>;
using FwBoxedDouble = FwBoxedScalar<double, fw_type_boxed_double>;
using FwBoxedChar = FwBoxedScalar<char, fw_type_boxed_char>;

// The value type a box holds (null for an object that is not a box): the type named inside its
// boxed type's name.
FwType* fw_boxed_value_type(FwObject* object);

// The type to compare an object by: an enumeration type is itself; a box gives its value type
// when the core can convert to it; anything else its own type. Null for null.
FwType* fw_value_type_of(FwObject* object);

class FwValueComparer : public FwObject {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    virtual bool compare(FwObject* a, int32_t op, FwObject* b) = 0;
};

// A new comparer for the value type (one reference) in *out, or null when the type is not
// supported or the allocation failed.
FwValueComparer** fw_comparer_for_type(FwValueComparer** out, FwType* value_type);

// Whether the object is a box of T's boxed type (for the int32 type also any enumeration box).
bool fw_is_boxed_value_of(FwType* value_type, FwObject* object);

// Applies an operator to a three-way comparison result.
inline bool fw_apply_operator(int32_t op, int32_t c) {
    switch (op) {
        case 0: return c == 0;
        case 1: return c != 0;
        case 2: return c < 0;
        case 3: return c <= 0;
        case 4: return c > 0;
        default: return c >= 0;
    }
}

// The number a text box holds when its whole text is one finite number ("7", "-2.5", "1e3"),
// else false: documents give their values as texts, and two texts that are both numbers compare
// as numbers.
bool fw_text_number(FwObject* object, double* out);

// Equality as the interaction library sees it: the same object, or both set and the first's box
// equality accepts the second.
bool fw_object_equals(FwObject* a, FwObject* b);
