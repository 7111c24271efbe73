// The notice banner's queue and its slide and fade flow on the frame clock, the parts its painters
// split titles into, and the name banner that tracks an object's name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_name_banner.h"
#include "ui/widgets/ui_notice_banner.h"
#include "vector/draw_list_2d.h"

namespace {

// The clock step of the tests: a slide of 0.2 s takes four frames.
constexpr float kFrame = 0.05f;
// Must match the width of 400 given to set_layout in both fixtures, since the expected offsets are
// built from it.
constexpr float kWidth = 400.0f;

// Pushing a notice only queues it; update() does the rest, starting the front notice and moving
// the banner through its states. The tests therefore step the clock by kFrame and compare states,
// offsets and the queue.
class NoticeBannerTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        run("banner = UiNoticeBanner(env); banner:set_layout(0, 0, 0, 0, 0, 400, 0, 80)");
        banner_ = object<UiNoticeBanner>("banner", g_ui_notice_banner_class);
        ASSERT_NE(banner_, nullptr);
    }
    void TearDown() override {
        run("banner:dispose(); banner = nil");
        WidgetFixture::TearDown();
    }
    // Updates frame by frame until the banner is idle with an empty queue (or the time runs out),
    // returning every state it entered in order.
    std::vector<int> run_until_idle(UiNoticeBanner& b, float limit = 30.0f) {
        std::vector<int> states;
        int last = b.state;
        for (float t = 0.0f; t < limit; t += kFrame) {
            b.update(kFrame);
            // Logs changes only, so the state the banner was in at the call is not in the result,
            // and two changes within one update would show as one entry.
            if (b.state != last) states.push_back(last = b.state);
            // Idle alone is not the end: with the slide transition the banner passes through idle
            // between two notices.
            if (b.state == kNoticeIdle && b.notices.empty()) break;
        }
        return states;
    }
    void draw(UiNode& node) {
        ScissorStack scissor;
        node.invalidate();
        node.draw_content(&context_, &scissor, nullptr);
    }
    // Titles in queue order; the notice on show, if there is one, comes first.
    std::vector<std::string> queue_titles() const {
        std::vector<std::string> out;
        for (const UiNotice& n : banner_->notices) out.emplace_back(n.title->c_str());
        return out;
    }
    UiNoticeBanner* banner_ = nullptr;
};

TEST_F(NoticeBannerTest, SlideTransitionShowsEachNoticeInTurn) {
    run("for i = 1, 3 do banner:push(0, 'n' .. i, 'body', 1.0, UiNoticeKind.text) end");
    EXPECT_EQ(banner_->state, kNoticeIdle) << "push starts nothing by itself";
    banner_->update(kFrame);
    ASSERT_EQ(banner_->state, kNoticeSlidingIn);
    EXPECT_EQ(banner_->notices[0].started, 1);
    // Quadratic ease-out over 0.2 s: after 0.1 s three quarters of the width, toward negative x.
    banner_->update(kFrame);
    banner_->update(kFrame);
    // Half of the 0.2 s has passed, so the ease gives 1 - (1 - 0.5)^2 = 0.75, or -300 of 400. The
    // update that started the slide added no time to it, which is why two more frames make 0.1 s.
    EXPECT_NEAR(banner_->x_offset, -0.75f * kWidth, 1e-3);
    const std::vector<int> rest = run_until_idle(*banner_);
    // Begins with showing because the banner was already sliding in at the call. Each of the three
    // notices slides out to idle before the next one slides in.
    const std::vector<int> expected{kNoticeShowing, kNoticeSlidingOut, kNoticeIdle,      kNoticeSlidingIn,
                                    kNoticeShowing, kNoticeSlidingOut, kNoticeIdle,      kNoticeSlidingIn,
                                    kNoticeShowing, kNoticeSlidingOut, kNoticeIdle};
    EXPECT_EQ(rest, expected);
    EXPECT_FLOAT_EQ(banner_->x_offset, 0.0f);
}

TEST_F(NoticeBannerTest, FadeTransitionSlidesOnceAndCrossFades) {
    // The two literals join into one line of Lua, so the space after slide_right is needed to part
    // the statements.
    run("banner.transition = UiNoticeTransition.fade; banner.side = UiNoticeSide.slide_right "
        "for i = 1, 3 do banner:push(0, 'n' .. i, '', 0.5, UiNoticeKind.text) end");
    std::vector<std::string> seen;
    std::vector<int> states;
    int last = banner_->state;
    // The bound of 400 frames, or 20 s, makes a banner that never gets idle fail the test instead
    // of hanging it.
    for (int i = 0; i < 400 && !(banner_->state == kNoticeIdle && banner_->notices.empty()); ++i) {
        banner_->update(kFrame);
        if (banner_->state == last) continue;
        states.push_back(last = banner_->state);
        // The banner reaches showing once more after its last notice has left the queue; "-"
        // records that pass.
        if (last == kNoticeShowing) seen.emplace_back(banner_->notices.empty() ? "-" : banner_->notices[0].title->c_str());
        if (last == kNoticeShowing && !banner_->notices.empty()) {
            EXPECT_FLOAT_EQ(banner_->x_offset, kWidth) << "slide_right shows one width toward positive x";
            EXPECT_FLOAT_EQ(banner_->fade_level, 1.0f);
        }
    }
    // Only the first entry and the last exit slide. Three notices give three fades out and in, the
    // last of them to an empty banner, which then slides away.
    const std::vector<int> expected{kNoticeSlidingIn, kNoticeShowing,  kNoticeFadingOut, kNoticeFadingIn,
                                    kNoticeShowing,   kNoticeFadingOut, kNoticeFadingIn,  kNoticeShowing,
                                    kNoticeFadingOut, kNoticeFadingIn,  kNoticeShowing,   kNoticeSlidingOut,
                                    kNoticeIdle};
    EXPECT_EQ(states, expected);
    EXPECT_EQ(seen, (std::vector<std::string>{"n1", "n2", "n3", "-"}));
}

TEST_F(NoticeBannerTest, PersistentNoticesGiveWayToANewOne) {
    // On an empty queue nothing is removed.
    run("banner:push(0, 'p1', '', -1.0, UiNoticeKind.text)");
    banner_->update(kFrame);
    // A persistent notice never lets the banner go idle, so the limit ends this run: ten frames,
    // enough for the slide in.
    run_until_idle(*banner_, 0.5f);
    ASSERT_EQ(banner_->state, kNoticeShowing);
    run("banner:push(0, 'timed', '', 5.0, UiNoticeKind.text); banner:push(0, 'p2', '', -1.0, UiNoticeKind.text)");
    EXPECT_EQ(queue_titles(), (std::vector<std::string>{"timed", "p2"})) << "the one on show went too";
    run("banner:push(0, 'p3', '', -1.0, UiNoticeKind.text)");
    EXPECT_EQ(queue_titles(), (std::vector<std::string>{"timed", "p3"}));
    run("banner:push(0, 'p4', '', -1.0001, UiNoticeKind.text)");
    // A push clears persistent notices only when it is persistent itself. p4, with -1.0001, is
    // not, so p3 stays beside it.
    EXPECT_EQ(queue_titles().size(), 3u) << "only exactly -1.0 is persistent";
    run("banner:remove_persistent()");
    // p3 goes and p4 stays, by the same exact comparison with -1.0.
    EXPECT_EQ(queue_titles(), (std::vector<std::string>{"timed", "p4"}));
}

TEST_F(NoticeBannerTest, DurationsOfZeroOrLessNeverExpire) {
    for (float duration : {0.0f, -0.5f, -1.0f}) {
        banner_->push_notice(0, "stay", "", duration, kNoticeText);
        // 400 frames are 20 s, far longer than the slide, so a notice with a time limit of zero
        // would be long gone.
        for (int i = 0; i < 400; ++i) banner_->update(kFrame);
        EXPECT_EQ(banner_->state, kNoticeShowing) << duration;
        ASSERT_EQ(banner_->notices.size(), 1u) << duration;
        // pop_front leaves the banner showing; with the queue empty and both tweens done it leaves.
        banner_->pop_front();
        EXPECT_EQ(banner_->state, kNoticeShowing);
        banner_->update(kFrame);
        EXPECT_EQ(banner_->state, kNoticeSlidingOut) << duration;
        // All durations share one banner, so it has to be idle again before the next push.
        run_until_idle(*banner_);
        EXPECT_EQ(banner_->state, kNoticeIdle);
    }
}

TEST_F(NoticeBannerTest, ReplaceAndDismissAll) {
    run("banner:replace_current(0, 'x', 'y', 1.0)");  // nothing on an empty queue
    EXPECT_TRUE(banner_->notices.empty());
    run("banner:push(3, 'a', 'b', 2.0, UiNoticeKind.words); banner:push(0, 'c', '', 2.0, UiNoticeKind.text)");
    run("banner:dismiss_all()");
    EXPECT_TRUE(banner_->notices.empty()) << "an idle banner empties its queue";
    run("banner:push(3, 'a', 'b', 2.0, UiNoticeKind.words); banner:push(0, 'c', '', 2.0, UiNoticeKind.text)");
    // Half a second: the slide in is over, and the 2 s of the notice are not.
    for (int i = 0; i < 10; ++i) banner_->update(kFrame);
    // Set by hand so that the 0 expected after replace_current can only come from a reset.
    banner_->notices[0].elapsed = 1.5f;
    run("banner:replace_current(7, 'new', 'body', 4.0)");
    // The reference holds because replace_current works in place; it is not read after
    // dismiss_all, which changes the queue.
    const UiNotice& n = banner_->notices[0];
    EXPECT_STREQ(n.title->c_str(), "new");
    EXPECT_STREQ(n.body->c_str(), "body");
    EXPECT_EQ(n.tag, 7);
    EXPECT_EQ(n.duration, 4.0f);
    EXPECT_EQ(n.elapsed, 0.0f);
    EXPECT_EQ(n.kind, kNoticeWords) << "kind and started stay";
    EXPECT_EQ(n.started, 1);
    run("banner:dismiss_all()");
    EXPECT_EQ(banner_->state, kNoticeSlidingOut) << "a showing banner slides out at once";
    // Long enough for the slide out and the start of the next notice, but shorter than the 2 s
    // that 'c' stays.
    run_until_idle(*banner_, 0.5f);
    EXPECT_EQ(queue_titles(), (std::vector<std::string>{"c"})) << "the waiting notice follows";
}

TEST_F(NoticeBannerTest, ScriptMembersAndErrors) {
    EXPECT_TRUE(truth("banner.text_inset == 115 and banner.text_offset_y == 10 and banner.layout_value_a == 50 "
                      "and banner.layout_value_b == 40 and banner.side == UiNoticeSide.slide_left "
                      "and banner.transition == UiNoticeTransition.slide"));
    // The icon tags sit in the class table, keyed by the band names, in the order painters try them.
    EXPECT_TRUE(truth("UiNoticeBanner.icon_tags.band_special:sub(1, 1) == '<' and #UiNoticeBanner.icon_tags.band_special == 6 "
                      "and #UiNoticeBanner.icon_tags.band_high == 7 and #UiNoticeBanner.icon_tags.band_mid == 7 "
                      "and #UiNoticeBanner.icon_tags.band_low == 6"));
    // A tag's place in kNoticeIconTags is also the index of its icon rectangle, so the order of
    // that table must not change on its own.
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(UiNoticeBanner::icon_rect_index(kNoticeIconTags[i]), i);
    EXPECT_EQ(UiNoticeBanner::icon_rect_index("<other>"), 4) << "the default rectangle";
    run_error("banner:push(0, 'a', 'b', 'long', UiNoticeKind.text)");
    run_error("banner.side = 2");
    // Confirms that the push refused for its bad duration left no notice behind.
    EXPECT_TRUE(banner_->notices.empty());
}

TEST(SplitName, PartsBetweenDelimiters) {
    // Empty parts at the start or in the middle are kept, but one after the last delimiter is
    // dropped. So "," gives the single empty part before it, and an empty text gives none.
    const struct {
        const char* text;
        std::vector<std::string> parts;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a,,b", {"a", "", "b"}},
        {"a,b,", {"a", "b"}},
        {",a", {"", "a"}},
        {",", {""}},
    };
    for (const auto& c : cases) {
        std::vector<NameHandle*> out;
        split_name(c.text, ',', out);
        std::vector<std::string> got;
        for (NameHandle* n : out) got.emplace_back(n->c_str());
        EXPECT_EQ(got, c.parts) << '"' << c.text << '"';
        // The handles put into out belong to the caller, who has to release them.
        release_names(out);
    }
    std::vector<NameHandle*> out;
    // The first part is longer than the 260 characters kept. The scan still has to run on to the
    // comma, or the rest of the x's would come back as a second part. The temporary string lives
    // until the call returns.
    split_name((std::string(300, 'x') + ",y").c_str(), ',', out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(std::string(out[0]->c_str()).size(), 260u) << "parts are cut, the next one still follows";
    release_names(out);
}

TEST_F(NoticeBannerTest, PaintersKeepToTheirLimits) {
    // Twelve special markers: ten markers, each with its inner mark, and nothing else.
    run("banner:push(0, '*,*,*,*,*,*,*,*,*,*,*,*', '', 0, UiNoticeKind.markers)");
    // One update takes the banner out of idle, where nothing is drawn. With a duration of 0 the
    // notice then stays until it is popped.
    banner_->update(kFrame);
    draw(*banner_);
    EXPECT_EQ(banner_->draw_list->element_count(), 1 + 2 * kNoticeMaxMarkers) << "background, then the markers";
    // A summary of two parts draws like one of six with four empty parts.
    run("banner:pop_front(); banner:push(0, 'a,b', '', 0, UiNoticeKind.summary)");
    // No update is needed after the swap: pop_front leaves the state alone, and the painter takes
    // the notice now at the front.
    draw(*banner_);
    const int32_t short_summary = banner_->draw_list->element_count();
    run("banner:pop_front(); banner:push(0, 'a,b,,,,', '', 0, UiNoticeKind.summary)");
    draw(*banner_);
    EXPECT_EQ(banner_->draw_list->element_count(), short_summary);
    // A first word wider than the space between the bounds draws nothing.
    run("banner:pop_front(); banner:push(0, string.rep('w', 60) .. ' b', '', 0, UiNoticeKind.words)");
    draw(*banner_);
    EXPECT_EQ(banner_->draw_list->element_count(), 1) << "only the background";
    // Nothing at all while idle.
    run("banner:pop_front()");
    // Forced by hand, since popping the last notice does not itself make the banner idle.
    banner_->state = kNoticeIdle;
    draw(*banner_);
    EXPECT_EQ(banner_->draw_list->element_count(), 0);
}

// ---- name banner

class NameBannerTest : public NoticeBannerTest {
protected:
    void SetUp() override {
        NoticeBannerTest::SetUp();
        // The base fixture's banner exists as well, but frames() updates only names_. TearDown
        // undoes the two in reverse order.
        run("names = UiNameBanner(env); names:set_layout(0, 0, 0, 0, 0, 400, 0, 80)");
        names_ = object<UiNameBanner>("names", g_ui_name_banner_class);
        ASSERT_NE(names_, nullptr);
    }
    void TearDown() override {
        run("names:dispose(); names = nil");
        NoticeBannerTest::TearDown();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) names_->update(kFrame);
    }
    UiNameBanner* names_ = nullptr;
};

TEST_F(NameBannerTest, TrackedNameSlidesInAndOutAfterItsTime) {
    run("names:track({name = 'Bowler'})");
    EXPECT_TRUE(truth("names.active"));
    EXPECT_EQ(names_->state, kNoticeIdle) << "track itself starts nothing";
    frames(1);
    EXPECT_EQ(names_->state, kNoticeSlidingIn);
    // Four frames finish the slide and the fifth is a margin, so the full width is reached when
    // the offset is checked.
    frames(5);
    ASSERT_EQ(names_->state, kNoticeShowing);
    EXPECT_FLOAT_EQ(names_->x_offset, -kWidth);
    ASSERT_NE(names_->tracked, nullptr);
    EXPECT_STREQ(names_->tracked->c_str(), "Bowler");
    // The waits stop near 9.5 s and then near 10.5 s, on either side of the 10 s limit. The cast
    // may drop a frame, which the half second of margin absorbs.
    frames(static_cast<int>(9.5f / kFrame));
    EXPECT_EQ(names_->state, kNoticeShowing);
    frames(static_cast<int>(1.0f / kFrame));
    EXPECT_NE(names_->state, kNoticeShowing) << "10 s on show";
    // The name is given up as soon as the banner starts to leave, not when it has reached idle.
    EXPECT_FALSE(truth("names.active"));
    EXPECT_EQ(names_->tracked, nullptr);
    frames(10);
    EXPECT_EQ(names_->state, kNoticeIdle);
    EXPECT_FLOAT_EQ(names_->x_offset, 0.0f);
}

TEST_F(NameBannerTest, StopTrackingAndZeroShowTime) {
    // Set before track so that the limit is already off when the name appears. The 60 s that
    // follow are six times the usual 10 s.
    names_->show_time = 0.0f;
    run("names:track({name = 'Keeper'})");
    frames(static_cast<int>(60.0f / kFrame));
    EXPECT_EQ(names_->state, kNoticeShowing) << "show_time 0 never expires";
    run("names:stop_tracking()");
    frames(20);
    EXPECT_EQ(names_->state, kNoticeShowing) << "stop_tracking leaves the banner in place";
    EXPECT_FLOAT_EQ(names_->x_offset, -kWidth);
    EXPECT_FALSE(truth("names.active"));
    // A name drawn while tracking, no background piece.
    run("names:track('Umpire')");
    draw(*names_);
    // Text runs are not part of this count: it is 0 although the batch holds one run.
    EXPECT_EQ(names_->draw_list->element_count(), 0);
    ASSERT_NE(names_->draw_list->text_batch, nullptr);
    ASSERT_EQ(names_->draw_list->text_batch->elements().size(), 1u);
    const TextRenderBatch::Element& e = names_->draw_list->text_batch->elements()[0];
    EXPECT_EQ(e.text, "Umpire");
    EXPECT_EQ(e.colour[0], 138) << "style 138";
    // Right-aligned at text_inset, measured in slot 3, raised by text_offset_y below the top.
    EXPECT_NEAR(e.x * 1920.0f, names_->absolute_x() + 115.0f - context_.measure_text("Umpire", 3, 1.0f), 1e-3);
    EXPECT_NEAR(e.y * 1080.0f, names_->absolute_y() + 10.0f, 1e-3);
    run("names:stop_tracking()");
    draw(*names_);
    // Runs of an earlier draw may stay in the batch with hidden set, so the flag is checked and
    // not the number of runs.
    for (const auto& r : names_->draw_list->text_batch->elements()) EXPECT_TRUE(r.hidden) << r.text;
    run_error("names:track(5)");
}

TEST_F(NameBannerTest, NoticeMakesTheNameLeaveAndDismissAllEmpties) {
    run("names:track({name = 'Batter'})");
    frames(10);
    ASSERT_EQ(names_->state, kNoticeShowing);
    run("names:push(0, 'four', '', 1.0, UiNoticeKind.text)");
    // A waiting notice makes the name leave before its time is up; one frame is enough to start
    // the slide out.
    frames(1);
    EXPECT_EQ(names_->state, kNoticeSlidingOut) << "dismiss_current while the notice has not started";
    // Pushed during the slide out, so no notice has started when dismiss_all runs. It empties the
    // queue and lets the slide go on, whereas dismissing a notice on show leaves the waiting ones
    // to follow.
    run("names:push(0, 'six', '', 1.0, UiNoticeKind.text); names:push(0, 'out', '', 1.0, UiNoticeKind.text)");
    run("names:dismiss_all()");
    EXPECT_TRUE(names_->notices.empty()) << "waiting notices go too";
    EXPECT_EQ(names_->state, kNoticeSlidingOut);
}

}  // namespace
