#pragma once
// The framework's image class: what image properties and members hold. An image is empty, names
// an image file by path, or draws a named proxy (a texture of the engine, possibly still loading),
// of which it keeps its own reference.
#include "objects/core/fw_core.h"
#include "objects/ui/fw_named_proxy.h"

class FwImageSource final : public FwObject {
public:
    FwImageSource() = default;
    explicit FwImageSource(const FwString& image_path) : path(image_path) {}
    explicit FwImageSource(FwNamedProxy* image_proxy) : proxy(image_proxy) {}
    static FwType* type();
    FwType* get_type() const override { return type(); }

    bool is_empty() const { return !proxy && path.size() == 0; }

    FwText512 path;
    FwPtr<FwNamedProxy> proxy;
};

// The construction operations, each in memory the caller took from the framework allocator (or
// null, which yields null); the object is marked as framework memory and has one reference.
FwImageSource* fw_image_create_empty(void* memory);
FwImageSource* fw_image_create_from_path(void* memory, const FwString& path);
FwImageSource* fw_image_source_create(void* memory, FwNamedProxy* proxy);
