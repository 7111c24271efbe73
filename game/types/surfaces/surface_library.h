#pragma once
// The surface library: the settings of each surface group by name, the flat list of samples and,
// after a build, one fitted group set and one mesh set per position scale. `build` runs the fitting kernel for
// every scale as one job each on the job system and waits for them in submission order.
#include <cstdint>
#include <vector>

#include "game/state/jobs/job_system.h"
#include "game/types/surfaces/surface_groups.h"
#include "game/types/surfaces/surface_meshes.h"

namespace surface_constants {
inline constexpr float kScaleKeyFactor = 1000.0f;
inline constexpr int32_t kMaxScaleKeys = 22;
}  // namespace surface_constants

class SurfaceLibrary {
public:
    explicit SurfaceLibrary(JobSystem* jobs);
    ~SurfaceLibrary();
    SurfaceLibrary(const SurfaceLibrary&) = delete;
    SurfaceLibrary& operator=(const SurfaceLibrary&) = delete;

    static int32_t scale_key(float scale) { return static_cast<int32_t>(scale * surface_constants::kScaleKeyFactor); }

    // The settings of the name (inserted when new) with its flags, priority and flag bytes reset;
    // the floats keep their stored values. Null when the map holds 30 other names already.
    SurfaceGroupSettings* settings(NameHandle* name);
    bool has_settings(NameHandle* name) const { return settings_.find_value(name) != nullptr; }
    // A new sample at the end with the defaults; the index is written to *index.
    SurfaceSample* add_sample(int32_t* index);
    SurfaceSample* sample(int32_t index) { return index >= 0 && index < sample_count() ? &samples_[index] : nullptr; }
    int32_t sample_count() const { return static_cast<int32_t>(samples_.size()); }
    // The distinct group names the samples give, counted up to one past a group set's
    // SurfaceGroupMap::kReserved (a build fits its groups only when this is at most that).
    int32_t sample_group_count() const;
    // The samples in order (add_sample moves them as the list grows).
    const std::vector<SurfaceSample>& samples() const { return samples_; }

    // The number of scale keys among `scales` that have no group set yet.
    int32_t new_scale_keys(const float* scales, int32_t count) const;
    // Creates the sets of new scale keys (the first scale of a key is kept), then refits every set.
    // More than 22 scale keys end the process. False when a set's block cannot be had: the build
    // stops there (the sets made so far stay, a set whose meshes were not rebuilt has none until
    // a later build) and can simply be run again.
    bool build(const float* scales, int32_t count, int32_t seed);
    SurfaceGroupSet* group_set(float scale) const;
    // The mesh set of the scale's key, rebuilt by every build; null before the first.
    SurfaceMeshSet* mesh_set(float scale) const;
    int32_t group_set_count() const { return set_count_; }

    // Tag and group name of new samples (13 characters).
    static NameHandle* default_name();

private:
    SurfaceSettingsMap settings_;
    std::vector<SurfaceSample> samples_;
    struct ScaleEntry {
        int32_t key;
        SurfaceGroupSet* set;
        SurfaceMeshSet* meshes;
    };
    ScaleEntry sets_[surface_constants::kMaxScaleKeys] = {};
    int32_t set_count_ = 0;
    JobSystem* jobs_;
};

void surface_sample_defaults(SurfaceSample* sample);
