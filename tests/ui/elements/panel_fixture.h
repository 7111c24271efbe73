#pragma once
// Test writers of the small data panels: pictures (64 x 32 pixels) that turn ready on command
// and count their references, a text table with the keys the panels look up, a fixture database
// with one player, data-table records, and readers of what a panel drew into a draw list.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/ai/team_player_database.h"
#include "game/ai/team_player_database_script.h"
#include "game/data/defs/data_table_item.h"
#include "platform/text/text_table.h"
#include "script/binding/named_resource_service.h"
#include "tests/support/text_table_file.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/controls/text_render_batch.h"
#include "ui/controls/ui_data_panel.h"
#include "vector/draw_list_2d.h"

class TestPicture final : public NamedResourceHandle {
public:
    bool is_loaded() const override { return loaded; }
    int32_t width() const override { return 64; }
    int32_t height() const override { return 32; }
    bool loaded = false;
};

// One picture per name; `ready` loads it; references count acquires minus releases.
class PictureService final : public NamedResourceService {
public:
    NamedResourceHandle* acquire(const char* name) override {
        auto& slot = pictures[name];
        if (!slot) {
            slot = std::make_unique<TestPicture>();
            slot->name = name;
            slot->owner = this;
        }
        ++slot->references;
        return slot.get();
    }
    void release(NamedResourceHandle* handle) override { --handle->references; }
    void ready(const std::string& name) { pictures.at(name)->loaded = true; }
    void ready_all() {
        for (auto& [name, p] : pictures) p->loaded = true;
    }
    int32_t refs(const std::string& name) const {
        auto it = pictures.find(name);
        return it == pictures.end() ? 0 : it->second->references;
    }
    int32_t live() const {
        int32_t n = 0;
        for (const auto& [name, p] : pictures) n += p->references;
        return n;
    }
    std::map<std::string, std::unique_ptr<TestPicture>> pictures;
};

// A record: its first byte, its two categories (the kind texts' keys), name, picture code and
// number byte.
inline DataTableItem make_item(uint8_t id, uint8_t category, uint8_t category_2, const char* name, const char* picture,
                               uint8_t number) {
    DataTableItem item{};
    item.init();
    item.id = id;
    item.category = category;
    item.category_2 = category_2;
    std::strncpy(item.text_1, name, DataTableItem::kNameSize - 1);
    std::strncpy(item.text_2, picture, DataTableItem::kPictureSize - 1);
    item.number = number;
    return item;
}

// A draw list and readers of its elements and text runs.
struct Recorded {
    DrawList2D list{64, 0};

    int32_t count() const { return list.element_count(); }
    // Elements whose first vertex has the colour's red, green and blue bytes.
    int32_t with_colour(Colour32 c) const {
        int32_t n = 0;
        for (int32_t i = 0; i < list.element_count(); ++i) {
            const Vertex2D& v = list.element(i).vertices[0];
            n += v.r == c.r && v.g == c.g && v.b == c.b;
        }
        return n;
    }
    // Elements painted in a test style colour.
    std::vector<int32_t> styles() const {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < list.element_count(); ++i) out.push_back(element_style(list, i));
        return out;
    }
    int32_t with_style(int32_t style) const {
        int32_t n = 0;
        for (int32_t s : styles()) n += s == style;
        return n;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        if (!list.text_batch) return out;
        for (const auto& e : list.text_batch->elements())
            if (!e.hidden) out.push_back(e.text);
        return out;
    }
    bool has_text(const std::string& t) const {
        for (const std::string& s : texts())
            if (s == t) return true;
        return false;
    }
    // The element boxes (canvas units) whose texture coordinates are the atlas rectangle's.
    std::vector<ElementBox> with_uv(const UiAtlasRect& r) const {
        std::vector<ElementBox> out;
        for (int32_t i = 0; i < list.element_count(); ++i) {
            const DrawElement2D& e = list.element(i);
            float u0 = 1e9f, v0 = 1e9f, u1 = -1e9f, v1 = -1e9f;
            for (int32_t k = 0; k < e.vertex_count; ++k) {
                u0 = std::min(u0, e.vertices[k].u), v0 = std::min(v0, e.vertices[k].v);
                u1 = std::max(u1, e.vertices[k].u), v1 = std::max(v1, e.vertices[k].v);
            }
            if (e.vertex_count && u0 == r.left && v0 == r.top && u1 == r.right && v1 == r.bottom)
                out.push_back(element_box(list, i));
        }
        return out;
    }
    void clear() { list.clear(); }
};

// What the text table gives for a key.
inline std::string looked(const std::string& key) { return (*text_lookup(NameArg(key.c_str())))->c_str(); }

class PanelFixture : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        env_.set(kEnvTextureService, &pictures_);
        // Font slots 32 to 47 as well (the comparison node and the caption bars use 32 and 44).
        const auto more_fonts = write_font_list(std::vector<std::pair<std::string, int32_t>>(16, {"Fixed", 20}));
        ASSERT_TRUE(context_.load_fonts(more_fonts.data(), more_fonts.size()));
        // Distinct atlas rectangles for the sprites the panels draw.
        for (int32_t i = 0; i < kUiAtlasCount; ++i) {
            const float u = static_cast<float>(i) / 1024.0f;
            context_.atlas[i] = UiAtlasRect{u, 0.5f, u + 32.0f / 1024.0f, 0.5f + 16.0f / 1024.0f};
        }
        const std::string table = text_table_file({{"format_label_0", "Tests"},
                                                   {"format_label_0#1", "Test"},
                                                   {"format_label_1", "One-days"},
                                                   {"format_label_1#1", "One-day"},
                                                   {"format_label_2", "Twenty20s"},
                                                   {"format_label_2#1", "Twenty20"},
                                                   {"format_label_3", "Others"},
                                                   {"stat_14", "Best"},
                                                   {"stat_11", "High score"},
                                                   {"perks", "Perks"},
                                                   {"record_none", "No record"},
                                                   {"profile_code_5", "Captain"}});
        ASSERT_TRUE(TextTable::load_bytes(table.data(), int64_t(table.size()), false));
        LuaBinding::push_object(L, &g_team_player_database_class.descriptor, &db_);
        lua_setglobal(L, "db");
    }
    void TearDown() override {
        WidgetFixture::TearDown();
        TextTable::unload();
        EXPECT_EQ(pictures_.live(), 0) << "a picture reference was not released";
    }
    // Runs the panel's drawing hook at (10, 20, 400, 300), scale 1, alpha 1.
    bool draw(UiPanelElement* p, Recorded& r, bool state = false) {
        return p->draw_panel(nullptr, &r.list, &context_, 10, 20, 400, 300, 1.0f, 0, 0, 1.0f, state);
    }

    PictureService pictures_;
    TeamPlayerDatabase db_;
};
