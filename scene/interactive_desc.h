#pragma once
// The records of interactive 3-D objects that setup graphs carry: the description of one object
// slot (written and read as a 245-byte big-endian record) and a group's layout rectangle (its
// transform written and read as 28 bytes), and the editor's group templates.
//
// Description record, big-endian:
//   0        record kind (written as the member holds it, 5 for new records; read back as stored)
//   1-84     twenty-one 32-bit words
//   85-120   four 9-byte codes: twelve RGB colour triples in four groups of three
//   121-204  three transforms: rotation x, y, z, w, translation x, y, z as 32-bit floats
//   205-208  the slot index
//   209-244  nine further 32-bit words
// A transform's scale reads back as 1 and the translation's fourth component as 0.
#include <cstdint>
#include <cstring>

#include "game/state/transforms.h"
#include "scene/be_codec.h"

namespace be {
inline uint32_t put_transform(uint8_t* buffer, uint32_t at, const QuatTransform& t) {
    for (int k = 0; k < 4; ++k) at = put_float(buffer, at, t.rotation[k]);
    for (int k = 0; k < 3; ++k) at = put_float(buffer, at, t.translation[k]);
    return at;
}
// Reads rotation and translation; scale 1, translation w 0.
inline void get_transform(const RecordBlob& blob, uint32_t& at, QuatTransform& t) {
    for (int k = 0; k < 4; ++k) t.rotation[k] = get_float(blob, at);
    for (int k = 0; k < 3; ++k) t.translation[k] = get_float(blob, at);
    t.translation[3] = 0.0f;
    t.scale = 1.0f;
    t.pad[0] = t.pad[1] = t.pad[2] = 0.0f;
}
constexpr uint32_t kTransformBytes = 28;
}  // namespace be

struct InteractiveObjectDesc {
    static constexpr uint32_t kEncodedSize = 245;
    static constexpr int32_t kWordCount = 21;
    static constexpr int32_t kMoreWordCount = 9;
    // Word positions of the members the setup scene reads.
    enum Word : int32_t {
        kKind = 0,
        kStyle,
        kSubPartCount,
        kVariantFlag,
        kVariantValue,
        kCompositeCount,
        kCountA,
        kCountB,
        kFourthPart,
        kNeighbourKind,
        kNeighbourVariant,
        kNeighbourValue,
        kMarker,
        kMarkerNumber,
        kModeA,
        kModeB,
    };

    uint8_t record_kind = 5;
    int32_t words[kWordCount] = {};
    uint8_t colours[4][3][3] = {};  // four groups of three RGB triples
    QuatTransform transforms[3] = {QuatTransform::identity(), QuatTransform::identity(), QuatTransform::identity()};
    int32_t slot_index = 0;
    int32_t more[kMoreWordCount] = {};

    int32_t word(Word w) const { return words[w]; }

    uint32_t write_be(uint8_t* buffer, uint32_t at) const {
        at = be::put8(buffer, at, record_kind);
        for (int32_t w : words) at = be::put_i32(buffer, at, w);
        at = be::put_bytes(buffer, at, colours, sizeof colours);
        for (const QuatTransform& t : transforms) at = be::put_transform(buffer, at, t);
        at = be::put_i32(buffer, at, slot_index);
        for (int32_t w : more) at = be::put_i32(buffer, at, w);
        return at;
    }
    // Every field is a scalar (the colour bytes too), so a read always advances 245 bytes.
    uint32_t read_be(const RecordBlob& blob, uint32_t at) {
        record_kind = be::get8(blob, at);
        for (int32_t& w : words) w = be::get_i32(blob, at);
        for (auto& group : colours)
            for (auto& triple : group)
                for (uint8_t& c : triple) c = be::get8(blob, at);
        for (QuatTransform& t : transforms) be::get_transform(blob, at, t);
        slot_index = be::get_i32(blob, at);
        for (int32_t& w : more) w = be::get_i32(blob, at);
        return at;
    }
};
static_assert(1 + 4 * InteractiveObjectDesc::kWordCount + 36 + 3 * be::kTransformBytes + 4 +
                      4 * InteractiveObjectDesc::kMoreWordCount ==
                  InteractiveObjectDesc::kEncodedSize,
              "description record size");

// A group's layout rectangle and its transform (identity by default).
struct InteractiveLayout {
    static constexpr uint32_t kEncodedSize = 28;

    float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    QuatTransform transform = QuatTransform::identity();

    uint32_t write_be(uint8_t* buffer, uint32_t at) const { return be::put_transform(buffer, at, transform); }
    uint32_t read_be(const RecordBlob& blob, uint32_t at) {
        be::get_transform(blob, at, transform);
        return at;
    }
};

// A named template of the interactive-object editor: two choice bytes and description records,
// each carrying the slot index it belongs at.
struct GroupTemplate {
    const char* name;
    uint8_t choice_a;
    uint8_t choice_b;
    const InteractiveObjectDesc* records;
    int32_t record_count;
};
