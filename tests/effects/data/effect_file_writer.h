/*
 * Turns an in-memory description into the bytes of an effect file, so tests can hand a reader a
 * chosen version or a damaged file. A FileDesc holds the header values, five path lists and a root
 * NodeDesc; nodes own their children and use CurveDesc and ColourDesc for values that come in
 * several forms. write_effect_file puts down the header and passes the root to write_node, which
 * walks the tree depth first, with one ByteWriter collecting the output. Fields carry no names or
 * offsets, so the order of the calls is the format, and moving one shifts what follows.
 */
#pragma once
// A test-only writer of effect files: every version from 0 on, every node and parameter kind.
// It writes what a description holds, gated by the description's version the way the format
// lays records out; corrupted copies are made by editing the description or the bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "effects/data/effect_node.h"
#include "effects/data/effect_types.h"

namespace effect_test {

// Values are appended as they lie in memory: the host's byte order becomes the file's, and no
// alignment is added between them.
class ByteWriter {
public:
    std::vector<uint8_t> bytes;

    void raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void i32(int32_t v) { raw(&v, 4); }
    void u32(uint32_t v) { raw(&v, 4); }
    void f32(float v) { raw(&v, 4); }
    void u8(uint8_t v) { raw(&v, 1); }
    template <class T>
    void record(const T& v) {
        // The struct's memory layout, padding included, is what lands in the file, so reordering
        // or widening a field of a record type changes the output.
        raw(&v, sizeof v);
    }
    // A size-prefixed block of the record's bytes.
    template <class T>
    void sized(const T& v, int32_t size = static_cast<int32_t>(sizeof(T))) {
        i32(size);
        raw(&v, sizeof v);
    }
};

// The default keys lie one step apart: length 10 and step 5 call for keys at frames 0, 5 and 10,
// hence three. Nothing here ties keys to length and step, so a test that changes one decides
// itself whether the rest should agree.
struct CurveDesc {
    int32_t pre_mode = 0;
    int32_t post_mode = 0;
    float offset_max = 0.0f;
    float offset_min = 0.0f;
    int32_t start_frame = 0;
    int32_t length = 10;
    int32_t step = 5;
    std::vector<float> keys = {0.0f, 10.0f, 20.0f};
    // The marker is -1000 rather than -1 or 0 so that those counts can themselves be written as
    // bad input.
    int32_t key_count_override = -1000;  // written instead of keys.size() when not -1000

    // Eight 4-byte words come first, then the keys: 32 + 3 * 4 = 44 bytes with the defaults.
    void write(ByteWriter& w) const {
        w.i32(pre_mode);
        w.i32(post_mode);
        w.f32(offset_max);
        w.f32(offset_min);
        w.i32(start_frame);
        w.i32(length);
        w.i32(step);
        // An override replaces the count word alone. With three keys and an override of 5, the
        // file claims 5 keys but still holds 12 bytes of them.
        w.i32(key_count_override != -1000 ? key_count_override : static_cast<int32_t>(keys.size()));
        for (float k : keys) w.f32(k);
    }
};

// The kind selects which group of fields is written, and the other groups are ignored. A test can
// therefore switch kind without filling in anything else.
struct ColourDesc {
    int32_t kind = 0;
    uint32_t fixed = 0x80402010u;
    uint8_t random_mode = 1;
    // Ranges hold the maximum first and the minimum second, and they are written in that order.
    EffectColourRange random = {0xFFFFFFFFu, 0x01020304u};
    uint8_t start_mode = 0;
    uint8_t end_mode = 1;
    EffectColourRange start = {0x11111111u, 0x22222222u};
    EffectColourRange end = {0x33333333u, 0x44444444u};
    EffectEasing easing = {1.0f, 2.0f, 3.0f};
    CurveDesc curves[4];

    void write(ByteWriter& w, int32_t version) const {
        w.i32(kind);
        switch (kind) {
            case 0: w.u32(fixed); break;
            case 1:
                // From version 4 on a mode byte and a zero byte precede the pair, so 10 bytes
                // follow the kind word instead of 8.
                if (version >= 4) w.u8(random_mode), w.u8(0);
                w.u32(random.max), w.u32(random.min);
                break;
            case 2:
                if (version >= 4) w.u8(start_mode), w.u8(0);
                w.u32(start.max), w.u32(start.min);
                // The second mode byte belongs directly before the end pair, not beside the first
                // one, so the two ranges are not adjacent from version 4 on.
                if (version >= 4) w.u8(end_mode), w.u8(0);
                w.u32(end.max), w.u32(end.min);
                w.record(easing);
                break;
            case 3:
                for (const CurveDesc& c : curves) c.write(w);
                break;
            // An unknown kind leaves just its own word in the file, with no payload after it.
            default: break;
        }
    }
};

// Payloads for all the kinds are present at once, and each kind field decides which one write_node
// emits. The defaults give a complete node, so a test sets only what it is about.
struct NodeDesc {
    int32_t type = kEffectNodeNoDraw;
    int32_t visible = 1;
    int32_t draw_index = -1;
    // Seven 32-bit values and three pairs make 28 + 24 = 52 bytes, the size stated from version 9
    // on.
    EffectNodeCommon common = {3, 1, 0, 2, 1, 0, 1, {30, 20}, {4.0f, 2.0f}, {6.0f, 5.0f}};
    // A negative value means no override; 0 already counts as one.
    int32_t common_size_override = -1;  // a size word other than the format's

    int32_t translation_kind = 0;
    EffectVec3 translation_fixed = {1.0f, 2.0f, 3.0f};
    EffectVec3Motion translation_motion = {{{1, 2, 3}, {4, 5, 6}}, {{7, 8, 9}, {10, 11, 12}}, {{13, 14, 15}, {16, 17, 18}}};
    EffectVec3Easing translation_easing = {{{1, 2, 3}, {4, 5, 6}}, {{7, 8, 9}, {10, 11, 12}}, {0.5f, 0.25f, 0.125f}};
    CurveDesc translation_curves[3];

    int32_t force_kind = 1;
    float force[4] = {0.0f, -9.0f, 1.0f, 4.0f};

    int32_t rotation_kind = 0;
    EffectVec3 rotation_fixed = {0.1f, 0.2f, 0.3f};
    EffectVec3Motion rotation_motion = {{{1, 2, 3}, {4, 5, 6}}, {{1, 1, 1}, {2, 2, 2}}, {{0, 0, 0}, {0, 0, 0}}};
    EffectVec3Easing rotation_easing = {{{1, 2, 3}, {4, 5, 6}}, {{7, 8, 9}, {1, 1, 1}}, {0, 0, 1}};
    EffectAxisMotion rotation_axis_motion = {{{0, 0, 1}, {0, 1, 0}}, {1, 0}, {2, 1}, {3, 2}};
    EffectAxisEasing rotation_axis_easing = {{{0, 0, 1}, {1, 0, 0}}, {1, 0}, {2, 1}, {0, 0, 1}};
    CurveDesc rotation_curves[3];

    int32_t scale_kind = 0;
    EffectVec3 scale_fixed = {2.0f, 2.0f, 2.0f};
    EffectVec3Motion scale_motion = {{{1, 1, 1}, {1, 1, 1}}, {{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}};
    EffectVec3Easing scale_easing = {{{1, 1, 1}, {1, 1, 1}}, {{2, 2, 2}, {2, 2, 2}}, {0, 0, 1}};
    EffectFloatMotion scale_uniform_motion = {{1, 1}, {0.5f, 0.25f}, {0, 0}};
    EffectFloatEasing scale_uniform_easing = {{1, 1}, {3, 2}, {0, 0, 1}};
    CurveDesc scale_curves[3];

    int32_t generation_rotates = 1;
    int32_t location_kind = 0;
    EffectVec3Range location_point = {{1, 2, 3}, {-1, -2, -3}};
    EffectSphereLocation location_sphere = {{5, 4}, {0.5f, 0.25f}, {1.5f, 1.25f}};
    EffectModelLocation location_model = {0, 1};
    EffectCircleLocation location_circle = {8, {3, 2}, {0, 0}, {6, 6}, 1, 1, {0.5f, 0.25f}};
    EffectLineLocation location_line = {4, {{0, 0, 0}, {1, 1, 1}}, {{5, 5, 5}, {6, 6, 6}}, {0.5f, 0.5f}, 1};

    float view_offset = 1.5f;
    int32_t view_flag_a = 1;
    int32_t view_flag_b = 0;
    int32_t sort_mode = 2;
    int32_t view_extra_int = 77;
    float view_extra_float = 2.5f;

    // Renderer common block (version 3 on).
    int32_t texture_index = 1;
    int32_t blend = 2;
    int32_t filter = 1;
    int32_t wrap = 1;
    int32_t depth_test = 0;
    int32_t depth_write = 1;
    int32_t fade_in_kind = 1;
    float fade_in_frames = 10.0f;
    EffectEasing fade_in_easing = {0, 0, 1};
    int32_t fade_out_kind = 1;
    float fade_out_frames = 10.0f;
    EffectEasing fade_out_easing = {0, 0, 1};
    int32_t uv_kind = 2;
    float uv_fixed[4] = {0.0f, 0.0f, 0.5f, 0.5f};
    EffectUvAnimation uv_animation = {0, 0, 0.25f, 0.25f, 2, 4, 4, 1, {3, 1}};
    EffectUvScroll uv_scroll = {{{0, 0}, {1, 1}}, {{1, 1}, {1, 1}}, {{0.5f, 0}, {0.25f, 0}}};
    CurveDesc uv_curves[4];
    int32_t colour_binding = 2;
    int32_t distortion = 1;
    float distortion_intensity = 0.75f;

    // Kind blocks.
    int32_t draw_order = 1;
    // These two go out only below version 3, where the renderer block with blend and texture_index
    // does not exist. Their values 3 and 2 differ from the 2 and 1 there, so a reader that mixes
    // up the sources gives a visibly different result.
    int32_t kind_blend = 3;          // the blend of version 1 and 2 kind blocks
    int32_t kind_texture_index = 2;  // their texture index
    int32_t billboard = 1;
    ColourDesc colour;
    int32_t vertex_colour_kind = 1;
    uint32_t vertex_colours[4] = {1, 2, 3, 4};
    int32_t vertex_position_kind = 1;
    EffectVec2 vertex_positions[4] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    int32_t view_aligned = 1;
    uint32_t ribbon_colours[2] = {5, 6};
    float ribbon_offsets[2] = {-2.0f, 2.0f};
    int32_t spline_division = 4;
    int32_t segments = 16;
    EffectFloatParameter view_angle = {0, 360.0f, {0, 0}, {}};
    EffectVec2Parameter edge1 = {1, {0, 0}, {{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}, {{9, 10}, {11, 12}}}, {}};
    EffectVec2Parameter edge2 = {0, {2.0f, 0.5f}, {}, {}};
    EffectFloatParameter centre_ratio = {1, 0, {0.75f, 0.25f}, {}};
    ColourDesc ring_colours[3];
    int32_t model_index = 0;
    int32_t model_value_a = 7;
    int32_t model_cull = 1;
    int32_t model_flag = 1;
    int32_t model_value_b = 9;
    // Only kind 0 is followed by a value, so the third entry is written as its kind word alone and
    // the three take 8 + 8 + 4 = 20 bytes.
    EffectTrackWidth track_sizes[3] = {{0, 1.0f}, {0, 2.0f}, {1, 0.0f}};
    ColourDesc track_colours[6];  // file order

    int32_t sound_kind = 1;
    int32_t wave_index = 0;
    EffectFloatRange sound_a = {1, 0.5f};
    EffectFloatRange sound_b = {2, 1};
    int32_t sound_mode = 1;
    EffectFloatRange sound_c = {3, 2};
    float sound_distance = 40.0f;
    EffectIntRange sound_delay = {5, 2};

    // Children are held by value: copying a node copies its subtree, and changing a node after it
    // was pushed does not alter the stored copy.
    std::vector<NodeDesc> children;
    int32_t child_count_override = -1000;
};

struct FileDesc {
    int32_t magic = kEffectFileMagic;
    int32_t version = kEffectNewestVersion;
    std::vector<std::u16string> lists[5];  // colour, secondary, distortion, sounds, models
    // This count and the next are written as set, not counted from the tree, so editing the
    // children does not update them.
    int32_t node_count = 5;
    int32_t back_node_count = 2;
    float magnification = 2.0f;
    int32_t random_seed = 1234;
    int32_t culling_shape = 1;
    float culling[4] = {10.0f, 1.0f, 2.0f, 3.0f};  // radius, centre
    // A plain NodeDesc starts as a no-draw node. The root needs its own type because write_node
    // gives that type no fields besides the type word and the children.
    NodeDesc root = [] {
        NodeDesc r;
        r.type = kEffectNodeRoot;
        return r;
    }();
};

// Each path is preceded by its length in 16-bit units with the terminator counted.
// "sound/boom.wav" has 14 characters, so 15 is written, then 28 bytes of text and 2 of terminator.
inline void write_path_list(ByteWriter& w, const std::vector<std::u16string>& list) {
    w.i32(static_cast<int32_t>(list.size()));
    for (const std::u16string& path : list) {
        w.i32(static_cast<int32_t>(path.size() + 1));
        w.raw(path.data(), path.size() * 2);
        w.raw(u"\0", 2);
    }
}

// The kind word is followed by the one member it names; for a kind outside 0 to 2 nothing follows.
inline void write_float_parameter(ByteWriter& w, const EffectFloatParameter& p) {
    w.i32(p.kind);
    if (p.kind == 0) w.f32(p.fixed);
    if (p.kind == 1) w.record(p.random);
    if (p.kind == 2) w.record(p.easing);
}

inline void write_vec2_parameter(ByteWriter& w, const EffectVec2Parameter& p) {
    w.i32(p.kind);
    if (p.kind == 0) w.record(p.fixed);
    if (p.kind == 1) w.record(p.motion);
    if (p.kind == 2) w.record(p.easing);
}

// Writes one node and then, by recursion, its subtree. The version v is passed down unchanged, and
// each version test must stay at its place in the sequence, because a reader finds a field only by
// having consumed those before it.
inline void write_node(ByteWriter& w, const NodeDesc& n, int32_t v) {
    w.i32(n.type);
    if (n.type != kEffectNodeRoot) {
        if (v >= 10) w.i32(n.visible);
        if (v >= 13) w.i32(n.draw_index);
        const int32_t common_size = v >= 9 ? 52 : 44;
        // The stated size can be made wrong on purpose. A smaller one does not shorten the record,
        // so the reader is told less than what is there; a larger one is padded below.
        const int32_t stated = n.common_size_override >= 0 ? n.common_size_override : common_size;
        if (v >= 9) {
            w.sized(n.common, stated);
        } else {
            w.i32(stated);
            // Before version 9 the last two pairs shrink to their maximum. The first 36 bytes are
            // the seven integers and the first pair, and two floats bring the total to 36 + 4 + 4
            // = 44.
            w.raw(&n.common, 36);
            w.f32(n.common.generation_interval.max);
            w.f32(n.common.generation_offset.max);
        }
        // A longer stated size comes with that many bytes, so the rest of the record stays in place.
        for (int32_t i = common_size; i < stated; ++i) w.u8(0);
        w.i32(n.translation_kind);
        switch (n.translation_kind) {
            case 0: w.sized(n.translation_fixed); break;
            case 1: w.sized(n.translation_motion); break;
            case 2: w.sized(n.translation_easing); break;
            case 3:
                // Curves vary in length, so a zero stands where the other kinds have their size
                // word.
                w.i32(0);
                for (const CurveDesc& c : n.translation_curves) c.write(w);
                break;
            default: break;
        }
        w.i32(n.force_kind);
        if (n.force_kind == 0) w.sized(n.force);
        // Kind 1 uses just the first three floats and states 12, while kinds 0 and 2 write all
        // four and state 16.
        if (n.force_kind == 1) w.i32(12), w.raw(n.force, 12);
        if (n.force_kind == 2) w.sized(n.force);
        w.i32(n.rotation_kind);
        switch (n.rotation_kind) {
            case 0: w.sized(n.rotation_fixed); break;
            case 1: w.sized(n.rotation_motion); break;
            case 2: w.sized(n.rotation_easing); break;
            case 3: w.sized(n.rotation_axis_motion); break;
            case 4: w.sized(n.rotation_axis_easing); break;
            case 5:
                w.i32(0);
                for (const CurveDesc& c : n.rotation_curves) c.write(w);
                break;
            default: break;
        }
        w.i32(n.scale_kind);
        switch (n.scale_kind) {
            case 0: w.sized(n.scale_fixed); break;
            case 1: w.sized(n.scale_motion); break;
            case 2: w.sized(n.scale_easing); break;
            case 3: w.sized(n.scale_uniform_motion); break;
            case 4: w.sized(n.scale_uniform_easing); break;
            case 5:
                w.i32(0);
                for (const CurveDesc& c : n.scale_curves) c.write(w);
                break;
            default: break;
        }
        w.i32(n.generation_rotates);
        w.i32(n.location_kind);
        // Unlike the translation, rotation and scale blocks, locations have no size word, so the
        // kind and version alone determine how many bytes follow.
        switch (n.location_kind) {
            case 0: w.record(n.location_point); break;
            case 1: w.record(n.location_sphere); break;
            case 2: w.record(n.location_model); break;
            // The shorter form ends after the first integer that follows the three pairs: 4 + 24 +
            // 4 = 32 bytes. Version 10 adds the last integer and the last pair, 12 bytes more.
            case 3: w.raw(&n.location_circle, v >= 10 ? 44 : 32); break;
            case 4: w.record(n.location_line); break;
            default: break;
        }
        if (v >= 12) {
            w.f32(n.view_offset);
            w.i32(n.view_flag_a);
            w.i32(n.view_flag_b);
            // Version 13 inserts its two words before the final float instead of appending them,
            // so a version 12 block is not a prefix of a version 13 one.
            if (v >= 13) w.i32(n.sort_mode), w.i32(n.view_extra_int);
            w.f32(n.view_extra_float);
        }
        if (v >= 3) {
            w.i32(n.texture_index);
            w.i32(n.blend);
            w.i32(n.filter);
            w.i32(n.wrap);
            if (v >= 5) w.i32(n.depth_test), w.i32(n.depth_write);
            w.i32(n.fade_in_kind);
            // Frames and easing are present for kind 1 alone; with another kind the next field
            // follows the kind word at once.
            if (n.fade_in_kind == 1) w.f32(n.fade_in_frames), w.record(n.fade_in_easing);
            w.i32(n.fade_out_kind);
            if (n.fade_out_kind == 1) w.f32(n.fade_out_frames), w.record(n.fade_out_easing);
            w.i32(n.uv_kind);
            switch (n.uv_kind) {
                case 1: w.raw(n.uv_fixed, 16); break;
                // The last pair, 8 bytes, exists only from version 10 on.
                case 2: w.raw(&n.uv_animation, v >= 10 ? 40 : 32); break;
                case 3:
                    if (v >= 10) {
                        w.record(n.uv_scroll);
                    } else {
                        // Older versions have no random spread here, so only the three maxima are
                        // written: 24 bytes instead of 48.
                        w.record(n.uv_scroll.position.max);
                        w.record(n.uv_scroll.size.max);
                        w.record(n.uv_scroll.speed.max);
                    }
                    break;
                case 4:
                    for (const CurveDesc& c : n.uv_curves) c.write(w);
                    break;
                default: break;
            }
            // The word added in version 10 comes ahead of the two added in version 9, so the order
            // does not follow the version numbers.
            if (v >= 10) w.i32(n.colour_binding);
            if (v >= 9) w.i32(n.distortion), w.f32(n.distortion_intensity);
        }
        w.i32(0);  // the skipped word of every kind block
        switch (n.type) {
            case kEffectNodeSprite:
                w.i32(n.draw_order);
                // Versions 0 to 2 have no renderer block, so the blend travels here and the
                // texture index closes the block. Sprites, ribbons and rings do this; models and
                // tracks have no such words.
                if (v < 3) w.i32(n.kind_blend);
                w.i32(n.billboard);
                n.colour.write(w, v);
                w.i32(n.vertex_colour_kind);
                if (n.vertex_colour_kind == 1) w.raw(n.vertex_colours, 16);
                w.i32(n.vertex_position_kind);
                // Kind 0 changes meaning at version 8: from there on it carries the four positions
                // just as kind 1 does, while earlier it has no payload.
                if (n.vertex_position_kind == 1 || (n.vertex_position_kind == 0 && v >= 8))
                    w.raw(n.vertex_positions, 32);
                if (v < 3) w.i32(n.kind_texture_index);
                break;
            case kEffectNodeRibbon:
                if (v < 3) w.i32(n.kind_blend);
                w.i32(n.view_aligned);
                n.colour.write(w, v);
                w.i32(n.vertex_colour_kind);
                if (n.vertex_colour_kind == 1) w.raw(n.ribbon_colours, 8);
                w.i32(n.vertex_position_kind);
                if (n.vertex_position_kind == 1 || (n.vertex_position_kind == 0 && v >= 8))
                    w.raw(n.ribbon_offsets, 8);
                if (v >= 13) w.i32(n.spline_division);
                if (v < 3) w.i32(n.kind_texture_index);
                break;
            case kEffectNodeRing:
                w.i32(n.draw_order);
                if (v < 3) w.i32(n.kind_blend);
                w.i32(n.billboard);
                w.i32(n.segments);
                write_float_parameter(w, n.view_angle);
                write_vec2_parameter(w, n.edge1);
                write_vec2_parameter(w, n.edge2);
                write_float_parameter(w, n.centre_ratio);
                for (const ColourDesc& c : n.ring_colours) c.write(w, v);
                if (v < 3) w.i32(n.kind_texture_index);
                break;
            case kEffectNodeModel:
                // The extra zero word appears from version 7 on, ahead of the model index.
                if (v >= 7) w.i32(0);
                w.i32(n.model_index);
                w.i32(n.model_value_a);
                if (v >= 12) w.i32(n.model_cull);
                w.i32(n.model_flag);
                w.i32(n.model_value_b);
                n.colour.write(w, v);
                break;
            case kEffectNodeTrack:
                for (const EffectTrackWidth& s : n.track_sizes) {
                    w.i32(s.kind);
                    if (s.kind == 0) w.f32(s.value);
                }
                if (v >= 13) w.i32(n.spline_division);
                for (const ColourDesc& c : n.track_colours) c.write(w, v);
                break;
            default: break;
        }
        // Sound comes after the kind block, for no-draw nodes too, and is absent in version 0.
        if (v >= 1) {
            w.i32(n.sound_kind);
            if (n.sound_kind == 1) {
                w.i32(n.wave_index);
                w.record(n.sound_a);
                w.record(n.sound_b);
                w.i32(n.sound_mode);
                w.record(n.sound_c);
                w.f32(n.sound_distance);
                w.record(n.sound_delay);
            }
        }
    }
    // The root rejoins here, since it has a child count like the rest. An override changes the
    // count word only; the real children are still written after it.
    w.i32(n.child_count_override != -1000 ? n.child_count_override : static_cast<int32_t>(n.children.size()));
    for (const NodeDesc& c : n.children) write_node(w, c, v);
}

// Header fields are gated one by one, and the lists do not follow their version order: lists 1 and
// 2 (version 9) stand before list 3 (version 1) and list 4 (version 6). A list that the version
// lacks is left out entirely, without even a zero count.
inline std::vector<uint8_t> write_effect_file(const FileDesc& f) {
    ByteWriter w;
    const int32_t v = f.version;
    w.i32(f.magic);
    w.i32(v);
    write_path_list(w, f.lists[0]);
    if (v >= 9) write_path_list(w, f.lists[1]), write_path_list(w, f.lists[2]);
    if (v >= 1) write_path_list(w, f.lists[3]);
    if (v >= 6) write_path_list(w, f.lists[4]);
    if (v >= 13) w.i32(f.node_count), w.i32(f.back_node_count);
    if (v >= 2) w.f32(f.magnification);
    if (v >= 11) w.i32(f.random_seed);
    if (v >= 9) {
        w.i32(f.culling_shape);
        // Radius and centre follow shape 1 only, as 16 bytes.
        if (f.culling_shape == 1) w.raw(f.culling, 16);
    }
    write_node(w, f.root, v);
    return w.bytes;
}

// A node of each drawing kind and a no-draw node holding a sprite, with every list filled.
inline FileDesc full_file(int32_t version) {
    FileDesc f;
    f.version = version;
    f.lists[0] = {u"Texture/Spark.png", u"Texture/Smoke.png"};
    f.lists[1] = {u"Texture/Glow.png"};
    f.lists[2] = {u"Texture/Wave.png"};
    f.lists[3] = {u"sound/boom.wav"};
    f.lists[4] = {u"model/rock.mdl"};
    for (int32_t type : {kEffectNodeSprite, kEffectNodeRibbon, kEffectNodeRing, kEffectNodeModel, kEffectNodeTrack}) {
        NodeDesc n;
        n.type = type;
        // The index is taken before the push, so the five drawing nodes get 0 to 4, in line with
        // the default node_count of 5. The holder and its inner sprite keep -1.
        n.draw_index = static_cast<int32_t>(f.root.children.size());
        f.root.children.push_back(n);
    }
    // The holder and the inner sprite use kinds the five nodes above leave at their defaults:
    // motion, axis motion, uniform scale and a circle here, curves and a line below.
    NodeDesc holder;
    holder.type = kEffectNodeNoDraw;
    holder.translation_kind = 1;
    holder.rotation_kind = 3;
    holder.scale_kind = 3;
    holder.location_kind = 3;
    NodeDesc inner;
    inner.type = kEffectNodeSprite;
    inner.translation_kind = 3;
    inner.rotation_kind = 5;
    inner.scale_kind = 5;
    inner.location_kind = 4;
    inner.uv_kind = 4;
    inner.colour.kind = 3;
    // Pushing copies, so the inner sprite has to be complete before it goes into the holder, and
    // the holder before it goes into the root.
    holder.children.push_back(inner);
    f.root.children.push_back(holder);
    return f;
}

}  // namespace effect_test
