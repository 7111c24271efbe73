#include "objects/program/fw_resource_cache.h"

#include <algorithm>

FwInterfaceContext g_fw_interface_context;

NamedResourceCacheEntry* NamedResourceCache::add_entry(const char* resource_name, FwObject* source,
                                                       int32_t list_index, int32_t order) {
    auto* entry = new NamedResourceCacheEntry();
    entry->name = StringPool::instance().intern(resource_name ? resource_name : "");
    entry->source = source;
    if (source) source->add_ref();
    entry->list_index = clamp(list_index);
    entry->order = order;
    std::vector<NamedResourceCacheEntry*>& l = lists_[entry->list_index];
    // After every entry of an equal or lower order.
    auto at = std::upper_bound(l.begin(), l.end(), order,
                               [](int32_t o, const NamedResourceCacheEntry* e) { return o < e->order; });
    l.insert(at, entry);
    return entry;
}

void NamedResourceCache::complete(NamedResourceCacheEntry* entry, FwObject* root) {
    if (!entry) return;
    if (root) root->add_ref();
    if (entry->loaded_root) entry->loaded_root->release();
    entry->loaded_root = root;
}

void NamedResourceCache::clear() {
    for (auto& l : lists_) {
        for (NamedResourceCacheEntry* e : l) {
            if (e->loaded_root) e->loaded_root->release();
            if (e->source) e->source->release();
            name_release(e->name);
            delete e;
        }
        l.clear();
    }
}
