// Model assets in the resource cache: requesting, polling and building their models.
#include "render/skinned_model_asset.h"

#include <cstring>
#include <string>

#include "render/render_device.h"
#include "script/binding/heap.h"

// Reads model files through the cache's file service and builds models from them. get_or_create
// makes the asset and starts the read, poll reports on it, and finish_load copies the bytes and
// builds the model from that copy. The request carries the state between these calls; once
// drop_request or unload has removed it, begin_load and finish_load return without doing anything.
const char* const SkinnedModelAsset::kTypeName = "skinnedmodel";
static_assert(sizeof("skinnedmodel") == 13);

// The key joins name and type, so "rock" is cached as "rock|skinnedmodel"; a null name counts as
// empty. When the key is already cached, the other arguments are ignored and the first request's
// options stay.
SkinnedModelAsset* SkinnedModelAsset::get_or_create(ResourceCache* cache, const NameArg& name, uint32_t options, uint8_t share_world,
                                                    bool allow_fifth) {
    const std::string key_text = std::string(name.c_str() ? name.c_str() : "") + "|" + kTypeName;
    Name key(key_text.c_str());
    if (auto* found = static_cast<SkinnedModelAsset*>(cache->find(key.get()))) return found;
    auto* asset = new SkinnedModelAsset();
    asset->request = new LoadState{};
    std::memcpy(asset->request->options, &options, 4);
    asset->request->options[4] = share_world;
    NameHandle* resource = nullptr;
    name_handle_from_text(name, &resource);
    cache->insert(asset, key.get(), resource);
    asset->pose_name = resource;  // the reference taken above
    asset->pose_name->length_word |= kNamePinnedFlag;
    asset->allow_fifth_substitute = allow_fifth ? 1 : 0;
    asset->begin_load();
    return asset;
}

SkinnedModelAsset::~SkinnedModelAsset() {
    unload();
    name_release(pose_name);
}

// Returns 1 whether or not a read started; a refused start leaves open at 0, which poll reports as
// 2.
int32_t SkinnedModelAsset::begin_load() {
    if (!request || !request->options[0] || request->open) return 1;
    FileReadService* files = owner ? owner->files() : nullptr;
    if (files && files->start_read(&request->read, resource_name->c_str())) request->open = 1;
    return 1;
}

int32_t SkinnedModelAsset::poll() {
    if (!request || !request->open) return 2;
    const int32_t s = owner->files()->status(request->read.handle);
    return s == kFileReadPending ? 0 : (s == kFileReadDone ? 1 : 2);
}

int32_t SkinnedModelAsset::finish_load(RenderDevice* device) {
    if (!request) return 1;
    if (owns_blob) engine_heap().free(blob);
    blob = nullptr;
    owns_blob = 0;
    const bool done = request->open && owner->files()->status(request->read.handle) == kFileReadDone;
    if (done) {
        OwnedBuffer& b = request->read.buffer;
        blob_size = b.size;
        blob_capacity = b.capacity;
        // The model points into the blob (CPU-skinned meshes): keep a copy that lives with it.
        blob = engine_heap().allocate(static_cast<size_t>(blob_size > 0 ? blob_size : 1), 16);
        // An empty file still gets a one-byte block, so it reaches the load with size 0 instead of
        // looking like a failed allocation.
        if (blob && blob_size > 0) std::memcpy(blob, b.data, static_cast<size_t>(blob_size));
        owns_blob = blob != nullptr;
    }
    if (model) {
        model->release(device);
        SkinnedModel::destroy(model);
        model = nullptr;
    }
    if (done && blob) {
        model = SkinnedModel::load(device, blob, static_cast<size_t>(blob_size),
                                   {resource_name->c_str(), pose_name, request->options[4] != 0, allow_fifth_substitute != 0});
    }
    failed = model == nullptr;
    return 1;
}

void SkinnedModelAsset::drop_request() {
    if (!request) return;
    if (request->open && owner) owner->files()->close(&request->read);
    request->read.buffer.reset();
    delete request;
    request = nullptr;
}

// The model goes before the blob it points into; the cleared pointers and flags leave a second
// call nothing to free.
int32_t SkinnedModelAsset::unload() {
    if (model) {
        model->release(g_render_system.device);
        SkinnedModel::destroy(model);
        model = nullptr;
    }
    drop_request();
    if (owns_blob) engine_heap().free(blob);
    blob = nullptr;
    blob_size = blob_capacity = 0;
    owns_blob = 0;
    return 1;
}
