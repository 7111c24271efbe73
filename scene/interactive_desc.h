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
#include "script/binding/name_handle.h"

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

    // The description's option fields as its script class reaches them. They live beside the
    // 245-byte record (which keeps its words as they are); the colour groups are the four slot
    // sets of three RGB triples.
    static constexpr int32_t kListLength = 8;
    int32_t option_a = 0, style = 0, variant = 0, option_b = 0, option_c = 0, part = 0, option_d = 0, option_e = 0;
    int32_t level = 0;
    int32_t index_a = -1;
    int32_t index_b = -1;
    int32_t list_a[kListLength] = {};
    int32_t list_b[kListLength] = {};
    int32_t byte_value = 0;
    float block_a[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float block_b[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    // The default triple of each slot set, for slot indices of 3 or more.
    static constexpr uint8_t kSlotDefaults[4][3] = {{112, 112, 112}, {58, 63, 69}, {159, 159, 159}, {229, 229, 229}};
    // Slot index (0 to 2) of set 1 to 4, or the set's default for an index of 3 or more.
    const uint8_t* slot_ref(int32_t set, int32_t index) const {
        return index >= 0 && index < 3 ? colours[set - 1][index] : kSlotDefaults[set - 1];
    }
    // Copies the three bytes into slot index of set 1 to 4 when the index is below 3.
    void set_slot(int32_t set, int32_t index, const uint8_t bytes[3]) {
        if (index >= 0 && index < 3) std::memcpy(colours[set - 1][index], bytes, 3);
    }
    // Stores the low 8 bits of v, zero-extended.
    void set_byte_value(int32_t v) { byte_value = static_cast<int32_t>(static_cast<uint8_t>(v)); }
    int32_t state_code() const { return level * 2 + (index_b != -1 ? 1 : 0); }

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

// Names of the style, variant and part values of a description.
constexpr const char* kDescStyleNames[6] = {"plain", "striped", "hooped", "checked", "panelled", "faded"};
constexpr const char* kDescVariantNames[3] = {"home", "away", "alternate"};
constexpr const char* kDescPartNames[4] = {"shirt", "trousers", "cap", "pads"};

// The name composed from a style and a variant value ("<style>_<variant>"), a new reference; the
// empty name for values outside the tables.
inline NameHandle* interactive_compose_name(int32_t style, int32_t variant) {
    if (style < 0 || style >= 6 || variant < 0 || variant >= 3) return name_add_ref(StringPool::instance().empty());
    char text[32];
    const size_t a = std::strlen(kDescStyleNames[style]), b = std::strlen(kDescVariantNames[variant]);
    std::memcpy(text, kDescStyleNames[style], a);
    text[a] = '_';
    std::memcpy(text + a + 1, kDescVariantNames[variant], b);
    return StringPool::instance().intern(text, static_cast<uint32_t>(a + 1 + b));
}
// The name of a part value, a new reference (the empty name outside the table).
inline NameHandle* interactive_part_name(int32_t part) {
    if (part < 0 || part >= 4) return name_add_ref(StringPool::instance().empty());
    return StringPool::instance().intern(kDescPartNames[part]);
}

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
