#pragma once
// Surface meshes: for every group of a fitted set, a 2-D Delaunay mesh over the plane
// coordinates (u, v) of its points. Blends of path crossings locate crossings in them.
#include <cstdint>

#include "game/types/surfaces/surface_groups.h"
#include "geometry/tri_mesh.h"

struct SurfaceMeshSet {
    InlineNameMap<TriMesh2D> meshes;
    float scale;

    void construct();
    void destruct();
    // One mesh per group of the set (map order), over its points' (u, v); the scale is copied.
    void build_from(const SurfaceGroupSet& set);
};
static_assert(sizeof(InlineNameMap<TriMesh2D>::Entry) == 39224);
static_assert(sizeof(SurfaceMeshSet) == 1569000);

// Input 0 the fitted group set, output 0 a mesh set block: constructs the block and builds it
// from the set. The library runs one per set on the job system once the fits are done.
void system_build_surface_meshes(float dt, EntityContext* context, const ComponentRef* inputs, void* unused,
                                 ComponentRef* outputs);
extern const JobTypeDescriptor g_build_surface_meshes_job_type;
