#pragma once
// The clip-set nodes of the match world by the case-folded hash of their names: an int-keyed map
// of {key, node} slots. The registry owns its nodes and deletes them with itself.
#include <cstdint>

#include "script/binding/int_hash_map.h"

class SampleClipNode;
struct NameHandle;
struct LuaBoundClass;

struct ClipSetSlot {
    int32_t key;
    int32_t reserved;
    SampleClipNode* node;
};
static_assert(sizeof(ClipSetSlot) == 16);

struct ClipSetRegistry {
    IntHashMap<0> map;

    ClipSetRegistry();
    ~ClipSetRegistry();
    ClipSetRegistry(const ClipSetRegistry&) = delete;
    ClipSetRegistry& operator=(const ClipSetRegistry&) = delete;

    // True when a node is registered under the case-folded hash of the name.
    bool contains(const char* name) const;
    // The slot of the key, taken when absent (existed false; the caller stores key and node); -1
    // for the empty key.
    int32_t find_or_insert(int32_t key, bool* existed);
    ClipSetSlot* slot_at(int32_t i) const { return reinterpret_cast<ClipSetSlot*>(map.slot(i)); }
    SampleClipNode* find(uint32_t key) const;
    int32_t count() const { return map.count(); }
};

extern LuaBoundClass g_clip_set_registry_class;
