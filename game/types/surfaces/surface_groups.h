#pragma once
// Surface groups: up to 30 named plane patches, each fitted through up to 12 sample points. Scripts
// describe the surfaces as a list of samples naming their groups and a map of settings by group
// name; the fitting kernel turns them into groups with a centre, a normal, two in-plane axes, an
// extent radius and plane coordinates per point.
#include <cstddef>
#include <cstdint>

#include "game/types/surfaces/inline_name_map.h"
#include "script/hosting/component_table.h"

namespace surface_constants {
inline constexpr float kLeadStepSeconds = 0.1f;
inline constexpr float kNormalUpThreshold = 0.0f;  // normals point up (y) after fitting
inline constexpr float kUnitTolerance = 1e-3f;
inline constexpr float kTinySquared = 1e-12f;
inline constexpr float kReferenceDirection[3] = {0.0f, 0.0f, 1.0f};
inline constexpr int32_t kMaxTrials = 100;
}  // namespace surface_constants

struct alignas(16) SurfaceSample {
    float position[4];
    float offset[4];
    float normal_hint[4];
    NameHandle* tag;
    NameHandle* group;
    uint8_t lead_steps;
    uint8_t code_a;
    uint8_t code_b;
};
static_assert(sizeof(SurfaceSample) == 80 && offsetof(SurfaceSample, tag) == 48 && offsetof(SurfaceSample, lead_steps) == 64);

// Settings flags: the first three mark a group for crossings.
constexpr uint8_t kSurfaceCrossingFlags = 0x07;

struct SurfaceGroupSettings {
    uint8_t flags;
    float minimum_extent;
    float extent_factor;
    float extent_margin;
    float minimum_elapsed;
    int32_t priority;
    uint8_t skip_flags[6];  // skip-if-quiet, live-only, skip-in-phase-three, skip-live-kind, skip-live-role, unused

    static SurfaceGroupSettings defaults() { return SurfaceGroupSettings{0, 0.0f, 1.0f, 0.0f, 0.0f, -1, {}}; }
};
static_assert(sizeof(SurfaceGroupSettings) == 32 && offsetof(SurfaceGroupSettings, priority) == 20);

struct alignas(16) SurfacePoint {
    float position[4];
    float projected[4];
    float u, v;
    uint8_t lead_steps;
    uint8_t code_a;
    uint8_t code_b;
    int32_t sample_index;
    NameHandle* tag;
    uint8_t reserved[24];
};
static_assert(sizeof(SurfacePoint) == 80 && offsetof(SurfacePoint, sample_index) == 44 && offsetof(SurfacePoint, tag) == 48);

struct alignas(16) SurfaceGroup {
    static constexpr int32_t kPointCapacity = 12;
    int32_t point_count;
    int32_t point_capacity;
    SurfacePoint points[kPointCapacity];
    float centre[4];
    float normal[4];
    float axis_b[4];
    float axis_a[4];
    float extent;
    float minimum_elapsed;
    float lead_time;
    uint8_t flags;
    int32_t priority;
    uint8_t skip_flags[5];
};
static_assert(sizeof(SurfaceGroup) == 1072 && offsetof(SurfaceGroup, points) == 16 && offsetof(SurfaceGroup, centre) == 976);

using SurfaceGroupMap = InlineNameMap<SurfaceGroup>;
using SurfaceSettingsMap = InlineNameMap<SurfaceGroupSettings>;
static_assert(sizeof(SurfaceGroupMap::Entry) == 1088 && sizeof(SurfaceSettingsMap::Entry) == 40);

struct alignas(16) SurfaceGroupSet {
    SurfaceGroupMap groups;
    float scale;

    void construct() {
        groups.construct();
        scale = 0.0f;
    }
    // Every live group emptied, then the map cleared; the scale stays.
    void clear();
    // Fits the set from the samples (the body of the fitting kernel, on an already copied set).
    void fit(const SurfaceSample* samples, int32_t sample_count, const SurfaceSettingsMap* settings, int32_t seed);
};
static_assert(sizeof(SurfaceGroupSet) == 43568 && offsetof(SurfaceGroupSet, scale) == 43552);

// Inputs: the sample list (size / 80 samples), the settings map, the previous set; output 0 the
// set. The context integer seeds the normal trials.
void system_fit_surface_groups(float dt, EntityContext* context, const ComponentRef* inputs, void* unused,
                               ComponentRef* outputs);
extern const JobTypeDescriptor g_fit_surface_groups_job_type;
