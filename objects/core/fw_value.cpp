/*
 * Gives the small values held by properties and members their runtime types, boxes, comparison and
 * text. Lazy getters register a type per value kind, and the boxed getters derive a second type
 * from the first, so asking for a boxed type also brings its value type into being. Traits work on
 * untyped storage: box wraps a value as an object, and unbox checks the object's type before it
 * writes. Float comparison goes through one function, so boxes and traits agree on NaN.
 * Enumeration entries are filled in during type init, and parsing and naming then scan them in
 * declaration order.
 */
#include "objects/core/fw_value.h"

#include <cinttypes>
#include <cstdio>

// ---- value types ------------------------------------------------------------------------------

FwType* fw_type_bool_value() {
    // Zero before any code runs, so the getter also works from another static initialiser. A null
    // result is not remembered: the next call asks the core again.
    static FwType* s_type;
    return fw_type_cached(s_type, "Boolean", fw_type_factory_value, fw_type_init_empty);
}
FwType* fw_type_int_value() {
    static FwType* s_type;
    return fw_type_cached(s_type, "Int32", fw_type_factory_value, fw_type_init_empty);
}
FwType* fw_type_uint_value() {
    static FwType* s_type;
    return fw_type_cached(s_type, "UInt32", fw_type_factory_value, fw_type_init_empty);
}
FwType* fw_type_float_value() {
    static FwType* s_type;
    return fw_type_cached(s_type, "Single", fw_type_factory_value, fw_type_init_empty);
}
FwType* fw_type_string_value() {
    static FwType* s_type;
    return fw_type_cached(s_type, "String", fw_type_factory_value, fw_type_init_empty);
}
// Built by the class factory, not the value factory, so its shape() is not kValue, although traits
// use it as a value type. The same goes for TaggedValue and Insets below.
FwType* fw_type_text512() {
    static FwType* s_type;
    return fw_type_cached(s_type, "Text512", fw_type_factory_class, fw_type_init_empty);
}
FwType* fw_type_tagged_value() {
    static FwType* s_type;
    return fw_type_cached(s_type, "TaggedValue", fw_type_factory_class, fw_type_init_empty);
}

FwType* fw_type_insets_value() {
    static FwType* s_type;
    return fw_type_cached(s_type, "Insets", fw_type_factory_class, fw_type_init_empty);
}

FwType* fw_type_type_value() {
    static FwType* s_type;
    return fw_type_cached(s_type, "Type", fw_type_factory_value, fw_type_init_empty);
}

// Compares field by field rather than by bytes, so a left of 0.0 matches -0.0 and NaN matches NaN.
bool FwInsetsTraits::equals_value(const void* a, const void* b) const {
    const FwInsetsValue* x = static_cast<const FwInsetsValue*>(a);
    const FwInsetsValue* y = static_cast<const FwInsetsValue*>(b);
    return fw_float_equals(x->left, y->left) && fw_float_equals(x->top, y->top) &&
           fw_float_equals(x->right, y->right) && fw_float_equals(x->bottom, y->bottom);
}

// Insets have no box form (their box() gives null), so null is the only input accepted. It clears
// all 16 bytes, which makes four 0.0 floats; any object is refused and the target stays as it was.
bool FwInsetsTraits::unbox(FwObject* box, void* target) const {
    if (box) return false;
    std::memset(target, 0, sizeof(FwInsetsValue));
    return true;
}

// Composes the name and asks the core on every call; the core then returns the type already
// registered under that symbol. Int32, for example, leads to Boxed<Int32>. Callers that need it
// often keep the result in a static.
FwType* fw_type_boxed_of(FwType* value_type) {
    FwSymbol symbol = 0;
    fw_symbol_of_composed_name(&symbol, kFwBoxPrefix, fw_type_name(value_type));
    return fw_type_get_by_symbol(symbol, fw_type_factory_class, fw_type_init_base_object);
}

// The value getter runs only while the static is null, and it runs before the boxed type is
// requested because the boxed name is made from the value type's name.
#define FW_BOXED_GETTER(getter, value_getter)              \
    FwType* getter() {                                     \
        static FwType* s_type;                             \
        if (!s_type) s_type = fw_type_boxed_of(value_getter()); \
        return s_type;                                     \
    }
FW_BOXED_GETTER(fw_type_boxed_bool, fw_type_bool_value)
FW_BOXED_GETTER(fw_type_boxed_int, fw_type_int_value)
FW_BOXED_GETTER(fw_type_boxed_int_b, fw_type_uint_value)
FW_BOXED_GETTER(fw_type_boxed_float, fw_type_float_value)
FW_BOXED_GETTER(fw_type_boxed_string, fw_type_string_value)
FW_BOXED_GETTER(fw_type_boxed_text512, fw_type_text512)
FW_BOXED_GETTER(fw_type_boxed_tagged, fw_type_tagged_value)
FW_BOXED_GETTER(fw_type_boxed_type, fw_type_type_value)
#undef FW_BOXED_GETTER

namespace {
// Building these entries at load only queues the callbacks; no type is made until start-up runs
// them. Each boxed getter registers its value type on the way, so value types need no entry of
// their own. The state entry makes the enumeration type alone, and its boxed type waits for first
// use.
const FwTypeRegistration s_value_types[] = {
    FwTypeRegistration([] { fw_type_boxed_bool(); }),   FwTypeRegistration([] { fw_type_boxed_int(); }),
    FwTypeRegistration([] { fw_type_boxed_int_b(); }),  FwTypeRegistration([] { fw_type_boxed_float(); }),
    FwTypeRegistration([] { fw_type_boxed_string(); }), FwTypeRegistration([] { fw_type_boxed_text512(); }),
    FwTypeRegistration([] { fw_type_boxed_tagged(); }), FwTypeRegistration([] { fw_type_state_enum(); }),
    FwTypeRegistration([] { fw_type_boxed_type(); }),
};
}  // namespace

// ---- boxes ------------------------------------------------------------------------------------

bool fw_float_equals(float a, float b) {
    // The NaN test reads the bits: with the sign masked off, anything above 0x7F800000 is NaN.
    // Infinity is exactly 0x7F800000 and falls through to the ordinary comparison, while
    // 0x7FC00000 counts as NaN.
    uint32_t ua, ub;
    std::memcpy(&ua, &a, 4);
    std::memcpy(&ub, &b, 4);
    const bool nan_a = (ua & 0x7FFFFFFFu) > 0x7F800000u;
    const bool nan_b = (ub & 0x7FFFFFFFu) > 0x7F800000u;
    if (nan_a) return nan_b;
    if (nan_b) return false;
    return a == b;
}

namespace {
// The old storage is freed first, since initialising the header would lose track of it. `out` must
// therefore be an initialised string with 23 characters of inline room, and must not be the string
// about to be copied, whose text would be gone.
void reset_text(FwString* out) {
    out->free_storage();
    out->init_inline23();
}
}  // namespace

// Only another boxed Int32 can match: the cast yields null for a boxed float, so 1 and 1.0 are
// unequal as boxes.
bool FwBoxedInt::equals(FwObject* other) {
    if (other == this) return true;
    auto* o = static_cast<FwBoxedInt*>(fw_dynamic_cast(fw_type_boxed_int(), other));
    return o && o->value == value;
}
void FwBoxedInt::to_text(FwString* out) {
    // The longest result, -2147483648, takes 11 characters and a terminator.
    char buffer[16];
    const int n = std::snprintf(buffer, sizeof buffer, "%d", value);
    reset_text(out);
    out->append(buffer, static_cast<uint32_t>(n));
}

bool FwBoxedFloat::equals(FwObject* other) {
    // Agrees with the value comparison below even for a NaN box, which equals itself either way.
    if (other == this) return true;
    auto* o = static_cast<FwBoxedFloat*>(fw_dynamic_cast(fw_type_boxed_float(), other));
    return o && fw_float_equals(value, o->value);
}
void FwBoxedFloat::to_text(FwString* out) {
    char buffer[32];
    // %g keeps six significant digits, so 1234567 becomes 1.23457e+06 and the text may not read
    // back as the same float.
    const int n = std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    reset_text(out);
    out->append(buffer, static_cast<uint32_t>(n));
}

bool FwBoxedBool::equals(FwObject* other) {
    if (other == this) return true;
    auto* o = static_cast<FwBoxedBool*>(fw_dynamic_cast(fw_type_boxed_bool(), other));
    return o && (o->value != 0) == (value != 0);
}
void FwBoxedBool::to_text(FwString* out) {
    reset_text(out);
    out->append(value ? "True" : "False");
}

bool FwBoxedString::equals(FwObject* other) {
    if (other == this) return true;
    auto* o = static_cast<FwBoxedString*>(fw_dynamic_cast(fw_type_boxed_string(), other));
    return o && o->text.equals(text);
}
void FwBoxedString::to_text(FwString* out) {
    reset_text(out);
    out->append_string(text);
}

bool FwBoxedText512::equals(FwObject* other) {
    if (other == this) return true;
    auto* o = static_cast<FwBoxedText512*>(fw_dynamic_cast(fw_type_boxed_text512(), other));
    // Equal lengths must be established first, because memcmp reads text.length bytes from both
    // strings.
    if (!o || o->text.length != text.length) return false;
    return std::memcmp(o->text.data(), text.data(), text.length) == 0;
}
void FwBoxedText512::to_text(FwString* out) {
    reset_text(out);
    out->append_string(text);
}

bool FwBoxedTagged::equals(FwObject* other) {
    if (other == this) return true;
    auto* o = static_cast<FwBoxedTagged*>(fw_dynamic_cast(fw_type_boxed_tagged(), other));
    // Compares kind and payload as fields, so the four padding bytes between them have no say.
    return o && o->value == value;
}
void FwBoxedTagged::to_text(FwString* out) { FwTaggedTraits().to_text(&value, out); }

bool FwBoxedType::equals(FwObject* other) {
    if (other == this) return true;
    auto* o = static_cast<FwBoxedType*>(fw_dynamic_cast(fw_type_boxed_type(), other));
    return o && o->value == value;
}
void FwBoxedType::to_text(FwString* out) { FwTypeTraits().to_text(&value, out); }

FwBoxedInt* fw_box_int(int32_t value) { return fw_new_small<FwBoxedInt>(value); }
FwBoxedFloat* fw_box_float(float value) { return fw_new_small<FwBoxedFloat>(value); }
FwBoxedString* fw_box_string(const char* chars, uint32_t n) { return fw_new_small<FwBoxedString>(chars, n); }
// Uses fw_new where the other boxes use fw_new_small; this box carries its long text buffer inside
// the object.
FwBoxedText512* fw_box_text512(const char* chars, uint32_t n) { return fw_new<FwBoxedText512>(chars, n); }
FwBoxedTagged* fw_box_tagged(const FwTaggedValue& value) { return fw_new_small<FwBoxedTagged>(value); }
FwBoxedType* fw_box_type(FwType* value) { return fw_new_small<FwBoxedType>(value); }

// The shared booleans allocate nothing: boxing a boolean cannot fail.
constinit FwBoxedBool g_fw_true_box{true};
// Constant initialisation makes both shared boxes usable by static initialisers in any other
// translation unit, whatever order those run in.
constinit FwBoxedBool g_fw_false_box{false};
FwBoxedBool* fw_shared_true_box() { return &g_fw_true_box; }
FwBoxedBool* fw_shared_false_box() { return &g_fw_false_box; }
// The added reference lets callers release a boolean box exactly like a freshly allocated one.
FwBoxedBool* fw_box_bool(bool value) {
    FwBoxedBool* box = value ? fw_shared_true_box() : fw_shared_false_box();
    box->add_ref();
    return box;
}

// A boxed 3 gives a new box of 3.0, and an object of any other type gives 0.0. Integers beyond
// 2^24 may be rounded by the conversion.
bool fw_convert_to_float_box(FwObject* value, FwObject** out) {
    float f = 0.0f;
    if (auto* b = static_cast<FwBoxedFloat*>(fw_dynamic_cast(fw_type_boxed_float(), value))) {
        f = b->value;
    } else if (auto* i = static_cast<FwBoxedInt*>(fw_dynamic_cast(fw_type_boxed_int(), value))) {
        f = static_cast<float>(i->value);
    }
    // The number has been read and the new box made before the old one is released, so `value` may
    // be the very object held in *out.
    FwBoxedFloat* box = fw_box_float(f);
    if (*out) (*out)->release();
    *out = box;
    return true;
}

// ---- traits -----------------------------------------------------------------------------------

bool FwValueTraits::is_boxed(FwObject* object) const {
    // Types are unique per name, so comparing pointers is an exact type test. This can be stricter
    // than unbox: long-text traits unbox a plain boxed string but do not report it as boxed.
    return object && object->get_type() == fw_type_boxed_of(value_type());
}

// Fallback for traits without their own text. The temporary box is owned here and released after
// use; when box() gives null, as for insets, `out` ends up empty.
void FwValueTraits::to_text(const void* value, FwString* out) const {
    FwObject* b = box(value);
    reset_text(out);
    if (b) {
        static_cast<FwBox*>(b)->to_text(out);
        b->release();
    }
}

// The value traits share this pattern: null stores the zero value, a box of the wrong type returns
// before the target is touched, and no conversion between types is tried.
bool FwBoolTraits::unbox(FwObject* box, void* target) const {
    uint8_t v = 0;
    if (box) {
        auto* b = static_cast<FwBoxedBool*>(fw_dynamic_cast(fw_type_boxed_bool(), box));
        if (!b) return false;
        v = b->value;
    }
    std::memcpy(target, &v, 1);
    return true;
}
void FwBoolTraits::to_text(const void* value, FwString* out) const {
    reset_text(out);
    out->append(*static_cast<const uint8_t*>(value) ? "True" : "False");
}

bool FwIntTraits::unbox(FwObject* box, void* target) const {
    int32_t v = 0;
    if (box) {
        auto* b = static_cast<FwBoxedInt*>(fw_dynamic_cast(fw_type_boxed_int(), box));
        if (!b) return false;
        v = b->value;
    }
    std::memcpy(target, &v, 4);
    return true;
}
void FwIntTraits::to_text(const void* value, FwString* out) const {
    // A box on the stack reuses the box's formatting without allocating. It must not be released
    // or handed to code that keeps a reference.
    FwBoxedInt box(*static_cast<const int32_t*>(value));
    box.to_text(out);
}

bool FwFloatTraits::equals_box(const void* value, FwObject* box) const {
    auto* b = static_cast<FwBoxedFloat*>(fw_dynamic_cast(fw_type_boxed_float(), box));
    return b && fw_float_equals(*static_cast<const float*>(value), b->value);
}
bool FwFloatTraits::unbox(FwObject* box, void* target) const {
    float v = 0.0f;
    if (box) {
        auto* b = static_cast<FwBoxedFloat*>(fw_dynamic_cast(fw_type_boxed_float(), box));
        if (!b) return false;
        v = b->value;
    }
    std::memcpy(target, &v, 4);
    return true;
}
void FwFloatTraits::to_text(const void* value, FwString* out) const {
    FwBoxedFloat box(*static_cast<const float*>(value));
    box.to_text(out);
}

// Storage is raw, so the string is constructed in place instead of assigned. It must later go
// through destroy, which frees any storage the copy holds.
void FwStringTraits::construct_copy(void* s, const void* v) const {
    new (s) FwString23(*static_cast<const FwString*>(v));
}
FwObject* FwStringTraits::box(const void* v) const {
    const FwString* s = static_cast<const FwString*>(v);
    return fw_box_string(s->data(), s->length);
}
// Unlike the numeric traits, the target must already be a constructed string, since it is cleared
// or assigned. Both string box types are accepted, so text moves between short and long string
// properties.
bool FwStringTraits::unbox(FwObject* box, void* target) const {
    FwString* t = static_cast<FwString*>(target);
    if (!box) {
        t->clear();
        return true;
    }
    if (auto* b = static_cast<FwBoxedString*>(fw_dynamic_cast(fw_type_boxed_string(), box))) {
        t->assign(b->text);
        return true;
    }
    if (auto* b = static_cast<FwBoxedText512*>(fw_dynamic_cast(fw_type_boxed_text512(), box))) {
        t->assign(b->text);
        return true;
    }
    return false;
}
void FwStringTraits::to_text(const void* value, FwString* out) const {
    reset_text(out);
    out->append_string(*static_cast<const FwString*>(value));
}

void FwText512Traits::construct_copy(void* s, const void* v) const {
    // Needs the larger storage that this class reports in value_size; destroy, assign and equality
    // come from the string traits unchanged.
    new (s) FwText512(*static_cast<const FwString*>(v));
}
FwObject* FwText512Traits::box(const void* v) const {
    const FwString* s = static_cast<const FwString*>(v);
    return fw_box_text512(s->data(), s->length);
}
bool FwText512Traits::unbox(FwObject* box, void* target) const { return FwStringTraits::unbox(box, target); }

// Whatever was in the storage is ignored and not released, so use this on raw memory only and
// assign on a live slot.
void FwObjectTraits::construct_copy(void* s, const void* v) const {
    FwObject* o = *static_cast<FwObject* const*>(v);
    if (o) o->add_ref();
    *static_cast<FwObject**>(s) = o;
}
void FwObjectTraits::destroy(void* v) const {
    FwObject*& o = *static_cast<FwObject**>(v);
    if (o) o->release();
    // Clearing the slot makes a second destroy harmless.
    o = nullptr;
}
void FwObjectTraits::assign(void* t, const void* v) const {
    FwObject* o = *static_cast<FwObject* const*>(v);
    FwObject*& slot = *static_cast<FwObject**>(t);
    if (o == slot) return;
    // The new reference is taken before the old one is dropped, because releasing the old object
    // could otherwise free the new one if it was the last holder. The slot is also updated first,
    // so code run by that release sees the new value.
    if (o) o->add_ref();
    FwObject* old = slot;
    slot = o;
    if (old) old->release();
}
// An object serves as its own box; the caller receives one extra reference to it.
FwObject* FwObjectTraits::box(const void* v) const {
    FwObject* o = *static_cast<FwObject* const*>(v);
    if (o) o->add_ref();
    return o;
}
bool FwObjectTraits::unbox(FwObject* box, void* target) const {
    // The cast is only a test. For an interface type it returns the interface's address, while the
    // slot keeps the object pointer itself. Null passes and empties the slot.
    if (box && !fw_dynamic_cast(value_type(), box)) return false;
    assign(target, &box);
    return true;
}
bool FwObjectTraits::is_boxed(FwObject* object) const { return object && fw_dynamic_cast(value_type(), object); }

// Null stands for no type in both directions: it boxes to null here, and unbox turns null back
// into the null type.
FwObject* FwTypeTraits::box(const void* v) const {
    FwType* type = *static_cast<FwType* const*>(v);
    return type ? fw_box_type(type) : nullptr;
}
bool FwTypeTraits::unbox(FwObject* box, void* target) const {
    FwType* type = nullptr;
    if (box) {
        auto* b = static_cast<FwBoxedType*>(fw_dynamic_cast(fw_type_boxed_type(), box));
        if (!b) return false;
        type = b->value;
    }
    std::memcpy(target, &type, sizeof type);
    return true;
}
void FwTypeTraits::to_text(const void* value, FwString* out) const {
    FwType* type = *static_cast<FwType* const*>(value);
    reset_text(out);
    if (type) out->append(fw_type_name(type));
}

bool FwTaggedTraits::unbox(FwObject* box, void* target) const {
    FwTaggedValue v{0, 0};
    if (box) {
        auto* b = static_cast<FwBoxedTagged*>(fw_dynamic_cast(fw_type_boxed_tagged(), box));
        if (!b) return false;
        v = b->value;
    }
    std::memcpy(target, &v, sizeof v);
    return true;
}
void FwTaggedTraits::to_text(const void* value, FwString* out) const {
    const FwTaggedValue* v = static_cast<const FwTaggedValue*>(value);
    reset_text(out);
    if (v->kind == 1) {
        // A 64-bit number needs at most 20 characters with its sign, plus the terminator.
        char buffer[32];
        const int n = std::snprintf(buffer, sizeof buffer, "%" PRId64, v->payload);
        out->append(buffer, static_cast<uint32_t>(n));
    } else {
        out->append(v->kind == 0 ? "Unset" : "Other");
    }
}

// ---- enumerations -----------------------------------------------------------------------------

void fw_enum_add_value(FwTypeInitContext* context, FwSymbol name, int32_t value) {
    // A context holding no type, or a type that is not an enumeration, is ignored, which also
    // guards the downcast below.
    if (!context->type || context->type->shape() != FwTypeShape::kEnum) return;
    static_cast<FwEnumType*>(context->type)->entries.push({value, name});
}

bool fw_enum_parse(const FwEnumType* type, const char* text, int32_t* value) {
    if (!type || !text) return false;
    // Looked up, not interned: parsing outside text makes no symbols.
    const FwSymbol symbol = fw_symbol_lookup(text);
    // Entry names are symbols already, so text without a symbol cannot name any value and the scan
    // is skipped.
    if (symbol == kFwNoSymbol) return false;
    for (const FwEnumEntry& e : type->entries) {
        if (e.name == symbol) {
            *value = e.value;
            return true;
        }
    }
    return false;
}

// The first entry with the value wins, so if two names share a value the one declared earlier is
// reported.
FwSymbol fw_enum_name_of(const FwEnumType* type, int32_t value) {
    if (!type) return kFwNoSymbol;
    for (const FwEnumEntry& e : type->entries) {
        if (e.value == value) return e.name;
    }
    return kFwNoSymbol;
}

void fw_enum_value_text(const FwEnumType* type, int32_t value, FwString* out) {
    const FwSymbol symbol = fw_enum_name_of(type, value);
    const char* name;
    {
        // The lock covers only the read of the table slot; the characters are copied after it is
        // released and so must outlive it.
        std::lock_guard<std::mutex> guard(g_fw_symbol_lock);
        name = g_fw_symbol_names[symbol];
    }
    reset_text(out);
    out->append(name);
}

namespace {
// The position is the value: with no order list in the description, Changed at index 2 gets the
// value 2. The count given below must match the number of names, since type init reads that many.
constexpr const char* kStateNames[] = {"Unset", "Ready", "Changed"};
}
constinit const FwEnumDescription kFwStateEnum = {"ViewState", kStateNames, 3};

FwType* fw_type_state_enum() { return FwBoxedState::enum_type(); }
