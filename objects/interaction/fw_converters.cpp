/*
 * Converts binding values between boxes and gives the runtime type system the types involved. A
 * convert call checks the runtime type of its value first, answers false with out untouched on a
 * mismatch, and otherwise hands a new reference to store, which replaces the previous object. The
 * boxes for variants and insets follow, with loose float equality and text forms built by one
 * shared formatter. Converter types known only by name come from a table whose position is their
 * index. Types are created on first use and then cached in static pointers, and the registration
 * list at the end touches them through the same functions.
 */
#include "objects/interaction/fw_converters.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "objects/interaction/fw_attachable.h"

namespace {
// Checked downcast by runtime type; callers must test the result for null before using it.
template <typename T>
T* as(FwType* type, FwObject* o) {
    return static_cast<T*>(fw_dynamic_cast(type, o));
}
// Takes over the caller's reference to value and adds none, so pass an owned one. The old object
// goes first: if *out already is value, only that extra reference keeps it alive across the
// release. On entry *out must be null or a valid object.
void store(FwObject** out, FwObject* value) {
    if (*out) (*out)->release();
    *out = value;
}
// Exact type match, and false for null, so it also serves as the null check before bool_of.
bool is_bool_box(FwObject* value) { return value && value->get_type() == fw_type_boxed_bool(); }
// The cast is unchecked; call this only after is_bool_box has accepted the value.
bool bool_of(FwObject* value) { return static_cast<FwBoxedBool*>(value)->value != 0; }

// The interface is a second base of FwValueConverter, so its part of the object sits at an offset
// from the FwObject part. The type record needs that offset to get from an object to its
// interface, and one offset serves the converter classes because they share this base.
void converter_class_init(FwTypeInitContext* c) {
    fw_converter_type_init(c);
    fw_type_add_interface(c->type, FwValueConverterInterface::type(),
                          fw_interface_offset<FwValueConverter, FwValueConverterInterface>());
}
void state_converter_init(FwTypeInitContext* c) {
    converter_class_init(c);
    // The accessor call wants somewhere to put the member record; nothing here needs it
    // afterwards, so both calls share one throwaway variable.
    FwMemberRecord* unused = nullptr;
    FwMemberRecord::add_state_accessor(c, &unused, "TrueState", fw_getter<&BoolToStateConverter::get_true_state>(),
                                       fw_setter<&BoolToStateConverter::set_true_state>());
    FwMemberRecord::add_state_accessor(c, &unused, "FalseState", fw_getter<&BoolToStateConverter::get_false_state>(),
                                       fw_setter<&BoolToStateConverter::set_false_state>());
}
}  // namespace

FwType* fw_converter_base_type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwValueConverterBase", fw_type_factory_class, fw_type_init_base_object);
}
void fw_converter_type_init(FwTypeInitContext* c) { c->set_base(fw_converter_base_type()); }

FwType* FwValueConverterInterface::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "IFwValueConverter", fw_type_factory_interface, fw_type_init_empty);
}

// Each expansion defines a type() with its own static cache. The quoted name is what the type
// system knows the type by, and it can differ from the class name: BoolToSpanConverter is
// registered as "BoolToKeyTimeConverter", so a search by name has to use the quoted one.
#define FW_CONVERTER_TYPE(Class, name, init)                                 \
    FwType* Class::type() {                                                  \
        static FwType* s_type;                                               \
        return fw_type_cached(s_type, name, fw_type_factory_class, init);    \
    }
FW_CONVERTER_TYPE(BoolToStateConverter, "BoolToStateConverter", state_converter_init)
FW_CONVERTER_TYPE(BoolToDefaultStateConverter, "BoolToDefaultStateConverter", converter_class_init)
FW_CONVERTER_TYPE(CloneConverter, "CloneConverter", converter_class_init)
FW_CONVERTER_TYPE(BoolToKindValueConverter, "BoolToDurationConverter", converter_class_init)
FW_CONVERTER_TYPE(BoolToSpanConverter, "BoolToKeyTimeConverter", converter_class_init)
FW_CONVERTER_TYPE(EnumValuesConverter, "EnumValuesConverter", converter_class_init)
#undef FW_CONVERTER_TYPE

bool BoolToStateConverter::convert(FwObject* value, FwObject*, FwObject*, FwObject** out) {
    if (!is_bool_box(value)) return false;
    store(out, FwBoxedState::make(bool_of(value) ? true_state : false_state));
    return true;
}

bool BoolToStateConverter::convert_back(FwObject* value, FwObject*, FwObject*, FwObject** out) {
    if (!value || value->get_type() != FwBoxedState::boxed_type()) return false;
    const int32_t state = static_cast<FwBoxedState*>(value)->value;
    // A state that is neither of the two configured ones converts to false, since only true_state
    // is compared.
    store(out, fw_new_small<FwBoxedBool>(state == true_state));
    return true;
}

bool BoolToDefaultStateConverter::convert(FwObject* value, FwObject*, FwObject*, FwObject** out) {
    if (!is_bool_box(value)) return false;
    store(out, FwBoxedState::make(bool_of(value) ? 1 : 2));
    return true;
}

bool CloneConverter::convert(FwObject* value, FwObject*, FwObject*, FwObject** out) {
    // Null counts as a successful conversion here and clears out, whereas the bool converters
    // answer false for it.
    if (!value) {
        store(out, nullptr);
        return true;
    }
    FwObject* copy = fw_create_object(value->get_type()->symbol);
    if (copy) {
        // Only the values set locally on the source are carried over; the rest of the copy stays
        // as its creation function left it.
        fw_copy_local_values(copy, value);
    } else {
        // Classes without a creation function (boxes) are values that never change: the copy is
        // the value itself.
        copy = value;
        // store consumes one reference, so sharing the original needs an extra one; without it the
        // caller's object would be released too often.
        copy->add_ref();
    }
    store(out, copy);
    return true;
}

FwType* fw_type_boxed_value8() { return fw_type_boxed_timespan(); }

FwDuration fw_duration_from_span(FwTimeSpan span) { return {kFwDurationTimeSpan, span}; }
FwDuration fw_duration_from_seconds(double seconds) {
    // A tick is 100 ns, so 1.5 seconds gives 15000000. Rounding instead of truncating keeps a
    // product that lands just below a whole tick from losing one.
    return {kFwDurationTimeSpan, {static_cast<int64_t>(std::llround(seconds * 10000000.0))}};
}
FwBoxedDuration* fw_box_span(const FwDuration& value) { return fw_new_small<FwBoxedDuration>(value); }

bool BoolToKindValueConverter::convert(FwObject* value, FwObject*, FwObject* parameter, FwObject** out) {
    if (!is_bool_box(value)) return false;
    int64_t payload = 0;
    // The parameter is read only for true and only when it is exactly a time-span box. A false
    // value, a null parameter or another type leaves payload 0, and the conversion still succeeds.
    if (bool_of(value) && parameter && parameter->get_type() == fw_type_boxed_value8()) {
        payload = static_cast<FwBoxedTimeSpan*>(parameter)->value.ticks;
    }
    store(out, fw_box_tagged({1, payload}));
    return true;
}

bool BoolToSpanConverter::convert(FwObject* value, FwObject*, FwObject* parameter, FwObject** out) {
    if (!is_bool_box(value)) return false;
    if (bool_of(value) && parameter && parameter->get_type() == fw_type_boxed_value8()) {
        store(out, fw_box_span(fw_duration_from_span(static_cast<FwBoxedTimeSpan*>(parameter)->value)));
    } else {
        // Reached for false as well as for true without a usable parameter; both give a duration
        // of 0 ticks, not a failed conversion.
        store(out, fw_box_span(fw_duration_from_seconds(0.0)));
    }
    return true;
}

bool EnumValuesConverter::convert(FwObject* value, FwObject*, FwObject*, FwObject** out) {
    // A null value also ends here, because dynamic_cast of null yields null.
    auto* box = dynamic_cast<FwBox*>(value);
    if (!box) return false;
    const char* name = fw_type_name(value->get_type());
    const size_t prefix = sizeof(kFwBoxPrefix) - 1;
    if (!name || std::strncmp(name, kFwBoxPrefix, prefix) != 0) return false;
    // Cuts the value type's name out of the box type's name by dropping the prefix and the closing
    // bracket: "Boxed<Side>" has 11 characters, the prefix 6, which leaves 11 - 6 - 1 = 4 for
    // "Side".
    const std::string inner(name + prefix, std::strlen(name) - prefix - 1);
    FwType* t = fw_type_find(fw_symbol_lookup(inner.c_str()));
    // Boxes of scalars get this far too, so the shape test must come before the cast to
    // FwEnumType.
    if (!t || t->shape() != FwTypeShape::kEnum) return false;
    auto* e = static_cast<FwEnumType*>(t);
    FwCollection* list = fw_new<FwCollection>();
    for (uint32_t i = 0; list && i < e->value_count(); ++i) {
        FwObject* boxed = nullptr;
        if (!e->box_value(e->values()[i].value, &boxed)) continue;
        // Inserting at the current count appends, which keeps the order of the type's value table.
        // The local reference is dropped afterwards, leaving the box to the list.
        list->insert(list->count(), boxed);
        boxed->release();
    }
    store(out, list);
    return true;
}

// ---- variants and insets ----------------------------------------------------------------------

FwType* fw_type_variant_value() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwVariant", fw_type_factory_value, fw_type_init_empty);
}
FwType* fw_type_boxed_variant() {
    static FwType* s_type;
    if (!s_type) s_type = fw_type_boxed_of(fw_type_variant_value());
    return s_type;
}
FwBoxedVariant* fw_box_variant(const FwVariantValue& value) { return fw_new_small<FwBoxedVariant>(value); }

bool FwBoxedVariant::equals(FwObject* other) {
    if (other == this) return true;
    auto* o = as<FwBoxedVariant>(fw_type_boxed_variant(), other);
    // Different kinds are never equal, and after this check only the field belonging to the shared
    // kind is compared. Kinds other than 1 and 2 carry nothing to compare, so matching kinds are
    // enough.
    if (!o || o->value.kind != value.kind) return false;
    switch (value.kind) {
        case 1: return !(value.number < o->value.number || value.number > o->value.number);  // unordered: equal
        case 2: return value.value == o->value.value;
        default: return true;
    }
}

void FwBoxedVariant::to_text(FwString* out) {
    out->init_inline23();
    switch (value.kind) {
        case 0: out->append("Not set"); break;
        // The number is a fraction shown as a percentage: 0.125 becomes "12.5%". The doubled
        // percent sign in the pattern prints a single one.
        case 1: fw_string_format(out, false, "%g%%", static_cast<double>(value.number * kFwVariantTextScale)); break;
        case 2: fw_string_format(out, false, "%lld", static_cast<long long>(value.value)); break;
        default: out->append("Other"); break;
    }
}

void fw_string_format(FwString* out, bool append, const char* pattern, ...) {
    char local[128];
    va_list args;
    va_start(args, pattern);
    va_list again;
    // The first vsnprintf uses up args, so a second pass over the same arguments needs its own
    // copy, made beforehand and ended on both ways out.
    va_copy(again, args);
    const int n = std::vsnprintf(local, sizeof local, pattern, args);
    va_end(args);
    if (!append) out->clear();
    // On a formatting error nothing is appended; in replace mode the string has already been
    // cleared and stays empty.
    if (n < 0) {
        va_end(again);
        return;
    }
    // vsnprintf returns the full length without the terminator, even when it cut the text. 127
    // characters still fit the 128-byte buffer, while 128 need the second pass into a buffer of n
    // + 1 bytes, of which n are appended.
    if (static_cast<size_t>(n) < sizeof local) {
        out->append(local, static_cast<uint32_t>(n));
    } else {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), pattern, again);
        out->append(big.data(), static_cast<uint32_t>(n));
    }
    va_end(again);
}

FwType* fw_type_boxed_insets() {
    static FwType* s_type;
    if (!s_type) s_type = fw_type_boxed_of(fw_type_insets_value());
    return s_type;
}
FwBoxedInsets* fw_box_insets(const FwInsetsValue& value) { return fw_new_small<FwBoxedInsets>(value); }

namespace {
// True when neither side is smaller, so a NaN matches any number. This makes the relation
// non-transitive: 1 and 2 both match NaN but not each other.
bool equal_or_unordered(float a, float b) { return !(a < b || a > b); }
}  // namespace

bool FwBoxedInsets::equals(FwObject* other) {
    if (other == this) return true;
    auto* o = as<FwBoxedInsets>(fw_type_boxed_insets(), other);
    return o && equal_or_unordered(value.left, o->value.left) && equal_or_unordered(value.top, o->value.top) &&
           equal_or_unordered(value.right, o->value.right) && equal_or_unordered(value.bottom, o->value.bottom);
}

void fw_insets_to_text(const FwInsetsValue& v, FwString* out) {
    const auto d = [](float f) { return static_cast<double>(f); };
    // The shortest form that loses no side wins: 5,5,5,5 gives "5", left and right 4 with top and
    // bottom 8 gives "4,8", and anything else gives all four. A NaN fails these equality tests and
    // falls to the long form. %g keeps six significant digits, so 1234567 prints as 1.23457e+06.
    if (v.left == v.top && v.left == v.right && v.left == v.bottom) {
        fw_string_format(out, false, "%g", d(v.left));
    } else if (v.left == v.right && v.top == v.bottom) {
        fw_string_format(out, false, "%g,%g", d(v.left), d(v.top));
    } else {
        fw_string_format(out, false, "%g,%g,%g,%g", d(v.left), d(v.top), d(v.right), d(v.bottom));
    }
}

bool fw_insets_from_text(const char* text, FwInsetsValue* out) {
    if (!text || !out) return false;
    float v[4];
    int n = 0;
    const char* at = text;
    // Each pass reads one number, then at most one comma with the spaces around it. "4, 8" fills
    // v[0] and v[1]; in "4,,8" the second pass starts at a comma, strtof consumes nothing and the
    // text is refused.
    for (;;) {
        while (*at == ' ') ++at;
        if (!*at) break;
        // Text remains after four numbers; stopping here also keeps the write below inside v.
        if (n == 4) return false;
        char* end = nullptr;
        v[n] = std::strtof(at, &end);
        if (end == at || std::isnan(v[n])) return false;
        ++n;
        at = end;
        while (*at == ' ') ++at;
        if (*at == ',') {
            ++at;
            while (*at == ' ') ++at;
            if (!*at) return false;  // a trailing separator
        }
    }
    // The result is written only now, so text that fails halfway leaves *out as it was. Empty text
    // (n is 0) and three numbers are refused: "4,8" becomes left 4, top 8, right 4, bottom 8.
    switch (n) {
        case 1: *out = {v[0], v[0], v[0], v[0]}; return true;
        case 2: *out = {v[0], v[1], v[0], v[1]}; return true;
        case 4: *out = {v[0], v[1], v[2], v[3]}; return true;
        default: return false;
    }
}

void FwBoxedInsets::to_text(FwString* out) {
    out->init_inline23();
    fw_insets_to_text(value, out);
}

// ---- named converter types --------------------------------------------------------------------

namespace {
// Fields of the converters that carry a parameter member.
class IntParameterConverter final : public FwValueConverter {
public:
    // The class supplies the field offset that int_member_init registers; convert itself answers
    // false and leaves out alone.
    bool convert(FwObject*, FwObject*, FwObject*, FwObject**) override { return false; }
    int32_t value = 0;
};
class FloatParameterConverter final : public FwValueConverter {
public:
    bool convert(FwObject*, FwObject*, FwObject*, FwObject**) override { return false; }
    float factor = 1.0f;
};
class LocalizedTextMarkup final : public FwObject {
public:
    FwString23 key;
    FwString23 fallback;
};

void int_member_init(FwTypeInitContext* c) {
    converter_class_init(c);
    FwMemberRecord::add_field(c, FwMemberKind::kStateField, "Value", fw_field_offset(&IntParameterConverter::value));
}
void float_member_init(FwTypeInitContext* c) {
    converter_class_init(c);
    // Registers the offset of factor in FloatParameterConverter, so the record holds only for
    // objects with that layout.
    FwType::add_float_member(c, "Factor", fw_field_offset(&FloatParameterConverter::factor));
}
FwType* markup_base_type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwMarkupExtension", fw_type_factory_class, fw_type_init_base_object);
}
void markup_init(FwTypeInitContext* c) {
    c->set_base(markup_base_type());
    FwMemberRecord::add_field(c, FwMemberKind::kStringField, "Key", fw_field_offset(&LocalizedTextMarkup::key));
    FwMemberRecord::add_field(c, FwMemberKind::kStringField, "Fallback",
                              fw_field_offset(&LocalizedTextMarkup::fallback));
}

struct NamedType {
    const char* name;
    FwTypeInit init;
};
// The position in this table is the public index, and s_named_types caches by the same position,
// so reordering entries changes what an index means.
const NamedType kNamedTypes[] = {
    {"ImageNameConverter", converter_class_init},    {"ImageNameValueConverter", converter_class_init},
    {"CountConverter", converter_class_init},        {"FixedImageConverter", converter_class_init},
    {"TextureNameConverter", converter_class_init},  {"LocalizedTextConverter", converter_class_init},
    {"LocalizedText", markup_init},                  {"BoolToIntConverter", int_member_init},
    {"ColorScaleConverter", float_member_init},      {"InsetsTextConverter", converter_class_init},
    {"BoolChoiceConverter", converter_class_init},   {"OneMinusConverter", converter_class_init},
    {"NotConverter", converter_class_init},          {"ImageNameConverterB", converter_class_init},
    {"ButtonGlyphConverter", converter_class_init},
};
constexpr uint32_t kNamedTypeCount = sizeof(kNamedTypes) / sizeof(kNamedTypes[0]);
FwType* s_named_types[kNamedTypeCount];
}  // namespace

FwType* fw_named_converter_type(uint32_t index) {
    // An index past the table gives null, which lets callers probe without knowing the count.
    if (index >= kNamedTypeCount) return nullptr;
    return fw_type_cached(s_named_types[index], kNamedTypes[index].name, fw_type_factory_class,
                          kNamedTypes[index].init);
}
uint32_t fw_named_converter_type_count() { return kNamedTypeCount; }
const char* fw_named_converter_type_name(uint32_t index) {
    return index < kNamedTypeCount ? kNamedTypes[index].name : nullptr;
}

namespace {
const FwTypeRegistration s_converter_types[] = {
    FwTypeRegistration([] { FwValueConverterInterface::type(); }),
    FwTypeRegistration([] { BoolToStateConverter::type(); }),
    FwTypeRegistration([] { BoolToDefaultStateConverter::type(); }),
    FwTypeRegistration([] { CloneConverter::type(); }),
    FwTypeRegistration([] { BoolToKindValueConverter::type(); }),
    FwTypeRegistration([] { BoolToSpanConverter::type(); }),
    FwTypeRegistration([] { EnumValuesConverter::type(); }),
    FwTypeRegistration([] { fw_type_boxed_variant(); }),
    FwTypeRegistration([] { fw_type_boxed_insets(); }),
    FwTypeRegistration([] {
        // Calling the getter is what creates and caches a type, so the returned pointers can be
        // ignored.
        for (uint32_t i = 0; i < kNamedTypeCount; ++i) fw_named_converter_type(i);
    }),
};
}  // namespace
