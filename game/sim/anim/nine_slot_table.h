#pragma once
// Named groups of nine rigid transforms in a read-only table blob. The blob's header holds the
// offset of its name directory at byte 8, the offset of the default row at byte 16 and the row
// offsets from byte 20; the directory is {int32 count; uint32 hash[count]} and row i belongs to
// hash i. A row is an array of slots, nine per group. Every read is checked against the blob's
// size: a slot that does not lie wholly inside it reads as none.
#include <cstddef>
#include <cstdint>

struct alignas(16) SlotTransform {
    float rotation[4];     // x y z w
    float translation[4];
};
static_assert(sizeof(SlotTransform) == 32 && offsetof(SlotTransform, translation) == 16);

inline constexpr float kNineSlotSumScale = 1.0f / 9.0f;  // the group sum becomes the group mean
inline constexpr int32_t kNineSlotGroupSize = 9;

// Plain 32-bit FNV-1a over the name's bytes, each sign-extended, no case folding; null hashes as
// the empty name.
uint32_t nine_slot_name_hash(const char* name);

struct DelaunayLookup2D;

struct NineSlotTable {
    const unsigned char* bytes = nullptr;
    size_t size = 0;

    // True when the name's hash is in the directory.
    bool contains(const char* name) const;
    // Offset of the row of the first matching hash, else of the default row; 0 when the header,
    // the directory or the row's offset does not lie inside the blob.
    uint32_t row_offset(const char* name) const;
    // Slot `index` of the name's row, or null when it is not inside the blob.
    const SlotTransform* slot(const char* name, int64_t index) const;
    // Slot a * 9 + b (groups counted from 0).
    const SlotTransform* slot_at(const char* name, int64_t a, int64_t b) const { return slot(name, a * 9 + b); }
    // Group g counted from 1: the sum of rotate(q_i, v) + b t_i over its nine slots, z only, times
    // c and the sum scale. False (out untouched) when a slot lies outside the blob.
    bool weighted_sum(const char* name, int64_t group, const float v[3], float b, float c, float& out) const;
    // The planar interpolation over group g: each slot point h (vector p, factor b) gets h.z
    // scaled by s, then u = rotate(q, h) + r; the lookup is built over the nine (u.x, u.y) and
    // the query's corners and weights found; outside the mesh, when `mode` is not negative, the
    // query moves onto the nearest hull edge whose corners are not above point `mode`. False when
    // a slot is outside or the query is not located.
    bool collect_points(DelaunayLookup2D& lookup, const char* name, int64_t group, const float p[3], float b, float s,
                        const float q[4], const float r[3], int32_t mode, const float query[2], int32_t corners[3],
                        float weights[3]) const;
    // The nine points rotate(q_i, v) + b t_i of group g (from 1); false when a slot is outside.
    bool group_points(const char* name, int64_t group, const float v[3], float b, float out[9][3]) const;
};

// point = rotate(slot.rotation, v) + b * slot.translation
void slot_point(const SlotTransform& s, const float v[3], float b, float out[3]);

struct LuaBoundClass;
struct lua_State;
extern LuaBoundClass g_slot_transform_class;
extern LuaBoundClass g_nine_slot_table_class;
extern LuaBoundClass g_nine_slot_iterator_class;
