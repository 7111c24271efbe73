// The drawing node kinds' side of the runtime: the colours an instance samples at creation and
// follows with its age, and what the sprite kind hands to its builder.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/data/effect_data.h"
#include "effects/data/effect_node.h"
#include "effects/render/effect_sprite_builder.h"
#include "effects/runtime/effect_instance.h"
#include "effects/runtime/effect_manager.h"
#include "script/binding/saturating_cast.h"

// Turns the colour, float and position parameters of a node into per-instance values, and passes
// those values to the builder that draws sprites, rings, ribbons or tracks. Random picks are made
// once and kept as state, on the instance or, for tracks, on the group; updates evaluate that
// state again from the instance's age instead of changing the last result. Drawing runs as
// begin_render, render_instance for the instances, then end_render, and strip kinds put
// begin_group and end_group around the instances of a group. Between those two calls the node
// itself holds the group's count, position and UV rectangle, so its groups must be drawn one after
// another.
uint32_t effect_colour_multiply(uint32_t a, uint32_t b) {
    uint32_t c[4];
    // Integer division drops the fraction, and 255 acts as one: 255 * 90 / 255 gives 90, while 128
    // * 128 / 255 gives 64. Since every multiply rounds down, a chain of them can end slightly
    // darker than the exact product.
    for (int i = 0; i < 4; ++i) c[i] = effect_colour_channel(a, i) * effect_colour_channel(b, i) / 255;
    return effect_colour_pack(c[0], c[1], c[2], c[3]);
}

// Makes the random picks of a colour and leaves them in `state`, whose meaning depends on the
// kind: one packed colour in state[0] for fixed and random, start and end colours in state[0] and
// state[1] for easing, four float offsets for curves. effect_colour_at must be given the same
// parameter to read them back.
void effect_colour_sample(const EffectColourParameter& p, uint32_t state[4], EffectRandomSource& random) {
    switch (p.kind) {
        case 0: state[0] = p.fixed; break;
        case 1:
            state[0] = effect_colour_random(p.random, random);
            // A random HSV colour is converted here, once, because effect_colour_at returns
            // state[0] unchanged for this kind. An easing keeps its picks unconverted, since
            // effect_colour_ease blends first and converts afterwards.
            if (p.random_mode == kEffectColourHsv) effect_colour_from_hsv(&state[0], state[0]);
            break;
        case 2:
            state[0] = effect_colour_random(p.start, random);
            state[1] = effect_colour_random(p.end, random);
            break;
        case 3:
            for (int i = 0; i < 4; ++i) {
                const float offset = p.curves ? random.range((*p.curves)[i].offset) : 0.0f;
                // The float's bits are stored in the integer slot, not its rounded value, so
                // negative and fractional offsets survive until effect_colour_at copies them back.
                std::memcpy(&state[i], &offset, 4);
            }
            break;
        default: break;
    }
}

// Works out the colour from the sampled state and a time without changing either, so it can be
// called for any time and in any order.
uint32_t effect_colour_at(const EffectColourParameter& p, const uint32_t state[4], float t, float life) {
    switch (p.kind) {
        case 2: {
            uint32_t out;
            // The easing runs over the fraction of life passed. A life of 0 would divide by zero,
            // so it counts as fraction 0, where eased() gives 0 and the blend stays at the start
            // colour.
            effect_colour_ease(p, &out, state[0], state[1], life != 0.0f ? t / life : 0.0f);
            return out;
        }
        case 3: {
            uint32_t c[4];
            for (int i = 0; i < 4; ++i) {
                float offset;
                std::memcpy(&offset, &state[i], 4);
                // Curves are read at whole frames, and the offset picked at sampling shifts the
                // channel by the same amount for the whole life.
                const float v = (p.curves ? (*p.curves)[i].evaluate(saturating_cast<int32_t>(t)) : 0.0f) + offset;
                // Clamping comes before the cast because converting a negative or too large float
                // to an unsigned integer is undefined. A sum of 300 gives 255, 127.9 gives 127,
                // and a value that is not a number fails the comparison and gives 0.
                c[i] = static_cast<uint32_t>(v > 0.0f ? std::min(v, 255.0f) : 0.0f);
            }
            return effect_colour_pack(c[0], c[1], c[2], c[3]);
        }
        default: return state[0];
    }
}

namespace {

// Scales only the alpha by the node's fade and keeps red, green and blue. An alpha of 200 with a
// fade of 0.5 becomes 100; with a fade of 1.5 it would be 300 and stops at 255.
uint32_t with_fade(const EffectNode& node, const EffectInstance& i, uint32_t colour) {
    const float fade = node.get_fade(i);
    if (fade == 1.0f) return colour;
    // A fade whose easing gives no number leaves no alpha.
    const float a = static_cast<float>(effect_colour_channel(colour, 3)) * fade;
    const uint32_t alpha = a > 0.0f ? static_cast<uint32_t>(std::min(a, 255.0f)) : 0u;
    return (colour & 0x00FFFFFFu) | (alpha << 24);
}

// Bindings 1 and 2 are treated alike here: both multiply the node's own colour by the instance's
// inherited colour. Any other value leaves the own colour alone.
bool binds_colour(const EffectNode& node) {
    return node.renderer_common.colour_binding == 1 || node.renderer_common.colour_binding == 2;
}

// A fixed colour takes the red, green and blue of a colour option; its alpha stays.
uint32_t with_option(const EffectColourParameter& p, uint32_t colour, EffectColourOption option) {
    // Only a fixed colour can be overridden; random, eased and curve colours ignore the option.
    // With a colour of 0x80FFFFFF and an option of 0xFF0000FF the result is 0x800000FF.
    if (p.kind != 0 || !option) return colour;
    return (*option & 0x00FFFFFFu) | (colour & 0xFF000000u);
}

// Keeps the colour before binding in `current_colour` and the bound one in both `draw_colour` and
// `output_colour`. `current` must not already contain the inherited colour, or a bound node would
// apply it twice.
void set_colours(const EffectNode& node, EffectInstance* i, uint32_t current) {
    i->kind.current_colour = current;
    i->kind.draw_colour = binds_colour(node) ? effect_colour_multiply(current, i->inherited_colour) : current;
    i->output_colour = i->kind.draw_colour;
}

void init_colour(const EffectNode& node, const EffectColourParameter& p, EffectInstance* i, EffectColourOption option) {
    if (p.kind < 0 || p.kind > 3) return;  // an unknown kind leaves the colour as it is
    effect_colour_sample(p, i->kind.colour_state[0], *i->global());
    // The colour is evaluated at once, so the instance has valid colours before its first update.
    // The fade is not part of it; update_colour brings that in.
    set_colours(node, i, with_option(p, effect_colour_at(p, i->kind.colour_state[0], i->age, i->life), option));
}

void update_colour(const EffectNode& node, const EffectColourParameter& p, EffectInstance* i, EffectColourOption option) {
    if (p.kind < 0 || p.kind > 3) return;
    // Starts again from the sampled state, not from the previous colour, so the fade applied below
    // does not build up from one update to the next.
    const uint32_t c = with_option(p, effect_colour_at(p, i->kind.colour_state[0], i->age, i->life), option);
    set_colours(node, i, with_fade(node, *i, c));
}

// The drawing state every kind's parameters take from the node's renderer block.
template <typename Node>
void take_renderer_common(EffectDrawParams& p, const Node& node) {
    const EffectRendererCommon& rc = node.renderer_common;
    p.texture_source = node.get_effect();
    p.texture_index = rc.texture_index;
    p.blend = rc.blend;
    p.filter = rc.filter;
    p.wrap = rc.wrap;
    p.depth_test = rc.depth_test ? 1 : 0;
    p.depth_write = rc.depth_write ? 1 : 0;
    p.distortion = rc.distortion ? 1 : 0;
    p.distortion_intensity = rc.distortion_intensity;
}

// Gives null without a manager, without a sprite renderer, or when the renderer is not of the
// builder's type. The drawing methods then return without doing anything.
EffectSpriteBuilder* sprite_builder(EffectManager* manager) {
    return manager ? dynamic_cast<EffectSpriteBuilder*>(manager->get_renderer(kEffectRendererSprite)) : nullptr;
}

EffectSpriteParams sprite_params(const EffectNodeSprite& node, EffectManager* manager) {
    EffectSpriteParams p;
    take_renderer_common(p, node);
    p.billboard = node.billboard;
    // Handedness is 0 only when there is a manager in coordinate mode 0; with no manager it falls
    // back to 1, which matches the setting's default mode.
    p.handedness = manager && manager->get_coordinate_mode() == 0 ? 0 : 1;
    p.view_offset = node.view_offset;
    p.view_flag_a = node.view_flag_a ? 1 : 0;
    p.view_flag_b = node.view_flag_b ? 1 : 0;
    p.sort_mode = node.sort_mode;
    return p;
}

// Starts a strip kind's draw of one group: no instance passed yet, and the UV rectangle of the
// group's first instance (the whole texture when the group is empty).
template <typename StripNode>
void start_group_draw(StripNode& node, const EffectInstanceGroup& group) {
    // The strip kinds' render_instance is not given the group, so what it needs to know of the
    // group is left on the node here. This has to run before the group's first instance is passed.
    node.group_instances = static_cast<int32_t>(group.live.count);
    node.group_passed = 0;
    node.group_uv[0] = node.group_uv[1] = 0.0f;
    node.group_uv[2] = node.group_uv[3] = 1.0f;
    if (group.live.head) group.live.head->uv_rect(node.group_uv);
}

}  // namespace

void EffectNodeSprite::init_instance(EffectInstance* i, EffectManager*, EffectColourOption option) {
    init_colour(*this, colour, i, option);
}
void EffectNodeSprite::update_instance(EffectInstance* i, EffectManager*, EffectColourOption option) {
    update_colour(*this, colour, i, option);
}
void EffectNodeModel::init_instance(EffectInstance* i, EffectManager*, EffectColourOption) {
    // The model kind drops the colour option it is handed, so even its fixed colour cannot be
    // overridden.
    init_colour(*this, colour, i, nullptr);
}
void EffectNodeModel::update_instance(EffectInstance* i, EffectManager*, EffectColourOption) {
    update_colour(*this, colour, i, nullptr);
}

void EffectNodeSprite::begin_render(int32_t count, EffectManager* manager) {
    EffectSpriteBuilder* b = sprite_builder(manager);
    if (!b) return;
    scratch_text.init();
    b->begin(sprite_params(*this, manager), count, render_user_data);
}

void EffectNodeSprite::render_instance(EffectInstance* i, EffectInstance*, EffectManager* manager) {
    EffectSpriteBuilder* b = sprite_builder(manager);
    if (!b) return;
    EffectSpriteInstance r = EffectSpriteInstance::empty();
    std::memcpy(r.transform, i->global_matrix.m, sizeof r.transform);
    // This colour goes out without the play's own colour, which is multiplied only into the corner
    // colours below.
    r.draw_colour = i->kind.draw_colour;
    const uint32_t instance_colour = i->kind.draw_colour;
    const EffectInstanceGlobal* g = i->global();
    for (int c = 0; c < 4; ++c) {
        // The corner colour is built in steps, vertex colour times instance colour, then the
        // play's colour if one is set. For one channel, 128 * 200 / 255 gives 100, and a play
        // colour of 128 then gives 100 * 128 / 255 = 50.
        uint32_t corner = vertex_colour_kind == 1 ? effect_colour_multiply(vertex_colours[c], instance_colour) : instance_colour;
        if (g->colour_set) corner = effect_colour_multiply(corner, g->colour);
        r.corner_colours[c] = corner;
        r.corner_positions[c] = vertex_positions[c];
    }
    i->uv_rect(r.uv);
    b->render(sprite_params(*this, manager), r, render_user_data);
}

void EffectNodeSprite::end_render(EffectManager* manager) {
    EffectSpriteBuilder* b = sprite_builder(manager);
    if (!b) return;
    b->end(sprite_params(*this, manager), render_user_data);
}

// ---- Rings ----

namespace {

// Fills three slots: state[0] is the value or the start of an easing, state[1] the end of an
// easing, and state[2] the current value that drawing reads.
void sample_float(const EffectFloatParameter& p, float state[3], EffectRandomSource& random) {
    switch (p.kind) {
        case 1: state[0] = random.range(p.random); break;
        case 2:
            state[0] = random.range(p.easing.start);
            state[1] = random.range(p.easing.end);
            break;
        default: state[0] = p.fixed; break;
    }
    // Sets the current value right away, so an instance drawn before its first update has one.
    state[2] = state[0];
}

float float_at(const EffectFloatParameter& p, const float state[3], float t, float life) {
    // Outside easings the current value is handed back as it is, so the caller storing the result
    // in state[2] changes nothing.
    if (p.kind != 2) return state[2];
    // For a start of 10, an end of 30, an age of 15 in a life of 60 and an easing with only c = 1,
    // this gives 10 + 20 * 0.25 = 15.
    return state[0] + (state[1] - state[0]) * p.easing.easing.eased(life != 0.0f ? t / life : 0.0f);
}

EffectVec2 sample_vec2(EffectRandomSource& random, const EffectVec2Range& r) {
    EffectVec2 v;
    // The components are drawn separately, x before y, so the point can lie anywhere in the
    // rectangle and not just on its diagonal. EffectFloatRange takes the maximum first.
    v.x = random.range({r.max.x, r.min.x});
    v.y = random.range({r.max.y, r.min.y});
    return v;
}

// Slots 0 to 2 hold value, velocity and acceleration for a motion, and slots 0 and 1 hold start
// and end for an easing. Slot 3 is the current position, which location_at computes later and
// render_instance reads.
void sample_location(const EffectVec2Parameter& p, EffectVec2 state[4], EffectRandomSource& random) {
    switch (p.kind) {
        case 1:
            state[0] = sample_vec2(random, p.motion.value);
            state[1] = sample_vec2(random, p.motion.velocity);
            state[2] = sample_vec2(random, p.motion.acceleration);
            break;
        case 2:
            state[0] = sample_vec2(random, p.easing.start);
            state[1] = sample_vec2(random, p.easing.end);
            break;
        default: state[0] = p.fixed; break;
    }
    state[3] = state[0];
}

EffectVec2 location_at(const EffectVec2Parameter& p, const EffectVec2 state[4], float t, float life) {
    // The position comes straight from the age, not from adding up steps, so it does not depend on
    // how often updates run. With value 1, velocity 2, acceleration 0.5 and t = 4 it is 1 + 8 + 4
    // = 13.
    if (p.kind == 1)
        return {state[0].x + state[1].x * t + 0.5f * state[2].x * t * t,
                state[0].y + state[1].y * t + 0.5f * state[2].y * t * t};
    if (p.kind == 2) {
        const float s = p.easing.easing.eased(life != 0.0f ? t / life : 0.0f);
        return {state[0].x + (state[1].x - state[0].x) * s, state[0].y + (state[1].y - state[0].y) * s};
    }
    return state[3];
}

// Rings keep `ring_colours` without the inherited colour and apply it through here whenever a
// colour is output or drawn.
uint32_t ring_colour(const EffectNode& node, const EffectInstance& i, uint32_t c) {
    return binds_colour(node) ? effect_colour_multiply(c, i.inherited_colour) : c;
}

EffectRingBuilder* ring_builder(EffectManager* manager) {
    return manager ? dynamic_cast<EffectRingBuilder*>(manager->get_renderer(kEffectRendererRing)) : nullptr;
}

EffectRingParams ring_params(const EffectNodeRing& node, EffectManager* manager) {
    EffectRingParams p;
    take_renderer_common(p, node);
    p.billboard = node.billboard;
    p.segments = node.segments;
    p.handedness = manager && manager->get_coordinate_mode() == 0 ? 0 : 1;
    p.view_offset = node.view_offset;
    p.view_flag_a = node.view_flag_a ? 1 : 0;
    p.view_flag_b = node.view_flag_b ? 1 : 0;
    return p;
}

}  // namespace

void EffectNodeRing::init_instance(EffectInstance* i, EffectManager*, EffectColourOption) {
    // All picks below come from the one random source of the play, so changing their order, or
    // adding a draw, changes the values that every later pick receives.
    EffectRandomSource& r = *i->global();
    sample_float(view_angle, i->kind.float_state[0], r);
    sample_float(centre_ratio, i->kind.float_state[1], r);
    sample_location(edge1, i->kind.vec_state[0], r);
    sample_location(edge2, i->kind.vec_state[1], r);
    // The order edge 1, centre, edge 2 fixes the indexes of `colour_state` and `ring_colours`. The
    // update and render methods rely on it, and index 1, the centre, supplies the output colour.
    const EffectColourParameter* colours[3] = {&edge1_colour, &centre_colour, &edge2_colour};
    for (int c = 0; c < 3; ++c) {
        effect_colour_sample(*colours[c], i->kind.colour_state[c], r);
        i->kind.ring_colours[c] = effect_colour_at(*colours[c], i->kind.colour_state[c], 0.0f, i->life);
    }
    i->output_colour = ring_colour(*this, *i, i->kind.ring_colours[1]);
}

void EffectNodeRing::update_instance(EffectInstance* i, EffectManager*, EffectColourOption) {
    const float t = i->age, life = i->life;
    for (int k = 0; k < 2; ++k)
        i->kind.float_state[k][2] = float_at(k == 0 ? view_angle : centre_ratio, i->kind.float_state[k], t, life);
    // Only slot 3 is rewritten; the sampled slots 0 to 2 must stay as they are, because each
    // update evaluates them anew.
    i->kind.vec_state[0][3] = location_at(edge1, i->kind.vec_state[0], t, life);
    i->kind.vec_state[1][3] = location_at(edge2, i->kind.vec_state[1], t, life);
    const EffectColourParameter* colours[3] = {&edge1_colour, &centre_colour, &edge2_colour};
    for (int c = 0; c < 3; ++c)
        i->kind.ring_colours[c] = with_fade(*this, *i, effect_colour_at(*colours[c], i->kind.colour_state[c], t, life));
    i->output_colour = ring_colour(*this, *i, i->kind.ring_colours[1]);
}

void EffectNodeRing::begin_render(int32_t count, EffectManager* manager) {
    if (EffectRingBuilder* b = ring_builder(manager)) b->begin(ring_params(*this, manager), count, render_user_data);
}

void EffectNodeRing::render_instance(EffectInstance* i, EffectInstance*, EffectManager* manager) {
    EffectRingBuilder* b = ring_builder(manager);
    if (!b) return;
    EffectRingInstance r{};
    std::memcpy(r.transform, i->global_matrix.m, sizeof r.transform);
    r.view_angle = i->kind.float_state[0][2];
    r.centre_ratio = i->kind.float_state[1][2];
    r.edge1 = i->kind.vec_state[0][3];
    r.edge2 = i->kind.vec_state[1][3];
    r.edge1_colour = ring_colour(*this, *i, i->kind.ring_colours[0]);
    r.centre_colour = ring_colour(*this, *i, i->kind.ring_colours[1]);
    r.edge2_colour = ring_colour(*this, *i, i->kind.ring_colours[2]);
    i->uv_rect(r.uv);
    b->render(ring_params(*this, manager), r, render_user_data);
}

void EffectNodeRing::end_render(EffectManager* manager) {
    if (EffectRingBuilder* b = ring_builder(manager)) b->end(ring_params(*this, manager), render_user_data);
}

// ---- Ribbons ----

namespace {

EffectRibbonBuilder* ribbon_builder(EffectManager* manager) {
    return manager ? dynamic_cast<EffectRibbonBuilder*>(manager->get_renderer(kEffectRendererRibbon)) : nullptr;
}

EffectRibbonParams ribbon_params(const EffectNodeRibbon& node) {
    EffectRibbonParams p;
    take_renderer_common(p, node);
    p.view_aligned = node.view_aligned ? 1 : 0;
    p.spline_division = node.spline_division;
    return p;
}

}  // namespace

void EffectNodeRibbon::init_instance(EffectInstance* i, EffectManager*, EffectColourOption) {
    // Kinds 0 to 2 keep a packed colour in state[0], which is used directly below. A curve would
    // hold the bits of a float offset there, so it is refused along with unknown kinds, and the
    // instance's colours stay untouched.
    if (colour.kind < 0 || colour.kind > 2) return;
    effect_colour_sample(colour, i->kind.colour_state[0], *i->global());
    set_colours(*this, i, i->kind.colour_state[0][0]);  // the colour, or the start colour of an easing
}

void EffectNodeRibbon::update_instance(EffectInstance* i, EffectManager*, EffectColourOption) {
    if (colour.kind < 0 || colour.kind > 2) return;
    set_colours(*this, i, with_fade(*this, *i, effect_colour_at(colour, i->kind.colour_state[0], i->age, i->life)));
}

void EffectNodeRibbon::begin_render(int32_t count, EffectManager* manager) {
    if (EffectRibbonBuilder* b = ribbon_builder(manager)) b->begin(ribbon_params(*this), count, render_user_data);
}

void EffectNodeRibbon::begin_group(EffectInstanceGroup* group, EffectManager* manager) {
    EffectRibbonBuilder* b = ribbon_builder(manager);
    if (!b) return;
    // Resets the passed count, so that instance indexes start at 0 again for this group.
    start_group_draw(*this, *group);
    b->begin_group(ribbon_params(*this), group_instances, render_user_data);
}

void EffectNodeRibbon::render_instance(EffectInstance* i, EffectInstance* next, EffectManager* manager) {
    EffectRibbonBuilder* b = ribbon_builder(manager);
    if (!b) return;
    EffectStripInstance r{};
    r.group_count = group_instances;
    // Numbers the instances in the order they are passed: a group of three gets 0, 1 and 2. The
    // counter moves only here, so each instance must be passed once per begin_group.
    r.group_index = group_passed++;
    std::memcpy(r.transform, i->global_matrix.m, sizeof r.transform);
    const uint32_t own = i->kind.draw_colour;
    // The last instance has no next one and uses its own colour, so the strip does not change
    // colour beyond it.
    const uint32_t following = next ? next->kind.draw_colour : own;
    const bool sides = vertex_colour_kind == 1;
    r.left_colour = sides ? effect_colour_multiply(own, left_colour) : own;
    r.right_colour = sides ? effect_colour_multiply(own, right_colour) : own;
    r.next_left_colour = sides ? effect_colour_multiply(following, left_colour) : following;
    r.next_right_colour = sides ? effect_colour_multiply(following, right_colour) : following;
    const EffectInstanceGlobal* g = i->global();
    if (g->colour_set) {
        r.left_colour = effect_colour_multiply(r.left_colour, g->colour);
        r.right_colour = effect_colour_multiply(r.right_colour, g->colour);
    }
    // Position kind 0 ignores the node's offsets and gives a strip of width 1 centred on the
    // instance, from -0.5 to 0.5.
    r.left_offset = vertex_position_kind == 0 ? -0.5f : left_offset;
    r.right_offset = vertex_position_kind == 0 ? 0.5f : right_offset;
    // Every instance of the group is given the same UV rectangle, the one start_group_draw took
    // from the first live instance.
    std::memcpy(r.uv, group_uv, sizeof r.uv);
    b->render(ribbon_params(*this), r, render_user_data);
}

void EffectNodeRibbon::end_group(EffectInstanceGroup*, EffectManager* manager) {
    if (EffectRibbonBuilder* b = ribbon_builder(manager)) b->end_group(ribbon_params(*this), group_instances, render_user_data);
}

void EffectNodeRibbon::end_render(EffectManager* manager) {
    if (EffectRibbonBuilder* b = ribbon_builder(manager)) b->end(ribbon_params(*this), render_user_data);
}

// ---- Tracks ----

namespace {

EffectTrackBuilder* track_builder(EffectManager* manager) {
    return manager ? dynamic_cast<EffectTrackBuilder*>(manager->get_renderer(kEffectRendererTrack)) : nullptr;
}

EffectTrackParams track_params(const EffectNodeTrack& node) {
    EffectTrackParams p;
    take_renderer_common(p, node);
    p.spline_division = node.spline_division;
    return p;
}

// Slots in file order: end left, end centre, end right, middle left, middle centre, middle right.
constexpr int32_t kTrackMiddleCentre = 4;

}  // namespace

// Evaluates one of the six colours for one instance. `state` belongs to the group, so instances of
// a group share the random picks and differ by age, inherited colour and fade.
uint32_t EffectNodeTrack::track_colour(int32_t slot, const EffectInstance& i, const uint32_t state[4]) const {
    const EffectColourParameter& p = colours[slot];
    // An unknown kind counts as opaque white, and returns before binding, fade or the play's
    // colour are applied.
    if (p.kind < 0 || p.kind > 3) return 0xFFFFFFFFu;
    // Age and life are cut to whole frames, so an age of 15.7 in a life of 60.9 gives 15 / 60 =
    // 0.25. A life below 1 becomes 0, which effect_colour_at handles as fraction 0.
    const float t = std::floor(i.age);
    const float life = std::floor(i.life);
    uint32_t c = effect_colour_at(p, state, t, life);
    if (binds_colour(*this)) c = effect_colour_multiply(c, i.inherited_colour);
    c = with_fade(*this, i, c);
    // The container is tested before global() is called; an instance without one simply gets no
    // play colour.
    const EffectInstanceGlobal* g = i.container ? i.global() : nullptr;
    if (g && g->colour_set) c = effect_colour_multiply(c, g->colour);
    return c;
}

void EffectNodeTrack::init_group(EffectInstanceGroup* group, EffectManager*) {
    // Samples once per group, in slot order. This must happen before an instance of the group is
    // initialised, because init_instance already evaluates the middle centre colour from this
    // state.
    for (int32_t s = 0; s < 6; ++s) effect_colour_sample(colours[s], group->kind_colours[s], *group->global);
    const EffectTrackWidth* widths[3] = {&size_front, &size_middle, &size_back};
    // Widths of other kinds carry no value: a width of 1.
    for (int32_t w = 0; w < 3; ++w) group->kind_widths[w] = widths[w]->kind == 0 ? widths[w]->value : 1.0f;
}

void EffectNodeTrack::init_instance(EffectInstance* i, EffectManager* manager, EffectColourOption option) {
    // There is nothing to sample per instance, so initialising is just the first evaluation of the
    // output colour.
    update_instance(i, manager, option);
}

void EffectNodeTrack::update_instance(EffectInstance* i, EffectManager*, EffectColourOption) {
    // The state of the instance's own group (the one its container holds it in).
    const EffectInstanceGroup* own = nullptr;
    // The instance is looked up by walking the live lists of its container's groups, so the cost
    // of an update grows with the number of live instances. The container must be set.
    for (const EffectInstanceGroup* g = i->container->groups_head; g && !own; g = g->next)
        for (const EffectInstance* x = g->live.head; x; x = x->next)
            if (x == i) {
                own = g;
                break;
            }
    // An instance found in no live list falls back on the node's copy, which holds the state of
    // the group last begun for drawing.
    const uint32_t* state = own ? own->kind_colours[kTrackMiddleCentre] : group_colours[kTrackMiddleCentre];
    i->output_colour = track_colour(kTrackMiddleCentre, *i, state);
}

void EffectNodeTrack::begin_render(int32_t count, EffectManager* manager) {
    if (EffectTrackBuilder* b = track_builder(manager)) b->begin(track_params(*this), count, render_user_data);
}

void EffectNodeTrack::begin_group(EffectInstanceGroup* group, EffectManager* manager) {
    EffectTrackBuilder* b = track_builder(manager);
    if (!b) return;
    start_group_draw(*this, *group);
    // Copies the group's colours and widths to the node, since render_instance receives only the
    // instance. The copy stays valid for this group until the next begin_group overwrites it.
    std::memcpy(group_colours, group->kind_colours, sizeof group_colours);
    std::memcpy(group_widths, group->kind_widths, sizeof group_widths);
    b->begin_group(track_params(*this), group_instances, render_user_data);
}

void EffectNodeTrack::render_instance(EffectInstance* i, EffectInstance*, EffectManager* manager) {
    EffectTrackBuilder* b = track_builder(manager);
    if (!b) return;
    EffectTrackInstance r{};
    r.group_count = group_instances;
    r.group_index = group_passed++;
    std::memcpy(r.transform, i->global_matrix.m, sizeof r.transform);
    for (int32_t s = 0; s < 3; ++s) {
        // Slots 0 to 2 are the ends and 3 to 5 the middles, both left, centre, right, so s = 1
        // reads slot 1 for the end centre and slot 4 for the middle centre.
        r.end_colours[s] = track_colour(s, *i, group_colours[s]);
        r.middle_colours[s] = track_colour(3 + s, *i, group_colours[3 + s]);
    }
    r.size_front = group_widths[0];
    r.size_middle = group_widths[1];
    r.size_back = group_widths[2];
    std::memcpy(r.uv, group_uv, sizeof r.uv);
    b->render(track_params(*this), r, render_user_data);
}

void EffectNodeTrack::end_group(EffectInstanceGroup*, EffectManager* manager) {
    // Passes the count stored by begin_group, not a fresh one, so the builder sees the same number
    // at both ends of the group.
    if (EffectTrackBuilder* b = track_builder(manager)) b->end_group(track_params(*this), group_instances, render_user_data);
}

void EffectNodeTrack::end_render(EffectManager* manager) {
    if (EffectTrackBuilder* b = track_builder(manager)) b->end(track_params(*this), render_user_data);
}
