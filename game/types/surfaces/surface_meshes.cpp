// Surface meshes built from fitted group sets.
#include "game/types/surfaces/surface_meshes.h"

#include <new>

void SurfaceMeshSet::construct() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    meshes.construct();
}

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
        TriMesh2D* mesh = new (&meshes.slots[i].value) TriMesh2D();
        for (int32_t k = 0; k < g.point_count; ++k) mesh->append_point(g.points[k].u, g.points[k].v);
        mesh->build(g.point_count);
    });
}
