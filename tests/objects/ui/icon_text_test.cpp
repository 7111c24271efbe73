// Icon texts: pieces between vertical bars become runs, localized runs or button icons; the last
// piece after a bar stays text; variant 2 lower-cases; markup loads start from the initial text.
#include <gtest/gtest.h>

#include <string>

#include "objects/ui/fw_image_converters.h"
#include "objects/ui/icon_text.h"
#include "platform/text/text_table.h"
#include "tests/support/text_table_file.h"

namespace {
class IconTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw_framework_start(nullptr);
        text_ = fw_new<FwTextElement>();
        const std::string file = text_table_file({{"ui_title", "Season"}, {"k1", "First"}, {"k2", "Second"}, {"ui_name", "Player"}});
        ASSERT_TRUE(TextTable::load_bytes(file.data(), static_cast<int64_t>(file.size()), false));
    }
    void TearDown() override {
        fw_icon_text_forget_markup_target();
        text_->release();
        TextTable::unload();
    }
    // "r:text" for runs, "i:code" for icons.
    std::string pieces() const {
        std::string s;
        for (const FwInline& p : text_->inlines)
            s += (p.kind == FwInline::kRun ? "r:" + p.text : "i:" + std::to_string(p.code)) + ";";
        return s;
    }
    FwTextElement* text_ = nullptr;
};

TEST_F(IconTextTest, IconMapsHoldTheirCodes) {
    EXPECT_EQ(fw_icon_code(1, "L3"), 74);
    EXPECT_EQ(fw_icon_code(1, "RS"), 77);
    int count = 0;
    for (int c = 0; c < 256; ++c) count += fw_icon_code(2, ("pad_" + std::to_string(c)).c_str()) == c;
    EXPECT_EQ(count, kFwIconMapSizes[1]);
    EXPECT_EQ(fw_icon_code(2, "pad_4"), -1);   // 4-7 are not in the map
    EXPECT_EQ(fw_icon_code(2, "pad_48"), -1);
}

TEST_F(IconTextTest, PiecesBecomeRunsIconsAndLocalizedRuns) {
    struct Case {
        int32_t variant;
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {1, "plain words", "r:plain words;"},
        {1, "L3", "i:74;"},
        {1, "Press|L3|to go", "r:Press;i:74;r:to go;"},
        {1, "Press|L3", "r:Press;r:L3;"},          // the name after the last bar stays text
        {1, "a||b", "r:a;r:;r:b;"},                // two bars: an empty run
        {1, "@title|x", "r:Season;r:x;"},
        {1, "l3|x", "r:l3;r:x;"},                  // variant 1 compares as written
        {2, "PAD_56|go", "i:56;r:go;"},           // variant 2 lower-cases
        {2, "@NAME|x", "r:Player;r:x;"},
    };
    for (const Case& c : cases) {
        fw_icon_text_rebuild(text_, c.variant, c.text, 20.0f);
        EXPECT_EQ(pieces(), c.want) << c.text;
    }
    fw_icon_text_rebuild(text_, 1, "L3", 20.0f);
    EXPECT_EQ(text_->inlines[0].size, 20.0f);
}

TEST_F(IconTextTest, AContainerRebuildsItsNamedTextElement) {
    FwVisual* box = fw_new<FwVisual>();
    box->add_child(text_);
    text_->add_ref();  // the box's reference
    fw_element_set_name(text_, kFwIconTextTarget);
    fw_icon_text_rebuild(box, 1, "a|b", 10.0f);
    EXPECT_EQ(pieces(), "r:a;r:b;");
    box->remove_child(text_);
    text_->release();  // the box's reference
    box->release();
}

TEST_F(IconTextTest, ASecondMarkupLoadStartsFromTheInitialText) {
    text_->text = "init";
    fw_icon_text_load_markup(text_, "k1");
    EXPECT_EQ(text_->text, "initFirst");
    fw_icon_text_load_markup(text_, "k2");
    EXPECT_EQ(text_->text, "initSecond");
    EXPECT_EQ(pieces(), "r:Second;");
}
}  // namespace
