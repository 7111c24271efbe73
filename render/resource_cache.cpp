// The named-resource cache and the base of its resources.
#include "render/resource_cache.h"

#include "script/binding/fatal_error.h"

CachedResource::~CachedResource() {
    name_release(key);
    name_release(resource_name);
    // back_link is the address of whichever pointer leads here, head_ or the previous node's next,
    // so unlinking needs no search and no special case for the first node.
    if (back_link) {
        if (next) next->back_link = back_link;
        *back_link = next;
    }
    back_link = nullptr;
}

ResourceCache::~ResourceCache() {
    while (head_) destroy(head_);
}

CachedResource* ResourceCache::find(const NameHandle* k) const {
    for (CachedResource* r = head_; r; r = r->next)
        if (r->key == k) return r;
    return nullptr;
}

void ResourceCache::insert(CachedResource* r, NameHandle* k, NameHandle* name) {
    if (iterating) fatal_error("resource cache: an insert while the cache is being iterated");
    r->key = name_add_ref(k);
    r->resource_name = name_add_ref(name);
    r->owner = this;
    r->next = head_;
    if (head_) head_->back_link = &r->next;
    head_ = r;
    r->back_link = &head_;
}

void ResourceCache::destroy(CachedResource* r) {
    if (!r) return;
    // Must run before delete: inside the base destructor the derived override can no longer be
    // reached. The delete itself then unlinks the node.
    r->unload();
    delete r;
}

void ResourceCache::update(RenderDevice* device) {
    iterating = true;
    for (CachedResource* r = head_; r; r = r->next) {
        if (r->is_unloaded()) continue;
        const int32_t state = r->poll();
        // A failed load counts as ended too, so finish_load also runs for state 2. The request is
        // dropped only after finish_load has had its turn.
        if (state != 0) {
            r->finish_load(device);
            r->drop_request();
        }
    }
    iterating = false;
}

int32_t ResourceCache::count() const {
    int32_t n = 0;
    for (const CachedResource* r = head_; r; r = r->next) ++n;
    return n;
}
