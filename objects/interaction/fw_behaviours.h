#pragma once
// Behaviours and the small geometry they use:
//   - the position behaviour moves its element through the element's translate transform to
//     follow two float properties (NaN moves as 0) and can keep the element inside its parent;
//   - the ratio behaviour's type, whose two ratios are coerced into [0, K];
//   - rectangles with possibly infinite sizes, boxes, affine and projective transforms, clamps.
#include <cstdint>

#include "objects/interaction/fw_attachable.h"

// The upper bound of coerced ratios and the expected [2][2] entry of an affine matrix.
constexpr float kFwUnitK = 1.0f;
constexpr float kFwGeometryTolerance = 1e-5f;
// The right or bottom edge an infinite width or height reaches.
constexpr float kFwBoundB = 3.402823466e38f;

struct Vec2 {
    float x, y;
};
struct Vec4 {
    float x, y, z, w;
};
Vec2* vec2_set(Vec2* v, float x, float y);
Vec2* vec2_add_assign(Vec2* v, const Vec2* w);
Vec2* vec2_sub(Vec2* out, const Vec2* a, const Vec2* b);
float vec2_length(const Vec2* v);
Vec2* vec2_sum(Vec2* out, const Vec2* a, const Vec2* b);
Vec2* vec2_scale(Vec2* out, const Vec2* a, float s);

struct FwAffine2D {
    float m11, m12, m21, m22, dx, dy;
};
struct FwMatrix4 {
    float m[4][4];  // row-major, applied to row vectors
};
Vec4* vec4_transform(Vec4* out, const Vec4* v, const FwMatrix4* m);

struct FwBox2 {
    float min_x, min_y, max_x, max_y;
    bool is_empty() const { return min_x > max_x || min_y > max_y; }
    static FwBox2* transform(FwBox2* out, const FwBox2* box, const FwAffine2D* a);
};

struct FwRect {
    float x, y, width, height;
    void set(float x0, float y0, float w, float h) { x = x0, y = y0, width = w, height = h; }
    float right() const;
    float bottom() const;
    static bool contains(const FwRect* outer, const FwRect* inner);
    static void include_point(FwRect* rect, const Vec2* p);
    static void transform_affine(FwRect* rect, const FwAffine2D* a);
    static void transform(FwRect* rect, const FwMatrix4* m);
};
static_assert(sizeof(FwRect) == 16 && sizeof(FwAffine2D) == 24 && sizeof(FwMatrix4) == 64);

bool fw_float_is_infinite(float x);
bool fw_float_near_k(float a, float tolerance);
bool fw_float_near_zero(float a, float tolerance);
const float& fw_float_max_ref(const float& a, const float& b);
const float& fw_float_min_ref(const float& a, const float& b);
const float& fw_float_clamp_ref(const float& value, const float& low, const float& high);
// result = min(max(value, 0), K); a value not above 0 (NaN included) gives 0. Always true.
bool fw_coerce_unit(FwObject* object, const float* value, float* result);

struct FwIntPair {
    uint32_t flags;
    int32_t a, b;
    static FwIntPair* init(FwIntPair* record, const int32_t pair[2]);
};
// -1, 0 or 1 after folding A-Z to a-z (signed byte order at the first difference).
int32_t fw_text_compare_nocase(const char* a, const char* b);

// ---- behaviours -------------------------------------------------------------------------------

extern FwProperty* g_fw_prop_position_x;
extern FwProperty* g_fw_prop_position_y;
extern FwProperty* g_fw_prop_position_clamp;

// The behaviour level both position and ratio behaviours derive from.
FwType* fw_type_element_behaviour();

class FwPositionBehaviour final : public FwBehaviour {
public:
    FwPositionBehaviour();
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void move_to(float x, float y);
    void move_by(float dx, float dy);

    uint8_t suppress = 0;
    FwNotifyEvent drag_began;
    FwNotifyEvent dragging;
    FwNotifyEvent drag_finished;
};

extern FwProperty* g_fw_prop_ratio_mode;
extern FwProperty* g_fw_prop_ratio_first;
extern FwProperty* g_fw_prop_ratio_second;
FwType* fw_type_ratio_behaviour();
