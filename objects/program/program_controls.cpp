#include "objects/program/program_controls.h"

#include <cmath>
#include <cstring>

#include "objects/program/reflected_enums.h"
#include "objects/view_model_base.h"
#include "script/binding/engine_services.h"

#define FW_PROGRAM_PROPERTY_DEFINE(name) FwProperty* g_fw_prop_##name;
FW_PROGRAM_PROPERTY_LIST(FW_PROGRAM_PROPERTY_DEFINE)
#undef FW_PROGRAM_PROPERTY_DEFINE

const char kStateNameA[] = "Unfocused";
const char kStateNameB[] = "Activated";
const char kStateNameC[] = "Focused";
const char kStateNameE[] = "Normal";
static_assert(sizeof(kStateNameA) - 1 == 9 && sizeof(kStateNameB) - 1 == 9 && sizeof(kStateNameC) - 1 == 7);

const FwColourValue kFwDefaultColourK1 = {0.0f, 0.0f, 0.0f, 1.0f};
const FwFloat4Value kFwDefaultInsetsK2 = {0.0f, 0.0f, 0.0f, 0.0f};
const char kFwControlADefaultText[] = "DefaultText";
const char kFwControlCDefaultText[] = "ScrollingTextDefault";
const char kFwControlDDefaultText[] = "MarqueeText";
const char kFwDefaultAlignmentT1[] = "Left";
const char kFwDefaultTrimmingT2[] = "None";
static_assert(sizeof(kFwControlADefaultText) - 1 == 11 && sizeof(kFwControlCDefaultText) - 1 == 20 &&
              sizeof(kFwControlDDefaultText) - 1 == 11 && sizeof(kFwDefaultAlignmentT1) - 1 == 4 &&
              sizeof(kFwDefaultTrimmingT2) - 1 == 4);

const char kFwScrollContentPart[] = "PART_Text";
const char kFwScrollStoryboardName[] = "OverflowStoryboard";
const char kFwScrollIndicatorPart[] = "PART_OverflowIndicator";

FwEventId g_fw_event_inset_request{};
constinit FwTypeGetter g_fw_user_control_model_type = nullptr;

namespace {
// Names shared between declarations.
constexpr const char kPaddingName[] = "Padding";
constexpr const char kAlignmentName[] = "TextAlignment";
constexpr const char kFontName[] = "Font";
constexpr const char kTrimmingName[] = "TextTrimming";
constexpr const char kForegroundName[] = "Foreground";
constexpr const char kHighlightedName[] = "Highlighted";
// FwUserControlF's tag default.
constexpr FwTaggedValue kUserControlFTag = {1, 0};

FwElementTypeData* attach(FwTypeInitContext* c, FwType* owner) { return FwElementTypeData::attach(c, owner); }

// Metadata for a default (with the options the core is given, 0 for most), registered through
// `reg`, then released: the steps of every declaration below that has no change callback.
template <typename Register>
void declare_with(FwValueTraits* traits, const void* v, Register reg, uint32_t options = 0, uint8_t option_flag = 0) {
    FwPropertyMetadata* metadata = nullptr;
    fw_metadata_create_with_options(&metadata, traits, v, options, option_flag);
    reg(metadata);
    if (metadata) metadata->release();
}

void declare_float4(FwElementTypeData* t, FwProperty** id, const char* name, const FwFloat4Value& v) {
    declare_with(new FwFloat4Traits(), &v,
                 [&](FwPropertyMetadata* m) { FwPropertyTable::register_class_typed_property_b(t, id, name, m, 0); });
}
void declare_float(FwElementTypeData* t, FwProperty** id, const char* name, float v) {
    fw_declare_property(t, id, name, fw_type_float_value(), new FwFloatTraits(), &v, nullptr);
}
void declare_int(FwElementTypeData* t, FwProperty** id, const char* name, int32_t v) {
    fw_declare_property(t, id, name, fw_type_int_value(), new FwIntTraits(), &v, nullptr);
}
void declare_bool(FwElementTypeData* t, FwProperty** id, const char* name, bool v,
                  FwPropertyChangedHandler handler = nullptr) {
    const uint8_t b = v ? 1 : 0;
    fw_declare_property(t, id, name, fw_type_bool_value(), new FwBoolTraits(), &b, handler);
}
void declare_text(FwElementTypeData* t, FwProperty** id, const char* name, const char* text) {
    FwString23 v(text);  // frees its heap block, if any, when it goes
    fw_declare_property(t, id, name, fw_type_string_value(), new FwStringTraits(), &v, nullptr);
}
void declare_object(FwElementTypeData* t, FwProperty** id, const char* name, FwType* type, FwObject* v) {
    fw_declare_property(t, id, name, type, new FwObjectTraits(type), &v, nullptr);
}
void declare_core_object(FwElementTypeData* t, FwProperty** id, const char* name) {
    FwObject* none = nullptr;
    declare_with(new FwObjectTraits(fw_core_object_type()), &none,
                 [&](FwPropertyMetadata* m) { FwPropertyTable::register_core_typed_property(t, id, name, m, 0); });
}
void declare_colour(FwElementTypeData* t, FwProperty** id, const char* name, const FwColourValue& v) {
    fw_declare_property(t, id, name, fw_type_colour_value(), new FwColourTraits(), &v, nullptr);
}
void declare_solid_brush(FwElementTypeData* t, FwProperty** id, const char* name) {
    FwObject* brush = fw_new<FwSolidBrush>(FwColourValue{1.0f, 1.0f, 1.0f, 1.0f});  // null when out of memory
    declare_object(t, id, name, fw_brush_type(), brush);  // the metadata keeps the brush
    if (brush) brush->release();
}

FwElement* as_element(FwObject* object) {
    return static_cast<FwElement*>(fw_dynamic_cast(FwElement::type(), object));
}

void user_control_g_state_functor(FwObject* object, const FwPropertyChangedArgs& args) {
    fw_user_control_g_apply_value_states(as_element(object), *static_cast<const uint8_t*>(args.new_value) != 0);
}

void control_f_state_functor(FwObject* object, const FwPropertyChangedArgs&) {
    FwControlF::apply_presence_state(as_element(object));
}

template <typename T>
FwObject* create_user_control(const char* component) {
    T* control = fw_new<T>();
    if (control) fw_load_component(control, component);
    return control;
}
}  // namespace

// ---- user controls ----------------------------------------------------------------------------

#define FW_USER_CONTROL_DEFINE(Class, snake)                                                  \
    FwType* Class::type() {                                                                   \
        static FwType* s_type;                                                                \
        return fw_type_cached(s_type, #Class, fw_type_factory_class, Class::init_type);       \
    }                                                                                         \
    FwObject* snake##_create() { return create_user_control<Class>("components/" #snake); }   \
    namespace {                                                                               \
    const FwTypeRegistration s_type_##snake([] { Class::type(); });                           \
    }
FW_USER_CONTROL_LIST(FW_USER_CONTROL_DEFINE)
#undef FW_USER_CONTROL_DEFINE

void FwUserControlA::init_type(FwTypeInitContext* c) {
    c->set_base(fw_core_user_control_type());
    FwElementTypeData* t = attach(c, FwUserControlA::type());
    declare_int(t, &g_fw_prop_user_control_a_columns, "Columns", 0);
    declare_int(t, &g_fw_prop_user_control_a_rows, "Rows", 1);
    declare_object(t, &g_fw_prop_user_control_a_source, "Source", fw_core_object_type(), nullptr);
    declare_colour(t, &g_fw_prop_user_control_a_tint, "Tint", kFwDefaultColourK1);
}

void FwUserControlB::init_type(FwTypeInitContext* c) {
    c->set_base(fw_core_user_control_type());
    FwElementTypeData* t = attach(c, FwUserControlB::type());
    const FwFloat4Value zero{};
    declare_float4(t, &g_fw_prop_user_control_b_margin, "Margin", zero);
    declare_float4(t, &g_fw_prop_user_control_b_inset, "Inset", zero);
    declare_float4(t, &g_fw_prop_user_control_b_border, "Border", zero);
    declare_float4(t, &g_fw_prop_user_control_b_radius, "CornerRadius", zero);
}

void FwUserControlC::init_type(FwTypeInitContext* c) {
    c->set_base(fw_core_user_control_type());
    FwElementTypeData* t = attach(c, FwUserControlC::type());
    declare_float4(t, &g_fw_prop_user_control_c_spacing4, "ItemSpacing", FwFloat4Value{});
    declare_float(t, &g_fw_prop_user_control_c_spacing, "Spacing", 0.0f);
}

void FwUserControlD::init_type(FwTypeInitContext* c) {
    c->set_base(fw_core_user_control_type());
    FwElementTypeData* t = attach(c, FwUserControlD::type());
    declare_float4(t, &g_fw_prop_user_control_d_padding, kPaddingName, FwFloat4Value{});
    declare_float(t, &g_fw_prop_user_control_d_scale, "Scale", 0.0f);
}

void FwUserControlE::init_type(FwTypeInitContext* c) {
    c->set_base(fw_core_user_control_type());
    FwElementTypeData* t = attach(c, FwUserControlE::type());
    declare_float4(t, &g_fw_prop_user_control_e_padding, kPaddingName, FwFloat4Value{});
    FwObject* none = nullptr;
    declare_with(
        new FwObjectTraits(fw_brush_type()), &none,
        [&](FwPropertyMetadata* m) {
            FwPropertyTable::register_class_typed_property(t, &g_fw_prop_user_control_e_background, "Background",
                                                           fw_brush_type(), m);
        },
        kFwUserControlEBackgroundOptions, kFwUserControlEBackgroundOptionFlag);
}

namespace {
FwType* user_control_model_type() {
    if (g_fw_user_control_model_type) return g_fw_user_control_model_type();
    engine_report_missing_operation("user control model type", "FwUserControlF");
    return ViewModelBase::type();
}
}  // namespace

void FwUserControlF::init_type(FwTypeInitContext* c) {
    c->set_base(fw_core_user_control_type());
    FwElementTypeData* t = attach(c, FwUserControlF::type());
    FwType* model = user_control_model_type();
    declare_object(t, &g_fw_prop_user_control_f_model, "Model", model, nullptr);
    declare_object(t, &g_fw_prop_user_control_f_alt_model, "AlternateModel", model, nullptr);
    declare_object(t, &g_fw_prop_user_control_f_owner, "Owner", FwElement::type(), nullptr);
    declare_float4(t, &g_fw_prop_user_control_f_bounds, "Bounds", FwFloat4Value{});
    fw_declare_property(t, &g_fw_prop_user_control_f_tag, "Tag", fw_type_tagged_value(), new FwTaggedTraits(),
                        &kUserControlFTag, nullptr);
    declare_bool(t, &g_fw_prop_user_control_f_pinned, "IsPinned", false);
}

void FwUserControlG::init_type(FwTypeInitContext* c) {
    c->set_base(fw_core_user_control_type());
    FwElementTypeData* t = attach(c, FwUserControlG::type());
    declare_bool(t, &g_fw_prop_user_control_g_active, "IsActive", false, &user_control_g_state_functor);
    const int32_t zero = 0;
    fw_declare_property(t, &g_fw_prop_user_control_g_state, "ItemState", reflected_enum_type(kReflectedEnumJ),
                        new FwReflectedEnumTraits(kReflectedEnumJ), &zero, nullptr);
    declare_bool(t, &g_fw_prop_user_control_g_emphasised, "IsEmphasised", false);
    declare_object(t, &g_fw_prop_user_control_g_brush_a, "PrimaryBrush", fw_brush_type(), nullptr);
    declare_object(t, &g_fw_prop_user_control_g_brush_b, "SecondaryBrush", fw_brush_type(), nullptr);
    declare_object(t, &g_fw_prop_user_control_g_brush_c, "AccentBrush", fw_brush_type(), nullptr);
}

void fw_user_control_g_apply_value_states(FwElement* element, bool flag) {
    if (!element) return;
    const bool emphasised = FwValue::get_bool(element, g_fw_prop_user_control_g_emphasised);
    if (!flag && !emphasised) return;
    int32_t value = 0;
    fw_get_value(element, g_fw_prop_user_control_g_state, &value);
    const auto* type = static_cast<const FwEnumType*>(reflected_enum_type(kReflectedEnumJ));
    FwSymbol name = kFwNoSymbol;
    bool found = false;
    for (uint32_t i = 0; i < type->value_count(); ++i) {
        if (type->values()[i].value == value) {
            name = type->values()[i].name;
            found = true;
            break;
        }
    }
    if (!found) return;
    FwString23 text;
    {
        std::lock_guard<std::mutex> guard(g_fw_symbol_lock);
        text.append(g_fw_symbol_names[name]);
    }
    auto apply = [&](const char* suffix, bool use_transitions) {
        FwString23 state(text);
        state.append(suffix);
        fw_go_to_state(nullptr, element, fw_symbol_from_buffer(state.c_str()), use_transitions);
    };
    if (emphasised && flag) {
        apply(kStateNameA, false);
        apply(kStateNameB, true);
    } else if (emphasised) {
        apply(kStateNameA, true);
    } else {
        apply(kStateNameA, false);
        apply(kStateNameC, true);
    }
}

// ---- FwControlA and FwControlB -----------------------------------------------------------------

FwType* FwControlA::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwControlA", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(fw_core_user_control_type());
        FwElementTypeData* t = attach(c, FwControlA::type());
        declare_colour(t, &g_fw_prop_control_a_foreground, kForegroundName, kFwDefaultColourK1);
        declare_text(t, &g_fw_prop_control_a_text, "Text", kFwControlADefaultText);
        declare_int(t, &g_fw_prop_control_a_max_lines, "MaxLines", 0);
    });
}

void FwControlA::on_initialized() {
    fw_control_on_initialized_base(this);
    fw_load_component(this, "components/control_a");
}

FwType* FwControlB::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwControlB", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(fw_core_user_control_type());
        FwElementTypeData* t = attach(c, FwControlB::type());
        declare_float4(t, &g_fw_prop_control_b_insets, "SafeInsets", kFwDefaultInsetsK2);
        const int32_t hidden = kFwPresenceHidden;
        declare_with(new FwPresenceTraits(), &hidden, [&](FwPropertyMetadata* m) {
            FwPropertyTable::register_presence_property(t, &g_fw_prop_control_b_presence, "InsetPresence", m, 0);
        });
        fw_event_declare(t, &g_fw_event_inset_request, "InsetRequest", kFwInsetRequestRouting);
    });
}

namespace {
// FwControlB's ready handler: counts the components that became ready below it.
void control_b_ready(FwObject* sender, void*) {
    if (auto* b = static_cast<FwControlB*>(fw_dynamic_cast(FwControlB::type(), sender))) b->ready_count += 1;
}
void control_b_inset_thunk(void* control, FwObject* sender, void* request) {
    static_cast<FwControlB*>(control)->on_inset_request(sender, request);
}
}  // namespace

void FwControlB::on_initialized() {
    fw_control_on_initialized_base(this);
    fw_event_add_handler(this, &g_fw_event_ready, FwRoutedHandler::from_function(&control_b_ready));
    fw_event_add_handler(this, &g_fw_event_inset_request, FwRoutedHandler::bind(this, &control_b_inset_thunk));
}

void FwControlB::on_inset_request(FwObject*, void* request) {
    if (!request) return;
    const auto* r = static_cast<const FwInsetRequest*>(request);
    const FwFloat4Value current = FwProgramValue::get_float4(this, g_fw_prop_control_b_insets);
    const float now[4] = {current.x, current.y, current.z, current.w};
    float merged[4];
    for (int i = 0; i < 4; ++i) merged[i] = now[i] > r->insets[i] ? now[i] : r->insets[i];
    const FwFloat4Value value{merged[0], merged[1], merged[2], merged[3]};
    FwProgramValue::set_class_value(this, g_fw_prop_control_b_insets, &value);
    FwProgramValue::set_core_type_value(this, g_fw_prop_control_b_presence,
                                        r->flag ? kFwPresenceVisible : kFwPresenceHidden);
}

void fw_raise_inset_request(FwElement* owner, const char* name, uint8_t flag, const float insets[4]) {
    FwElement* element = fw_find_named(owner, name);
    if (!element) return;
    FwInsetRequest request{element, &g_fw_event_inset_request, 0, flag, {insets[0], insets[1], insets[2], insets[3]}};
    for (FwElement* e = element; e; e = e->parent) fw_event_raise(e, &g_fw_event_inset_request, &request);
}

// ---- scrolling text ---------------------------------------------------------------------------

FwType* FwControlC::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwControlC", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(fw_core_user_control_type());
        FwElementTypeData* t = attach(c, FwControlC::type());
        declare_text(t, &g_fw_prop_control_c_text, "Text", kFwControlCDefaultText);
        declare_float(t, &g_fw_prop_control_c_font_size, "FontSize", kFwDefaultFontSizeK3);
        declare_text(t, &g_fw_prop_control_c_alignment, kAlignmentName, kFwDefaultAlignmentT1);
        declare_core_object(t, &g_fw_prop_control_c_font, kFontName);
        declare_text(t, &g_fw_prop_control_c_trimming, kTrimmingName, kFwDefaultTrimmingT2);
        declare_solid_brush(t, &g_fw_prop_control_c_foreground, kForegroundName);
    });
}

FwType* FwControlD::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwControlD", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(fw_core_user_control_type());
        FwElementTypeData* t = attach(c, FwControlD::type());
        declare_text(t, &g_fw_prop_control_d_text, "Text", kFwControlDDefaultText);
        declare_text(t, &g_fw_prop_control_d_alignment, kAlignmentName, kFwDefaultAlignmentT1);
        declare_core_object(t, &g_fw_prop_control_d_font, kFontName);
        declare_text(t, &g_fw_prop_control_d_trimming, kTrimmingName, kFwDefaultTrimmingT2);
        declare_solid_brush(t, &g_fw_prop_control_d_foreground, kForegroundName);
    });
}

const char* FwControlC::component_name() const { return "components/scrolling_text"; }
const char* FwControlD::component_name() const { return "components/marquee_text"; }
float FwControlD::adjust_overflow(float overflow) const { return std::floor(overflow); }

FwScrollingText::~FwScrollingText() {
    named_storyboard.reset();
    scroll_storyboard.reset();
}

void FwScrollingText::on_initialized() {
    fw_control_on_initialized_base(this);
    fw_load_component(this, component_name());
    fw_event_add_handler(this, &g_fw_event_ready, FwRoutedHandler::bind(this, &FwScrollingText::on_ready));
}

void FwScrollingText::on_ready(void* target, FwObject*, void* root_arg) {
    auto* control = static_cast<FwScrollingText*>(target);
    FwElement* root = static_cast<FwElement*>(root_arg);
    if (!root) return;
    auto* named = static_cast<FwStoryboard*>(
        fw_dynamic_cast(FwStoryboard::type(), fw_find_resource(root, kFwScrollStoryboardName)));
    if (named != control->named_storyboard.get()) control->named_storyboard.assign(named);
    FwElement* content = fw_find_named(root, kFwScrollContentPart);
    if (!content) return;
    control->update_overflow(root, content);
    fw_event_add_handler(root, &g_fw_event_size_changed, FwRoutedHandler::bind(control, &on_root_resized));
    fw_event_add_handler(content, &g_fw_event_size_changed, FwRoutedHandler::bind(control, &on_content_resized));
    fw_event_add_handler(content, &g_fw_event_detached, FwRoutedHandler::bind(control, &on_detached));
}

void FwScrollingText::on_root_resized(void* target, FwObject* sender, void*) {
    auto* control = static_cast<FwScrollingText*>(target);
    FwElement* root = as_element(sender);
    if (!root) return;
    if (FwElement* content = fw_find_named(root, kFwScrollContentPart)) control->update_overflow(control, content);
}

void FwScrollingText::on_content_resized(void* target, FwObject* sender, void*) {
    auto* control = static_cast<FwScrollingText*>(target);
    if (FwElement* content = as_element(sender)) control->update_overflow(control, content);
}

void FwScrollingText::on_detached(void* target, FwObject* sender, void*) {
    auto* control = static_cast<FwScrollingText*>(target);
    if (!sender) return;
    if (control->scroll_storyboard) {
        control->scroll_storyboard->stop(sender);
        control->scroll_storyboard.reset();
    }
    if (control->named_storyboard) {
        control->named_storyboard->stop(control);
        control->named_storyboard.reset();
    }
}

void FwScrollingText::update_overflow(FwElement* root, FwElement* content) {
    FwElement* owner = content->content_owner;
    if (scroll_storyboard) {
        scroll_storyboard->stop(owner);
        scroll_storyboard->remove(owner);
        scroll_storyboard.reset();
    }
    const float overflow = adjust_overflow(content->measured_width - kFwScrollSlackK5 - fw_element_width(root));
    if (FwElement* indicator = fw_find_named(owner, kFwScrollIndicatorPart)) {
        FwProgramValue::set_core_type_value(indicator, g_fw_prop_presence,
                                            overflow > 0.0f ? kFwPresenceVisible : kFwPresenceCollapsed);
    }
    if (overflow > 0.0f) {
        start(content);
    } else if (named_storyboard) {
        named_storyboard->stop(this);
    }
}

void FwScrollingText::start(FwElement* content) {
    FwElement* target = content->content_owner;
    if (scroll_storyboard) {
        scroll_storyboard->stop(target);
        scroll_storyboard->remove(target);
        scroll_storyboard.reset();
    }
    scroll_storyboard = FwPtr<FwStoryboard>::adopt(fw_new<FwStoryboard>());
    const float width = content->measured_width;
    FwFloatAnimation* animation = fw_new<FwFloatAnimation>();
    if (animation) {
        FwProgramValue::set_optional(animation, g_fw_prop_animation_delay,
                                     FwOptional<FwTimeSpan>{1, {kFwScrollDelayTicks}});
        FwProgramValue::set_optional(animation, g_fw_prop_animation_from, FwOptional<float>{1, 0.0f});
        FwProgramValue::set_optional(animation, g_fw_prop_animation_to, FwOptional<float>{1, -width});
        const int32_t seconds = static_cast<int32_t>(std::ceil(width * kFwScrollSecondsPerUnitK6));
        const int64_t milliseconds = static_cast<int64_t>(seconds) * 1000;
        FwProgramValue::set_duration(animation, g_fw_prop_animation_duration,
                                     FwDuration{kFwDurationTimeSpan, {fw_ticks_from_milliseconds(milliseconds)}});
        // The animation reaches its target through the storyboard, which is begun for it below and
        // does not hold it. A counted target reference would run from the control's own storyboard
        // back to the control (or to an element holding it) and keep both alive for ever.
    }
    FwPropertyPath* path = fw_new<FwPropertyPath>(kFwTranslateXPath);
    if (animation) fw_animation_set_target_path(animation, path);
    if (scroll_storyboard) {
        if (animation) fw_collection_add(scroll_storyboard->children(), animation);
        scroll_storyboard->begin(target, true);
    }
    if (named_storyboard && !named_storyboard->is_active(this)) named_storyboard->begin(this, true);
    if (path) path->release();
    if (animation) animation->release();
}

// ---- FwControlE to FwControlH ------------------------------------------------------------------

FwType* FwControlE::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwControlE", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(FwControlBase::type());
        FwElementTypeData* t = attach(c, FwControlE::type());
        declare_float(t, &g_fw_prop_control_e_offset_x, "OffsetX", 0.0f);
        declare_float(t, &g_fw_prop_control_e_offset_y, "OffsetY", 0.0f);
        declare_float(t, &g_fw_prop_control_e_angle, "Angle", 0.0f);
    });
}

FwType* FwControlF::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwControlF", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(FwControlBase::type());
        FwElementTypeData* t = attach(c, FwControlF::type());
        declare_bool(t, &g_fw_prop_control_f_highlighted, kHighlightedName, false, &control_f_state_functor);
    });
}

void FwControlF::apply_presence_state(FwElement* element) {
    if (!element) return;
    const bool on = FwProgramValue::get_presence(element, g_fw_prop_presence) == kFwPresenceVisible &&
                    FwValue::get_bool(element, g_fw_prop_control_f_highlighted);
    FwElement* target = element->state_target();
    if (!target) return;
    fw_go_to_state(nullptr, target, fw_symbol_from_name(on ? kHighlightedName : kStateNameE), false);
}

namespace {
void control_f_kind_init(FwTypeInitContext* c) { c->set_base(FwControlF::type()); }
}  // namespace

FwType* FwControlG::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwControlG", fw_type_factory_class, control_f_kind_init);
}
FwType* FwControlH::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwControlH", fw_type_factory_class, control_f_kind_init);
}

FwType* fw_text_holder_type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwTextHolder", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(fw_core_user_control_type());
        FwElementTypeData* t = attach(c, fw_text_holder_type());
        declare_text(t, &g_fw_prop_text_holder_text, "Text", "");
    });
}

FwObject* fw_control_a_create() { return fw_new<FwControlA>(); }
FwObject* fw_control_b_create() { return fw_new<FwControlB>(); }
FwObject* fw_control_c_create() { return fw_new<FwControlC>(); }
FwObject* fw_control_d_create() { return fw_new<FwControlD>(); }
FwObject* fw_control_e_create() { return fw_new<FwControlE>(); }
FwObject* fw_control_f_create() { return fw_new<FwControlF>(); }
FwObject* fw_control_g_create() { return fw_new<FwControlG>(); }
FwObject* fw_control_h_create() { return fw_new<FwControlH>(); }

namespace {
const FwTypeRegistration s_control_types[] = {
    FwTypeRegistration([] { FwControlA::type(); }), FwTypeRegistration([] { FwControlB::type(); }),
    FwTypeRegistration([] { FwControlC::type(); }), FwTypeRegistration([] { FwControlD::type(); }),
    FwTypeRegistration([] { FwControlE::type(); }), FwTypeRegistration([] { FwControlF::type(); }),
    FwTypeRegistration([] { FwControlG::type(); }), FwTypeRegistration([] { FwControlH::type(); }),
    FwTypeRegistration([] { fw_text_holder_type(); }),
};
}  // namespace
