#pragma once
// The list of action templates that scripts load from data blobs and look up by name. Each blob
// item becomes one template: its name, five tag masks from its name lists and up to five buckets
// of clip references built from its sub-items, each clip measured through the clip library. A
// template with kind-4 clips gets its end offsets from the clips' end poses and a clip-set node in
// the registry.
#include <cstddef>
#include <cstdint>

#include "game/sim/plan/action_def.h"

class ClipLibrary;
class RigAsset;
struct ClipSetRegistry;
struct DataBlob;
struct LuaBoundClass;
struct TunablesRecord;

// The statistics of clips by their case-folded name hash: `capacity` slots {key, record index}
// (index -1 marks a free slot) and 32-byte records whose byte 8 is the statistic.
struct ClipStatTable {
    static constexpr int32_t kCapacity = 64;
    struct Slot {
        uint32_t key;
        int32_t record;
    };
    uint32_t capacity;
    int32_t count;
    Slot slots[kCapacity];
    unsigned char records[kCapacity][32];

    void clear();
    // Stores the statistic byte of the clip; false when the table is full.
    bool set(uint32_t key, uint8_t value);
    // The record of the key, looked up from slot key mod capacity to the end, then from slot 0 to
    // the start slot; null when absent.
    const unsigned char* find(uint32_t key) const;
};

// What the load reads of its options table.
struct TemplateLoadOptions {
    const RigAsset* rig = nullptr;          // its skeleton is handed to the sampler
    const ClipStatTable* clip_stats = nullptr;
};

// What a load skipped: items without a name, sub-items without a kind or with an unknown kind,
// clips past the nine of a bucket, and clips the statistics table lacks.
struct TemplateLoadReport {
    int32_t unnamed_items = 0;
    int32_t missing_kinds = 0;
    int32_t unknown_kinds = 0;
    int32_t full_buckets = 0;
    int32_t missing_stats = 0;
};

// Constants of the motion codes and the end offsets.
inline constexpr float kHeadingScale = 1.0f;             // root heading value to radians
inline constexpr float kDisplacementScale = 1.0f / 8.0f;  // metres, around kDisplacementOffset
inline constexpr float kDisplacementOffset = 0.5f;
inline constexpr float kCodeByteScale = 255.0f;
inline constexpr float kLengthCodeScale = 1.0f / 8.0f;   // seconds
inline constexpr float kEndOffsetScale = kAnchorRange;
inline constexpr float kClipStatScale = 1.0f / 255.0f;
// The byte offset of the kind-4 length among the fields after the buckets.
inline constexpr size_t kKind4LengthOffset = 3744;
static_assert(kKind4LengthOffset + 4 == offsetof(ActionDef, weight));

// The clip sampled for a kind-4 record without a name. The clip length property and the reference
// joint the loader measures with are named in tunables_group.h, whose start-up interns them.
inline constexpr const char* kFallbackClipName = "default";

struct ActionTemplateList {
    ActionDef* items;
    int32_t capacity;
    int32_t count;
    int32_t grow_step;

    void construct();
    // n <= 0 only sets the capacity; otherwise new storage of n templates keeps min(old, n) of
    // them. False when the storage cannot be had.
    bool reserve(int32_t n);
    // Resets every template from the last (their names and clip names released) and frees the
    // storage; count and capacity 0.
    void clear();
    // The first template whose name is that very handle, or null.
    ActionDef* find(const NameHandle* name) const;

    // Appends one template per blob item. The blob's bytes are checked against its size first; a
    // blob that fails is refused (false, nothing appended).
    bool load_from_bytes(const TemplateLoadOptions& options, const TunablesRecord& tunables, const ClipLibrary& library,
                         ClipSetRegistry& registry, const void* bytes, size_t size, TemplateLoadReport* report = nullptr);
    // The same over a blob that was checked when it was loaded.
    void load_from_blob(const TemplateLoadOptions& options, const TunablesRecord& tunables, const ClipLibrary& library,
                        ClipSetRegistry& registry, const DataBlob* blob, TemplateLoadReport* report = nullptr);

    // The clip reference of `kind` for a main and an alternate clip (either may be null), measured
    // through the library; null (reported) when the bucket is full.
    static ActionDefPart* add_clip(const ClipLibrary& library, NameHandle* main, NameHandle* alternate, int32_t kind,
                                   ActionDef* templ, TemplateLoadReport* report);
    // The reference joint's end pose of a clip: rotation and position at the clip's length.
    static void sample_clip_end(const TemplateLoadOptions& options, const ClipLibrary& library, const char* name,
                                bool alternate, float rotation[4], float position[4]);
    // The mean end position of the kind-4 clips (zero without any).
    static void mean_end_position(const TemplateLoadOptions& options, const ClipLibrary& library, const ActionDef& templ,
                                  bool alternate, float out[4]);
    // The mean statistic of the counted clips (kind 4 when there are any, else the named kind-1
    // and all kind-2 clips); 0 when none is counted.
    static void mean_clip_stat(const TemplateLoadOptions& options, ActionDef* templ, TemplateLoadReport* report);
};
static_assert(sizeof(ActionTemplateList) == 24);

// The bucket index of a kind name among the five clip kinds, 5 for another name.
int32_t clip_kind_of_name(const char* name);
// The mask of a blob name-index list: each name that is a registered tag adds its bit.
struct BlobNameList;
void blob_tag_mask(const BlobNameList* list, Mask128* mask);

extern LuaBoundClass g_action_template_list_class;
extern LuaBoundClass g_clip_stat_table_class;
