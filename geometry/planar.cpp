// Planar transforms' script class, bounded regions and frustum corners.
#include "geometry/planar.h"

#include <cmath>

#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

// Moves points with a planar transform, finds where a line from a region's centre meets the
// region's edge, and intersects planes. Both region methods go through pulled_boundary, which
// sends a far point to region_boundary_query, and that passes it on to the shape if there is one.
// The rest binds the transform to scripts: a bound operation turns stack arguments into native
// references, calls the native code and pushes a new value. The spec at the end ties these
// functions to this class object, whose descriptor the argument and push helpers use.
LuaBoundClass g_transform2d_class;

Float4 transform2d_apply_xz(const Transform2D& t, const Float4& p) {
    // The translation's y moves z, the second axis of this plane. With sin 1, cos 0 and no
    // translation, (1, 5, 0) becomes (0, 5, -1).
    return {t.cos * p.x + t.sin * p.z + t.x, p.y, t.cos * p.z - t.sin * p.x + t.y, 0.0f};
}

void DiscRegion::boundary(const float centre[2], const float far[2], float out[2]) const {
    const float dx = far[0] - centre[0], dy = far[1] - centre[1];
    const float d = std::sqrt(dx * dx + dy * dy);
    // A far point within the disc comes back as it is. The zero test matters for a negative
    // radius, where d = 0 would otherwise reach the division.
    if (d <= radius || d == 0.0f) {
        out[0] = far[0];
        out[1] = far[1];
        return;
    }
    // With the centre at the origin, radius 2 and far (6, 8), d is 10 and the scale 0.2, which
    // gives (1.2, 1.6).
    out[0] = centre[0] + dx * (radius / d);
    out[1] = centre[1] + dy * (radius / d);
}

void region_boundary_query(const float centre[2], const float far[2], const BoundedRegion2D& region, float out[2]) {
    if (region.shape) {
        region.shape->boundary(centre, far, out);
        return;
    }
    // Without a shape the region ends at the caller's far point, so pulled_boundary measures a
    // reach of about 100000.
    out[0] = far[0];
    out[1] = far[1];
}

namespace {
// The boundary point B pulled in by m along the direction u, or p itself (returned false) when p
// is at the centre.
bool pulled_boundary(const BoundedRegion2D& r, const float p[2], float m, float out[2], float* d, float* reach) {
    const float vx = p[0] - r.centre[0], vy = p[1] - r.centre[1];
    *d = std::sqrt(vx * vx + vy * vy);
    // The direction is not usable this close to the centre. reach and out are still unwritten
    // here, so callers must test the result before they read them.
    if (*d <= kRegionSmallDistance) return false;
    const float ux = vx / *d, uy = vy / *d;
    // The distance is counted from the centre, not from p, so it also caps the reach: a disc with
    // a larger radius acts as one of 100000.
    const float far[2] = {r.centre[0] + ux * kRegionFarDistance, r.centre[1] + uy * kRegionFarDistance};
    float b[2];
    region_boundary_query(r.centre, far, r, b);
    *reach = std::sqrt((b[0] - r.centre[0]) * (b[0] - r.centre[0]) + (b[1] - r.centre[1]) * (b[1] - r.centre[1]));
    // Keep m below the reach: with a reach of 2 and m of 3 the point lands 1 past the centre on
    // the opposite side.
    out[0] = b[0] - ux * m;
    out[1] = b[1] - uy * m;
    return true;
}
}  // namespace

void BoundedRegion2D::clamp_inside(const float p[2], float margin, float out[2]) const {
    float d = 0, reach = 0, pulled[2];
    // The call must come first, as it fills in d and reach. For a disc of radius 5 and a margin of
    // 1, a point 4.5 out moves in to 4, and one 3 out stays.
    if (pulled_boundary(*this, p, margin, pulled, &d, &reach) && d >= reach - margin) {
        out[0] = pulled[0];
        out[1] = pulled[1];
        return;
    }
    out[0] = p[0];
    out[1] = p[1];
}

void BoundedRegion2D::project_to_boundary(const float p[2], float margin, float out[2]) const {
    float d = 0, reach = 0, pulled[2];
    // With no distance test, inner points move outward too: for radius 5 and margin 1, a point 1
    // from the centre goes to 4.
    if (pulled_boundary(*this, p, margin, pulled, &d, &reach)) {
        out[0] = pulled[0];
        out[1] = pulled[1];
        return;
    }
    out[0] = p[0];
    out[1] = p[1];
}

Float4 intersect_three_planes(const Float4& p1, const Float4& p2, const Float4& p3) {
    // Cramer's rule: the cross product of two normals is weighted by the w of the third plane. The
    // planes x = 1, y = 2, z = 3 have w of -1, -2, -3; the sum (-1, -2, -3) is negated to (1, 2,
    // 3).
    const Float4 c23 = cross3(p2, p3), c31 = cross3(p3, p1), c12 = cross3(p1, p2);
    // Zero when the three normals lie in one plane. This is not tested, so the caller must pass
    // planes that meet in a single point.
    const float denom = dot3(p1, c23);
    float r = reciprocal_refined(denom, 1);
    r = r * (2.0f - denom * r);  // the second correction of the product
    Float4 x = (c23 * p1.w + c31 * p2.w + c12 * p3.w) * -r;
    x.w = 0.0f;
    return x;
}

void frustum_corners_from_planes(const Float4 p[6], Float4 corners[8]) {
    // Each row takes a cap, a side of the first pair and a side of the second. Neighbours in a
    // group of four share a side, so they run round the cap, and corner i + 4 lies on the same two
    // sides as corner i.
    static constexpr int kCorner[8][3] = {{4, 0, 2}, {4, 0, 3}, {4, 1, 3}, {4, 1, 2},
                                          {5, 0, 2}, {5, 0, 3}, {5, 1, 3}, {5, 1, 2}};
    for (int i = 0; i < 8; ++i) corners[i] = intersect_three_planes(p[kCorner[i][0]], p[kCorner[i][1]], p[kCorner[i][2]]);
}

// ---------------------------------------------------------------------------------------------
// The script value class of the planar transform.

namespace {

const Transform2D& transform_arg(lua_State* L, int arg) {
    // The result is dereferenced at once, so this relies on to_native not returning null for a
    // wrong argument.
    return *static_cast<const Transform2D*>(LuaBinding::to_native(L, &g_transform2d_class.descriptor, arg, nullptr));
}
const Float2ValueA& float2_arg(lua_State* L, int arg) {
    return *static_cast<const Float2ValueA*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, arg, nullptr));
}
int push_transform(lua_State* L, const Transform2D& t) {
    return g_transform2d_class.descriptor.push(L, &g_transform2d_class.descriptor, &t);
}
int push_float2(lua_State* L, float x, float y) {
    const Float2ValueA v{x, y};
    return g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, &v);
}

// Transform2D(position, rotation): two Float2ValueA, the rotation as (sin, cos), not normalised.
void construct_transform(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    const Float2ValueA& p = float2_arg(L, first);
    const Float2ValueA& r = float2_arg(L, first + 1);
    *static_cast<Transform2D*>(object) = {p.x, p.y, r.x, r.y};
}
void init_identity(uintptr_t, void* object) { *static_cast<Transform2D*>(object) = Transform2D::identity(); }

int t_rotation(lua_State* L) {
    const Transform2D& t = transform_arg(L, 1);
    // Same (sin, cos) order as the constructor takes, so position and rotation together rebuild
    // the transform.
    return push_float2(L, t.sin, t.cos);
}
int t_compose(lua_State* L) {
    Transform2D out;
    Transform2D::compose(out, transform_arg(L, 1), transform_arg(L, 2));
    return push_transform(L, out);
}
int t_apply(lua_State* L) {
    const Transform2D& t = transform_arg(L, 1);
    const Float2ValueA& p = float2_arg(L, 2);
    const float in[2] = {p.x, p.y};
    float out[2];
    t.apply(out, in);
    return push_float2(L, out[0], out[1]);
}
int t_apply_xz(lua_State* L) {
    const Transform2D& t = transform_arg(L, 1);
    const auto* p = static_cast<const Float4ValueA*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, 2, nullptr));
    const Float4 r = transform2d_apply_xz(t, {p->x, p->y, p->z, p->w});
    const Float4ValueA v{r.x, r.y, r.z, r.w};
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &v);
}
int t_inverse(lua_State* L) {
    Transform2D out;
    Transform2D::inverse(out, transform_arg(L, 1));
    return push_transform(L, out);
}
int t_size(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(sizeof(Transform2D)));
    return 1;
}

// position is read at offset 0, so the translation must stay first in Transform2D.
void transform_members(LuaClassBuilder& b) { b.add_value_field_readonly<g_float2_value_class>("position", 0); }
const LuaProperty kTransformProperties[] = {{"rotation", t_rotation, nullptr}};
const LuaMethod kTransformMethods[] = {
    {"compose", t_compose}, {"apply", t_apply}, {"apply_xz", t_apply_xz}, {"inverse", t_inverse}, {"size", t_size}};

// ctor_arg_count has to agree with the two arguments construct_transform reads, first and first +
// 1.
const LuaClassSpec kTransformSpec = lua_value_class<Transform2D>(
    {.name = "Transform2D",
     .bound = &g_transform2d_class,
     .alignment = 4,
     .construct = construct_transform,
     .ctor_arg_count = 2,
     .init_default = init_identity,
     .value_size = static_cast<int32_t>(sizeof(Transform2D)),
     .methods = kTransformMethods,
     .properties = kTransformProperties,
     .members = transform_members,
     .prerequisites = {}});
LUA_REGISTER_CLASS(kTransformSpec);

}  // namespace
