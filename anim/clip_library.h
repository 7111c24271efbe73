#pragma once
// What the clip players and graph bindings need of the clip library and of rig assets: the clip
// object of a name hash (resolve, start and attach operations), a rig's name-to-key and
// key-to-object lookups, its skeleton's joint lookup and its graph blob. The library's own
// working (how clips are stored, what start and attach set up) belongs to its implementations.
#include <cstddef>
#include <cstdint>

struct ClipPlayer;
struct ClipGroupTable;
struct ClipTable;
class RigAsset;
struct ClipRecord;
struct ClipData;
struct ModelObject;
struct MarkerTable;

struct ClipStartOptions {
    int32_t variant;
    uint8_t mode;
    uint8_t spare[3];
};
static_assert(sizeof(ClipStartOptions) == 8);

class ClipObject {
public:
    virtual ~ClipObject() = default;
    // The name of the clip to play for `name` under the options (a clip object may pick a
    // variant); the text lives as long as the clip object.
    virtual const char* resolve_name(const char* name, const ClipStartOptions& options) = 0;
    virtual bool start(const char* resolved, ClipPlayer* player, uintptr_t zero, const ClipStartOptions& options, float rate) = 0;
    virtual void attach(RigAsset* rig, const ClipGroupTable* groups, const ClipTable* table, void* rig_object,
                        ClipPlayer* player, uintptr_t zero) = 0;
    // Fills a started player with what the clip measures against a model: its weighted clip
    // items, reach, reach override and flag. `record` is the model's record of the clip (an empty
    // record when the model keeps none). A clip object that measures nothing leaves the player as
    // it was started.
    virtual void prepare(ModelObject* /*model*/, RigAsset* /*target*/, const MarkerTable* /*markers*/,
                         const ClipRecord* /*record*/, ClipPlayer* /*player*/, uintptr_t /*zero*/) {}
};

class ClipLibrary {
public:
    virtual ~ClipLibrary() = default;
    // The clip object of a case-folded name hash, or null.
    virtual ClipObject* clip_for(uint32_t hash) = 0;
    // The clip id of a case-folded name hash (negative for an unknown name), the case-folded name
    // hash of an id (0 for an unknown id) and the record of an id (null for an unknown id). A
    // library that keeps no ids answers every name as unknown.
    virtual int32_t resolve(uint32_t /*hash*/) const { return -1; }
    virtual uint32_t clip_hash(int32_t /*id*/) const { return 0; }
    virtual const ClipRecord* clip_record(int32_t /*id*/) const { return nullptr; }
    // The sampled clip of a name (null for an unknown name), a float property of a named clip
    // (false when the clip or the property is missing) and the flag of the library record of a
    // case-folded name hash (0 or 1; 0 for an unknown name). A library without clip data answers
    // every name as unknown.
    virtual const ClipData* find_clip(const char* /*name*/) const { return nullptr; }
    virtual bool clip_float(const char* /*clip*/, const char* /*property*/, float* /*value*/) const { return false; }
    virtual int32_t record_flag(uint32_t /*hash*/) const { return 0; }
    // Says that `name` names none of the library's clips, so that what was asked of it does not
    // happen (`consequence`, e.g. "it does not play"); a library that reports says each such text
    // once. The libraries of tests and tools say nothing.
    virtual void report_missing_clip(const char* /*name*/, const char* /*consequence*/) {}
};

class RigAsset {
public:
    virtual ~RigAsset() = default;
    virtual int32_t name_to_key(uint32_t hash) const = 0;
    virtual void* key_to_object(int32_t key) const = 0;
    // The rig's graph blob (channel slots, channel records, name table), or null when the asset
    // has none.
    virtual const unsigned char* blob() const = 0;
    virtual size_t blob_size() const { return 0; }
};
