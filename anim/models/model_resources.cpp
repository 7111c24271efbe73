/*
 * Supplies a model set with models and textures out of resource registries and keeps count of what
 * must be handed back. Models arrive in two steps: acquire_model returns an empty ModelData in the
 * reading state, and model_ready, called until it returns true, copies the skeleton, matrices and
 * sub-meshes into it. Textures are known by an id, the index plus one, with 0 for none; each
 * successful acquire_texture is to be matched by one release_texture. The destructor returns what
 * is still held.
 */
#include "anim/models/model_resources.h"

#include "anim/named_resource.h"
#include "render/model_resource.h"
#include "render/resource_registry.h"

RegistryModelSetResources::~RegistryModelSetResources() {
    // The list has entries only if acquire_model found a registry, so registry_ is not tested
    // here.
    for (Model& m : models_) {
        registry_->release(m.resource);
        delete m.data;
    }
    // One release for each counted acquire, as a texture may have been acquired several times
    // under one id.
    for (Texture& t : textures_)
        for (; t.references > 0; --t.references) NamedResource::release(textures_registry_, t.resource);
}

ModelData* RegistryModelSetResources::acquire_model(const char* name) {
    if (!registry_ || !name) return nullptr;
    SceneResource* r = registry_->get_or_create({nullptr, name}, {0x01010101u, 0}, 0);
    if (!r) return nullptr;
    // release_model or the destructor gives this reference back.
    r->add_ref();
    auto* data = new ModelData;
    data->state = kModelStateReading;
    models_.push_back({data, r});
    return data;
}

void RegistryModelSetResources::release_model(ModelData* model) {
    for (size_t i = 0; i < models_.size(); ++i) {
        // The pointer is looked up among the models held here, so null or an unknown one is
        // ignored.
        if (models_[i].data != model) continue;
        registry_->release(models_[i].resource);
        delete model;
        models_.erase(models_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

// The copy is made once: the state then becomes loaded and later calls return at the second test.
// A null or unknown model is never ready.
bool RegistryModelSetResources::model_ready(ModelData* model) {
    if (!model) return false;
    if (model->state == kModelStateLoaded) return true;
    for (Model& m : models_) {
        if (m.data != model) continue;
        auto* r = static_cast<ModelResource*>(m.resource);
        if (!r->ready()) return false;
        model->skeleton = r->skeleton();
        model->named_matrices.clear();
        for (int32_t i = 0; i < r->joint_matrix_count(); ++i) {
            const float* mat = r->joint_matrix(i);
            const char* n = r->joint_matrix_name(i);
            if (mat && n) model->named_matrices.emplace_back(n, std::vector<float>(mat, mat + 16));
        }
        model->sub_meshes.clear();
        for (int32_t i = 0; i < r->sub_mesh_count(); ++i) {
            const ModelSubMeshRecord* s = r->sub_mesh(i);
            ModelSubMesh sm{};
            sm.lod = s->lod;
            for (int k = 0; k < 4; ++k) {
                sm.box_min[k] = s->box_min[k];
                sm.box_max[k] = s->box_max[k];
            }
            // Clamped to keep the loop below within the sub-mesh's fixed arrays.
            sm.binding_count = std::min(s->binding_count, kSubMeshMaxBindings);
            for (int32_t b = 0; b < sm.binding_count; ++b) {
                sm.buffers[b] = s->bindings[b];
                sm.strides[b] = s->strides[b];
                sm.offsets[b] = s->offsets[b];
            }
            // The code is the sub-mesh's index in the resource.
            sm.code = static_cast<int16_t>(i);
            for (int k = 0; k < 4; ++k) sm.draw_args[k] = static_cast<int32_t>(s->draw_args[k]);
            sm.draw_kind = s->draw_kind;
            sm.stream_count = s->stream_count;
            sm.index_32bit = s->index_32bit;
            model->sub_meshes.push_back(sm);
        }
        model->state = kModelStateLoaded;
        return true;
    }
    return false;
}

NamedResource* RegistryModelSetResources::texture(int32_t id) const {
    // An id whose references have all been released is still in range but yields null.
    return id >= 1 && id <= static_cast<int32_t>(textures_.size()) ? textures_[static_cast<size_t>(id - 1)].resource : nullptr;
}

int32_t RegistryModelSetResources::acquire_texture(const char* name) {
    NamedResource* r = NamedResource::find_or_load(textures_registry_, name);
    if (!r) return 0;
    // A texture already held gives its id again: acquiring two different textures and then the
    // first one returns 1, 2, 1.
    for (size_t i = 0; i < textures_.size(); ++i)
        if (textures_[i].resource == r) {
            textures_[i].references += 1;
            return static_cast<int32_t>(i) + 1;
        }
    // An entry released down to zero holds a null resource and cannot match above, so its texture
    // gets a new id when acquired again. Old ids are not reused, which keeps the other ids stable.
    textures_.push_back({r, 1});
    return static_cast<int32_t>(textures_.size());
}

void RegistryModelSetResources::release_texture(int32_t id) {
    if (id < 1 || id > static_cast<int32_t>(textures_.size())) return;
    Texture& t = textures_[static_cast<size_t>(id - 1)];
    if (t.references <= 0) return;
    NamedResource::release(textures_registry_, t.resource);
    if (--t.references == 0) t.resource = nullptr;  // the id stays taken; its resource may be gone
}

bool RegistryModelSetResources::texture_loaded(int32_t id) {
    const NamedResource* r = texture(id);
    return r && r->own_texture_usable();
}

uint16_t RegistryModelSetResources::texture_handle(int32_t id) {
    const NamedResource* r = texture(id);
    return r ? r->texture.value : uint16_t{0};
}

// The outputs are zeroed first, so an unknown id, a resource without a device texture or a missing
// device leaves four zeros.
void RegistryModelSetResources::texture_desc(int32_t id, int32_t* width, int32_t* height, int32_t* mips, int32_t* format) {
    *width = *height = *mips = *format = 0;
    const NamedResource* r = texture(id);
    RenderDevice* device = textures_registry_ ? textures_registry_->device() : nullptr;
    if (!r || !r->texture || !device) return;
    const TextureInfo info = device->texture_info(r->texture);
    *width = static_cast<int32_t>(info.width);
    *height = static_cast<int32_t>(info.height);
    *mips = static_cast<int32_t>(info.mips);
    *format = static_cast<int32_t>(info.format);
}
