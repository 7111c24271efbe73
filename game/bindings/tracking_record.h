#pragma once
// The tracking record of the match simulation: a name, a short list of samples, a value, a
// short list of points and one of 8-byte values, three vectors, a 2-D triangle mesh, a flag, a
// setup record and two packed directions. Its construction, reset and script class, and the two
// read-only views over its lists and its setup record.
#include <cstddef>
#include <cstdint>

#include "game/sim/plan/action_def.h"
#include "game/sim/plan/sim_values.h"
#include "geometry/tri_mesh.h"

struct LuaBoundClass;
struct NameHandle;

template <typename T, int N>
struct FixedList9 {
    int32_t count;
    int32_t capacity;
    uint64_t word;
    T items[N];
};
struct alignas(16) Vec4Slot {
    float v[4];
};

// The scale of the packed directions (a record's two packed average positions span +-this many
// metres per axis: what the build encodes them with and the script class decodes them with) and
// the two constant vectors of field 9.
inline constexpr float kTrackDirectionScale = 4.0f;
inline constexpr float kTrackVectorA[4] = {0.0f, 0.0f, 1.0f, 0.0f};
inline constexpr float kTrackVectorC[4] = {1.0f, 1.0f, 1.0f, 0.0f};

// Fields 7 to 11, the part the lists view shows.
struct alignas(16) TrackLists {
    FixedList9<Vec4Slot, 9> points;
    FixedList9<uint64_t, 9> values;
    Vec4Slot vectors[3];
    TriMesh2D mesh;
    uint8_t flag;
};

struct alignas(16) TrackingRecord {
    NameHandle* name;
    uint64_t kept_word;  // left unchanged by construction
    FixedList9<TrackingSample, 9> entries;  // the samples the build stored
    uint64_t words[2];
    uint16_t half;
    float value;
    uint8_t block[80];
    TrackLists lists;
    SetupRecord setup;
    uint32_t direction_a;
    uint32_t direction_b;
    uint8_t reserved[24];

    static TrackingRecord* init(void* storage);
    static void reset(TrackingRecord* r);
    // Sample slot i, or null when the list is empty or i is not below its count (i >= 0).
    static TrackingSample* entry_at(TrackingRecord* r, int32_t i);
};
static_assert(sizeof(TrackingRecord) == 47760);

// The named 96-byte record: a name, two time values, six two-float vectors, a flag and a float.
struct alignas(16) NamedRecord96 {
    NameHandle* name;
    int64_t time_a;
    float vec_a[2];
    float vec_b[2];
    uint8_t selected;
    int64_t time_b;
    float vec_c[2], vec_d[2], vec_e[2], vec_f[2];
    float intensity;
};
static_assert(sizeof(NamedRecord96) == 96);

extern LuaBoundClass g_tracking_record_class;
extern LuaBoundClass g_lists_record_view_class;
extern LuaBoundClass g_flag_record_view_class;
extern LuaBoundClass g_named_record96_class;
extern LuaBoundClass g_enum4d_class;
extern LuaBoundClass g_enum5a_class;
