#pragma once
// The action icon: an inline input icon on a background sprite; a click inside the rectangle it
// last drew answers with input action 19.
#include <cstdint>

#include "ui/core/ui_node.h"

class UiActionIcon : public UiNode {
public:
    static constexpr int32_t kBackgroundSprite = 612;
    static constexpr int32_t kClickAction = 19;

    UiActionIcon() = default;
    explicit UiActionIcon(UiEnvironment* environment) : UiNode(environment, 8, 0) {}
    ~UiActionIcon() override;

    // Rebuilt at every draw: the rectangle is taken again each time.
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;
    int32_t on_pointer(lua_State* L, const PointerEventState* event) override;

    void* buffer = nullptr;  // engine heap, freed on destruction
    int32_t tag = -1;
    float shown_rect[4] = {0, 0, 0, 0};  // x, y, width, height of the last rebuild
    uint8_t icon_code = 13;
};

extern LuaBoundClass g_ui_action_icon_class;
