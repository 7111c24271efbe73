#pragma once
// The model set's models and textures from the scene's resource registry: models are the
// registry's model resources (read by name through its file service and built on its device),
// textures its named texture resources, whose device textures the set copies into its arrays.
#include <cstdint>
#include <vector>

#include "anim/models/model_set.h"

class ResourceRegistry;
struct NamedResource;
class SceneResource;

class RegistryModelSetResources : public ModelSetResources {
public:
    // Models from `registry`, textures from `textures` (the same registry when null).
    explicit RegistryModelSetResources(ResourceRegistry* registry, ResourceRegistry* textures = nullptr)
        : registry_(registry), textures_registry_(textures ? textures : registry) {}
    ~RegistryModelSetResources() override;
    RegistryModelSetResources(const RegistryModelSetResources&) = delete;
    RegistryModelSetResources& operator=(const RegistryModelSetResources&) = delete;

    ModelData* acquire_model(const char* name) override;
    void release_model(ModelData* model) override;
    // Fills the model's skeleton, named joint matrices and sub-meshes once its resource is loaded.
    bool model_ready(ModelData* model) override;
    int32_t acquire_texture(const char* name) override;
    void release_texture(int32_t texture) override;
    bool texture_loaded(int32_t texture) override;
    uint16_t texture_handle(int32_t texture) override;
    void texture_desc(int32_t texture, int32_t* width, int32_t* height, int32_t* mips, int32_t* format) override;

    int32_t live_models() const { return static_cast<int32_t>(models_.size()); }

private:
    struct Model {
        ModelData* data;
        SceneResource* resource;
    };
    struct Texture {
        NamedResource* resource;
        int32_t references;
    };
    NamedResource* texture(int32_t id) const;

    ResourceRegistry* registry_;
    ResourceRegistry* textures_registry_;
    std::vector<Model> models_;
    std::vector<Texture> textures_;  // id = index + 1
};
