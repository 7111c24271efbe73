#pragma once
// Five named resources held together: four numbered variants of one base name and an extra
// resource of its own name, loaded from the resource service of an environment.
#include <cstddef>
#include <cstdint>

class ServiceEnvironment;
class CountedResourceService;
struct LuaBoundClass;
struct NameHandle;
extern LuaBoundClass g_counted_resource_class;
extern LuaBoundClass g_resource_array5_class;
extern LuaBoundClass g_resource_group5_class;

// A counted resource handle; it records the service that gave it, which takes it back.
class CountedResource {
public:
    explicit CountedResource(CountedResourceService* owner) : service(owner) {}
    virtual ~CountedResource() = default;
    virtual bool is_ready() const = 0;
    CountedResourceService* service;
};

class CountedResourceService {
public:
    virtual ~CountedResourceService() = default;
    virtual CountedResource* acquire(NameHandle* name) = 0;
    virtual void release(CountedResource* resource) = 0;
};

// The fixed array of five resource references; indices 1 to 5 for scripts.
struct ResourceArray5 {
    static constexpr int32_t kCount = 5;
    CountedResource* items[kCount];
};
static_assert(sizeof(ResourceArray5) == 40);

// Stores the resource as element i (1-based); false (nothing stored) outside 1 to 5.
bool ptr_array_set(ResourceArray5& array, int32_t i, CountedResource* resource);

struct ResourceGroup5 {
    static constexpr const char* kServiceName = "resources";
    static constexpr const char* kBaseText = "crowd_variant_";
    static constexpr const char* kSuffixText = "_set";
    static constexpr const char* kExtraText = "crowd_extra_set";

    ResourceArray5 items;

    // Acquires the five resources through the environment's resource service (none when the
    // environment lacks it), releasing any reference the group still holds first.
    void load(const ServiceEnvironment* environment);
    // Every element is present and ready; stops at the first that is not.
    bool all_ready() const;
    // Gives the elements back from element 5 down to element 1, clearing each.
    void release();
};
static_assert(sizeof(ResourceGroup5) == 40);
