#pragma once
// A placed item of a setup graph and its 46-byte big-endian record:
//   0   id (32-bit signed)        4   item kind
//   5   rotation x, y, z, w       21  translation x, y, z (32-bit floats)
//   33  value                     34, 37, 40, 43  triples a to d (three bytes each)
// Not stored: `active`, the scale (reads back as 1), the translation's w (reads back as 0) and
// `flag`. Scripts name the fields item_id (unsigned), type, frame, variant, triple_0 to triple_3,
// flag_a and flag_b; the table form (push_table, from_table) uses those names too. A triple is copied only when its three bytes are all present; otherwise it is cleared
// and the position does not move over it.
#include <cstdint>
#include <cstring>

#include "game/records/graphs/be_codec.h"
#include "script/binding/transforms.h"

struct LuaStackRef;

struct SetupItem {
    static constexpr uint32_t kEncodedSize = 46;
    static constexpr uint8_t kKindCount = 28;  // kinds 0 to 27; 28 means none
    static constexpr uint8_t kNoKind = 28;

    uint8_t active;
    int32_t id;
    uint8_t item_kind;
    QuatTransform transform;
    uint8_t value;
    uint8_t triple_a[3];
    uint8_t triple_b[3];
    uint8_t triple_c[3];
    uint8_t triple_d[3];
    uint8_t flag;

    // Where new items stand until the placement code moves them.
    static constexpr float kDefaultTranslation[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    SetupItem() { init(); }

    // Colour k (the four triples a to d) from three bytes; a source that is the colour itself
    // copies nothing.
    static void set_colour(uint8_t (&dest)[3], const uint8_t* colour) {
        if (colour != dest) std::memmove(dest, colour, 3);  // a source may lie inside the item
    }
    static void set_colour_0(SetupItem& item, const uint8_t* colour) { set_colour(item.triple_a, colour); }
    static void set_colour_1(SetupItem& item, const uint8_t* colour) { set_colour(item.triple_b, colour); }
    static void set_colour_2(SetupItem& item, const uint8_t* colour) { set_colour(item.triple_c, colour); }
    static void set_colour_3(SetupItem& item, const uint8_t* colour) { set_colour(item.triple_d, colour); }
    // The defaults: active, no kind, zero rotation, the default translation, scale 1.
    void init() {
        active = 1;
        id = 0;
        item_kind = kNoKind;
        transform = QuatTransform::identity();
        for (int k = 0; k < 4; ++k) {
            transform.rotation[k] = 0.0f;
            transform.translation[k] = kDefaultTranslation[k];
        }
        value = 0;
        std::memset(triple_a, 0, 3);
        std::memset(triple_b, 0, 3);
        std::memset(triple_c, 0, 3);
        std::memset(triple_d, 0, 3);
        flag = 0;
    }
    // Copies every member the placement and the copies carry.
    void copy_from(const SetupItem& src) {
        active = src.active;
        id = src.id;
        item_kind = src.item_kind;
        std::memcpy(transform.rotation, src.transform.rotation, sizeof transform.rotation);
        std::memcpy(transform.translation, src.transform.translation, sizeof transform.translation);
        std::memcpy(transform.scale, src.transform.scale, sizeof transform.scale);
        value = src.value;
        std::memcpy(triple_a, src.triple_a, 3);
        std::memcpy(triple_b, src.triple_b, 3);
        std::memcpy(triple_c, src.triple_c, 3);
        std::memcpy(triple_d, src.triple_d, 3);
        flag = src.flag;
    }
    uint8_t* triple(int32_t i) { return i == 0 ? triple_a : i == 1 ? triple_b : i == 2 ? triple_c : triple_d; }
    const uint8_t* triple(int32_t i) const { return const_cast<SetupItem*>(this)->triple(i); }

    // A new table describing the item on the global script state (left on its stack, with the
    // four triple tables); `out` names the state and the table's absolute index.
    LuaStackRef push_table(LuaStackRef& out) const;
    // Triples, item_id, type and flag_a from a table of that shape; a missing triple or component
    // or a value of the wrong type is a script error. variant and flag_b are kept.
    void from_table(const LuaStackRef& table);

    uint32_t encode_be(uint8_t* buffer, uint32_t at) const {
        at = be::put_i32(buffer, at, id);
        at = be::put8(buffer, at, item_kind);
        for (int k = 0; k < 4; ++k) at = be::put_float(buffer, at, transform.rotation[k]);
        for (int k = 0; k < 3; ++k) at = be::put_float(buffer, at, transform.translation[k]);
        at = be::put8(buffer, at, value);
        for (int t = 0; t < 4; ++t) at = be::put_bytes(buffer, at, triple(t), 3);
        return at;
    }
    uint32_t decode_be(const RecordBlob& blob, uint32_t at) {
        id = be::get_i32(blob, at);
        item_kind = be::get8(blob, at);
        for (int k = 0; k < 4; ++k) transform.rotation[k] = be::get_float(blob, at);
        for (int k = 0; k < 3; ++k) transform.translation[k] = be::get_float(blob, at);
        transform.translation[3] = 0.0f;
        transform.set_uniform_scale(1.0f);
        value = be::get8(blob, at);
        for (int t = 0; t < 4; ++t) be::get_bytes(blob, at, triple(t), 3);
        return at;
    }
};
