#pragma once
// The side banner: one side of a match as a bar from the interface atlas stretched over the
// widget's width, the side's team emblem at the left end (side 1) or the right end (any other
// side), and the team name centred in the bar. Scripts fill it from the match state.
#include <cstdint>

#include "ui/core/ui_node.h"

struct MatchState;
class NamedResourceHandle;
class NamedResourceService;
class VectorRenderer;
class VectorScene;

// The program-wide default team name: while `on`, a team without a name of its own shows `name`.
struct DefaultTeamNameOption {
    bool on = false;
    const char* name = "Team XI";
};
extern DefaultTeamNameOption g_default_team_name;

// The name a side shows: the default name for a team without its own while the option is on.
const char* side_team_display_name(const char* own_name, uint8_t has_own_name);

constexpr int32_t kSideBannerBarSprite = 360;
constexpr int32_t kSideBannerFont = 14;
constexpr int32_t kSideBannerNameStyle = 340;
constexpr const char* kSideBannerDefaultName = "Team XI";
constexpr float kSideBannerHeaderWidth = 388.0f;
constexpr float kSideBannerEmblemOffset = 116.0f;
// The emblem stands this share of its vertical offset above the bar's top.
constexpr float kSideBannerEmblemRise = 0.5f;
constexpr float kSideBannerEmblemMaxWidth = 192.0f;
constexpr float kSideBannerEmblemMaxHeight = 192.0f;
// The environment service the emblem builder renders with.
constexpr const char* kEnvEmblemBuilder = "vector_renderer";

class UiSideBanner : public UiNode {
public:
    UiSideBanner() = default;
    explicit UiSideBanner(UiEnvironment* environment);
    ~UiSideBanner() override;

    // Takes the emblem, name and colour of side 1's team when side is 1, else side 2's. The node
    // is not invalidated: a cached banner shows the change once it is.
    void set_side(VectorScene* scene, const MatchState& state, int32_t side, float value);
    void dispose() override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    NamedResourceService* resource_service = nullptr;
    VectorRenderer* second_service = nullptr;
    uint8_t emblem_on_left = 1;
    float header_width = kSideBannerHeaderWidth;
    NamedResourceHandle* emblem = nullptr;  // one reference, given back when replaced or disposed
    NameHandle* name_a = nullptr;
    NameHandle* name_b = nullptr;
    NameHandle* name_c = nullptr;
    uint8_t team_colour[3] = {255, 255, 255};
    float emblem_offset_x = kSideBannerEmblemOffset;
    float emblem_offset_y = kSideBannerEmblemOffset;
    float value = 0.0f;
};

extern LuaBoundClass g_ui_side_banner_class;
