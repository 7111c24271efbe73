#include "objects/program/reflected_enums.h"

#include <cstring>

#include "objects/program/fw_values.h"

namespace {
// Names are unique within one enumeration; several recur across enumerations on purpose (the
// interface's markup uses the same words for the same meaning).
const char* const kNamesA[] = {"Off", "Low", "Medium", "High", "Higher", "Max"};
const char* const kNamesB[] = {"Unset", "Left", "Centre", "Right", "Fill"};
const char* const kNamesC[] = {"Auto", "Fixed", "Top", "Left", "Centre", "Right", "Bottom", "Uniform"};
const char* const kNamesD[] = {"Hidden", "Shown"};
const char* const kNamesE[] = {"Default", "Left",      "Centre", "Right", "Top",    "TopLeft", "TopRight",
                               "BottomLeft", "Bottom", "BottomRight", "Start", "End", "Middle"};
const char* const kNamesF[] = {"Horizontal", "Vertical"};
const char* const kNamesG[] = {"Idle", "Walk",  "Run",   "Jump", "Fall", "Land",  "Crouch", "Slide", "Climb",
                               "Swim", "Dive",  "Float", "Roll", "Dash", "Glide", "Hang",   "Push",  "Pull"};
const char* const kNamesH[] = {"Closed", "Open"};
const char* const kNamesI[] = {"Inactive", "Active"};
const char* const kNamesJ[] = {"Normal", "Selected", "Focused", "Disabled", "Max"};
const char* const kNamesK[] = {"Unknown", "January", "February", "March",     "April",   "May",     "June",
                               "July",    "August",  "September", "October", "November", "December"};
const char* const kNamesL[] = {"Inactive", "High", "Pressed", "Max"};
const char* const kNamesM[] = {"First", "Second", "Third", "Fourth", "Fifth", "Sixth"};

const int32_t kOrderA[] = {0, 1, 2, 3, 4, 5};
const int32_t kOrderB[] = {0, 1, 2, 3, 4};
const int32_t kOrderC[] = {0, 1, 2, 3, 4, 5, 6, 7};
const int32_t kOrderD[] = {1, 0};
const int32_t kOrderE[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const int32_t kOrderF[] = {0, 1};
const int32_t kOrderG[] = {0, 4, 1, 2, 3, 5, 6, 7, 14, 8, 9, 10, 11, 12, 13, 15, 16, 17};
const int32_t kOrderH[] = {0, 1};
const int32_t kOrderI[] = {0, 1};
const int32_t kOrderJ[] = {0, 1, 3, 2, 4};
const int32_t kOrderK[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const int32_t kOrderL[] = {0, 1, 2, 3};
const int32_t kOrderM[] = {0, 1, 3, 2, 4, 5};

void add_values(FwTypeInitContext* c, const ReflectedEnumDescription& d) {
    for (uint32_t i = 0; i < d.count; ++i) {
        const int32_t value = d.order[i];
        fw_enum_add_value(c, fw_symbol_from_name(d.names[value]), value);
    }
}

void converter_init(FwTypeInitContext* c) { c->set_base(fw_enum_converter_base_type()); }
}  // namespace

#define REFLECTED_ENUM_DEFINE(L)                                                                         \
    static_assert(sizeof(kNames##L) / sizeof(kNames##L[0]) == sizeof(kOrder##L) / sizeof(kOrder##L[0])); \
    namespace {                                                                                          \
    ReflectedEnumCache g_cache_##L{};                                                                    \
    FwObject* box_##L(int32_t v);                                                                        \
    FwType* factory_##L(FwSymbol s) { return fw_enum_type_construct(s, &box_##L); }                      \
    void init_##L(FwTypeInitContext* c);                                                                 \
    }                                                                                                    \
    const ReflectedEnumDescription kReflectedEnum##L = {                                                 \
        "ReflectedEnum" #L, kNames##L, kOrder##L, sizeof(kOrder##L) / sizeof(kOrder##L[0]),              \
        &g_cache_##L,       &factory_##L, &init_##L};                                                    \
    namespace {                                                                                          \
    FwObject* box_##L(int32_t v) { return fw_box_enum(kReflectedEnum##L, v); }                           \
    void init_##L(FwTypeInitContext* c) { add_values(c, kReflectedEnum##L); }                            \
    const FwTypeRegistration s_boxed_##L([] { reflected_enum_boxed_type(kReflectedEnum##L); });          \
    }
REFLECTED_ENUM_LIST(REFLECTED_ENUM_DEFINE)
#undef REFLECTED_ENUM_DEFINE

FwType* reflected_enum_type(const ReflectedEnumDescription& d) {
    if (!d.cache->type) d.cache->type = fw_type_get_by_name(d.type_name, d.factory, d.init);
    return d.cache->type;
}

FwType* reflected_enum_boxed_type(const ReflectedEnumDescription& d) {
    if (!d.cache->boxed) d.cache->boxed = fw_type_boxed_of(reflected_enum_type(d));
    return d.cache->boxed;
}

FwType* FwBoxedReflectedEnum::get_type() const { return reflected_enum_boxed_type(*description); }

bool FwBoxedReflectedEnum::equals(FwObject* other) {
    if (other == this) return true;
    if (!other || !fw_dynamic_cast(get_type(), other)) return false;
    return static_cast<FwBoxedReflectedEnum*>(other)->value == value;
}

void FwBoxedReflectedEnum::to_text(FwString* out) { fw_enum_value_text(*description, out, &value); }

FwObject* fw_box_enum(const ReflectedEnumDescription& d, int32_t value) {
    return fw_new_small<FwBoxedReflectedEnum>(&d, value);
}

FwString* fw_enum_value_text(const ReflectedEnumDescription& d, FwString* out, const int32_t* value) {
    const FwSymbol symbol = fw_enum_name_of(static_cast<FwEnumType*>(reflected_enum_type(d)), *value);
    const char* text = fw_symbol_text(symbol);
    out->init_inline23();
    out->append(text, static_cast<uint32_t>(std::strlen(text)));
    return out;
}

bool fw_enum_text_to_boxed(const ReflectedEnumDescription& d, const char* text, FwObject** slot) {
    int32_t value = 0;
    if (!text || !fw_enum_parse(static_cast<FwEnumType*>(reflected_enum_type(d)), text, &value)) return false;
    FwObject* boxed = fw_box_enum(d, value);
    if (boxed != *slot) {
        if (*slot) (*slot)->release();
        *slot = boxed;
        boxed = nullptr;
    }
    if (boxed) boxed->release();
    return true;
}

// ---- converters -------------------------------------------------------------------------------

FwType* fw_enum_converter_base_type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwEnumConverter", fw_type_factory_class, fw_type_init_base_object);
}

FwSymbol fw_enum_converter_symbol(const FwType* enum_type) {
    return fw_composed_type_symbol(kFwConverterPrefix, enum_type);
}

FwType* fw_enum_converter_type(const ReflectedEnumDescription& d) {
    if (!d.cache->converter) {
        d.cache->converter = fw_type_get_by_symbol(fw_enum_converter_symbol(reflected_enum_type(d)),
                                                   fw_type_factory_class, converter_init);
    }
    return d.cache->converter;
}

FwType* FwEnumConverter::get_type() const { return fw_enum_converter_type(*description); }

bool FwEnumConverter::convert_text(const char* text, FwObject** slot) const {
    return fw_enum_text_to_boxed(*description, text, slot);
}

FwObject** FwEnumConverter::box(FwObject** out, int32_t value) const {
    *out = fw_box_enum(*description, value);  // the previous content is the caller's
    return out;
}

#define REFLECTED_ENUM_CONVERTER_DEFINE(L)                                                          \
    FwObject* fw_enum_converter_create_##L() {                                                      \
        return fw_new<FwEnumConverter>(&kReflectedEnum##L, reflected_enum_type(kReflectedEnum##L)); \
    }                                                                                               \
    namespace {                                                                                     \
    const FwTypeRegistration s_converter_##L([] { fw_enum_converter_type(kReflectedEnum##L); });    \
    }
REFLECTED_ENUM_CONVERTER_LIST(REFLECTED_ENUM_CONVERTER_DEFINE)
#undef REFLECTED_ENUM_CONVERTER_DEFINE

bool FwReflectedEnumTraits::unbox(FwObject* box, void* target) const {
    int32_t v = 0;
    if (box) {
        if (!fw_dynamic_cast(reflected_enum_boxed_type(d_), box)) return false;
        v = static_cast<FwBoxedReflectedEnum*>(box)->value;
    }
    std::memcpy(target, &v, 4);
    return true;
}

bool FwReflectedEnumTraits::is_boxed(FwObject* object) const {
    return object && object->get_type() == reflected_enum_boxed_type(d_);
}
