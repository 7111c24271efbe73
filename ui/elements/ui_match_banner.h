#pragma once
// The match banner: the pictures of a match's two sides over a band with two names of the match
// state, the first at the left and the second at the right. It draws once both pictures are
// ready.
#include <cstdint>

#include "ui/core/ui_node.h"

struct MatchState;
class NamedResourceHandle;
class NamedResourceService;
class VectorRenderer;

constexpr float kBannerBandOffset = 40.0f;
constexpr float kBannerBandHeight = 30.0f;
constexpr float kBannerNameMargin = 20.0f;
constexpr uint32_t kBannerNameColour = 0xFFFFFFFFu;
constexpr int32_t kBannerNameFont = 36;
// The names sit this far below the band's top, less half their block.
constexpr float kBannerNameCentre = 15.0f;

class UiMatchBanner : public UiNode {
public:
    UiMatchBanner() = default;
    explicit UiMatchBanner(UiEnvironment* environment);
    ~UiMatchBanner() override;

    void dispose() override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    // Builds both side pictures from the state and takes its two names; the state must outlive
    // the banner's drawing (the blocks point into it).
    void load_entries(const MatchState& state);

    NamedResourceHandle* left_picture = nullptr;  // owned references
    NamedResourceHandle* right_picture = nullptr;
    NamedResourceService* resources = nullptr;
    VectorRenderer* renderer = nullptr;
    const void* left_block = nullptr;
    const void* right_block = nullptr;
    NameHandle* left_name = nullptr;
    NameHandle* right_name = nullptr;

private:
    void release_pictures();
    void draw_name(UiContext* ctx, const NameHandle* name, bool right, float ax, float ay, float w, float alpha);
};

extern LuaBoundClass g_ui_match_banner_class;
