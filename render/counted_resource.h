#pragma once
// Counted resource handles: a named resource of the engine as its holders see it, and the service
// that gives them out by name and takes them back. The engine's resource service (well-known name
// kCountedResourceServiceName, in the engine's service registry and so in every environment) gives
// out the scene registry's model resources: the model file of the name, read from the data files
// and built on the device, ready once it has loaded.
#include <cstdint>
#include <vector>

class CountedResourceService;
class ResourceRegistry;
class SceneResource;
struct NameHandle;

// The well-known name of the resource service.
constexpr const char* kCountedResourceServiceName = "resources";

// A counted resource handle; it records the service that gave it, which takes it back.
class CountedResource {
public:
    explicit CountedResource(CountedResourceService* owner) : service(owner) {}
    virtual ~CountedResource() = default;
    virtual bool is_ready() const = 0;
    // True once the resource is known never to become ready (its file is missing or damaged).
    virtual bool has_failed() const { return false; }
    CountedResourceService* service;
};

class CountedResourceService {
public:
    virtual ~CountedResourceService() = default;
    virtual CountedResource* acquire(NameHandle* name) = 0;
    virtual void release(CountedResource* resource) = 0;
};

// The resource service over a registry's scene resources: one handle per name, counted. The first
// acquisition of a name takes a reference of the registry's resource of that name, the last
// release gives it back; the handle itself stays until the service goes (a script may still hold
// it: it answers not ready then, and a later acquisition of the name revives it). A name whose
// file is missing or holds no model gives a handle that answers failed (the file's read or the
// model's build reports it, once per name and run); the empty name gives none. References still held when the service goes are given back.
class RegistryResourceService final : public CountedResourceService {
public:
    explicit RegistryResourceService(ResourceRegistry* registry) : registry_(registry) {}
    ~RegistryResourceService() override;
    RegistryResourceService(const RegistryResourceService&) = delete;
    RegistryResourceService& operator=(const RegistryResourceService&) = delete;

    CountedResource* acquire(NameHandle* name) override;
    // Drops one count of a handle of this service (anything else, or a handle without counts, is
    // left alone).
    void release(CountedResource* resource) override;
    // Handles whose names are held (counted at least once).
    int32_t names_held() const;

private:
    class Handle;

    ResourceRegistry* registry_;
    std::vector<Handle*> handles_;
};
