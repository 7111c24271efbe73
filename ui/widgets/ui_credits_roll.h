#pragma once
// The credits roll: a column of text lines and images that, once started, moves up through the
// node's rectangle at a constant speed, clipped to it and centred horizontally: the first item
// enters at the bottom edge and the roll ends when the last has left through the top.
#include <cstdint>
#include <vector>

#include "script/binding/name_handle.h"
#include "ui/core/ui_node.h"

class NamedResourceHandle;
class NamedResourceService;

struct RollItem {
    NameHandle* text;              // the empty name for an image item; one reference
    int32_t font;                  // font slot of a text item
    int32_t style;                 // style id of a text item's colour
    NamedResourceHandle* image;    // an image item's picture (one reference), else null
    float height;                  // the vertical space the item takes
};

class UiCreditsRoll : public UiNode {
public:
    UiCreditsRoll() = default;
    explicit UiCreditsRoll(UiEnvironment* environment);
    ~UiCreditsRoll() override;

    // Without a height the item takes the font's line height at size 1.
    void add_text(const char* text, int32_t font, int32_t style, bool has_height, float height);
    // The image is requested by name from the resource service (none without one).
    void add_image(const char* name, float height);
    // Starts a roll through the node's height and the column's; returns its duration in seconds.
    // A speed of 0 or less (or NaN) starts nothing and returns 0.
    float start(float speed);
    // Runs the roll's tweens (redrawing while they run), then the children.
    void update(float dt) override;
    void dispose() override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    NamedResourceService* resource_service = nullptr;
    std::vector<RollItem> items;
    float scroll = 0.0f;

private:
    void release_items();
};

extern LuaBoundClass g_ui_credits_roll_class;
