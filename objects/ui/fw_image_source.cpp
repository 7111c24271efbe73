/*
 * Registers the FwImageSource type and builds images by placement new in memory the caller
 * supplies.
 */
#include "objects/ui/fw_image_source.h"

#include <new>

FwType* FwImageSource::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwImageSource", fw_type_factory_class, fw_type_init_base_object);
}

namespace {
const FwTypeRegistration s_image_source_type([] { FwImageSource::type(); });

template <typename... A>
FwImageSource* construct(void* memory, A&&... args) {
    // Checked before placement new, so a failed allocation by the caller simply comes out as null.
    if (!memory) return nullptr;
    auto* image = new (memory) FwImageSource(std::forward<A>(args)...);
    FwObject::mark_framework_memory(image);
    return image;
}
}  // namespace

FwImageSource* fw_image_create_empty(void* memory) { return construct(memory); }
FwImageSource* fw_image_create_from_path(void* memory, const FwString& path) { return construct(memory, path); }
FwImageSource* fw_image_source_create(void* memory, FwNamedProxy* proxy) { return construct(memory, proxy); }
