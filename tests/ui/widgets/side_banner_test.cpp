// The side banner: which end the emblem takes for each side, the default team name option, the
// emblem's size limit, the held emblem reference and the cached drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/records/match_state.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_side_banner.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/scene/vector_scene.h"

// Lets the fixture hand its C++ MatchState to the script through the class's descriptor.
extern LuaBoundClass g_match_state_class;

namespace {

// Emblems of a fixed pixel size, loaded from the start, counted by name.
class Emblem final : public NamedResourceHandle {
public:
    // Tests can switch the flag after the emblem is handed out, to stand for one still loading.
    bool is_loaded() const override { return loaded; }
    int32_t width() const override { return w; }
    int32_t height() const override { return h; }
    bool loaded = true;
    int32_t w = 64, h = 48;
};
class Emblems final : public NamedResourceService {
public:
    // Makes a new emblem with one reference on each call, even for a name seen before. The width
    // is copied here, so changing the service's width affects later emblems only. The unique_ptr
    // keeps each address steady while the vector grows.
    NamedResourceHandle* acquire(const char* name) override {
        made.push_back(std::make_unique<Emblem>());
        Emblem* e = made.back().get();
        e->name = name;
        e->owner = this;
        e->references = 1;
        e->w = width;
        return e;
    }
    // Only lowers the count. The emblem stays in the list, so a test can still read its count
    // after the banner has given it back.
    void release(NamedResourceHandle* handle) override { --handle->references; }
    // Sums over all emblems of the name, since repeated acquires make separate objects; one
    // acquire and one release give 0.
    int32_t refs(const std::string& name) const {
        int32_t n = 0;
        for (const auto& e : made)
            if (e->name == name) n += e->references;
        return n;
    }
    std::vector<std::unique_ptr<Emblem>> made;
    int32_t width = 64;
};

class SideBannerTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        // Has to be set before the script below makes the banner, which acquires its emblems from
        // this service.
        env_.set(kEnvTextureService, static_cast<NamedResourceService*>(&emblems_));
        // The bar is 100 x 40 pixels.
        context_.atlas[kSideBannerBarSprite] = {0.0f, 0.0f, 100 / 2048.0f, 40 / 2048.0f};
        state_ = std::make_unique<MatchState>();
        // Side 1 has a name of its own. Side 2 has an empty name and no name flag, which is the
        // case the default name option applies to.
        set_team(1, 11, "Northern Stars", 1, 0x00302010u);
        set_team(2, 22, "", 0, 0x00605040u);
        // The script works on the same object the fixture holds, so state_ has to outlive the
        // script's use of it.
        LuaBinding::push_object(L, &g_match_state_class.descriptor, state_.get());
        lua_setglobal(L, "state");
        run("scene = VectorScene(); b = UiSideBanner(env)");
        banner_ = object<UiSideBanner>("b", g_ui_side_banner_class);
        banner_->set_width(0, 600.0f);
        banner_->set_height(0, 40.0f);
        banner_->x_offset = 50.0f;
        banner_->y_offset = 200.0f;
    }
    void TearDown() override {
        // The option is global, so it is reset here even when a test stops early; otherwise it
        // would leak into the next test.
        g_default_team_name.on = false;
        // Clears the script's objects while emblems_ and state_ still exist. Lua finalises an
        // object in one collection and frees its memory in a later one, hence two passes.
        run("b = nil; state = nil; scene = nil; collectgarbage(); collectgarbage()");
        WidgetFixture::TearDown();
    }
    void set_team(int32_t side, int32_t id, const char* name, uint8_t own_name, uint32_t colours) {
        // Sides count from 1, the blocks from 0.
        SideTeamState& t = state_->side_blocks[side - 1].team;
        t.team_id = id;
        // Clearing first and copying at most size - 1 bytes keeps the name terminated and leaves
        // nothing of a longer earlier one.
        std::memset(t.info.name, 0, sizeof t.info.name);
        std::strncpy(t.info.name, name, sizeof t.info.name - 1);
        t.info.name_lock = own_name;
        t.info.word_b = colours;
    }
    void draw() {
        ScissorStack scissor;
        banner_->draw_content(&context_, &scissor, nullptr);
    }
    // The visible text run; an empty name draws none.
    std::string drawn_name() const {
        // The batch may be null when no text was drawn, which counts as an empty name.
        if (!banner_->draw_list->text_batch) return "";
        for (const auto& e : banner_->draw_list->text_batch->elements())
            if (!e.hidden) return e.text;
        return "";
    }
    // Element 0 is the bar and element 1 the emblem, so this is valid only while both are drawn.
    // Callers check the element count first.
    float emblem_left() const { return banner_->draw_list->element(1).vertices[0].x; }

    Emblems emblems_;
    std::unique_ptr<MatchState> state_;
    UiSideBanner* banner_ = nullptr;
};

TEST_F(SideBannerTest, SidesPutTheEmblemAtTheirEndAndNameTheTeam) {
    // Side 1: the emblem centred 116 in from the left end (64 wide: left edge 50 + 116 - 32);
    // side 2 and any other number: 116 in from the right end (50 + 600 - 116 - 32).
    const struct {
        // colour0 is the lowest byte of the team's colour word: 0x00302010 gives 0x10 and
        // 0x00605040 gives 0x40. Side 7 expects exactly what side 2 does.
        int32_t side;
        float left;
        const char* emblem;
        const char* name;
        uint8_t colour0;
    } cases[] = {{1, 134.0f, "team_emblem_11", "Northern Stars", 0x10},
                 {2, 502.0f, "team_emblem_22", "", 0x40},
                 {7, 502.0f, "team_emblem_22", "", 0x40}};
    for (const auto& c : cases) {
        run("b:set_side(scene, state, " + std::to_string(c.side) + ", 2.5)");
        // set_side leaves the cache alone, so without this the second and third cases would show
        // the first one's drawing.
        banner_->invalidate();
        draw();
        ASSERT_EQ(banner_->draw_list->element_count(), 2) << c.side;
        EXPECT_FLOAT_EQ(emblem_left(), c.left) << c.side;
        EXPECT_EQ(banner_->emblem->name, c.emblem);
        EXPECT_EQ(drawn_name(), c.name) << c.side;
        EXPECT_EQ(banner_->team_colour[0], c.colour0);
        EXPECT_FLOAT_EQ(banner_->value, 2.5f);
    }
    // The bar spans the width at its natural height: 600 x 40 from (50, 200).
    const DrawElement2D& bar = banner_->draw_list->element(0);
    // The largest vertex coordinates give the far corner: 50 + 600 = 650 and 200 + 40 = 240.
    float max_x = 0, max_y = 0;
    for (int32_t i = 0; i < bar.vertex_count; ++i) {
        max_x = std::max(max_x, bar.vertices[i].x);
        max_y = std::max(max_y, bar.vertices[i].y);
    }
    EXPECT_FLOAT_EQ(max_x, 650.0f);
    EXPECT_FLOAT_EQ(max_y, 240.0f);
    // Each call gets one argument of the wrong type, and the error has to name the type that was
    // expected.
    EXPECT_NE(run_error("b:set_side(state, state, 1, 0)").find("VectorScene"), std::string::npos);
    EXPECT_NE(run_error("b:set_side(scene, 3, 1, 0)").find("MatchState"), std::string::npos);
}

TEST_F(SideBannerTest, DefaultNameOnlyForTeamsWithoutTheirOwnWhileTheOptionIsOn) {
    g_default_team_name.on = true;
    run("b:set_side(scene, state, 2, 0)");
    // The banner's first draw, so it builds without an invalidate. The later steps read name_b
    // directly, because the cached drawing would still show this name.
    draw();
    EXPECT_EQ(drawn_name(), "Team XI");
    run("b:set_side(scene, state, 1, 0)");
    EXPECT_STREQ(banner_->name_b->c_str(), "Northern Stars") << "a team with its own name keeps it";
    g_default_team_name.on = false;
    run("b:set_side(scene, state, 2, 0)");
    EXPECT_STREQ(banner_->name_b->c_str(), "") << "the option off: the stored (empty) name";
}

TEST_F(SideBannerTest, CachedDrawingWaitsForInvalidateAndWideEmblemsAreClamped) {
    run("b:set_side(scene, state, 1, 0)");
    draw();
    EXPECT_TRUE(banner_->is_cache_valid());
    // Set before the next set_side, because an emblem takes its width when it is acquired.
    emblems_.width = 500;
    run("b:set_side(scene, state, 2, 0)");
    draw();
    EXPECT_EQ(drawn_name(), "Northern Stars") << "set_side alone does not redraw";
    banner_->invalidate();
    draw();
    EXPECT_EQ(drawn_name(), "");
    const DrawElement2D& e = banner_->draw_list->element(1);
    // Vertices 0 and 3 are opposite corners. The 500 pixel width is cut to the limit while the
    // height stays 48, so the emblem is not scaled in proportion.
    EXPECT_FLOAT_EQ(e.vertices[3].x - e.vertices[0].x, kSideBannerEmblemMaxWidth);
    EXPECT_FLOAT_EQ(e.vertices[3].y - e.vertices[0].y, 48.0f);
    // An emblem still loading keeps the cache open.
    emblems_.made.back()->loaded = false;
    // The last emblem made is the one the banner holds. With it not loaded only the bar is drawn,
    // and the cache stays invalid so that a later draw tries again.
    banner_->invalidate();
    draw();
    EXPECT_EQ(banner_->draw_list->element_count(), 1);
    EXPECT_FALSE(banner_->is_cache_valid());
}

TEST_F(SideBannerTest, HoldsOneEmblemReferenceUntilReplacedOrDisposed) {
    run("b:set_side(scene, state, 1, 0)");
    EXPECT_EQ(emblems_.refs("team_emblem_11"), 1);
    // Both counts matter: the old emblem falls to 0 and the new one stands at exactly 1, so
    // nothing is leaked or held twice.
    run("b:set_side(scene, state, 2, 0)");
    EXPECT_EQ(emblems_.refs("team_emblem_11"), 0) << "the replaced emblem is given back";
    EXPECT_EQ(emblems_.refs("team_emblem_22"), 1);
    // Disposing gives the reference back at once, without waiting for a collection, and clears the
    // pointer.
    banner_->dispose();
    EXPECT_EQ(emblems_.refs("team_emblem_22"), 0);
    EXPECT_EQ(banner_->emblem, nullptr);
}

}  // namespace
