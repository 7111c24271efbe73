#pragma once
// The node tree of an effect: one root, then nodes of six kinds (no-draw, sprite, ribbon, ring,
// model, track), each read from its node record. Nodes own their children and curve sets.
#include <cstdint>

#include "effects/data/effect_setting.h"
#include "effects/data/effect_types.h"
#include "script/binding/dyn_array.h"
#include "script/binding/name_handle.h"

class EffectData;
class EffectReader;
class EffectManager;
struct EffectInstance;
struct EffectInstanceGroup;
using EffectColourOption = const uint32_t*;

constexpr int32_t kEffectNodeRoot = -1;
constexpr int32_t kEffectNodeNoDraw = 0;
constexpr int32_t kEffectNodeSprite = 2;
constexpr int32_t kEffectNodeRibbon = 3;
constexpr int32_t kEffectNodeRing = 4;
constexpr int32_t kEffectNodeModel = 5;
constexpr int32_t kEffectNodeTrack = 6;

// Trees nested deeper than this are refused (the reader recurses once per level).
constexpr int32_t kEffectMaxNodeDepth = 64;

// The common block as a version 9 file stores it (52 bytes).
struct EffectNodeCommon {
    int32_t max_generation;
    int32_t translation_binding;
    int32_t rotation_binding;
    int32_t scale_binding;
    int32_t remove_on_life_end;
    int32_t remove_with_parent;
    int32_t remove_when_children_gone;
    EffectIntRange life;
    EffectFloatRange generation_interval;
    EffectFloatRange generation_offset;
};
static_assert(sizeof(EffectNodeCommon) == 52);

struct EffectTranslationParam {
    int32_t kind;  // 0 fixed, 1 motion, 2 easing, 3 curve, or kEffectParamNone
    EffectVec3 fixed;
    EffectVec3Motion motion;
    EffectVec3Easing easing;
    EffectCurve3* curves;
};

struct EffectForceParam {
    int32_t kind;  // 0 none, 1 constant acceleration (values[0..2]), 2 attraction
    float values[4];  // attraction: force, control, min_distance, max_distance
};

struct EffectRotationParam {
    int32_t kind;  // 0 fixed, 1 motion, 2 easing, 3 axis motion, 4 axis easing, 5 curve
    EffectVec3 fixed;
    EffectVec3Motion motion;
    EffectVec3Easing easing;
    EffectAxisMotion axis_motion;
    EffectAxisEasing axis_easing;
    EffectCurve3* curves;
};

struct EffectScaleParam {
    int32_t kind;  // 0 fixed, 1 motion, 2 easing, 3 uniform motion, 4 uniform easing, 5 curve
    EffectVec3 fixed;
    EffectVec3Motion motion;
    EffectVec3Easing easing;
    EffectFloatMotion uniform_motion;
    EffectFloatEasing uniform_easing;
    EffectCurve3* curves;
};

struct EffectSphereLocation {
    EffectFloatRange radius, angle_x, angle_y;
};
struct EffectModelLocation {
    int32_t model_index;
    int32_t sampling;
};
struct EffectCircleLocation {
    int32_t division;
    EffectFloatRange radius, angle_start, angle_end;
    int32_t order;
    int32_t axis;
    EffectFloatRange angle_noise;
};
struct EffectLineLocation {
    int32_t division;
    EffectVec3Range line_start, line_end;
    EffectFloatRange noise;
    int32_t order;
};
static_assert(sizeof(EffectSphereLocation) == 24 && sizeof(EffectModelLocation) == 8);
static_assert(sizeof(EffectCircleLocation) == 44 && sizeof(EffectLineLocation) == 64);

struct EffectGenerationLocation {
    int32_t kind;  // 0 point, 1 sphere, 2 model, 3 circle, 4 line
    EffectVec3Range point;
    EffectSphereLocation sphere;
    EffectModelLocation model;
    EffectCircleLocation circle;
    EffectLineLocation line;
};

struct EffectFade {
    int32_t kind;  // 1: over `frames` with the easing
    float frames;
    EffectEasing easing;
};

struct EffectUvAnimation {
    float x, y, width, height;
    int32_t frame_length, columns, rows, loop_mode;
    EffectIntRange start_cell;
};
struct EffectUvScroll {
    EffectVec2Range position, size, speed;
};

struct EffectUv {
    int32_t kind;  // 0 whole, 1 fixed, 2 animation, 3 scroll, 4 curve
    float fixed[4];
    EffectUvAnimation animation;
    EffectUvScroll scroll;
    EffectCurve2* position_curves;  // kind 4; owned
    EffectCurve2* size_curves;
};

struct EffectRendererCommon {
    int32_t texture_index;
    int32_t blend;
    int32_t filter;
    int32_t wrap;
    bool depth_test;
    bool depth_write;
    EffectFade fade_in;
    EffectFade fade_out;
    EffectUv uv;
    int32_t colour_binding;
    bool distortion;
    float distortion_intensity;
};

struct EffectSoundParam {
    int32_t kind;  // 1: the values below
    int32_t wave_index;
    EffectFloatRange value_a;
    EffectFloatRange value_b;
    int32_t sound_mode;
    EffectFloatRange value_c;
    float distance;
    EffectIntRange delay;
};

// What get_basic_render_params and set_basic_render_params carry.
struct EffectBasicRenderParams {
    int32_t texture_index;
    int32_t blend;
    int32_t filter;
    int32_t wrap;
    bool depth_write;
    bool depth_test;
    bool distortion;
    float distortion_intensity;
};

class EffectNode {
public:
    // Reads the node record at the reader with the effect's version, magnification and setting.
    // Null when the record is not sound (the reader failed, the type is not one of the kinds, or
    // the tree is nested beyond kEffectMaxNodeDepth); a partly read node is freed.
    static EffectNode* create(EffectData* effect, EffectNode* parent, EffectReader& reader, int32_t depth = 0);

    explicit EffectNode(EffectData* effect);
    virtual ~EffectNode();
    EffectNode(const EffectNode&) = delete;
    EffectNode& operator=(const EffectNode&) = delete;
    void destroy() { delete this; }

    EffectData* get_effect() const { return effect_; }
    int32_t get_child_count() const { return children_.count; }
    EffectNode* get_child(int32_t index) const {
        return index >= 0 && index < children_.count ? children_.as<EffectNode*>(index) : nullptr;
    }
    void get_basic_render_params(EffectBasicRenderParams* out) const;
    void set_basic_render_params(const EffectBasicRenderParams& params);
    virtual bool get_model_flag() const { return false; }

    virtual bool load_kind_block(EffectReader& reader, const EffectManagerSetting* setting);
    virtual void begin_render(int32_t, EffectManager*) {}
    virtual void begin_group(EffectInstanceGroup*, EffectManager*) {}
    virtual void end_group(EffectInstanceGroup*, EffectManager*) {}
    virtual void render_instance(EffectInstance*, EffectInstance*, EffectManager*) {}
    virtual void end_render(EffectManager*) {}
    virtual void init_group(EffectInstanceGroup*, EffectManager*) {}
    // The kind's appearance of a new instance and of an instance at its current age.
    virtual void init_instance(EffectInstance*, EffectManager*, EffectColourOption) {}
    virtual void update_instance(EffectInstance*, EffectManager*, EffectColourOption) {}

    // The fade factor of an instance (of this age and life, in frames). A fade over no frames
    // (0 or fewer) fades nothing.
    float get_fade(const EffectInstance& instance) const;
    float get_fade(float age, float life) const {
        float f = 1.0f;
        const EffectFade& in = renderer_common.fade_in;
        if (in.kind == 1 && in.frames > 0.0f && age < in.frames) f = in.easing.eased(age / in.frames);
        const EffectFade& out = renderer_common.fade_out;
        if (out.kind == 1 && out.frames > 0.0f && life < age + out.frames) {
            const float u = (age + out.frames - life) / out.frames;
            f *= 1.0f - out.easing.eased(u);
        }
        return f;
    }
    // Starts the node's sound for the instance at its position, drawing from the play's generator.
    void play_sound(const EffectInstance& instance, EffectInstanceGlobal* play, EffectManager* manager) const;
    // The same at `position` when the manager has a sound player and the wave index names an
    // entry of the effect's sound list.
    void play_sound(const EffectVec3& position, EffectInstanceGlobal* play, EffectRandomSource& random,
                    EffectManagerInterface* manager) const;
    virtual int32_t get_type() const { return kEffectNodeNoDraw; }

    // Points the node and its subtree at another effect (a reload moves a parsed tree over).
    void set_effect(EffectData* effect);

    void* render_user_data = nullptr;
    PathString scratch_text;
    bool visible = true;
    EffectNodeCommon common;
    EffectTranslationParam translation;
    EffectForceParam force;
    EffectRotationParam rotation;
    EffectScaleParam scale;
    int32_t generation_rotates = 0;
    EffectGenerationLocation generation_location;
    float view_offset = 0.0f;
    bool view_flag_a = false;
    bool view_flag_b = false;
    int32_t sort_mode = 0;
    int32_t view_extra_int = 0;
    float view_extra_float = 0.0f;
    EffectRendererCommon renderer_common;
    EffectSoundParam sound;
    int32_t draw_order = 0;
    int32_t draw_index = -1;

protected:
    // The effect's version and magnification as the node reads them.
    int32_t version() const;
    float magnification() const;
    // True when the file's distances are multiplied by the magnification.
    bool magnifies() const;

private:
    bool load(EffectReader& reader, const EffectManagerSetting* setting, int32_t depth);
    bool load_parameters(EffectReader& reader, const EffectManagerSetting* setting);
    bool load_renderer_common(EffectReader& reader);

    EffectData* effect_;
    DynArray8 children_;
};

class EffectNodeRoot final : public EffectNode {
public:
    using EffectNode::EffectNode;
    int32_t get_type() const override { return kEffectNodeRoot; }
};

class EffectNodeSprite final : public EffectNode {
public:
    explicit EffectNodeSprite(EffectData* effect);
    ~EffectNodeSprite() override { colour.release(); }
    bool load_kind_block(EffectReader& reader, const EffectManagerSetting* setting) override;
    int32_t get_type() const override { return kEffectNodeSprite; }
    void init_instance(EffectInstance* instance, EffectManager* manager, EffectColourOption option) override;
    void update_instance(EffectInstance* instance, EffectManager* manager, EffectColourOption option) override;
    void begin_render(int32_t count, EffectManager* manager) override;
    void render_instance(EffectInstance* instance, EffectInstance* next, EffectManager* manager) override;
    void end_render(EffectManager* manager) override;

    int32_t blend = 0;
    int32_t billboard = 0;
    EffectColourParameter colour;
    int32_t vertex_colour_kind = 0;
    uint32_t vertex_colours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    int32_t vertex_position_kind = 0;
    EffectVec2 vertex_positions[4] = {};  // lower left, lower right, upper left, upper right
    int32_t texture_index = 0;
};

class EffectNodeRibbon final : public EffectNode {
public:
    explicit EffectNodeRibbon(EffectData* effect);
    bool load_kind_block(EffectReader& reader, const EffectManagerSetting* setting) override;
    int32_t get_type() const override { return kEffectNodeRibbon; }
    void init_instance(EffectInstance* instance, EffectManager* manager, EffectColourOption option) override;
    void update_instance(EffectInstance* instance, EffectManager* manager, EffectColourOption option) override;
    void begin_render(int32_t count, EffectManager* manager) override;
    void begin_group(EffectInstanceGroup* group, EffectManager* manager) override;
    void render_instance(EffectInstance* instance, EffectInstance* next, EffectManager* manager) override;
    void end_group(EffectInstanceGroup* group, EffectManager* manager) override;
    void end_render(EffectManager* manager) override;

    // Per-draw state of the current group (one thread draws a node at a time).
    int32_t group_instances = 0;
    int32_t group_passed = 0;
    float group_uv[4] = {0, 0, 1, 1};

    int32_t blend = 0;
    int32_t view_aligned = 0;
    EffectColourParameter colour;
    int32_t vertex_colour_kind = 0;
    uint32_t left_colour = 0xFFFFFFFFu;
    uint32_t right_colour = 0xFFFFFFFFu;
    int32_t vertex_position_kind = 0;
    float left_offset = 0.0f;
    float right_offset = 0.0f;
    int32_t texture_index = 0;
    int32_t spline_division = 1;
};

struct EffectFloatParameter {
    int32_t kind;  // 0 fixed, 1 random, 2 easing
    float fixed;
    EffectFloatRange random;
    EffectFloatEasing easing;
};

struct EffectVec2Parameter {
    int32_t kind;  // 0 fixed, 1 motion, 2 easing
    EffectVec2 fixed;
    EffectVec2Motion motion;
    EffectVec2Easing easing;

    void scale(float factor);
    void negate_y();
};

class EffectNodeRing final : public EffectNode {
public:
    explicit EffectNodeRing(EffectData* effect);
    bool load_kind_block(EffectReader& reader, const EffectManagerSetting* setting) override;
    int32_t get_type() const override { return kEffectNodeRing; }
    void init_instance(EffectInstance* instance, EffectManager* manager, EffectColourOption option) override;
    void update_instance(EffectInstance* instance, EffectManager* manager, EffectColourOption option) override;
    void begin_render(int32_t count, EffectManager* manager) override;
    void render_instance(EffectInstance* instance, EffectInstance* next, EffectManager* manager) override;
    void end_render(EffectManager* manager) override;

    int32_t blend = 0;
    int32_t billboard = 0;
    int32_t segments = 0;
    EffectFloatParameter view_angle{};
    EffectVec2Parameter edge1{};
    EffectVec2Parameter edge2{};
    EffectFloatParameter centre_ratio{};
    EffectColourParameter edge1_colour;
    EffectColourParameter centre_colour;
    EffectColourParameter edge2_colour;
    int32_t texture_index = 0;
};

class EffectNodeModel final : public EffectNode {
public:
    explicit EffectNodeModel(EffectData* effect);
    ~EffectNodeModel() override { colour.release(); }
    bool load_kind_block(EffectReader& reader, const EffectManagerSetting* setting) override;
    bool get_model_flag() const override { return model_flag; }
    int32_t get_type() const override;
    void init_instance(EffectInstance* instance, EffectManager* manager, EffectColourOption option) override;
    void update_instance(EffectInstance* instance, EffectManager* manager, EffectColourOption option) override;

    int32_t blend = 0;
    int32_t model_index = 0;
    int32_t model_value_a = 0;
    int32_t model_cull = 2;
    bool model_flag = false;
    int32_t model_value_b = 0;
    EffectColourParameter colour;
};

// Track colour slots: end left, end centre, end right, middle left, middle centre, middle right.
struct EffectTrackWidth {
    int32_t kind;  // 0: `value`
    float value;
};

class EffectNodeTrack final : public EffectNode {
public:
    explicit EffectNodeTrack(EffectData* effect);
    ~EffectNodeTrack() override {
        for (EffectColourParameter& c : colours) c.release();
    }
    bool load_kind_block(EffectReader& reader, const EffectManagerSetting* setting) override;
    int32_t get_type() const override;
    void init_group(EffectInstanceGroup* group, EffectManager* manager) override;
    void init_instance(EffectInstance* instance, EffectManager* manager, EffectColourOption option) override;
    void update_instance(EffectInstance* instance, EffectManager* manager, EffectColourOption option) override;
    void begin_render(int32_t count, EffectManager* manager) override;
    void begin_group(EffectInstanceGroup* group, EffectManager* manager) override;
    void render_instance(EffectInstance* instance, EffectInstance* next, EffectManager* manager) override;
    void end_group(EffectInstanceGroup* group, EffectManager* manager) override;
    void end_render(EffectManager* manager) override;

    // Colour slot i at the instance's age with the given group state (ages cut to whole frames).
    uint32_t track_colour(int32_t slot, const EffectInstance& instance, const uint32_t state[4]) const;

    // The current group's state, copied from the group by begin_group.
    uint32_t group_colours[6][4] = {};
    float group_widths[3] = {1.0f, 1.0f, 1.0f};
    int32_t group_instances = 0;
    int32_t group_passed = 0;
    float group_uv[4] = {0, 0, 1, 1};

    int32_t blend = 0;
    EffectColourParameter colours[6];
    EffectTrackWidth size_front{};
    EffectTrackWidth size_middle{};
    EffectTrackWidth size_back{};
    int32_t texture_index = 0;
    int32_t spline_division = 1;
};

// Colour multiplication channel by channel: (a x b) / 255, fraction dropped.
uint32_t effect_colour_multiply(uint32_t a, uint32_t b);
// A colour parameter's state of four words sampled at creation, and its value at age t of life L.
void effect_colour_sample(const EffectColourParameter& p, uint32_t state[4], EffectRandomSource& random);
uint32_t effect_colour_at(const EffectColourParameter& p, const uint32_t state[4], float t, float life);

// Plain functions answering 5 and 6, also used by other modules as constant callbacks.
int32_t return_5(...);
int32_t return_6(...);
