// The header card lists: the shared header's picture replacement, the details rows (age, labels,
// formats, bands), the star card's filled stars and the meter card's segments and fill.
#include "ui/controls/card_lists.h"
#include "ui/controls/ui_data_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/text_table.h"
#include "tests/support/text_table_file.h"
#include "tests/ui/widgets/widget_fixture.h"

namespace {

// Logs acquires and releases in order.
class LoggingTextures final : public NamedResourceService {
public:
    // Each call is logged, also for a name that was acquired before, so loading the same picture
    // twice leaves two entries. The shared log with release is what lets a test compare the order
    // of the two.
    NamedResourceHandle* acquire(const char* name) override {
        log.push_back(std::string("acquire:") + name);
        auto& t = made[name];
        // A texture is made once per name; later acquires find it in the map and only raise its
        // count.
        if (!t) {
            t = std::make_unique<TestTexture>();
            t->name = name;
            t->owner = this;
            t->loaded = true;
        }
        ++t->references;
        return t.get();
    }
    // Only the count goes down. The texture stays in the map at 0 references, so a test can still
    // read its count after the last release.
    void release(NamedResourceHandle* h) override {
        log.push_back("release:" + h->name);
        --h->references;
    }
    std::vector<std::string> log;
    std::map<std::string, std::unique_ptr<TestTexture>> made;
};

NameHandle* name(const char* s) { return StringPool::instance().intern(s); }

class CardListTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        // The service is a fixture member, and members are destroyed after TearDown, so it is
        // still there when the nodes are released.
        env_.set(kEnvTextureService, &textures_);
        namespace k = details_keys;
        // Labels 1 and 3 get no entry, and the tests check no text for those rows. The entry
        // "season" is an argument and not a label: the key is looked up first and its text
        // "summer" then goes into the two formats.
        const std::string table = text_table_file({{k::kLabels[0], "Home"},
                                                   {k::kLabels[2], "Score"},
                                                   {k::kLabels[4], "Venue"},
                                                   {k::kFormat3, "Score in %s"},
                                                   {k::kFormat5, "%s venue"},
                                                   {"season", "summer"}});
        ASSERT_TRUE(TextTable::load_bytes(table.data(), int64_t(table.size()), false));
    }
    // Builds a node of 800 x 400 and leaves its one reference to nodes_, so a test must not
    // release the result itself. The width of 800 is also what the band check looks for.
    template <typename T>
    T* make() {
        T* n = new T(&env_);
        n->set_width(0, 800);
        n->set_height(0, 400);
        nodes_.push_back(n);
        return n;
    }
    // The nodes go first, while the environment and the text table they were built with still
    // exist.
    void TearDown() override {
        for (UiNode* n : nodes_) n->release();
        WidgetFixture::TearDown();
        TextTable::unload();
    }
    // Drops its own three references right after the call, so the list has to hold the names it
    // goes on showing.
    void header(UiHeaderList* l, const char* image) {
        NameHandle *a = name("Title"), *b = name("Text"), *c = name(image);
        l->set_header(a, b, c);
        name_release(a);
        name_release(b);
        name_release(c);
    }
    // Invalidates first, because the tests write fields such as rating and meter_cap directly and
    // the drawing must be rebuilt to show them.
    void draw(UiNode* n) {
        n->invalidate();
        n->draw_content(&context_, &scissor_, nullptr);
    }
    // One owned reference per node, given back in TearDown.
    std::vector<UiNode*> nodes_;
    LoggingTextures textures_;
    ScissorStack scissor_;
};

// Hours alone are used below 48 hours, then days with the remaining hours: 49 hours is 2 x 24 + 1
// and reads "2d 1h". Parts of an hour are dropped, so 3599 seconds reads "0h", and a negative age
// also reads "0h".
TEST(CardTexts, AgeTextsAndTheOneArgumentFormat) {
    struct {
        int64_t age;
        const char* want;
    } ages[] = {{47 * 3600, "47h"}, {49 * 3600, "2d 1h"}, {48 * 3600, "2d 0h"}, {3599, "0h"}, {10 * 86400 + 7200, "10d 2h"},
                {-7200, "0h"}};
    for (const auto& a : ages) {
        char text[48];
        ui_age_text(a.age, text, sizeof text);
        EXPECT_STREQ(text, a.want) << a.age;
    }
    EXPECT_EQ(ui_format_one("Round: %s", "final"), "Round: final");
    // The format is treated as plain text with one gap: "%d", "%n" and the second "%s" must come
    // out as they went in, since there is only one argument to fill them from.
    EXPECT_EQ(ui_format_one("%d %s %n %s", "x"), "%d x %n %s") << "only the first %s is filled, nothing else is read";
    EXPECT_EQ(ui_format_one("plain", "x"), "plain");
    // A result that is too long is cut and not refused: 400 characters go in and 260 remain.
    EXPECT_EQ(ui_format_one("%s", std::string(400, 'a').c_str()).size(), 260u);

    // A local calendar time 47 hours back measures 47 hours.
    const int64_t now = host::file_time_to_unix_seconds(host::file_time_now());
    int64_t local = 0;
    // The stamp is built as a local calendar time, so ui_age_seconds has to undo the shift to
    // local time. Without that step the age would be off by the zone's distance from UTC.
    ASSERT_TRUE(host::file_time_utc_to_local(host::unix_seconds_to_file_time(now - 47 * 3600), &local));
    host::SystemTime st{};
    ASSERT_TRUE(host::file_time_to_system_time(local, &st));
    EXPECT_EQ(ui_age_seconds(st, now), 47 * 3600);
}

// The order in the log is the point: the old picture is given back before the new one is acquired,
// even when both have the same name. The count then ends at 1, where a missing release would leave
// 2.
TEST_F(CardListTest, SameImageNameIsReleasedBeforeItIsLoadedAgain) {
    auto* l = make<UiStarCardList>();
    header(l, "pic");
    header(l, "pic");
    EXPECT_EQ(textures_.log, (std::vector<std::string>{"acquire:pic", "release:pic", "acquire:pic"}));
    EXPECT_EQ(textures_.made["pic"]->references, 1);
    EXPECT_STREQ(l->header_title->c_str(), "Title");

    env_.set(kEnvTextureService, nullptr);
    auto* bare = make<UiMeterCardList>();
    NameHandle* n = name("pic");
    // One handle serves as title, text and picture name, so the text checked below is "pic" as
    // well. The false result concerns the picture only; the texts are still taken over.
    EXPECT_FALSE(bare->set_header(n, n, n)) << "without a texture service no picture is kept";
    name_release(n);
    EXPECT_EQ(bare->image, nullptr);
    EXPECT_STREQ(bare->header_text->c_str(), "pic");
}

// The boolean decides the number of rows: false gives six, the last one holding the age, and true
// gives five without it. The time now is passed in, so the age does not depend on how long the
// test runs.
TEST_F(CardListTest, DetailsRowsAgeAndFormats) {
    auto* l = make<UiTimestampList>();
    NameHandle* texts[5] = {name("a"), name("b"), name("c"), name("d"), name("")};
    NameHandle* empty = name("");
    NameHandle* key = name("season");
    const int64_t now = host::file_time_to_unix_seconds(host::file_time_now());
    int64_t local = 0;
    host::file_time_utc_to_local(host::unix_seconds_to_file_time(now - 49 * 3600), &local);
    host::SystemTime st{};
    host::file_time_to_system_time(local, &st);

    // The stamp lies 49 hours back, which makes the sixth row "2d 1h". With the empty key, rows 2
    // and 4 fall back to the labels 2 and 4 of the table.
    l->set_details(texts, st, false, empty, now);
    ASSERT_EQ(l->rows.count, 6);
    EXPECT_STREQ(l->rows.entry(2).name_a->c_str(), "Score") << "an empty format key: the plain label";
    EXPECT_STREQ(l->rows.entry(4).name_a->c_str(), "Venue");
    EXPECT_STREQ(l->rows.entry(5).name_b->c_str(), "2d 1h");
    EXPECT_STREQ(l->rows.entry(1).name_b->c_str(), "b");

    // The key "season" becomes "summer" and fills both formats: "Score in %s" gives "Score in
    // summer" and "%s venue" gives "summer venue". Row 0 has no format and keeps its label.
    l->set_details(texts, st, true, key, now);
    ASSERT_EQ(l->rows.count, 5) << "the second call replaces every row";
    EXPECT_STREQ(l->rows.entry(2).name_a->c_str(), "Score in summer");
    EXPECT_STREQ(l->rows.entry(4).name_a->c_str(), "summer venue");
    EXPECT_STREQ(l->rows.entry(0).name_a->c_str(), "Home");

    header(l, "pic");
    textures_.made["pic"]->loaded = true;
    // The sprite's first two numbers, 0.25 and 0.5, must come back as the texture coordinates of a
    // band's first vertex.
    context_.atlas[kDetailsBandSprite] = {0.25f, 0.5f, 0.75f, 0.625f};
    draw(l);
    // Bands on rows 0, 2 and 4: quads the table's width, a row step apart.
    std::vector<float> bands;
    const DrawList2D& dl = *l->draw_list;
    for (int32_t i = 0; i < dl.element_count(); ++i) {
        const ElementBox b = element_box(dl, i);
        // Bands are picked out by width: quads that are not exactly as wide as the node, such as
        // the picture, are passed over.
        if (b.x1 - b.x0 != 800.0f) continue;
        bands.push_back(b.y0);
        EXPECT_FLOAT_EQ(dl.element(i).vertices[0].u, 0.25f) << "the band piece's texture coordinates";
        EXPECT_FLOAT_EQ(dl.element(i).vertices[0].v, 0.5f);
    }
    EXPECT_EQ(bands, (std::vector<float>{kDetailsTableTop, kDetailsTableTop + 2 * kDetailsRowStep,
                                         kDetailsTableTop + 4 * kDetailsRowStep}));
    int32_t values = 0;
    // Adds 1 for each visible text that is "a" or "d". A total of 2 means that both values are
    // drawn and neither is drawn twice.
    for (const auto& r : dl.text_batch->elements()) values += !r.hidden && (r.text == "a" || r.text == "d");
    EXPECT_EQ(values, 2);
    EXPECT_TRUE(l->is_cache_valid());

    // Clearing drops the rows and also gives the picture back, which the count of 0 in the service
    // confirms.
    l->clear();
    EXPECT_EQ(l->rows.count, 0);
    EXPECT_EQ(l->image, nullptr);
    EXPECT_EQ(textures_.made["pic"]->references, 0);
    for (NameHandle* t : texts) name_release(t);
    name_release(empty);
    name_release(key);
}

// The star at index i is filled when i is below the rating: 2.5 fills indices 0, 1 and 2, while
// 1.0 fills index 0 alone. Ratings under 0 fill none and those over 5 fill all five. No header is
// set yet, so no picture adds to the count.
TEST_F(CardListTest, StarsFilledBelowTheRating) {
    auto* l = make<UiStarCardList>();
    // Each star is an empty and an overlay piece; a filled one adds a third.
    struct {
        float rating;
        int32_t filled;
    } cases[] = {{2.5f, 3}, {-1.0f, 0}, {0.0f, 0}, {5.0f, 5}, {9.0f, 5}, {1.0f, 1}};
    for (const auto& c : cases) {
        l->rating = c.rating;
        draw(l);
        EXPECT_EQ(l->draw_list->element_count(), 10 + c.filled) << c.rating;
    }
    header(l, "pic");
    // Turning the rating off removes the empty and overlay pieces too, not just the filled ones.
    l->show_rating = 0;
    draw(l);
    EXPECT_EQ(l->draw_list->element_count(), 1) << "only the picture stays";
}

TEST_F(CardListTest, MeterSegmentsFollowCapAndFill) {
    auto* l = make<UiMeterCardList>();
    // Selecting a variant sets the colour ids, so it must come before the style of a filled
    // segment is read from them.
    ui_select_style_variant(l->style_variant, 0);
    const int32_t on = l->style_variant.colour_ids[0];
    EXPECT_FLOAT_EQ(l->meter_width, 480.0f);
    // Counts the pieces that have the filled style or 185, the style of a segment past the fill.
    // When given a vector it also records their styles in drawing order.
    const auto segments = [&](std::vector<int32_t>* styles) {
        int32_t n = 0;
        const DrawList2D& dl = *l->draw_list;
        for (int32_t i = 0; i < dl.element_count(); ++i) {
            const int32_t s = element_style(dl, i);
            if (s == 185 || s == on) {
                ++n;
                if (styles) styles->push_back(s);
            }
        }
        return n;
    };
    // The counts fit a cap that loses its fraction, is reduced to one byte and is then limited to
    // 20: 3.9 gives 3, -1 becomes 255 and so 20, and 256 becomes 0.
    struct {
        float cap;
        int32_t want;
    } caps[] = {{3.0f, 3}, {-1.0f, 20}, {0.0f, 0}, {3.9f, 3}, {255.0f, 20}, {256.0f, 0}};
    for (const auto& c : caps) {
        l->meter_cap = c.cap;
        draw(l);
        EXPECT_EQ(segments(nullptr), c.want) << c.cap;
    }
    l->meter_cap = 4.0f;
    // With a cap of 4 and a fill of 2, the segments at index 0 and 1 take the filled style and the
    // other two take 185.
    l->meter_fill = 2.0f;
    draw(l);
    ASSERT_TRUE(l->is_cache_valid());
    std::vector<int32_t> styles;
    segments(&styles);
    EXPECT_EQ(styles, (std::vector<int32_t>{on, on, 185, 185}));
    // The trailing piece fills the room right of the last segment.
    const DrawList2D& dl = *l->draw_list;
    const ElementBox last = element_box(dl, dl.element_count() - 1);
    EXPECT_EQ(element_style(dl, dl.element_count() - 1), 182);
    EXPECT_FLOAT_EQ(last.x1, kPictureSize + 480.0f - kSegmentTop);

    run("m = UiMeterCardList(env)");
    auto* m = object<UiMeterCardList>("m", g_ui_meter_card_list_class);
    ASSERT_NE(m, nullptr);
    m->set_width(0, 800);
    m->set_height(0, 400);
    // Drawn without a prior invalidation, so that a valid cache exists before the setter runs. The
    // test's draw helper would hide whether set_meter_fill invalidates.
    m->draw_content(&context_, &scissor_, nullptr);
    ASSERT_TRUE(m->is_cache_valid());
    run("m:set_meter_fill(3)");
    EXPECT_TRUE(m->is_cache_valid()) << "the fill shows at the next rebuild";
    EXPECT_FLOAT_EQ(m->meter_fill, 3.0f);
    // The meter card's script form takes the cap as its third argument, ahead of the picture name,
    // and returns whether a picture is kept.
    EXPECT_TRUE(truth("m:set_header('t', 'x', 3, 'pic') == true and m.meter_cap == 3"));
    EXPECT_STREQ(m->header_title->c_str(), "t");
    run("m = nil");
}

TEST_F(CardListTest, ScriptClasses) {
    // Covers the script names of the calls tested natively above. The details call ends with
    // calendar time, flag and format key; a time made by CalendarTime() with a false flag still
    // yields the sixth row.
    run("d = UiTimestampList(env); s = UiStarCardList(env)\n"
        "d.layout_shift = 2; d:set_header('T', 'X', 'pic')\n"
        "d:set_details('1', '2', '3', '4', '5', CalendarTime(), false, '')\n"
        "s:set_header_flagged('T', 'X', 'pic'); s:set_rating(2.5); s.layout_shift = 1");
    auto* d = object<UiTimestampList>("d", g_ui_timestamp_list_class);
    auto* s = object<UiStarCardList>("s", g_ui_star_card_list_class);
    ASSERT_TRUE(d && s);
    EXPECT_EQ(d->rows.count, 6);
    EXPECT_FLOAT_EQ(d->layout_shift, 2.0f);
    EXPECT_EQ(s->content_flag, 1);
    EXPECT_FLOAT_EQ(s->rating, 2.5f);
    // Nil is accepted in place of the calendar time when the flag is true, and the five rows
    // replace the six from the first call.
    run("s:hide_rating(); d:set_details('1', '2', '3', '4', '5', nil, true, 'k')");
    EXPECT_EQ(s->show_rating, 0);
    EXPECT_EQ(d->rows.count, 5);
    EXPECT_NE(run_error("d:set_details('1', '2', '3', '4')"), "");
    EXPECT_NE(run_error("s:set_rating('x')"), "");
    run("d:clear(); d = nil; s = nil");
}

}  // namespace
