// Button glyph paths: the image set by family mode and last device, the swap of accept and
// cancel, the keyboard sub-kinds and the codes without an image.
#include <string>

#include "objects/core/fw_settings.h"
#include "objects/ui/button_glyphs.h"
#include "objects/ui/ui_input.h"
#include <gtest/gtest.h>

namespace {

// Drives button_glyph_path through the globals it reads: the glyph mode, the swap byte and the
// services pointing at the fixture's own input service. SetUp puts these into a known state, each
// test then changes the mode, last device or keyboard kind, and path() returns the resulting
// string for comparison. Because the globals outlive a test, TearDown resets them, which also
// drops the pointer to service_ before the fixture is destroyed.
class ButtonGlyphs : public ::testing::Test {
protected:
    void SetUp() override {
        g_ui_glyph_mode = 0;
        g_ui_swap_or_mode4 = 0;
        g_ui_glyph_services = {nullptr, &service_};
    }
    void TearDown() override {
        g_ui_glyph_services = {nullptr, nullptr};
        g_ui_glyph_mode = 0;
        g_ui_swap_or_mode4 = 0;
    }
    std::string path(uint8_t code, uint8_t* flag = nullptr) {
        PathString p;
        // Starts at 9, neither of the values the tests expect, so a 0 or 1 handed back must have
        // been written by the call.
        uint8_t f = 9;
        button_glyph_path(code, &p, &f);
        if (flag) *flag = f;
        return p.data;
    }
    UiInputService service_;
};

TEST_F(ButtonGlyphs, AcceptAndCancelFollowTheSwap) {
    // With mode 0 the last device picks the family, so this is what makes the literal path below
    // start with pad.
    service_.state.last_device = kUiLastDeviceController;
    EXPECT_EQ(path(56), path(0));
    EXPECT_EQ(path(57), path(3));
    EXPECT_EQ(path(56), "ui/glyphs/pad/button_00");
    g_ui_swap_or_mode4 = 1;
    EXPECT_EQ(path(56), path(3));
    EXPECT_EQ(path(57), path(0));
    // Mode 4 sets the swap byte at start-up even without the swap setting.
    NameArg touch("touch");
    fw_apply_interface_settings(&touch, false);
    EXPECT_EQ(g_ui_glyph_mode, 4);
    EXPECT_EQ(path(56), "ui/glyphs/touch/button_03");
}

TEST_F(ButtonGlyphs, FamilyModeAndLastDeviceChooseThePrefix) {
    struct Case {
        int32_t mode;
        uint8_t last_device;
        const char* prefix;
    } cases[] = {{0, kUiLastDeviceKeyboard, "keyboard"}, {0, kUiLastDeviceController, "pad"}, {0, 3, "pad"},
                 {1, kUiLastDeviceKeyboard, "pad"},      {2, kUiLastDeviceKeyboard, "pad_alt"},
                 {2, kUiLastDeviceController, "pad_alt"}, {3, 0, "pad_third"}, {4, 0, "touch"}};
    for (const Case& c : cases) {
        g_ui_glyph_mode = c.mode;
        service_.state.last_device = c.last_device;
        EXPECT_EQ(path(2), std::string("ui/glyphs/") + c.prefix + "/button_02") << c.mode << " " << int(c.last_device);
    }
    // Depends on the loop's last case: mode 4 left the touch prefix behind, so a case appended
    // after it would change the expected path.
    g_ui_glyph_mode = 9;  // not a mode: the prefix chosen last time
    EXPECT_EQ(path(2), "ui/glyphs/touch/button_02");
    g_ui_glyph_mode = 0;
    g_ui_glyph_services = {nullptr, nullptr};
    EXPECT_EQ(path(2), "ui/glyphs/keyboard/button_02") << "no input state and no pad listed";
}

TEST_F(ButtonGlyphs, KeyboardSubKindsAndCodesWithoutImages) {
    service_.state.last_device = kUiLastDeviceKeyboard;
    struct Case {
        uint8_t sub_kind;
        uint8_t code;
        const char* image;
    } cases[] = {{0, 15, "button_15"}, {1, 15, "button_14"}, {2, 15, "button_15"}, {3, 15, ""},
                 {1, 14, "button_15"}, {0, 1, "button_01"},  {1, 1, "key_first"},  {2, 1, "key_second"},
                 {0, 22, "key_first"}, {1, 22, "button_01"}, {2, 29, "button_01"}, {0, 29, "key_second"},
                 {1, 35, "button_35_alt"}, {0, 35, "button_35"}, {0, 78, "button_78_alt"}, {1, 79, "button_15"},
                 {0, 8, "button_04"}, {0, 11, "button_07"}, {0, 50, ""}, {0, 73, ""}, {0, 84, ""}, {0, 255, ""}};
    for (const Case& c : cases) {
        service_.state.keyboard_kind = c.sub_kind;
        const std::string p = path(c.code);
        // An empty image means the whole path is empty, not a prefix without a name.
        EXPECT_EQ(p, *c.image ? std::string("ui/glyphs/keyboard/") + c.image : std::string()) << int(c.sub_kind) << " " << int(c.code);
    }
    // Off the keyboard family the sub-kind is not read, and the variants give way.
    service_.state.last_device = kUiLastDeviceController;
    // Kind 3 left code 15 without an image on the keyboard, so getting button_15 here shows the
    // kind is ignored.
    service_.state.keyboard_kind = 3;
    EXPECT_EQ(path(15), "ui/glyphs/pad/button_15");
    EXPECT_EQ(path(78), "ui/glyphs/pad/button_00");
    EXPECT_EQ(path(83), "ui/glyphs/pad/button_14");
    uint8_t flag = 9;
    EXPECT_EQ(path(50, &flag), "");
    EXPECT_EQ(flag, 0);
    path(35, &flag);
    EXPECT_EQ(flag, 1);
    // path() restarts its flag at 9, so this 1 is not left over from code 35.
    path(36, &flag);
    EXPECT_EQ(flag, 1);
}

}  // namespace
