/*
 * Builds the node tree of an effect from its file and prepares the values for use. Creation peeks
 * at the type, makes the matching class and lets it load: shared parameters, renderer values, the
 * block of its kind, the sound, then the children by recursion. Layout depends on the file
 * version, which nodes ask of their effect, so the effect must have its version and magnification
 * before the tree is read. Lengths are magnified and handedness is mirrored during loading. A
 * failed read destroys the partly built subtree.
 */
#include "effects/data/effect_node.h"

#include <cmath>
#include <cstring>

#include "effects/data/effect_data.h"
#include "effects/data/effect_reader.h"
#include "effects/runtime/effect_manager.h"

namespace {

void scale3(EffectVec3& v, float m) {
    v.x *= m;
    v.y *= m;
    v.z *= m;
}
void scale_range(EffectVec3Range& r, float m) {
    scale3(r.max, m);
    scale3(r.min, m);
}
void scale_range(EffectFloatRange& r, float m) {
    r.max *= m;
    r.min *= m;
}
void negate_z(EffectVec3Range& r) {
    r.max.z = -r.max.z;
    r.min.z = -r.min.z;
}
void negate_xy(EffectVec3& v) {
    v.x = -v.x;
    v.y = -v.y;
}
void negate_xy(EffectVec3Range& r) {
    negate_xy(r.max);
    negate_xy(r.min);
}
// Both ends change sign in place, so max 30 and min 10 become -30 and -10: the same span, with the
// ends in reverse order.
void negate(EffectFloatRange& r) {
    r.max = -r.max;
    r.min = -r.min;
}

// Keep this in step with make_node: create() uses the new node without a null test, so a type
// accepted here must have a class there.
bool is_node_type(int32_t type) { return type == kEffectNodeRoot || (type >= 0 && type <= 6 && type != 1); }

EffectNode* make_node(int32_t type, EffectData* effect) {
    switch (type) {
        case kEffectNodeRoot: return new EffectNodeRoot(effect);
        case kEffectNodeNoDraw: return new EffectNode(effect);
        case kEffectNodeSprite: return new EffectNodeSprite(effect);
        case kEffectNodeRibbon: return new EffectNodeRibbon(effect);
        case kEffectNodeRing: return new EffectNodeRing(effect);
        case kEffectNodeModel: return new EffectNodeModel(effect);
        case kEffectNodeTrack: return new EffectNodeTrack(effect);
        default: return nullptr;
    }
}

// A block of the fixed-size records: read whole into the record.
template <class T>
bool read_record(EffectReader& reader, T* record) {
    // The bytes go straight into the struct, so its field order and size are the file layout;
    // changing such a struct changes what is read after it too.
    return reader.bytes(record, sizeof(T));
}

}  // namespace

int32_t return_5(...) { return 5; }
int32_t return_6(...) { return 6; }

EffectNode::EffectNode(EffectData* effect) : effect_(effect) {
    children_.init(-1);
    scratch_text.init();
    // Starting values for one generation with a life of 1, an interval of 1 and no offset. They
    // also seed the old 44-byte form in load_parameters.
    common = {1, 2, 2, 2, 1, 0, 0, {1, 1}, {1.0f, 1.0f}, {0.0f, 0.0f}};
    // Clearing the blocks also nulls the curve pointers, so the destructor does not meet stray
    // addresses when loading stops before the curves are made.
    std::memset(&translation, 0, sizeof translation);
    std::memset(&force, 0, sizeof force);
    std::memset(&rotation, 0, sizeof rotation);
    std::memset(&scale, 0, sizeof scale);
    std::memset(&generation_location, 0, sizeof generation_location);
    std::memset(&renderer_common, 0, sizeof renderer_common);
    std::memset(&sound, 0, sizeof sound);
}

EffectNode::~EffectNode() {
    // A node owns its children, so destroying the root takes down the whole tree.
    for (int32_t i = 0; i < children_.count; ++i) children_.as<EffectNode*>(i)->destroy();
    children_.release();
    EffectCurve3::destroy(translation.curves);
    EffectCurve3::destroy(rotation.curves);
    EffectCurve3::destroy(scale.curves);
    EffectCurve2::destroy(renderer_common.uv.position_curves);
    EffectCurve2::destroy(renderer_common.uv.size_curves);
}

void EffectNode::set_effect(EffectData* effect) {
    effect_ = effect;
    // The whole subtree has to follow, because version, magnification and sound lookups all go
    // through effect_; a node left behind would keep asking the former effect.
    for (int32_t i = 0; i < children_.count; ++i) children_.as<EffectNode*>(i)->set_effect(effect);
}

int32_t EffectNode::version() const { return effect_ ? effect_->get_version() : 0; }
float EffectNode::magnification() const { return effect_ ? effect_->get_magnification() : 1.0f; }
// Files of versions 2 to 7 keep their lengths as stored; versions 0, 1 and 8 upward have them
// multiplied while loading.
bool EffectNode::magnifies() const { return version() >= 8 || version() < 2; }

EffectNode* EffectNode::create(EffectData* effect, EffectNode*, EffectReader& reader, int32_t depth) {
    // The type is only peeked at, since load() reads the same word again as the first field of the
    // record.
    const int32_t type = reader.peek_i32();
    // The depth limit bounds the recursion, so a damaged file cannot nest nodes until the stack
    // runs out. Failing the reader here makes the parents' loads fail as well.
    if (reader.failed() || !is_node_type(type) || depth > kEffectMaxNodeDepth) {
        reader.fail();
        return nullptr;
    }
    EffectNode* node = make_node(type, effect);
    if (!node->load(reader, effect ? effect->get_setting() : nullptr, depth)) {
        // Children that were already attached go with the node, so the caller has nothing to free.
        node->destroy();
        return nullptr;
    }
    return node;
}

bool EffectNode::load(EffectReader& reader, const EffectManagerSetting* setting, int32_t depth) {
    const int32_t type = reader.i32();
    // A root record has no parameter blocks: after its type comes the child count at once. The
    // values a normal node would read are set here instead.
    if (type == kEffectNodeRoot) {
        translation.kind = kEffectParamNone;
        rotation.kind = kEffectParamNone;
        scale.kind = kEffectParamNone;
        force.kind = 0;
        common.max_generation = 1;
        generation_location.kind = 0;
        draw_index = -1;
    } else if (!load_parameters(reader, setting)) {
        return false;
    }
    const int32_t n = reader.i32();
    // Every child record takes at least its type and its child count.
    if (!reader.check_count(n, 8)) return false;
    // Room for the children that cannot be had fails the read, as a cut file does.
    if (n > 0 && !children_.reserve(n)) {
        reader.fail();
        return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        EffectNode* child = create(effect_, this, reader, depth + 1);
        // The failed child has already destroyed itself in create(); those pushed earlier are
        // freed together with this node.
        if (!child) return false;
        children_.push(child);
    }
    return !reader.failed();
}

bool EffectNode::load_parameters(EffectReader& reader, const EffectManagerSetting* setting) {
    // The reads below follow the file order exactly. A version test that is wrong by one shifts
    // the fields that come after it, often without an error at that spot.
    const int32_t v = version();
    const float m = magnification();
    const bool magnify = magnifies();
    if (v >= 10) visible = reader.i32() != 0;
    // Older files do not store a draw index, and -1 stands in for it, as it does for the root.
    draw_index = v >= 13 ? reader.i32() : -1;

    if (v >= 9) {
        if (!reader.sized_block(&common, sizeof common)) return false;
    } else {
        // The 44-byte form: seven int32, the life range, then single interval and offset values.
        struct {
            int32_t words[7];
            EffectIntRange life;
            float interval;
            float offset;
        } old{};
        static_assert(sizeof old == 44);
        // The old form is filled with the current defaults first, so whatever the read leaves
        // untouched is copied back unchanged.
        std::memcpy(old.words, &common, sizeof old.words);
        old.life = common.life;
        old.interval = common.generation_interval.max;
        old.offset = common.generation_offset.max;
        if (!reader.sized_block(&old, sizeof old)) return false;
        std::memcpy(&common, old.words, sizeof old.words);
        common.life = old.life;
        // A single value becomes a range with equal ends: an interval of 3 is stored as {3, 3},
        // which lets later code treat both forms alike.
        common.generation_interval = {old.interval, old.interval};
        common.generation_offset = {old.offset, old.offset};
    }

    // Translation.
    translation.kind = reader.i32();
    switch (translation.kind) {
        case 0:
            if (!reader.sized_block(&translation.fixed, sizeof translation.fixed)) return false;
            // A translation of zero has no effect, so its kind becomes None; the mirroring step
            // further down then passes over it as well.
            if (translation.fixed.x == 0.0f && translation.fixed.y == 0.0f && translation.fixed.z == 0.0f)
                translation.kind = kEffectParamNone;
            else if (magnify)
                scale3(translation.fixed, m);
            break;
        case 1:
            if (!reader.sized_block(&translation.motion, sizeof translation.motion)) return false;
            if (magnify) {
                scale_range(translation.motion.value, m);
                scale_range(translation.motion.velocity, m);
                scale_range(translation.motion.acceleration, m);
            }
            break;
        case 2:
            if (!reader.sized_block(&translation.easing, sizeof translation.easing)) return false;
            // Only the two end points are lengths; the other easing values are left as read.
            if (magnify) {
                scale_range(translation.easing.start, m);
                scale_range(translation.easing.end, m);
            }
            break;
        case 3:
            // This word in front of the curves is read only to get past it; the rotation and scale
            // curves have one too.
            reader.i32();
            // The curves are attached to the node before they are read, so a failed read leaves
            // them to the destructor instead of leaking them.
            translation.curves = EffectCurve3::create();
            if (!translation.curves->read(reader)) return false;
            if (magnify)
                for (EffectCurve& c : translation.curves->curves) c.scale(m);
            break;
        default:
            break;
    }

    // Force.
    force.kind = reader.i32();
    if (force.kind == 0) {
        // Kind 0 still has a 16-byte block in the file, which must be consumed to keep the reader
        // in place.
        float ignored[4];
        if (!reader.sized_block(ignored, sizeof ignored)) return false;
    } else if (force.kind == 1 || force.kind == 2) {
        // Kind 1 stores three floats and kind 2 stores four.
        const size_t room = force.kind == 1 ? 12 : 16;
        if (!reader.sized_block(force.values, room)) return false;
        if (magnify)
            for (float& f : force.values) f *= m;
    }

    // Rotation.
    rotation.kind = reader.i32();
    // Rotation values are not lengths, so none of these cases applies the magnification.
    switch (rotation.kind) {
        case 0:
            if (!reader.sized_block(&rotation.fixed, sizeof rotation.fixed)) return false;
            if (rotation.fixed.x == 0.0f && rotation.fixed.y == 0.0f && rotation.fixed.z == 0.0f)
                rotation.kind = kEffectParamNone;
            break;
        case 1:
            if (!reader.sized_block(&rotation.motion, sizeof rotation.motion)) return false;
            break;
        case 2:
            if (!reader.sized_block(&rotation.easing, sizeof rotation.easing)) return false;
            break;
        case 3:
            if (!reader.sized_block(&rotation.axis_motion, sizeof rotation.axis_motion)) return false;
            break;
        case 4:
            if (!reader.sized_block(&rotation.axis_easing, sizeof rotation.axis_easing)) return false;
            break;
        case 5:
            reader.i32();
            rotation.curves = EffectCurve3::create();
            if (!rotation.curves->read(reader)) return false;
            break;
        default:
            break;
    }

    // Scale.
    scale.kind = reader.i32();
    switch (scale.kind) {
        case 0:
            if (!reader.sized_block(&scale.fixed, sizeof scale.fixed)) return false;
            // The neutral scale is 1 on each axis, where translation and rotation use 0.
            if (scale.fixed.x == 1.0f && scale.fixed.y == 1.0f && scale.fixed.z == 1.0f) scale.kind = kEffectParamNone;
            break;
        case 1:
            if (!reader.sized_block(&scale.motion, sizeof scale.motion)) return false;
            break;
        case 2:
            if (!reader.sized_block(&scale.easing, sizeof scale.easing)) return false;
            break;
        case 3:
            if (!reader.sized_block(&scale.uniform_motion, sizeof scale.uniform_motion)) return false;
            break;
        case 4:
            if (!reader.sized_block(&scale.uniform_easing, sizeof scale.uniform_easing)) return false;
            break;
        case 5:
            reader.i32();
            scale.curves = EffectCurve3::create();
            if (!scale.curves->read(reader)) return false;
            // Scale curves take 1 as their default, because a default of 0 would shrink the node
            // to nothing.
            scale.curves->set_default(1.0f);
            break;
        default:
            break;
    }

    // Generation location: fixed-size data without a size prefix.
    generation_rotates = reader.i32();
    EffectGenerationLocation& loc = generation_location;
    loc.kind = reader.i32();
    // The results of these reads are not tested one by one; the failed() check further down
    // catches them before mirroring starts.
    switch (loc.kind) {
        case 0:
            read_record(reader, &loc.point);
            if (magnify) scale_range(loc.point, m);
            break;
        case 1:
            read_record(reader, &loc.sphere);
            if (magnify) scale_range(loc.sphere.radius, m);
            break;
        case 2:
            read_record(reader, &loc.model);
            break;
        case 3:
            if (v >= 10) {
                read_record(reader, &loc.circle);
            } else {
                // Before version 10 the record ends after 32 bytes. They fill the front of the
                // struct, so the older fields have to stay first; the two newer ones get fixed
                // values.
                reader.bytes(&loc.circle, 32);
                loc.circle.axis = 2;
                loc.circle.angle_noise = {0.0f, 0.0f};
            }
            if (magnify) scale_range(loc.circle.radius, m);
            break;
        case 4:
            read_record(reader, &loc.line);
            if (magnify) {
                scale_range(loc.line.line_start, m);
                scale_range(loc.line.line_end, m);
                scale_range(loc.line.noise, m);
            }
            break;
        default:
            break;
    }

    if (v >= 12) {
        // No magnifies() test is needed here, because versions from 12 on always pass it.
        view_offset = reader.f32() * m;
        view_flag_a = reader.i32() > 0;
        view_flag_b = reader.i32() > 0;
        // Version 13 put these two words before the last float, so they cannot be moved behind it.
        if (v >= 13) {
            sort_mode = reader.i32();
            view_extra_int = reader.i32();
        }
        view_extra_float = reader.f32() * m;
    }
    if (reader.failed()) return false;

    // The other handedness: mirrored after magnification.
    if (setting && setting->coordinate_mode == 0) {
        switch (translation.kind) {
            case 0: translation.fixed.z = -translation.fixed.z; break;
            case 1:
                negate_z(translation.motion.value);
                negate_z(translation.motion.velocity);
                negate_z(translation.motion.acceleration);
                break;
            case 2:
                negate_z(translation.easing.start);
                negate_z(translation.easing.end);
                break;
            default: break;
        }
        switch (rotation.kind) {
            case 0: negate_xy(rotation.fixed); break;
            case 1:
                negate_xy(rotation.motion.value);
                negate_xy(rotation.motion.velocity);
                negate_xy(rotation.motion.acceleration);
                break;
            case 2:
                negate_xy(rotation.easing.start);
                negate_xy(rotation.easing.end);
                break;
            case 3: negate_z(rotation.axis_motion.axis); break;
            case 4: negate_z(rotation.axis_easing.axis); break;
            case 5:
                rotation.curves->curves[0].negate();
                rotation.curves->curves[1].negate();
                break;
            default: break;
        }
        if (loc.kind == 1) {
            negate(loc.sphere.angle_x);
            negate(loc.sphere.angle_y);
        }
    }

    // This has to come before the kind block, which from version 3 on copies the blend and texture
    // index out of renderer_common.
    if (v >= 3 && !load_renderer_common(reader)) return false;
    if (!load_kind_block(reader, setting)) return false;
    if (v >= 1) {
        sound.kind = reader.i32();
        // Other sound kinds have no further fields. In each pair below the file stores max before
        // min.
        if (sound.kind == 1) {
            sound.wave_index = reader.i32();
            sound.value_a.max = reader.f32();
            sound.value_a.min = reader.f32();
            sound.value_b.max = reader.f32();
            sound.value_b.min = reader.f32();
            sound.sound_mode = reader.i32();
            sound.value_c.max = reader.f32();
            sound.value_c.min = reader.f32();
            sound.distance = reader.f32();
            sound.delay.max = reader.i32();
            sound.delay.min = reader.i32();
        }
    }
    return !reader.failed();
}

bool EffectNode::load_renderer_common(EffectReader& reader) {
    const int32_t v = version();
    EffectRendererCommon& rc = renderer_common;
    rc.texture_index = reader.i32();
    rc.blend = reader.i32();
    rc.filter = reader.i32();
    rc.wrap = reader.i32();
    // Older files do not store the depth flags, so testing is switched on and writing off for
    // them.
    if (v >= 5) {
        rc.depth_test = reader.i32() != 0;
        rc.depth_write = reader.i32() != 0;
    } else {
        rc.depth_test = true;
        rc.depth_write = false;
    }
    for (EffectFade* fade : {&rc.fade_in, &rc.fade_out}) {
        fade->kind = reader.i32();
        // A fade of another kind is the kind word alone, so its length and easing stay at the
        // zeros set by the constructor.
        if (fade->kind == 1) {
            fade->frames = reader.f32();
            fade->easing.a = reader.f32();
            fade->easing.b = reader.f32();
            fade->easing.c = reader.f32();
            // A fade's length and easing that are not numbers are a damaged file.
            for (float v : {fade->frames, fade->easing.a, fade->easing.b, fade->easing.c})
                if (!std::isfinite(v)) reader.fail();
        }
    }
    EffectUv& uv = rc.uv;
    uv.kind = reader.i32();
    switch (uv.kind) {
        case 1:
            reader.bytes(uv.fixed, sizeof uv.fixed);
            break;
        case 2:
            // The first 32 bytes are common to all versions; the start cell range was added behind
            // them in version 10, and older files start at cell 0.
            reader.bytes(&uv.animation, 32);
            if (v >= 10) {
                uv.animation.start_cell.max = reader.i32();
                uv.animation.start_cell.min = reader.i32();
            } else {
                uv.animation.start_cell = {0, 0};
            }
            break;
        case 3:
            if (v >= 10) {
                read_record(reader, &uv.scroll);
            } else {
                // The old form has one value each for position, size and speed, 24 bytes in all;
                // each is doubled into a range whose ends are equal.
                EffectVec2 single[3];
                reader.bytes(single, sizeof single);
                uv.scroll.position = {single[0], single[0]};
                uv.scroll.size = {single[1], single[1]};
                uv.scroll.speed = {single[2], single[2]};
            }
            break;
        case 4:
            // Both curve sets are attached before reading for the same reason as the translation
            // curves: the destructor frees them if a read fails.
            uv.position_curves = EffectCurve2::create();
            if (!uv.position_curves->read(reader)) return false;
            uv.size_curves = EffectCurve2::create();
            if (!uv.size_curves->read(reader)) return false;
            break;
        default:
            break;
    }
    rc.colour_binding = v >= 10 ? reader.i32() : 0;
    // For older files distortion stays off and its intensity 0, as the constructor cleared them.
    if (v >= 9) {
        rc.distortion = reader.i32() > 0;
        rc.distortion_intensity = reader.f32();
    }
    return !reader.failed();
}

// For a node that draws nothing the block is these 4 bytes. The drawing kinds override this method
// and begin with the same skip.
bool EffectNode::load_kind_block(EffectReader& reader, const EffectManagerSetting*) { return reader.skip(4); }

void EffectNode::get_basic_render_params(EffectBasicRenderParams* out) const {
    // The values are matched by position, and depth_write comes before depth_test here, the
    // reverse of the file order; keep the list in step with the struct.
    const EffectRendererCommon& rc = renderer_common;
    *out = {rc.texture_index, rc.blend, rc.filter, rc.wrap, rc.depth_write, rc.depth_test, rc.distortion,
            rc.distortion_intensity};
}

void EffectNode::set_basic_render_params(const EffectBasicRenderParams& p) {
    EffectRendererCommon& rc = renderer_common;
    rc.texture_index = p.texture_index;
    rc.blend = p.blend;
    rc.filter = p.filter;
    rc.wrap = p.wrap;
    rc.depth_write = p.depth_write;
    rc.depth_test = p.depth_test;
    rc.distortion = p.distortion;
    rc.distortion_intensity = p.distortion_intensity;
}

float EffectNode::get_fade(const EffectInstance& instance) const { return get_fade(instance.age, instance.life); }

void EffectNode::play_sound(const EffectInstance& instance, EffectInstanceGlobal* play, EffectManager* manager) const {
    // The play serves both as the sound's owner and as the random source, so it is tested before
    // it is dereferenced.
    if (!play) return;
    play_sound(instance.position(), play, *play, manager);
}

void EffectNode::play_sound(const EffectVec3& position, EffectInstanceGlobal* play, EffectRandomSource& random,
                            EffectManagerInterface* manager) const {
    // Does not look at sound.kind. A node without a sound has wave_index 0 from the constructor,
    // which is also the first sound of the list, so call this only for nodes whose kind is 1.
    EffectSoundPlayer* player = manager ? manager->get_sound_player() : nullptr;
    if (!player || !effect_) return;
    // An index past the sound list names no sound: nothing starts.
    if (sound.wave_index < 0 || sound.wave_index >= effect_->get_sound_count()) return;
    EffectSoundRequest request;
    // The three draws come after all the early returns, so a sound that cannot start uses up no
    // random numbers. Reordering them would change the values a given random sequence yields.
    request.value_a = random.range(sound.value_a);
    request.value_b = random.range(sound.value_b);
    request.value_c = random.range(sound.value_c);
    request.sound = effect_->get_sound(sound.wave_index);
    request.mode_one = sound.sound_mode == 1;
    request.position = position;
    request.distance = sound.distance;
    player->play(play, request);
}

// ---- Kind blocks ----

EffectNodeSprite::EffectNodeSprite(EffectData* effect) : EffectNode(effect) { colour.init(); }

bool EffectNodeSprite::load_kind_block(EffectReader& reader, const EffectManagerSetting*) {
    const int32_t v = version();
    reader.skip(4);
    draw_order = reader.i32();
    // Before version 3 there was no shared renderer block, so blend is stored here, and
    // texture_index further down. Both are copied back into renderer_common, which keeps the two
    // places equal in each version.
    if (v < 3) {
        blend = reader.i32();
        renderer_common.blend = blend;
    } else {
        blend = renderer_common.blend;
    }
    billboard = reader.i32();
    if (!colour.read(reader, v, true)) return false;
    vertex_colour_kind = reader.i32();
    if (vertex_colour_kind == 1)
        for (uint32_t& c : vertex_colours) c = reader.u32();
    vertex_position_kind = reader.i32();
    // From version 8 on the corners are in the file even for kind 0. Older files of kind 0 have
    // none and get a square of side 1 around the origin. Both end up as kind 1, so later code has
    // one case to handle.
    if (vertex_position_kind == 1 || (vertex_position_kind == 0 && v >= 8)) {
        reader.bytes(vertex_positions, sizeof vertex_positions);
        vertex_position_kind = 1;
    } else if (vertex_position_kind == 0) {
        vertex_positions[0] = {-0.5f, -0.5f};
        vertex_positions[1] = {0.5f, -0.5f};
        vertex_positions[2] = {-0.5f, 0.5f};
        vertex_positions[3] = {0.5f, 0.5f};
        vertex_position_kind = 1;
    }
    if (v < 3) {
        texture_index = reader.i32();
        renderer_common.texture_index = texture_index;
    } else {
        texture_index = renderer_common.texture_index;
    }
    // This runs after the default corners are set, so they grow too: in a version 1 file with
    // magnification 2, the corner (-0.5, -0.5) becomes (-1, -1).
    if (vertex_position_kind == 1 && magnifies()) {
        const float m = magnification();
        for (EffectVec2& p : vertex_positions) {
            p.x *= m;
            p.y *= m;
        }
    }
    return !reader.failed();
}

EffectNodeRibbon::EffectNodeRibbon(EffectData* effect) : EffectNode(effect) { colour.init(); }

bool EffectNodeRibbon::load_kind_block(EffectReader& reader, const EffectManagerSetting*) {
    const int32_t v = version();
    reader.skip(4);
    // The stored field exists only before version 3; reading it in a later file would swallow the
    // view_aligned word.
    blend = v < 3 ? reader.i32() : renderer_common.blend;
    view_aligned = reader.i32();
    if (!colour.read(reader, v, false)) return false;
    vertex_colour_kind = reader.i32();
    if (vertex_colour_kind == 1) {
        left_colour = reader.u32();
        right_colour = reader.u32();
    }
    vertex_position_kind = reader.i32();
    // As with the sprite, kind 0 has values in the file from version 8 on and is then turned into
    // kind 1. In older files kind 0 has no offsets and keeps its kind.
    if (vertex_position_kind == 1 || (vertex_position_kind == 0 && v >= 8)) {
        left_offset = reader.f32();
        right_offset = reader.f32();
        vertex_position_kind = 1;
    }
    if (v >= 13) spline_division = reader.i32();
    texture_index = v < 3 ? reader.i32() : renderer_common.texture_index;
    // Both conditions matter: offsets are magnified only from version 8 on, and only when they
    // were read.
    if (v >= 8 && vertex_position_kind == 1) {
        left_offset *= magnification();
        right_offset *= magnification();
    }
    return !reader.failed();
}

namespace {

bool read_float_parameter(EffectReader& reader, EffectFloatParameter* p) {
    p->kind = reader.i32();
    // A kind outside 0 to 2 reads nothing and is not an error by itself; the kind is kept as
    // stored.
    switch (p->kind) {
        case 0: p->fixed = reader.f32(); break;
        case 1: read_record(reader, &p->random); break;
        case 2: read_record(reader, &p->easing); break;
        default: break;
    }
    return !reader.failed();
}

bool read_vec2_parameter(EffectReader& reader, EffectVec2Parameter* p) {
    p->kind = reader.i32();
    switch (p->kind) {
        case 0: read_record(reader, &p->fixed); break;
        case 1: read_record(reader, &p->motion); break;
        case 2: read_record(reader, &p->easing); break;
        default: break;
    }
    return !reader.failed();
}

template <class F>
void each_vec2(EffectVec2Parameter& p, F f) {
    // Visits both ends of each range, but only in the member that the kind selects, so scale() and
    // negate_y() share one list of what a kind holds.
    switch (p.kind) {
        case 0: f(p.fixed); break;
        case 1:
            for (EffectVec2Range* r : {&p.motion.value, &p.motion.velocity, &p.motion.acceleration}) {
                f(r->max);
                f(r->min);
            }
            break;
        case 2:
            for (EffectVec2Range* r : {&p.easing.start, &p.easing.end}) {
                f(r->max);
                f(r->min);
            }
            break;
        default: break;
    }
}

}  // namespace

void EffectVec2Parameter::scale(float factor) {
    each_vec2(*this, [factor](EffectVec2& v) {
        v.x *= factor;
        v.y *= factor;
    });
}

void EffectVec2Parameter::negate_y() {
    each_vec2(*this, [](EffectVec2& v) { v.y = -v.y; });
}

EffectNodeRing::EffectNodeRing(EffectData* effect) : EffectNode(effect) {
    edge1_colour.init();
    centre_colour.init();
    edge2_colour.init();
}

bool EffectNodeRing::load_kind_block(EffectReader& reader, const EffectManagerSetting* setting) {
    const int32_t v = version();
    reader.skip(4);
    draw_order = reader.i32();
    blend = v < 3 ? reader.i32() : renderer_common.blend;
    billboard = reader.i32();
    segments = reader.i32();
    // The || chain runs from left to right and stops at the first failure, so the order of the
    // calls is the file order: view angle, first edge, second edge, centre ratio.
    if (!read_float_parameter(reader, &view_angle) || !read_vec2_parameter(reader, &edge1) ||
        !read_vec2_parameter(reader, &edge2) || !read_float_parameter(reader, &centre_ratio))
        return false;
    for (EffectColourParameter* c : {&edge1_colour, &centre_colour, &edge2_colour})
        if (!c->read(reader, v, false)) return false;
    texture_index = v < 3 ? reader.i32() : renderer_common.texture_index;
    if (v >= 8) {
        edge1.scale(magnification());
        edge2.scale(magnification());
    }
    // The ring's edges have two components, and the second one is mirrored here. With
    // magnification 3, a fixed edge of (2, 0.5) becomes (6, 1.5) and then (6, -1.5).
    if (setting && setting->coordinate_mode == 0) {
        edge1.negate_y();
        edge2.negate_y();
    }
    return !reader.failed();
}

EffectNodeModel::EffectNodeModel(EffectData* effect) : EffectNode(effect) { colour.init(); }

int32_t EffectNodeModel::get_type() const { return return_5(); }

bool EffectNodeModel::load_kind_block(EffectReader& reader, const EffectManagerSetting*) {
    const int32_t v = version();
    reader.skip(4);
    // Version 7 added a second word to the start of the block, which is passed over like the
    // first.
    if (v >= 7) reader.skip(4);
    blend = renderer_common.blend;
    model_index = reader.i32();
    model_value_a = reader.i32();
    // For files before version 12 the member keeps its initial value.
    if (v >= 12) model_cull = reader.i32();
    model_flag = reader.i32() > 0;
    model_value_b = reader.i32();
    if (!colour.read(reader, v, true)) return false;
    return !reader.failed();
}

EffectNodeTrack::EffectNodeTrack(EffectData* effect) : EffectNode(effect) {
    for (EffectColourParameter& c : colours) c.init();
}

int32_t EffectNodeTrack::get_type() const { return return_6(); }

bool EffectNodeTrack::load_kind_block(EffectReader& reader, const EffectManagerSetting*) {
    const int32_t v = version();
    reader.skip(4);
    blend = renderer_common.blend;
    texture_index = renderer_common.texture_index;
    for (EffectTrackWidth* w : {&size_front, &size_middle, &size_back}) {
        w->kind = reader.i32();
        // Only kind 0 is followed by a value; for another kind the next word already belongs to
        // the next width or field.
        if (w->kind == 0) w->value = reader.f32();
    }
    if (v >= 13) spline_division = reader.i32();
    // File order left end, left middle, centre end, centre middle, right end, right middle.
    static constexpr int kSlots[6] = {0, 3, 1, 4, 2, 5};
    // Slots 0 to 2 hold the ends and 3 to 5 the middles, each in the order left, centre, right. So
    // the second colour in the file, the left middle, goes to colours[3].
    for (int slot : kSlots)
        if (!colours[slot].read(reader, v, true)) return false;
    // The widths are magnified only now, when the whole block has been read, and only from version
    // 8 on.
    if (v >= 8)
        for (EffectTrackWidth* w : {&size_front, &size_middle, &size_back}) w->value *= magnification();
    return !reader.failed();
}
