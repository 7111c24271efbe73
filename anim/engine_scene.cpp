#include "anim/engine_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "anim/named_resource.h"
#include "anim/skinning/skinning.h"
#include "game/state/jobs/job_system.h"
#include "platform/services/engine_registry.h"
#include "platform/services/file_system_service.h"
#include "render/command_list.h"
#include "render/material.h"
#include "render/render_context.h"
#include "render/render_object_job.h"
#include "render/resource_registry.h"
#include "render/upload_ring.h"
#include "render/skinned_model.h"
#include "render/sky_atmosphere.h"
#include "script/binding/heap.h"
#include "script/binding/kept_values.h"
#include "script/binding/vector_math.h"
#include "script/binding/engine_services.h"

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// A group's matrix record: the current and the previous world matrix.
constexpr uint32_t kMatrixRecordBytes = 128;
// Each segment of the skinned vertex window: 32,768 vertices of 32 bytes.
constexpr int32_t kSkinWindowBytes = 1 << 20;
const char kSceneJobsTag[] = "scene visibility";

// The main view's camera until a script moves it: at (0, 1.5, -6) looking along +z.
constexpr float kEye[4] = {0.0f, 1.5f, -6.0f, 1.0f};
constexpr float kDirection[4] = {0.0f, 0.0f, 1.0f, 0.0f};
constexpr float kUp[4] = {0.0f, 1.0f, 0.0f, 0.0f};
constexpr float kFieldOfView = 60.0f;
constexpr float kNear = 0.1f;
constexpr float kFar = 500.0f;

}  // namespace

// ---- Placed models ----

// The skinning records of a model whose meshes are skinned on the processor: its bone list (one
// entry per joint of its skeleton, the inverse bind matrices at the next 64-byte boundary), one
// block, part and draw item per mesh (a mesh drawn from buffers has no draw item and is skipped),
// the bounds record and the object's skin data over them.
struct SkinRecords {
    uint8_t* binding = nullptr;  // engine heap, 64-byte aligned
    std::vector<SkinMeshBlock> blocks;
    std::vector<SkinPart> parts;
    std::vector<SkinDrawItem> items;
    std::vector<SkinBox> absolute, relative;
    SkinnedObjectData data{};

    // From the model's skin sources; false when one does not hold together or names a bone its
    // skeleton lacks.
    bool build(const SkinnedModel& model) {
        const Pose* pose = model.pose;
        const int32_t joints = pose ? pose->joint_count : 0;
        const int32_t n = const_cast<SkinnedModel&>(model).mesh_count();
        const size_t head = (4 + 2 * static_cast<size_t>(joints) + 63) & ~size_t{63};
        binding = static_cast<uint8_t*>(engine_heap().allocate(head + 64 * static_cast<size_t>(joints), 64));
        if (!binding) return false;
        std::memset(binding, 0, head + 64 * static_cast<size_t>(joints));
        auto* bones = reinterpret_cast<SkinBinding*>(binding);
        bones->count = joints;
        auto* indices = const_cast<int16_t*>(bones->joints());
        auto* inverse = const_cast<float*>(bones->bind_matrices());
        for (int32_t j = 0; j < joints; ++j) {
            indices[j] = static_cast<int16_t>(j);
            // The file's inverse bind matrices when it has them, else the inverse of the rest pose.
            if (model.bind_table && j < model.bind_table->matrix_count) std::memcpy(inverse + 16 * j, model.bind_table->matrix(j), 64);
            else mat4_inverse(inverse + 16 * j, pose->world_matrix(j));
        }
        blocks.resize(static_cast<size_t>(n));
        parts.resize(static_cast<size_t>(n));
        items.resize(static_cast<size_t>(n));
        absolute.resize(static_cast<size_t>(n));
        relative.resize(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            const ModelMesh& m = const_cast<SkinnedModel&>(model).mesh(i);
            SkinPart& part = parts[static_cast<size_t>(i)];
            part = SkinPart{};
            if (m.cpu_skinned && m.skin_source) {
                const size_t bytes = SkinMesh::size_for(m.skin_source->vertex_count, 0);
                if (!SkinMesh::check(m.skin_source, bytes, joints)) return false;
                part.vertex_count = m.skin_source->vertex_count;
                part.index_count = 3 * m.triangle_count;
                part.mesh = reinterpret_cast<const SkinMesh*>(m.skin_source);
                part.items = &items[static_cast<size_t>(i)];
            }
            blocks[static_cast<size_t>(i)] = SkinMeshBlock{1, &part};
            absolute[static_cast<size_t>(i)].set_empty();
            relative[static_cast<size_t>(i)].set_empty();
        }
        data.binding = bones;
        data.bounds = SkinBounds{n, absolute.data(), relative.data()};
        data.fields = SkinnedModelFields{n, 1, 1, 0, -1, nullptr, nullptr, blocks.data(), {}};
        data.fields.box.set_empty();
        return true;
    }

    // The meshes' draws were (re)built: each draw item writes its mesh's skinned vertices' offsets
    // (this frame's, then the last's) into its draw's two vertex streams, which read the window.
    void attach_draws(std::vector<RenderSubpart>& subparts, BufferHandle window) {
        for (size_t i = 0; i < parts.size(); ++i) {
            SkinPart& part = parts[i];
            if (!part.mesh) continue;
            const RenderSubpart& s = subparts[i];
            auto* offsets = s.cached_count > 0 ? static_cast<int32_t*>(s.draws[0].draw_data[0]) : nullptr;
            auto* handles = s.cached_count > 0 ? static_cast<uint16_t*>(s.draws[0].draw_data[1]) : nullptr;
            items[i].offsets = offsets;
            part.item_count = offsets ? 1 : 0;
            if (handles) handles[0] = handles[1] = window.value;
        }
    }

    void release() {
        engine_heap().free(binding);
        binding = nullptr;
    }
};

// A model file placed in the scene: the file's bytes (CPU-skinned meshes read their vertices in
// place), the skinned model built from them and its render object with one group per mesh.
class EngineScene::PlacedModel final : public ModelInstance {
public:
    EngineScene* scene = nullptr;
    uint8_t* blob = nullptr;
    SkinnedModel* model = nullptr;
    RenderObject object;
    std::vector<RenderGroup> groups;
    std::vector<RenderSubpart> subparts;
    SkinRecords skin;
    bool skinned = false;  // drawn from the skinned vertex window
    SceneNode* node = nullptr;  // the host's node that places it (null: placed as a model instance)
    float root_local[16] = {};  // the root joint's own transform from the file

    // Each mesh becomes a group drawn with a material of its own, of the technique of its kind
    // (named "<model> mesh <i>"); the materials are the model's material map, which the objects
    // made over it report (the setup scene colours them). A rigid group's world
    // matrices (current, then previous) are the CPU copy of its own constant buffer, which the
    // visibility job writes and queues for upload; a skinned model has one such buffer for the
    // whole object (its skinned vertices are relative to the root's world position).
    bool build(RenderModel* render_model, const char* name) {
        RenderDevice* device = scene->device;
        const int32_t n = model->mesh_count();
        for (int32_t i = 0; i < n; ++i) skinned = skinned || model->mesh(i).cpu_skinned;
        groups.resize(static_cast<size_t>(n));
        subparts.resize(static_cast<size_t>(n));
        object.name = StringPool::instance().intern(name);
        object.pose = model->pose;
        object.group_count = n;
        object.groups = groups.data();
        object.max_subparts = 1;
        object.joint_mask = JointMask::create(NameArg(name), n);
        if (!object.joint_mask) return false;
        object.joint_mask->selected = 1;
        FixedName128 cb_name;
        FixedName128::assign(&cb_name, name);
        auto matrices = [&](ConstantBufferHandle* cb) -> float* {
            *cb = device->create_constant_buffer(cb_name, nullptr, kMatrixRecordBytes, 0, kNoConstantBuffer);
            ConstantBufferRecord* record = device->constant_buffer(*cb);
            return record ? reinterpret_cast<float*>(record->shadow()) : nullptr;
        };
        if (skinned) {
            if (!skin.build(*model)) return false;
            object.skin_data = &skin.data;
            object.matrix_record = matrices(&object.cb_override);
            if (!object.matrix_record) return false;
        }
        float lo[3] = {3.4e38f, 3.4e38f, 3.4e38f}, hi[3] = {-3.4e38f, -3.4e38f, -3.4e38f};
        for (int32_t i = 0; i < n; ++i) {
            const ModelMesh& m = model->mesh(i);
            RenderGroup& g = groups[static_cast<size_t>(i)];
            RenderSubpart& s = subparts[static_cast<size_t>(i)];
            g.layer_mask = 1;  // the main pass's layer
            g.topology = kPrimitiveTriangleList;
            g.joint = 0;
            g.mask_index = static_cast<uint16_t>(i);
            char material_name[300];
            std::snprintf(material_name, sizeof material_name, "%s mesh %d", name, static_cast<int>(i));
            g.material = new MaterialInstance(nullptr, NameArg(m.cpu_skinned ? kSkinnedModelTechnique : kModelTechnique),
                                              NameArg(material_name), false);
            materials.push_back({nullptr, g.material});
            if (!skinned) {
                g.matrix_record = matrices(&g.cb);
                if (!g.matrix_record) return false;
                g.flags |= 1;  // owns its constant buffer
            }
            g.subpart_count = 1;
            g.subparts = &s;
            s.primitive_count = static_cast<uint32_t>(std::max(m.triangle_count, 0));
            s.vertex_format_id = m.program;
            s.stream_count = static_cast<uint8_t>(std::clamp(m.stream_count, 0, kSubpartMaxStreams));
            for (int32_t k = 0; k < s.stream_count && k < kModelMaxStreams; ++k) {
                s.vertex_buffers[k] = m.stream_buffers[k];
                s.vertex_strides[k] = m.stream_strides[k];
                s.vertex_offsets[k] = m.stream_offsets[k];
            }
            s.index_buffer = m.index_buffer;
            s.index_32bit = m.index_format == 4 ? 1 : 0;
            if (m.cpu_skinned) s.draw_flags = 1;  // its draw keeps the offsets of its vertex streams
            float* box = object.joint_mask->local_box(i);
            for (int k = 0; k < 3; ++k) {
                box[k] = m.bounds_min[k];
                box[4 + k] = m.bounds_max[k];
                lo[k] = std::min(lo[k], m.bounds_min[k]);
                hi[k] = std::max(hi[k], m.bounds_max[k]);
            }
        }
        float r2 = 0.0f;
        for (int k = 0; k < 3 && n > 0; ++k) r2 += std::max(lo[k] * lo[k], hi[k] * hi[k]);
        object.bounding_radius = std::sqrt(r2);
        if (model->pose && model->pose->joint_count > 0) std::memcpy(root_local, model->pose->local_matrix(0), 64);
        else std::memcpy(root_local, kIdentity, 64);
        render_model->add_object(&object);
        object.add_key(0);  // the main pass
        return true;
    }

    void release(RenderModel* render_model, RenderDevice* device) {
        if (render_model) render_model->remove_object(&object);
        object.pose = nullptr;       // the skinned model's
        object.skin_data = nullptr;  // the skin records'
        object.release(device);
        skin.release();
        name_release(object.name);
        object.name = nullptr;
        if (model) {
            model->release(device);
            SkinnedModel::destroy(model);
            model = nullptr;
        }
        if (blob) engine_heap().free(blob);
        blob = nullptr;
        // A material a script was handed (SceneRenderObject:materials) reads as destroyed from now on.
        for (ModelInstanceMaterial& e : materials) {
            LuaBinding::detach_handed_out(e.material);
            delete e.material;
        }
        materials.clear();
    }
};

// A render object of the setup scene's kind over a placed model.
class EngineScene::PlacedObject final : public SceneRenderObject {
public:
    PlacedModel* placed = nullptr;
    float base[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool is_loaded() const override { return placed != nullptr; }
    void set_matrix(const float* m) override {
        if (placed) placed->set_world_matrix(m);
    }
    const float* matrix() const override { return placed ? placed->world : base; }
    const float* base_matrix() const override { return base; }
    // The placed model's material map; a material is bound (to the render system's library) when
    // it is first asked for, so its parameters can be set before its first draw.
    int32_t material_count() const override { return placed ? static_cast<int32_t>(placed->materials.size()) : 0; }
    MaterialInstance* material_at(int32_t i) override {
        if (i < 0 || i >= material_count()) return nullptr;
        MaterialInstance* m = placed->materials[static_cast<size_t>(i)].material;
        m->ensure_bound();
        return m;
    }
    Pose* pose() override { return placed && placed->model ? placed->model->pose : nullptr; }
    bool shown() const override { return placed && placed->visible; }
    void set_shown(bool on) override {
        if (placed) placed->visible = on ? 1 : 0;
    }
};

// ---- The scene ----

EngineScene::EngineScene(RenderDevice* render_device) {
    device = render_device;
    RenderModelDesc desc;
    desc.name = StringPool::instance().intern("scene");
    desc.parameter_vectors = kParameterVectors;
    // The window the skinned vertices are written into: a vertex buffer of two segments, one
    // written while the other is drawn from.
    desc.buffer_size = kSkinWindowBytes;
    desc.buffer_param = 2;
    model = new RenderModel(render_device, desc);
    name_release(desc.name);
    model->layer_slots[0].layer_bit = 0;
    RenderPassRecord& pass = model->pass_table->passes[0];
    pass.pass_kind = 1;  // back to front from the main view
    pass.layer_slot = 0;
    pass.parameter_first = 0;
    pass.parameter_capacity = kParameterVectors;
    pass.view_mask = 1;
    pass.sort_view = 0;
    views = SceneViewRecord::create(0);
    if (CameraSlot* c = views->camera(0)) {
        look_at(c, kEye, kDirection, kUp);
        c->field_of_view = kFieldOfView;
        c->near_distance = kNear;
        c->far_distance = kFar;
        c->flags = kCameraSlotChanged;
    }
    main_view_.record = views;
    main_view_.slot = 0;
    follow_main_view();
    host = this;
    uploads_ = ConstantUploadBatch::create(kUploadCapacity);
    culling_ = static_cast<CullingTable*>(engine_heap().allocate(sizeof(CullingTable), 16));
    if (!culling_) throw std::bad_alloc();  // the scene's start fails as every one that runs out
    std::memset(static_cast<void*>(culling_), 0, sizeof(CullingTable));
}

EngineScene::~EngineScene() {
    release_all();
    if (jobs_ && jobs_owner_) jobs_owner_->free_jobs(jobs_);
    jobs_ = nullptr;
    ConstantUploadBatch::destroy(uploads_);
    engine_heap().free(culling_);
    SceneViewRecord::free(views);
    model->reset();
    delete model;
    for (Parameter& p : parameters_) name_release(p.name);
}

EngineScene::PlacedModel* EngineScene::load(const char* name) {
    if (!name || !*name) return nullptr;
    // A model file's problem is reported through the resource registry's report, once a run for
    // each file however often it is loaded; without a registry, at each load.
    const ResourceRegistry::ProblemReport once = resources_ ? resources_->problem_report() : nullptr;
    const auto report = [&](const char* problem) {
        if (once) {
            once(kUser, name, problem);
        } else if (auto* files = engine_service_registry()->get<FileSystemService>(kDataFileSystemName)) {
            report_file_problem(*files, name, kUser, problem);
        }
    };
    uint8_t* blob = nullptr;
    uint32_t size = 0;
    if (!read_data_file(name, kUser, kLargestModelFile, &blob, &size, once)) {
        ++refused_;
        return nullptr;
    }
    SkinnedModel::LoadOptions options{name, nullptr, false, false};
    SkinnedModel* skinned = SkinnedModel::load(device, blob, size, options);
    if (!skinned || !skinned->pose) {
        if (skinned) {
            skinned->release(device);
            SkinnedModel::destroy(skinned);
        }
        engine_heap().free(blob);
        report("is not a model file (damaged or of another kind); the model is left out");
        ++refused_;
        return nullptr;
    }
    auto* placed = new PlacedModel();
    placed->scene = this;
    placed->blob = blob;
    placed->model = skinned;
    placed->owner = this;
    placed->pose = skinned->pose;
    int64_t bytes = 0;
    for (int32_t i = 0; i < skinned->mesh_count(); ++i) bytes += int64_t{skinned->mesh(i).vertex_count} * 48;
    placed->mesh_bytes = static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX));
    if (!placed->build(model, name)) {
        report("cannot be placed (its skin data does not fit its skeleton, or the device has no room); the model is left out");
        placed->release(model, device);
        delete placed;
        ++refused_;
        return nullptr;
    }
    models_.push_back(placed);
    return placed;
}

ModelInstance* EngineScene::create(SceneContext*, const char* name, EntityObject*, uintptr_t) { return load(name); }

void EngineScene::destroy(ModelInstance* instance) {
    auto it = std::find(models_.begin(), models_.end(), instance);
    if (it == models_.end()) return;
    PlacedModel* placed = *it;
    models_.erase(it);
    // Its pose leaves the scene model's pose-job slots, driven or anchor (a prop list's follow
    // slot, or one a script added), before the pose goes.
    if (const Pose* pose = placed->model ? placed->model->pose : nullptr) {
        model->pose_jobs.remove(pose);
        model->pose_jobs.remove_anchor(pose);
    }
    placed->release(model, device);
    delete placed;
}

// A node whose name is a model file of the data carries that model's render object: the model
// stands where the node's world matrix puts it while the node is visible. Any other name gives a
// node without one (the file's problem reported).
SceneNode* EngineScene::create_node(const char* name, RenderModel*, const SceneNodeOptions&, int32_t, uint8_t, uint8_t) {
    auto* node = new SceneNode();
    node->owner = this;
    node->readiness = 3;
    if (PlacedModel* placed = load(name)) {
        placed->node = node;
        placed->visible = node->visible;
        node->render_object = &placed->object;
    }
    nodes_.push_back(node);
    return node;
}

void EngineScene::destroy_node(SceneNode* node) {
    auto it = std::find(nodes_.begin(), nodes_.end(), node);
    if (it == nodes_.end()) return;
    nodes_.erase(it);
    for (PlacedModel* m : models_)
        if (m->node == node) {
            destroy(m);
            break;
        }
    // A node a script was handed (a prop list's) reads as destroyed from now on.
    LuaBinding::detach_handed_out(node);
    delete node;
}

void* EngineScene::find_resource(const char* name) {
    if (!name || !*name || !resources_) return nullptr;
    return NamedResource::find_or_load(resources_, name);
}

void EngineScene::release_resource(void* resource) {
    if (resource && resources_) NamedResource::release(resources_, static_cast<NamedResource*>(resource));
}

// A render object made by name shows its model from the start, where its matrix puts it.
SceneRenderObject* EngineScene::create_object(const char* name, RenderModel*, const uint8_t*, uint16_t, uint8_t, uint8_t) {
    PlacedModel* placed = load(name);
    if (!placed) return nullptr;
    placed->visible = 1;
    auto* object = new PlacedObject();
    object->placed = placed;
    objects_.push_back(object);
    return object;
}

void EngineScene::release_object(SceneRenderObject* object) {
    auto it = std::find(objects_.begin(), objects_.end(), object);
    if (it == objects_.end()) return;
    PlacedObject* o = *it;
    objects_.erase(it);
    LuaBinding::detach_handed_out(static_cast<SceneRenderObject*>(o));
    destroy(o->placed);
    delete o;
}

float* EngineScene::global_parameter(const char* name) {
    if (!name) return nullptr;
    for (Parameter& p : parameters_)
        if (std::strcmp(p.name->c_str(), name) == 0) return p.value;
    parameters_.push_back(Parameter{StringPool::instance().intern(name), {}});
    return parameters_.back().value;
}

void EngineScene::begin_poses() {
    // Each root starts from its own transform: what animates it this frame writes over it.
    for (PlacedModel* m : models_) {
        Pose* pose = m->model->pose;
        if (pose && pose->joint_count > 0) std::memcpy(pose->local_matrix(0), m->root_local, 64);
    }
}

void EngineScene::finish_poses() {
    for (PlacedModel* m : models_) {
        Pose* pose = m->model->pose;
        if (!pose || pose->joint_count <= 0) continue;
        const float* world = m->node ? m->node->world : m->world;
        if (m->node) m->visible = m->node->visible;
        float root[16];
        std::memcpy(root, pose->local_matrix(0), 64);
        mat4_product(pose->local_matrix(0), root, world);
        pose->world_dirty = 1;
        pose->update_world_transforms();
    }
}

void EngineScene::update_poses() {
    begin_poses();
    finish_poses();
}

void EngineScene::run_frame(JobSystem* jobs, float dt) {
    ++frames_;
    draws_last_ = 0;
    // What the frame's script showed or hid is drawn or left out in this frame.
    for (PlacedModel* m : models_) {
        m->object.visible = m->visible;
        if (m->object.joint_mask) m->object.joint_mask->selected = m->visible;
    }
    model->update_objects();
    RenderPassTable& table = *model->pass_table;
    RenderContext& context = *device->immediate;

    // The skinned models' draws read this frame's segment of the window their jobs skin into.
    NamedBuffer& window = *model->model_buffer;
    bool skinning = false;
    for (PlacedModel* m : models_) {
        if (!m->skinned) continue;
        m->skin.attach_draws(m->subparts, window.buffer);
        skinning = true;
    }
    // The counter always counts: a window without an address (no buffer, or a map the device
    // refused) refuses every reservation, and the skinned objects' jobs skin nothing this frame.
    skinning_ = SkinningContext{};
    skinning_.vertices.counter = &skinning_.vertices.used;
    if (skinning && window.buffer && window.map(context)) {
        skinning_.vertices = VertexReservation{nullptr, static_cast<unsigned char*>(window.mapped), 0,
                                               static_cast<int32_t>(window.segment_offset), window.mapped_size, 0};
        skinning_.vertices.counter = &skinning_.vertices.used;
    }

    // The main view from camera slot 0.
    const CameraSlot& c = *views->camera(0);
    float projection[16], view_projection[16];
    const float aspect = device->height ? static_cast<float>(device->width) / static_cast<float>(device->height) : 1.0f;
    camera_slot_projection(c, aspect, projection);
    mat4_product(view_projection, c.view, projection);
    PassView& v = table.views[0];
    std::memcpy(v.view_projection, view_projection, 64);
    std::memcpy(v.camera, c.eye, 16);
    std::memcpy(v.direction, c.direction, 16);
    v.far_distance = c.far_distance;
    std::memcpy(v.first_matrix, kIdentity, 64);
    culling_->header[1] = 1;
    culling_->header[2] = 1;
    CullView& cv = culling_->views[0];
    std::memcpy(cv.view_projection, view_projection, 64);
    cv.enabled = 1;
    cv.layer_mask = 0xFF;

    // One visibility job per object, on the workers.
    const int32_t n = static_cast<int32_t>(model->objects.size());
    if (n > 0) {
        if (jobs_owner_ != jobs) {
            if (jobs_ && jobs_owner_) jobs_owner_->free_jobs(jobs_);
            jobs_ = nullptr;
            jobs_owner_ = jobs;
        }
        jobs_ = jobs->resize_jobs(jobs_, n);
        for (int32_t i = 0; i < n; ++i) {
            JobRecord& r = jobs_[i];
            r.context.descriptor = kRenderObjectJobType;
            r.context.argument = RenderObjectJob::argument(0, 0);
            r.has_argument = 1;
            ComponentRef* in = r.inputs;
            in[kJobObject] = ComponentRef{static_cast<int64_t>(sizeof(RenderObject)), model->objects[static_cast<size_t>(i)]};
            in[kJobSkinningContext] = ComponentRef{static_cast<int64_t>(sizeof(SkinningContext)), &skinning_};
            in[kJobSkinningArgument] = ComponentRef{0, nullptr};
            in[kJobUploadBatch] = ComponentRef{static_cast<int64_t>(uploads_->bytes()), uploads_};
            in[kJobPassTable] = ComponentRef{static_cast<int64_t>(table.bytes()), &table};
            in[kJobCullingTable] = ComponentRef{static_cast<int64_t>(16 + 240), culling_};
            in[kJobForcedLod] = ComponentRef{4, &forced_lod_};
            in[kJobSkinnedMeshBuffers] = ComponentRef{0, nullptr};
            r.input_count = kJobInputCount;
            r.output_count = 0;
        }
        jobs->run_to_end(jobs_, JobCompletion{kSceneJobsTag, 0});
    }

    if (window.mapped) {
        context.unmap_buffer(&window.range, window.buffer);
        window.mapped = nullptr;
        window.used = static_cast<uint32_t>(skinning_.vertices.used);
        skinned_bytes_ += skinning_.vertices.used;
        window.advance();
    }
    constant_upload_batch_flush(*uploads_, context);
    model->flush_indirect_args();

    // The skies scripts gave a time of day, behind everything the main pass draws.
    draw_scene_skies(device, context, device->textures.handle_of(device->back_buffer), dt, c.view, projection, c.eye);

    // The main pass over the back buffer, its draws back to front.
    table.sort_pass(0);
    const int32_t written = std::min(table.passes[0].written(), table.passes[0].parameter_capacity);
    if (written > 0) {
        const RenderPass pass = back_buffer_pass(*device);
        const PassParameter* parameters = table.parameters() + table.passes[0].parameter_first;
        context.run_graphics_pass(
            pass, CommandPointers{static_cast<uint32_t>(written), sizeof(PassParameter),
                                  reinterpret_cast<const uint8_t* const*>(&parameters[0].command)},
            nullptr);
    }
    // Objects the main view saw: the jobs leave their projected size positive.
    int32_t seen = 0;
    for (const RenderObject* o : model->objects) seen += o->joint_mask && o->joint_mask->projected_size > 0.0f;
    seen_last_ = seen;
    seen_total_ += seen;
    draws_last_ = written;
    draws_total_ += written;
    table.reset_frame();
}

void EngineScene::follow_main_view() {
    const float aspect = device->height ? static_cast<float>(device->width) / static_cast<float>(device->height) : 1.0f;
    main_camera_.follow(views->camera(0), aspect);
}

void EngineScene::release_all() {
    while (!objects_.empty()) release_object(objects_.back());
    while (!models_.empty()) destroy(models_.back());
    while (!nodes_.empty()) destroy_node(nodes_.back());
}

EngineScene::Stats EngineScene::stats() const {
    return Stats{static_cast<int32_t>(models_.size()), static_cast<int32_t>(model->objects.size()), frames_, seen_last_,
                 seen_total_, draws_last_, draws_total_, refused_, skinned_bytes_ / 32};
}
