// The resource service over the scene registry's model resources.
#include "render/counted_resource.h"

#include <algorithm>

#include "render/model_resource.h"
#include "render/resource_registry.h"
#include "script/binding/name_handle.h"

// The counted handle of one name; while counted it holds one reference of the registry's
// resource, ready when that is (its read polled, its model built on the first poll after the file
// has arrived).
class RegistryResourceService::Handle final : public CountedResource {
public:
    Handle(CountedResourceService* owner, NameHandle* held_name) : CountedResource(owner), name(name_add_ref(held_name)) {}
    ~Handle() override { name_release(name); }
    bool is_ready() const override { return resource && resource->ready(); }
    bool has_failed() const override { return resource && !resource->ready() && resource->state == kModelStateFailed; }

    NameHandle* name;
    SceneResource* resource = nullptr;
    int32_t count = 0;
};

RegistryResourceService::~RegistryResourceService() {
    for (Handle* h : handles_) {
        if (h->resource) registry_->release(h->resource);
        delete h;
    }
}

CountedResource* RegistryResourceService::acquire(NameHandle* name) {
    if (!registry_ || !name || name->length() == 0) return nullptr;
    auto it = std::find_if(handles_.begin(), handles_.end(), [name](const Handle* h) { return h->name == name; });
    Handle* handle = it != handles_.end() ? *it : nullptr;
    if (!handle) {
        handle = new Handle(this, name);
        handles_.push_back(handle);
    }
    if (handle->count == 0) {
        SceneResource* resource = registry_->get_or_create({nullptr, name->c_str()}, {0x01010101u, 0}, 0);
        if (!resource) return nullptr;
        resource->add_ref();
        handle->resource = resource;
    }
    handle->count += 1;
    return handle;
}

void RegistryResourceService::release(CountedResource* resource) {
    const auto it = std::find(handles_.begin(), handles_.end(), resource);
    if (it == handles_.end() || (*it)->count == 0) return;
    Handle* handle = *it;
    if (--handle->count > 0) return;
    registry_->release(handle->resource);
    handle->resource = nullptr;
}

int32_t RegistryResourceService::names_held() const {
    return static_cast<int32_t>(std::count_if(handles_.begin(), handles_.end(), [](const Handle* h) { return h->count > 0; }));
}
