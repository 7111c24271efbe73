#pragma once
// Five named resources held together: four numbered variants of one base name and an extra
// resource of its own name, loaded from the resource service of an environment. In the engine they
// are the crowd's variant models, models/crowd/variant_1.mdl to variant_4.mdl and extra.mdl of the
// data (render/counted_resource.h).
#include <cstddef>
#include <cstdint>

#include "render/counted_resource.h"

class ServiceEnvironment;
struct LuaBoundClass;
extern LuaBoundClass g_counted_resource_class;
extern LuaBoundClass g_resource_array5_class;
extern LuaBoundClass g_resource_group5_class;

// The fixed array of five resource references; indices 1 to 5 for scripts.
struct ResourceArray5 {
    static constexpr int32_t kCount = 5;
    CountedResource* items[kCount];
};
static_assert(sizeof(ResourceArray5) == 40);

// Stores the resource as element i (1-based); false (nothing stored) outside 1 to 5.
bool ptr_array_set(ResourceArray5& array, int32_t i, CountedResource* resource);

struct ResourceGroup5 {
    static constexpr const char* kServiceName = kCountedResourceServiceName;
    static constexpr const char* kBaseText = "models/crowd/variant_";
    static constexpr const char* kSuffixText = ".mdl";
    static constexpr const char* kExtraText = "models/crowd/extra.mdl";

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
