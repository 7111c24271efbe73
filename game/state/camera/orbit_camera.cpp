// The orbit camera: basis, matrices, drag modes, zoom and screen rays, and its script class.
#include "game/state/camera/orbit_camera.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"
#include "script/binding/vector_math.h"

using namespace orbit_camera_constants;

// Keeps a camera that circles a target and derives the matrices used for drawing and picking.
// look_at and set_viewport store their values and end in update_matrices, which rebuilds
// projection, view, camera_to_world and view_projection together. drag and zoom change only the
// position, target and basis, so the matrices keep their former values until one of those three
// runs. forward points from the target back to the position, so a new distance is applied as
// target + forward * length. The script wrappers at the end pass their arguments straight to these
// methods, and a script's new camera needs reset first.
LuaBoundClass g_orbit_camera_class;

namespace {

Float4 mul(const Float4& a, const Float4& b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
// The length counts x, y and z only, though w is scaled along with them. x, y and z must not all
// be zero, because their length is the divisor.
Float4 normalised(const Float4& v) {
    const float k = 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return mul(v, kUnitVector * k);
}
Float4 with_w(Float4 v, float w) {
    v.w = w;
    return v;
}
// v·M with row vectors.
Float4 transform(const Float4& v, const ViewMatrix& m) {
    const float* r = m.m;
    return {v.x * r[0] + v.y * r[4] + v.z * r[8] + v.w * r[12], v.x * r[1] + v.y * r[5] + v.z * r[9] + v.w * r[13],
            v.x * r[2] + v.y * r[6] + v.z * r[10] + v.w * r[14], v.x * r[3] + v.y * r[7] + v.z * r[11] + v.w * r[15]};
}
void set_row(ViewMatrix& m, int row, float a, float b, float c, float d) {
    m.m[row * 4] = a;
    m.m[row * 4 + 1] = b;
    m.m[row * 4 + 2] = c;
    m.m[row * 4 + 3] = d;
}
void set_row(ViewMatrix& m, int row, const Float4& v) { set_row(m, row, v.x, v.y, v.z, v.w); }
// out = a b, the plain product (rows of a by columns of b).
void matrix_product(ViewMatrix& out, const ViewMatrix& a, const ViewMatrix& b) { mat4_product(out.m, a.m, b.m); }
// The rotation about the vertical axis by an angle, for row vectors.
ViewMatrix yaw_matrix(float angle) {
    // With row vectors a positive angle turns +z toward +x: at a quarter turn (0, 0, 1) becomes
    // (s, 0, c) = (1, 0, 0).
    const float s = std::sin(angle), c = std::cos(angle);
    ViewMatrix m;
    set_row(m, 0, c, 0, -s, 0);
    set_row(m, 1, 0, 1, 0, 0);
    set_row(m, 2, s, 0, c, 0);
    set_row(m, 3, kIdentityRotation);
    return m;
}
// A size truncated toward zero to whole pixels (sizes beyond the integer range saturate).
float whole_pixels(float v) {
    // NaN differs from itself, so this test catches it. The limits below are the largest float
    // magnitude under 2^31; converting a larger value to int32_t would be undefined.
    if (!(v == v)) return 0.0f;
    if (v >= 2147483520.0f) return 2147483520.0f;
    if (v <= -2147483520.0f) return -2147483520.0f;
    return static_cast<float>(static_cast<int32_t>(v));
}

}  // namespace

float camera_safe_length(const Float4& v) {
    const float s = v.x * v.x + v.y * v.y + v.z * v.z;
    // Written as a negated "greater than" so that NaN also gives 0. The epsilon applies to the
    // squared length, so lengths up to about 1e-6 count as zero.
    if (!(s > kLengthEpsilon)) return 0.0f;
    // An infinite square would give r = 0 below, and infinity times 0 is NaN.
    if (std::isinf(s)) return s;
    // Each pass is a Newton step that sharpens r toward 1 / sqrt(s). Multiplying by s then gives
    // the length: for (3, 4, 0) s is 25, r is 0.2 and the result is 5.
    float r = 1.0f / std::sqrt(s);
    for (int i = 0; i < 2; ++i) r = kNewtonB * r * (kNewtonA - s * r * r);
    return s * r;
}

void camera_basis_matrices(const Float4& position, const Float4& forward, const Float4& up,
                           const Float4& right, ViewMatrix* view, ViewMatrix* camera_to_world) {
    // For row vectors the basis vectors are the rows and the position is the last row, so this
    // matrix takes camera space to world space and its inverse is the view. Either output may be
    // null.
    ViewMatrix m;
    set_row(m, 0, right.x, right.y, right.z, kIdentityRotation.x);
    set_row(m, 1, up.x, up.y, up.z, kIdentityRotation.y);
    set_row(m, 2, forward.x, forward.y, forward.z, kIdentityRotation.z);
    set_row(m, 3, position.x, position.y, position.z, kIdentityRotation.w);
    if (camera_to_world) *camera_to_world = m;
    if (view) mat4_inverse(view->m, m.m);
}

void axis_angle_matrix(ViewMatrix* out, float angle, const Float4& axis) {
    const float s = std::sin(angle), c = std::cos(angle);
    // Only the x, y and z lanes take part.
    const Float4 a{axis.x, axis.y, axis.z, 0.0f};
    // Row i of the rotation is axis[i] * (1 - c) * axis plus the cosine and sine terms. The axis
    // must have unit length, or the result also scales. For the axis (0, 1, 0) the rows equal
    // those of yaw_matrix.
    const Float4 one_minus_c = a - a * c;
    const Float4 terms[3] = {{c, s * a.z, -s * a.y, 0.0f}, {-s * a.z, c, s * a.x, 0.0f}, {s * a.y, -s * a.x, c, 0.0f}};
    const float lanes[3] = {a.x, a.y, a.z};
    for (int i = 0; i < 3; ++i) set_row(*out, i, one_minus_c * lanes[i] + terms[i]);
    set_row(*out, 3, kIdentityRotation);
}

void OrbitCamera::reset() {
    // near must be set before set_viewport, which sizes the near plane from it. look_at builds
    // matrices from the viewport held so far, and set_viewport, running last, replaces them.
    lens = 50.0f;
    near = 1.0f;
    far = 10000.0f;
    look_at(kDefaultPosition, Float4{0, 0, 0, 0});
    orbit = pan = dolly = false;
    set_viewport(kDefaultWidth, kDefaultHeight, kDefaultAngle);
}

void OrbitCamera::set_viewport(float width, float height, float angle) {
    viewport_width = width;
    viewport_height = height;
    // The near plane's size is computed only here, from near as it is now. With the defaults the
    // width is 2 * tan(0.4) * 1, about 0.846, and the height is 720 / 1280 of that, about 0.476.
    // Panning uses both.
    near_width = 2.0f * std::tan(angle * kAngleFactor) * near;
    near_height = near_width * height / width;
    update_matrices();
}

void OrbitCamera::look_at(const Float4& p, const Float4& t) {
    // position is written before t is read, so t must not refer to this camera's own position.
    position = p;
    target = t;
    const float d = camera_safe_length(p - t);
    // Points this close give no dependable direction, so the camera is put 10 units from the
    // target along +z.
    if (d < kMinDistance) {
        forward = kAxis;
        position = t + kAxis * kDefaultDistance;
    } else {
        forward = normalised(p - t);
    }
    // Within about 2.6 degrees of the vertical, the cross product with the vertical axis nearly
    // vanishes and right would be unstable. A fixed basis is used there instead, keeping up equal
    // to forward x right as in the general case.
    if (std::fabs(forward.y) > kVerticalThreshold) {
        if (forward.y < 0.0f) {
            forward = kDownAxis;
            right = kRightAxis;
            up = kAxis;
        } else {
            forward = kVertical;
            right = kRightAxis;
            up = kProjectionW;
        }
        // forward was snapped to the axis, so the position moves onto it too, at the same distance
        // from the target.
        position = t + forward * camera_safe_length(position - t);
    } else {
        // right comes out horizontal, which keeps the camera free of roll. up needs no
        // normalising, being the cross product of two perpendicular unit vectors.
        right = normalised(cross3(kVertical, forward));
        up = cross3(forward, right);
    }
    update_matrices();
}

void OrbitCamera::update_matrices() {
    // The height must be at least one whole pixel, as it is the divisor.
    const float a = whole_pixels(viewport_width) / whole_pixels(viewport_height);
    // The field comes from lens and the aspect ratio, not from the angle given to set_viewport.
    // With lens 50 at 1280 x 720, atan(12 / 50) is 0.2355, times 1.778 and 0.5 is 0.2094, and its
    // tangent 0.2125 gives a horizontal scale of about 4.71.
    const float t = std::tan(std::atan(kLensHalfFilm / lens) * a * kFieldFactor);
    const float n = std::max(std::min(near, kNearHigh), kNearLow);
    const float f = far;
    const float k = kUnit / (f - n);
    set_row(projection, 0, n / (t * n), 0, 0, 0);
    set_row(projection, 1, 0, a * n / (t * n), 0, 0);
    set_row(projection, 2, 0, 0, -(f * k), -(f * n * k));
    set_row(projection, 3, kProjectionW);
    camera_basis_matrices(position, forward, up, right, &view, &camera_to_world);
    matrix_product(view_projection, projection, view);
}

void OrbitCamera::drag(float dx, float dy) {
    if (dx == 0.0f && dy == 0.0f) return;
    // If several modes are set, dolly wins over pan and pan over orbit. With none set a drag does
    // nothing.
    if (dolly) {
        const float l = camera_safe_length(position - target);
        // The distance changes by a power, so far cameras move more than near ones. If kUnit is 1,
        // a distance of 9 and a drag summing to 10 give s = 0.9 and 10^0.9 - 1, about 6.9. A
        // positive drag moves closer.
        const float s = std::max(kUnit - (dx + dy) * kDollyRate, kSmallestExponent);
        float l2 = std::exp(std::log(l + kUnit) * s) - kUnit;
        l2 = std::min(l2, kMaxDistance);
        l2 = std::max(l2, kMinDistance);
        position = target + forward * l2;
    } else if (pan) {
        // The target's depth in view space sets the pan speed. It is read through view, so it
        // reflects the last update_matrices.
        const Float4 q = transform(with_w(target, kUnitVector.w), view);
        const float depth = std::max(std::fabs(q.z), near);
        // Scales the drag from pixels to the near plane, then by depth over near to the target's
        // depth, so the scene follows the pointer. Position and target shift by the same delta,
        // which leaves distance and basis unchanged.
        const float kx = depth / viewport_width * dx * near_width * (kUnit / near);
        const float ky = depth / viewport_height * dy * near_height * (kUnit / near);
        const Float4 delta = up * ky - right * kx;
        position = position + delta;
        target = target + delta;
    } else if (orbit) {
        const float yaw = dx * kOrbitRate, pitch = dy * kOrbitRate;
        // Yaw turns the offset from the target and right by the same matrix, so right stays
        // perpendicular to the new forward.
        const ViewMatrix r = yaw_matrix(yaw);
        position = transform(with_w(position - target, kUnitVector.w), r) + target;
        right = normalised(transform(with_w(right, kUnitVector.w), r));
        forward = normalised(position - target);
        up = cross3(forward, right);
        // Rounding can push forward.y slightly past 1, where acos would return NaN. e is the angle
        // between forward and straight up.
        float e = std::acos(std::clamp(forward.y, kCosineLow, kUnit));
        e = std::max(std::min(e, kElevationMax), kElevationMin);
        const double e2 = static_cast<double>(e - pitch);
        if (kPitchLow < e2 && e2 < kPitchHigh) {
            // right is the pitch axis and stays as it is; only forward and up are derived again.
            // When the test fails the whole pitch step is dropped, but the yaw above remains.
            ViewMatrix m;
            axis_angle_matrix(&m, pitch, right);
            position = transform(with_w(position - target, kUnitVector.w), m) + target;
            forward = normalised(position - target);
            up = cross3(forward, right);
        }
    }
}

void OrbitCamera::zoom(float amount) {
    if (amount == 0.0f) return;
    const float l = camera_safe_length(position - target);
    // Only the sign of amount counts. From a distance of 10, one step in gives 9 and one step out
    // gives 11; the inward step stops at kMinDistance.
    const float l2 = amount >= 0.0f ? std::max(l * kZoomIn, kMinDistance) : l * kZoomOut;
    position = target + forward * l2;
}

void OrbitCamera::unproject(float w, float h, float px, float py, Float4* origin, Float4* direction) const {
    // Maps the centre of the pixel to the projection's range. Screen y grows downward, so cy is
    // subtracted to make up positive.
    const float cx = (px + kPixelCentre) * (2.0f * kUnit / w) - kUnit;
    const float cy = kUnit - (py + kPixelCentre) * (2.0f * kUnit / h);
    ViewMatrix inverse;
    mat4_inverse(inverse.m, projection.m);
    Float4 q = transform({cx, cy, 0.0f, kUnit}, inverse);
    // The inverse projection leaves a w other than 1, so the point must be divided by it before
    // its x, y and z are used.
    q = q * reciprocal_refined(q.w, 2);
    *origin = transform({q.x, q.y, q.z, kUnitVector.w}, camera_to_world);
    // The camera sits at the view-space origin, so the point itself gives the ray's direction. w
    // is 0 when it goes to world space, which leaves out the camera's position.
    const Float4 d = normalised(q);
    *direction = transform({d.x, d.y, d.z, 0.0f}, camera_to_world);
}

// ---------------------------------------------------------------------------------------------
// Script class.

namespace {

OrbitCamera* camera_self(lua_State* L) { return lua_self<OrbitCamera>(L, g_orbit_camera_class); }
const Float2ValueA& float2_arg(lua_State* L, int arg) {
    return *static_cast<const Float2ValueA*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, arg, nullptr));
}
const Float4ValueA* float4_arg(lua_State* L, int arg) {
    return static_cast<const Float4ValueA*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, arg, nullptr));
}
Float4 vec_of(const Float4ValueA& v) { return {v.x, v.y, v.z, v.w}; }

int camera_reset(lua_State* L) {
    camera_self(L)->reset();
    return 0;
}
int camera_drag(lua_State* L) {
    OrbitCamera* c = camera_self(L);
    c->drag(static_cast<float>(luaL_checknumber(L, 2)), static_cast<float>(luaL_checknumber(L, 3)));
    return 0;
}
int camera_zoom(lua_State* L) {
    OrbitCamera* c = camera_self(L);
    c->zoom(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}
int camera_unproject(lua_State* L) {
    OrbitCamera* c = camera_self(L);
    const Float2ValueA size = float2_arg(L, 2);
    const Float2ValueA point = float2_arg(L, 3);
    // The results go into the script's own vectors at arguments 4 and 5, so the method returns
    // nothing.
    auto* origin = lua_out_native<Float4ValueA>(L, g_float4_value_class, 4);
    auto* direction = lua_out_native<Float4ValueA>(L, g_float4_value_class, 5);
    Float4 o, d;
    c->unproject(size.x, size.y, point.x, point.y, &o, &d);
    *origin = {o.x, o.y, o.z, o.w};
    *direction = {d.x, d.y, d.z, d.w};
    return 0;
}
int camera_look_at(lua_State* L) {
    OrbitCamera* c = camera_self(L);
    // Both vectors are copied before the call, so a script may pass this camera's own position or
    // target.
    const Float4 p = vec_of(*float4_arg(L, 2));
    const Float4 t = vec_of(*float4_arg(L, 3));
    c->look_at(p, t);
    return 0;
}
int camera_set_viewport(lua_State* L) {
    OrbitCamera* c = camera_self(L);
    const Float2ValueA size = float2_arg(L, 2);
    c->set_viewport(size.x, size.y, static_cast<float>(luaL_checknumber(L, 3)));
    return 0;
}

// Storing to near or a viewport size through these fields runs no camera code; near_width,
// near_height and the matrices follow at the next set_viewport.
void camera_members(LuaClassBuilder& b) {
    b.field("orbit", &OrbitCamera::orbit);
    b.field("dolly", &OrbitCamera::dolly);
    b.field("pan", &OrbitCamera::pan);
    b.field("viewport_width", &OrbitCamera::viewport_width);
    b.field("viewport_height", &OrbitCamera::viewport_height);
    b.add_value_field_b("position", offsetof(OrbitCamera, position));
    b.add_value_field_b("target", offsetof(OrbitCamera, target));
    b.add_value_field_b("forward", offsetof(OrbitCamera, forward));
    b.add_value_field_b("up", offsetof(OrbitCamera, up));
    b.add_value_field_b("right", offsetof(OrbitCamera, right));
    b.field("near", &OrbitCamera::near);
}
void construct_camera(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // Everything starts at zero, including lens and far, which only reset fills in. It must
    // therefore run before look_at or set_viewport can give usable matrices.
    std::memset(object, 0, sizeof(OrbitCamera));
}

const LuaMethod kCameraMethods[] = {{"reset", camera_reset},     {"drag", camera_drag},
                                    {"zoom", camera_zoom},       {"unproject", camera_unproject},
                                    {"look_at", camera_look_at}, {"set_viewport", camera_set_viewport}};
LuaBoundClass* const kCameraPrerequisites[] = {&g_float2_value_class, &g_float4_value_class};
const LuaClassSpec kCameraSpec = lua_value_class<OrbitCamera>(
    {.name = "OrbitCamera",
     .bound = &g_orbit_camera_class,
     .alignment = 16,
     .construct = construct_camera,
     .methods = kCameraMethods,
     .members = camera_members,
     .prerequisites = kCameraPrerequisites});
LUA_REGISTER_CLASS(kCameraSpec);

}  // namespace
