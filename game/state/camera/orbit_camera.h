#pragma once
// The orbit camera: a position, the point it looks at and an orthonormal basis, with the projection,
// view and view-projection matrices derived from them; pointer drags orbit, pan or dolly around the
// target, wheel steps zoom, and screen points turn into world rays. A plain value owned by scripts.
#include <cstddef>
#include <cstdint>

#include "game/state/constants.h"
#include "render/render_views.h"

// Vectors are the program's Float4; matrices are view records' ViewMatrix (4x4 floats row by row,
// used with row vectors).

namespace orbit_camera_constants {
constexpr float kUnit = state_constants::kUnit;
constexpr Float4 kUnitVector{1, 1, 1, 1};
constexpr Float4 kIdentityRotation{0, 0, 0, 1};
constexpr Float4 kAxis{0, 0, 1, 0};
constexpr Float4 kVertical{0, 1, 0, 0};
constexpr Float4 kDefaultPosition{0, 5, 15, 1};
constexpr float kDefaultWidth = 1280.0f;
constexpr float kDefaultHeight = 720.0f;
constexpr float kDefaultAngle = 0.8f;
constexpr float kAngleFactor = 0.5f;  // half of the viewing angle sets the near plane's width
constexpr float kLensHalfFilm = 12.0f;
constexpr float kFieldFactor = 0.5f;
constexpr float kNearLow = 0.01f;
constexpr float kNearHigh = 100000.0f;
constexpr Float4 kProjectionW{0, 0, -1, 0};
constexpr float kLengthEpsilon = 1e-12f;
constexpr float kNewtonA = 3.0f;
constexpr float kNewtonB = 0.5f;
constexpr float kMinDistance = 0.1f;
constexpr float kDefaultDistance = 10.0f;
constexpr float kVerticalThreshold = 0.999f;
constexpr Float4 kRightAxis{1, 0, 0, 0};
constexpr Float4 kDownAxis{0, -1, 0, 0};
constexpr float kDollyRate = 0.01f;
constexpr float kPixelCentre = state_constants::kPixelCentre;
constexpr float kSmallestExponent = kPixelCentre;
constexpr float kMaxDistance = kNearHigh;
constexpr float kOrbitRate = 0.01f;
constexpr float kCosineLow = -1.0f;
constexpr float kElevationMax = 3.1f;
constexpr float kElevationMin = 0.04f;
constexpr double kPitchLow = 0.05;
constexpr double kPitchHigh = 3.09;
constexpr float kZoomIn = 0.9f;
constexpr float kZoomOut = 1.1f;
}  // namespace orbit_camera_constants

struct OrbitCamera {
    float lens;
    float near;
    float far;
    Float4 position;
    Float4 target;
    Float4 up;
    Float4 right;
    Float4 forward;
    ViewMatrix projection;
    ViewMatrix view;
    ViewMatrix camera_to_world;
    ViewMatrix view_projection;
    float near_width;
    float near_height;
    float viewport_width;
    float viewport_height;
    bool orbit;
    bool pan;
    bool dolly;

    void reset();
    void set_viewport(float width, float height, float angle);
    void look_at(const Float4& position, const Float4& target);
    void update_matrices();
    void drag(float dx, float dy);
    void zoom(float amount);
    void unproject(float width, float height, float px, float py, Float4* origin, Float4* direction) const;
};
static_assert(offsetof(OrbitCamera, position) == 16 && offsetof(OrbitCamera, projection) == 96 &&
              offsetof(OrbitCamera, near_width) == 352);

// The length of the x, y and z parts; 0 when the squared length is not above the epsilon.
float camera_safe_length(const Float4& v);
void camera_basis_matrices(const Float4& position, const Float4& forward, const Float4& up,
                           const Float4& right, ViewMatrix* view, ViewMatrix* camera_to_world);
void axis_angle_matrix(ViewMatrix* out, float angle, const Float4& axis);

struct LuaBoundClass;
extern LuaBoundClass g_orbit_camera_class;
