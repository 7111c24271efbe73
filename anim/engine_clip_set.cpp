/*
 * Opens a bank file as a complete clip library: lookup tables, root motion, and pooled playbacks
 * and requests stamped with a shared clock. The set owns the file's bytes, and build derives
 * several arrays from them that all use the clip's record index, so a name is hashed to a key, the
 * key found as an index, and the index used everywhere else. Those arrays are sized once, because
 * the tables keep pointers into them. Sets are cached by path and live until
 * release_engine_clip_sets, which also sets the clock back.
 */
#include "anim/engine_clip_set.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "anim/clips/anim_clip.h"
#include "platform/services/engine_registry.h"
#include "platform/services/file_system_service.h"
#include "render/pose.h"
#include "script/binding/engine_services.h"
#include "script/binding/hash.h"
#include "script/binding/heap.h"
#include "script/binding/tick_time.h"
#include "script/binding/transforms.h"
#include "script/modules/clip_player.h"
#include "script/modules/clip_tables.h"

namespace {

// What a report of a clip the bank lacks says, and what it leaves undone when a clip is played.
constexpr const char* kNoSuchClip = "has no clip of that name";
constexpr const char* kNotPlayed = "it does not play";

int64_t g_clock = 0;
// The part of a tick not yet counted in g_clock, kept so that short frames do not lose time.
double g_clock_rest = 0.0;

// Reports through the data file system when that service is registered, and through the plain
// error report otherwise.
void report_bank(const char* path, const char* problem) {
    if (auto* files = engine_service_registry() ? engine_service_registry()->get<FileSystemService>(kDataFileSystemName) : nullptr)
        report_file_problem(*files, path, EngineClipSet::kUser, problem);
    else
        engine_report_error("%s: '%s' %s", EngineClipSet::kUser, path, problem);
}

}  // namespace

int64_t EngineClipSet::clock() { return g_clock; }
void EngineClipSet::advance_clock(float seconds) {
    // Written as a negated comparison so that a NaN is turned away along with zero and negative
    // steps.
    if (!(seconds > 0.0f)) return;
    g_clock_rest += static_cast<double>(seconds) * kTicksPerSecond;
    // Two steps worth 2.75 ticks each advance the clock by 2 and then by 3: the first leaves 0.75,
    // which makes the second 3.5 and leaves 0.5.
    const auto whole = static_cast<int64_t>(g_clock_rest);
    g_clock += whole;
    g_clock_rest -= static_cast<double>(whole);
}
void EngineClipSet::reset_clock() {
    g_clock = 0;
    g_clock_rest = 0.0;
}

// ---- the parts of a set ----

// A bank clip's samples as clip data: joints by their pose joint hash, the root (when the clip
// carries root motion) as a planar sample of its lateral x, forward z and yaw.
class EngineClipSet::Sampler final : public ClipSampler {
public:
    // Copies the clip entry but not the data it points to, so the bank's bytes must outlive the
    // sampler.
    Sampler(const uint8_t* bank, const BankClip& clip) : bank_(bank), clip_(clip) {}
    // The loop only turns the hash back into a joint name; sample_bank_joint then gathers all of
    // that joint's tracks. A joint the clip does not animate gives the identity.
    QuatTransform sample_joint(uint32_t joint_hash, float time) const override {
        for (uint32_t i = 0; i < clip_.track_count; ++i) {
            const char* joint = reinterpret_cast<const char*>(bank_ + clip_.targets[i].name);
            if (pose_joint_hash(joint) == joint_hash) return sample_bank_joint(bank_, clip_, joint, time);
        }
        return QuatTransform::identity();
    }
    void sample_root(float time, float position[4], float orientation[4]) const override {
        float root[4];
        AnimClip::sample_root(clip_.record, time, root);
        // A root of {1, 2, 3, 0.5} becomes the position {1, 3, 0, 0.5}: the second value is
        // dropped, and the turn travels in the fourth component while the orientation stays
        // constant.
        position[0] = root[0];
        position[1] = root[2];
        position[2] = 0.0f;
        position[3] = root[3];
        const float none[4] = {1, 0, 0, 0};
        std::memcpy(orientation, none, 16);
    }
    void sample_vector(int, uint32_t, float, float out[4]) const override { std::memset(out, 0, 16); }

private:
    const uint8_t* bank_;
    BankClip clip_;
};

// A clip of the library: it starts a player on itself alone (weight 1, its length, forward).
class EngineClipSet::Object final : public ClipObject {
public:
    Object(EngineClipSet* set, int32_t index) : set_(set), index_(index) {}
    const char* resolve_name(const char* name, const ClipStartOptions&) override { return name; }
    // Fills the player's blend with a single entry. On false the player has not been touched.
    bool start(const char*, ClipPlayer* player, uintptr_t, const ClipStartOptions&, float) override {
        const ClipRecord* r = set_->clip_record(index_);
        if (!player || !r) return false;
        player->clip_index = index_;
        // Cleared first so that nothing from the player's previous clip remains in the blend.
        std::memset(&player->blend, 0, sizeof player->blend);
        player->blend.count = 1;
        player->blend.entries.entries[0] =
            ClipWeight{set_->keys_[static_cast<size_t>(index_)], static_cast<int16_t>(index_), 1, 1.0f, r->length};
        player->blend.duration = r->length;
        return true;
    }
    void attach(RigAsset*, const ClipGroupTable*, const ClipTable*, void*, ClipPlayer*, uintptr_t) override {}

private:
    EngineClipSet* set_;
    int32_t index_;
};

// A motion request's animator: the request plays its clip as one full-weight layer whose rate is
// the clip's length; it loops when the clip does.
class EngineClipSet::Animator final : public ClipAnimator {
public:
    explicit Animator(EngineClipSet* set) : set_(set) {}
    // Only the request's name is read, so reevaluate can pass a null context. A name the set does
    // not know leaves the layers empty.
    void prepare(PooledClip* request, AnimationContext*, float, int64_t) override {
        const int32_t i = set_->index_of(request->name);
        ClipLayerBlock& layers = request->layers;
        std::memset(&layers, 0, sizeof layers);
        if (i < 0) return;
        anim_push_clip(&layers, set_->keys_[static_cast<size_t>(i)], kClipLayerFull);
        layers.rate_a = set_->records_[static_cast<size_t>(i)].length;
        layers.has_rate_a = 1;
    }
    bool loops(const PooledClip* request) const override {
        const int32_t i = set_->index_of(request->name);
        return i >= 0 && (set_->records_[static_cast<size_t>(i)].flags & 1);
    }
    void reevaluate(PooledClip* request) override { prepare(request, nullptr, 0.0f, request->start); }

private:
    EngineClipSet* set_;
};

class EngineClipSet::Context final : public AnimationContext {
public:
    // Sets the base class's tables to the set, so whoever holds the context looks clips up in this
    // same set.
    explicit Context(EngineClipSet* set) : set_(set) { tables = set; }
    // The second argument of take is the kind: 1 makes a playback, 0 a request driven by the
    // animator.
    PooledClip* create_playback(const char* clip_name, bool) override { return set_->take(clip_name, 1); }
    PooledClip* create_request(const char* definition_name, bool) override { return set_->take(definition_name, 0); }

private:
    EngineClipSet* set_;
};

// ---- the set ----

EngineClipSet* EngineClipSet::open(const char* path) {
    if (!path || !*path) return nullptr;
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    if (!read_data_file(path, kUser, kLargestBankFile, &bytes, &size)) return nullptr;
    return from_bytes(path, bytes, size);
}

// Takes ownership of bytes whatever the outcome: on failure deleting the set frees them, so the
// caller must not.
EngineClipSet* EngineClipSet::from_bytes(const char* path, uint8_t* bytes, uint32_t size) {
    auto* set = new EngineClipSet();
    set->path_ = path;
    set->bytes_ = bytes;
    set->size_ = size;
    if (!set->build()) {
        report_bank(path, "is not a clip bank (damaged or of another kind); its clips do not play");
        delete set;
        return nullptr;
    }
    return set;
}

EngineClipSet::~EngineClipSet() { engine_heap().free(bytes_); }

// The order counts: clips_ must be filled before the per-clip arrays, and the keys must exist
// before the name and group tables that are built from them.
bool EngineClipSet::build() {
    if (!read_clip_bank(bytes_, size_, &clips_)) return false;
    const auto* t = reinterpret_cast<const ClipTable*>(bytes_);
    const int32_t n = clip_count();
    keys_.resize(static_cast<size_t>(n));
    // Sized in full before the loop, because the bank's records keep the address of each ClipData;
    // growing the array later would leave those pointers dangling.
    records_.assign(static_cast<size_t>(n), ClipRecord{});
    data_.assign(static_cast<size_t>(n), ClipData{});
    name_list_.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const BankClip& c = clips_[static_cast<size_t>(i)];
        const char* name = t->name_of(i);
        // Points into the bank's bytes rather than copying the name.
        name_list_[static_cast<size_t>(i)] = name;
        keys_[static_cast<size_t>(i)] = clip_name_hash(name);
        ClipRecord& r = records_[static_cast<size_t>(i)];
        r.length = c.record->period;
        r.flags = c.record->looping() ? 1 : 0;  // a looping clip holds until the next one starts
        samplers_.push_back(std::make_unique<Sampler>(bytes_, c));
        ClipData& d = data_[static_cast<size_t>(i)];
        d.samples_per_unit = c.record->frame_rate;
        d.flags = kClipPlanarRoot;
        d.sampler = samplers_.back().get();
        // Writes a pointer into the set's own copy of the file, so the bytes must be writable and
        // must not be shared with another set.
        t->records()[i].data = &d;
        objects_.push_back(std::make_unique<Object>(this, i));
    }
    // The id-to-name table: twice as many buckets as clips, each clip at the first free bucket
    // from its key on (with wrap-around), empty buckets keyed 0 (no clip name hashes to 0 here:
    // a name of that hash is left out of the table).
    const int32_t buckets = std::max(1, 2 * n);
    // Two integers a bucket, the key and then the clip index. An index of -1 marks a free bucket,
    // and that, not the key, is what the search below tests.
    name_buckets_.assign(2 * static_cast<size_t>(buckets), 0);
    for (int32_t b = 0; b < buckets; ++b) name_buckets_[2 * static_cast<size_t>(b) + 1] = -1;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t key = keys_[static_cast<size_t>(i)];
        if (key == 0) continue;
        for (int32_t k = 0; k < buckets; ++k) {
            // With 3 clips there are 6 buckets: key 13 starts at 13 % 6 = 1 and moves on to 2 if 1
            // is taken. There are twice as many buckets as clips, so a free one is always found.
            const size_t b = (key % static_cast<uint32_t>(buckets) + static_cast<uint32_t>(k)) % static_cast<uint32_t>(buckets);
            if (name_buckets_[2 * b + 1] >= 0) continue;
            name_buckets_[2 * b] = static_cast<int32_t>(key);
            name_buckets_[2 * b + 1] = i;
            break;
        }
    }
    // Keeps bare pointers to both arrays, so neither may be resized from here on.
    names_ = IdToNameTable{buckets, name_buckets_.data(), name_list_.data(), n};
    // The group table: one group without variants per clip, in record order, so that a group's
    // position is its clip's record index.
    const size_t hashes_at = 16, offsets_at = hashes_at + 4 * static_cast<size_t>(n), groups_at = offsets_at + 4 * static_cast<size_t>(n);
    group_bytes_.assign(groups_at + 8 * static_cast<size_t>(n), 0);
    const int32_t header[4] = {0, n, static_cast<int32_t>(hashes_at), static_cast<int32_t>(offsets_at)};
    std::memcpy(group_bytes_.data(), header, sizeof header);
    for (int32_t i = 0; i < n; ++i) {
        std::memcpy(group_bytes_.data() + hashes_at + 4 * static_cast<size_t>(i), &keys_[static_cast<size_t>(i)], 4);
        // Offsets count from the start of the table, not from the group area.
        const auto at = static_cast<int32_t>(groups_at + 8 * static_cast<size_t>(i));
        std::memcpy(group_bytes_.data() + offsets_at + 4 * static_cast<size_t>(i), &at, 4);
    }
    if (!ClipGroupTable::check(group_bytes_.data(), group_bytes_.size())) return false;
    context_ = std::make_unique<Context>(this);
    animator_ = std::make_unique<Animator>(this);
    return true;
}

// A linear search in record order, so when two clips share a key the first one wins.
int32_t EngineClipSet::index_of_key(uint32_t key) const {
    for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key) return static_cast<int32_t>(i);
    return -1;
}
int32_t EngineClipSet::index_of(const char* name) const { return name ? index_of_key(clip_name_hash(name)) : -1; }

const ClipRecord* EngineClipSet::find_record(int32_t clip_key) const { return clip_record(index_of_key(static_cast<uint32_t>(clip_key))); }
const ClipRecord* EngineClipSet::clip_record(int32_t id) const {
    return id >= 0 && id < clip_count() ? &records_[static_cast<size_t>(id)] : nullptr;
}
// Gives 0 for an id out of range, the same value that keys an empty bucket in the name table.
uint32_t EngineClipSet::clip_hash(int32_t id) const { return id >= 0 && id < clip_count() ? keys_[static_cast<size_t>(id)] : 0; }
const ClipData* EngineClipSet::find_clip(const char* name) const {
    const int32_t i = index_of(name);
    return i >= 0 ? &data_[static_cast<size_t>(i)] : nullptr;
}
int32_t EngineClipSet::record_flag(uint32_t hash) const {
    const ClipRecord* r = find_record(static_cast<int32_t>(hash));
    return r ? (r->flags & 1) : 0;
}
ClipObject* EngineClipSet::clip_for(uint32_t hash) {
    const int32_t i = index_of_key(hash);
    return i >= 0 ? objects_[static_cast<size_t>(i)].get() : nullptr;
}
// This is the set's buffer itself, not a copy, and it goes away with the set.
const ClipTable* EngineClipSet::table() const { return reinterpret_cast<const ClipTable*>(bytes_); }
const ClipGroupTable* EngineClipSet::groups() const { return reinterpret_cast<const ClipGroupTable*>(group_bytes_.data()); }
int32_t EngineClipSet::live_clips() const { return pool_.live; }
AnimationContext* EngineClipSet::context() { return context_.get(); }

// Blends in layer order: the first layer counts in full whatever its weight, and each later one
// pulls the result toward itself by its weight. If the layers move 2, 4 at half weight and 7 at a
// quarter, the result goes 2, 3, 4. No layers give no motion.
void EngineClipSet::blend_root_motion(const ClipLayerBlock& layers, float phase_from, float phase_to, float scale,
                                      float displacement[2], float* angle) const {
    float d[2] = {0.0f, 0.0f}, heading = 0.0f;
    const int32_t n = std::clamp(layers.count, 0, ClipLayerBlock::kMaxLayers);
    const ClipTable* t = table();
    for (int32_t k = 0; k < n; ++k) {
        const ClipLayerEntry& layer = layers.layers[k];
        const int32_t i = index_of_key(static_cast<uint32_t>(layer.clip_key));
        // A clip the set does not know stays at zero motion but still takes part, so its weight
        // slows the blend.
        float dk[2] = {0.0f, 0.0f}, hk = 0.0f;
        if (i >= 0) {
            // Phases run from 0 to kClipLayerFull over the clip: half of that on a clip of length
            // 2 is time 1.
            const float length = records_[static_cast<size_t>(i)].length;
            t->records()[i].root_motion_delta(phase_from / kClipLayerFull * length, phase_to / kClipLayerFull * length, scale, dk, &hk);
        }
        if (k == 0) {
            d[0] = dk[0], d[1] = dk[1], heading = hk;
            continue;
        }
        const float w = std::clamp(layer.weight / kClipLayerFull, 0.0f, 1.0f);
        d[0] += (dk[0] - d[0]) * w;
        d[1] += (dk[1] - d[1]) * w;
        heading += (hk - heading) * w;
    }
    displacement[0] = d[0];
    displacement[1] = d[1];
    *angle = heading;
}

// Hands out a clip holding one reference, or null with the refusal counted and reported. Playbacks
// and requests share one pool and its limit.
PooledClip* EngineClipSet::take(const char* clip_name, uint8_t kind) {
    const int32_t i = index_of(clip_name);
    const size_t length = clip_name ? std::strlen(clip_name) : 0;
    // A name as long as the field is already too long, since the terminator needs a byte as well.
    const char* problem = i < 0 ? kNoSuchClip : length >= sizeof(PooledClip::name) ? "clip name too long" : nullptr;
    // The pool is exhausted only when nothing waits on the free list and no further clip may be
    // allocated.
    if (!problem && !pool_.free_list && static_cast<int32_t>(storage_.size()) >= kPoolCapacity) problem = "has no free clip";
    if (problem) {
        // Counts each refusal, while the report below is made once for each name and reason.
        ++refused_;
        report_once(clip_name, problem, kNotPlayed);
        return nullptr;
    }
    PooledClip* clip = pool_.free_list;
    if (clip) {
        // The link has to be read before the object is destroyed and built anew on the next lines,
        // which wipes whatever its last use left behind.
        pool_.free_list = clip->next_free;
        clip->~PooledClip();
        new (clip) PooledClip();
    } else {
        // Each clip is allocated on its own, so its address holds when storage_ grows.
        storage_.push_back(std::make_unique<PooledClip>());
        clip = storage_.back().get();
    }
    ++pool_.live;
    ++made_;
    clip->pool = &pool_;
    // Relaxed order is enough, as no other thread can know of the clip yet.
    clip->refs.store(1, std::memory_order_relaxed);
    clip->kind = kind;
    // The length was checked above, so the copy fits with its terminator.
    std::memcpy(clip->name, clip_name, length + 1);
    clip->start = clock();
    const ClipRecord& r = records_[static_cast<size_t>(i)];
    if (kind == 1) {
        clip->hold = r.flags & 1;
    } else {
        clip->animator = animator_.get();
        clip->second_hold = r.flags & 1;
        // Must follow the copy of the name, because prepare looks the clip up by the name stored
        // in the request.
        animator_->prepare(clip, context_.get(), 1.0f, clip->start);
    }
    return clip;
}

void EngineClipSet::report_missing_clip(const char* name, const char* consequence) {
    report_once(name, kNoSuchClip, consequence);
}

// The key is made of name, problem and consequence, so one clip can be reported again when
// something else goes wrong with it. The list lives as long as the set.
void EngineClipSet::report_once(const char* clip_name, const char* problem, const char* consequence) {
    const char* name = clip_name ? clip_name : "";
    // Clip names fold case: "Run" and "run" are one clip, said once.
    std::string what = std::string(name) + "|" + problem + "|" + (consequence ? consequence : "");
    // Folds just the leading name, which starts at index 0 of the key; the message below still
    // shows the caller's spelling.
    for (size_t i = 0; i < std::strlen(name); ++i) what[i] = static_cast<char>(fold_ascii_upper(static_cast<unsigned char>(what[i])));
    if (std::find(reported_.begin(), reported_.end(), what) != reported_.end()) return;
    reported_.push_back(std::move(what));
    engine_report_error("%s: '%s' of '%s' %s; %s", kUser, name, path(), problem, consequence ? consequence : "nothing is done");
}

// ---- the service's sets ----

namespace {

struct OpenedSet {
    std::string path;
    EngineClipSet* set;  // null: refused (reported once)
};
// Owns the opened sets, one entry for each path asked for.
std::vector<OpenedSet> g_sets;

}  // namespace

// Paths are compared exactly, so two spellings of one file open two sets. A refused path is
// remembered as null and is neither read nor reported again. The caller must not delete the
// result.
EngineClipSet* engine_clip_set(const char* path) {
    if (!path) return nullptr;
    for (const OpenedSet& s : g_sets)
        if (s.path == path) return s.set;
    EngineClipSet* set = EngineClipSet::open(path);
    g_sets.push_back(OpenedSet{path, set});
    return set;
}

// Every set pointer handed out before is dead after this, and so are its clips and context.
// Refused paths are forgotten too, so the next request reads the file again.
void release_engine_clip_sets() {
    for (OpenedSet& s : g_sets) delete s.set;
    g_sets.clear();
    EngineClipSet::reset_clock();
}

// Counts the sets that opened; refused paths are left out.
int32_t engine_clip_set_count() {
    int32_t n = 0;
    for (const OpenedSet& s : g_sets) n += s.set != nullptr;
    return n;
}
