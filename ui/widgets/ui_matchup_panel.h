#pragma once
// The match-up panel: the two sides of a match against each other (each side's team emblem and
// name, side 2 on the left and side 1 on the right), a title made from both team names, a panel
// background with a header strip and, over them, a frame of edge pieces with a subtitle, all in
// one draw list.
#include <cstdint>

#include "ui/core/ui_node.h"

struct MatchState;
struct SideRecords;
class NamedResourceHandle;
class NamedResourceService;
class VectorRenderer;
class VectorScene;

constexpr float kMatchupHeaderWidth = 288.0f;
constexpr float kMatchupEmblemX = 86.0f, kMatchupEmblemY = 70.0f;
constexpr float kMatchupTitleY = 90.0f, kMatchupTitleYAlt = 75.0f;
constexpr float kMatchupNameX = 185.0f, kMatchupNameY = 70.0f, kMatchupName2Y = 106.0f;
constexpr int32_t kMatchupDefaultKind = 2;
constexpr int32_t kMatchupNameFont = 14;
constexpr Colour32 kMatchupNameColour{255, 255, 255, 255};
// The share of the joint piece's texture width the stretched header bar gives up to each joint.
constexpr float kMatchupJointFactor = 2.0f;
constexpr const char* kMatchupNumberFormat = "%u";

class UiMatchupPanel : public UiNode {
public:
    struct Side {
        NamedResourceHandle* emblem = nullptr;  // one reference
        NameHandle* number = nullptr;
        NameHandle* name_a = nullptr;
        NameHandle* name_b = nullptr;
        uint8_t colour[3] = {255, 255, 255};
    };

    UiMatchupPanel() = default;
    explicit UiMatchupPanel(UiEnvironment* environment);
    ~UiMatchupPanel() override;

    void set_title(const char* text);
    // Side A (left) from side 2 of the state, side B (right) from side 1; a second call replaces
    // both entries. The node is not invalidated.
    void set_side(VectorScene* scene, const MatchState& state, const SideRecords& records, int32_t kind);
    void dispose() override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    NameHandle* match_title = nullptr;
    NamedResourceService* resource_service = nullptr;
    VectorRenderer* second_service = nullptr;
    Side sides[2];
    int32_t side_count = 0;
    uint8_t header_on_left = 1;
    float header_width = kMatchupHeaderWidth;
    NameHandle* subtitle = nullptr;
    float emblem_x = kMatchupEmblemX, emblem_y = kMatchupEmblemY;
    float title_y = kMatchupTitleY;
    float name_x = kMatchupNameX;
    float name_y = kMatchupNameY, name2_y = kMatchupName2Y;
    float title_y_alt = kMatchupTitleYAlt;
    int32_t match_kind = kMatchupDefaultKind;

private:
    void clear_sides();
};

extern LuaBoundClass g_ui_matchup_panel_class;
