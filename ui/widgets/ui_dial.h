#pragma once
// The dial: a round gauge drawn from concentric atlas rings around one centre, with a hub and a
// label and, by mode, a needle, a range arc, a moving value arc, a fill revealed through a clip
// window, arrows, chevrons and side markers. Each mode change tweens the parts in or out; only the
// node's absolute position, world alpha and world scale shape it, never its width or height.
#include <cstdint>
#include <memory>

#include "platform/text/ui_values.h"
#include "script/binding/name_handle.h"
#include "ui/core/ui_node.h"

constexpr int32_t kDialModeCount = 14;
constexpr uint8_t kDirectionNone = 4;
constexpr float kDialFullTurn = 360.0f;  // degrees, the unit of the draw list's arcs
constexpr float kDialTweenTime = 0.3f;
constexpr float kDialHubScale = 1024.0f;  // turns a UV span into pixels for the 7-13 hub and chevrons
constexpr float kDialMarkerScale = 1024.0f;
constexpr float kDialLabelSize = 1.0f;
constexpr float kDialArrowGap = 0.25f;
constexpr float kUiEdgeOverlap = 2.0f;
constexpr float kDialRotation1 = 180.0f;
constexpr float kDialRotation2 = 90.0f;
constexpr float kDialRotation3 = -90.0f;
constexpr float kDialOffsetScaleX = 1.0f;
constexpr float kDialOffsetScaleY = 1.0f;
constexpr uint32_t kDialRangeColour = 0xFF3080FFu;
constexpr const char* kDialDefaultLabel = "---";
// Atlas sprites, styles and the label's font slot.
constexpr int32_t kDialMainRing = 381, kDialRingLow = 382, kDialRingHigh = 383, kDialHub = 384, kDialNeedle = 389,
                  kDialFill = 391, kDialArrow = 392, kDialChevron = 393, kDialMarker = 395;
constexpr int32_t kDialNeedleStyle = 423, kDialValueStyle = 428, kDialLabelFont = 26;

// The targets of one mode: alpha, then the eight tweened fields in their tween order.
struct DialModeTargets {
    float alpha, label_highlight, needle, chevron, arrow, marker, fill, range, value;
};
extern const DialModeTargets kDialModeTargets[kDialModeCount];

class UiDial : public UiNode {
public:
    UiDial() = default;
    explicit UiDial(UiEnvironment* environment);
    ~UiDial() override;

    void set_mode(int32_t new_mode);
    void set_needle(int32_t direction);  // kDirectionNone (or any value past 3): none
    // has_value false: no marker.
    void set_marker(bool has_value, int32_t value);
    void set_label(NameHandle* text);
    void set_fill(float level, Colour32 colour);
    // has_weight false: weight 1.0.
    void set_value(float angle, bool has_weight, float weight);
    void set_centre_offset(float x, float y);
    void set_range(float start, float end, Colour32 colour);
    void hide_range() { range_visible = 0; }
    void set_arrow_flip(bool flag) { arrow_flip = flag ? 1 : 0; }

    // Advances the node's tweens (redrawing while they run), then the children.
    void update(float dt) override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;
    void dispose() override;

    std::unique_ptr<DrawList2D> fill_list;
    std::unique_ptr<DrawList2D> arc_list;
    int32_t mode = 0;
    uint8_t needle_direction = kDirectionNone;
    uint8_t chevron_direction = kDirectionNone;
    NameHandle* label = nullptr;
    float needle_time = 0.25f;
    float arrow_alpha = 1.0f;
    float chevron_alpha = 1.0f;
    float marker_alpha = 1.0f;
    float needle_alpha = 0.0f;
    float label_highlight = 1.0f;
    float fill_alpha = 1.0f;
    float fill_level = 1.0f;
    Colour32 fill_colour{};
    float value_alpha = 1.0f;
    float value_angle = 180.0f;
    float value_half_width = 15.0f;
    float value_weight = 1.0f;
    float centre_offset_x = 0.0f, centre_offset_y = 0.0f;
    float hub_scale = 1.0f;
    int32_t marker_side = 0;
    uint8_t has_marker = 0;
    uint8_t range_visible = 1;
    float range_alpha = 1.0f;
    float range_start = 0.0f, range_end = 100.0f;
    Colour32 range_colour{};
    uint8_t arrow_flip = 0;

private:
    void tween_field(float* field, float to, float duration);
    void build(UiContext* ctx);
};

extern LuaBoundClass g_ui_dial_class;
extern LuaBoundClass g_ui_dial_mode_enum;
