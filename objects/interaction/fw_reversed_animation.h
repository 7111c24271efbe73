#pragma once
// Reversed key-frame animations: interface transitions play forwards to show a screen and
// backwards to hide it. The reverse of a key-frame animation mirrors the key times over the total
// duration (the frames keep the source order, so their times descend), gives frame i the reversed
// easing of source frame i + 1 (in and out swap, in-out stays) and, for discrete values, shifts
// the values by one (A, B, C plays back as A, A, B) so the steps stay aligned.
//
// `ReversedAnimation` names the animation it mirrors through its source member; assigning a source
// clears its key frames (reported at line 404 when they are read-only) and rebuilds them.
#include <cstdint>

#include "objects/core/fw_core.h"
#include "objects/program/fw_keyframes.h"

// New animations (one reference in *out) that play the source backwards over `total` ticks.
FwKeyFrameAnimation** reverse_keyframe_animation_a(FwKeyFrameAnimation** out, FwPointAnimation* source, int64_t total);
FwKeyFrameAnimation** reverse_keyframe_animation_b(FwKeyFrameAnimation** out, FwFloatKeyFrameAnimation* source,
                                                   int64_t total);
FwKeyFrameAnimation** reverse_keyframe_animation_c(FwKeyFrameAnimation** out, FwInsetsAnimation* source, int64_t total);
// A new easing function with in and out swapped (null for null).
FwEasingFunction** reverse_easing(FwEasingFunction** out, FwEasingFunction* easing);
// Appends copies of the source's key frames to the destination; answers the source's count.
int32_t clone_key_frames(FwKeyFrameAnimation* destination, FwKeyFrameAnimation* source);

class ReversedAnimation : public FwKeyFrameAnimation {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FwKeyFrameAnimation* get_source() const { return source; }
    void set_source(FwKeyFrameAnimation* animation);
    FwKeyFrameAnimation* source = nullptr;  // not owned
};

// One class per key-frame kind: each rebuilds from the reversal of its kind.
#define FW_REVERSED_CLASS(Name)                                                         \
    class Name final : public ReversedAnimation {                                       \
    public:                                                                             \
        Name() { type(); }                                                              \
        static FwType* type();                                                          \
        FwType* get_type() const override { return type(); }                           \
        FwKeyFrameAnimation* new_animation() const override { return fw_new<Name>(); }  \
        void rebuild_from_source(FwKeyFrameAnimation* from) override;                   \
    };
FW_REVERSED_CLASS(ReversedPointAnimation)
FW_REVERSED_CLASS(ReversedFloatAnimation)
FW_REVERSED_CLASS(ReversedInsetsAnimation)
#undef FW_REVERSED_CLASS
