#pragma once
// Small planar and view helpers: points kept inside a bounded region, the intersection of three
// planes and the eight corners of a view frustum from its six planes.
#include <cstdint>

#include "script/binding/float4.h"
#include "script/binding/transforms.h"

// The x-z form of a planar transform: y passes through, the fourth lane becomes 0.
Float4 transform2d_apply_xz(const Transform2D& t, const Float4& p);

// The shape of a region: where the way from the centre towards a far point leaves it.
class RegionShape {
public:
    virtual ~RegionShape() = default;
    virtual void boundary(const float centre[2], const float far[2], float out[2]) const = 0;
};

// A disc around the region's centre.
class DiscRegion : public RegionShape {
public:
    explicit DiscRegion(float r) : radius(r) {}
    void boundary(const float centre[2], const float far[2], float out[2]) const override;
    float radius;
};

struct BoundedRegion2D {
    const RegionShape* shape;  // none: the region has no boundary before the far point
    float centre[2];

    // p unchanged inside (by more than the margin); else the boundary point pulled in by the margin.
    void clamp_inside(const float p[2], float margin, float out[2]) const;
    // The boundary point pulled in by the margin, for any p away from the centre.
    void project_to_boundary(const float p[2], float margin, float out[2]) const;
};

// The point where the way from the centre to far leaves the region; far itself when it does not.
void region_boundary_query(const float centre[2], const float far[2], const BoundedRegion2D& region, float out[2]);

constexpr float kRegionSmallDistance = 1e-4f;
constexpr float kRegionFarDistance = 1.0e5f;

// Planes are (nx, ny, nz, d) with n . x + d = 0.
Float4 intersect_three_planes(const Float4& p1, const Float4& p2, const Float4& p3);
// Planes 0/1 and 2/3 are the two pairs of sides, 4 and 5 the caps.
void frustum_corners_from_planes(const Float4 planes[6], Float4 corners[8]);
