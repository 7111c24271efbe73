#pragma once
// Tracking records: families of sampled motions. Each record holds up to nine samples (a clip
// posed at its key event, reduced to a packed contact position, rotation and timing bytes), five
// tag masks, the packed averages of its sample positions, and a volume over the sample positions.
// At run time a motion sample and a target point are tested against each record: the target is
// located in the record's volume and the corner weights become blend weights over its samples.
//
// The records come from a source blob, all unsigned 32-bit little-endian words, every offset
// counted from the start of the blob and checked against its size before anything is built:
//   blob:     item count, item offsets
//   item:     sub-item count, sub-item offsets
//   sub-item: name offset, five name-list offsets (0 = empty list), sample count, sample offsets
//   list:     count, name offsets
//   sample:   clip name offset (0 = none), child count, child clip name offsets (0 = none)
//   name:     zero-terminated text inside the blob
// or from a loaded data blob (script/hosting/data_blob.h) of the same shape: groups of entries,
// each entry with its name, five name lists and one sub-entry per sample.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/bindings/tracking_record.h"
#include "game/sim/plan/candidate.h"
#include "game/sim/plan/option_choice.h"
#include "game/sim/plan/sim_values.h"
#include "script/binding/float4.h"
#include "script/binding/transforms.h"

struct DataBlob;

// Packed positions span +-kSamplePositionScale metres per axis, the averages +-kAveragePositionScale.
inline constexpr float kSamplePositionScale = 4.0f;
inline constexpr float kAveragePositionScale = kTrackDirectionScale;
// Key times up to 1 / kLengthScale seconds, offsets up to 1 / (2 kTrackingOffsetScale) metres each way,
// both as bytes of kCodeScale steps.
inline constexpr float kLengthScale = 0.5f;
inline constexpr float kTrackingOffsetScale = 0.125f;
inline constexpr float kOffsetBias = 0.5f;
inline constexpr float kCodeScale = 255.0f;
// The heading a clip's rotation turns: the clip's own forward axis.
inline constexpr float kTrackingForward[4] = {0.0f, 0.0f, 1.0f, 0.0f};
inline constexpr int32_t kTrackingSampleCapacity = 9;
// More records than this are refused by reserve (each is 47,760 bytes).
inline constexpr int32_t kTrackingRecordLimit = 4096;
// The type tag of the blend items the build enters into the animation items.
inline constexpr uint32_t kTrackingItemTag = 0xC0F24FA6u;


// The samples of a record: its entry list read as TrackingSamples (bounded by its room).
int32_t tracking_sample_count(const TrackingRecord& r);
TrackingSample tracking_sample(const TrackingRecord& r, int32_t i);
// False (nothing changed) when the record holds nine samples.
bool append_tracking_sample(TrackingRecord* r, const TrackingSample& s);
// The decoded packed position of a sample, and the record's two averages.
Float4 tracking_sample_position(const TrackingSample& s);
Float4 tracking_average(const TrackingRecord& r, int32_t kind);

// What the build asks of the animation side: the script rig that poses clips and the library
// that knows their names and key events.
class TrackingPoser {
public:
    virtual ~TrackingPoser() = default;
    // 0 when the library holds the clip's name (the sample takes the clip), otherwise 1.
    virtual int32_t name_lookup_flag(const char* clip) const = 0;
    // Seconds of the clip's key event; 0 without one.
    virtual float key_time(const char* clip) const = 0;
    // The marker's position and rotation with the clip posed at the time; false when it cannot be.
    virtual bool pose_at(const char* clip, float seconds, float position[4], float rotation[4]) const = 0;
    // False for a clip name the rig cannot pose at all (its library has no such clip); a rig that
    // cannot tell answers true and lets pose_at fail.
    virtual bool has_clip(const char* /*clip*/) const { return true; }
};

// What a build could not do whole for a record: a sample it could not pose (the clip it names),
// or, with `left_out` above 0, samples past the record's room (the first samples are kept).
struct TrackingUnposed {
    std::string record;
    std::string clip;
    int32_t left_out = 0;  // samples not kept, of left_out + kTrackingSampleCapacity
};

class AnimLibrary;
// The event of a clip whose time is a sample's key time.
inline constexpr char kTrackingKeyEvent[] = "key";

// A rig posed from a character's animation library: the clip's root sample at the time places the
// rig's root (its translation, and its yaw as a turn about +y), and the marker sits at a fixed
// transform on the root. The name lookup is the library's (1 for a clip with a name block), the
// key time the clip's kTrackingKeyEvent (0 without one); a clip the library lacks cannot be posed.
class LibraryRigPoser : public TrackingPoser {
public:
    LibraryRigPoser(const AnimLibrary* library, const QuatTransform& marker) : library_(library), marker_(marker) {}
    int32_t name_lookup_flag(const char* clip) const override;
    float key_time(const char* clip) const override;
    bool pose_at(const char* clip, float seconds, float position[4], float rotation[4]) const override;
    bool has_clip(const char* clip) const override;

private:
    const AnimLibrary* library_;
    QuatTransform marker_;
};

class ClipLibrary;
struct ClipGroupTable;
struct ClipTable;
struct InstancePool;
struct PooledInstance;

// A rig posed through pooled playbacks: each pose spawns the clip's named instance (a large block
// of the poser's instance pool) whose clip player starts the clip from the library at the time,
// lets the player's sampler evaluate the marker joint at the time's phase, publishes the pose
// (the instance's state goes to posed and the publish is counted) and gives the instance back to
// the pool. The marker sits at a fixed transform on the sampled joint. A clip is known (lookup 0)
// when the library resolves its name; its key time is its record's time mark in the clip table
// (0 when the mark lies outside the clip).
class PooledPlaybackPoser : public TrackingPoser {
public:
    static constexpr int32_t kPoolBlocks = 4;
    static constexpr int32_t kPosedState = 1;

    PooledPlaybackPoser(ClipLibrary* library, const ClipGroupTable* groups, const ClipTable* table, const char* joint,
                        const QuatTransform& marker);
    ~PooledPlaybackPoser() override;
    PooledPlaybackPoser(const PooledPlaybackPoser&) = delete;
    PooledPlaybackPoser& operator=(const PooledPlaybackPoser&) = delete;

    int32_t name_lookup_flag(const char* clip) const override;
    float key_time(const char* clip) const override;
    bool pose_at(const char* clip, float seconds, float position[4], float rotation[4]) const override;
    bool has_clip(const char* clip) const override { return name_lookup_flag(clip) == 0; }

    int32_t published() const { return published_; }
    int32_t instances_in_use() const;

private:
    ClipLibrary* library_;
    const ClipGroupTable* groups_;
    const ClipTable* table_;
    std::string joint_;
    QuatTransform marker_;
    InstancePool* pool_;
    mutable int32_t published_ = 0;
};

// The 120-byte blend item a record enters into the animation items under its name's hash.
struct alignas(8) TrackingBlendItem {
    uint32_t type_tag;  // kTrackingItemTag
    int32_t fixed_a;    // 127
    NameHandle* empty_name;
    NameHandle* name;
    int32_t clip_hashes[kTrackingSampleCapacity];
    int32_t clip_count;
    uint16_t fixed_b;  // 256
    uint8_t reserved[54];
};
static_assert(sizeof(TrackingBlendItem) == 120);

// The animation items the build adds to: items by the lower-case hash of their names.
class TrackingItemMap {
public:
    virtual ~TrackingItemMap() = default;
    virtual bool contains(uint32_t hash) const = 0;
    // Takes the item (made from the engine heap) over.
    virtual void insert(uint32_t hash, TrackingBlendItem* item) = 0;
};

// Appends a sample for the clip (null: a sample without clip) to the record: key time and its
// code, the clip's displacement along and across its start heading up to the key time, and the
// heading it turns through. False when the record is full.
bool make_tracking_sample(const TrackingPoser& poser, const char* clip, TrackingRecord* r);
// The marker at the clip's key time; false when the clip cannot be posed.
bool sample_clip_pose(const TrackingPoser& poser, const char* clip, float position[4], float rotation[4]);
// The mean sample position of the kind (0 the posed positions, 1 the start positions).
Float4 average_sample_position(const TrackingPoser& poser, int32_t kind, const TrackingRecord& r);
// The record's volume: the frame that makes its kind-0 average the origin, the sample points and,
// with nine samples, the twelve tetrahedra of the box layout and its boundary faces.
void build_tracking_volume(TrackingRecord* r);

// The candidate for the record: the motion's header, end tick after the record's duration, the
// target as tracked position, the record's anchor in the motion's frame as target point.
void fill_tracking_candidate(const TrackingRecord& r, const MotionSample& m, const float target[4], float scale,
                             Component2896* c);
// The corner weights of the tracked position in the record's volume; true when it lies inside.
bool test_tracking_candidate(const TrackingRecord& r, float scale, Component2896* c);

struct TrackingRecordList {
    TrackingRecord* records = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
    int32_t grow_step = 0;  // 0 fixed, negative doubles from 1, positive adds

    // Room for n records (the first min(capacity, n) kept); false, nothing changed, when the
    // storage cannot be had or n passes kTrackingRecordLimit.
    bool reserve(int32_t n);
    // A constructed record at the end, growing by the step; null when the list cannot take it.
    TrackingRecord* append();
    // The first record whose name has the text, or null.
    TrackingRecord* find(const char* name) const;
    // Releases every record's name and the storage.
    void clear();

    // Builds a record per sub-item of the blob. False, the list unchanged, when the blob is
    // malformed (an offset, count or text outside its size) or the reservation fails; reported.
    // Items without samples get no blend item; items is optional. A sample whose clip the poser
    // cannot pose is kept without its clip (no pose, no key time), and a record given more samples
    // than it holds keeps its first kTrackingSampleCapacity: every record is still built, the
    // build answers false and each such sample, and each such record once, is added to `unposed`
    // (when given).
    bool build(const TrackingPoser& poser, TrackingItemMap* items, const uint8_t* blob, size_t size,
               std::vector<TrackingUnposed>* unposed = nullptr);
    // The same over a loaded data blob: a record per entry of its groups, a sample per sub-entry
    // (or per sub-entry of a sub-entry); the entry's five name lists are its tag masks.
    bool build(const TrackingPoser& poser, TrackingItemMap* items, const DataBlob& blob,
               std::vector<TrackingUnposed>* unposed = nullptr);

private:
    struct SourceItem;
    bool build_items(const TrackingPoser& poser, TrackingItemMap* items, const std::vector<SourceItem>& source,
                     std::vector<TrackingUnposed>* unposed);
};

// Checks the blob's layout whole; the number of sub-items it holds, or -1 when malformed.
int32_t validate_tracking_blob(const uint8_t* blob, size_t size);

struct LuaBoundClass;
extern LuaBoundClass g_tracking_record_list_class;
struct lua_State;
// ActionEval.evaluate_tracking(tunables, list, motion, target, scale): a table of the candidates,
// one per record in order, whose target lies inside the record's volume.
int evaluate_tracking_records_script(lua_State* L);
