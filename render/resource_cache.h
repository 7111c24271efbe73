#pragma once
// The engine's cache of named resources shared by name (model assets and the like): resources
// derive from CachedResource, sit on the cache's intrusive list under a key, and are driven
// through their virtual load steps: begin load, poll until not pending, finish load, unload.
#include <cstdint>

#include "script/binding/name_handle.h"

class FileReadService;
class RenderDevice;
class ResourceCache;

class CachedResource {
public:
    virtual ~CachedResource();
    // 1 when a load was started (or nothing needs reading).
    virtual int32_t begin_load() = 0;
    // 0 pending, 1 done, 2 failed or nothing requested.
    virtual int32_t poll() = 0;
    virtual int32_t finish_load(RenderDevice* device) = 0;
    virtual int32_t unload() = 0;
    virtual void drop_request() = 0;
    virtual bool is_unloaded() const = 0;

    CachedResource* next = nullptr;
    CachedResource** back_link = nullptr;  // the link that points at this node
    NameHandle* key = nullptr;
    NameHandle* resource_name = nullptr;
    ResourceCache* owner = nullptr;
};

class ResourceCache {
public:
    explicit ResourceCache(FileReadService* files) : files_(files) {}
    ~ResourceCache();
    ResourceCache(const ResourceCache&) = delete;
    ResourceCache& operator=(const ResourceCache&) = delete;

    FileReadService* files() const { return files_; }
    CachedResource* find(const NameHandle* key) const;
    // Links a new resource under the key (a reference is taken); fatal while the cache is iterated.
    void insert(CachedResource* resource, NameHandle* key, NameHandle* name);
    // Unlinks and deletes the resource.
    void destroy(CachedResource* resource);
    // Runs the load steps of every resource that has not finished: begin, then poll and finish.
    void update(RenderDevice* device);
    int32_t count() const;
    bool iterating = false;

private:
    FileReadService* files_;
    CachedResource* head_ = nullptr;
};
