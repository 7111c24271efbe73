// Surface library: settings, samples, and the fitting of one group set per scale as jobs.
#include "game/types/surfaces/surface_library.h"

#include <new>

#include "script/binding/heap.h"
#include "startup/name_constants.h"

using namespace surface_constants;

namespace {
// Interned and pinned when the module starts, with the engine's other name constants: a name a
// script's call made first would outlive the run unaccounted.
const PinnedName kDefaultSurfaceName{"surface_group"};
}  // namespace
NameHandle* SurfaceLibrary::default_name() { return kDefaultSurfaceName.get(); }

// Writes position, both names and the three bytes but leaves offset and normal_hint as they are,
// so a caller that needs those zero clears the record first, as add_sample does.
void surface_sample_defaults(SurfaceSample* s) {
    for (float& f : s->position) f = 0.0f;
    s->tag = s->group = SurfaceLibrary::default_name();
    s->lead_steps = s->code_a = s->code_b = 0;
}

namespace {
// Takes null, so a set that has no meshes needs no test at the call. The caller resets its own
// pointer afterwards, or the next build would free the block a second time.
void free_meshes(SurfaceMeshSet* m) {
    if (!m) return;
    m->destruct();
    engine_heap().free(m);
}
}  // namespace

SurfaceLibrary::SurfaceLibrary(JobSystem* jobs) : jobs_(jobs) { settings_.construct(); }

// Each set is emptied before its block goes back to the heap, because the heap only takes memory
// and releases nothing that the groups hold.
SurfaceLibrary::~SurfaceLibrary() {
    for (int32_t i = 0; i < set_count_; ++i) {
        sets_[i].set->clear();
        sets_[i].set->groups.slot_count = 0;
        sets_[i].set->~SurfaceGroupSet();
        engine_heap().free(sets_[i].set);
        free_meshes(sets_[i].meshes);
    }
    set_count_ = 0;
    settings_.clear();
}

SurfaceGroupSettings* SurfaceLibrary::settings(NameHandle* name) {
    bool found = false;
    // A name already in the map must still be found when the map is full, so the limit refuses
    // only new names, and does so before find_or_insert can touch the slots.
    if (!settings_.find_value(name) && settings_.count >= settings_.limit) return nullptr;
    const int32_t i = settings_.find_or_insert(name, &found);
    SurfaceGroupSettings& s = settings_.slots[i].value;
    if (!found) {
        settings_.slots[i].key = name;
        // The slot of a new name is zeroed whole, so its floats start at 0, extent_factor
        // included; defaults() is not used here.
        std::memset(static_cast<void*>(&s), 0, sizeof s);
    }
    // These resets also run for a name that was there before: asking for its settings again drops
    // its flags and priority, while floats set earlier survive.
    s.flags = 0;
    s.priority = -1;
    std::memset(s.skip_flags, 0, sizeof s.skip_flags);
    return &s;
}

// Compares each sample's group with the names seen so far, so groups A, B, A give 2. The scan
// stops once the array is full, which bounds the writes and still tells a caller that the limit is
// passed.
int32_t SurfaceLibrary::sample_group_count() const {
    constexpr int32_t kMost = SurfaceGroupMap::kReserved + 1;
    const NameHandle* seen[kMost];
    int32_t n = 0;
    for (const SurfaceSample& s : samples_) {
        bool known = false;
        for (int32_t j = 0; j < n && !known; ++j) known = NameArg(const_cast<NameHandle*>(seen[j])).equals(NameArg(s.group));
        if (known) continue;
        seen[n++] = s.group;
        if (n == kMost) break;
    }
    return n;
}

SurfaceSample* SurfaceLibrary::add_sample(int32_t* index) {
    samples_.emplace_back();
    SurfaceSample* s = &samples_.back();
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    surface_sample_defaults(s);
    if (index) *index = sample_count() - 1;
    return s;
}

// Keys are scales times 1000 cut to an integer: 0.5, 0.5004 and 0.25 give 500, 500 and 250, so two
// new keys. The count stops at kMaxScaleKeys + 1, enough to show an excess without writing past
// the array.
int32_t SurfaceLibrary::new_scale_keys(const float* scales, int32_t count) const {
    int32_t seen[kMaxScaleKeys + 1];
    int32_t n = 0;
    for (int32_t i = 0; i < count && n <= kMaxScaleKeys; ++i) {
        const int32_t k = scale_key(scales[i]);
        if (group_set(scales[i])) continue;
        bool dup = false;
        for (int32_t j = 0; j < n; ++j) dup = dup || seen[j] == k;
        if (!dup) seen[n++] = k;
    }
    return n;
}

SurfaceGroupSet* SurfaceLibrary::group_set(float scale) const {
    const int32_t k = scale_key(scale);
    for (int32_t i = 0; i < set_count_; ++i)
        if (sets_[i].key == k) return sets_[i].set;
    return nullptr;
}

bool SurfaceLibrary::build(const float* scales, int32_t count, int32_t seed) {
    for (int32_t i = 0; i < count; ++i) {
        // Also catches repeats within this call, since the first scale of a key has joined sets_
        // by the time the second is looked up.
        if (group_set(scales[i])) continue;
        if (set_count_ >= kMaxScaleKeys) fatal_error("surface library: too many scale keys");
        void* block = engine_heap().allocate(sizeof(SurfaceGroupSet), alignof(SurfaceGroupSet));
        // No job has been submitted yet, so leaving here needs no waits.
        if (!block) return false;
        auto* set = new (block) SurfaceGroupSet();
        set->construct();
        set->scale = scales[i];
        sets_[set_count_++] = ScaleEntry{scale_key(scales[i]), set, nullptr};
    }
    static_assert(sizeof(SurfaceSettingsMap) == 1632);
    JobRecord* pending[kMaxScaleKeys];
    const int64_t sample_bytes = static_cast<int64_t>(samples_.size() * sizeof(SurfaceSample));
    // Sets from earlier builds are fitted again too, because samples or settings may have changed
    // since.
    for (int32_t i = 0; i < set_count_; ++i) {
        JobRecord* r = jobs_->allocate_job();
        r->context.descriptor = g_fit_surface_groups_job_type;
        r->context.argument = seed;
        r->has_argument = 1;
        // The jobs read the vector's own storage, so samples_ must not grow until the waits below
        // are over.
        r->inputs[0] = ComponentRef{sample_bytes, samples_.empty() ? nullptr : samples_.data()};
        r->inputs[1] = ComponentRef{static_cast<int64_t>(sizeof settings_), &settings_};
        r->inputs[2] = ComponentRef{static_cast<int64_t>(sizeof(SurfaceGroupSet)), sets_[i].set};
        // The set is both third input and output: each job refits its own set in place, and only
        // the samples and settings are shared between jobs.
        r->outputs[0] = r->inputs[2];
        r->input_count = 3;
        r->output_count = 1;
        jobs_->submit_job(r);
        pending[i] = r;
    }
    for (int32_t i = 0; i < set_count_; ++i) {
        jobs_->wait_job(pending[i]);
        jobs_->release_job(pending[i]);
    }
    // Meshes after every fit has finished, one job per set, waited in submission order; each
    // build replaces them. The old set goes first: nothing reads it while the script thread is in
    // here, and its block is what the heap hands back for the new one.
    int32_t submitted = 0;
    for (int32_t i = 0; i < set_count_; ++i) {
        free_meshes(sets_[i].meshes);
        sets_[i].meshes = nullptr;
        void* block = engine_heap().allocate(sizeof(SurfaceMeshSet), 16);
        // Leaves the loop rather than the method, since the jobs already submitted must still be
        // waited for and released.
        if (!block) break;
        JobRecord* r = jobs_->allocate_job();
        r->context.descriptor = g_build_surface_meshes_job_type;
        r->inputs[0] = ComponentRef{static_cast<int64_t>(sizeof(SurfaceGroupSet)), sets_[i].set};
        r->outputs[0] = ComponentRef{static_cast<int64_t>(sizeof(SurfaceMeshSet)), block};
        r->input_count = 1;
        r->output_count = 1;
        jobs_->submit_job(r);
        pending[i] = r;
        // The pointer is stored while the job may still be filling the block; the wait below
        // completes it before build returns.
        sets_[i].meshes = static_cast<SurfaceMeshSet*>(block);
        submitted = i + 1;
    }
    for (int32_t i = 0; i < submitted; ++i) {
        jobs_->wait_job(pending[i]);
        jobs_->release_job(pending[i]);
    }
    // Meshes of the earlier fits are not kept past a refused build: every set then has meshes of
    // its current fit or none.
    for (int32_t i = submitted; i < set_count_; ++i) {
        free_meshes(sets_[i].meshes);
        sets_[i].meshes = nullptr;
    }
    // With three sets and a refused second block, submitted is 1: the first set has new meshes,
    // the other two have none, and the result is false.
    return submitted == set_count_;
}

SurfaceMeshSet* SurfaceLibrary::mesh_set(float scale) const {
    const int32_t k = scale_key(scale);
    for (int32_t i = 0; i < set_count_; ++i)
        if (sets_[i].key == k) return sets_[i].meshes;
    return nullptr;
}
