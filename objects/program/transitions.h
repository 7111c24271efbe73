#pragma once
// Page transitions: where the incoming and outgoing item containers of a paged selector are drawn,
// how opaque they are for a progress p between 0 and kProgressEnd, and which clip the panel gets
// while a transition runs. FwTransition carries the common settings (duration, follows_direction);
// FwTransitionA (push), FwTransitionB (vertical slide), FwTransitionC (fade) and FwTransitionD
// (horizontal slide) are the transitions component descriptions name.
#include <cstdint>

#include "objects/core/fw_core.h"
#include "objects/program/fw_element.h"

// The end of the progress range of every transition.
constexpr float kProgressEnd = 1.0f;
// transition_push_in_x: the incoming page waits off-screen below the threshold, then moves in.
constexpr float kPushThreshold = 0.5f;
constexpr float kPushOffset = 2.0f;
// The clip of the push and vertical slide sets extends this far beyond the panel.
constexpr float kTransitionClipMargin = 1000.0f;

struct FwTransitionSize {
    float w, h;
};

extern FwProperty* g_fw_prop_transition_duration;           // FwTimeSpan, default 0
extern FwProperty* g_fw_prop_transition_follows_direction;  // bool, default false
extern FwProperty* g_fw_prop_transition_a_inverted;         // bool, default false
extern FwProperty* g_fw_prop_transition_b_inverted;         // bool, default true
// The name of `duration`: the name of the duration type.
extern const char* const kFwTransitionDurationName;

// What the custom panel asks of the object that positions its children for a driving value: a
// value applied to item children and one to the main child, the main child's offsets and the
// items' offsets within a size, whether the result is reversed, and the mirror flag (offsets of a
// reversed positioner keep their sign when it mirrors a panel that runs backwards).
class FwItemPositioner : public FwElement {
public:
    virtual float item_scalar(float value) const = 0;
    virtual float main_scalar(float value) const = 0;
    virtual float offset_x(float value, FwTransitionSize size) const = 0;
    virtual float offset_y(float value, FwTransitionSize size) const = 0;
    virtual float item_offset_x(float value, FwTransitionSize size) const = 0;
    virtual float item_offset_y(float value, FwTransitionSize size) const = 0;
    virtual bool is_reversed() const = 0;
    virtual bool mirror() const = 0;
};

// A transition positions the paged selector's containers: the current one is the main child
// (incoming), the leaving ones are the items (outgoing).
class FwTransition : public FwItemPositioner {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }

    virtual float outgoing_opacity(float p) const;
    virtual float incoming_opacity(float p) const;
    // A new clip geometry in *out (null for none); returns out.
    virtual FwObject** clip(FwObject** out, FwTransitionSize size) const;
    virtual float incoming_x(float p, FwTransitionSize size) const;
    virtual float incoming_y(float p, FwTransitionSize size) const;
    virtual float outgoing_x(float p, FwTransitionSize size) const;
    virtual float outgoing_y(float p, FwTransitionSize size) const;
    virtual bool direction() const { return false; }
    // A new transition of the same class in *out (null when the allocation fails).
    virtual FwObject** create(FwObject** out) const;

    float item_scalar(float p) const override { return outgoing_opacity(p); }
    float main_scalar(float p) const override { return incoming_opacity(p); }
    float offset_x(float p, FwTransitionSize s) const override { return incoming_x(p, s); }
    float offset_y(float p, FwTransitionSize s) const override { return incoming_y(p, s); }
    float item_offset_x(float p, FwTransitionSize s) const override { return outgoing_x(p, s); }
    float item_offset_y(float p, FwTransitionSize s) const override { return outgoing_y(p, s); }
    bool is_reversed() const override { return direction(); }
    bool mirror() const override;

    float clip_margin = kTransitionClipMargin;

protected:
    FwTransition();
};

// The kernels.
float return_zero_float(float p, FwTransitionSize size);
float transition_push_in_x(float p, FwTransitionSize size);
float transition_push_out_x(float p, FwTransitionSize size);
float transition_slide_in_y(float p, FwTransitionSize size);
float transition_slide_out_y(float p, FwTransitionSize size);
float transition_slide_in_x(float p, FwTransitionSize size);
float transition_slide_out_x(float p, FwTransitionSize size);
float transition_fade_in(float p);
float transition_fade_out(float p);
FwObject** transition_clip_vertical_margin(FwObject** out, FwTransitionSize size, float margin);
FwObject** transition_clip_horizontal_margin(FwObject** out, FwTransitionSize size, float margin);

class FwTransitionA final : public FwTransition {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FwObject** clip(FwObject** out, FwTransitionSize s) const override;
    float incoming_x(float p, FwTransitionSize s) const override { return transition_push_in_x(p, s); }
    float outgoing_x(float p, FwTransitionSize s) const override { return transition_push_out_x(p, s); }
    bool direction() const override;
    FwObject** create(FwObject** out) const override;
};

class FwTransitionB final : public FwTransition {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FwObject** clip(FwObject** out, FwTransitionSize s) const override;
    float incoming_y(float p, FwTransitionSize s) const override { return transition_slide_in_y(p, s); }
    float outgoing_y(float p, FwTransitionSize s) const override { return transition_slide_out_y(p, s); }
    bool direction() const override;
    FwObject** create(FwObject** out) const override;
};

class FwTransitionC final : public FwTransition {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    float outgoing_opacity(float p) const override { return transition_fade_out(p); }
    float incoming_opacity(float p) const override { return transition_fade_in(p); }
    FwObject** create(FwObject** out) const override;
};

class FwTransitionD final : public FwTransition {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    float incoming_x(float p, FwTransitionSize s) const override { return transition_slide_in_x(p, s); }
    float outgoing_x(float p, FwTransitionSize s) const override { return transition_slide_out_x(p, s); }
    FwObject** create(FwObject** out) const override;
};

FwObject* fw_transition_a_create();
FwObject* fw_transition_b_create();
FwObject* fw_transition_c_create();
FwObject* fw_transition_d_create();
