#pragma once
// The property value kinds of the program's controls beyond the core's primitives: four-float
// values and colours, time spans and durations, the presence enumeration, optional values, and
// the setters and registration operations that check a property before handing a value to the
// core.
//
// Optional types are named "Optional<" + the inner type's name + ">" in a 512-byte buffer; each part
// is cut to the room left, so a name never exceeds 511 characters (the closing character is the
// part that goes first).
#include <cstdint>
#include <cstring>

#include "objects/core/fw_core.h"

// Four floats at offsets 0, 4, 8 and 12.
struct FwFloat4Value {
    float x, y, z, w;
};
static_assert(sizeof(FwFloat4Value) == 16 && offsetof(FwFloat4Value, w) == 12);

struct FwColourValue {
    float r, g, b, a;
};
static_assert(sizeof(FwColourValue) == 16 && offsetof(FwColourValue, a) == 12);

// Signed 100-nanosecond ticks.
struct FwTimeSpan {
    int64_t ticks;
};
static_assert(sizeof(FwTimeSpan) == 8);

// Kind 1 is a time span; other kinds carry no ticks.
struct FwDuration {
    uint32_t kind;
    FwTimeSpan span;
};
static_assert(sizeof(FwDuration) == 16 && offsetof(FwDuration, span) == 8);
constexpr uint32_t kFwDurationTimeSpan = 1;

// Presence of an element: 0 collapsed, 1 hidden, 2 visible.
constexpr int32_t kFwPresenceCollapsed = 0;
constexpr int32_t kFwPresenceHidden = 1;
constexpr int32_t kFwPresenceVisible = 2;

template <typename T>
struct FwOptional {
    uint8_t has_value;
    T value;
};
static_assert(sizeof(FwOptional<float>) == 8 && offsetof(FwOptional<float>, value) == 4);
static_assert(sizeof(FwOptional<FwTimeSpan>) == 16 && offsetof(FwOptional<FwTimeSpan>, value) == 8);

constexpr const char kFwOptionalPrefix[] = "Optional<";
static_assert(sizeof(kFwOptionalPrefix) - 1 == 9);

// ---- types ------------------------------------------------------------------------------------

FwType* fw_type_float4_value();
FwType* fw_type_colour_value();
FwType* fw_type_timespan();
FwType* fw_type_duration();
// The name of the duration type (also the name of the transitions' duration property).
inline constexpr char kFwDurationTypeName[] = "FwDuration";
FwType* fw_type_presence();
FwType* fw_type_boxed_float4();
FwType* fw_type_boxed_colour();
FwType* fw_type_boxed_timespan();
FwType* fw_type_boxed_duration();
FwType* fw_type_boxed_presence();
FwType* fw_type_optional_float();
FwType* fw_type_optional_int();
FwType* fw_type_optional_timespan();
// The symbol of prefix + the inner type's name + ">", composed in a 512-byte buffer and cut to
// 511 characters (the inner name is read once under the symbol lock).
FwSymbol fw_composed_type_symbol(const char* prefix, const FwType* inner);
inline FwSymbol fw_optional_type_symbol(const FwType* inner) { return fw_composed_type_symbol(kFwOptionalPrefix, inner); }

// ---- boxes ------------------------------------------------------------------------------------

template <typename V, FwType* (*BoxedType)()>
class FwBoxedValue final : public FwBox {
public:
    explicit FwBoxedValue(const V& v) : value(v) {}
    FwType* get_type() const override { return BoxedType(); }
    bool equals(FwObject* other) override {
        if (other == this) return true;
        auto* o = static_cast<FwBoxedValue*>(fw_dynamic_cast(BoxedType(), other));
        return o && std::memcmp(&o->value, &value, sizeof(V)) == 0;
    }
    void to_text(FwString* out) override {
        out->init_inline23();
        out->append(fw_type_name(BoxedType()));
    }
    V value;
};
using FwBoxedFloat4 = FwBoxedValue<FwFloat4Value, fw_type_boxed_float4>;
using FwBoxedColour = FwBoxedValue<FwColourValue, fw_type_boxed_colour>;
using FwBoxedTimeSpan = FwBoxedValue<FwTimeSpan, fw_type_boxed_timespan>;
using FwBoxedDuration = FwBoxedValue<FwDuration, fw_type_boxed_duration>;
static_assert(sizeof(FwBoxedFloat4) == 32);
static_assert(sizeof(FwBoxedTimeSpan) == 24);

// New boxes (one reference) or null.
FwBoxedFloat4* fw_box_float4(const FwFloat4Value& value);
FwBoxedTimeSpan* fw_box_timespan(FwTimeSpan value);

// ---- traits -----------------------------------------------------------------------------------

// Plain values copied bytewise; `Equal` compares two values.
template <typename V, FwType* (*ValueType)(), FwType* (*BoxedType)(), bool (*Equal)(const V&, const V&)>
class FwPlainTraits final : public FwValueTraits {
public:
    using Box = FwBoxedValue<V, BoxedType>;
    FwValueTraits* clone() const override { return new FwPlainTraits(); }
    FwType* value_type() const override { return ValueType(); }
    uint32_t value_size() const override { return sizeof(V); }
    void construct_copy(void* s, const void* v) const override { std::memcpy(s, v, sizeof(V)); }
    void destroy(void*) const override {}
    void assign(void* t, const void* v) const override { std::memcpy(t, v, sizeof(V)); }
    bool equals_value(const void* a, const void* b) const override {
        return Equal(*static_cast<const V*>(a), *static_cast<const V*>(b));
    }
    FwObject* box(const void* v) const override { return fw_new_small<Box>(*static_cast<const V*>(v)); }
    bool unbox(FwObject* box, void* target) const override {
        V v{};
        if (box) {
            auto* b = static_cast<Box*>(fw_dynamic_cast(BoxedType(), box));
            if (!b) return false;
            v = b->value;
        }
        std::memcpy(target, &v, sizeof(V));
        return true;
    }
    bool is_boxed(FwObject* object) const override { return object && object->get_type() == BoxedType(); }
};

bool fw_float4_equal(const FwFloat4Value& a, const FwFloat4Value& b);
bool fw_colour_equal(const FwColourValue& a, const FwColourValue& b);
bool fw_timespan_equal(const FwTimeSpan& a, const FwTimeSpan& b);
bool fw_duration_equal(const FwDuration& a, const FwDuration& b);
bool fw_optional_float_equal(const FwOptional<float>& a, const FwOptional<float>& b);
bool fw_optional_int_equal(const FwOptional<int32_t>& a, const FwOptional<int32_t>& b);
bool fw_optional_timespan_equal(const FwOptional<FwTimeSpan>& a, const FwOptional<FwTimeSpan>& b);
FwType* fw_type_boxed_optional_float();
FwType* fw_type_boxed_optional_int();
FwType* fw_type_boxed_optional_timespan();

// Nullable values as boxes: an empty value boxes to null, a set one to the plain value's box
// (boxed int32, boxed time span); null unboxes to an empty value. Unboxing any other object
// answers false and leaves *out alone; a null object may be stored where a nullable is expected.
FwObject* fw_nullable_box(const FwOptional<int32_t>& value);
FwObject* fw_nullable_box(const FwOptional<FwTimeSpan>& value);
bool fw_nullable_unbox(FwObject* box, FwOptional<int32_t>* out);
bool fw_nullable_unbox(FwObject* box, FwOptional<FwTimeSpan>* out);
bool fw_nullable_int_storable(FwObject* object);
bool fw_nullable_timespan_storable(FwObject* object);
// A box against any object: the same object is equal without a cast; another is cast to the box
// class and compared by value (null or another class: false).
bool fw_nullable_box_equals(FwObject* box, FwObject* other);

using FwFloat4Traits = FwPlainTraits<FwFloat4Value, fw_type_float4_value, fw_type_boxed_float4, fw_float4_equal>;
using FwColourTraits = FwPlainTraits<FwColourValue, fw_type_colour_value, fw_type_boxed_colour, fw_colour_equal>;
using FwTimeSpanTraits = FwPlainTraits<FwTimeSpan, fw_type_timespan, fw_type_boxed_timespan, fw_timespan_equal>;
using FwDurationTraits = FwPlainTraits<FwDuration, fw_type_duration, fw_type_boxed_duration, fw_duration_equal>;
using FwOptionalFloatTraits = FwPlainTraits<FwOptional<float>, fw_type_optional_float,
                                            fw_type_boxed_optional_float, fw_optional_float_equal>;
using FwOptionalIntTraits = FwPlainTraits<FwOptional<int32_t>, fw_type_optional_int, fw_type_boxed_optional_int,
                                          fw_optional_int_equal>;
using FwOptionalTimeSpanTraits = FwPlainTraits<FwOptional<FwTimeSpan>, fw_type_optional_timespan,
                                               fw_type_boxed_optional_timespan, fw_optional_timespan_equal>;

// Presence values are int32 of the presence enumeration.
extern const FwEnumDescription kFwPresenceEnum;
using FwPresenceTraits = FwEnumTraits<kFwPresenceEnum>;

// ---- registration -----------------------------------------------------------------------------

// An attached property: settable on any object that holds properties; every type that declares it
// is recorded as one of its owners with its metadata. The first declaration creates the record.
void fw_register_attached_property(FwPropertyTable* table, FwProperty** id, const char* name, FwType* value_type,
                                   FwValueTraits* traits, const void* default_value);
// Owners recorded for an attached property (0 for any other property).
uint32_t fw_attached_owner_count(const FwProperty* property);
// The metadata an owner declared an attached property with, or null.
FwPropertyMetadata* fw_attached_metadata_of(const FwProperty* property, const FwType* owner);

// The duration property record of the transitions: the duration type's name, time-span traits and
// type, owner = the table's owner, the metadata; *out holds one reference, or null when the
// allocation fails.
FwProperty** fw_property_create_timespan(FwPropertyTable* table, FwProperty** out, FwPropertyMetadata* metadata);
// Builds a presence property record (FwPresence type) in memory from the framework allocator;
// takes the traits. Null out (the traits deleted) when the allocation fails.
FwProperty** fw_property_create_presence(FwProperty** out, FwValueTraits* traits, FwSymbol name, FwType* owner,
                                         FwPropertyMetadata* metadata, uintptr_t reserved, uint32_t flags);

// A command member: reads the object's command through `getter` (returns FwObject*).
void fw_type_add_command_member(FwTypeInitContext* context, const char* name, FwMemberFunction getter);

// ---- setters ----------------------------------------------------------------------------------

struct FwProgramValue {
    // Each setter: null property -> assertion report at line 49, nothing set; property not settable
    // on the object or value of the wrong type -> nothing set, nothing reported.
    static void set_class_value(FwObject* object, FwProperty* property, const FwFloat4Value* value);
    static void set_colour(FwObject* object, FwProperty* property, const FwColourValue& value);
    static void set_core_type_value(FwObject* object, FwProperty* property, int32_t presence);
    static void set_timespan(FwObject* object, FwProperty* property, FwTimeSpan value);
    static void set_duration(FwObject* object, FwProperty* property, const FwDuration& value);
    static void set_optional(FwObject* object, FwProperty* property, const FwOptional<float>& value);
    static void set_optional(FwObject* object, FwProperty* property, const FwOptional<int32_t>& value);
    static void set_optional(FwObject* object, FwProperty* property, const FwOptional<FwTimeSpan>& value);

    // Effective values (zero values for a null property).
    static FwFloat4Value get_float4(FwObject* object, FwProperty* property);
    static FwColourValue get_colour(FwObject* object, FwProperty* property);
    static int32_t get_presence(FwObject* object, FwProperty* property);
    static FwTimeSpan get_timespan(FwObject* object, FwProperty* property);
    static FwDuration get_duration(FwObject* object, FwProperty* property);
    static FwOptional<float> get_optional_float(FwObject* object, FwProperty* property);
    static FwOptional<int32_t> get_optional_int(FwObject* object, FwProperty* property);
    static FwOptional<FwTimeSpan> get_optional_timespan(FwObject* object, FwProperty* property);
};

// Milliseconds to ticks; outside +-922,337,203,685,477 ms the conversion is reported (line 27)
// and gives 0.
int64_t fw_ticks_from_milliseconds(int64_t milliseconds);
