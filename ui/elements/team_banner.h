#pragma once
// The team banner: a band in the team's first colour edged in its second, the team's badge
// picture, its display name (wrapped when too wide) with a second text under it, and a caption
// in the bottom right corner in the second colour.
#include <cstdint>
#include <string>

#include "ui/elements/team_grid.h"

constexpr float kBannerNameReserve = 45.0f;
constexpr float kBannerTextSize = 1.0f;
constexpr float kBannerCaptionInset = 8.0f;
constexpr int32_t kBannerNameFont = 0;
constexpr int32_t kBannerCaptionFont = 16;
constexpr int32_t kBannerNameLines = 3;

// A team's colour triple k (0 or 1), three bytes in memory order.
inline const uint8_t* team_colour_triple(const TeamRecord& t, int32_t k) { return &t.reserved8[k == 0 ? 0 : 3]; }

// The name as the banner draws it: unchanged when it fits in width - reserve, else wrapped to it.
std::string banner_name_text(UiContext* ctx, const char* name, float width, float reserve, float size);

// The banner painter: the band (first colour) over the rectangle with an edge of the second
// colour along its bottom, the badge square at the left end, the name beside it and the second
// text (when not empty) under the name in the second colour. Nothing without a loaded badge.
constexpr float kBannerEdgeShare = 0.08f;
constexpr float kBannerNameGap = 8.0f;
constexpr uint32_t kBannerNameColour = 0xFFFFFFFFu;
void paint_team_banner(UiContext* ctx, DrawList2D* list, ScissorStack* scissor, float x, float y, float w, float h,
                       float alpha, const char* name, const char* second, uint32_t primary, uint32_t secondary,
                       NamedResourceHandle* badge);

class UiTeamBanner : public UiNode {
public:
    UiTeamBanner() = default;
    UiTeamBanner(UiEnvironment* environment, VectorScene* scene);
    ~UiTeamBanner() override;

    void dispose() override;
    void draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) override;

    void set_data(const TeamRecord* team);
    void set_caption(const char* text);

    NameHandle* team_name = nullptr;
    NameHandle* spare_text = nullptr;
    VectorScene* scene = nullptr;
    BadgeRenderer* renderer = nullptr;
    NamedResourceService* resources = nullptr;
    NamedResourceHandle* badge_texture = nullptr;
    uint32_t primary_colour = 0xFFFFFFFFu;
    uint32_t secondary_colour = 0xFFFFFFFFu;
    NameHandle* caption = nullptr;
    float name_reserve = kBannerNameReserve;
    bool drawn = false;
};

extern LuaBoundClass g_ui_team_banner_class;
