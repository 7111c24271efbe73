#pragma once
// The list backdrop: a node that paints one skin piece behind a list, as wide as the list it is
// attached to (a list view, else an item list) unless it has a fixed width of its own, clipped to
// its own vertical strip of the canvas.
#include <cstdint>

#include "ui/core/ui_node.h"

class UiListView;
class UiItemList;

constexpr int32_t kBackdropPiece = 26;
constexpr int32_t kBackdropStyle = 484;

class UiListBackdrop : public UiNode {
public:
    UiListBackdrop() = default;
    explicit UiListBackdrop(UiEnvironment* environment) : UiNode(environment, 32, 512) {}
    ~UiListBackdrop() override;

    // Drops the attached lists as well, so a backdrop placed under its own list leaves no cycle.
    void dispose() override;
    float width() override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;
    // The backdrop keeps a reference to the attached list (null detaches); no invalidation.
    void attach_list_view(UiListView* view);
    void attach_item_list(UiItemList* list);

    UiListView* list_view = nullptr;
    UiItemList* item_list = nullptr;
    float fixed_width = 0.0f;
};

extern LuaBoundClass g_ui_list_backdrop_class;
