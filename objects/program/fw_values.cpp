#include "objects/program/fw_values.h"

#include "objects/program/fw_element.h"
#include "objects/program/fw_element_model.h"

#include <cstring>

namespace {
constexpr const char kValuesFile[] = "objects/program/fw_values.cpp";
constexpr const char kPropertyExpression[] = "property != nullptr";
constexpr const char kTicksExpression[] = "milliseconds within the range of a time span";

void float4_init(FwTypeInitContext* c) {
    c->set_base(fw_core_object_type());
    FwType::add_float_member(c, "X", 0);
    FwType::add_float_member(c, "Y", 4);
    FwType::add_float_member(c, "Z", 8);
    FwType::add_float_member(c, "W", 12);
}

void colour_init(FwTypeInitContext* c) {
    c->set_base(fw_core_object_type());
    FwType::add_float_member(c, "R", 0);
    FwType::add_float_member(c, "G", 4);
    FwType::add_float_member(c, "B", 8);
    FwType::add_float_member(c, "A", 12);
}

bool check_property(FwObject* object, FwProperty* property) {
    if (!property) {
        fw_assert_failed(kValuesFile, FwValue::kAssertLine, 0, kPropertyExpression);
        return false;
    }
    return fw_property_check(object, property);
}

template <typename V>
void set_plain(FwObject* object, FwProperty* property, FwType* value_type, const V& value) {
    if (!check_property(object, property)) return;
    if (!fw_property_check_type(object, value_type, property)) return;
    V old_value{};
    FwSetValueArgs a{object, property, &old_value, &value, nullptr, 0, nullptr, nullptr, 0, 0};
    fw_set_value(a);
}

template <typename V>
V get_plain(FwObject* object, FwProperty* property) {
    V v{};
    if (property && property->traits->value_size() == sizeof(V)) fw_get_value(object, property, &v);
    return v;
}

FwType* optional_type(FwType*& cache, FwType* inner) {
    if (!cache) cache = fw_type_get_by_symbol(fw_optional_type_symbol(inner), fw_type_factory_class,
                                              fw_type_init_base_object);
    return cache;
}

// Owners of attached properties: one entry per (property, declaring type).
struct AttachedOwner {
    const FwProperty* property;
    const FwType* owner;
    FwPropertyMetadata* metadata;  // one reference
};
FwList<AttachedOwner> g_attached_owners{};
}  // namespace

namespace {
const char* const kPresenceNames[] = {"Collapsed", "Hidden", "Visible"};
}  // namespace
const FwEnumDescription kFwPresenceEnum = {"FwPresence", kPresenceNames, 3};

// ---- types ------------------------------------------------------------------------------------

FwType* fw_type_float4_value() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwFloat4Value", fw_type_factory_class, float4_init);
}
FwType* fw_type_colour_value() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwColourValue", fw_type_factory_class, colour_init);
}
FwType* fw_type_timespan() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwTimeSpan", fw_type_factory_value, fw_type_init_empty);
}
FwType* fw_type_duration() {
    static FwType* s_type;
    return fw_type_cached(s_type, kFwDurationTypeName, fw_type_factory_value, fw_type_init_empty);
}
FwType* fw_type_presence() { return FwBoxedEnum<kFwPresenceEnum>::enum_type(); }
FwType* fw_type_boxed_presence() { return FwBoxedEnum<kFwPresenceEnum>::boxed_type(); }

#define FW_PROGRAM_BOXED_GETTER(getter, value_getter)             \
    FwType* getter() {                                            \
        static FwType* s_type;                                    \
        if (!s_type) s_type = fw_type_boxed_of(value_getter());   \
        return s_type;                                            \
    }
FW_PROGRAM_BOXED_GETTER(fw_type_boxed_float4, fw_type_float4_value)
FW_PROGRAM_BOXED_GETTER(fw_type_boxed_colour, fw_type_colour_value)
FW_PROGRAM_BOXED_GETTER(fw_type_boxed_timespan, fw_type_timespan)
FW_PROGRAM_BOXED_GETTER(fw_type_boxed_duration, fw_type_duration)
FW_PROGRAM_BOXED_GETTER(fw_type_boxed_optional_float, fw_type_optional_float)
FW_PROGRAM_BOXED_GETTER(fw_type_boxed_optional_int, fw_type_optional_int)
FW_PROGRAM_BOXED_GETTER(fw_type_boxed_optional_timespan, fw_type_optional_timespan)
#undef FW_PROGRAM_BOXED_GETTER

FwSymbol fw_composed_type_symbol(const char* prefix, const FwType* inner) {
    // The inner name is copied out under the symbol lock, read once.
    char inner_name[kFwComposedNameCapacity + 1];
    {
        std::lock_guard<std::mutex> guard(g_fw_symbol_lock);
        const char* text = g_fw_symbol_names[inner ? inner->symbol : kFwNoSymbol];
        std::strncpy(inner_name, text, kFwComposedNameCapacity);
        inner_name[kFwComposedNameCapacity] = 0;
    }
    FwSymbol symbol = kFwNoSymbol;
    fw_symbol_of_composed_name(&symbol, prefix, inner_name);
    return symbol;
}

FwType* fw_type_optional_float() {
    static FwType* s_type;
    return optional_type(s_type, fw_type_float_value());
}
FwType* fw_type_optional_int() {
    static FwType* s_type;
    return optional_type(s_type, fw_type_int_value());
}
FwType* fw_type_optional_timespan() {
    static FwType* s_type;
    return optional_type(s_type, fw_type_timespan());
}

namespace {
const FwTypeRegistration s_value_types[] = {
    FwTypeRegistration([] { fw_type_boxed_float4(); }),   FwTypeRegistration([] { fw_type_boxed_colour(); }),
    FwTypeRegistration([] { fw_type_boxed_timespan(); }), FwTypeRegistration([] { fw_type_boxed_duration(); }),
    FwTypeRegistration([] { fw_type_boxed_presence(); }), FwTypeRegistration([] { fw_type_optional_float(); }),
    FwTypeRegistration([] { fw_type_optional_int(); }),   FwTypeRegistration([] { fw_type_optional_timespan(); }),
};
}  // namespace

// ---- boxes and equality -----------------------------------------------------------------------

FwBoxedFloat4* fw_box_float4(const FwFloat4Value& value) { return fw_new_small<FwBoxedFloat4>(value); }
FwBoxedTimeSpan* fw_box_timespan(FwTimeSpan value) { return fw_new_small<FwBoxedTimeSpan>(value); }

bool fw_float4_equal(const FwFloat4Value& a, const FwFloat4Value& b) {
    return fw_float_equals(a.x, b.x) && fw_float_equals(a.y, b.y) && fw_float_equals(a.z, b.z) &&
           fw_float_equals(a.w, b.w);
}
bool fw_colour_equal(const FwColourValue& a, const FwColourValue& b) {
    return fw_float_equals(a.r, b.r) && fw_float_equals(a.g, b.g) && fw_float_equals(a.b, b.b) &&
           fw_float_equals(a.a, b.a);
}
bool fw_timespan_equal(const FwTimeSpan& a, const FwTimeSpan& b) { return a.ticks == b.ticks; }
bool fw_duration_equal(const FwDuration& a, const FwDuration& b) {
    return a.kind == b.kind && a.span.ticks == b.span.ticks;
}
bool fw_optional_float_equal(const FwOptional<float>& a, const FwOptional<float>& b) {
    if ((a.has_value != 0) != (b.has_value != 0)) return false;
    return !a.has_value || fw_float_equals(a.value, b.value);
}
bool fw_optional_int_equal(const FwOptional<int32_t>& a, const FwOptional<int32_t>& b) {
    if ((a.has_value != 0) != (b.has_value != 0)) return false;
    return !a.has_value || a.value == b.value;
}
bool fw_optional_timespan_equal(const FwOptional<FwTimeSpan>& a, const FwOptional<FwTimeSpan>& b) {
    if ((a.has_value != 0) != (b.has_value != 0)) return false;
    return !a.has_value || a.value.ticks == b.value.ticks;
}

// ---- registration -----------------------------------------------------------------------------

namespace {
// The attached-property path: the record on the first declaration (takes `property_traits`), then
// the table's owner with its metadata as an owner of the property.
void register_attached(FwPropertyTable* table, FwProperty** id, const char* name, FwType* value_type,
                       FwValueTraits* property_traits, FwPropertyMetadata* metadata) {
    fw_property_prepare(metadata);
    if (!*id) {
        void* memory = fw_mem_alloc(sizeof(FwProperty));
        if (memory) {
            // No owner type: any object holding properties may carry the value.
            FwProperty* p = fw_property_construct(memory, fw_symbol_from_buffer(name), property_traits, value_type,
                                                  nullptr, metadata, 0, 0);
            property_traits = nullptr;
            *id = fw_property_register(table, p);
            p->release();
        }
    }
    delete property_traits;
    if (*id && metadata && table) {
        bool found = false;
        for (AttachedOwner& o : g_attached_owners) {
            if (o.property == *id && o.owner == table->owner) {
                metadata->add_ref();
                o.metadata->release();
                o.metadata = metadata;
                found = true;
            }
        }
        if (!found) {
            g_attached_owners.push({*id, table->owner, metadata});
            metadata->add_ref();
        }
    }
}
}  // namespace

void fw_register_attached_property(FwPropertyTable* table, FwProperty** id, const char* name, FwType* value_type,
                                   FwValueTraits* traits, const void* default_value) {
    FwPropertyMetadata* metadata = nullptr;
    FwValueTraits* property_traits = traits->clone();
    fw_metadata_create(&metadata, traits, default_value);
    register_attached(table, id, name, value_type, property_traits, metadata);
    if (metadata) metadata->release();
}

void FwPropertyTable::register_attached_bool_property(FwPropertyTable* t, FwProperty** id, const char* name,
                                                      FwPropertyMetadata* m) {
    register_attached(t, id, name, fw_type_bool_value(), new FwBoolTraits(), m);
}

void FwPropertyTable::register_class_typed_property_b(FwPropertyTable* t, FwProperty** id, const char* name,
                                                      FwPropertyMetadata* m, uint32_t flags) {
    register_property(t, id, name, fw_type_float4_value(), new FwFloat4Traits(), m, flags);
}

void FwPropertyTable::register_element_property(FwPropertyTable* t, FwProperty** id, const char* name,
                                                FwPropertyMetadata* m) {
    register_class_typed_property(t, id, name, FwElement::type(), m);
}

void FwPropertyTable::register_presence_property(FwPropertyTable* t, FwProperty** id, const char* name,
                                                 FwPropertyMetadata* m, uint32_t flags) {
    fw_type_presence();
    fw_property_prepare(m);
    if (*id) {
        fw_property_override_metadata(t, *id, m, 0, flags);
        return;
    }
    FwProperty* p = nullptr;
    fw_property_create_presence(&p, new FwPresenceTraits(), fw_symbol_from_buffer(name), t ? t->owner : nullptr, m, 0,
                                flags);
    if (!p) return;
    *id = fw_property_register(t, p);
    p->release();
}

FwProperty** fw_property_create_presence(FwProperty** out, FwValueTraits* traits, FwSymbol name, FwType* owner,
                                         FwPropertyMetadata* metadata, uintptr_t reserved, uint32_t flags) {
    *out = nullptr;
    void* memory = fw_mem_alloc(sizeof(FwProperty));
    if (!memory) {
        delete traits;
        return out;
    }
    *out = fw_property_construct(memory, name, traits, fw_type_presence(), owner, metadata, reserved, flags);
    return out;
}

void FwPropertyTable::register_core_type_property(FwPropertyTable* t, FwProperty** id, const char* name,
                                                  FwPropertyMetadata* m) {
    register_class_typed_property(t, id, name, FwTimeline::type(), m);
}

FwProperty** fw_property_create_timespan(FwPropertyTable* table, FwProperty** out, FwPropertyMetadata* metadata) {
    *out = nullptr;
    void* memory = fw_mem_alloc(sizeof(FwProperty));
    if (!memory) return out;
    *out = fw_property_construct(memory, fw_symbol_from_buffer(kFwDurationTypeName), new FwTimeSpanTraits(),
                                 fw_type_timespan(), table ? table->owner : nullptr, metadata, 0, 0);
    return out;
}

uint32_t fw_attached_owner_count(const FwProperty* property) {
    uint32_t n = 0;
    for (const AttachedOwner& o : g_attached_owners) n += o.property == property ? 1u : 0u;
    return n;
}

FwPropertyMetadata* fw_attached_metadata_of(const FwProperty* property, const FwType* owner) {
    for (const AttachedOwner& o : g_attached_owners) {
        if (o.property == property && o.owner == owner) return o.metadata;
    }
    return nullptr;
}

void fw_type_add_command_member(FwTypeInitContext* context, const char* name, FwMemberFunction getter) {
    FwMemberRecord::add_accessor(context, FwMemberKind::kObjectAccessor, name, getter, FwMemberFunction{nullptr, 0},
                                 fw_type_command_member());
}

// ---- setters ----------------------------------------------------------------------------------

void FwProgramValue::set_class_value(FwObject* object, FwProperty* property, const FwFloat4Value* value) {
    if (!value) return;
    set_plain(object, property, fw_type_float4_value(), *value);
}
void FwProgramValue::set_colour(FwObject* object, FwProperty* property, const FwColourValue& value) {
    set_plain(object, property, fw_type_colour_value(), value);
}
void FwProgramValue::set_core_type_value(FwObject* object, FwProperty* property, int32_t presence) {
    set_plain(object, property, fw_type_presence(), presence);
}
void FwProgramValue::set_timespan(FwObject* object, FwProperty* property, FwTimeSpan value) {
    set_plain(object, property, fw_type_timespan(), value);
}
void FwProgramValue::set_duration(FwObject* object, FwProperty* property, const FwDuration& value) {
    set_plain(object, property, fw_type_duration(), value);
}
void FwProgramValue::set_optional(FwObject* object, FwProperty* property, const FwOptional<float>& value) {
    FwOptional<float> v{};
    v.has_value = value.has_value;
    v.value = value.value;
    set_plain(object, property, fw_type_optional_float(), v);
}
void FwProgramValue::set_optional(FwObject* object, FwProperty* property, const FwOptional<int32_t>& value) {
    FwOptional<int32_t> v{};
    v.has_value = value.has_value;
    v.value = value.value;
    set_plain(object, property, fw_type_optional_int(), v);
}
void FwProgramValue::set_optional(FwObject* object, FwProperty* property, const FwOptional<FwTimeSpan>& value) {
    FwOptional<FwTimeSpan> v{};
    v.has_value = value.has_value;
    v.value = value.value;
    set_plain(object, property, fw_type_optional_timespan(), v);
}

FwFloat4Value FwProgramValue::get_float4(FwObject* object, FwProperty* property) {
    return get_plain<FwFloat4Value>(object, property);
}
FwColourValue FwProgramValue::get_colour(FwObject* object, FwProperty* property) {
    return get_plain<FwColourValue>(object, property);
}
int32_t FwProgramValue::get_presence(FwObject* object, FwProperty* property) {
    return get_plain<int32_t>(object, property);
}
FwTimeSpan FwProgramValue::get_timespan(FwObject* object, FwProperty* property) {
    return get_plain<FwTimeSpan>(object, property);
}
FwDuration FwProgramValue::get_duration(FwObject* object, FwProperty* property) {
    return get_plain<FwDuration>(object, property);
}
FwOptional<float> FwProgramValue::get_optional_float(FwObject* object, FwProperty* property) {
    return get_plain<FwOptional<float>>(object, property);
}
FwOptional<int32_t> FwProgramValue::get_optional_int(FwObject* object, FwProperty* property) {
    return get_plain<FwOptional<int32_t>>(object, property);
}
FwOptional<FwTimeSpan> FwProgramValue::get_optional_timespan(FwObject* object, FwProperty* property) {
    return get_plain<FwOptional<FwTimeSpan>>(object, property);
}

int64_t fw_ticks_from_milliseconds(int64_t milliseconds) {
    constexpr int64_t kLimit = 922337203685477LL;
    if (milliseconds < -kLimit || milliseconds > kLimit) {
        fw_assert_failed(kValuesFile, 27, 0, kTicksExpression);
        return 0;
    }
    return milliseconds * 10000;
}

// ---- nullable values ----------------------------------------------------------------------------

FwObject* fw_nullable_box(const FwOptional<int32_t>& value) {
    return value.has_value ? fw_box_int(value.value) : nullptr;
}
FwObject* fw_nullable_box(const FwOptional<FwTimeSpan>& value) {
    return value.has_value ? fw_box_timespan(value.value) : nullptr;
}

bool fw_nullable_unbox(FwObject* box, FwOptional<int32_t>* out) {
    if (!box) {
        *out = {0, 0};
        return true;
    }
    auto* b = static_cast<FwBoxedInt*>(fw_dynamic_cast(fw_type_boxed_int(), box));
    if (!b) return false;
    *out = {1, b->value};
    return true;
}
bool fw_nullable_unbox(FwObject* box, FwOptional<FwTimeSpan>* out) {
    if (!box) {
        *out = {0, {0}};
        return true;
    }
    auto* b = static_cast<FwBoxedTimeSpan*>(fw_dynamic_cast(fw_type_boxed_timespan(), box));
    if (!b) return false;
    *out = {1, b->value};
    return true;
}

bool fw_nullable_int_storable(FwObject* object) { return !object || object->get_type() == fw_type_boxed_int(); }
bool fw_nullable_timespan_storable(FwObject* object) {
    return !object || object->get_type() == fw_type_boxed_timespan();
}

bool fw_nullable_box_equals(FwObject* box, FwObject* other) {
    if (box == other) return true;
    if (!box || !other) return false;
    return static_cast<FwBox*>(box)->equals(other);
}
