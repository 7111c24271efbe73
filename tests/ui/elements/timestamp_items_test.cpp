// The timestamp and rating rows: the age of a stored local time, rows without pictures, rating
// pips and the script classes.
#include <gtest/gtest.h>

#include "host/os/time.h"
#include "ui/controls/ui_data_panel.h"
#include "tests/ui/elements/team_fixture.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/elements/timestamp_items.h"
#include "ui/widgets/ui_item_list.h"

namespace {

// The local calendar time `seconds_ago` before now.
UiCalendarTime local_time_ago(int64_t now, int64_t seconds_ago) {
    // Goes from UTC seconds to file time, to local file time, to separate calendar fields, because
    // the age function under test takes a local calendar time.
    int64_t local = 0;
    // EXPECT is used because the fatal ASSERT forms work only in functions returning void.
    EXPECT_TRUE(host::file_time_utc_to_local(host::unix_seconds_to_file_time(now - seconds_ago), &local));
    host::SystemTime st{};
    EXPECT_TRUE(host::file_time_to_system_time(local, &st));
    // Filled by position: the day of the week stands between month and day.
    return {st.year, st.month, st.day_of_week, st.day, st.hour, st.minute, st.second, st.milliseconds};
}

TEST(TimestampAge, HoursUnderTwoDaysThenDaysAndHours) {
    // Read once and passed to both the builder and the age function, so the ages can be compared
    // exactly however long the test runs.
    const int64_t now = host::file_time_to_unix_seconds(host::file_time_now());
    struct Case {
        int64_t seconds_ago;
        const char* text;
    };
    // The switch comes at 172800 seconds: one second less still reads 47h, and exactly that reads
    // 2d 0h. Hours are cut, not rounded, so 3599 seconds give 0h, and 49 hours split into 2 days
    // and 1 hour.
    const Case cases[] = {{47 * 3600, "47h"}, {49 * 3600, "2d 1h"}, {2 * 86400 - 1, "47h"}, {2 * 86400, "2d 0h"},
                          {0, "0h"},          {3599, "0h"}};
    for (const Case& c : cases) {
        const int64_t age = ui_age_of_local_time(local_time_ago(now, c.seconds_ago), now);
        EXPECT_EQ(age, c.seconds_ago);
        char text[64];
        ui_age_text(age, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.seconds_ago;
    }
    // Month and day 0 are no calendar date; the age is then 0 instead of an error.
    UiCalendarTime invalid{};
    EXPECT_EQ(ui_age_of_local_time(invalid, now), 0);
}

// Draws rows straight into a draw list of its own and counts the elements, with a texture service
// that holds pictures back until make_ready().
class TimestampItemsTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        env_.set(kEnvTextureService, &textures_);
        list_ = std::make_unique<DrawList2D>(64, 0);
        // Gives the fill piece a corner of its own at (0.5, 0.5), which fill_pieces() looks for.
        context_.atlas[kPipFill] = UiAtlasRect{0.5f, 0.5f, 0.75f, 0.75f};
    }
    UiItemRow row() { return UiItemRow{nullptr, list_.get(), &context_, 0, 0, 600, 80, 1.0f, 1.0f, 44.0f}; }
    // Elements drawn with the fill piece's UV rectangle.
    int32_t fill_pieces() const {
        int32_t n = 0;
        for (int32_t i = 0; i < list_->element_count(); ++i) {
            const DrawElement2D& e = list_->element(i);
            // Starts at the top of the UV range so that the minimum over the vertices finds the
            // rectangle's corner whatever their order. The exact comparison below works because
            // 0.5 has an exact float value.
            float u = 1, v = 1;
            for (int32_t k = 0; k < e.vertex_count; ++k) {
                u = std::min(u, e.vertices[k].u);
                v = std::min(v, e.vertices[k].v);
            }
            n += u == 0.5f && v == 0.5f;
        }
        return n;
    }
    FakeTextures textures_;
    std::unique_ptr<DrawList2D> list_;
};

TEST_F(TimestampItemsTest, RatingFillsItsPipsAndHidingDropsPipsAndBar) {
    run("r = UiRatingItem(env) r.rating = 3 r.bar_label = 'Form' r.bar_fraction = 0.5 r:set_image('face')");
    auto* item = object<UiRatingItem>("r", g_ui_rating_item_class);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text_indent, 85.0f);
    // False means the row is still waiting for its picture. A row that never had a picture returns
    // true instead, as the next test shows.
    EXPECT_FALSE(item->draw(row(), false));  // the picture is not ready yet
    textures_.make_ready();
    ASSERT_TRUE(item->draw(row(), false));
    EXPECT_EQ(fill_pieces(), 3);
    const int32_t with_pips = list_->element_count();
    // 1 picture, 5 x (background + overlay) + 3 fills, 2 bar rectangles.
    EXPECT_EQ(with_pips, 1 + 10 + 3 + 2);

    // Drawing appends, so the list is emptied before the elements are counted again.
    list_->clear();
    run("r:set_hide_rating(true)");
    ASSERT_TRUE(item->draw(row(), false));
    EXPECT_EQ(list_->element_count(), 1);
    EXPECT_EQ(fill_pieces(), 0);

    // A second picture gives the first back.
    run("r:set_image('other')");
    EXPECT_EQ(textures_.live(), 1);
    // Clearing the global frees nothing until Lua collects, so collect() must come before the
    // count. After that, item points at a destroyed object.
    run("r = nil");
    collect();
    EXPECT_EQ(textures_.live(), 0);
}

TEST_F(TimestampItemsTest, RowsWithoutAPictureDrawNothing) {
    run("t = UiTimestampItem(env) r = UiRatingItem(env)");
    for (const char* name : {"t", "r"}) {
        // Leaves the item on the Lua stack, where -1 finds it. After the pop the global still
        // keeps it alive.
        run(std::string("return ") + name, 1);
        // Asking for the base class works for both kinds of row, so one loop covers them.
        auto* item = static_cast<UiListItem*>(LuaBinding::test_native(L, &g_ui_list_item_class.descriptor, -1));
        lua_pop(L, 1);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_TRUE(item->draw(row(), true)) << name;
        EXPECT_EQ(list_->element_count(), 0) << name;
    }
}

TEST_F(TimestampItemsTest, TimestampMembersAndDraw) {
    run("t = UiTimestampItem(env) t.detail_text = 'Saved' t.show_label = true t.label_a = 'tag' "
        "t.extra_value = 2.5 t.scale_by_ui = true t.enabled = false t:set_image('slot')");
    auto* item = object<UiTimestampItem>("t", g_ui_timestamp_item_class);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->detail_text->c_str(), "Saved");
    EXPECT_EQ(item->show_label, 1);
    EXPECT_EQ(item->scale_by_ui, 1);
    EXPECT_EQ(item->extra_value, 2.5f);
    EXPECT_EQ(item->enabled, 0);  // the base's members come along
    EXPECT_TRUE(truth("t.timestamp ~= nil and t.label_b == ''"));
    // The stored time starts as now.
    const int64_t now = host::file_time_to_unix_seconds(host::file_time_now());
    // Allows two seconds, because the item took its time earlier than this reading of the clock.
    EXPECT_LE(std::llabs(static_cast<long long>(ui_age_of_local_time(item->timestamp, now))), 2);
    textures_.make_ready();
    EXPECT_TRUE(item->draw(row(), false));
    EXPECT_EQ(list_->element_count(), 1);  // the picture; texts go to the text batch
    EXPECT_NE(run_error("UiTimestampItem(1)").find("ServiceEnvironment"), std::string::npos);
    run("t = nil");
}

}  // namespace
