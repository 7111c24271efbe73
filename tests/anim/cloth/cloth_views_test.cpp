// Cloth views: preset edits reaching links, the view list and the preset masks.
#include <gtest/gtest.h>

#include <memory>

#include "anim/cloth/cloth_host.h"
#include "anim/cloth/cloth_views.h"

namespace {

struct ViewFixture : ::testing::Test {
    std::unique_ptr<ClothSystem> cloth = std::make_unique<ClothSystem>();
    ClothDefinition definition;
    ClothHost host;
    ClothViewList list;
    ClothViewList* saved = g_cloth_view_list;

    void SetUp() override {
        g_cloth_view_list = &list;
        for (int piece : {1, 2}) {
            for (int id : {5, 6}) {
                ClothLinkPreset* p = definition.presets[piece].append();
                p->name = StringPool::instance().intern(("p" + std::to_string(id)).c_str());
                p->preset_id = id;
                p->stiffness = 0.5f;
            }
        }
        cloth->definition = &definition;
        host.add_component(cloth.get());
        // particle 0 of piece 2, particle 1 of piece 1; links: ids 5 and 6 on piece 2, id 5 on piece 1
        cloth->add_particle()->piece = 2;
        cloth->add_particle()->piece = 1;
        for (int i = 0; i < 4; ++i) cloth->add_link()->stiffness = 0.1f;
        cloth->links[0].preset_id = 5, cloth->links[1].preset_id = 6, cloth->links[2].preset_id = 5;
        cloth->links[3].preset_id = 5;  // not listed in any particle view
    }
    void TearDown() override {
        list.clear();
        g_cloth_view_list = saved;
        definition.release();
    }
    ClothView* make_view() {
        cloth_host_refresh_view(&host, nullptr);
        return list.views[list.count - 1];
    }
};

TEST_F(ViewFixture, PresetEditReachesOnlyListedLinksOfThatPieceAndId) {
    ClothView* view = make_view();
    ASSERT_EQ(view->preset_views[2].size(), 2u);
    ASSERT_EQ(view->particle_views.size(), 2u);
    for (int l : {0, 1}) view->particle_views[0]->add_link_view(new ClothLinkView(&cloth->links[l]));
    view->particle_views[1]->add_link_view(new ClothLinkView(&cloth->links[2]));

    ClothPresetView* p5 = view->preset_views[2][0];
    ASSERT_EQ(p5->values.preset_id, 5);
    p5->set_value(&ClothPresetValues::extra4, 9.0f);  // stored, not copied
    p5->set_value(&ClothPresetValues::stiffness, 0.8f);
    EXPECT_FLOAT_EQ(cloth->links[0].stiffness, 0.8f);
    EXPECT_FLOAT_EQ(cloth->links[0].extra4, 0.0f);
    EXPECT_FLOAT_EQ(cloth->links[1].stiffness, 0.1f);  // other id
    EXPECT_FLOAT_EQ(cloth->links[2].stiffness, 0.1f);  // other piece
    EXPECT_FLOAT_EQ(cloth->links[3].stiffness, 0.1f);  // not listed
}

TEST_F(ViewFixture, RemovingMovesTheLastIntoTheHole) {
    ClothHost b_host, c_host;
    b_host.add_component(cloth.get());
    c_host.add_component(cloth.get());
    ClothView* a = make_view();
    cloth_host_refresh_view(&b_host, nullptr);
    cloth_host_refresh_view(&c_host, nullptr);
    ClothView* b = list.views[1];
    ClothView* c = list.views[2];
    EXPECT_EQ(a->host, &host);
    cloth_host_drop_view(&host);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.views[0], c);
    EXPECT_EQ(list.views[1], b);
    cloth_host_refresh_view(&b_host, nullptr);  // replaces b's view
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.views[1]->host, &b_host);  // the old view was unlisted, the new one took its place
    EXPECT_EQ(list.views[1]->references, 1);
}

TEST_F(ViewFixture, FullListDestroysTheNewView) {
    std::vector<std::unique_ptr<ClothHost>> hosts;
    for (int i = 0; i < ClothViewList::kCapacity; ++i) {
        hosts.push_back(std::make_unique<ClothHost>());
        cloth_host_refresh_view(hosts.back().get(), nullptr);
    }
    EXPECT_EQ(list.count, 128);
    cloth_host_refresh_view(&host, nullptr);  // made and destroyed: nothing leaks, nothing listed
    EXPECT_EQ(list.count, 128);
    for (int i = 0; i < list.count; ++i) EXPECT_NE(list.views[i]->host, &host);
}

// A host's view lists under each particle the links its description made for it: those of its
// piece whose moving end is the particle, whatever their preset.
TEST_F(ViewFixture, TheHostsViewListsEachParticlesOwnLinks) {
    cloth->particles[0].id = 7;   // piece 2
    cloth->particles[1].id = 7;   // piece 1, the same id
    const struct {
        int32_t piece, target, anchor;
    } kLinks[] = {{2, 7, 1}, {2, 7, 2}, {1, 7, 3}, {2, 8, 7}};  // the last only anchors on particle 0
    for (int i = 0; i < 4; ++i) {
        cloth->links[i].piece = kLinks[i].piece;
        cloth->links[i].target_id = kLinks[i].target;
        cloth->links[i].anchor_id = kLinks[i].anchor;
    }
    ClothView* view = make_view();
    const std::vector<ClothLinkView*>& of0 = view->particle_views[0]->link_views;
    ASSERT_EQ(of0.size(), 2u);
    EXPECT_EQ(of0[0]->link, &cloth->links[0]);
    EXPECT_EQ(of0[1]->link, &cloth->links[1]);
    ASSERT_EQ(view->particle_views[1]->link_views.size(), 1u);
    EXPECT_EQ(view->particle_views[1]->link_views[0]->link, &cloth->links[2]);
    // The listed links take the preset edits of their piece.
    view->preset_views[2][0]->set_value(&ClothPresetValues::stiffness, 0.7f);  // preset 5: link 0
    EXPECT_FLOAT_EQ(cloth->links[0].stiffness, 0.7f);
    EXPECT_FLOAT_EQ(cloth->links[3].stiffness, 0.1f);
}

// A preset view held past its view (the host made a new one) keeps its values; its edits no
// longer reach links through the view that is gone.
TEST_F(ViewFixture, APresetViewOutlivingItsViewEditsNothing) {
    ClothView* view = make_view();
    view->particle_views[0]->add_link_view(new ClothLinkView(&cloth->links[0]));
    ClothPresetView* held = view->preset_views[2][0];
    held->add_ref();
    cloth_host_refresh_view(&host, nullptr);  // the old view goes
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(held->owner, nullptr);
    held->set_value(&ClothPresetValues::stiffness, 0.9f);
    EXPECT_FLOAT_EQ(held->values.stiffness, 0.9f);
    EXPECT_FLOAT_EQ(cloth->links[0].stiffness, 0.1f);
    held->release();
}

TEST_F(ViewFixture, EnabledReachesMasksOnlyOnSync) {
    ClothView* view = make_view();
    definition.pieces[2].preset_mask = 0x1;
    view->preset_views[2][1]->enabled = true;
    EXPECT_EQ(definition.pieces[2].preset_mask, 0x1u);
    list.sync_preset_masks();
    EXPECT_EQ(definition.pieces[2].preset_mask, 0x2u);  // bit 0 cleared (disabled), bit 1 set
    EXPECT_EQ(definition.pieces[1].preset_mask, 0x0u);
}

}  // namespace

#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

namespace {

// Scripts install a view list, walk its views and tune presets, links and particles.
class ViewScript : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        saved = g_cloth_view_list;
        g_cloth_view_list = nullptr;
        ClothLinkPreset* p = definition.presets[2].append();
        p->name = StringPool::instance().intern("p5");
        p->preset_id = 5;
        p->stretch = 0.25f;
        cloth->definition = &definition;
        host.add_component(cloth.get());
        cloth->add_particle()->piece = 2;
        cloth->add_particle()->piece = 1;
        for (int i = 0; i < 2; ++i) cloth->add_link()->stiffness = 0.1f;
        cloth->links[0].preset_id = 5, cloth->links[1].preset_id = 5;
    }
    void TearDown() override {
        run("list = nil v = nil p = nil l = nil collectgarbage() collectgarbage()");
        EXPECT_EQ(g_cloth_view_list, nullptr);  // the collected list is no longer installed
        ScriptFixture::TearDown();
        g_cloth_view_list = saved;
        definition.release();
    }
    std::unique_ptr<ClothSystem> cloth = std::make_unique<ClothSystem>();
    ClothDefinition definition;
    ClothHost host;
    ClothViewList* saved = nullptr;
};

TEST_F(ViewScript, ScriptsTunePresetsLinksAndParticlesThroughInstalledViews) {
    run("list = ClothViewList() list:install()");
    ASSERT_NE(g_cloth_view_list, nullptr);
    cloth_host_refresh_view(&host, nullptr);
    ASSERT_EQ(g_cloth_view_list->count, 1);
    ClothView* view = g_cloth_view_list->views[0];
    view->particle_views[0]->add_link_view(new ClothLinkView(&cloth->links[0]));  // piece 2
    view->particle_views[1]->add_link_view(new ClothLinkView(&cloth->links[1]));  // piece 1
    run(R"(
        assert(list.count == 1)
        v = list:view(1)
        assert(v == list:view(1))  -- one script value per view
        assert(v:preset_count(2) == 1 and v:preset_count(1) == 0 and v:particle_count() == 2)
        v.option2 = true
        p = v:preset(2, 1)
        assert(p.preset_stretch == 0.25)
        p.stiffness = 0.75
        l = v:particle(2):link(1)
        l.compress = 3
        v:particle(1).gravity = 0.5
        p.enabled = true
    )");
    EXPECT_EQ(view->references, 2);  // the list and the script
    EXPECT_TRUE(view->option2);
    EXPECT_FALSE(view->option1);
    EXPECT_FLOAT_EQ(cloth->links[0].stiffness, 0.75f);  // piece 2, preset 5
    EXPECT_FLOAT_EQ(cloth->links[1].stiffness, 0.1f);   // the same id on piece 1
    EXPECT_FLOAT_EQ(cloth->links[1].compress, 3.0f);    // edited directly
    EXPECT_FLOAT_EQ(cloth->particles[0].gravity, 0.5f);
    EXPECT_EQ(definition.pieces[2].preset_mask, 0u);  // enabled waits for the sync
    run("list:sync_preset_masks()");
    EXPECT_EQ(definition.pieces[2].preset_mask, 1u);
    // Unlisted, the view lives on while the script holds it.
    cloth_host_drop_view(&host);
    EXPECT_EQ(g_cloth_view_list->count, 0);
    EXPECT_EQ(view->references, 1);
    run("v.option1 = true assert(v.option1 and v.name == '')");
    EXPECT_TRUE(view->option1);
    for (const char* code : {"v:preset(8, 1)", "v:preset(2, 2)", "list:view(1)", "p.stiffness = 'x'", "ClothView()"}) {
        SCOPED_TRACE(code);
        EXPECT_NE(run_error(code), "");
    }
}

}  // namespace
