#pragma once
// Clip tables and clip groups: read-only blobs that turn case-folded clip name hashes into clip
// records, the process-wide registry that finds the table holding a hash, clip references, the
// root-motion and steering reads of a clip record, and the nearest-key variant search.
#include <cstddef>
#include <cstdint>

#include "anim/clip_data.h"
#include "script/binding/name_handle.h"

// Clip names hash with 32-bit FNV-1a over the bytes, A-Z folded to a-z.
uint32_t clip_name_hash(const char* text);

// The constants of the clip format: direction codes turn into angles as code x scale - offset.
constexpr float kClipAngleScale = 6.28318530718f / 65536.0f;
constexpr float kClipAngleOffset = 3.14159265359f;
constexpr float kClipSpeedUnit = 0.1f;   // speed codes are tenths of a unit per second
constexpr float kClipTurnUnit = 1.0f;    // the steering turn is in radians

struct ClipInstance {
    float time_mark;
    uint16_t direction_a;
    uint16_t direction_b;
    uint8_t speed_a;
    uint8_t speed_b;
    uint8_t reserved10[6];
    const ClipData* data;
    uint8_t reserved24[8];

    // (-sin t, cos t) with t = code x scale - offset.
    static void direction_of(uint16_t code, float out[2]);
    void direction_a_vector(float out[2]) const { direction_of(direction_a, out); }
    void direction_b_vector(float out[2]) const { direction_of(direction_b, out); }
    // The planar root displacement between two times, times scale; the heading change in *heading
    // when it is not null.
    void root_motion_delta(float from, float to, float scale, float out[2], float* heading) const;
    // The planar vector turned into the clip's root frame at `time`, by direction B and by the
    // turn that remains after the time mark.
    void steer_delta(float time, const float vector[2], float turn, float rate, float out[2]) const;
};
static_assert(sizeof(ClipInstance) == 32 && offsetof(ClipInstance, speed_a) == 8 && offsetof(ClipInstance, data) == 16);

struct ClipPair {
    uint32_t hash;  // 0: unused
    int32_t record;
};

// A view of a clip table blob. Offsets are from the blob start.
struct ClipTable {
    uint8_t reserved[12];
    uint32_t slot_count;
    int32_t pairs_offset;
    int32_t records_offset;
    int32_t names_offset;

    // Checks the header, the pair and record arrays and every name against the blob size, once
    // when the bytes come in. The record count is the name area's count.
    static bool check(const void* blob, size_t size);

    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(this); }
    const ClipPair* pairs() const { return reinterpret_cast<const ClipPair*>(bytes() + pairs_offset); }
    ClipInstance* records() const { return reinterpret_cast<ClipInstance*>(const_cast<unsigned char*>(bytes()) + records_offset); }
    int32_t record_count() const { return *reinterpret_cast<const int32_t*>(bytes() + names_offset); }
    // The record's name, or null for an index outside the records.
    const char* name_of(int32_t index) const;
    const ClipInstance* record(int32_t index) const {
        return index >= 0 && index < record_count() ? records() + index : nullptr;
    }

    // The pair slot of the hash (searched from hash mod N to the end, then from 0), or -1.
    int32_t find_pair(uint32_t hash) const;
    // The record index of the name, or -1; the record copied into *out when found.
    int32_t find_by_name(const char* name, ClipInstance* out) const;
    void set_clip_data(uint32_t hash, const ClipData* data) const;
};
static_assert(offsetof(ClipTable, slot_count) == 12 && offsetof(ClipTable, names_offset) == 24);

// The holder that owns a table's place in the registry.
struct ClipTableHolder {
    void* interface = nullptr;
    const ClipTable* table = nullptr;
    NameHandle* name = nullptr;
    ~ClipTableHolder();
};

// The registry from clip hash to table: 87,381 slots of 16 bytes in static storage, at most 65,536
// entries, empty key -1, the integer-map probing rule.
namespace ClipTableRegistry {
constexpr int32_t kLimit = 65536;
constexpr int32_t kCapacity = 87381;
struct Entry {
    int32_t key;
    int32_t reserved;
    const ClipTable* table;
};
static_assert(sizeof(Entry) == 16);
const ClipTable* find(uint32_t hash);
void add_table(const ClipTable* table);
// Erases the table's hashes that still point at this table; a later table that took over a
// shared hash keeps it.
void remove_table(const ClipTable* table);
void replace(ClipTableHolder* holder, const ClipTable* table);
int32_t count();
// Empties the registry (tests).
void clear();
}  // namespace ClipTableRegistry

struct ClipRef {
    uint32_t hash;
    int16_t index;
    uint8_t reserved[2];

    // "#index name (0xhash)"; the name is the registry's, the placeholder when the registry does
    // not hold the hash, and empty for hash 0. The caller owns the returned name.
    NameHandle* describe() const;
    const char* name() const;
};
static_assert(sizeof(ClipRef) == 8);
constexpr const char* kUnknownClipName = "<unknown clip>";

// A group: byte 5 the has-variants flag, bytes 6-7 the variant count, 20-byte variants from byte 8.
struct ClipVariant {
    uint8_t reserved0[4];
    int16_t key;
    uint8_t reserved6[4];
    uint16_t clip;  // low 15 bits: the clip index
    uint8_t reserved12[8];
    int32_t clip_index() const { return clip & 0x7FFF; }
};
static_assert(sizeof(ClipVariant) == 20 && offsetof(ClipVariant, key) == 4 && offsetof(ClipVariant, clip) == 10);

struct ClipCandidate {
    const ClipVariant* variant;
    uint8_t reserved8[8];
    ClipInstance record;
    uint16_t clip_index;
    uint8_t zero[14];
};
static_assert(sizeof(ClipCandidate) == 64);

struct ClipCandidateList {
    int32_t count;
    int32_t capacity;
    uint8_t reserved[8];
    ClipCandidate* items() { return reinterpret_cast<ClipCandidate*>(reinterpret_cast<unsigned char*>(this) + 16); }
};

struct ClipGroup {
    uint8_t reserved0[5];
    uint8_t has_variants;
    int16_t variant_count;
    const ClipVariant* variants() const {
        return reinterpret_cast<const ClipVariant*>(reinterpret_cast<const unsigned char*>(this) + 8);
    }
    // Appends every variant whose key is nearest to x (the earliest wins ties when choosing the
    // key); the clip index is the low 15 bits. Records outside the table are skipped.
    void collect_nearest(const ClipTable* table, float x, ClipCandidateList* list) const;
};

struct ClipGroupTable {
    uint8_t reserved[4];
    int32_t count;
    int32_t hashes_offset;
    int32_t groups_offset;

    static bool check(const void* blob, size_t size);
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(this); }
    int32_t position_of(uint32_t hash) const;
    const ClipGroup* group_at(int32_t position) const;
    // -1 when absent; the group's position for a negative variant or a group without variants;
    // else the clip index of variant (variant mod count). A group flagged with variants but
    // holding none is absent.
    int32_t find_variant(uint32_t hash, int32_t variant) const;
    int32_t find_variant_by_name(const char* name, int32_t variant) const {
        return find_variant(clip_name_hash(name), variant);
    }
    const ClipGroup* group_by_name(const char* name) const { return group_at(position_of(clip_name_hash(name))); }
    // The same lookup under the name other modules use for the table of name variants.
    int32_t resolve(uint32_t hash, int32_t variant) const { return find_variant(hash, variant); }
};
// The table of lower-case name hashes with variants, as the animation control code names it.
using NameVariantTable = ClipGroupTable;

// Binary search for an unsigned key at the start of records of `stride` bytes, sorted ascending.
int32_t binary_search_stride(const void* records, int32_t count, uint32_t key, int32_t stride);

struct LuaBoundClass;
extern LuaBoundClass g_clip_group_table_class;
extern LuaBoundClass g_clip_group_index_class;
