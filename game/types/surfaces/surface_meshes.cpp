// Surface meshes built from fitted group sets.
#include "game/types/surfaces/surface_meshes.h"

#include <new>

#include "game/state/jobs/job_record.h"
#include "script/binding/hash.h"

// Overwrites the whole object without releasing anything, so it is meant for a raw block or one
// that destruct has emptied.
void SurfaceMeshSet::construct() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    meshes.construct_zeroed();
}

// Leaves the map with a limit of zero as well as no entries; construct has to run before the set
// is filled again.
void SurfaceMeshSet::destruct() {
    meshes.clear();
    meshes.slot_count = meshes.limit = meshes.count = 0;
}

void SurfaceMeshSet::build_from(const SurfaceGroupSet& set) {
    scale = set.scale;
    const_cast<SurfaceGroupSet&>(set).groups.for_each([this](NameHandle* key, SurfaceGroup& g) {
        bool found = false;
        const int32_t i = meshes.find_or_insert(key, &found);
        if (!found) meshes.slots[i].key = key;
        // The mesh is constructed in the map's own slot, whether or not the key was found, so
        // build_from expects a freshly constructed set, as the kernel below provides.
        TriMesh2D* mesh = new (&meshes.slots[i].value) TriMesh2D();
        // Points are appended in the group's order, which lets point k of the mesh stand for point
        // k of the group.
        for (int32_t k = 0; k < g.point_count; ++k) mesh->append_point(g.points[k].u, g.points[k].v);
        mesh->build(g.point_count);
    });
}

void system_build_surface_meshes(float, EntityContext*, const ComponentRef* inputs, void*, ComponentRef* outputs) {
    kernel_check_size(inputs[0], static_cast<int32_t>(sizeof(SurfaceGroupSet)));
    kernel_check_size(outputs[0], static_cast<int32_t>(sizeof(SurfaceMeshSet)));
    const auto* set = inputs[0].as<const SurfaceGroupSet>();
    auto* meshes = outputs[0].as<SurfaceMeshSet>();
    if (!set || !meshes) return;
    meshes->construct();
    meshes->build_from(*set);
}

namespace {
const JobTypeRegistration s_mesh_job(g_build_surface_meshes_job_type);
}  // namespace
const JobTypeDescriptor g_build_surface_meshes_job_type =
    make_job_type(system_build_surface_meshes, hash_name32("system_build_surface_meshes"));
