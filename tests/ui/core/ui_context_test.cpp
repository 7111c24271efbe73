// The interface context: fresh tables, variants, textures and readiness, font lists, the skin
// loaders over Lua tables, inline icons, text measuring, wrapping and drawing over a fixed-metric
// face (and DejaVu Sans for real glyph metrics), sprites and frames in the draw list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/support/script_fixture.h"
#include "tests/ui/support/skin_writers.h"
#include "ui/controls/text_batch_entry.h"
#include "ui/controls/text_render_batch.h"
#include "ui/core/ui_context.h"
#include "ui/core/ui_node.h"
#include "vector/draw_list_2d.h"

namespace {

uint32_t bytes_of(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const uint8_t v[4] = {r, g, b, a};
    uint32_t out;
    std::memcpy(&out, v, 4);
    return out;
}

void expect_rect(const UiAtlasRect& r, float l, float t, float rt, float b) {
    EXPECT_FLOAT_EQ(r.left, l);
    EXPECT_FLOAT_EQ(r.top, t);
    EXPECT_FLOAT_EQ(r.right, rt);
    EXPECT_FLOAT_EQ(r.bottom, b);
}

TEST(UiContext, FreshTablesColourZeroAndVariants) {
    UiContext ctx;
    for (uint32_t v : ctx.style) ASSERT_EQ(v, 0xFFFFFFFFu);
    for (uint32_t v : ctx.extra_style) ASSERT_EQ(v, 0xFFFFFFFFu);
    for (const auto& r : ctx.atlas) expect_rect(r, 0, 0, 1, 1);
    for (const auto& r : ctx.icon_rects) expect_rect(r, 0, 0, 1, 1);

    ctx.set_style_colour0(10, 20, 30);
    EXPECT_EQ(ctx.style[0], bytes_of(10, 20, 30, 0xFF));

    struct Case {
        int32_t number;
        int32_t ids[5];
    };
    const Case cases[] = {{0, {469, 472, 475, 478, 481}},
                          {1, {470, 473, 476, 479, 482}},
                          {2, {471, 474, 477, 480, 483}},
                          {3, {497, 497, 497, 497, 497}},
                          {-5, {469, 472, 475, 478, 481}}};
    for (const Case& c : cases) {
        UiStyleVariant v;
        ctx.set_style_variant_ids(v, c.number);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(v.colour_ids[k], c.ids[k]) << c.number << " " << k;
    }
    // The same number again changes nothing, even ids edited since.
    UiStyleVariant v;
    ctx.set_style_variant_ids(v, 1);
    v.colour_ids[0] = 5;
    ctx.set_style_variant_ids(v, 1);
    EXPECT_EQ(v.colour_ids[0], 5);
    // Variant 3 reads the fixed no-colour value, not a style entry past the table.
    ctx.set_style_variant_ids(v, 3);
    EXPECT_EQ(v.colour(ctx, 0), kUiNoStyleColour);
    ctx.style[478] = bytes_of(1, 2, 3, 4);
    ctx.set_style_variant_ids(v, 0);
    EXPECT_EQ(v.colour(ctx, 3), bytes_of(1, 2, 3, 4));
}

struct ContextWithServices : testing::Test {
    TestTextureService textures;
    UiEnvironment env;
    void SetUp() override { ASSERT_TRUE(env.set(kEnvTextureService, &textures)); }
};

TEST_F(ContextWithServices, IconTextureAndReadiness) {
    {
        UiContext ctx(&env);
        ctx.set_icon_texture("icons");
        EXPECT_TRUE(ctx.atlas_changed);  // null to a texture
        ctx.atlas_changed = false;
        ctx.set_icon_texture("icons");
        EXPECT_FALSE(ctx.atlas_changed);
        EXPECT_EQ(textures.references("icons"), 1);
        EXPECT_FALSE(ctx.is_ready());
        textures.load("icons");
        EXPECT_FALSE(ctx.is_ready());  // no atlas texture yet
        ctx.install_atlas_texture(textures.acquire("atlas"));
        EXPECT_FALSE(ctx.is_ready());  // atlas not loaded
        textures.load("atlas");
        EXPECT_TRUE(ctx.is_ready());
        ctx.set_icon_texture("other");
        EXPECT_TRUE(ctx.atlas_changed);
        EXPECT_EQ(textures.references("icons"), 0);
        ctx.release_resources();
        EXPECT_EQ(ctx.icon_texture, nullptr);
        EXPECT_EQ(ctx.atlas_texture, nullptr);
        EXPECT_EQ(ctx.text_batch, nullptr);
    }
    EXPECT_EQ(textures.references("atlas"), 0);
    EXPECT_EQ(textures.references("other"), 0);
}

// The destructor releases what the context still holds, once: after an explicit release it finds
// nothing, so a reference held elsewhere survives either way.
TEST_F(ContextWithServices, DestructionReleasesWhatIsStillHeldExactlyOnce) {
    NamedResourceHandle* kept = textures.acquire("atlas");
    for (bool released_first : {false, true}) {
        SCOPED_TRACE(released_first);
        {
            UiContext ctx(&env);
            ctx.set_icon_texture("icons");
            ctx.install_atlas_texture(textures.acquire("atlas"));
            ASSERT_EQ(textures.references("atlas"), 2);
            if (released_first) ctx.release_resources();
        }
        EXPECT_EQ(textures.references("atlas"), 1);
        EXPECT_EQ(textures.references("icons"), 0);
    }
    named_resource_release(kept);
    EXPECT_EQ(textures.references("atlas"), 0);
}

TEST(UiContextFonts, FontListRecordsAndRefusals) {
    UiContext ctx;
    const std::string long_name(70, 'n');
    auto list = write_font_list({{"Title", 30}, {long_name, 12}});
    ASSERT_TRUE(ctx.load_fonts(list.data(), list.size()));
    ASSERT_EQ(ctx.fonts.size(), 2u);
    EXPECT_EQ(ctx.fonts[0].name, "Title");
    EXPECT_EQ(ctx.fonts[0].base_size, 30);
    EXPECT_EQ(ctx.fonts[1].name, std::string(64, 'n'));  // names end by byte 64
    EXPECT_EQ(ctx.fonts[1].base_size, 12);
    EXPECT_FLOAT_EQ(ctx.fonts[0].font->font_size, 30.0f);
    EXPECT_EQ(ctx.fonts[0].font->style, "Title");

    UiContext empty;
    auto none = write_font_list({}, 0);
    EXPECT_TRUE(empty.load_fonts(none.data(), none.size()));
    EXPECT_TRUE(empty.fonts.empty());
    auto lying = write_font_list({{"A", 10}}, 2);  // two records claimed, one present
    EXPECT_FALSE(empty.load_fonts(lying.data(), lying.size()));
    EXPECT_TRUE(empty.fonts.empty());

    ctx.release_resources();
    ASSERT_EQ(ctx.fonts.size(), 2u);
    EXPECT_EQ(ctx.fonts[0].name, "Title");
    EXPECT_EQ(ctx.fonts[0].font, nullptr);
    ctx.release_resources();  // nothing left to release
}

class UiSkinScript : public ScriptFixture {
protected:
    UiContext ctx;
    // Runs `code` returning a table and hands it to `load` at the stack top.
    template <typename Load>
    void with_table(const std::string& code, Load load) {
        run("return " + code, 1);
        const int top = lua_gettop(L);
        load(lua_gettop(L));
        EXPECT_EQ(lua_gettop(L), top);
        lua_pop(L, 1);
    }
};

TEST_F(UiSkinScript, AtlasStyleAndIconsFromTables) {
    ctx.atlas[2] = {9, 9, 9, 9};
    with_table("{Sprite000 = {64, 32, 16, 8}, Sprite833 = {0, 0, 512, 256}}",
               [&](int t) { ctx.load_atlas(L, t, 512.0f, 256.0f); });
    expect_rect(ctx.atlas[0], 0.125f, 0.125f, 0.15625f, 0.15625f);
    expect_rect(ctx.atlas[833], 0, 0, 1, 1);
    expect_rect(ctx.atlas[2], 0, 0, 1, 1);  // missing: reset to the default

    ctx.set_style_colour0(10, 20, 30);
    ctx.style[7] = 5;
    with_table("{Style001 = {255, 128, 0, 255}, Style496 = {300, 0, 0, 255}, Style000 = {1, 1, 1, 1},"
               " Extra = {Highlight = {colour = {1, 2, 3, 4}}, Selection = {colour = {5, 6, 7, 8}}}}",
               [&](int t) { ctx.load_style(L, t); });
    EXPECT_EQ(ctx.style[1], bytes_of(0xFF, 0x80, 0x00, 0xFF));
    EXPECT_EQ(ctx.style[496], bytes_of(44, 0, 0, 255));
    EXPECT_EQ(ctx.style[0], bytes_of(10, 20, 30, 255));  // never read from the table
    EXPECT_EQ(ctx.style[7], kUiStyleDefault);
    EXPECT_EQ(ctx.extra_style[0], bytes_of(1, 2, 3, 4));
    EXPECT_EQ(ctx.extra_style[14], bytes_of(5, 6, 7, 8));
    EXPECT_EQ(ctx.extra_style[1], kUiStyleDefault);

    // Without the sub-table the extra colours take their defaults.
    with_table("{}", [&](int t) { ctx.load_style(L, t); });
    EXPECT_EQ(ctx.extra_style[0], kUiStyleDefault);

    const float k = kUiIconScale;
    with_table("{ButtonA = {2, 3}, ButtonB = {2, 3, 4, 5}}", [&](int t) { ctx.load_icon_rects(L, t); });
    expect_rect(ctx.icon_rects[0], 3 * k, 2 * k, 4 * k, 3 * k);
    expect_rect(ctx.icon_rects[1], 3 * k, 2 * k, 7 * k, 7 * k);
    expect_rect(ctx.icon_rects[2], 0, 0, 1, 1);
}

TEST_F(UiSkinScript, ScriptClassLoadsAndRefuses) {
    run("ctx = UiContext.new()");
    run("ctx:load_atlas(512, 256, {Sprite004 = {64, 32, 16, 8}})");
    run("ctx:load_style({Style002 = {1, 2, 3, 4}})");
    run("ctx:set_style_colour0(7, 8, 9)");
    auto colour_text = [&](const char* expr) {
        return text(std::string("(function(c) return table.concat({c.r, c.g, c.b, c.a}, ' ') end)(") + expr + ")");
    };
    EXPECT_EQ(colour_text("ctx:style(2)"), "1 2 3 4");
    EXPECT_EQ(colour_text("ctx:style(UiStyleId[2])"), "1 2 3 4");
    EXPECT_EQ(colour_text("ctx:style(0)"), "7 8 9 255");
    run("ctx:set_style_colour0(Colour32(10, 20, 30, 40))");
    EXPECT_EQ(colour_text("ctx:style(0)"), "10 20 30 255");
    EXPECT_TRUE(truth("select('#', ctx:style(1)) == 1"));
    EXPECT_NE(run_error("ctx:load_atlas(0, 256, {})").find("not above 0"), std::string::npos);
    EXPECT_NE(run_error("ctx:load_atlas(512, 256, {Sprite000 = {1, 'x', 3, 4}})").find("number expected"),
              std::string::npos);
    EXPECT_NE(run_error("ctx:load_style(5)").find("table"), std::string::npos);
    EXPECT_DOUBLE_EQ(number("UiIcon.ButtonB:value()"), 1.0);
}

TEST(UiIcons, NamesMetricsInputCodes) {
    EXPECT_EQ(ui_icon_index_by_name("bUTTONa"), 0);
    EXPECT_EQ(ui_icon_index_by_name(kUiIconNames[57].name), 57);
    EXPECT_EQ(ui_icon_index_by_name("ButtonA "), 58);
    EXPECT_EQ(ui_icon_index_by_name(""), 58);
    EXPECT_EQ(ui_icon_index_by_name(nullptr), 58);
    EXPECT_EQ(ui_icon_index_by_name("Butt\xC3\x93nA"), 58);  // no folding beyond ASCII

    UiContext ctx;
    float size[2];
    ctx.icon_metrics(size, 52);
    EXPECT_EQ(size[0], 64.0f);
    EXPECT_EQ(size[1], 32.0f);
    ctx.icon_metrics(size, 0);
    EXPECT_EQ(size[0], 32.0f);
    ctx.icon_metrics(size, 45);
    EXPECT_GT(size[0], 96.0f);

    const std::pair<uint8_t, uint8_t> codes[] = {{0, 0}, {4, 0}, {11, 17}, {17, 8}, {21, 5}, {28, 4},
                                                 {36, 53}, {44, 37}, {49, 54}, {53, 57}, {200, 0}};
    for (auto [input, icon] : codes) EXPECT_EQ(ui_input_code_icon(input), icon) << int(input);
    EXPECT_EQ(ui_input_code_icon(56), 49);
    EXPECT_EQ(ui_input_code_icon(57), 50);
    g_input_icons_swapped = 1;
    EXPECT_EQ(ui_input_code_icon(56), 50);
    EXPECT_EQ(ui_input_code_icon(57), 49);
    g_input_icons_swapped = 0;
}

// The bounding box of element i.
struct Extent {
    float x0, y0, x1, y1;
};
Extent extent_of(const DrawList2D& list, int32_t i) {
    const DrawElement2D& e = list.element(i);
    Extent out{1e9f, 1e9f, -1e9f, -1e9f};
    for (int32_t v = 0; v < e.vertex_count; ++v) {
        out.x0 = std::fmin(out.x0, e.vertices[v].x);
        out.y0 = std::fmin(out.y0, e.vertices[v].y);
        out.x1 = std::fmax(out.x1, e.vertices[v].x);
        out.y1 = std::fmax(out.y1, e.vertices[v].y);
    }
    return out;
}
// The UV at the vertex nearest the element's top-left corner.
std::pair<float, float> top_left_uv(const DrawList2D& list, int32_t i) {
    const DrawElement2D& e = list.element(i);
    const Extent x = extent_of(list, i);
    for (int32_t v = 0; v < e.vertex_count; ++v)
        if (e.vertices[v].x == x.x0 && e.vertices[v].y == x.y0) return {e.vertices[v].u, e.vertices[v].v};
    return {-1, -1};
}

TEST(UiIcons, DrawingTwoPartsAnchoredAndRefused) {
    UiContext ctx;
    ctx.icon_rects[41] = {0.1f, 0.1f, 0.2f, 0.2f};
    ctx.icon_rects[42] = {0.3f, 0.3f, 0.4f, 0.4f};
    DrawList2D list(8, 0);
    EXPECT_EQ(ctx.draw_icon(&list, nullptr, 46, 10, 20, 65, 32, 1.0f), 1);
    EXPECT_EQ(list.changed, 1);
    ASSERT_EQ(list.element_count(), 2);
    const Extent a = extent_of(list, 0), b = extent_of(list, 1);
    EXPECT_FLOAT_EQ(a.x0, 10);
    EXPECT_FLOAT_EQ(a.x1, 42);
    EXPECT_FLOAT_EQ(b.x0, 42);
    EXPECT_FLOAT_EQ(b.x1, 75);
    EXPECT_FLOAT_EQ(top_left_uv(list, 0).first, 0.1f);
    EXPECT_FLOAT_EQ(top_left_uv(list, 1).first, 0.3f);

    EXPECT_EQ(ctx.draw_icon(&list, nullptr, 58, 0, 0, 32, 32, 1.0f), -1);
    EXPECT_EQ(list.element_count(), 2);

    DrawList2D box(4, 0);
    ASSERT_EQ(ctx.draw_input56_icon(&box, 100, 50, 40, 20, 1.0f), 0);
    const Extent e = extent_of(box, 0);
    EXPECT_FLOAT_EQ(e.x0, 104);
    EXPECT_FLOAT_EQ(e.y0, 44);
    EXPECT_FLOAT_EQ(e.x1 - e.x0, 32);
    EXPECT_FLOAT_EQ(e.y1 - e.y0, 32);
}

// A context whose font 0 is the fixed-metric face at base size 20 (each code point 10 wide at
// size factor 1, lines 24 high) and font 1 DejaVu Sans at 20.
class UiText : public testing::Test {
protected:
    FixedMetricFace fixed;
    std::unique_ptr<TrueTypeFace> dejavu = TrueTypeFace::from_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    UiContext ctx;
    void SetUp() override {
        font_faces::add("Fixed", &fixed);
        if (dejavu) font_faces::add("DejaVu", dejavu.get());
        auto list = write_font_list({{"Fixed", 20}, {"DejaVu", 20}});
        ASSERT_TRUE(ctx.load_fonts(list.data(), list.size()));
    }
    void TearDown() override {
        font_faces::remove("Fixed");
        font_faces::remove("DejaVu");
    }
};

TEST_F(UiText, MeasuresHeightsAndWidths) {
    EXPECT_FLOAT_EQ(ctx.measure_text("abcd", 0, 1.0f), 40.0f);
    EXPECT_FLOAT_EQ(ctx.measure_text("abcd", 0, 0.5f), 20.0f);
    EXPECT_FLOAT_EQ(ctx.measure_text("ab\ncdef", 0, 1.0f), 40.0f);  // the widest line
    EXPECT_FLOAT_EQ(ctx.measure_text("\xC3\xA9t\xC3\xA9", 0, 1.0f), 30.0f);  // code points, not bytes
    EXPECT_EQ(ctx.measure_text("abcd", 0, 0.0f), 0.0f);
    EXPECT_EQ(ctx.measure_text("ab\xC3(", 0, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(ctx.set_font_size(0, 1.0f), 24.0f);
    EXPECT_FLOAT_EQ(ctx.text_block_height("a\n\nb", 0, 1.0f), 72.0f);
    EXPECT_FLOAT_EQ(ctx.text_block_height("", 0, 1.0f), 24.0f);
    EXPECT_EQ(ctx.text_block_height("a\nb", 0, 0.0f), 0.0f);

    EXPECT_EQ(ctx.measure_text("abcd", 7, 1.0f), 0.0f);
    EXPECT_EQ(ctx.bad_font_slots, 1u);

    // Text and size reach the element only when they change.
    TextBatchEntry* font = ctx.fonts[0].font;
    ctx.measure_text("same", 0, 2.0f);
    const uint32_t texts = font->text_changes, sizes = font->size_changes;
    ctx.measure_text("same", 0, 2.0f);
    EXPECT_EQ(font->text_changes, texts);
    EXPECT_EQ(font->size_changes, sizes);
    ctx.measure_text("other", 0, 2.0f);
    EXPECT_EQ(font->text_changes, texts + 1);
    EXPECT_EQ(font->size_changes, sizes);

    // A disabled font is measured as it stands.
    font->disabled = 1;
    EXPECT_FLOAT_EQ(ctx.set_font_size(0, 1.0f), 48.0f);  // still at size factor 2
}

TEST_F(UiText, DejaVuAdvancesFollowTheGlyphs) {
    ASSERT_NE(dejavu, nullptr) << "fonts-dejavu-core is installed by tools/setup.sh";
    const float wide = ctx.measure_text("WWWW", 1, 1.0f), narrow = ctx.measure_text("iiii", 1, 1.0f);
    EXPECT_GT(wide, 2.0f * narrow);
    EXPECT_FLOAT_EQ(ctx.measure_text("WWWW", 1, 2.0f), 2.0f * wide);
    EXPECT_GE(ctx.set_font_size(1, 1.0f), 20.0f);
    EXPECT_FLOAT_EQ(ctx.set_font_size(1, 2.0f), 2.0f * ctx.set_font_size(1, 1.0f));
    EXPECT_LT(ctx.set_font_size(1, 1.0f), 30.0f);
    EXPECT_EQ(TrueTypeFace::from_bytes(std::vector<uint8_t>(100, 7)), nullptr);
}

TEST_F(UiText, WrapModes) {
    struct Case {
        const char* text;
        int32_t mode;
        float width;
        const char* expected;
    };
    const Case cases[] = {
        {"ab cd", 1, 60, "ab cd"},          // narrower than the limit: unchanged
        {"ab cd", 1, 50, "ab cd\n"},        // as wide as the limit: gains a line feed
        {"ab cd", 1, 30, "ab\ncd\n"},
        {"abcdef gh", 1, 30, "abcdef\ngh\n"},  // a first word wider than the limit on its own line
        {"ab cd ef\nabcdefgh", 1, 50, "ab cd\nef\nabcdefgh\n"},
        {"ab cd", 2, 30, "cd\n"},
        {"abcdef gh", 2, 30, "abcdef gh\n"},
        {"abc", 3, 20, "abc..."},
        {"abcdefghij", 3, 50, "abcde..."},
        {"a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3, 25, "a\xC3\xA9..."},  // cut back to a code point
        {"ab cd", 0, 10, "ab cd"},
        {"ab cd", 1, -1, "ab cd"},
        // The rightmost fitting break found among many: far from the first break, and at the last.
        {"a b c d e f g h i j", 1, 95, "a b c d e\nf g h i j\n"},
        {"a b c d e f g h i j k", 1, 195, "a b c d e f g h i j\nk\n"},
        {"a b c d e f g h i j", 2, 95, "f g h i j\n"},
        {"ab-cd/ef gh", 1, 55, "ab-cd\nef gh\n"},  // each break character breaks (and goes)
        {"abcd efgh ijkl", 1, 30, "abcd\nefgh\nijkl\n"},  // no head fits: the leftmost break, line by line
        {"ab  cd", 1, 30, "ab \ncd\n"},  // the rightmost of two breaks in a row
    };
    for (const Case& c : cases)
        EXPECT_EQ(ctx.wrap_text(c.text, 0, 1.0f, c.mode, c.width), c.expected) << c.text << " mode " << c.mode;
}

TEST_F(UiText, DrawsRunsAroundInlineIcons) {
    DrawList2D list(8, 0);
    const Colour32 colour{10, 20, 30, 200};
    ctx.draw_text(nullptr, &list, "ab|ButtonA|cd", 0, 1.0f, colour, 100, 200, 0.5f, nullptr);
    ASSERT_NE(list.text_batch, nullptr);
    const auto& runs = list.text_batch->elements();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "ab");
    EXPECT_FLOAT_EQ(runs[0].x, 100.0f / 1920.0f);
    EXPECT_FLOAT_EQ(runs[0].y, 200.0f / 1080.0f);
    EXPECT_EQ(runs[0].colour[3], 100);
    EXPECT_FLOAT_EQ(runs[0].size, 20.0f);
    // The icon's side is one line height plus the padding; the second run starts after it.
    ASSERT_EQ(list.element_count(), 1);
    const Extent icon = extent_of(list, 0);
    const float side = icon.x1 - icon.x0;
    EXPECT_GT(side, 24.0f);
    EXPECT_LE(icon.x0, 120.0f);
    EXPECT_EQ(runs[1].text, "cd");
    EXPECT_FLOAT_EQ(runs[1].x * 1920.0f, 120.0f + side);

    DrawList2D plain(8, 0);
    ctx.draw_text(nullptr, &plain, "a|Nope|b", 0, 1.0f, colour, 0, 0, 1.0f, nullptr);
    ASSERT_NE(plain.text_batch, nullptr);
    EXPECT_EQ(plain.text_batch->elements().size(), 3u);
    EXPECT_EQ(plain.element_count(), 0);
    EXPECT_EQ(plain.text_batch->elements()[1].text, "Nope");

    DrawList2D none(8, 0);
    ctx.draw_text(nullptr, &none, "abc", 9, 1.0f, colour, 0, 0, 1.0f, nullptr);
    ctx.draw_text(nullptr, &none, "", 0, 1.0f, colour, 0, 0, 1.0f, nullptr);
    EXPECT_EQ(none.text_batch, nullptr);
}

TEST(UiSprites, FlipsDescriptionsAndFrames) {
    const UiAtlasRect r{0.1f, 0.2f, 0.3f, 0.4f};
    expect_rect(ui_flip_rect(r, 1), 0.3f, 0.2f, 0.1f, 0.4f);
    expect_rect(ui_flip_rect(r, 2), 0.1f, 0.4f, 0.3f, 0.2f);
    expect_rect(ui_flip_rect(r, 3), 0.3f, 0.4f, 0.1f, 0.2f);
    expect_rect(ui_flip_rect(r, 0), 0.1f, 0.2f, 0.3f, 0.4f);
    expect_rect(ui_flip_rect(r, 4), 0.1f, 0.2f, 0.3f, 0.4f);

    UiContext ctx;
    ctx.atlas[5] = r;
    DrawList2D list(16, 0);
    ASSERT_EQ(ctx.draw_sprite(&list, 5, kFlipMirrorX, 10, 10, 20, 20, 0.0f, {255, 255, 255, 255}, 1.0f, 0), 0);
    EXPECT_FLOAT_EQ(top_left_uv(list, 0).first, 0.3f);
    EXPECT_FLOAT_EQ(top_left_uv(list, 0).second, 0.2f);
    EXPECT_EQ(ctx.draw_sprite(&list, 834, 0, 0, 0, 1, 1, 0, {255, 255, 255, 255}, 1.0f, 0), -1);

    UiSpriteDesc d;
    d.atlas_index = 5;
    d.inline_rect = {0.6f, 0.6f, 0.7f, 0.7f};
    d.has_inline_rect = true;
    d.width = d.height = 4;
    d.alpha = 1;
    ASSERT_EQ(ctx.draw_sprite_desc(&list, d), 1);
    EXPECT_FLOAT_EQ(top_left_uv(list, 1).first, 0.6f);  // the inline rectangle wins
    EXPECT_EQ(ctx.draw_sprite_desc(&list, UiSpriteDesc{}), -1);  // a new description has no sprite

    // Frame a with corner 0: full-width bottom edge, full-height right edge, corner of size 0.
    ctx.atlas[171] = {0, 0, 0.01f, 4.0f / kUiAtlasPageSize};
    ctx.atlas[172] = {0, 0, 3.0f / kUiAtlasPageSize, 0.01f};
    DrawList2D frame(8, 0);
    ASSERT_EQ(ctx.draw_edge_frame_a(&frame, 10, 20, 100, 50, 0, 0, {255, 255, 255, 255}, 1.0f), 3);
    const Extent bottom = extent_of(frame, 0), right = extent_of(frame, 2), corner = extent_of(frame, 3);
    EXPECT_FLOAT_EQ(bottom.x1 - bottom.x0, 100);
    EXPECT_FLOAT_EQ(bottom.y0, 66);
    EXPECT_FLOAT_EQ(right.x0, 107);
    EXPECT_FLOAT_EQ(right.y1 - right.y0, 50);
    EXPECT_FLOAT_EQ(corner.x1 - corner.x0, 0);
}

}  // namespace

#include "ui/core/text_line_list.h"

namespace {

// Both copies take every field; without a source rectangle the assignment keeps the
// destination's own rectangle and flag, the drawing copy gives the default rectangle.
TEST(UiSprites, TheTwoCopiesOfADescription) {
    const UiAtlasRect own{0.1f, 0.2f, 0.3f, 0.4f}, theirs{0.6f, 0.6f, 0.7f, 0.8f};
    struct Case {
        bool keeps_own;  // ui_sprite_desc_copy, else OptionalBlock16::copy
        bool source_rect;
        UiAtlasRect want;
        bool want_flag;
    } cases[] = {
        {true, false, own, true},
        {true, true, theirs, true},
        {false, false, {0, 0, 1, 1}, false},
        {false, true, theirs, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keeps_own << c.source_rect);
        UiSpriteDesc source;
        source.atlas_index = 5;
        source.x = 12;
        source.flip = 1;
        source.has_inline_rect = c.source_rect;
        if (c.source_rect) source.inline_rect = theirs;
        UiSpriteDesc destination;
        destination.inline_rect = own;
        destination.has_inline_rect = true;
        destination.atlas_index = 9;
        if (c.keeps_own) ui_sprite_desc_copy(&destination, source);
        else EXPECT_EQ(OptionalBlock16::copy(&destination, source), &destination);
        expect_rect(destination.inline_rect, c.want.left, c.want.top, c.want.right, c.want.bottom);
        EXPECT_EQ(destination.has_inline_rect, c.want_flag);
        EXPECT_EQ(destination.atlas_index, 5);
        EXPECT_FLOAT_EQ(destination.x, 12);
        EXPECT_EQ(destination.flip, 1);
    }
}

TEST_F(UiText, LineLayoutHeightsAndAlignment) {
    TextLineList lines;
    ui_layout_text_lines(ctx, lines, "", 0, 1.0f, 0, 100, -1);
    EXPECT_TRUE(lines.lines.empty());
    ui_layout_text_lines(ctx, lines, "\n", 0, 1.0f, 0, 100, -1);
    ASSERT_EQ(lines.lines.size(), 1u);
    EXPECT_EQ(lines.lines[0].text, "");
    ui_layout_text_lines(ctx, lines, "a\n\nbcd", 0, 1.0f, 0, 100, -1);
    ASSERT_EQ(lines.lines.size(), 3u);
    EXPECT_EQ(lines.lines[1].text, "");
    EXPECT_FLOAT_EQ(lines.lines[2].width, 30.0f);
    EXPECT_FLOAT_EQ(lines.max_width(2.0f), 60.0f);
    lines.lines[0].height = 10.0f;
    EXPECT_FLOAT_EQ(lines.total_height(ctx, 0, 1.0f), 10.0f + 24.0f + 24.0f);
    lines.set_line_text(3, "ignored");
    lines.set_line_text(-1, "ignored");
    EXPECT_EQ(lines.lines.size(), 3u);

    // Horizontal modes 1 and 2 place alike; the empty line is skipped but moves the next one down.
    for (int32_t mode : {1, 2}) {
        DrawList2D list(4, 0);
        lines.draw(nullptr, ctx, &list, 100, 0, 200, 0, 0, 1.0f, {255, 255, 255, 255}, 1.0f, 0, mode, nullptr);
        const auto& runs = list.text_batch->elements();
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_FLOAT_EQ(runs[0].x * 1920.0f, 100 + (200 - 10) * 0.5f);
        EXPECT_FLOAT_EQ(runs[1].x * 1920.0f, 100 + (200 - 30) * 0.5f);
        EXPECT_FLOAT_EQ(runs[1].y * 1080.0f, 10.0f + 24.0f);
    }
}

}  // namespace

namespace {

TEST(UiSkinPieces, LevelStripAndFrameG) {
    UiContext ctx;
    const float px = 1.0f / kUiAtlasPageSize;
    ctx.atlas[44] = {0, 0, 10 * px, 6 * px};
    ctx.atlas[46] = {0, 0, 10 * px, 9 * px};
    DrawList2D list(16, 0);
    EXPECT_EQ(ctx.draw_list_item_piece_f(&list, 0, 0, 100, 40, 0, 1.0f), -1);
    EXPECT_EQ(list.element_count(), 0);
    for (int32_t level : {1, 2, 5}) {
        DrawList2D strip(2, 0);
        ASSERT_EQ(ctx.draw_list_item_piece_f(&strip, 0, 0, 100, 40, level, 1.0f), 0);
        const Extent e = extent_of(strip, 0);
        EXPECT_FLOAT_EQ(e.y1 - e.y0, level == 1 ? 6.0f : 9.0f) << level;
        EXPECT_FLOAT_EQ(e.y1, 40.0f);
    }
    // Corner 626 is 50 wide and edge 623 is 30: in a 40-wide box both stop at 20.
    ctx.atlas[626] = {0, 0, 50 * px, 8 * px};
    ctx.atlas[623] = {0, 0, 30 * px, 8 * px};
    DrawList2D frame(16, 0);
    ASSERT_EQ(ctx.draw_list_item_piece_g(&frame, 10, 10, 40, 30, 1.0f), 7);
    EXPECT_FLOAT_EQ(extent_of(frame, 1).x1 - extent_of(frame, 1).x0, 20.0f);  // right edge
    EXPECT_FLOAT_EQ(extent_of(frame, 2).x1 - extent_of(frame, 2).x0, 20.0f);  // bottom-right corner
    EXPECT_FLOAT_EQ(extent_of(frame, 0).x0, 11.0f);                           // bottom edge starts at x + 1
}

TEST_F(UiText, FitTextScale) {
    EXPECT_FLOAT_EQ(ctx.fit_text_scale(0, 20, "abcd", 0.1f), 0.5f);
    EXPECT_FLOAT_EQ(ctx.fit_text_scale(0, 20, "abcd", 0.75f), 0.75f);
    EXPECT_FLOAT_EQ(ctx.fit_text_scale(0, 100, "abcd", 0.1f), 1.0f);
    EXPECT_FLOAT_EQ(ctx.fit_text_scale(0, 100, "abcd", 1.5f), 1.5f);
}

}  // namespace

namespace {

TEST_F(UiText, FitFontSize) {
    float size = -1;
    // "abcd" is 40 wide at 1: below 30 from 0.7 (28) on.
    EXPECT_EQ(ctx.fit_font_size(&size, 0, 30, "abcd", "", 1.0f, 0.5f, 0.5f), "abcd");
    EXPECT_NEAR(size, 0.70f, 0.051f);
    EXPECT_LT(ctx.measure_text("abcd", 0, size), 30.0f);
    EXPECT_EQ(ctx.fit_font_size(&size, 0, 100, "abcd", "", 1.0f, 0.5f, 0.5f), "abcd");
    EXPECT_FLOAT_EQ(size, 1.0f);  // fits at the start size
    // Nothing fits: without an alternative the text keeps its tail at the lower bound.
    EXPECT_EQ(ctx.fit_font_size(&size, 0, 22, "aaaa bb", "", 1.0f, 0.5f, 0.5f), "bb\n");
    EXPECT_FLOAT_EQ(size, 0.5f);
    // With one, the alternative is fitted from the start size down to its own bound.
    EXPECT_EQ(ctx.fit_font_size(&size, 0, 15, "aaaa bb", "ab", 1.0f, 0.9f, 0.5f), "ab");
    EXPECT_LT(ctx.measure_text("ab", 0, size), 15.0f);
    EXPECT_GE(size, 0.5f);
    // A start below the lower bound goes straight to the alternative.
    EXPECT_EQ(ctx.fit_font_size(&size, 0, 100, "abcd", "x", 0.4f, 0.5f, 0.1f), "x");
}

// The size a fit finds is the first of the descent from the start in steps of -0.05 (a running
// float sum, 1,000 sizes at most, while at least the lower bound) at which the text measures
// below the width: widths at, just above and just below each text's width at sizes the descent
// passes, in the fixed-metric face and in a real one, from starts of 1 to 1e6.
TEST_F(UiText, FitFontSizeFindsTheSizeOfTheStepwiseDescent) {
    const auto descent = [&](const char* text, int32_t slot, float width, float start, float lower) {
        int32_t steps = 0;
        for (float s = start; s >= lower && steps < 1000; s += -0.05f, ++steps)
            if (ctx.measure_text(text, slot, s) < width) return s;
        return -1.0f;
    };
    const std::string long_text(300, 'W');
    const char* const texts[] = {"abcd", "Hello, world", "iiii WWWW", "two\nlines of it", long_text.c_str()};
    int32_t checked = 0;
    for (int32_t slot : {0, 1}) {
        for (const char* text : texts) {
            for (float at : {0.3f, 0.55f, 0.7f, 1.0f, 1.45f, 7.5f}) {
                const float w = ctx.measure_text(text, slot, at);
                for (float width : {w, std::nextafter(w, 0.0f), std::nextafter(w, 1e30f)}) {
                    for (float start : {1.0f, 2.0f, 9.99f, 1e6f}) {
                        for (float lower : {0.5f, 0.05f}) {
                            SCOPED_TRACE(std::string(text) + " slot " + std::to_string(slot) + " width " +
                                         std::to_string(width) + " start " + std::to_string(start));
                            const float expected = descent(text, slot, width, start, lower);
                            float size = -2.0f;
                            ctx.fit_font_size(&size, slot, width, text, "", start, lower, lower);
                            EXPECT_EQ(size, expected < 0.0f ? lower : expected);
                            ++checked;
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(checked, 2 * 5 * 6 * 3 * 4 * 2);
}

TEST(UiSprites, FramesBAndCLieInsideTheBox) {
    UiContext ctx;
    const float px = 1.0f / kUiAtlasPageSize;
    ctx.atlas[171] = {0, 0, 0.01f, 4 * px};
    ctx.atlas[172] = {0, 0, 3 * px, 0.01f};
    for (int frame = 0; frame < 2; ++frame) {
        DrawList2D list(8, 0);
        const int32_t last = frame == 0 ? ctx.draw_edge_frame_b(&list, 10, 20, 100, 50, 8, 0, {255, 255, 255, 255}, 1)
                                        : ctx.draw_edge_frame_c(&list, 10, 20, 100, 50, 8, 0, {255, 255, 255, 255}, 1);
        ASSERT_EQ(last, frame == 0 ? 4 : 3);
        for (int32_t i = 0; i <= last; ++i) {
            const Extent e = extent_of(list, i);
            EXPECT_GE(e.x0, 10.0f - 1e-3f);
            EXPECT_LE(e.x1, 110.0f + 1e-3f);
            EXPECT_GE(e.y0, 20.0f - 1e-3f);
            EXPECT_LE(e.y1, 70.0f + 1e-3f);
        }
    }
}

}  // namespace

namespace {

// Node text reaches the batch's entries: a frame that draws the same runs again reuses the same
// entries and changes nothing in them; a frame with fewer runs leaves the rest hidden.
TEST_F(UiText, DrawnRunsTakeTheBatchsEntriesFrameAfterFrame) {
    DrawList2D list(8, 0);
    const Colour32 colour{10, 20, 30, 200};
    auto frame = [&](std::initializer_list<const char*> texts) {
        list.clear();
        float y = 100.0f;
        for (const char* t : texts) {
            ctx.draw_text(nullptr, &list, t, 0, 1.0f, colour, 960, y, 1.0f, nullptr);
            y += 50.0f;
        }
    };
    frame({"one", "two", "three"});
    auto* made = dynamic_cast<TextRenderBatch*>(list.text_batch);
    ASSERT_NE(made, nullptr) << "a draw list makes the interface's text batch";
    TextRenderBatch& b = *made;
    ASSERT_EQ(b.entry_count(), 3);
    const TextBatchEntry& first = *b.entry(0);
    EXPECT_EQ(first.text, "one");
    EXPECT_EQ(first.pixel_x, 960);
    EXPECT_EQ(first.pixel_y, 100);
    EXPECT_FLOAT_EQ(first.font_size, 20.0f);
    EXPECT_EQ(first.style, "Fixed");  // the font slot's face lays the entry out
    EXPECT_EQ(first.colour, 10u | 20u << 8 | 30u << 16 | 200u << 24);
    EXPECT_FLOAT_EQ(first.layout_width, 30.0f);
    std::vector<uint32_t> changes;
    for (int32_t i = 0; i < 3; ++i) changes.push_back(b.entry(i)->text_changes + b.entry(i)->position_changes);

    frame({"one", "two", "three"});
    ASSERT_EQ(b.entry_count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(b.entry(i)->state, 2) << i;
        EXPECT_EQ(b.entry(i)->text_changes + b.entry(i)->position_changes, changes[static_cast<size_t>(i)]) << i;
    }

    frame({"one", "2"});
    ASSERT_EQ(b.entry_count(), 3);
    EXPECT_EQ(b.entry(1)->text, "2");
    EXPECT_EQ(b.entry(2)->state, 1);
    EXPECT_EQ(b.entry(2)->text, "three");
    EXPECT_EQ(b.cursor, 2);
}

}  // namespace
