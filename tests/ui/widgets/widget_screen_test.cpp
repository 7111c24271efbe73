// A screen made from a script: two grids, a scroll bar, texts, a text entry, a JPEG picture and a
// prompt bar under one root, updated and drawn headless; each widget records its own elements.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/render/named_texture_desc.h"
#include "script/binding/named_resource_service.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_item_list.h"
#include "ui/widgets/ui_scroll_bar.h"

namespace {

// Counts as loaded from the start, so nothing has to wait for a real texture; the size is 0 x 0
// until Textures::create_texture fills it in.
class MadeTexture final : public NamedResourceHandle {
public:
    bool is_loaded() const override { return true; }
    int32_t width() const override { return w; }
    int32_t height() const override { return h; }
    int32_t w = 0, h = 0;
};

// Hands out one handle for all creations, so a second create_texture overwrites the name and size
// of the first and raises the same count. Since acquire finds nothing, a handle can come only from
// create_texture.
class Textures final : public NamedResourceService {
public:
    NamedResourceHandle* acquire(const char*) override { return nullptr; }
    // Only the count drops: the handle is a member of this service and is not freed here, so the
    // service must outlive its holders.
    void release(NamedResourceHandle* h) override { --h->references; }
    NamedResourceHandle* create_texture(const NamedTextureDesc& d) override {
        made.name = d.name->c_str();
        made.owner = this;
        made.w = d.width;
        made.h = d.height;
        ++made.references;
        return &made;
    }
    MadeTexture made;
};

using WidgetScreenTest = WidgetFixture;

TEST_F(WidgetScreenTest, ScriptScreenRecordsEachWidget) {
    Textures textures;
    env_.set(kEnvTextureService, &textures);
    std::vector<uint8_t> rgba(16 * 8 * 4, 200), jpeg;
    stbi_write_jpg_to_func(
        [](void* c, void* d, int n) {
            // The encoder may deliver the picture in many small pieces, so each is appended in the
            // order it arrives.
            auto* v = static_cast<std::vector<uint8_t>*>(c);
            v->insert(v->end(), static_cast<uint8_t*>(d), static_cast<uint8_t*>(d) + n);
        },
        &jpeg, 16, 8, 4, rgba.data(), 90);
    const std::string path = (std::filesystem::temp_directory_path() / "i96_screen.jpg").string();
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(jpeg.data(), 1, jpeg.size(), f);
    std::fclose(f);
    // The script reads this global when it calls load_file, so it must be set before run.
    lua_pushstring(L, path.c_str());
    lua_setglobal(L, "jpeg_path");

    // Both grids have cells (1, 1) and (1, 2) and start with (1, 1) selected. In grid_a the first
    // move reaches column 2 and the second wraps back to column 1, hence c1 == 1 in handed. The
    // cursor of grid_b is cleared first, so its (1, 1) must come from enter_from; grid_a must then
    // report (0, 0).
    run(R"(
        root = UiSprite(env); root:set_layout(0, 0, 0, 0, 0, 1920, 0, 1080)
        widgets = {}
        local function add(name, w) widgets[name] = w; root:add_child(w); return w end
        local g1 = add('grid_a', UiGridView(env)); g1:set_layout(0, 0, 0, 0, 0, 600, 0, 320)
        local g2 = add('grid_b', UiGridView(env)); g2:set_layout(0, 700, 0, 0, 0, 600, 0, 320)
        for _, g in ipairs({g1, g2}) do
            local c = g:add_item(); c:set_cell(1, 1, 1, 1)
            local d = g:add_item(); d:set_cell(1, 2, 1, 1)
            g:select(1, 1, true)
        end
        -- The cursor wraps along a row, then hands over to the grid on the right.
        g1:move_cursor(false, true, false, false, true, false)
        wrapped = g1:move_cursor(false, true, false, false, true, false)
        local r1, c1 = g1:get_cursor()
        g2:clear_cursor()
        g2:enter_from(g1, false, true)
        local r2, c2 = g2:get_cursor()
        local r3, c3 = g1:get_cursor()
        handed = wrapped and c1 == 1 and r2 == 1 and c2 == 1 and r3 == 0 and c3 == 0
        local bar = add('bar', UiScrollBar(env)); bar:set_layout(0, 1400, 0, 0, 0, 8, 0, 300)
        local title = add('title', UiText(env)); title:set_layout(0, 0, 0, 400, 0, 500, 0, 40); title:set_text('Innings')
        local note = add('note', UiText(env)); note:set_layout(0, 0, 0, 450, 0, 500, 0, 40); note:set_text_at('Overs', 0.5)
        local entry = add('entry', UiTextEntry(env)); entry:set_layout(0, 0, 0, 500, 0, 300, 0, 0); entry.text = 'Team name'
        local pic = add('picture', UiImageFile(env)); pic:set_layout(0, 600, 0, 500, 0, 0, 0, 0)
        assert(pic:load_file(jpeg_path))
        local prompts = add('prompts', UiPromptBar(env)); prompts:set_layout(0, 0, 0, 1000, 0, 0, 0, 40)
        prompts:add_left(3, 'Select'); prompts:add_right(5, 'Back')
        root:update(0.1)
    )");
    auto* bar = object<UiScrollBar>("widgets.bar", g_ui_scroll_bar_class);
    ASSERT_NE(bar, nullptr);
    bar->set_range(2, 12, 4, true);
    ScissorStack scissor;
    for (const char* name : {"grid_a", "grid_b", "bar", "title", "note", "entry", "picture", "prompts"}) {
        auto* node = object<UiNode>((std::string("widgets.") + name).c_str(), g_ui_node_class);
        ASSERT_NE(node, nullptr) << name;
        node->draw_content(&context_, &scissor, nullptr);
        EXPECT_TRUE(node->is_cache_valid()) << name;
        // The two UiText widgets need only a valid cache; the other six, the text entry included,
        // must also leave at least one element in their draw list.
        const bool texts_only = std::string(name) == "title" || std::string(name) == "note";
        if (!texts_only) {
            EXPECT_GT(node->draw_list->element_count(), 0) << name << " records its elements";
        }
    }
    EXPECT_TRUE(truth("handed"));
    // The service keeps only the latest name, so this holds only if the last texture created was
    // the picture's, named by its full file path.
    EXPECT_EQ(textures.made.name, path);
    EXPECT_TRUE(truth("widgets.picture.image_name == jpeg_path and widgets.title:get_text() == 'Innings'"));
    // The widgets go while textures, a local of this test, is still alive to take their releases.
    // The registry belongs to the fixture and outlives that local, so its pointer is cleared last.
    run("root:dispose(); root = nil; widgets = nil");
    std::filesystem::remove(path);
    env_.set(kEnvTextureService, nullptr);
}

}  // namespace
