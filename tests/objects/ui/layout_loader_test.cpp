// The layout text form: an accepted document's tree and the refusals, each with its line.
#include <string>

#include "objects/ui/fw_text_faces.h"
#include "objects/ui/fw_view.h"
#include <gtest/gtest.h>

namespace {

TEST(LayoutLoader, BuildsTheTreeWithItsValues) {
    // Two spaces make one level of depth. The comment line, its carriage return and the blank line
    // must leave no trace in the tree, which is why the root has exactly two children.
    const std::string text =
        "# comment\r\n"
        "visual name=root w=800 h=600\n"
        "\n"
        "  visual name=panel x=10 y=20.5 w=100 h=50 fill=FF8000c0 clip=1 opacity=0.25\n"
        "    visual name=icon image=icons/accept hidden=1\n"
        "  visual name=second\n";
    std::string error;
    FwElement* root = fw_parse_layout(text.data(), text.size(), &error);
    ASSERT_NE(root, nullptr) << error;
    ASSERT_EQ(root->child_count(), 2u);
    auto* panel = static_cast<FwVisual*>(root->child_at(0));
    EXPECT_EQ(panel, fw_find_named(root, "panel"));
    EXPECT_EQ(panel->left, 10.0f);
    EXPECT_EQ(panel->top, 20.5f);
    EXPECT_EQ(panel->width, 100.0f);
    // Hex digits are taken in either case, and the eight digits keep their written order in the
    // value.
    EXPECT_EQ(panel->fill, 0xFF8000C0u);
    EXPECT_EQ(panel->clip, 1);
    EXPECT_EQ(panel->opacity, 0.25f);
    ASSERT_EQ(panel->child_count(), 1u);
    auto* icon = static_cast<FwVisual*>(panel->child_at(0));
    EXPECT_STREQ(fw_symbol_text(icon->image_name), "icons/accept");
    EXPECT_EQ(icon->hidden, 1);
    // Parent links are checked at both levels, since the tree must be walkable upwards as well as
    // down.
    EXPECT_EQ(icon->parent, panel);
    EXPECT_EQ(root->child_at(1)->parent, root);
    // The test releases only the root; panel and icon are borrowed pointers and must not be used
    // after this.
    root->release();
}

// Theme documents declare text styles beside their elements; a style names its face.
TEST(LayoutLoader, StyleLinesAreNamedTextStylesWithTheirFace) {
    const std::string text =
        "visual name=theme\n"
        "  style name=Heading font=Serif\n"
        "  style name=Plain\n";
    std::string error;
    FwElement* root = fw_parse_layout(text.data(), text.size(), &error);
    ASSERT_NE(root, nullptr) << error;
    // fw_cast gives null for an element of another type, so the assertion below checks both that
    // the name exists and that it is a style.
    auto* heading = fw_cast<FwTextStyle>(fw_find_named(root, "Heading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_STREQ(fw_symbol_text(heading->font), "Serif");
    auto* plain = fw_cast<FwTextStyle>(fw_find_named(root, "Plain"));
    ASSERT_NE(plain, nullptr);
    // A style without a font key is valid and keeps the no-symbol value.
    EXPECT_EQ(plain->font, kFwNoSymbol);
    root->release();
}

TEST(LayoutLoader, RefusesBadDocumentsWithTheLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "line 0: no element"},
        {"# only a comment\n", "line 1: no element"},
        {"visual\n      visual\n", "line 2: indented more than one level"},
        {"visual\n visual\n", "line 2: odd indentation"},
        {"visual\nvisual\n", "line 2: second root"},
        {"button\n", "line 1: unknown type 'button'"},
        {"visual colour=ff\n", "line 1: unknown key"},
        {"visual w\n", "line 1: expected key=value"},
        {"visual =3\n", "line 1: expected key=value"},
        {"visual w=-1\n", "line 1: negative size"},
        {"visual w=1e9\n", "line 1: bad number"},
        {"visual x=nan\n", "line 1: bad number"},
        {"visual x=3px\n", "line 1: bad number"},
        {"visual fill=fff\n", "line 1: bad colour"},
        {"visual fill=gg0000ff\n", "line 1: bad colour"},
        {"visual clip=2\n", "line 1: bad flag"},
        {"visual opacity=1.5\n", "line 1: opacity outside 0 to 1"},
        {"visual name=\n", "line 1: bad name"},
        {"visual\n\tvisual\n", "line 2: bad character"},
        {"visual\n  style name=Body\n    visual\n", "line 3: a style holds no elements"},
        {"style fill=ff0000ff\n", "line 1: unknown key"},
        {"style font=\n", "line 1: bad font name"},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::string text = c.text;
        FwElement* root = fw_parse_layout(text.data(), text.size(), &error);
        EXPECT_EQ(root, nullptr) << c.text;
        // A document accepted by mistake is still released, so a failing case does not leak its
        // tree.
        if (root) root->release();
        // The whole message is compared, so a change of wording in the parser must be made here
        // too.
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(LayoutLoader, LimitsDepthAndElementCount) {
    std::string deep;
    for (int32_t d = 0; d <= kFwLayoutMaxDepth; ++d) deep += std::string(2 * static_cast<size_t>(d), ' ') + "visual\n";
    std::string error;
    EXPECT_EQ(fw_parse_layout(deep.data(), deep.size(), &error), nullptr);
    EXPECT_EQ(error, "line " + std::to_string(kFwLayoutMaxDepth + 1) + ": too deep");

    std::string wide = "visual\n";
    // The root counts as an element too: with as many children as the limit allows, the last child
    // is one too many, on the line after the limit.
    for (int32_t i = 0; i < kFwLayoutMaxElements; ++i) wide += "  visual\n";
    // The error string still holds the first message, so the exact match below also shows that a
    // new parse replaces it.
    EXPECT_EQ(fw_parse_layout(wide.data(), wide.size(), &error), nullptr);
    EXPECT_EQ(error, "line " + std::to_string(kFwLayoutMaxElements + 1) + ": too many elements");
}

}  // namespace
