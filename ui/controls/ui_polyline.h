#pragma once
// The polyline node (a line through up to 32 points, optionally closed, a dot at every point) and
// the radar polygon on it, whose corners lie on evenly spread rays at distances set by values.
#include <cstdint>
#include <vector>

#include "ui/core/ui_node.h"

struct UiPoint2 {
    float x, y;
};

// n points on rays i / n of a full turn plus `rotation` (script angle units), the first straight
// below the centre; point i lies values[i] x kPolarScale from the centre.
std::vector<UiPoint2> polar_points(float rotation, const float* values, int32_t n, UiPoint2 centre);
// (x cos a - y sin a, y cos a + x sin a), a = angle x kAngleScale.
UiPoint2 rotate_vec2(UiPoint2 v, float angle);

class UiPolylineNode : public UiNode {
public:
    static constexpr int32_t kMaxPoints = 32;
    static constexpr int32_t kDotSprite = 740;
    static constexpr int32_t kSmallDotSprite = 741;
    static constexpr float kDotThreshold = 8.0f;

    UiPolylineNode() = default;
    explicit UiPolylineNode(UiEnvironment* environment) : UiNode(environment, 64, 0) {}

    // Mode 0: unit box of the node; 1: pixels from the node's corner; 2: screen pixels; any
    // other mode puts every point at (0, 0).
    UiPoint2 point_position(int32_t i);
    void update(float dt) override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    int32_t colour = 472;
    float line_width = 4.0f;
    uint8_t closed = 0;
    std::vector<UiPoint2> points;
    int32_t coordinate_mode = 0;
};

class UiRadarPolygon : public UiPolylineNode {
public:
    UiRadarPolygon() = default;
    explicit UiRadarPolygon(UiEnvironment* environment) : UiPolylineNode(environment) { closed = 1; }

    // Replaces the points from the values, each times kUnit / maximum. A maximum of 0 (or a
    // product that is not finite) puts the corner on the centre. Does not invalidate.
    void set_values(const float* values, int32_t n, float maximum);

    float radar_rotation = 0;
    float radius_x[2] = {1.0f, 0.0f};
    float radius_y[2] = {1.0f, 0.0f};
    float centre[2] = {0.5f, 0.5f};
};

extern LuaBoundClass g_ui_polyline_node_class;
extern LuaBoundClass g_ui_radar_polygon_class;
extern LuaBoundClass g_ui_coordinate_mode_enum;
