#pragma once
// Key-frame animations: a timeline holding a collection of key frames, each with a key time
// (kind 2: a time span in ticks), a value and, for the interpolating kinds, an easing function.
// Three kinds: point values (two floats), float values, and discrete insets values. Every key
// frame and easing function can make a new, empty instance of its own class (`new_instance`);
// values move between instances with their properties.
#include <cstdint>

#include "objects/core/fw_core.h"
#include "objects/program/fw_element_model.h"

struct FwPoint {
    float x, y;
};
static_assert(sizeof(FwPoint) == 8);
FwType* fw_type_point_value();
FwType* fw_type_boxed_point();

constexpr int32_t kFwKeyTimeSpan = 2;  // the kind of a key time given as a time span

// ---- easing -----------------------------------------------------------------------------------

extern FwProperty* g_fw_prop_easing_mode;  // int: 0 in, 1 out, 2 in-out

class FwEasingFunction : public FwPropertyObject {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    virtual FwEasingFunction* new_instance() const = 0;
    // Sets the mode (the old and new arguments of the core's setter are the same value).
    void set_mode(int32_t mode, int32_t same);
    int32_t mode() { return FwValue::get_int(this, g_fw_prop_easing_mode); }
};

class FwQuadraticEase final : public FwEasingFunction {
public:
    FwQuadraticEase() { type(); }
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FwEasingFunction* new_instance() const override { return fw_new<FwQuadraticEase>(); }
};

// ---- key frames -------------------------------------------------------------------------------

extern FwProperty* g_fw_prop_key_time;     // FwTaggedValue {kind, ticks}
extern FwProperty* g_fw_prop_key_easing;   // FwEasingFunction
extern FwProperty* g_fw_prop_point_value;  // FwPoint
extern FwProperty* g_fw_prop_float_value;  // float
extern FwProperty* g_fw_prop_insets_value; // FwInsetsValue

class FwKeyFrame : public FwPropertyObject {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    virtual FwKeyFrame* new_instance() const = 0;
    int64_t key_time() { return FwValue::get_tagged(this, g_fw_prop_key_time).payload; }
    void set_key_time(int64_t ticks) { FwValue::set_tagged(this, g_fw_prop_key_time, {kFwKeyTimeSpan, ticks}); }
};

#define FW_KEY_FRAME_CLASS(Name)                                                  \
    class Name : public FwKeyFrame {                                              \
    public:                                                                       \
        Name() { type(); }                                                        \
        static FwType* type();                                                    \
        FwType* get_type() const override { return type(); }                    \
        FwKeyFrame* new_instance() const override { return fw_new<Name>(); }      \
    };
FW_KEY_FRAME_CLASS(FwPointKeyFrame)
FW_KEY_FRAME_CLASS(FwFloatKeyFrame)
FW_KEY_FRAME_CLASS(FwInsetsKeyFrame)
#undef FW_KEY_FRAME_CLASS

// The key-frame collection of an animation: bit 2 of `flags` makes it read-only.
class FwKeyFrameCollection final : public FwCollection {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    static constexpr uint32_t kReadOnly = 4u;
    uint32_t flags = 0;
};

// ---- animations -------------------------------------------------------------------------------

extern FwProperty* g_fw_prop_animation_key_frames;  // FwKeyFrameCollection
extern FwProperty* g_fw_prop_animation_name;        // string
extern FwProperty* g_fw_prop_keyframe_target;       // object: what the animation animates

class FwKeyFrameAnimation : public FwTimeline {
public:
    FwKeyFrameAnimation() { type(); }
    static FwType* type();
    FwType* get_type() const override { return type(); }
    // The key-frame collection, made on first use (null when it cannot be made).
    FwKeyFrameCollection* key_frames();
    // The type of key frame this animation plays (null: any).
    virtual FwType* key_frame_type() const { return nullptr; }
    virtual FwKeyFrameAnimation* new_animation() const = 0;
    // Clears the key frames and rebuilds them from a source animation.
    virtual void clear_key_frames();
    virtual void rebuild_from_source(FwKeyFrameAnimation*) {}
    // The latest key time.
    int64_t duration();
};

#define FW_ANIMATION_CLASS(Name, Frame)                                                   \
    class Name : public FwKeyFrameAnimation {                                             \
    public:                                                                               \
        Name() { type(); }                                                                \
        static FwType* type();                                                            \
        FwType* get_type() const override { return type(); }                             \
        FwType* key_frame_type() const override { return Frame::type(); }                 \
        FwKeyFrameAnimation* new_animation() const override { return fw_new<Name>(); }    \
    };
FW_ANIMATION_CLASS(FwPointAnimation, FwPointKeyFrame)
FW_ANIMATION_CLASS(FwFloatKeyFrameAnimation, FwFloatKeyFrame)
FW_ANIMATION_CLASS(FwInsetsAnimation, FwInsetsKeyFrame)
#undef FW_ANIMATION_CLASS

// Appends a key frame with its time (and value through the caller).
FwKeyFrame* fw_animation_add_frame(FwKeyFrameAnimation* animation, FwKeyFrame* frame, int64_t ticks);
