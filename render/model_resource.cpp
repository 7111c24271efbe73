// Model resources of the scene registry: reading, building and the accessors a drawer uses.
#include "render/model_resource.h"

#include <cstring>
#include <new>
#include <thread>

#include "render/command_list.h"
#include "render/skinned_model.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"

namespace {
// What a model resource's report says of a file it read and could not use.
constexpr const char* kNotAModel = "is not a model file (damaged or of another kind); the model is left out";
constexpr const char* kNoRoom = "cannot be loaded (the engine heap has no room for it); the model is left out";
}  // namespace

ModelResource::~ModelResource() {
    if (reading_) {
        // The read writes into its buffer until it ends.
        while (true) {
            // Any status but done or failed keeps this thread here, yielding, so destruction can
            // take as long as the read.
            const int32_t s = files_->status(read_.handle);
            if (s == kFileReadDone || s == kFileReadFailed) break;
            std::this_thread::yield();
        }
        files_->close(&read_);
        reading_ = false;
    }
    read_.buffer.reset();
    free_model();
}

void ModelResource::start(FileReadService* files) {
    files_ = files;
    std::memset(&read_, 0, sizeof(read_));
    // A failed start leaves reading_ false, so the destructor neither polls nor closes a request
    // that never began.
    if (!files || !name || !files->start_read(&read_, name->c_str())) {
        state = kModelStateFailed;
        return;
    }
    reading_ = true;
    state = kModelStateReading;
}

bool ModelResource::ready() {
    if (state != kModelStateReading) return state == kModelStateLoaded;
    std::lock_guard<std::mutex> lock(owner->mutex());
    // Tested again under the lock: another thread may have finished the read since the first test,
    // and going on would close and build twice.
    if (state != kModelStateReading) return state == kModelStateLoaded;
    const int32_t s = files_->status(read_.handle);
    if (s == kFileReadPending) return false;
    // Closing gives back the request only; the bytes stay in read_.buffer for build and are
    // dropped after it.
    files_->close(&read_);
    reading_ = false;
    if (s == kFileReadDone && owner->device()) {
        const bool has_bytes = read_.buffer.data && read_.buffer.size > 0;
        const char* problem = has_bytes ? build(owner->device(), read_.buffer.data, static_cast<size_t>(read_.buffer.size))
                                        : kNotAModel;
        if (problem) owner->report_problem("resources", name ? name->c_str() : nullptr, problem);
    }
    read_.buffer.reset();
    // The outcome hangs on model_: it is null after a failed read, with no device, or when the
    // bytes gave no model.
    state = model_ ? kModelStateLoaded : kModelStateFailed;
    return state == kModelStateLoaded;
}

const char* ModelResource::build(RenderDevice* device, const void* bytes, size_t size) {
    if (!model_blob_check(bytes, size)) return kNotAModel;
    // The model needs its own copy of the bytes, because ready() drops the read buffer as soon as
    // build returns.
    blob_ = engine_heap().allocate(size, 16);
    if (!blob_) return kNoRoom;
    std::memcpy(blob_, bytes, size);
    model_ = SkinnedModel::load(device, blob_, size, {name->c_str(), nullptr, false, false});
    if (!model_) {
        free_model();
        return kNotAModel;
    }
    // Set before anything below can fail, because free_model hands device_ to the model's release.
    device_ = device;
    sub_mesh_count_ = model_->mesh_count();
    // A model without meshes counts as built: it loads, and sub_mesh then gives null for any
    // index.
    if (sub_mesh_count_ == 0) return nullptr;
    sub_meshes_ = static_cast<ModelSubMeshRecord*>(
        engine_heap().allocate(sizeof(ModelSubMeshRecord) * static_cast<size_t>(sub_mesh_count_), 16));
    if (!sub_meshes_) {
        free_model();
        return kNoRoom;
    }
    for (int32_t i = 0; i < sub_mesh_count_; ++i) {
        const ModelMesh& m = model_->mesh(i);
        ModelSubMeshRecord& r = sub_meshes_[i];
        std::memset(&r, 0, sizeof(r));
        r.lod = m.word_a;
        std::memcpy(r.box_min, m.bounds_min, sizeof(r.box_min));
        std::memcpy(r.box_max, m.bounds_max, sizeof(r.box_max));
        int32_t n = 0;
        for (int32_t k = 0; k < m.stream_count && k < kModelMaxStreams; ++k, ++n) {
            r.bindings[n] = m.stream_buffers[k].value;
            r.strides[n] = m.stream_strides[k];
            r.offsets[n] = m.stream_offsets[k];
        }
        r.stream_count = static_cast<uint8_t>(n);
        if (m.index_buffer) {
            // The index buffer takes the slot after the streams, and stream_count leaves it out:
            // two streams fill slots 0 and 1, the index buffer slot 2, with stream_count 2 and
            // binding_count 3.
            r.bindings[n++] = m.index_buffer.value;
            r.draw_kind = kDrawIndexed;
            r.index_32bit = m.index_format == 1 ? 1 : 0;
            r.draw_args[0] = static_cast<uint32_t>(m.triangle_count) * 3;
        } else {
            r.draw_kind = kDrawNonIndexed;
            r.draw_args[0] = static_cast<uint32_t>(m.vertex_count);
        }
        r.draw_args[1] = 1;
        r.binding_count = n;
    }
    return nullptr;
}

// Undoes any stage of build and may be called again, since each pointer is nulled. The model goes
// before blob_, which it points into.
void ModelResource::free_model() {
    if (model_) {
        model_->release(device_);
        SkinnedModel::destroy(model_);
        model_ = nullptr;
    }
    if (sub_meshes_) engine_heap().free(sub_meshes_);
    sub_meshes_ = nullptr;
    sub_mesh_count_ = 0;
    if (blob_) engine_heap().free(blob_);
    blob_ = nullptr;
}

Pose* ModelResource::skeleton() const { return state == kModelStateLoaded ? model_->pose : nullptr; }

// Gives 0 before loading or without a bind table, so the range tests in joint_matrix_name and
// joint_matrix then refuse every index and never reach a null table.
int32_t ModelResource::joint_matrix_count() const {
    return state == kModelStateLoaded && model_->bind_table ? model_->bind_table->entry_count : 0;
}

const char* ModelResource::joint_matrix_name(int32_t i) const {
    return i >= 0 && i < joint_matrix_count() ? model_->bind_table->name(i) : nullptr;
}

const float* ModelResource::joint_matrix(int32_t i) const {
    return i >= 0 && i < joint_matrix_count() ? model_->bind_table->matrix(i) : nullptr;
}

const ModelSubMeshRecord* ModelResource::sub_mesh(int32_t i) const {
    return state == kModelStateLoaded && i >= 0 && i < sub_mesh_count_ ? &sub_meshes_[i] : nullptr;
}
