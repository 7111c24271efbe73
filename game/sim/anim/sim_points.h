#pragma once
// Planar sample points: up to 25 entries with a position and up to two named factors, mapped into
// the plane of a frame and triangulated there, so that a query position gets barycentric weights
// over the entries.
#include <cstddef>
#include <cstdint>

#include "geometry/tri_mesh.h"
#include "script/binding/transforms.h"

struct SimPointsItem {
    float factor;
    char name[64];
};
static_assert(sizeof(SimPointsItem) == 68);

struct alignas(16) SimPointsEntry {
    int32_t item_count;
    int32_t item_capacity;  // 2
    SimPointsItem items[2];
    float position[4];
    uint8_t include;  // 0: left out of the triangulation
    uint8_t is_valid;  // 1: the trial's outcome was found by a search, 0: its last recorded value
    uint8_t pad[30];

    void init();
};
static_assert(sizeof(SimPointsEntry) == 192 && offsetof(SimPointsEntry, position) == 144 &&
              offsetof(SimPointsEntry, include) == 160);

struct SimPointsResult {
    int32_t count;
    int32_t capacity;  // 2
    struct Item {
        float weight;
        char name[64];
    } items[2];
};
static_assert(sizeof(SimPointsResult) == 144);

inline constexpr float kSimPointsUpAxis[4] = {0.0f, 1.0f, 0.0f, 0.0f};
inline constexpr float kSimPointsLengthEpsilon = 1e-12f;

struct alignas(16) SimPoints {
    static constexpr int32_t kCapacity = 25;

    int32_t count;
    int32_t capacity;
    int32_t reserved;
    SimPointsEntry entries[kCapacity];
    TriMesh2D mesh;
    SimPointsResult result;
    uint64_t key;
    alignas(16) float projected[4];
    uint8_t projected_flag;
    uint8_t pad_a[15];
    QuatTransform frame;
    uint8_t owner_flag;  // set by the owner when more than three entries are held
    uint8_t done;        // set by a trial search when it has ended
    uint8_t last_round;  // 1 while a trial search judges its last round
    uint8_t pad_b[13];

    SimPoints();
    void reset();
    void setup_frame(const float origin[4], const float direction[4]);
    // Rebuilds the triangulation from the included entries; an entry's mesh point is its rank
    // among them.
    void transform_bounds();
    // Adds the query's weights to the map keyed by mesh point and stores the projected point; the
    // triangle found, or -1.
    int32_t transform_point(int32_t hull_mode, const float position[4], IntHashMap32& weights, float projected_out[4]);
    bool key_is_stale(uint64_t given) const;
};
static_assert(sizeof(SimPoints) == 44288);
static_assert(offsetof(SimPoints, entries) == 16 && offsetof(SimPoints, mesh) == 4816 &&
              offsetof(SimPoints, result) == 44028 && offsetof(SimPoints, key) == 44176 &&
              offsetof(SimPoints, projected) == 44192 && offsetof(SimPoints, frame) == 44224 &&
              offsetof(SimPoints, owner_flag) == 44272);

struct LuaBoundClass;
extern LuaBoundClass g_sim_points_class;
extern LuaBoundClass g_sim_points_entry_class;
extern LuaBoundClass g_sim_points_result_class;
