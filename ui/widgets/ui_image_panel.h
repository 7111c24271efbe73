#pragma once
// The image panel a grid cell can hold: one picture filling the tile that keeps panning or zooming
// slowly, a caption at the tile's right edge, and a second picture as a badge anchored to a point
// of the tile or as an underlay over the whole tile.
#include <cstdint>

#include "platform/text/ui_values.h"
#include "script/binding/name_handle.h"
#include "ui/core/ui_panel_element.h"
#include "ui/widgets/ui_pan_zoom.h"

class NamedResourceHandle;
class NamedResourceService;

constexpr Colour32 kPanelTint{255, 255, 255, 255};
constexpr float kPanelCaptionY = 8.0f;
constexpr float kPanelTextGap = 8.0f;
constexpr int32_t kPanelCaptionFont = 16;
constexpr int32_t kPanelCaptionStyle = 189;

class UiImagePanel : public UiPanelElement {
public:
    UiImagePanel() = default;
    explicit UiImagePanel(UiEnvironment* environment);
    ~UiImagePanel() override;

    // Loads the named picture through the environment's texture service (none without one).
    void set_image(UiEnvironment* environment, const char* name);
    void set_badge(UiEnvironment* environment, const char* name, float anchor_x, float offset_x, float anchor_y,
                   float offset_y, float pivot_x, float pivot_y, float scale);
    bool is_ready() const;
    // Rewrites the corners of the main picture's quad with the current window; an index outside
    // the list (a list cleared or rebuilt since) changes nothing.
    void refresh_uv(DrawList2D* list) const;

    void advance_in_cell(float dt, float w, float h) override;
    bool is_animating() override { return motion.transition != nullptr; }
    bool is_panel_ready() override { return is_ready(); }
    bool draw_in_cell(DrawList2D* list, float x, float y, float w, float h, float opacity, bool selected) override;
    bool draw_in_cell_shaped(DrawList2D* list, float x, float y, float w, float h, float opacity,
                             bool selected) override;
    void draw_overlay_in_cell(DrawList2D* list, float x, float y, float w, float h, float opacity,
                              bool selected) override;
    void draw_underlay(DrawList2D* list, float x, float y, float w, float h, float opacity, bool selected,
                       bool shaped) override;
    int32_t cell_content_kind() override { return content_kind; }
    void dispose() override;

    NameHandle* caption = nullptr;
    NamedResourceHandle* image = nullptr;
    NamedResourceHandle* badge = nullptr;
    PanZoomMotion motion;
    float badge_anchor_x = 0, badge_offset_x = 0, badge_anchor_y = 0, badge_offset_y = 0;
    float badge_pivot_x = 0, badge_pivot_y = 0;
    float badge_scale = 1.0f;
    int32_t element_index = -1;
    int32_t content_kind = 6;
    uint8_t badge_fills = 0;
    uint8_t spare_flag = 0;

private:
    bool draw_main(DrawList2D* list, NamedResourceHandle* picture, float x, float y, float w, float h, float opacity,
                   bool shaped);
};

extern LuaBoundClass g_ui_image_panel_class;
