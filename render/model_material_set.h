#pragma once
// A drawn model's materials by name and the render object whose pose they are drawn over, for
// systems that work over a model's materials. Nothing in the engine fills a set yet: the calls
// that take one (the joint-quad system's) take the scene's render objects (SceneRenderObject,
// which the setup scene hands out) the same way. Also the adapter that lets a counted texture
// resource sit in a material's texture slot.
#include <cstdint>
#include <cstring>

#include "render/material.h"
#include "render/texture_resource.h"
#include "script/binding/name_hash_map.h"

struct LuaBoundClass;
struct Pose;
struct RenderObject;

struct ModelMaterialSet {
    NameHashMap materials;  // {material name, MaterialInstance*}
    RenderObject* render_object = nullptr;

    ModelMaterialSet() { materials.init(16, -1); }
    ~ModelMaterialSet() { materials.destroy(); }
    ModelMaterialSet(const ModelMaterialSet&) = delete;
    ModelMaterialSet& operator=(const ModelMaterialSet&) = delete;

    // Enters or replaces the material of that name; false when no slot can be had.
    bool set(const NameArg& name, MaterialInstance* material);
    MaterialInstance* find(const NameArg& name) const;
    // The pose the materials are drawn over: the render object's, or null.
    Pose* pose() const;
    // Calls visit(name, material) for every live entry, in slot order.
    template <typename Visit>
    void for_each(Visit visit) const {
        for (int32_t i = 0; i < materials.capacity; ++i) {
            if (!materials.is_live(i)) continue;
            MaterialInstance* m;
            std::memcpy(&m, materials.value_at(i), sizeof m);
            visit(materials.key_at(i), m);
        }
    }
};

// A counted texture resource in a material slot: the adapter holds one reference of the resource
// for as long as it lives, and is deleted with its own last reference. Made with one reference
// (the caller's).
class ResourceMaterialTexture final : public MaterialTexture {
public:
    static ResourceMaterialTexture* wrap(TextureResource* resource);
    bool ready() const override { return resource_ && resource_->is_ready(); }
    TextureHandle handle() const override { return texture_resource_handle(resource_); }
    void add_ref() override { ++references_; }
    void release() override;
    TextureResource* resource() const { return resource_; }

private:
    explicit ResourceMaterialTexture(TextureResource* r);
    ~ResourceMaterialTexture();
    TextureResource* resource_;
    int32_t references_ = 1;
};

// Drops one reference of a counted texture: through its table, or by hand when it has none.
void texture_resource_release(TextureResource* resource);

extern LuaBoundClass g_model_material_set_class;
