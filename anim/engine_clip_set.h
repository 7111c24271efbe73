#pragma once
// The clips of one clip bank file as the engine's animation services serve them to the code that
// plays and measures clips outside the scene props: the bank's clip records by clip key (length,
// the looping flag as the hold mark), the root motion of clip layers (the clips' root samples),
// the animation context whose pool hands out clip playbacks and motion requests of the bank's
// clips, the table from clip key to clip name, and the clip library, rig asset, clip table and
// clip group table that clip players attach to. A bank is opened once per path by the animation
// service and lives until the service stops, so the pooled clips and the tables scripts hold
// never outlive it.
//
// Clips start at the animation clock: the ticks of the frames the engine has run.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "anim/clip_data.h"
#include "anim/clip_library.h"
#include "anim/clip_services.h"
#include "anim/engine_clip_bank.h"

struct ClipTable;
struct ClipGroupTable;

class EngineClipSet final : public ClipTables, public RootMotionSource, public ClipLibrary, public RigAsset {
public:
    static constexpr const char* kUser = "animation";
    // The largest clip bank read: a bank of a game's clips is a few megabytes.
    static constexpr int64_t kLargestBankFile = int64_t{256} << 20;
    // Clips of one set that may be live at once (playbacks and requests together).
    static constexpr int32_t kPoolCapacity = 256;

    // The set of the bank file at `path` of the data, or null (the problem reported with the
    // file's path) when the file cannot be read or is not a clip bank.
    static EngineClipSet* open(const char* path);
    // The set of a bank's bytes read from `path` (an engine heap block of 16-byte alignment, which
    // the set takes over), or null, reported as open reports it, when they are not a clip bank.
    static EngineClipSet* from_bytes(const char* path, uint8_t* bytes, uint32_t size);
    ~EngineClipSet() override;
    EngineClipSet(const EngineClipSet&) = delete;
    EngineClipSet& operator=(const EngineClipSet&) = delete;

    const char* path() const { return path_.c_str(); }
    int32_t clip_count() const { return static_cast<int32_t>(clips_.size()); }
    // The record index of a clip name (case folded), or -1.
    int32_t index_of(const char* name) const;
    int32_t index_of_key(uint32_t key) const;

    // ClipTables.
    const ClipRecord* find_record(int32_t clip_key) const override;
    // RootMotionSource: layer 0 sets the displacement (lateral x, forward z of the clip's root
    // between the two phases, times the scale) and the turn; each further layer pulls them toward
    // its own by its weight.
    void blend_root_motion(const ClipLayerBlock& layers, float phase_from, float phase_to, float scale, float displacement[2],
                           float* angle) const override;
    // ClipLibrary.
    ClipObject* clip_for(uint32_t hash) override;
    int32_t resolve(uint32_t hash) const override { return index_of_key(hash); }
    uint32_t clip_hash(int32_t id) const override;
    const ClipRecord* clip_record(int32_t id) const override;
    const ClipData* find_clip(const char* name) const override;
    int32_t record_flag(uint32_t hash) const override;
    // "<user>: '<name>' of '<bank>' has no clip of that name; <consequence>", once per text.
    void report_missing_clip(const char* name, const char* consequence) override;
    // RigAsset: a clip's key is its record index; the rig has no objects and no graph blob.
    int32_t name_to_key(uint32_t hash) const override { return index_of_key(hash); }
    void* key_to_object(int32_t) const override { return nullptr; }
    const unsigned char* blob() const override { return nullptr; }

    AnimationContext* context();
    const IdToNameTable* clip_names() const { return &names_; }
    const ClipTable* table() const;
    const ClipGroupTable* groups() const;
    // Clips taken from the pool and not yet given back; clips made in all; creations refused.
    int32_t live_clips() const;
    int32_t clips_made() const { return made_; }
    int32_t refused() const { return refused_; }

    // The animation clock (ticks): advanced by the animation step, read when a clip is made.
    static int64_t clock();
    static void advance_clock(float seconds);
    static void reset_clock();

private:
    class Context;
    class Animator;
    class Sampler;
    class Object;
    friend class Context;
    EngineClipSet() = default;
    bool build();
    // A clip of the pool for the named clip of the bank (the refusal reported once per name).
    PooledClip* take(const char* clip_name, uint8_t kind);
    // Reports the clip's problem and what it leaves undone, once per text.
    void report_once(const char* clip_name, const char* problem, const char* consequence);

    std::string path_;
    uint8_t* bytes_ = nullptr;  // the bank, engine heap; its clip records carry the clip data
    uint32_t size_ = 0;
    std::vector<BankClip> clips_;
    std::vector<uint32_t> keys_;  // per record: the case-folded hash of its name
    std::vector<ClipRecord> records_;
    std::vector<std::unique_ptr<Sampler>> samplers_;
    std::vector<ClipData> data_;
    std::vector<std::unique_ptr<Object>> objects_;
    std::vector<int32_t> name_buckets_;
    std::vector<const char*> name_list_;
    IdToNameTable names_{};
    std::vector<uint8_t> group_bytes_;
    std::unique_ptr<Context> context_;
    std::unique_ptr<Animator> animator_;
    ClipPool pool_{};
    std::vector<std::unique_ptr<PooledClip>> storage_;
    std::vector<std::string> reported_;
    int32_t made_ = 0;
    int32_t refused_ = 0;
};

// The animation service's sets: opened once per path, kept until the service stops (null and
// reported when the bank cannot be used; a bank refused once is not read again).
EngineClipSet* engine_clip_set(const char* path);
// Every set the service holds, given back at its stop (after the script state has closed).
void release_engine_clip_sets();
int32_t engine_clip_set_count();
// Pushes the object scripts open sets through (engine.clip_banks).
struct lua_State;
void push_engine_clip_sets(lua_State* L);
