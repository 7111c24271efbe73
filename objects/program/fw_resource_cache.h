#pragma once
// The framework's named resource cache: views and other objects that the interface loads by
// resource name. Each entry names its resource, keeps a reference to the object it was made for
// (its source) and, once the load completes, the loaded root object. Entries live in numbered
// lists, each ordered by the entry's order value (equal orders keep their insertion order).
// The global interface context locates the cache.
#include <cstdint>
#include <vector>

#include "objects/core/fw_core.h"
#include "script/binding/name_handle.h"

struct NamedResourceCacheEntry {
    FwObject* loaded_root = nullptr;  // one reference once loaded
    NameHandle* name = nullptr;       // one reference
    FwObject* source = nullptr;       // one reference
    void* context = nullptr;          // the caller's word (the registry's lock argument)
    int32_t list_index = 0;
    int32_t order = 0;
};

class NamedResourceCache {
public:
    static constexpr int32_t kListCount = 4;
    NamedResourceCache() = default;
    NamedResourceCache(const NamedResourceCache&) = delete;
    NamedResourceCache& operator=(const NamedResourceCache&) = delete;
    ~NamedResourceCache() { clear(); }

    // A new entry for the resource in list `list_index` (clamped to the lists), ordered by
    // `order`; the source gains a reference. The cache owns the entry.
    NamedResourceCacheEntry* add_entry(const char* resource_name, FwObject* source, int32_t list_index, int32_t order);
    // The load of the entry completed with `root` (a reference is taken; a previous root released).
    void complete(NamedResourceCacheEntry* entry, FwObject* root);
    const std::vector<NamedResourceCacheEntry*>& list(int32_t index) const { return lists_[clamp(index)]; }
    // Releases every entry's references and frees the entries.
    void clear();

private:
    static int32_t clamp(int32_t index) { return index < 0 ? 0 : (index >= kListCount ? kListCount - 1 : index); }
    std::vector<NamedResourceCacheEntry*> lists_[kListCount];
};

// The framework's global interface context: its render context word and its resource cache.
struct FwInterfaceContext {
    void* render_context = nullptr;
    NamedResourceCache* cache = nullptr;
};
extern FwInterfaceContext g_fw_interface_context;
