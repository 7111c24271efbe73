// The canvas host's draw step: shown text elements become glyph quads of the glyph atlas, drawn
// through the render bridge with the text program; the atlas packs each glyph once, uploads only
// what changed and starts again when a frame does not fit; theme styles pick the face.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "objects/core/fw_resources.h"
#include "objects/ui/fw_canvas.h"
#include "objects/ui/fw_text_render.h"
#include "objects/ui/icon_text.h"

namespace {

struct Vertex {
    float x, y, u, v;
    uint32_t colour;
};
static_assert(sizeof(Vertex) == kFwVertexStride);

// A bridge without a device that keeps what the renderer streams, uploads and draws.
class RecordingBridge : public FwRenderBridge {
public:
    RecordingBridge() : FwRenderBridge(nullptr) {}
    FwNamedProxy* create_texture(const char* name, int32_t w, int32_t h, int32_t, bool) override {
        ++textures_made;
        made_w = w, made_h = h;
        return fw_new<FwNamedProxy>(name, nullptr, TextureHandle{0}, uint8_t{0}, false);
    }
    void update_texture(FwNamedProxy*, int32_t x, int32_t y, int32_t w, int32_t h, const void* px) override {
        uploads.push_back({x, y, w, h});
        const auto* p = static_cast<const uint8_t*>(px);
        last_upload.assign(p, p + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    }
    void* map_vertices(uint32_t bytes) override {
        vertex_bytes.assign(bytes, 0);
        return vertex_bytes.data();
    }
    void unmap_vertices() override {}
    void* map_indices(uint32_t bytes) override {
        index_bytes.assign(bytes, 0);
        return index_bytes.data();
    }
    void unmap_indices() override {}
    // The batch's pointers live only through the call: the transform and colour are copied.
    void draw_batch(const FwRenderBatch& b) override {
        batches.push_back(b);
        batches.back().transform = batches.back().colour = nullptr;
        if (b.transform) transform.assign(b.transform, b.transform + 16);
        if (b.colour) colour.assign(b.colour, b.colour + 4);
    }
    void set_clip_rect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t target_h) override {
        clips.push_back({x, y, w, h, target_h});
    }
    void clear_scissor() override { ++scissor_clears; }

    std::vector<Vertex> vertices() const {
        std::vector<Vertex> v(vertex_bytes.size() / sizeof(Vertex));
        if (!v.empty()) std::memcpy(v.data(), vertex_bytes.data(), v.size() * sizeof(Vertex));
        return v;
    }

    int32_t textures_made = 0, made_w = 0, made_h = 0;
    std::vector<std::vector<int32_t>> uploads, clips;
    std::vector<uint8_t> last_upload, vertex_bytes, index_bytes;
    std::vector<FwRenderBatch> batches;
    std::vector<float> transform, colour;
    int32_t scissor_clears = 0;
};

class TextRenderTest : public testing::Test {
protected:
    void SetUp() override {
        fw_framework_start(nullptr);
        font_faces::add("Fixed", &fixed_);
        bridge_ = fw_new<RecordingBridge>();
        canvas_ = fw_new<FwCanvas>();
        host_ = fw_new<FwCanvasHost>(canvas_);
        host_->set_size(1920, 1080);
        host_->attach_bridge(bridge_);
    }
    void TearDown() override {
        host_->detach_root();
        host_->release();
        canvas_->release();
        bridge_->release();
        font_faces::remove("Fixed");
        g_app_resources.reset();
    }
    // A shown text element on the canvas in the fixed face, with a solid brush when `rgba` is given.
    FwTextElement* text(const char* s, float x, float y, float size, const float* rgba = nullptr, FwElement* parent = nullptr) {
        FwTextElement* t = fw_new<FwTextElement>();
        t->text = s;
        t->left = x;
        t->top = y;
        t->font_size = size;
        t->style_name = fw_symbol_from_name("Fixed");
        if (rgba) t->foreground = FwPtr<FwObject>::adopt(fw_new<FwSolidBrush>(FwColourValue{rgba[0], rgba[1], rgba[2], rgba[3]}));
        (parent ? parent : canvas_)->add_child(t);
        t->release();
        return t;
    }

    FixedMetricFace fixed_;
    RecordingBridge* bridge_ = nullptr;
    FwCanvas* canvas_ = nullptr;
    FwCanvasHost* host_ = nullptr;
};

TEST_F(TextRenderTest, ShownTextElementsBecomeGlyphQuadsOfOneTextDraw) {
    // Fixed face at size 20: glyphs 10 x 20 standing on the baseline 20 below the line's top,
    // advances of 10, lines 24 apart; the space advances without a quad.
    const float red_half[4] = {1.0f, 0.0f, 0.0f, 0.5f};
    text("ab c", 100.4f, 50.0f, 20.0f, red_half);
    text("x\ny", 300.0f, 10.0f, 20.0f);  // no brush: black
    text("hidden", 0, 0, 20.0f)->hidden = 1;
    FwVisual* faded = fw_new<FwVisual>();
    faded->opacity = 0.0f;
    canvas_->add_child(faded);
    faded->release();
    text("under a transparent parent", 0, 0, 20.0f, nullptr, faded);

    host_->draw(0);
    EXPECT_EQ(host_->draws, 1u);
    EXPECT_EQ(host_->last_draw.elements, 2u);
    EXPECT_EQ(host_->last_draw.glyphs, 5u);
    ASSERT_EQ(bridge_->batches.size(), 1u);
    const FwRenderBatch& b = bridge_->batches[0];
    EXPECT_EQ(b.program, kFwProgramText);
    EXPECT_EQ(b.index_count, 30u);
    EXPECT_EQ(b.vertex_offset, 0u);
    ASSERT_NE(b.textures[0].proxy, nullptr);
    EXPECT_EQ(b.textures[0].proxy, fw_glyph_atlas(bridge_)->texture.get());
    EXPECT_EQ(b.flags & kFwBatchColourWrites, kFwBatchColourWrites);
    EXPECT_EQ((b.flags >> kFwBatchBlendShift) & 3u, 1u);  // premultiplied
    // Canvas units to clip space: x 0 -> -1, 1920 -> 1; y 0 -> 1, 1080 -> -1. The colour
    // constant is white: the colour is in the vertices.
    ASSERT_EQ(bridge_->transform.size(), 16u);
    const std::vector<float>& m = bridge_->transform;
    EXPECT_FLOAT_EQ(m[0] * 1920.0f + m[12], 1.0f);
    EXPECT_FLOAT_EQ(m[12], -1.0f);
    EXPECT_FLOAT_EQ(m[5] * 1080.0f + m[13], -1.0f);
    EXPECT_FLOAT_EQ(m[13], 1.0f);
    EXPECT_EQ(bridge_->colour, (std::vector<float>{1, 1, 1, 1}));

    const std::vector<Vertex> v = bridge_->vertices();
    ASSERT_EQ(v.size(), 20u);
    struct Expected {
        float x0, y0;
        uint32_t colour;
    } quads[] = {
        {100, 50, 0x80000080u},  // 'a': red at half alpha, premultiplied
        {110, 50, 0x80000080u},  // 'b'
        {130, 50, 0x80000080u},  // 'c' after the space
        {300, 10, 0xFF000000u},  // 'x', opaque black
        {300, 34, 0xFF000000u},  // 'y' on the second line
    };
    for (size_t q = 0; q < 5; ++q) {
        SCOPED_TRACE(q);
        EXPECT_FLOAT_EQ(v[4 * q].x, quads[q].x0);
        EXPECT_FLOAT_EQ(v[4 * q].y, quads[q].y0);
        EXPECT_FLOAT_EQ(v[4 * q + 2].x, quads[q].x0 + 10.0f);
        EXPECT_FLOAT_EQ(v[4 * q + 2].y, quads[q].y0 + 20.0f);
        EXPECT_EQ(v[4 * q].colour, quads[q].colour);
        EXPECT_EQ(v[4 * q + 3].colour, quads[q].colour);
    }
    // 'a' and 'b' share the atlas's first shelf: 'b' starts one pixel after 'a' ends.
    EXPECT_FLOAT_EQ(v[0].u, 0.0f);
    EXPECT_FLOAT_EQ(v[2].u, 10.0f / 1024.0f);
    EXPECT_FLOAT_EQ(v[4].u, 11.0f / 1024.0f);
    EXPECT_FLOAT_EQ(v[2].v, 20.0f / 1024.0f);
    // Two triangles per quad over its own four vertices.
    std::vector<uint16_t> idx(bridge_->index_bytes.size() / 2);
    std::memcpy(idx.data(), bridge_->index_bytes.data(), bridge_->index_bytes.size());
    ASSERT_EQ(idx.size(), 30u);
    const uint16_t second[6] = {4, 5, 6, 4, 6, 7};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(idx[6 + i], second[i]);
}

TEST_F(TextRenderTest, GlyphsArePackedOnceAndOnlyChangesAreUploaded) {
    text("aa", 0, 0, 20.0f);
    host_->draw(0);
    FwGlyphAtlas* atlas = fw_glyph_atlas(bridge_);
    EXPECT_EQ(bridge_->textures_made, 1);
    EXPECT_EQ(bridge_->made_w, 1024);
    EXPECT_EQ(atlas->glyph_count, 1u);
    ASSERT_EQ(bridge_->uploads.size(), 1u);
    EXPECT_EQ(bridge_->uploads[0], (std::vector<int32_t>{0, 0, 10, 20}));
    // The glyph's coverage in all four bytes (premultiplied white).
    ASSERT_EQ(bridge_->last_upload.size(), 10u * 20u * 4u);
    EXPECT_EQ(bridge_->last_upload[0], 255);
    EXPECT_EQ(bridge_->last_upload[3], 255);

    // An unchanged frame uploads nothing; a new glyph sends its own rectangle only.
    host_->draw(0);
    EXPECT_EQ(bridge_->uploads.size(), 1u);
    text("b", 0, 100, 20.0f);
    host_->draw(0);
    ASSERT_EQ(bridge_->uploads.size(), 2u);
    EXPECT_EQ(bridge_->uploads[1], (std::vector<int32_t>{11, 0, 10, 20}));
    EXPECT_EQ(bridge_->textures_made, 1);
    // Sizes that round alike to a quarter unit share an image; others get their own.
    text("a", 0, 200, 20.05f);
    text("a", 0, 300, 21.0f);
    host_->draw(0);
    EXPECT_EQ(atlas->glyph_count, 3u);
}

TEST_F(TextRenderTest, AFullAtlasStartsAgainWithTheFrameAndDropsWhatStillDoesNotFit) {
    // Room for one shelf of two 10 x 20 glyphs.
    bridge_->atlas_width = 24;
    bridge_->atlas_height = 24;
    FwTextElement* t = text("ab", 0, 0, 20.0f);
    host_->draw(0);
    FwGlyphAtlas* atlas = fw_glyph_atlas(bridge_);
    EXPECT_EQ(atlas->resets, 0u);

    t->text = "cd";
    host_->draw(0);
    EXPECT_EQ(atlas->resets, 1u);
    EXPECT_EQ(host_->last_draw.glyphs, 2u);
    EXPECT_EQ(host_->last_draw.dropped, 0u);
    EXPECT_EQ(bridge_->uploads.back(), (std::vector<int32_t>{0, 0, 24, 24}));  // all of it again

    t->text = "abc";
    host_->draw(0);
    EXPECT_EQ(atlas->resets, 2u);
    EXPECT_EQ(host_->last_draw.glyphs, 2u);
    EXPECT_EQ(host_->last_draw.dropped, 1u);
}

TEST_F(TextRenderTest, TheCanvasClipBracketsTheDraw) {
    text("a", 0, 0, 20.0f);
    canvas_->clip = FwPtr<FwObject>::adopt(fw_new<FwRectGeometry>(10.0f, 20.0f, 300.0f, 100.0f));
    host_->draw(0);
    // The bridge takes rectangles with y up from the bottom of the target.
    ASSERT_EQ(bridge_->clips.size(), 1u);
    EXPECT_EQ(bridge_->clips[0], (std::vector<int32_t>{10, 1080 - 20 - 100, 300, 100, 1080}));
    EXPECT_EQ(bridge_->scissor_clears, 1);
}

TEST_F(TextRenderTest, ElementsWithoutFaceTextOrColourDrawNothing) {
    const float clear[4] = {1, 1, 1, 0};
    struct Case {
        const char* what;
        const char* text;
        const char* style;
        float size;
        const float* rgba;
    } cases[] = {
        {"no face for the style", "a", "Unknown", 20.0f, nullptr},
        {"malformed text", "a\xC3", "Fixed", 20.0f, nullptr},
        {"size 0", "a", "Fixed", 0.0f, nullptr},
        {"transparent brush", "a", "Fixed", 20.0f, clear},
        {"only spaces", "   ", "Fixed", 20.0f, nullptr},
    };
    for (const Case& c : cases) {
        FwTextElement* t = text(c.text, 0, 0, c.size, c.rgba);
        t->style_name = fw_symbol_from_name(c.style);
        host_->draw(0);
        EXPECT_EQ(host_->last_draw.glyphs, 0u) << c.what;
        EXPECT_TRUE(bridge_->batches.empty()) << c.what;
        canvas_->remove_child(t);
    }
    // Nothing to draw with: no bridge, or no root.
    host_->attach_bridge(nullptr);
    text("a", 0, 0, 20.0f);
    host_->draw(0);
    EXPECT_EQ(host_->last_draw.glyphs, 0u);
}

TEST_F(TextRenderTest, TheThemeStyleOfAnElementPicksItsFace) {
    // "Heading" has no face of its own name; the theme's style of that name draws in the fixed face.
    FwTextElement* t = text("a", 0, 0, 20.0f);
    t->style_name = fw_symbol_from_name("Heading");
    host_->draw(0);
    EXPECT_EQ(host_->last_draw.glyphs, 0u);

    fw_publish(g_app_resources, fw_new<FwResourceDictionary>());
    FwResourceDictionary* merged = fw_new<FwResourceDictionary>();
    FwTextStyle* style = fw_new<FwTextStyle>();
    style->font = fw_symbol_from_name("Fixed");
    merged->add("Heading", style);
    g_app_resources->merged_insert(0, merged);
    EXPECT_EQ(fw_find_text_style("Heading"), style);
    EXPECT_EQ(fw_text_face(style, "Heading"), &fixed_);
    t->style.assign(style);
    host_->draw(0);
    EXPECT_EQ(host_->last_draw.glyphs, 1u);

    // A style whose font has no face falls back on the face of the style's name.
    style->font = fw_symbol_from_name("Missing");
    EXPECT_EQ(fw_text_face(style, "Fixed"), &fixed_);
    EXPECT_EQ(fw_text_face(style, "Heading"), nullptr);
    // Entries that are not text styles are not styles.
    FwVisual* visual = fw_new<FwVisual>();
    merged->add("Panel", visual);
    EXPECT_EQ(fw_find_text_style("Panel"), nullptr);
    visual->release();
    style->release();
    merged->release();
}

TEST_F(TextRenderTest, InlineIconsDrawTheirImageInLineWithTheRuns) {
    FwTextElement* t = text("", 100, 0, 20.0f);
    FwNamedProxy* image = fw_new<FwNamedProxy>("icon", nullptr, TextureHandle{0}, uint8_t{0}, false);
    FwInline run;
    run.text = "a";
    FwInline icon;
    icon.kind = FwInline::kIcon;
    icon.size = 32.0f;
    icon.image.assign(image);
    FwInline after;
    after.text = "b";
    t->inlines = {run, icon, after};
    host_->draw(0);
    EXPECT_EQ(host_->last_draw.glyphs, 2u);
    EXPECT_EQ(host_->last_draw.icons, 1u);
    ASSERT_EQ(bridge_->batches.size(), 2u);
    EXPECT_EQ(bridge_->batches[1].program, kFwProgramTexture);
    EXPECT_EQ(bridge_->batches[1].textures[0].proxy, image);
    EXPECT_EQ(bridge_->batches[1].vertex_offset, 2u * 4u * kFwVertexStride);
    const std::vector<Vertex> v = bridge_->vertices();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_FLOAT_EQ(v[4].x, 142.0f);  // 'b' after 'a' (10) and the icon (32)
    EXPECT_FLOAT_EQ(v[8].x, 110.0f);  // the icon where the pen stood
    EXPECT_FLOAT_EQ(v[10].x, 142.0f);
    image->release();
}

TEST(TrueTypeGlyphs, InkedGlyphsHaveCoverageAboveTheBaselineAndSpacesNone) {
    auto face = TrueTypeFace::from_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (!face) GTEST_SKIP() << "no system font";
    GlyphImage g;
    ASSERT_TRUE(face->rasterize('H', 32.0f, &g));
    EXPECT_GT(g.width, 0);
    EXPECT_LT(g.top, 0);                   // rises above the baseline
    EXPECT_LE(g.top + g.height, 1);        // and stands on it
    EXPECT_LE(-g.top, face->ascent(32.0f) + 1.0f);
    int inked = 0;
    for (uint8_t c : g.coverage) inked += c > 128;
    EXPECT_GT(inked, g.width * g.height / 4);  // an H is mostly stems and bar
    EXPECT_FALSE(face->rasterize(' ', 32.0f, &g));
    EXPECT_TRUE(g.coverage.empty());
    EXPECT_FALSE(face->rasterize('H', 0.0f, &g));
}

}  // namespace
