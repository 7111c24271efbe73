#include "objects/program/transitions.h"

#include <algorithm>

FwProperty* g_fw_prop_transition_duration;
FwProperty* g_fw_prop_transition_follows_direction;
FwProperty* g_fw_prop_transition_a_inverted;
FwProperty* g_fw_prop_transition_b_inverted;
const char* const kFwTransitionDurationName = kFwDurationTypeName;

namespace {
void declare_bool(FwTypeInitContext* c, FwType* owner, FwProperty** id, const char* name, bool value) {
    FwElementTypeData* table = FwElementTypeData::attach(c, owner);
    const uint8_t v = value ? 1 : 0;
    fw_declare_property(table, id, name, fw_type_bool_value(), new FwBoolTraits(), &v, nullptr);
}

template <typename T>
FwObject** create_into(FwObject** out) {
    *out = fw_new<T>();
    return out;
}
}  // namespace

FwType* FwTransition::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwTransition", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(FwElement::type());
        FwElementTypeData* table = FwElementTypeData::attach(c, FwTransition::type());
        // The duration record is built by its own operation: registered once, overridden after.
        const FwTimeSpan zero{0};
        FwPropertyMetadata* metadata = nullptr;
        fw_metadata_create(&metadata, new FwTimeSpanTraits(), &zero);
        fw_property_prepare(metadata);
        if (g_fw_prop_transition_duration) {
            fw_property_override_metadata(table, g_fw_prop_transition_duration, metadata, 0, 0);
        } else {
            FwProperty* p = nullptr;
            fw_property_create_timespan(table, &p, metadata);
            if (p) {
                g_fw_prop_transition_duration = fw_property_register(table, p);
                p->release();
            }
        }
        if (metadata) metadata->release();
        const uint8_t no = 0;
        fw_declare_property(table, &g_fw_prop_transition_follows_direction, "follows_direction",
                            fw_type_bool_value(), new FwBoolTraits(), &no, nullptr);
    });
}

FwType* FwTransitionA::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwTransitionA", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(FwTransition::type());
        declare_bool(c, FwTransitionA::type(), &g_fw_prop_transition_a_inverted, "inverted", false);
    });
}

FwType* FwTransitionB::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwTransitionB", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(FwTransition::type());
        FwElementTypeData* table = FwElementTypeData::attach(c, FwTransitionB::type());
        const uint8_t yes = 1;
        fw_declare_property(table, &g_fw_prop_transition_b_inverted, "inverted", fw_type_bool_value(),
                            new FwBoolTraits(), &yes, nullptr);
        fw_declare_property(table, &g_fw_prop_transition_follows_direction, "follows_direction",
                            fw_type_bool_value(), new FwBoolTraits(), &yes, nullptr);
    });
}

FwType* FwTransitionC::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwTransitionC", fw_type_factory_class,
                          [](FwTypeInitContext* c) { c->set_base(FwTransition::type()); });
}

FwType* FwTransitionD::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwTransitionD", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(FwTransition::type());
        declare_bool(c, FwTransitionD::type(), &g_fw_prop_transition_follows_direction, "follows_direction", true);
    });
}

FwTransition::FwTransition() { handler = FwRoutedHandler(); }

bool FwTransition::mirror() const {
    return FwValue::get_bool(const_cast<FwTransition*>(this), g_fw_prop_transition_follows_direction);
}

float FwTransition::outgoing_opacity(float) const { return kProgressEnd; }
float FwTransition::incoming_opacity(float) const { return kProgressEnd; }
FwObject** FwTransition::clip(FwObject** out, FwTransitionSize) const {
    *out = nullptr;
    return out;
}
float FwTransition::incoming_x(float p, FwTransitionSize s) const { return return_zero_float(p, s); }
float FwTransition::incoming_y(float p, FwTransitionSize s) const { return return_zero_float(p, s); }
float FwTransition::outgoing_x(float p, FwTransitionSize s) const { return return_zero_float(p, s); }
float FwTransition::outgoing_y(float p, FwTransitionSize s) const { return return_zero_float(p, s); }
FwObject** FwTransition::create(FwObject** out) const {
    *out = nullptr;
    return out;
}

float return_zero_float(float, FwTransitionSize) { return 0.0f; }
float transition_push_in_x(float p, FwTransitionSize s) {
    if (p < kPushThreshold) return -s.w;
    return (2.0f * p - kPushOffset) * s.w;
}
float transition_push_out_x(float p, FwTransitionSize s) { return -(std::min(2.0f * p, kProgressEnd) * s.w); }
float transition_slide_in_y(float p, FwTransitionSize s) { return (kProgressEnd - p) * s.h; }
float transition_slide_out_y(float p, FwTransitionSize s) { return -(s.h * p); }
float transition_slide_in_x(float p, FwTransitionSize s) { return (kProgressEnd - p) * s.w; }
float transition_slide_out_x(float p, FwTransitionSize s) { return -(s.w * p); }
float transition_fade_in(float p) { return p; }
float transition_fade_out(float p) { return kProgressEnd - p; }

FwObject** transition_clip_vertical_margin(FwObject** out, FwTransitionSize s, float m) {
    *out = fw_new<FwRectGeometry>(0.0f, -m, s.w, s.h + 2.0f * m);
    return out;
}
FwObject** transition_clip_horizontal_margin(FwObject** out, FwTransitionSize s, float m) {
    *out = fw_new<FwRectGeometry>(-m, 0.0f, s.w + 2.0f * m, s.h);
    return out;
}

FwObject** FwTransitionA::clip(FwObject** out, FwTransitionSize s) const {
    return transition_clip_vertical_margin(out, s, clip_margin);
}
FwObject** FwTransitionB::clip(FwObject** out, FwTransitionSize s) const {
    return transition_clip_horizontal_margin(out, s, clip_margin);
}
bool FwTransitionA::direction() const {
    return FwValue::get_bool(const_cast<FwTransitionA*>(this), g_fw_prop_transition_a_inverted);
}
bool FwTransitionB::direction() const {
    return FwValue::get_bool(const_cast<FwTransitionB*>(this), g_fw_prop_transition_b_inverted);
}
FwObject** FwTransitionA::create(FwObject** out) const { return create_into<FwTransitionA>(out); }
FwObject** FwTransitionB::create(FwObject** out) const { return create_into<FwTransitionB>(out); }
FwObject** FwTransitionC::create(FwObject** out) const { return create_into<FwTransitionC>(out); }
FwObject** FwTransitionD::create(FwObject** out) const { return create_into<FwTransitionD>(out); }

FwObject* fw_transition_a_create() { return fw_new<FwTransitionA>(); }
FwObject* fw_transition_b_create() { return fw_new<FwTransitionB>(); }
FwObject* fw_transition_c_create() { return fw_new<FwTransitionC>(); }
FwObject* fw_transition_d_create() { return fw_new<FwTransitionD>(); }

namespace {
const FwTypeRegistration s_types[] = {
    FwTypeRegistration([] { FwTransition::type(); }),  FwTypeRegistration([] { FwTransitionA::type(); }),
    FwTypeRegistration([] { FwTransitionB::type(); }), FwTypeRegistration([] { FwTransitionC::type(); }),
    FwTypeRegistration([] { FwTransitionD::type(); }),
};
}  // namespace
