// The picture list: availability under level, filter and allowance, the id map's checks, reloads
// releasing pictures, selection keeping its row in view, the tile drawing and the script classes.
#include "ui/elements/picture_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/modules/availability_filter.h"
#include "tests/ui/elements/panel_fixture.h"

namespace {

// A picture catalogue: records {id, picture, level, key, restricted}; ids below 300 are mapped.
PictureCatalogueRecord picture_record(int32_t id, const char* picture, int32_t level, int32_t key, bool restricted) {
    PictureCatalogueRecord r;
    r.id = id;
    NameHandle* n = StringPool::instance().intern(picture);
    name_assign(r.picture, n);
    name_release(n);
    r.required_level = level;
    r.key_value = key;
    r.restricted = restricted ? 1 : 0;
    return r;
}

class PictureListTest : public PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        catalogue_.add(picture_record(4, "p_open", 1, 10, false));
        catalogue_.add(picture_record(9, "p_level", 6, 10, false));      // needs level 6
        catalogue_.add(picture_record(2, "p_key", 1, 99, false));        // key the filter rejects
        catalogue_.add(picture_record(7, "p_restricted", 1, 10, true));  // needs an allowance
        catalogue_.add(picture_record(300, "p_unmapped", 1, 10, false)); // past the id map
        filter_.key_limit = 50;
        list_ = new UiPictureList(&env_);
        list_->set_width(0, 500.0f);  // five tiles of 100
        list_->row_height = 80.0f;
        ui_list_view_push(L, list_);
        lua_setglobal(L, "l");
    }
    void TearDown() override {
        run("l = nil; collectgarbage(); collectgarbage()");
        list_->release();
        PanelFixture::TearDown();
    }
    PictureCatalogue catalogue_;
    AvailabilityFilter filter_;
    UiPictureList* list_ = nullptr;
};

TEST_F(PictureListTest, AvailabilityAndTheIdMap) {
    list_->load_entries(catalogue_, &pictures_, &filter_, 5, 0);
    ASSERT_EQ(list_->item_count(), 5);
    std::vector<bool> available;
    for (const PictureEntry& e : list_->entries) available.push_back(e.available);
    EXPECT_EQ(available, (std::vector<bool>{true, false, false, false, true}));
    // The unmapped id has no definition: no tests (it stays available) and no picture.
    EXPECT_FALSE(list_->entries[4].definition.has_value());
    EXPECT_EQ(list_->entries[4].picture, nullptr);
    EXPECT_EQ(list_->entries[0].definition->id, 4);
    // With the level and an allowance, only the key still fails.
    list_->load_entries(catalogue_, &pictures_, &filter_, 6, 1);
    available.clear();
    for (const PictureEntry& e : list_->entries) available.push_back(e.available);
    EXPECT_EQ(available, (std::vector<bool>{true, true, false, true, true}));
    // The reload released the first load's pictures.
    EXPECT_EQ(pictures_.live(), 4);
    EXPECT_EQ(pictures_.refs("p_open"), 1);
    // A map slot whose index is past the records reads as no record.
    PictureCatalogue broken;
    broken.add(picture_record(3, "p_x", 0, 0, false));
    broken.id_map[5] = 7;
    EXPECT_EQ(broken.find(5), nullptr);
    EXPECT_EQ(broken.find(-1), nullptr);
    EXPECT_NE(broken.find(3), nullptr);
    list_->release_entries();
    EXPECT_EQ(pictures_.live(), 0);
    EXPECT_EQ(list_->selected_entry(), nullptr);
}

TEST_F(PictureListTest, SelectionKeepsItsRowAndMovesByRowsAndColumns) {
    for (int32_t i = 0; i < 18; ++i) catalogue_.add(picture_record(10 + i, "p_more", 0, 0, false));
    list_->load_entries(catalogue_, &pictures_, &filter_, 0, 0);  // 23 entries, 5 to a row
    list_->visible_rows = 2;
    list_->select(0);
    EXPECT_TRUE(list_->move(1, false));
    EXPECT_EQ(list_->selected, 5);
    EXPECT_TRUE(list_->move(2, false));
    EXPECT_EQ(list_->selected, 15);
    EXPECT_EQ(list_->first_row, 2);  // row 3 is the last visible one
    EXPECT_TRUE(list_->move(-4, false));
    EXPECT_EQ(list_->selected, 22);  // before the start: the last entry
    EXPECT_TRUE(list_->move(1, true));
    EXPECT_EQ(list_->selected, 20);  // the last row holds 20-22 only: 23, 24 fail, then 20
    list_->select(1);
    EXPECT_EQ(list_->first_row, 0);
    list_->tiles_per_row = 0;
    EXPECT_FALSE(list_->move(1, false));
    EXPECT_EQ(list_->selected, 1);
    ScissorStack scissor;
    list_->draw_content(&context_, &scissor, nullptr);
    EXPECT_EQ(list_->draw_list->element_count(), 0);
}

TEST_F(PictureListTest, UnselectedFramesAtHalfAlphaPicturesAtFull) {
    list_->load_entries(catalogue_, &pictures_, &filter_, 5, 0);
    list_->visible_rows = 1;
    list_->select(1);
    ScissorStack scissor;
    list_->draw_content(&context_, &scissor, nullptr);
    const DrawList2D& d = *list_->draw_list;
    std::vector<uint8_t> frame_alpha, picture_alpha;
    std::vector<int32_t> picture_blend;
    for (int32_t i = 0; i < d.element_count(); ++i) {
        const ElementBox b = element_box(d, i);
        if (b.x1 - b.x0 == 100.0f - kTileMargin && b.y1 - b.y0 == 80.0f - kTileMargin) frame_alpha.push_back(b.a);
        if (b.y1 - b.y0 == 80.0f * kTilePictureScale) {
            picture_alpha.push_back(b.a);
            picture_blend.push_back(d.element(i).blend);
        }
    }
    ASSERT_EQ(frame_alpha.size(), 5u);
    EXPECT_EQ(frame_alpha[1], 255);
    for (int i : {0, 2, 3, 4}) EXPECT_NEAR(frame_alpha[static_cast<size_t>(i)], 127, 1) << i;
    // Four pictures (the unmapped entry has none), all at full alpha; unavailable ones blend 1.
    EXPECT_EQ(picture_alpha, (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(picture_blend, (std::vector<int32_t>{0, 1, 1, 1}));
}

TEST_F(PictureListTest, ScriptClasses) {
    run("cat = PictureCatalogue(); cat:add(4, 'p_open', 1, 10, false); cat:add(8, 'p_two', 3, 10, true); "
        "f = AvailabilityFilter(); l.tiles_per_row = 2; "
        "l:load_entries(cat, 0, f, {level = 3, allowance = 0})");
    EXPECT_EQ(list_->item_count(), 2);
    run("assert(l:selected_entry() == nil); l.selected = 1; e = l:selected_entry(); "
        "assert(e.available and e.definition.id == 4 and e.definition.picture == 'p_open'); "
        "assert(l:move(1, true)); assert(l:selected_entry().available == false); "
        "a = l.entries; assert(a.length == 2 and a:get(2).definition.id == 8); "
        "b = PictureEntryArray(); b:append(a:get(1)); assert(b.length == 1); "
        "a = nil; b = nil; e = nil; collectgarbage(); collectgarbage()");
    EXPECT_EQ(pictures_.refs("p_open"), 1);
    EXPECT_NE(run_error("l:load_entries(cat, 0, f, {level = 3})").find("allowance"), std::string::npos);
    EXPECT_NE(run_error("l:load_entries(5, 0, f, {level = 3, allowance = 0})").find("PictureCatalogue"),
              std::string::npos);
    // The list keeps the catalogue its entries point into, even when the script drops it.
    run("cat = nil; collectgarbage(); collectgarbage(); assert(l.entries:get(1).definition.id == 4)");
    EXPECT_GE(list_->catalogue_ref, 0);
    list_->dispose();
    EXPECT_EQ(list_->catalogue_ref, -1);
}

}  // namespace
