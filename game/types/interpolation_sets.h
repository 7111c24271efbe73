#pragma once
// Interpolation sets: small tables of samples over the ground plane (point, anchor, heading,
// radius) triangulated into a mesh; a query point gets the barycentric blend of the samples of the
// triangle that holds it. Lists of up to eight sets load from asset blobs.
#include <cstddef>
#include <cstdint>

#include "game/types/services/asset_service.h"
#include "geometry/tri_mesh.h"
#include "script/binding/lua_class.h"

struct SampleVec2 {
    float x, y;
};

struct InterpolationSample {
    SampleVec2 anchor;
    SampleVec2 heading;
    float radius;
};
static_assert(sizeof(InterpolationSample) == 20);

// The targets of the side assignment.
struct TargetSample {
    SampleVec2 anchor;
    SampleVec2 heading;
    float radius;
    int32_t role;  // TargetRole; a fresh sample has role 6
};
static_assert(sizeof(TargetSample) == 24);

struct InterpolationSet {
    static constexpr int32_t kCapacity = 32;
    TriMesh2D mesh;
    int32_t sample_count;
    int32_t sample_capacity;
    uint32_t sample_word[2];
    InterpolationSample samples[kCapacity];
    NameHandle* name;
    int32_t code;
    int32_t active;  // a flag byte in a 32-bit slot

    // An empty mesh, no samples, the name taken (one reference owned).
    static void construct(InterpolationSet* s, NameHandle* name);
    static void destruct(InterpolationSet* s);
    // Appends the point to the mesh and the sample to the list; false (nothing stored) when
    // either is full or the point is not a usable coordinate pair.
    bool add_point(SampleVec2 point, SampleVec2 anchor, SampleVec2 heading, float radius);
    // The blend at point x scale, added onto result's anchor, heading and radius, then scaled.
    void sample(SampleVec2 point, SampleVec2 scale, TargetSample* result) const;
};
static_assert(offsetof(InterpolationSet, sample_count) == sizeof(TriMesh2D));
static_assert(offsetof(InterpolationSet, name) == 39872 && sizeof(InterpolationSet) == 39888);

struct InterpolationSetList {
    static constexpr int32_t kCapacity = 8;
    int32_t count;
    int32_t capacity;
    uint64_t word;
    InterpolationSet sets[kCapacity];

    static void construct(InterpolationSetList* l);
    static void destruct(InterpolationSetList* l);
    // Appends a set per valid record of the blob; returns the number of sets added. Records past
    // the list's free places, and records whose offset or sample count reach outside the blob,
    // are skipped.
    int32_t load(const uint8_t* blob, uint32_t size);
};
static_assert(sizeof(InterpolationSetList) == 319120);

namespace interpolation_constants {
inline constexpr float kMinHeadingSq = 1.0e-6f;
inline constexpr int32_t kFreshRole = 6;
inline constexpr uint32_t kRecordHeader = 24;
inline constexpr uint32_t kSampleRecord = 32;
// Sample points outside +-kMaxCoordinate (or not finite) are not taken; coordinates nearer 0 than
// kCoordinateResolution are stored as 0.
inline constexpr float kMaxCoordinate = 1.0e5f;
inline constexpr float kCoordinateResolution = 1.0e-6f;
}  // namespace interpolation_constants

extern LuaBoundClass g_interpolation_sample_class;
extern LuaBoundClass g_target_sample_class;
extern LuaBoundClass g_target_role_enum;
extern LuaBoundClass g_interpolation_set_class;
extern LuaBoundClass g_interpolation_set_list_class;
extern LuaBoundClass g_asset_bytes_class;
