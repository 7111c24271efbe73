#include "objects/program/fw_keyframes.h"

#include "objects/program/fw_values.h"

FwProperty* g_fw_prop_easing_mode;
FwProperty* g_fw_prop_key_time;
FwProperty* g_fw_prop_key_easing;
FwProperty* g_fw_prop_point_value;
FwProperty* g_fw_prop_float_value;
FwProperty* g_fw_prop_insets_value;
FwProperty* g_fw_prop_animation_key_frames;
FwProperty* g_fw_prop_animation_name;
FwProperty* g_fw_prop_keyframe_target;

namespace {
bool point_equal(const FwPoint& a, const FwPoint& b) { return fw_float_equals(a.x, b.x) && fw_float_equals(a.y, b.y); }
}  // namespace

FwType* fw_type_point_value() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwPoint", fw_type_factory_value, fw_type_init_empty);
}
FwType* fw_type_boxed_point() {
    static FwType* s_type;
    if (!s_type) s_type = fw_type_boxed_of(fw_type_point_value());
    return s_type;
}
using FwPointTraits = FwPlainTraits<FwPoint, fw_type_point_value, fw_type_boxed_point, point_equal>;

namespace {
void easing_init(FwTypeInitContext* c) {
    c->set_base(FwPropertyObject::type());
    FwPropertyTable* t = FwPropertyTable::attach(c, FwEasingFunction::type());
    const int32_t zero = 0;
    fw_declare_property(t, &g_fw_prop_easing_mode, "EasingMode", fw_type_int_value(), new FwIntTraits(), &zero,
                        nullptr);
}
void easing_based(FwTypeInitContext* c) { c->set_base(FwEasingFunction::type()); }

void key_frame_init(FwTypeInitContext* c) {
    c->set_base(FwPropertyObject::type());
    FwPropertyTable* t = FwPropertyTable::attach(c, FwKeyFrame::type());
    const FwTaggedValue zero_time{kFwKeyTimeSpan, 0};
    fw_declare_property(t, &g_fw_prop_key_time, "KeyTime", fw_type_tagged_value(), new FwTaggedTraits(), &zero_time,
                        nullptr);
    FwObject* none = nullptr;
    fw_declare_property(t, &g_fw_prop_key_easing, "EasingFunction", FwEasingFunction::type(),
                        new FwObjectTraits(FwEasingFunction::type()), &none, nullptr);
}
void point_frame_init(FwTypeInitContext* c) {
    c->set_base(FwKeyFrame::type());
    FwPropertyTable* t = FwPropertyTable::attach(c, FwPointKeyFrame::type());
    const FwPoint zero{0, 0};
    fw_declare_property(t, &g_fw_prop_point_value, "Value", fw_type_point_value(), new FwPointTraits(), &zero, nullptr);
}
void float_frame_init(FwTypeInitContext* c) {
    c->set_base(FwKeyFrame::type());
    FwPropertyTable* t = FwPropertyTable::attach(c, FwFloatKeyFrame::type());
    const float zero = 0.0f;
    fw_declare_property(t, &g_fw_prop_float_value, "FloatValue", fw_type_float_value(), new FwFloatTraits(), &zero,
                        nullptr);
}
void insets_frame_init(FwTypeInitContext* c) {
    c->set_base(FwKeyFrame::type());
    FwPropertyTable* t = FwPropertyTable::attach(c, FwInsetsKeyFrame::type());
    const FwInsetsValue zero{0, 0, 0, 0};
    fw_declare_property(t, &g_fw_prop_insets_value, "InsetsValue", fw_type_insets_value(), new FwInsetsTraits(), &zero,
                        nullptr);
}
void collection_init(FwTypeInitContext* c) { c->set_base(fw_collection_base_type()); }

void animation_init(FwTypeInitContext* c) {
    c->set_base(FwTimeline::type());
    FwPropertyTable* t = FwPropertyTable::attach(c, FwKeyFrameAnimation::type());
    FwObject* none = nullptr;
    fw_declare_property(t, &g_fw_prop_animation_key_frames, "KeyFrames", FwKeyFrameCollection::type(),
                        new FwObjectTraits(FwKeyFrameCollection::type()), &none, nullptr, 1);
    const FwString23 empty;
    fw_declare_property(t, &g_fw_prop_animation_name, "Name", fw_type_string_value(), new FwStringTraits(), &empty,
                        nullptr);
    fw_declare_property(t, &g_fw_prop_keyframe_target, "Target", fw_core_object_type(), new FwObjectTraits(), &none,
                        nullptr);
}
void animation_based(FwTypeInitContext* c) { c->set_base(FwKeyFrameAnimation::type()); }
}  // namespace

FwType* FwEasingFunction::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwEasingFunctionBase", fw_type_factory_class, easing_init);
}
FwType* FwQuadraticEase::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwQuadraticEase", fw_type_factory_class, easing_based);
}
void FwEasingFunction::set_mode(int32_t mode, int32_t) { FwValue::set_int(this, g_fw_prop_easing_mode, mode); }

FwType* FwKeyFrame::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwKeyFrame", fw_type_factory_class, key_frame_init);
}
FwType* FwPointKeyFrame::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwEasingPointKeyFrame", fw_type_factory_class, point_frame_init);
}
FwType* FwFloatKeyFrame::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwEasingDoubleKeyFrame", fw_type_factory_class, float_frame_init);
}
FwType* FwInsetsKeyFrame::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwDiscreteInsetsKeyFrame", fw_type_factory_class, insets_frame_init);
}
FwType* FwKeyFrameCollection::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwKeyFrameCollection", fw_type_factory_class, collection_init);
}

FwType* FwKeyFrameAnimation::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwKeyFrameAnimation", fw_type_factory_class, animation_init);
}
FwType* FwPointAnimation::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwPointAnimationUsingKeyFrames", fw_type_factory_class, animation_based);
}
FwType* FwFloatKeyFrameAnimation::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwDoubleAnimationUsingKeyFrames", fw_type_factory_class, animation_based);
}
FwType* FwInsetsAnimation::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwInsetsAnimationUsingKeyFrames", fw_type_factory_class, animation_based);
}

FwKeyFrameCollection* FwKeyFrameAnimation::key_frames() {
    auto* list = static_cast<FwKeyFrameCollection*>(
        fw_dynamic_cast(FwKeyFrameCollection::type(), fw_get_object_value(this, g_fw_prop_animation_key_frames)));
    if (list) return list;
    FwKeyFrameCollection* made = fw_new<FwKeyFrameCollection>();
    if (!made) return nullptr;
    FwValue::set_object(this, g_fw_prop_animation_key_frames, made);
    made->release();
    return static_cast<FwKeyFrameCollection*>(
        fw_dynamic_cast(FwKeyFrameCollection::type(), fw_get_object_value(this, g_fw_prop_animation_key_frames)));
}

void FwKeyFrameAnimation::clear_key_frames() {
    if (FwKeyFrameCollection* list = key_frames()) list->clear();
}

int64_t FwKeyFrameAnimation::duration() {
    int64_t latest = 0;
    FwKeyFrameCollection* list = key_frames();
    for (uint32_t i = 0; list && i < list->count(); ++i) {
        auto* f = static_cast<FwKeyFrame*>(fw_dynamic_cast(FwKeyFrame::type(), list->at(i)));
        if (f && f->key_time() > latest) latest = f->key_time();
    }
    return latest;
}

FwKeyFrame* fw_animation_add_frame(FwKeyFrameAnimation* animation, FwKeyFrame* frame, int64_t ticks) {
    if (!animation || !frame) return frame;
    frame->set_key_time(ticks);
    if (FwKeyFrameCollection* list = animation->key_frames()) list->add(frame);
    return frame;
}

namespace {
const FwTypeRegistration s_keyframe_types[] = {
    FwTypeRegistration([] { fw_type_boxed_point(); }),        FwTypeRegistration([] { FwEasingFunction::type(); }),
    FwTypeRegistration([] { FwQuadraticEase::type(); }),      FwTypeRegistration([] { FwKeyFrame::type(); }),
    FwTypeRegistration([] { FwPointKeyFrame::type(); }),      FwTypeRegistration([] { FwFloatKeyFrame::type(); }),
    FwTypeRegistration([] { FwInsetsKeyFrame::type(); }),     FwTypeRegistration([] { FwKeyFrameCollection::type(); }),
    FwTypeRegistration([] { FwKeyFrameAnimation::type(); }),  FwTypeRegistration([] { FwPointAnimation::type(); }),
    FwTypeRegistration([] { FwFloatKeyFrameAnimation::type(); }), FwTypeRegistration([] { FwInsetsAnimation::type(); }),
};
}  // namespace
