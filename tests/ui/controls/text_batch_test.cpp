#include <gtest/gtest.h>

#include <cmath>

#include "ui/controls/text_batch_entry.h"
#include "ui/controls/text_render_batch.h"

namespace {

const uint8_t kWhite[4] = {255, 255, 255, 255};

TEST(TextRunBatch, RefusedRunsPlaceNothingAndKeepTheCursor) {
    TextRenderBatch b;
    const uint8_t clear[4] = {255, 255, 255, 0};
    struct Case {
        float x, y, scale;
        const uint8_t* colour;
    } refused[] = {{-0.01f, 0.5f, 1, kWhite}, {1.01f, 0.5f, 1, kWhite}, {0.5f, -0.5f, 1, kWhite},
                   {0.5f, 1.5f, 1, kWhite},   {NAN, 0.5f, 1, kWhite},   {0.5f, 0.5f, 0, kWhite},
                   {0.5f, 0.5f, 1, clear}};
    for (const Case& c : refused) b.add_text_run("x", c.x, c.y, c.scale, 20, c.colour, "s");
    EXPECT_EQ(b.entry_count(), 0);
    EXPECT_EQ(b.cursor, 0);
    EXPECT_EQ(b.canvas, nullptr);

    // The full fraction is the canvas's far edge; the canvas is built at 1920 x 1080.
    b.add_text_run("edge", 1.0f, 0.5f, 2.0f, 20, kWhite, "s");
    ASSERT_EQ(b.entry_count(), 1);
    ASSERT_NE(b.canvas, nullptr);
    EXPECT_EQ(b.canvas->width, 1920);
    EXPECT_EQ(b.canvas->height, 1080);
    EXPECT_EQ(b.entry(0)->pixel_x, 1920);
    EXPECT_EQ(b.entry(0)->pixel_y, 540);
    EXPECT_EQ(b.entry(0)->font_size, 40.0f);
    EXPECT_EQ(b.entry(0)->colour, 0xFFFFFFFFu);
    EXPECT_EQ(b.cursor, 1);
}

TEST(TextRunBatch, FramesReuseEntriesInOrder) {
    TextRenderBatch b;
    const char* texts[] = {"one", "two", "three"};
    auto frame = [&](int n) {
        b.hide_all();
        for (int i = 0; i < n; ++i) b.add_text_run(texts[i], 0.1f * i, 0.2f, 1.0f, 20, kWhite, "s");
    };
    frame(3);
    TextBatchEntry* first[3] = {b.entry(0), b.entry(1), b.entry(2)};
    uint32_t changes[3];
    for (int i = 0; i < 3; ++i)
        changes[i] = first[i]->text_changes + first[i]->size_changes + first[i]->position_changes +
                     first[i]->colour_changes + first[i]->style_changes;
    frame(3);
    ASSERT_EQ(b.entry_count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(b.entry(i), first[i]);
        EXPECT_EQ(b.entry(i)->text, texts[i]);
        EXPECT_EQ(b.entry(i)->state, 2);
        // The same text in the same place: nothing but visibility reaches the element.
        EXPECT_EQ(first[i]->text_changes + first[i]->size_changes + first[i]->position_changes +
                      first[i]->colour_changes + first[i]->style_changes,
                  changes[i]);
    }
    EXPECT_EQ(b.canvas->children.size(), 3u);
    frame(2);
    EXPECT_EQ(b.entry_count(), 3);
    EXPECT_EQ(b.entry(0)->state, 2);
    EXPECT_EQ(b.entry(1)->state, 2);
    EXPECT_EQ(b.entry(2)->state, 1);
    EXPECT_EQ(b.entry(2)->hidden, 1);
    EXPECT_EQ(b.cursor, 2);
}

TEST(TextRunBatch, ClipReachesTheCanvasOnlyWhenChanged) {
    TextRenderBatch b;
    b.add_text_run("a", 0.5f, 0.5f, 1.0f, 20, kWhite, "s");
    EXPECT_EQ(b.canvas->clip_changes, 0u);
    b.clip[2] = 100;
    b.clip[3] = 50;
    b.clip_changed = 1;
    b.add_text_run("b", 0.5f, 0.5f, 1.0f, 20, kWhite, "s");
    b.add_text_run("c", 0.5f, 0.5f, 1.0f, 20, kWhite, "s");
    EXPECT_EQ(b.canvas->clip_changes, 1u);
    EXPECT_EQ(b.canvas->clip[2], 100.0f);
    EXPECT_EQ(b.canvas->clip[3], 50.0f);
}

TEST(TextEntry, MirroredPositionsAndClampedColours) {
    TextBatchEntry e;
    e.mirror_x = 1;
    e.set_position(1900, 7);
    EXPECT_EQ(e.x, 20.0f);
    EXPECT_EQ(e.y, 7.0f);
    e.set_position(1950, 7);
    EXPECT_EQ(e.x, 30.0f);
    EXPECT_EQ(e.pixel_x, 1950);

    e.set_colour(300, -5, 10, 255);
    EXPECT_EQ(e.colour, 0xFF0A00FFu);  // c0 lowest: (255, 0, 10, 255)
    const uint32_t n = e.colour_changes;
    e.set_colour(255, 0, 10, 255);
    EXPECT_EQ(e.colour_changes, n);
}

TEST(TextEntry, EqualValuesAndFrozenEntriesTouchNothing) {
    TextBatchEntry e;
    e.set_text("abc");
    e.set_font_size(30.0f);
    e.set_position(5, 6);
    const uint32_t before[3] = {e.text_changes, e.size_changes, e.position_changes};
    e.set_text("abc");
    e.set_font_size(30.0f);
    e.set_position(5, 6);
    EXPECT_EQ(e.text_changes, before[0]);
    EXPECT_EQ(e.size_changes, before[1]);
    EXPECT_EQ(e.position_changes, before[2]);

    e.disabled = 1;
    e.set_text("other");
    e.set_font_size(12.0f);
    e.set_position(9, 9);
    e.set_colour(1, 2, 3, 4);
    EXPECT_EQ(e.text, "abc");
    EXPECT_EQ(e.font_size, 30.0f);
    EXPECT_EQ(e.pixel_x, 5);
    EXPECT_EQ(e.colour, 0u);
}

TEST(TextEntry, RunsLayOutAgainOnlyWhenTextSizeOrStyleChange) {
    FixedMetricFace face;
    font_faces::add("layout test", &face);
    TextRenderBatch b;
    auto frame = [&](const char* text, int32_t size, uint8_t red) {
        const uint8_t colour[4] = {red, 0, 0, 255};
        b.hide_all();
        b.add_text_run(text, 0.25f, 0.5f, 1.0f, size, colour, "layout test");
    };
    frame("ab\ncde", 20, 1);
    ASSERT_EQ(b.entry_count(), 1);
    TextBatchEntry* e = b.entry(0);
    const uint32_t first = e->layouts;
    ASSERT_EQ(e->glyph_x.size(), 5u);
    EXPECT_EQ(e->glyph_x[4], 20.0f);  // "e": two advances of 0.5 x 20 into its line
    float w = 0, h = 0;
    e->measure(0, 0, &w, &h);
    EXPECT_EQ(w, 30.0f);
    EXPECT_EQ(h, 2 * 1.2f * 20.0f);
    // Position and colour changes, and repeats, keep the layout.
    frame("ab\ncde", 20, 2);
    b.hide_all();
    b.add_text_run("ab\ncde", 0.75f, 0.5f, 1.0f, 20, kWhite, "layout test");
    EXPECT_EQ(e->layouts, first);
    EXPECT_EQ(e->colour_changes, 3u);
    frame("abcd", 20, 2);
    EXPECT_EQ(e->layouts, first + 1);
    frame("abcd", 30, 2);
    EXPECT_EQ(e->layouts, first + 2);
    e->measure(0, 0, &w, &h);
    EXPECT_EQ(w, 60.0f);
    font_faces::remove("layout test");
}

}  // namespace

#include "objects/core/fw_core.h"
#include "objects/ui/fw_canvas.h"
#include "objects/ui/icon_text.h"

namespace {

// While the framework runs, each entry shows through a framework text element under the canvas
// panel, which the canvas host lays out and draws.
class FrameworkTextBatch : public testing::Test {
protected:
    void SetUp() override { fw_framework_start(nullptr); }
};

TEST_F(FrameworkTextBatch, EntriesDriveTextElementsUnderTheCanvasPanel) {
    TextRenderBatch b;
    const uint8_t red[4] = {255, 0, 0, 255};
    b.add_text_run("one", 0.5f, 0.25f, 2.0f, 10, red, "s");
    b.add_text_run("two", 0.25f, 0.5f, 1.0f, 10, kWhite, "s");
    ASSERT_NE(b.canvas, nullptr);
    FwCanvas* panel = b.canvas->panel;
    FwCanvasHost* host = b.canvas->host;
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->root, panel);
    EXPECT_EQ(host->width, 1920);
    EXPECT_EQ(host->height, 1080);
    EXPECT_EQ(host->option, 16);
    EXPECT_EQ(host->layouts, 1u);
    ASSERT_EQ(panel->child_count(), 2u);

    FwTextElement* first = b.entry(0)->element;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(panel->child_at(0), first);
    EXPECT_EQ(first->text, "one");
    EXPECT_FLOAT_EQ(first->left, 960.0f);
    EXPECT_FLOAT_EQ(first->top, 270.0f);
    EXPECT_FLOAT_EQ(first->font_size, 20.0f);
    EXPECT_EQ(first->style_name, fw_symbol_from_name("s"));
    auto* brush = static_cast<FwSolidBrush*>(fw_dynamic_cast(FwSolidBrush::type(), first->foreground.get()));
    ASSERT_NE(brush, nullptr);
    EXPECT_FLOAT_EQ(brush->colour.r, 1.0f);
    EXPECT_FLOAT_EQ(brush->colour.g, 0.0f);
    EXPECT_FLOAT_EQ(brush->colour.a, 1.0f);
    EXPECT_EQ(first->hidden, 0);

    // The next frame hides both, then one run takes the first element with a new text and place;
    // the second stays hidden. The brush is kept while the colour stays.
    const FwObject* kept_brush = first->foreground.get();
    b.hide_all();
    EXPECT_EQ(b.entry(1)->element->hidden, 1);
    b.add_text_run("uno", 0.0f, 0.0f, 2.0f, 10, red, "s");
    EXPECT_EQ(b.entry(0)->element, first);
    EXPECT_EQ(first->hidden, 0);
    EXPECT_EQ(first->text, "uno");
    EXPECT_FLOAT_EQ(first->left, 0.0f);
    EXPECT_EQ(first->foreground.get(), kept_brush);
    EXPECT_EQ(b.entry(1)->element->hidden, 1);
    EXPECT_EQ(panel->child_count(), 2u);

    // A mirrored entry gives the element its distance from the right edge.
    b.entry(1)->mirror_x = 1;
    b.entry(1)->set_position(1900, 5);
    EXPECT_FLOAT_EQ(b.entry(1)->element->left, 20.0f);

    // The clip reaches the panel as a rectangle geometry.
    b.clip[0] = 1, b.clip[1] = 2, b.clip[2] = 30, b.clip[3] = 40;
    b.clip_changed = 1;
    b.add_text_run("dos", 0.1f, 0.1f, 1.0f, 10, kWhite, "s");
    auto* clip = static_cast<FwRectGeometry*>(fw_dynamic_cast(FwRectGeometry::type(), panel->clip.get()));
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ(clip->width, 30.0f);

    b.render();
    EXPECT_EQ(host->draws, 1u);
    EXPECT_EQ(host->second_steps, 1u);
    EXPECT_EQ(host->layouts, 2u);

    // Releasing the entries takes their elements off the panel.
    panel->add_ref();
    b.release_entries();
    EXPECT_EQ(panel->child_count(), 0u);
    panel->release();
    EXPECT_EQ(b.canvas, nullptr);
}

TEST_F(FrameworkTextBatch, AnEntryFreedWithoutDestroyStillLeavesItsPanel) {
    FwCanvas* panel = fw_new<FwCanvas>();
    {
        TextBatchEntry e;
        e.create("x", nullptr);
        e.attach_element(panel);
        ASSERT_EQ(panel->child_count(), 1u);
    }
    EXPECT_EQ(panel->child_count(), 0u);
    panel->release();
}

}  // namespace

#include "objects/core/fw_memory.h"
#include "objects/ui/fw_ui_service.h"
#include "script/binding/heap.h"

namespace {

class CountingHeap : public Heap {
public:
    void* allocate(size_t size, size_t alignment) override {
        ++allocations;
        return Heap::allocate(size, alignment);
    }
    int32_t allocations = 0;
};

TEST_F(FrameworkTextBatch, ElementWorkRunsInTheServiceScopeOfTheMakingThread) {
    CountingHeap default_heap, override_heap;
    FwUiService service;
    service.default_handle = &default_heap;
    g_fw_ui_service = &service;
    FwCanvas* panel = fw_new<FwCanvas>();
    {
        // Without an override the default handle is the scope: the element comes from its heap.
        TextBatchEntry e;
        e.attach_element(panel);
        EXPECT_EQ(e.scope, &service);
        EXPECT_EQ(e.scope_handle, &default_heap);
        EXPECT_GT(default_heap.allocations, 0);
        EXPECT_EQ(fw_heap_depth(), 0);  // left again
        const uint32_t entered = service.entered;
        e.set_colour(1, 2, 3, 4);  // a brush: made in the scope
        EXPECT_EQ(service.entered, entered + 1);
        e.set_colour(1, 2, 3, 4);  // unchanged: no scope
        EXPECT_EQ(service.entered, entered + 1);
    }
    {
        // The thread's innermost override wins over the default.
        fw_heap_push(&override_heap);
        TextBatchEntry e;
        e.attach_element(panel);
        fw_heap_pop();
        EXPECT_EQ(e.scope_handle, &override_heap);
        EXPECT_GT(override_heap.allocations, 0);
    }
    EXPECT_EQ(fw_heap_depth(), 0);
    EXPECT_EQ(panel->child_count(), 0u);
    panel->release();

    // A push the full stack refuses is not popped by its leave.
    for (int i = 0; i < 4; ++i) fw_heap_push(&default_heap);
    service.enter(&override_heap);
    service.leave(&override_heap);
    EXPECT_EQ(fw_heap_depth(), 4);
    for (int i = 0; i < 4; ++i) fw_heap_pop();
    g_fw_ui_service = nullptr;
}

// The batch's own scope is entered only once a handle is set, around building the canvas,
// rendering and releasing; what it makes then comes from the handle's heap.
TEST_F(FrameworkTextBatch, TheBatchScopeBracketsCanvasRenderAndReleaseOnlyWithAHandle) {
    CountingHeap heap;
    FwUiService service;  // not the process-wide service: the entries enter no scope of theirs
    TextRenderBatch b;
    b.scope = &service;
    b.ensure_canvas(640, 360);
    EXPECT_EQ(service.entered, 0u);
    EXPECT_EQ(heap.allocations, 0);
    b.scope_handle = &heap;
    b.ensure_canvas(640, 360);
    EXPECT_EQ(service.entered, 1u);
    EXPECT_GT(heap.allocations, 0);
    EXPECT_EQ(b.canvas->host->width, 640);
    b.render();
    EXPECT_EQ(service.entered, 2u);
    b.release_entries();
    EXPECT_EQ(service.entered, 3u);
    EXPECT_EQ(fw_heap_depth(), 0);
}

}  // namespace

#include "objects/ui/fw_render_bridge.h"

namespace {

class RecordingBridge : public FwRenderBridge {
public:
    RecordingBridge() : FwRenderBridge(nullptr) {}
    void set_render_target(FwRenderTarget* target) override {
        ++targets_set;
        last = target;
    }
    int32_t targets_set = 0;
    FwRenderTarget* last = reinterpret_cast<FwRenderTarget*>(1);
};

TEST_F(FrameworkTextBatch, RenderDrawsTheCanvasIntoTheBatchTargetThroughTheServiceBridge) {
    auto* bridge = fw_new<RecordingBridge>();
    FwUiService service;
    service.render_bridge = bridge;
    g_fw_ui_service = &service;
    {
        TextRenderBatch b;
        b.render();  // no canvas yet: nothing to draw
        EXPECT_EQ(bridge->targets_set, 0);
        b.add_text_run("x", 0.5f, 0.5f, 1.0f, 10, kWhite, "s");
        ASSERT_NE(b.canvas->host, nullptr);
        EXPECT_EQ(b.canvas->host->bridge, bridge);
        b.render();
        EXPECT_EQ(bridge->targets_set, 1);
        EXPECT_EQ(bridge->last, nullptr);  // the back buffer
        EXPECT_EQ(b.canvas->host->draws, 1u);
    }
    g_fw_ui_service = nullptr;
    bridge->release();
}

}  // namespace

#include "objects/core/fw_resources.h"

namespace {

// Style names resolve through the theme: the element takes the theme's text style of the name,
// and the entry measures with that style's face.
TEST_F(FrameworkTextBatch, StylesComeFromTheThemeDictionary) {
    FixedMetricFace face;
    font_faces::add("theme face", &face);
    fw_publish(g_app_resources, fw_new<FwResourceDictionary>());
    FwTextStyle* heading = fw_new<FwTextStyle>();
    heading->font = fw_symbol_from_name("theme face");
    g_app_resources->add("Heading", heading);
    {
        TextRenderBatch b;
        b.add_text_run("abcd", 0.5f, 0.5f, 1.0f, 20, kWhite, "Heading");
        TextBatchEntry* e = b.entry(0);
        ASSERT_NE(e->element, nullptr);
        EXPECT_EQ(e->element->style.get(), heading);
        EXPECT_EQ(e->element->style_name, fw_symbol_from_name("Heading"));
        float w = 0, h = 0;
        e->measure(0, 0, &w, &h);
        EXPECT_EQ(w, 40.0f);  // four advances of 0.5 x 20 in the style's face

        // The same name again changes nothing; a name the theme lacks leaves the element without
        // a style object but with the name.
        const uint32_t changes = e->style_changes;
        e->set_style("Heading");
        EXPECT_EQ(e->style_changes, changes);
        e->set_style("Body");
        EXPECT_EQ(e->element->style.get(), nullptr);
        EXPECT_EQ(e->element->style_name, fw_symbol_from_name("Body"));
        e->measure(0, 0, &w, &h);
        EXPECT_EQ(w, 0.0f);
    }
    heading->release();
    g_app_resources.reset();
    font_faces::remove("theme face");
}

// Three frames of the same runs through the batch: the runs reach the bridge as glyphs of the
// reused elements, and a frame of fewer runs draws only those.
TEST_F(FrameworkTextBatch, RenderedFramesDrawTheShownRunsAsGlyphs) {
    FixedMetricFace face;
    font_faces::add("glyphs", &face);
    class CountingBridge : public FwRenderBridge {
    public:
        CountingBridge() : FwRenderBridge(nullptr) {}
        FwNamedProxy* create_texture(const char* name, int32_t, int32_t, int32_t, bool) override {
            return fw_new<FwNamedProxy>(name, nullptr, TextureHandle{0}, uint8_t{0}, false);
        }
        void* map_vertices(uint32_t bytes) override {
            storage.assign(bytes, 0);
            return storage.data();
        }
        void* map_indices(uint32_t bytes) override {
            indices.assign(bytes, 0);
            return indices.data();
        }
        void draw_batch(const FwRenderBatch& b) override { last_indices = b.index_count; }
        void set_render_target(FwRenderTarget*) override {}
        std::vector<uint8_t> storage, indices;
        uint32_t last_indices = 0;
    };
    auto* bridge = fw_new<CountingBridge>();
    FwUiService service;
    service.render_bridge = bridge;
    g_fw_ui_service = &service;
    {
        TextRenderBatch b;
        const char* texts[3] = {"one", "two", "six"};
        FwTextElement* elements[3] = {};
        for (int frame = 0; frame < 3; ++frame) {
            b.hide_all();
            for (int i = 0; i < 3; ++i) b.add_text_run(texts[i], 0.1f * static_cast<float>(i), 0.5f, 1.0f, 20, kWhite, "glyphs");
            b.render();
            EXPECT_EQ(b.canvas->host->last_draw.glyphs, 9u);
            for (int i = 0; i < 3; ++i) {
                if (frame == 0) elements[i] = b.entry(i)->element;
                EXPECT_EQ(b.entry(i)->element, elements[i]);
            }
        }
        EXPECT_EQ(b.entry_count(), 3);
        b.hide_all();
        b.add_text_run("one", 0.0f, 0.5f, 1.0f, 20, kWhite, "glyphs");
        b.render();
        EXPECT_EQ(b.canvas->host->last_draw.elements, 1u);
        EXPECT_EQ(bridge->last_indices, 18u);
    }
    g_fw_ui_service = nullptr;
    bridge->release();
    font_faces::remove("glyphs");
}

}  // namespace
