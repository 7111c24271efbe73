// Model files and material blobs through the scene registry on the headless backend: the bytes are
// read as a model resource (checked, then built with its buffers, skeleton and sub-meshes) and as
// a material blob (checked, then its materials registered and released). Whatever is accepted is
// walked; nothing built may outlive its release.
#include <cstring>

#include "fuzz/fuzz_render_device.h"
#include "fuzz/fuzz_support.h"
#include "host/testing/gpu_control.h"
#include "render/material_blob.h"
#include "render/model_resource.h"
#include "render/pose.h"
#include "render/resource_registry.h"
#include "render/skinned_model.h"

namespace {

// One input goes through a single registry twice: first as a model found by name in an in-memory
// file service, then as a material blob under the same name. The entry checks the outcome of each
// pass, and walk reads an accepted model through its accessors, handing a sum to fuzz::consume.
// The buffer count taken before the registry exists is compared after the registry's scope has
// closed, so the explicit releases and the destructor have both run by then.
void walk(ModelResource* r) {
    uint64_t sum = 0;
    if (Pose* p = r->skeleton()) sum += static_cast<uint64_t>(p->joint_count);
    for (int32_t i = 0; i < r->joint_matrix_count(); ++i) {
        sum += std::strlen(r->joint_matrix_name(i));
        float f;
        // Copying four bytes reads the start of the matrix without relying on the pointer's
        // alignment or type.
        std::memcpy(&f, r->joint_matrix(i), 4);
        sum += f != 0;
    }
    for (int32_t i = 0; i < r->sub_mesh_count(); ++i) {
        const ModelSubMeshRecord* s = r->sub_mesh(i);
        // The null test comes first, so the count is read only from a real record; a count equal
        // to kSubMeshMaxBindings still passes.
        fuzz::expect(s && s->binding_count >= 0 && s->binding_count <= kSubMeshMaxBindings, "a sub-mesh binds too much");
        sum += s->draw_args[0] + static_cast<uint64_t>(s->binding_count);
    }
    fuzz::consume(sum);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    RenderDevice* dev = fuzz::render_device(16);
    fuzz::expect(dev != nullptr, "no headless device");
    // Taken once the device is there, so buffers the device already holds are in the baseline and
    // only a difference made during this input shows.
    const int64_t buffers = host::gpu::GpuControl::live_objects(host::gpu::GpuObjectKind::kBuffer);
    MemoryFileReadService files;
    files.add_file("input", std::vector<uint8_t>(data, data + size));
    {
        // The registry keeps to an inner scope so that it is gone before the final count, while
        // files, whose address it was given, outlives it.
        ResourceRegistry registry(&files);
        registry.set_device(dev);
        auto* r = static_cast<ModelResource*>(registry.get_or_create({nullptr, "input"}, {0x01010101u, 0}, 0));
        fuzz::expect(r != nullptr, "no resource for a name");
        r->add_ref();
        // Nothing here polls the model, so its read has to be over when get_or_create returns.
        if (r->ready()) walk(r);
        else fuzz::expect(r->state == kModelStateFailed, "a finished read left the model pending");
        registry.release(r);

        Name name("input");
        BlobResource* blob = registry.acquire_blob(name.get());
        registry.poll_blob(blob, true, true);
        if (blob->valid) {
            const MaterialBlob mb{blob->data};
            // This is an upper bound only: registering fewer materials than the blob declares
            // passes.
            fuzz::expect(registry.material_count() <= static_cast<int32_t>(mb.count()), "more materials than the blob holds");
        }
        registry.release_blob(blob, true);
        fuzz::expect(registry.material_count() == 0, "materials outlived their blob");
    }
    fuzz::expect(host::gpu::GpuControl::live_objects(host::gpu::GpuObjectKind::kBuffer) == buffers, "model buffers outlived the model");
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    ModelBlobWriter w;
    // The sizes agree with the mesh below: 96 / 24 and 48 / 12 both give its vertex_count of 4,
    // and 12 index bytes at 2 each give its index_count of 6.
    w.geometries = {{"plain", {{std::vector<uint8_t>(96, 1), 24, 1, 0}, {std::vector<uint8_t>(48, 2), 12, 1, 0}}}};
    w.index_lists = {{std::vector<uint8_t>(12, 0), 2}};
    w.bounds = {{-1, -2, -3, 1, 2, 3}};
    w.binds = {{"root", -1, {}, {}}, {"tip", 0, {}, {}}};
    ModelBlobWriter::Mesh m;
    m.index_list = 0;
    m.index_count = 6;
    m.vertex_count = 4;
    m.skin_record = -1;
    w.meshes = {m};
    const std::vector<uint8_t> model = w.build();
    seeds.push_back({"model.mdl", model});
    seeds.push_back({"model_cut.mdl", std::vector<uint8_t>(model.begin(), model.begin() + static_cast<long>(model.size() / 2))});
    // Working on a copy keeps geometry, bounds and mesh as they were, so the two models differ
    // only in having joints instead of binds.
    ModelBlobWriter joints = w;
    joints.binds.clear();
    joints.joints = {{"root", -1, {}}, {"child", 0, {}}};
    seeds.push_back({"model_joints.mdl", joints.build()});
    MaterialBlobWriter mw;
    mw.add({"brick", "lit", {{"albedo", "tex/brick"}}, {{"tint", {MaterialBlobWriter::word_of(0.5f)}}}, {{"wet", 1}}});
    mw.add({"glass", "scene/glass", {}, {}, {}});
    seeds.push_back({"materials.mat", mw.build()});
    return seeds;
}
