#pragma once
// Two levels between 0 and a maximum, stored as quantiser buckets, that grow at rates set by how
// a rotated reference vector points along a direction, with the highest levels reached; and the
// per-frame record an engine object writes into a frame stream and reads back.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "script/binding/name_handle.h"
#include "script/modules/quantized_grid.h"

inline constexpr float kLevelGap = 40.0f;  // G
inline constexpr float kLevelMax = 100.0f;  // M
inline constexpr float kLevelStart1 = 0.2f, kLevelRate1 = 50.0f;  // A1, B1
inline constexpr float kLevelStart2 = 0.6f, kLevelRate2 = 100.0f;  // A2, B2
inline constexpr float kLevelReference[3] = {0.0f, 0.0f, 1.0f};
inline constexpr ValueQuantizer kLevelQuantizer1{0.0f, kLevelMax, 0.5f, 0};
inline constexpr ValueQuantizer kLevelQuantizer2{0.0f, kLevelMax, 0.25f, 0};

struct QuantisedLevels {
    int32_t reserved;  // 128
    int64_t current[2];
    int64_t peak[2];

    void construct();
    void reset();
    void set(float v1, float v2);
    void advance(const float rotation[4], const float direction[3], float x);
    void values(float out[2]) const;
    void peak_values(float out[2]) const;
};
static_assert(sizeof(QuantisedLevels) == 40 && offsetof(QuantisedLevels, current) == 8);

// Initialises a copy of the levels' layout held inside another record (the live match record
// keeps one): the leading int32 becomes 128 and everything after it, both bucket pairs, zero.
struct Capacity128Header {
    static void init(void* record) {
        auto* bytes = static_cast<unsigned char*>(record);
        const int32_t capacity = 128;
        std::memcpy(bytes, &capacity, sizeof capacity);
        std::memset(bytes + sizeof capacity, 0, sizeof(QuantisedLevels) - sizeof capacity);
    }
};

// The start-up table of the seven kind codes: interned, pinned names and their case-folded
// FNV-1a hashes, built once under the runtime's one-time guard.
struct NameKeyRecord {
    NameHandle* name;
    int32_t hash;
};
inline constexpr int32_t kNameKeyCount = 7;
const NameKeyRecord* name_key_table();
// The index of the first record with this hash; 0 for hash 0 or no match.
int32_t name_key_index(int32_t hash);

inline constexpr size_t kFrameRecordBytes = 23;

struct FrameStream {
    unsigned char* bytes;
    size_t size;
    size_t position;
};

// State bytes of entities (a component table in its least form).
struct FrameStateTable {
    uint8_t present[128];
    uint8_t state[128];
};

struct FrameOwner {
    uint8_t mode;
    uint8_t* display_mode;  // the owner's display part's copy, or null
};

// The record read back: 48 bytes with the entity defaulting to 128 and the mode to 1.
struct FrameRecordRead {
    int32_t kind_index;
    uint8_t state;
    float vector[4];
    uint8_t entity;
    uint8_t mode;
    uint8_t spare[19];
};
static_assert(sizeof(FrameRecordRead) == 48);

class FrameRecorder {
public:
    virtual ~FrameRecorder() = default;
    // Writes the 23-byte record at the stream's position and advances it; false (nothing
    // written) when the stream has no room.
    virtual bool write_record(FrameStream& stream) const;
    // Reads one record from each stream (a stream without a whole record reads the defaults)
    // and applies the first one's mode byte.
    virtual void read_records(FrameStream& previous, FrameStream& next);

    int32_t kind_hash = 0;  // folded name hash of the object's kind
    const FrameStateTable* states = nullptr;
    uint8_t owner_entity = 128;
    float vector[4] = {};
    uint8_t mode = 1;
    FrameOwner* owner = nullptr;
};

FrameRecordRead read_frame_record(FrameStream& stream);

struct LuaBoundClass;
extern LuaBoundClass g_quantised_levels_class;
