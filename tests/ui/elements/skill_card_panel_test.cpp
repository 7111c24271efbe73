// The skill card: category sums selected by the table (kept whole), the change marker's low 8
// bits, a card without a player, and the script method.
#include "ui/elements/skill_card_panel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ui/core/ui_skin_pieces.h"

#include "platform/text/text_table.h"
#include "tests/support/text_table_file.h"
#include "tests/ui/elements/team_fixture.h"
#include "tests/ui/widgets/widget_fixture.h"

namespace {

class SkillCardTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        // A byte sheet: grid 1 (bytes 0 to 311) gates skills, grid 2 (312 to 623) extra skills,
        // one row of 39 bytes per category in each.
        table_[0] = table_[1] = table_[2] = 1;  // category 0: skills 0, 1, 2
        table_[39 + 5] = 1;                     // category 1: skill 5 ...
        table_[312 + 39 + 16] = 7;              // ... and extra skill 16, three times
        table_[6 * 39 + 37] = 1;                // category 6: the last skill
        table_[312 + 6 * 39 + 16] = 1;          // and the last extra skill
        env_.set(kEnvSkillCategoryTable, table_);
        env_.set(kEnvTextureService, &textures_);
        player_.skills[0] = player_.skills[1] = player_.skills[2] = 100;
        player_.skills[5] = 9;
        player_.skills[37] = 4;
        player_.extra_skills[16] = 20;
        player_.extra_skills[1] = 50;  // gated for no category
        card_ = new UiSkillCardPanel(&env_);
        card_->set_width(0, 300);
        card_->set_height(0, 400);
    }
    void TearDown() override {
        card_->release();
        WidgetFixture::TearDown();
    }
    uint8_t table_[kSkillCategoryTableSize] = {};
    PlayerEntry player_;
    FakeTextures textures_;
    UiSkillCardPanel* card_ = nullptr;
};

TEST_F(SkillCardTest, CategorySumsAndChange) {
    const std::string texts = text_table_file({{kSkillCategoryLabelKeys[0], "Batting"}});
    ASSERT_TRUE(TextTable::load_bytes(texts.data(), static_cast<int64_t>(texts.size()), false));
    card_->populate("Skills", "J. Smith", nullptr, nullptr, &player_, true, 1, true, 258);
    TextTable::unload();
    ASSERT_EQ(card_->rows.size(), 7u);
    EXPECT_STREQ(card_->rows[0].label->c_str(), "Batting");  // the keyed label
    EXPECT_NE(std::string(card_->rows[1].label->c_str()).find(kSkillCategoryLabelKeys[1]), std::string::npos);
    EXPECT_EQ(card_->rows[0].value, 300);  // whole, not modulo 256
    EXPECT_EQ(card_->rows[1].value, 9 + 3 * 20);
    EXPECT_EQ(card_->rows[6].value, 4 + 3 * 20);
    EXPECT_EQ(card_->rows[2].value, 0);
    EXPECT_EQ(card_->rows[1].change, 2);  // 258 keeps its low 8 bits
    EXPECT_EQ(card_->rows[0].change, 0);
    card_->populate("Skills", "J. Smith", nullptr, nullptr, &player_, true, 3, true, -1);
    EXPECT_EQ(card_->rows[3].change, 255);
    EXPECT_EQ(card_->rows[1].change, 0);
    card_->populate("Skills", "J. Smith", nullptr, nullptr, &player_, true, 9, true, 5);  // no such row
    for (const SkillCardRow& r : card_->rows) EXPECT_EQ(r.change, 0);
    card_->populate("Skills", "J. Smith", nullptr, nullptr, &player_, false, 0, true, 5);  // no category
    for (const SkillCardRow& r : card_->rows) EXPECT_EQ(r.change, 0);
}

// Each category reads its own gates: the first skill gate of category 1 is not an extra gate of
// category 0, nor the extra gates of category 0 skill gates of category 1.
TEST_F(SkillCardTest, CategoriesKeepToTheirOwnGates) {
    struct Case {
        int32_t gate;  // the one byte set
        int32_t sums[7];
    } cases[] = {
        {39, {0, 100, 0, 0, 0, 0, 0}},       // category 1, skill 0
        {312 + 1, {150, 0, 0, 0, 0, 0, 0}},  // category 0, extra skill 1 (3 x 50)
        {312 + 39 + 1, {0, 150, 0, 0, 0, 0, 0}},
        {2 * 39 + 2, {0, 0, 100, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gate);
        std::fill(std::begin(table_), std::end(table_), 0);
        table_[c.gate] = 1;
        card_->release();
        card_ = new UiSkillCardPanel(&env_);  // the table is copied at construction
        card_->populate("Skills", "J. Smith", nullptr, nullptr, &player_, false, 0, false, 0);
        ASSERT_EQ(card_->rows.size(), 7u);
        for (size_t k = 0; k < 7; ++k) EXPECT_EQ(card_->rows[k].value, c.sums[k]) << k;
    }
}

TEST_F(SkillCardTest, WithoutImageTheCardRedrawsEveryFrame) {
    context_.atlas[kUiSkinPieceAtlasBase + 18] = {0.1f, 0.2f, 0.3f, 0.4f};
    card_->populate("Skills", "J. Smith", nullptr, nullptr, nullptr, false, 0, false, 0);
    EXPECT_TRUE(card_->rows.empty());
    EXPECT_EQ(card_->image, nullptr);
    ScissorStack scissor;
    card_->draw_content(&context_, &scissor, nullptr);
    EXPECT_EQ(card_->cache_valid, 0);
    card_->populate("Skills", "J. Smith", "Sub", "portrait", &player_, false, 0, false, 0);
    card_->draw_content(&context_, &scissor, nullptr);
    EXPECT_EQ(card_->cache_valid, 0);  // the image is not ready
    textures_.make_ready();
    card_->draw_content(&context_, &scissor, nullptr);
    EXPECT_EQ(card_->cache_valid, 1);
    // Seven row bands in the alternating styles, none changed.
    int32_t even = 0, odd = 0;
    for (int32_t i = 0; i < card_->draw_list->elements.count; ++i) {
        const int32_t s = element_style(*card_->draw_list, i);
        even += s == 87;
        odd += s == 88;
    }
    EXPECT_EQ(even, 4);
    EXPECT_EQ(odd, 3);
    // The card background comes first: the skin panel piece over the whole node.
    const DrawElement2D& back = card_->draw_list->element(0);
    float u = 0.0f;
    for (int32_t k = 0; k < back.vertex_count; ++k) u = std::max(u, back.vertices[k].u);
    EXPECT_FLOAT_EQ(u, 0.3f);
}

TEST_F(SkillCardTest, ScriptPopulate) {
    LuaBinding::push_object(L, &g_player_entry_class.descriptor, &player_);
    lua_setglobal(L, "player");
    run("c = UiSkillCardPanel(env); c:populate('Skills', 'J. Smith', nil, nil, player, ByteSheetCode.Blank, 300)");
    EXPECT_TRUE(truth("select(1, c:row_value(1)) == 300 and select(2, c:row_value(1)) == 44"));
    run("c:populate('Skills', 'J. Smith', nil, nil, player, ByteSheetCode.Medium, 5)");
    EXPECT_TRUE(truth("select(2, c:row_value(3)) == 5 and select(2, c:row_value(1)) == 0"));
    EXPECT_TRUE(truth("c:row_value(8) == nil"));
    EXPECT_NE(run_error("c:populate('a', 'b', nil, nil, 5)").find("PlayerEntry"), std::string::npos);
    // The category goes through its enumeration class: a number or another enumeration is refused.
    for (const char* bad : {"99", "2", "TextWrapMode.Wrap"}) {
        const std::string error = run_error(std::string("c:populate('a', 'b', nil, nil, player, ") + bad + ", 1)");
        EXPECT_NE(error.find("ByteSheetCode"), std::string::npos) << bad << ": " << error;
    }
}

}  // namespace
