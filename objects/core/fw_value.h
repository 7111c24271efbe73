#pragma once
// Value types: the per-type services the core uses to store, compare, copy and box property and
// member values. Each value type has
//   - a value type object (`fw_type_*_value`, a lazily registered FwType),
//   - a traits class (`FwValueTraits`): size, copy, destroy, equality, boxing;
//   - a box class (a small FwObject holding one value) with its own boxed type, named
//     "Boxed<" + value type name + ">".
// Enumerations come from a description (type name and value names, numbered from 0) and get their
// type, traits and box from `FwEnumValue<Description>`.
#include <cstdint>
#include <cstring>

#include "objects/core/fw_object.h"
#include "objects/core/fw_string.h"
#include "objects/core/fw_type.h"

constexpr const char kFwBoxPrefix[] = "Boxed<";

// A 32-bit kind and a 64-bit payload (kind 1: a number).
struct FwTaggedValue {
    int32_t kind;
    int64_t payload;
    bool operator==(const FwTaggedValue& o) const { return kind == o.kind && payload == o.payload; }
};
static_assert(sizeof(FwTaggedValue) == 16);

// Four float insets (left, top, right, bottom).
struct FwInsetsValue {
    float left, top, right, bottom;
};
static_assert(sizeof(FwInsetsValue) == 16);

// ---- value types ------------------------------------------------------------------------------

FwType* fw_type_bool_value();
FwType* fw_type_int_value();
FwType* fw_type_uint_value();  // the second 32-bit integer value type
FwType* fw_type_float_value();
FwType* fw_type_string_value();
FwType* fw_type_text512();
FwType* fw_type_tagged_value();
FwType* fw_type_insets_value();  // registered by name with the class factory
// Values that name a framework type (an `FwType*`, null for none).
FwType* fw_type_type_value();

// The boxed type of a value type: "Boxed<name>", a class whose base is the core object type.
FwType* fw_type_boxed_of(FwType* value_type);
FwType* fw_type_boxed_bool();
FwType* fw_type_boxed_int();
FwType* fw_type_boxed_int_b();
FwType* fw_type_boxed_float();
FwType* fw_type_boxed_string();
FwType* fw_type_boxed_text512();
FwType* fw_type_boxed_tagged();
FwType* fw_type_boxed_type();

// ---- boxes ------------------------------------------------------------------------------------

// Base of the boxes: equality with any object and conversion to text.
class FwBox : public FwObject {
public:
    virtual bool equals(FwObject* other) = 0;
    // Writes the value into `out` (reset to empty inline-23 first).
    virtual void to_text(FwString* out) = 0;
    // Boxes of enumerations: stores the value and answers true. Each box class keeps its value
    // where its own layout puts it, so readers ask the box instead of reading at an offset.
    virtual bool enum_value(int32_t* out) const {
        (void)out;
        return false;
    }
};

class FwBoxedInt final : public FwBox {
public:
    explicit FwBoxedInt(int32_t v) : value(v) {}
    FwType* get_type() const override { return fw_type_boxed_int(); }
    bool equals(FwObject* other) override;
    void to_text(FwString* out) override;
    int32_t value;
};
static_assert(sizeof(FwBoxedInt) == 24);

class FwBoxedFloat final : public FwBox {
public:
    explicit FwBoxedFloat(float v) : value(v) {}
    FwType* get_type() const override { return fw_type_boxed_float(); }
    bool equals(FwObject* other) override;
    void to_text(FwString* out) override;
    float value;
};

// Booleans box to two shared objects (`fw_box_bool` adds a reference to one of them).
class FwBoxedBool final : public FwBox {
public:
    constexpr explicit FwBoxedBool(bool v) : value(v) {}
    FwType* get_type() const override { return fw_type_boxed_bool(); }
    bool equals(FwObject* other) override;
    void to_text(FwString* out) override;
    uint8_t value;
};

class FwBoxedString final : public FwBox {
public:
    explicit FwBoxedString(const char* chars, uint32_t n) : text(chars, n) {}
    FwType* get_type() const override { return fw_type_boxed_string(); }
    bool equals(FwObject* other) override;
    void to_text(FwString* out) override;
    FwString23 text;
};
static_assert(sizeof(FwBoxedString) == 48);

class FwBoxedText512 final : public FwBox {
public:
    explicit FwBoxedText512(const char* chars, uint32_t n) : text(chars, n) {}
    FwType* get_type() const override { return fw_type_boxed_text512(); }
    bool equals(FwObject* other) override;
    void to_text(FwString* out) override;
    FwText512 text;
};

class FwBoxedTagged final : public FwBox {
public:
    explicit FwBoxedTagged(const FwTaggedValue& v) : value(v) {}
    FwType* get_type() const override { return fw_type_boxed_tagged(); }
    bool equals(FwObject* other) override;
    void to_text(FwString* out) override;
    FwTaggedValue value;
};

// A type value. Types live for the whole process, so the box holds a plain pointer.
class FwBoxedType final : public FwBox {
public:
    explicit FwBoxedType(FwType* v) : value(v) {}
    FwType* get_type() const override { return fw_type_boxed_type(); }
    bool equals(FwObject* other) override;
    void to_text(FwString* out) override;  // the type's name
    FwType* value;
};
static_assert(sizeof(FwBoxedType) == 24);

// New boxes (one reference for the caller), or null when the allocation fails.
FwBoxedInt* fw_box_int(int32_t value);
FwBoxedFloat* fw_box_float(float value);
FwBoxedBool* fw_box_bool(bool value);  // shared; a reference is added
FwBoxedString* fw_box_string(const char* chars, uint32_t n);
FwBoxedText512* fw_box_text512(const char* chars, uint32_t n);
FwBoxedTagged* fw_box_tagged(const FwTaggedValue& value);
FwBoxedType* fw_box_type(FwType* value);
// The two shared boxes: static objects built at load (true first), destroyed at exit, never freed.
extern FwBoxedBool g_fw_true_box;
extern FwBoxedBool g_fw_false_box;
FwBoxedBool* fw_shared_true_box();
FwBoxedBool* fw_shared_false_box();

// Float equality: NaN equals NaN, NaN never equals a number, 0.0 equals -0.0.
bool fw_float_equals(float a, float b);

// A box as a float: boxed float, boxed int converted; replaces *out with a new FwBoxedFloat.
bool fw_convert_to_float_box(FwObject* value, FwObject** out);

// ---- traits -----------------------------------------------------------------------------------

// Values are held in the value type's own representation: bool as a byte, int32, float,
// FwString (inline room 23, text512: 511), FwObject* holding a reference, FwTaggedValue.
class FwValueTraits {
public:
    virtual ~FwValueTraits() = default;
    virtual FwValueTraits* clone() const = 0;
    virtual FwType* value_type() const = 0;
    virtual uint32_t value_size() const = 0;
    // Construct a copy of `source` into raw storage of value_size bytes.
    virtual void construct_copy(void* storage, const void* source) const = 0;
    virtual void destroy(void* value) const = 0;
    virtual void assign(void* target, const void* source) const = 0;
    virtual bool equals_value(const void* a, const void* b) const = 0;
    // A new box of the value (null when it cannot be made).
    virtual FwObject* box(const void* value) const = 0;
    // Stores the value of a box into `target`; false when the object is not a box of this type
    // (null stores the type's zero value and answers true).
    virtual bool unbox(FwObject* box, void* target) const = 0;
    // True when the object is exactly a box of this type (no derived types, not null).
    virtual bool is_boxed(FwObject* object) const;
    virtual bool accepted_by(const FwType* type) const { return type && type->accepts(value_type()); }
    // Values are object references.
    virtual bool is_reference() const { return false; }
    // Text of a value.
    virtual void to_text(const void* value, FwString* out) const;
};

class FwBoolTraits final : public FwValueTraits {
public:
    FwValueTraits* clone() const override { return new FwBoolTraits(); }
    FwType* value_type() const override { return fw_type_bool_value(); }
    uint32_t value_size() const override { return 1; }
    void construct_copy(void* s, const void* v) const override { std::memcpy(s, v, 1); }
    void destroy(void*) const override {}
    void assign(void* t, const void* v) const override { std::memcpy(t, v, 1); }
    bool equals_value(const void* a, const void* b) const override {
        return (*static_cast<const uint8_t*>(a) != 0) == (*static_cast<const uint8_t*>(b) != 0);
    }
    FwObject* box(const void* v) const override { return fw_box_bool(*static_cast<const uint8_t*>(v) != 0); }
    bool unbox(FwObject* box, void* target) const override;
    void to_text(const void* value, FwString* out) const override;
};

class FwIntTraits final : public FwValueTraits {
public:
    FwValueTraits* clone() const override { return new FwIntTraits(); }
    FwType* value_type() const override { return fw_type_int_value(); }
    uint32_t value_size() const override { return 4; }
    void construct_copy(void* s, const void* v) const override { std::memcpy(s, v, 4); }
    void destroy(void*) const override {}
    void assign(void* t, const void* v) const override { std::memcpy(t, v, 4); }
    bool equals_value(const void* a, const void* b) const override { return std::memcmp(a, b, 4) == 0; }
    FwObject* box(const void* v) const override { return fw_box_int(*static_cast<const int32_t*>(v)); }
    bool unbox(FwObject* box, void* target) const override;
    void to_text(const void* value, FwString* out) const override;
};

class FwFloatTraits final : public FwValueTraits {
public:
    FwValueTraits* clone() const override { return new FwFloatTraits(); }
    FwType* value_type() const override { return fw_type_float_value(); }
    uint32_t value_size() const override { return 4; }
    void construct_copy(void* s, const void* v) const override { std::memcpy(s, v, 4); }
    void destroy(void*) const override {}
    void assign(void* t, const void* v) const override { std::memcpy(t, v, 4); }
    bool equals_value(const void* a, const void* b) const override {
        return fw_float_equals(*static_cast<const float*>(a), *static_cast<const float*>(b));
    }
    bool equals_box(const void* value, FwObject* box) const;
    FwObject* box(const void* v) const override { return fw_box_float(*static_cast<const float*>(v)); }
    bool unbox(FwObject* box, void* target) const override;
    void to_text(const void* value, FwString* out) const override;
};

// Strings: values are FwString headers with their inline room; copies go into 23-character
// inline strings (`inline_capacity` 511 for the long-text type).
class FwStringTraits : public FwValueTraits {
public:
    FwValueTraits* clone() const override { return new FwStringTraits(); }
    FwType* value_type() const override { return fw_type_string_value(); }
    uint32_t value_size() const override { return sizeof(FwString23); }
    void construct_copy(void* s, const void* v) const override;
    void destroy(void* v) const override { static_cast<FwString*>(v)->free_storage(); }
    void assign(void* t, const void* v) const override {
        static_cast<FwString*>(t)->assign(*static_cast<const FwString*>(v));
    }
    bool equals_value(const void* a, const void* b) const override {
        return static_cast<const FwString*>(a)->equals(*static_cast<const FwString*>(b));
    }
    FwObject* box(const void* v) const override;
    bool unbox(FwObject* box, void* target) const override;
    void to_text(const void* value, FwString* out) const override;
};

class FwText512Traits final : public FwStringTraits {
public:
    FwValueTraits* clone() const override { return new FwText512Traits(); }
    FwType* value_type() const override { return fw_type_text512(); }
    uint32_t value_size() const override { return sizeof(FwText512); }
    void construct_copy(void* s, const void* v) const override;
    FwObject* box(const void* v) const override;
    bool unbox(FwObject* box, void* target) const override;
};

// Object references of any class accepted by `type` (null: the core object type).
class FwObjectTraits final : public FwValueTraits {
public:
    explicit FwObjectTraits(FwType* type = nullptr) : type_(type) {}
    FwValueTraits* clone() const override { return new FwObjectTraits(type_); }
    FwType* value_type() const override { return type_ ? type_ : fw_core_object_type(); }
    uint32_t value_size() const override { return sizeof(FwObject*); }
    void construct_copy(void* s, const void* v) const override;
    void destroy(void* v) const override;
    void assign(void* t, const void* v) const override;
    bool equals_value(const void* a, const void* b) const override {
        return *static_cast<FwObject* const*>(a) == *static_cast<FwObject* const*>(b);
    }
    FwObject* box(const void* v) const override;
    bool unbox(FwObject* box, void* target) const override;
    bool is_boxed(FwObject* object) const override;
    bool is_reference() const override { return true; }

private:
    FwType* type_;
};

// Type values: an `FwType*` copied as it is (types are never released, so no references are
// counted). Equal values are the same type. The null type boxes to null, the box of no value.
class FwTypeTraits final : public FwValueTraits {
public:
    FwValueTraits* clone() const override { return new FwTypeTraits(); }
    FwType* value_type() const override { return fw_type_type_value(); }
    uint32_t value_size() const override { return sizeof(FwType*); }
    void construct_copy(void* s, const void* v) const override { std::memcpy(s, v, sizeof(FwType*)); }
    void destroy(void*) const override {}
    void assign(void* t, const void* v) const override { std::memcpy(t, v, sizeof(FwType*)); }
    bool equals_value(const void* a, const void* b) const override {
        return *static_cast<FwType* const*>(a) == *static_cast<FwType* const*>(b);
    }
    FwObject* box(const void* v) const override;
    bool unbox(FwObject* box, void* target) const override;
    void to_text(const void* value, FwString* out) const override;
};

class FwTaggedTraits final : public FwValueTraits {
public:
    FwValueTraits* clone() const override { return new FwTaggedTraits(); }
    FwType* value_type() const override { return fw_type_tagged_value(); }
    uint32_t value_size() const override { return sizeof(FwTaggedValue); }
    void construct_copy(void* s, const void* v) const override { std::memcpy(s, v, sizeof(FwTaggedValue)); }
    void destroy(void*) const override {}
    void assign(void* t, const void* v) const override { std::memcpy(t, v, sizeof(FwTaggedValue)); }
    bool equals_value(const void* a, const void* b) const override {
        return *static_cast<const FwTaggedValue*>(a) == *static_cast<const FwTaggedValue*>(b);
    }
    FwObject* box(const void* v) const override { return fw_box_tagged(*static_cast<const FwTaggedValue*>(v)); }
    bool unbox(FwObject* box, void* target) const override;
    void to_text(const void* value, FwString* out) const override;
};

class FwInsetsTraits final : public FwValueTraits {
public:
    FwValueTraits* clone() const override { return new FwInsetsTraits(); }
    FwType* value_type() const override { return fw_type_insets_value(); }
    uint32_t value_size() const override { return sizeof(FwInsetsValue); }
    void construct_copy(void* s, const void* v) const override { std::memcpy(s, v, sizeof(FwInsetsValue)); }
    void destroy(void*) const override {}
    void assign(void* t, const void* v) const override { std::memcpy(t, v, sizeof(FwInsetsValue)); }
    bool equals_value(const void* a, const void* b) const override;
    FwObject* box(const void*) const override { return nullptr; }
    bool unbox(FwObject* box, void* target) const override;
};

// ---- enumerations -----------------------------------------------------------------------------

// An enumeration as data: its type name and the names of its values 0, 1, 2, ...; `order`, when
// given, lists the values in the order they are declared (count entries), else 0, 1, 2, ...
struct FwEnumDescription {
    const char* type_name;
    const char* const* names;
    uint32_t count;
    const int32_t* order = nullptr;
};

// Adds one value to the enumeration under construction.
void fw_enum_add_value(FwTypeInitContext* context, FwSymbol name, int32_t value);
// The value named `text` (exact match); false leaves *value alone.
bool fw_enum_parse(const FwEnumType* type, const char* text, int32_t* value);
// The name symbol of a value, 0 when the enumeration has none.
FwSymbol fw_enum_name_of(const FwEnumType* type, int32_t value);
// The name of a value written into `out` (reset to empty inline-23 first; empty when unknown).
void fw_enum_value_text(const FwEnumType* type, int32_t value, FwString* out);

// The box of one enumeration (one class per description).
template <const FwEnumDescription& D>
class FwBoxedEnum final : public FwBox {
public:
    explicit FwBoxedEnum(int32_t v) : value(v) {}
    static FwType* enum_type();
    static FwType* boxed_type();
    FwType* get_type() const override { return boxed_type(); }
    bool equals(FwObject* other) override {
        if (other == this) return true;
        auto* o = static_cast<FwBoxedEnum*>(fw_dynamic_cast(boxed_type(), other));
        return o && o->value == value;
    }
    void to_text(FwString* out) override {
        fw_enum_value_text(static_cast<FwEnumType*>(enum_type()), value, out);
    }
    bool enum_value(int32_t* out) const override {
        *out = value;
        return true;
    }
    static FwObject* make(int32_t v) { return fw_new_small<FwBoxedEnum>(v); }
    int32_t value;

private:
    static FwType* factory(FwSymbol s) { return fw_enum_type_construct(s, &FwBoxedEnum::make); }
    static void init(FwTypeInitContext* c) {
        for (uint32_t i = 0; i < D.count; ++i) {
            const int32_t v = D.order ? D.order[i] : static_cast<int32_t>(i);
            fw_enum_add_value(c, fw_symbol_from_name(D.names[v]), v);
        }
    }
};

template <const FwEnumDescription& D>
FwType* FwBoxedEnum<D>::enum_type() {
    static FwType* s_type;
    return fw_type_cached(s_type, D.type_name, factory, init);
}

template <const FwEnumDescription& D>
FwType* FwBoxedEnum<D>::boxed_type() {
    static FwType* s_type;
    if (!s_type) s_type = fw_type_boxed_of(enum_type());
    return s_type;
}

template <const FwEnumDescription& D>
class FwEnumTraits final : public FwValueTraits {
public:
    FwValueTraits* clone() const override { return new FwEnumTraits(); }
    FwType* value_type() const override { return FwBoxedEnum<D>::enum_type(); }
    uint32_t value_size() const override { return 4; }
    void construct_copy(void* s, const void* v) const override { std::memcpy(s, v, 4); }
    void destroy(void*) const override {}
    void assign(void* t, const void* v) const override { std::memcpy(t, v, 4); }
    bool equals_value(const void* a, const void* b) const override { return std::memcmp(a, b, 4) == 0; }
    FwObject* box(const void* v) const override { return FwBoxedEnum<D>::make(*static_cast<const int32_t*>(v)); }
    bool unbox(FwObject* box, void* target) const override {
        int32_t v = 0;
        if (box) {
            auto* b = static_cast<FwBoxedEnum<D>*>(fw_dynamic_cast(FwBoxedEnum<D>::boxed_type(), box));
            if (!b) return false;
            v = b->value;
        }
        std::memcpy(target, &v, 4);
        return true;
    }
    void to_text(const void* value, FwString* out) const override {
        fw_enum_value_text(static_cast<FwEnumType*>(value_type()), *static_cast<const int32_t*>(value), out);
    }
};

// Parses a value name and boxes it into *slot (the previous box released); false leaves the slot.
template <const FwEnumDescription& D>
bool fw_enum_parse_box(const char* text, FwObject** slot) {
    int32_t value = 0;
    if (!fw_enum_parse(static_cast<FwEnumType*>(FwBoxedEnum<D>::enum_type()), text, &value)) return false;
    FwObject* box = FwBoxedEnum<D>::make(value);
    if (*slot) (*slot)->release();
    *slot = box;
    return true;
}

// The core's state enumeration of view models (values 0 Unset, 1 Ready, 2 Changed).
extern const FwEnumDescription kFwStateEnum;
using FwBoxedState = FwBoxedEnum<kFwStateEnum>;
using FwStateTraits = FwEnumTraits<kFwStateEnum>;
FwType* fw_type_state_enum();
