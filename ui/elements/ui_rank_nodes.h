#pragma once
// Two nodes that draw their own content with a cached draw list: the rank table node (a keyed
// title over up to seven ranked entries, kept like the ordered table panel's) and the comparison
// node (a title, two subtitles, a two-part bar split by the ratio of two counts and three
// labelled rows with icons).
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/controls/ui_rank_table.h"

constexpr const char* kRankNodeTitleKey = "rank_header";  // 11 characters

class UiRankTableNode : public UiNode {
public:
    UiRankTableNode() = default;
    explicit UiRankTableNode(UiEnvironment* environment);
    ~UiRankTableNode() override;
    // The node's disposal, then both images and every entry are freed; the node is not filled
    // or drawn again.
    void dispose() override;
    void draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) override;
    void populate(int32_t number, const char* row_image_name);

    std::unique_ptr<RankEntryList> entries;
    NamedResourceHandle* row_image = nullptr;
    UiPanelServices services;
    int32_t row_number = 0;
    float row_height = kRankRowHeight;
    float row_spare = 5.0f;
    float row_pitch = kRankRowPitch;
    bool spare_flag = true;
};

constexpr float kRatioMax = 1.0f;
constexpr int32_t kComparisonBarSprite = 487;
constexpr int32_t kComparisonBandSprite = 718;
constexpr Colour32 kComparisonNodeBar{0x50, 0x54, 0x5C, 0xFF};
constexpr Colour32 kComparisonNodeBand{0x28, 0x2C, 0x34, 0xFF};
// The keys of the three row labels (19, 21 and 21 characters).
constexpr const char* kComparisonLabelKeys[3] = {"compare_label_games", "compare_label_runs_ab", "compare_label_wkts_ab"};

struct LabelledRow {
    NameHandle* label;
    NameHandle* value;
    NamedResourceHandle* icon;  // borrowed from the node
};

// d / (c + d) of two unsigned 32-bit counts (their sum taken in 32 bits) in [0, kRatioMax];
// kRatioMax when the sum is 0.
float ui_count_ratio(uint32_t c, uint32_t d);

class UiComparisonNode : public UiNode {
public:
    UiComparisonNode();
    explicit UiComparisonNode(UiEnvironment* environment);
    ~UiComparisonNode() override;
    void dispose() override;
    void draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) override;

    struct Fill {
        const char* title;
        const char* subtitle_a;
        const char* subtitle_b;
        int32_t number;
        const char* icons[3];
        const char* values[3];
        float value;
        uint32_t count_c;
        uint32_t count_d;
    };
    void populate(const Fill& f);
    void clear_rows();

    NameHandle* title = nullptr;
    NameHandle* subtitle_a = nullptr;
    NameHandle* subtitle_b = nullptr;
    NamedResourceHandle* icons[3] = {};
    NameHandle* values[3] = {};
    UiPanelServices services;
    int32_t kept_number = 0;
    float ratio = 0.0f;
    bool kept_flag = true;
    float kept_value = 1.0f;
    std::vector<LabelledRow> rows;
};

extern LuaBoundClass g_ui_rank_table_node_class;
extern LuaBoundClass g_ui_comparison_node_class;
