#pragma once
// The two records a group of interactive objects is saved with: the description of one slot of
// the group's ring of twenty (InteractiveObjectDesc) and the group's placement (InteractiveLayout),
// with their big-endian byte forms and the value names of the description's enumerations.
//
// Description record, 245 bytes, big-endian (floats as their IEEE-754 bit patterns):
//   0 version (written 5)            1 mode   5 kind   9 variant   13 attachment_kind
//   17 fitting_kind   21 finish_kind   25 fitting_style   29 key_number_a   33 part_count
//   37 part_variant[3]   49 part_variant_b[3]   61 link_index   65 attachment_variant
//   69 param_d   73 param_e   77 param_b   81 param_a
//   85, 94, 103, 112 colour sets 0 to 3 (three RGB colours each)
//   121, 149, 177 transforms 0 to 2 (rotation x, y, z, w; position x, y, z)
//   205 slot_index   209 key_number_b   213 step_count   217 step_offset xyz   229 base_offset xyz
//   241 extra_kind (from version 4)
// Layout record, 28 bytes: the transform's rotation and position.
//
// Readers never read past the buffer: a 4-byte value that does not fit reads as 0 and still
// advances; a colour set that does not fit whole becomes zero and does not advance.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/records/graphs/be_codec.h"
#include "script/binding/transforms.h"

struct LuaTableRef;

// Value names of the description's enumerations, written once: the name tables that compose part
// keys and the script enumerations are both expanded from these lists.
#define INTERACTIVE_DESC_MODE_VALUES(X) X(0, "none") X(1, "stepped")
#define INTERACTIVE_DESC_KIND_VALUES(X) \
    X(0, "none") X(1, "fence") X(2, "stand") X(3, "terrace") X(4, "tier") X(5, "deck")
#define INTERACTIVE_DESC_VARIANT_VALUES(X) X(0, "main") X(1, "side") X(2, "end")
#define INTERACTIVE_DESC_EXTRA_VALUES(X) X(0, "none") X(1, "lamp") X(2, "board")
#define INTERACTIVE_DESC_ATTACHMENT_VALUES(X) \
    X(0, "none") X(1, "roof") X(2, "canopy") X(3, "screen") X(4, "sign")
#define INTERACTIVE_DESC_FITTING_VALUES(X) X(0, "none") X(1, "rail") X(2, "seat") X(3, "bench")
#define INTERACTIVE_DESC_FINISH_VALUES(X) X(0, "plain") X(1, "painted") X(2, "brick") X(3, "glass")

namespace desc_names {
#define INTERACTIVE_DESC_TEXT(value, text) text,
inline constexpr const char* kMode[] = {INTERACTIVE_DESC_MODE_VALUES(INTERACTIVE_DESC_TEXT)};
inline constexpr const char* kKind[] = {INTERACTIVE_DESC_KIND_VALUES(INTERACTIVE_DESC_TEXT)};
inline constexpr const char* kVariant[] = {INTERACTIVE_DESC_VARIANT_VALUES(INTERACTIVE_DESC_TEXT)};
inline constexpr const char* kExtra[] = {INTERACTIVE_DESC_EXTRA_VALUES(INTERACTIVE_DESC_TEXT)};
inline constexpr const char* kAttachment[] = {INTERACTIVE_DESC_ATTACHMENT_VALUES(INTERACTIVE_DESC_TEXT)};
inline constexpr const char* kFitting[] = {INTERACTIVE_DESC_FITTING_VALUES(INTERACTIVE_DESC_TEXT)};
inline constexpr const char* kFinish[] = {INTERACTIVE_DESC_FINISH_VALUES(INTERACTIVE_DESC_TEXT)};
#undef INTERACTIVE_DESC_TEXT

// Entry i of a table; the empty text for a value outside it (values read from saved records are
// not checked on the way in).
template <size_t N>
inline const char* at(const char* const (&table)[N], int32_t i) {
    return i >= 0 && static_cast<size_t>(i) < N ? table[i] : "";
}
}  // namespace desc_names

inline const char* desc_mode_name(int32_t i) { return desc_names::at(desc_names::kMode, i); }
inline const char* desc_kind_name(int32_t i) { return desc_names::at(desc_names::kKind, i); }
inline const char* desc_variant_name(int32_t i) { return desc_names::at(desc_names::kVariant, i); }
inline const char* desc_extra_name(int32_t i) { return desc_names::at(desc_names::kExtra, i); }
inline const char* attachment_kind_name(int32_t i) { return desc_names::at(desc_names::kAttachment, i); }
inline const char* fitting_kind_name(int32_t i) { return desc_names::at(desc_names::kFitting, i); }
inline const char* desc_finish_name(int32_t i) { return desc_names::at(desc_names::kFinish, i); }

namespace be {
// Rotation x, y, z, w and position x, y, z.
inline uint32_t put_transform(uint8_t* buffer, uint32_t at, const QuatTransform& t) {
    for (int k = 0; k < 4; ++k) at = put_float(buffer, at, t.rotation[k]);
    for (int k = 0; k < 3; ++k) at = put_float(buffer, at, t.translation[k]);
    return at;
}
// Reads rotation and position; the scale is the identity's and the position's w is 0.
inline void get_transform(const RecordBlob& blob, uint32_t& at, QuatTransform& t) {
    for (int k = 0; k < 4; ++k) t.rotation[k] = get_float(blob, at);
    for (int k = 0; k < 3; ++k) t.translation[k] = get_float(blob, at);
    t.translation[3] = 0.0f;
    t.set_uniform_scale(1.0f);
}
inline uint32_t put_vec3(uint8_t* buffer, uint32_t at, const float v[4]) {
    for (int k = 0; k < 3; ++k) at = put_float(buffer, at, v[k]);
    return at;
}
inline void get_vec3(const RecordBlob& blob, uint32_t& at, float v[4]) {
    for (int k = 0; k < 3; ++k) v[k] = get_float(blob, at);
    v[3] = 0.0f;
}
constexpr uint32_t kTransformBytes = 28;
}  // namespace be

struct InteractiveObjectDesc {
    static constexpr uint32_t kEncodedSize = 245;
    static constexpr uint32_t kEncodedSizeV3 = 241;
    static constexpr uint8_t kVersion = 5;
    static constexpr int32_t kStoredIntCount = 21;  // mode to param_a, in byte order
    static constexpr int32_t kSetCount = 4;
    static constexpr int32_t kSlotCount = 20;
    // The start colour of each set; also what `colour` answers for an index outside 0 to 2.
    static constexpr uint8_t kSetStart[kSetCount][3] = {{112, 112, 112}, {58, 63, 69}, {159, 159, 159}, {229, 229, 229}};
    // Colour 0 of set 3 in records saved before version 5.
    static constexpr uint8_t kOldInstanceColour[3] = {5, 155, 155};

    uint8_t dirty[4] = {0, 0, 0, 0};
    float aux_offset[4] = {0, 0, 0, 0};
    float step_offset[4] = {0, 0, 0, 0};
    float base_offset[4] = {0, 0, 0, 0};
    int32_t part_count = 1;
    int32_t mode = 0;
    int32_t kind = 0;
    int32_t variant = 0;
    int32_t extra_kind = 0;
    int32_t attachment_kind = 0;
    int32_t finish_kind = 0;
    int32_t fitting_kind = 2;
    int32_t fitting_style = 0;
    int32_t key_number_b = 100;
    int32_t key_number_a = -1;
    int32_t link_index = -1;
    int32_t attachment_variant = 0;
    int32_t param_a = 0;
    int32_t param_b = 0;
    int32_t param_c = 0;
    int32_t param_index = 0;
    int32_t param_d = 0;
    int32_t param_e = 0;
    int32_t part_variant[3] = {0, 0, 0};
    int32_t part_variant_b[3] = {0, 0, 0};
    uint8_t colour_sets[kSetCount][3][3] = {{{112, 112, 112}, {112, 112, 112}, {112, 112, 112}},
                                            {{58, 63, 69}, {58, 63, 69}, {58, 63, 69}},
                                            {{159, 159, 159}, {159, 159, 159}, {159, 159, 159}},
                                            {{229, 229, 229}, {229, 229, 229}, {229, 229, 229}}};
    // A script-held value of 0 to 255, not part of the byte form; it sits in the four bytes the
    // transforms' alignment leaves after the colour sets, so the record's size and offsets stay.
    int32_t byte_value = 0;
    QuatTransform transforms[3] = {QuatTransform::identity(), QuatTransform::identity(), QuatTransform::identity()};
    int32_t step_count = 0;
    int32_t slot_index = 0;

    // The 21 integers of bytes 1 to 84, by their position in the byte form.
    int32_t& stored_int(int32_t i) {
        switch (i) {
            case 0: return mode;
            case 1: return kind;
            case 2: return variant;
            case 3: return attachment_kind;
            case 4: return fitting_kind;
            case 5: return finish_kind;
            case 6: return fitting_style;
            case 7: return key_number_a;
            case 8: return part_count;
            case 9: case 10: case 11: return part_variant[i - 9];
            case 12: case 13: case 14: return part_variant_b[i - 12];
            case 15: return link_index;
            case 16: return attachment_variant;
            case 17: return param_d;
            case 18: return param_e;
            case 19: return param_b;
            default: return param_a;
        }
    }
    int32_t stored_int(int32_t i) const { return const_cast<InteractiveObjectDesc*>(this)->stored_int(i); }

    // Accessors of the record's script class (plain reads and writes).
    void set_key_number_a(int32_t v) { key_number_a = v; }
    void set_part_count(int32_t v) { part_count = v; }
    void set_link_index(int32_t v) { link_index = v; }
    // Keeps the low 8 bits (300 stores 44, -1 stores 255).
    void set_byte_value(int32_t v) { byte_value = static_cast<int32_t>(static_cast<uint8_t>(v)); }
    // The level is the part count (the "l" number of part keys grows with it); the state code is
    // twice the level, plus 1 when the record links to another slot.
    int32_t level() const { return part_count; }
    void set_level(int32_t v) { part_count = v; }
    int32_t state_code() const { return part_count * 2 + (link_index != -1 ? 1 : 0); }
    int32_t part_variant_at(int32_t i) const { return part_variant[i]; }
    void set_part_variant_at(int32_t i, int32_t v) { part_variant[i] = v; }
    int32_t part_variant_b_at(int32_t i) const { return part_variant_b[i]; }
    void set_part_variant_b_at(int32_t i, int32_t v) { part_variant_b[i] = v; }
    // Colour i (0 to 2) of a set, or the set's start colour for any other index.
    const uint8_t* colour(int32_t set, int32_t i) const { return i >= 0 && i < 3 ? colour_sets[set][i] : kSetStart[set]; }
    void set_colour(int32_t set, int32_t i, uint8_t red, uint8_t green, uint8_t blue) {
        if (i < 0 || i >= 3) return;
        colour_sets[set][i][0] = red;
        colour_sets[set][i][1] = green;
        colour_sets[set][i][2] = blue;
    }
    static void get_position(const InteractiveObjectDesc& d, float out[4]) { std::memcpy(out, d.transforms[0].translation, 16); }
    static void get_rotation(const InteractiveObjectDesc& d, float out[4]) { std::memcpy(out, d.transforms[0].rotation, 16); }

    // Nested script tables on the main script state (scene/script/desc_tables.cpp): the plain
    // writer, the variant with the composed fitting name in place of fitting_style and param_e,
    // and the reader (scene/script/desc_tables.cpp documents the keys).
    static void to_script_table(const InteractiveObjectDesc& desc, LuaTableRef& out);
    static void to_script_table_with_fitting_name(const InteractiveObjectDesc& desc, LuaTableRef& out);
    static void from_script_table(InteractiveObjectDesc& desc, const LuaTableRef& table);

    uint32_t write_be(uint8_t* buffer, uint32_t at) const {
        at = be::put8(buffer, at, kVersion);
        for (int32_t i = 0; i < kStoredIntCount; ++i) at = be::put_i32(buffer, at, stored_int(i));
        at = be::put_bytes(buffer, at, colour_sets, sizeof colour_sets);
        for (const QuatTransform& t : transforms) at = be::put_transform(buffer, at, t);
        at = be::put_i32(buffer, at, slot_index);
        at = be::put_i32(buffer, at, key_number_b);
        at = be::put_i32(buffer, at, step_count);
        at = be::put_vec3(buffer, at, step_offset);
        at = be::put_vec3(buffer, at, base_offset);
        return be::put_i32(buffer, at, extra_kind);
    }
    // Versions above 5 read like 5; before 4 there is no extra_kind; before 5 colour 0 of set 3
    // is the old instance colour.
    uint32_t read_be(const RecordBlob& blob, uint32_t at) {
        const uint8_t version = be::get8(blob, at);
        for (int32_t i = 0; i < kStoredIntCount; ++i) stored_int(i) = be::get_i32(blob, at);
        for (auto& set : colour_sets) be::get_bytes(blob, at, set, sizeof set);
        if (version < 5) std::memcpy(colour_sets[3][0], kOldInstanceColour, 3);
        for (QuatTransform& t : transforms) be::get_transform(blob, at, t);
        slot_index = be::get_i32(blob, at);
        key_number_b = be::get_i32(blob, at);
        step_count = be::get_i32(blob, at);
        be::get_vec3(blob, at, step_offset);
        be::get_vec3(blob, at, base_offset);
        if (version >= 4) extra_kind = be::get_i32(blob, at);
        return at;
    }
};
// byte_value fills alignment padding: the transforms and everything after them keep their offsets.
static_assert(offsetof(InteractiveObjectDesc, byte_value) == offsetof(InteractiveObjectDesc, colour_sets) + 36 &&
                  offsetof(InteractiveObjectDesc, transforms) == offsetof(InteractiveObjectDesc, byte_value) + 4 &&
                  offsetof(InteractiveObjectDesc, transforms) == 192 && sizeof(InteractiveObjectDesc) == 352,
              "description record layout");
static_assert(1 + 4 * InteractiveObjectDesc::kStoredIntCount + 36 + 3 * be::kTransformBytes + 4 * 3 + 24 + 4 ==
                  InteractiveObjectDesc::kEncodedSize,
              "description record size");

// A group's placement: a flag, four small settings, a rectangle by its half extents and corners,
// and one transform.
struct InteractiveLayout {
    static constexpr uint32_t kEncodedSize = 28;
    // Turns the half-angle atan2(q.y, q.w) into the angle of the turn about the vertical axis.
    static constexpr float kHalfAngleToAngle = 2.0f;

    uint8_t enabled = 1;
    uint8_t setting_a = 8;
    uint8_t setting_b = 0;
    uint8_t setting_c = 0;
    uint8_t setting_d = 0;
    float half_width = 21.9f;
    float half_depth = 13.75f;
    float corners[4][2] = {{-21.9f, 13.75f}, {21.9f, 13.75f}, {21.9f, -13.75f}, {-21.9f, -13.75f}};
    QuatTransform transform = QuatTransform::identity();

    void set_setting_a(int32_t v) { setting_a = static_cast<uint8_t>(v); }
    void set_setting_b(int32_t v) { setting_b = static_cast<uint8_t>(v); }
    void set_setting_c(int32_t v) { setting_c = static_cast<uint8_t>(v); }
    void set_setting_d(int32_t v) { setting_d = static_cast<uint8_t>(v); }
    void position(float out[4]) const { std::memcpy(out, transform.translation, 16); }
    void rotation(float out[4]) const { std::memcpy(out, transform.rotation, 16); }

    // The four corners placed in the world: turned about the layout's position by its heading.
    void world_corners(float out[4][2]) const {
        const float* q = transform.rotation;
        const float* t = transform.translation;
        const float theta = -(std::atan2(q[1], q[3]) * kHalfAngleToAngle);
        const float c = std::cos(theta), s = std::sin(theta);
        for (int k = 0; k < 4; ++k) {
            const float x = (corners[k][0] + t[0]) - t[0], z = (corners[k][1] + t[2]) - t[2];
            out[k][0] = t[0] + x * c - z * s;
            out[k][1] = t[2] + z * c + x * s;
        }
    }

    uint32_t write_be(uint8_t* buffer, uint32_t at) const { return be::put_transform(buffer, at, transform); }
    uint32_t read_be(const RecordBlob& blob, uint32_t at) {
        be::get_transform(blob, at, transform);
        return at;
    }
};
