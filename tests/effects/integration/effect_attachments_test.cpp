// Effect attachments: module names and word tables, definition loading (and every way it can
// fail), and the runtime over a pose: spawns, actions, following, the lead mode and lifetimes.
#include <cstring>
#include <map>

extern "C" {
#include <lauxlib.h>
}

#include "anim/model_instance.h"
#include "effects/integration/effect_attachments.h"
#include "game/state/jobs/job_record.h"
#include "render/pose.h"
#include "script/binding/script_state.h"
#include "script/hosting/script_service.h"
#include "tests/effects/integration/effect_host_fixture.h"

using namespace effect_test;

namespace {

// The position of a name here is its joint index in the pose, so "hand" is joint 1, the one most
// tests move. There is no "tail", which lets tests name a joint that the pose lacks.
const char* const kJointNames[] = {"root", "hand"};

// Definitions are plain Lua text held in chunks_ and reached through the script service registered
// in services_, so a test calls define first and loads afterwards. The loaded sets read joint
// matrices straight from pose_, which is why a test can move a joint by overwriting its matrix.
class AttachmentTest : public HostTest {
protected:
    // The base set-up comes first because it creates host_, which the attachment system takes as a
    // pointer. The script service is filled in and registered before the system is built, so the
    // system finds it whether it looks at construction or at load time.
    void SetUp() override {
        HostTest::SetUp();
        ScriptState::reset_for_tests();
        L = ScriptState::create();
        ASSERT_NE(L, nullptr);
        ScriptState::bring_up(L);
        script_.state = L;
        script_.loader = &chunks_;
        services_.set(service_names::kScriptService, &script_);
        system_ = new EffectAttachmentSystem(&services_, host_);
        pose_ = Pose::create(NameArg("body"), 2, kJointNames, nullptr, nullptr, false);
        ASSERT_NE(pose_, nullptr);
        // Both joints start at the origin without rotation, so positions expected in the tests are
        // just the offset plus whatever move_joint sets later.
        for (int j = 0; j < 2; ++j) move_joint(j, 0, 0, 0);
        // A life of 1000 frames keeps the effect from running out during a test, so an end seen
        // there comes from a removal. Loading it here lets a triggered spawn play at once instead
        // of waiting for its file.
        add_effect("spark", 1000);
        load("spark");
    }
    // The system is deleted first, while the pose, the script state and the host it works with
    // still exist. The base class deletes host_, so its tear-down has to come last.
    void TearDown() override {
        delete system_;
        Pose::free(pose_);
        ScriptState::close(L);
        HostTest::TearDown();
    }
    // Replaces the whole matrix: the rotation goes back to identity and the translation lands in
    // elements 12 to 14. A test that needs a turned joint has to write the matrix itself.
    void move_joint(int j, float x, float y, float z) {
        const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
        std::memcpy(pose_->world_matrix(j), m, sizeof m);
    }
    void define(const std::string& name, const std::string& source) {
        // The true flag selects the skeleton form of the module name, so "body" is stored as
        // "effects.attachments.body_fx", where load_for_skeleton looks. The caller owns the
        // returned handle; it is released once its text has been copied into the map key. Defining
        // a name again replaces its source.
        NameHandle* module = attachment_module_name(name.c_str(), true);
        chunks_.sources[module->c_str()] = source;
        name_release(module);
    }
    // A definition with one rule on the hand joint for event "hit".
    EffectAttachmentSet* load_rule(const std::string& rule) {
        // The rule text is pasted in after a comma and may be empty, since Lua accepts a trailing
        // comma in a table constructor. Extra fields are given as source, for example "follow =
        // 'lead'".
        define("body", "definitions = { joints = {'hand'}, events = { { event = 'hit', joint = 'hand', effect = 'spark', " +
                           rule + " } } }");
        return system_->load_for_skeleton(pose_, "body", EffectTint{});
    }
    // The fourth row of the 4x4 transform starts at element 12 and holds the position, so indexes
    // 0, 1 and 2 of the result are x, y and z.
    const float* slot_row3(const EffectSlot* s) { return s->transform + 12; }

    lua_State* L = nullptr;
    SourceChunks chunks_;
    ScriptService script_;
    EffectAttachmentSystem* system_ = nullptr;
    Pose* pose_ = nullptr;
};

TEST(AttachmentNames, ModuleNamesAndWordTables) {
    struct Case {
        const char* name;
        bool skeleton;
        const char* module;
    } cases[] = {
        {"folder/base.ext", true, "effects.attachments.folder.base_fx"},
        {"folder/base.ext", false, "effects.attachments.folder/base_fx"},
        {"batsman", true, "effects.attachments.batsman_fx"},
        {"a.b.c", true, "effects.attachments.a_fx"},
    };
    // Both forms cut the name at its first dot, so "a.b.c" leaves "a". The skeleton form also
    // turns '/' into '.', and the cut has to come before that: done the other way round,
    // "folder/base.ext" would shrink to "folder".
    for (const Case& c : cases) {
        NameHandle* n = attachment_module_name(c.name, c.skeleton);
        EXPECT_STREQ(n->c_str(), c.module) << c.name;
        name_release(n);
    }
    // Plain and snap words share one table but not always a value: "follow" and "follow_snap" both
    // give 4, while "stay" gives 5 and "stay_snap" 1. An unknown word gives 7, which is also what
    // a rule without a follow key ends up with.
    EXPECT_EQ(attachment_follow_word("follow"), 4);
    EXPECT_EQ(attachment_follow_word("stay"), 5);
    EXPECT_EQ(attachment_follow_word("lead"), 6);
    EXPECT_EQ(attachment_follow_word("follow_snap"), 4);
    EXPECT_EQ(attachment_follow_word("stay_snap"), 1);
    EXPECT_EQ(attachment_follow_word("lead_snap"), 2);
    EXPECT_EQ(attachment_follow_word("wobble"), 7);
    EXPECT_EQ(attachment_action_word("detach"), 2);
    // An unknown action falls back to 0, the same value as a rule that names no action.
    EXPECT_EQ(attachment_action_word("explode"), 0);
    EXPECT_EQ(g_follow_words.count, 6);
    EXPECT_EQ(g_action_words.count, 4);
    EXPECT_EQ(std::strlen(kAttachmentPlacementSuffix), 5u);
    EXPECT_EQ(std::strlen(kAttachmentSpaceWord), 5u);
    // Start-up objects: the interned space word and the identity rows.
    ASSERT_NE(g_space_word, nullptr);
    EXPECT_STREQ(g_space_word->c_str(), kAttachmentSpaceWord);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // A bytewise comparison is stricter than comparing floats: a -0.0 in the rows would fail here
    // although it equals 0.0.
    EXPECT_EQ(std::memcmp(g_identity_rows, identity, sizeof identity), 0);
}

TEST_F(AttachmentTest, ADefinitionBindsItsJointsAndRules) {
    define("body", R"(
        definitions = {
            joints = { 'hand', 'hand', 'tail' },
            events = {
                { event = 'hit', joint = 'hand', effect = 'spark', offset = { 1, 2, 3, 4, 5 }, follow = 'lead',
                  action = 'detach', space = 'world', lifetime = 2.5, tint = true },
                { event = 'hit', joint = 'tail', effect = 'spark' },
            },
        })");
    // The stack height is taken before the load, because the loader runs a chunk and walks nested
    // tables and must pop everything it pushed.
    const int top = lua_gettop(L);
    EffectAttachmentSet* a = system_->load_for_skeleton(pose_, "body", EffectTint{10, 20, 30, 1});
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(lua_gettop(L), top);
    // Three names are listed but one joint is bound: the repeated 'hand' is taken once, and 'tail'
    // is dropped because the pose has no such joint.
    EXPECT_EQ(a->joints.count, 1);
    ASSERT_NE(a->find_joint("hand"), nullptr);
    EXPECT_EQ(a->find_joint("hand")->joint_index, 1);
    // A filled-in tint adds one colour to the set, while the default EffectTint{} adds none, as
    // the second load below shows.
    ASSERT_EQ(a->colours.size(), 1u);
    EXPECT_EQ(a->colours[0].g, 20);
    const auto* rules = a->find_rules("hit");
    ASSERT_NE(rules, nullptr);
    // The rule on 'tail' is kept although its joint was not bound; such a rule simply has nothing
    // to act on when its event is triggered.
    ASSERT_EQ(rules->size(), 2u);
    const EffectEventRule& r = (*rules)[0];
    EXPECT_EQ(r.offset[0], 5.0f);  // the fifth number wraps to component 0
    EXPECT_EQ(r.offset[1], 2.0f);
    EXPECT_EQ(r.offset[3], 4.0f);
    EXPECT_EQ(r.follow, 6);
    // The placement is 2, the value of "lead_snap", while the follow value is 6 for "lead". One
    // follow word in the definition thus settles both how the effect is first placed and how it
    // moves afterwards.
    EXPECT_EQ(r.placement, 2);
    EXPECT_EQ(r.action, 2);
    EXPECT_EQ(r.space, 1);
    EXPECT_FLOAT_EQ(r.lifetime, 2.5f);
    EXPECT_TRUE(r.tint);
    const EffectEventRule& d = (*rules)[1];
    // Without a follow key both follow and placement take the unknown-word value 7, and the
    // remaining fields take their defaults.
    EXPECT_EQ(d.follow, 7);
    EXPECT_EQ(d.placement, 7);
    EXPECT_EQ(d.action, 0);
    EXPECT_EQ(d.space, 0);
    EXPECT_EQ(d.lifetime, kDefaultRuleLifetime);
    // A second load is a second set.
    EffectAttachmentSet* b = system_->load_for_skeleton(pose_, "body", EffectTint{});
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a->id, b->id);
    EXPECT_TRUE(b->colours.empty());
    system_->unload_set(a);
    // Unloading the first set leaves the second in place, although both were loaded under the same
    // name.
    EXPECT_EQ(system_->count(), 1);
}

TEST_F(AttachmentTest, AFailedLoadKeepsNoSetAndRestoresTheStack) {
    // The sources fail at successively deeper stages: compiling, running, finding the definitions
    // table, finding joints and events inside it, and reading a single rule. The case with effect
    // = 7 matters because lua_isstring accepts numbers, so refusing it takes a check of the
    // value's real type.
    const char* bad[] = {
        "this is not a script",
        "error('boom')",
        "x = 1",
        "definitions = 5",
        "definitions = { events = {} }",
        "definitions = { joints = 'hand', events = {} }",
        "definitions = { joints = {'hand'} }",
        "definitions = { joints = {'hand'}, events = { { event = 'hit', joint = 'hand' } } }",
        "definitions = { joints = {'hand'}, events = { { event = 'hit', joint = 'hand', effect = 7 } } }",
        "definitions = { joints = {'hand'}, events = { 'rule' } }",
    };
    const int top = lua_gettop(L);
    for (const char* source : bad) {
        define("body", source);
        EXPECT_EQ(system_->load_for_skeleton(pose_, "body", EffectTint{}), nullptr) << source;
        // Checked after each source, so a value left behind is pinned to the stage that left it
        // instead of showing up as a total at the end.
        EXPECT_EQ(lua_gettop(L), top) << source;
    }
    // No chunk exists for this name, so the failure comes from the loader, which pushes its own
    // message and returns 0.
    EXPECT_EQ(system_->load_for_skeleton(pose_, "nobody", EffectTint{}), nullptr);
    EXPECT_EQ(system_->count(), 0);
    // Without a script service nothing loads.
    EffectAttachmentSystem lone(nullptr, host_);
    EXPECT_EQ(lone.load_for_skeleton(pose_, "body", EffectTint{}), nullptr);
}

// A model type that names its instances itself.
class NamedModel final : public ModelInstance {
public:
    // Keeps the pointer without copying the text, so the string must outlive the model; the tests
    // pass literals.
    explicit NamedModel(const char* shown) : shown_(shown) {}
    const char* display_name() const override { return shown_; }

private:
    const char* shown_;
};

TEST_F(AttachmentTest, TheModelFormUsesTheResourceNameThePoseAndTheDisplayName) {
    // The model form keeps the '/' of the resource name; the skeleton form of the same name
    // would find the other module.
    NameHandle* model_module = attachment_module_name("props/bat.mdl", false);
    NameHandle* skeleton_module = attachment_module_name("props/bat.mdl", true);
    // The two modules bind different joints, so the joint found in a loaded set tells which module
    // was read: 'hand' for the model form, 'root' for the skeleton form.
    chunks_.sources[model_module->c_str()] =
        "definitions = { joints = {'hand'}, events = { { event = 'hit', joint = 'hand', effect = 'spark' } } }";
    chunks_.sources[skeleton_module->c_str()] = "definitions = { joints = {'root'}, events = {} }";
    name_release(model_module);
    name_release(skeleton_module);

    // Both models share one resource name and one pose and differ in their display name alone, so
    // they load the same definition but give sets with different names.
    NamedModel left("left bat"), right("right bat");
    for (NamedModel* m : {&left, &right}) {
        m->resource_name = "props/bat.mdl";
        m->pose = pose_;
    }
    const int top = lua_gettop(L);
    EffectAttachmentSet* a = system_->load_for_model(&left, EffectTint{1, 2, 3, 1});
    EffectAttachmentSet* b = system_->load_for_model(&right, EffectTint{});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_STREQ(a->name->c_str(), "left bat");
    EXPECT_EQ(a->pose, pose_);
    ASSERT_NE(a->find_joint("hand"), nullptr);
    EXPECT_EQ(a->find_joint("hand")->joint_index, 1);
    EXPECT_EQ(a->find_joint("root"), nullptr);
    ASSERT_EQ(a->colours.size(), 1u);
    EXPECT_EQ(a->colours[0].b, 3);
    ASSERT_TRUE(a->trigger(host_, "hit"));
    EXPECT_EQ(a->find_joint("hand")->effects.count, 1);

    // Unloading by model removes the set named by its display name only, keeping the order.
    EffectAttachmentSet* c = system_->load_for_model(&left, EffectTint{});
    ASSERT_NE(c, nullptr);
    // The sets now stand in the order a, b, c, and both a and c are named "left bat". Unloading
    // takes the first match, a, and the others move down to positions 0 and 1. The id is copied
    // beforehand so that c can be recognised without using its pointer after the unload.
    const int32_t c_id = c->id;
    system_->unload_model(&left);
    ASSERT_EQ(system_->count(), 2);
    EXPECT_STREQ(system_->set_at(0)->name->c_str(), "right bat");
    EXPECT_EQ(system_->set_at(1)->id, c_id);
    NamedModel stranger("nobody");
    // A model whose display name matches no set, and a null model, both leave the list as it is.
    system_->unload_model(&stranger);
    system_->unload_model(nullptr);
    EXPECT_EQ(system_->count(), 2);

    // A model without a definition, or no model, loads nothing.
    stranger.resource_name = "props/stump.mdl";
    EXPECT_EQ(system_->load_for_model(&stranger, EffectTint{}), nullptr);
    EXPECT_EQ(system_->load_for_model(nullptr, EffectTint{}), nullptr);
    EXPECT_EQ(system_->count(), 2);
}

// Without an override such as NamedModel's, the display name is the resource name, so sets loaded
// for two plain instances of one resource would carry the same name.
TEST(ModelInstanceNames, InstancesCarryTheirResourceNameAsTheirDisplayName) {
    ModelInstance* m = ModelInstances::create(nullptr, "props/bat.mdl", nullptr, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->resource_name, "props/bat.mdl");
    EXPECT_STREQ(m->display_name(), "props/bat.mdl");
    ModelInstances::destroy(m);
}

TEST_F(AttachmentTest, OnlyTheSpaceWordOrNoSpaceKeepsTheJointsRotation) {
    // The match is exact: 'Joint' differs in case and 'joints' has one letter more. Comparing just
    // the first five letters would wrongly give 0 for 'joints'.
    struct Case {
        const char* rule;
        int32_t space;
    } cases[] = {{"", 0}, {"space = 'joint'", 0}, {"space = 'Joint'", 1}, {"space = 'joints'", 1}, {"space = 'world'", 1}};
    for (const Case& c : cases) {
        EffectAttachmentSet* s = load_rule(c.rule);
        ASSERT_NE(s, nullptr) << c.rule;
        EXPECT_EQ((*s->find_rules("hit"))[0].space, c.space) << c.rule;
        system_->unload_set(s);
    }
}

TEST_F(AttachmentTest, At128SetsTheNextLoadIsRefused) {
    // Empty joints and events tables are valid, unlike missing ones, so this definition loads and
    // makes a set with nothing in it.
    define("body", "definitions = { joints = {}, events = {} }");
    for (int i = 0; i < kAttachmentSetCapacity; ++i) ASSERT_NE(system_->load_for_skeleton(pose_, "body", EffectTint{}), nullptr);
    // At capacity the new load is refused and no older set makes way for it, so the count stays
    // where it was.
    EXPECT_EQ(system_->load_for_skeleton(pose_, "body", EffectTint{}), nullptr);
    EXPECT_EQ(system_->count(), kAttachmentSetCapacity);
}

TEST_F(AttachmentTest, EventsWithoutRulesOrBoundJointsDoNothing) {
    define("body", "definitions = { joints = {'hand'}, events = { { event = 'hit', joint = 'tail', effect = 'spark' } } }");
    EffectAttachmentSet* s = system_->load_for_skeleton(pose_, "body", EffectTint{});
    ASSERT_NE(s, nullptr);
    // There is a rule for "hit", but its joint was not bound, so the trigger reports false just as
    // it does for "miss", which has no rule. Neither takes a slot from the host.
    EXPECT_FALSE(s->trigger(host_, "hit"));
    EXPECT_FALSE(s->trigger(host_, "miss"));
    EXPECT_EQ(host_->active_slot_count(), 0);
}

TEST_F(AttachmentTest, SpawnsAppendWhilePlayingAndReuseEndedItems) {
    EffectAttachmentSet* s = load_rule("follow = 'follow', offset = {1, 0, 0}");
    ASSERT_NE(s, nullptr);
    move_joint(1, 0, 5, 0);
    EXPECT_TRUE(s->trigger(host_, "hit"));
    JointEffects* hand = s->find_joint("hand");
    ASSERT_EQ(hand->effects.count, 1);
    EffectSlot* first = hand->effects.items[0].slot;
    EXPECT_TRUE(first->playing());
    // The placement put the effect on the joint plus its offset.
    EXPECT_EQ(slot_row3(first)[0], 1.0f);
    EXPECT_EQ(slot_row3(first)[1], 5.0f);
    // The first effect is still playing, so its item is not reused and a second one is appended.
    s->trigger(host_, "hit");
    EXPECT_EQ(hand->effects.count, 2);
    // Removing a handle does not end the play at once. The two zero-length manager updates carry
    // the removal through without advancing time, and after them the slot reports that it is no
    // longer playing.
    host_->remove_handle(first->handle);
    host_->manager()->update(0.0f);
    host_->manager()->update(0.0f);
    ASSERT_FALSE(first->playing());
    // The ended first item is used again with the same slot, so the count stays at 2 and the old
    // slot pointer shows a running play.
    s->trigger(host_, "hit");
    EXPECT_EQ(hand->effects.count, 2);
    EXPECT_TRUE(first->playing());
    // Following: the joint moves, the effect follows on update.
    move_joint(1, 3, 0, 0);
    s->update(0.1f);
    // The joint is at x = 3 and the rule's offset adds 1, giving 4.
    EXPECT_EQ(slot_row3(first)[0], 4.0f);
    // Empties the list and gives the slots back to the host immediately, with no manager update in
    // between.
    s->stop_all();
    EXPECT_EQ(hand->effects.count, 0);
    EXPECT_EQ(host_->active_slot_count(), 0);
}

TEST_F(AttachmentTest, LeadModePutsTheEffectAheadOfTheJointsMotion) {
    EffectAttachmentSet* s = load_rule("follow = 'lead'");
    ASSERT_NE(s, nullptr);
    s->trigger(host_, "hit");
    EffectSlot* slot = s->find_joint("hand")->effects.items[0].slot;
    s->update(0.0f);  // takes the joint position
    EXPECT_EQ(slot_row3(slot)[0], 0.0f);
    move_joint(1, 0.5f, 0, 0);
    s->update(0.0f);
    // The joint went from 0 to 0.5, and that step is added once more to its new position: 0.5 +
    // 0.5 = 1.
    EXPECT_FLOAT_EQ(slot_row3(slot)[0], 1.0f);  // 0.5 further along x

    EffectAttachmentSet* o = load_rule("follow = 'lead', offset = {1, 0, 0}");
    ASSERT_NE(o, nullptr);
    o->trigger(host_, "hit");
    EffectSlot* second = o->find_joint("hand")->effects.items[0].slot;
    o->update(0.0f);
    o->update(0.0f);  // the joint stands still
    // The joint still stands at 0.5 from the first half of the test. The offset of 1 counts twice
    // here, once in the position and once as lead, so the effect sits at 2.5 although the joint is
    // at rest.
    EXPECT_FLOAT_EQ(slot_row3(second)[0], 0.5f + 2.0f);
}

TEST_F(AttachmentTest, SpaceOneKeepsThePositionButNotTheRotation) {
    EffectAttachmentSet* s = load_rule("follow = 'follow', space = 'world', offset = {1, 0, 0}");
    ASSERT_NE(s, nullptr);
    // A joint turned a quarter about z at (2, 0, 0).
    const float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1};
    // Written directly because move_joint can set a translation but no rotation.
    std::memcpy(pose_->world_matrix(1), m, sizeof m);
    s->trigger(host_, "hit");
    EffectSlot* slot = s->find_joint("hand")->effects.items[0].slot;
    // Elements 0 and 1 stay 1 and 0; with the joint's quarter turn they would be 0 and 1.
    EXPECT_EQ(slot->transform[0], 1.0f);
    EXPECT_EQ(slot->transform[1], 0.0f);
    // Position 2 plus offset 1 gives x = 3. Had the offset been turned with the joint, it would
    // point along y and the effect would be at (2, 1, 0).
    EXPECT_EQ(slot_row3(slot)[0], 3.0f);  // offset in world axes
    EXPECT_EQ(slot_row3(slot)[1], 0.0f);
}

TEST_F(AttachmentTest, ALifetimeRemovesTheEffectAndKeepsTheItem) {
    EffectAttachmentSet* s = load_rule("follow = 'follow', lifetime = 2.0");
    ASSERT_NE(s, nullptr);
    s->trigger(host_, "hit");
    AttachedEffect& item = s->find_joint("hand")->effects.items[0];
    // The handle is copied now because the slot's own handle is cleared once the play ends, and
    // the checks below still need the old value.
    const int32_t handle = item.slot->handle;
    // Three steps of 0.5 use up 1.5 of the 2 seconds, so the effect must still exist. The fourth
    // step below reaches the end, asks for the removal and sets the item's lifetime to -1.
    for (int i = 0; i < 3; ++i) s->update(0.5f);
    host_->manager()->update(0.0f);
    EXPECT_TRUE(host_->manager()->exists(handle));
    s->update(0.5f);
    EXPECT_EQ(item.lifetime, -1.0f);
    host_->manager()->update(0.0f);
    host_->manager()->update(0.0f);
    EXPECT_FALSE(host_->manager()->exists(handle));
    // The item outlives its effect and stays in the list, where a later spawn can take it over.
    EXPECT_EQ(s->find_joint("hand")->effects.count, 1);
}

TEST_F(AttachmentTest, TheRegisteredJobTypeAdvancesTheSetOfItsInput) {
    // The descriptor is looked up by address in the global list, so the test fails if the type was
    // not registered at start-up, even though the descriptor itself exists.
    const JobTypeDescriptor* registered = nullptr;
    for (int32_t i = 0; i < g_job_type_list.count; ++i)
        if (g_job_type_list.entries[i] == &g_attachment_set_job_type) registered = g_job_type_list.entries[i];
    ASSERT_NE(registered, nullptr);
    EffectAttachmentSet* s = load_rule("follow = 'follow', lifetime = 2.0");
    ASSERT_NE(s, nullptr);
    s->trigger(host_, "hit");
    const AttachedEffect& item = s->find_joint("hand")->effects.items[0];
    // The kernel takes its set from the first input's data pointer.
    ComponentRef inputs[1] = {{static_cast<int64_t>(sizeof(void*)), s}};
    EntityContext context{*registered, 0};
    // Calling the kernel directly stands in for a scheduled job with a time step of 0.5: after
    // three calls 2.0 - 1.5 = 0.5 is left, and the fourth ends the lifetime.
    for (int i = 0; i < 3; ++i) job_type_kernel(*registered)(0.5f, &context, inputs, nullptr, nullptr);
    EXPECT_FLOAT_EQ(item.lifetime, 0.5f);
    job_type_kernel(*registered)(0.5f, &context, inputs, nullptr, nullptr);
    EXPECT_EQ(item.lifetime, -1.0f);
    // An input without data must be skipped; the call passes if it returns without touching a set.
    inputs[0].data = nullptr;
    job_type_kernel(*registered)(0.5f, &context, inputs, nullptr, nullptr);
}

TEST_F(AttachmentTest, ActionsReachTheLiveEffectsOfTheirJoint) {
    define("body", R"(
        definitions = { joints = {'hand'}, events = {
            { event = 'hit', joint = 'hand', effect = 'spark', follow = 'follow' },
            { event = 'let_go', joint = 'hand', effect = 'spark', action = 'detach' },
            { event = 'end', joint = 'hand', effect = 'spark', action = 'stop' },
        } })");
    EffectAttachmentSet* s = system_->load_for_skeleton(pose_, "body", EffectTint{});
    ASSERT_NE(s, nullptr);
    // Goes through the system, which passes the event on to its loaded set, whereas the calls
    // below address the set directly and hand it the host.
    system_->trigger("hit");
    AttachedEffect& item = s->find_joint("hand")->effects.items[0];
    EXPECT_TRUE(s->trigger(host_, "let_go"));
    EXPECT_EQ(item.follow, kFollowDetached);
    // The position is noted after the detach, so the joint's later jump to x = 9 would show up if
    // the item were still following.
    const float before = slot_row3(item.slot)[0];
    move_joint(1, 9, 0, 0);
    s->update(0.1f);
    EXPECT_EQ(slot_row3(item.slot)[0], before);  // detached: not moved
    const int32_t handle = item.slot->handle;
    // The stop action requests a removal like any other, so the handle disappears after the
    // manager updates and not within the trigger.
    EXPECT_TRUE(s->trigger(host_, "end"));
    host_->manager()->update(0.0f);
    host_->manager()->update(0.0f);
    EXPECT_FALSE(host_->manager()->exists(handle));
}

TEST_F(AttachmentTest, CleanUpClearsVacatedPositionsSoLaterSpawnsAppend) {
    EffectAttachmentSet* s = load_rule("follow = 'follow'");
    ASSERT_NE(s, nullptr);
    JointEffects* hand = s->find_joint("hand");
    // None of these plays has ended, so nothing can be reused and the list grows to eleven items.
    for (int i = 0; i < 11; ++i) s->trigger(host_, "hit");
    ASSERT_EQ(hand->effects.count, 11);
    for (int i = 0; i < 11; ++i) host_->remove_handle(hand->effects.items[i].slot->handle);
    host_->manager()->update(0.0f);
    host_->manager()->update(0.0f);
    // Reuses item 0, then the clean-up drops the ten ended ones.
    s->trigger(host_, "hit");
    EXPECT_EQ(hand->effects.count, 1);
    // The dropped items gave their slots back to the host, leaving the one slot that was
    // restarted.
    EXPECT_EQ(host_->active_slot_count(), 1);
    // This spawn lands on a position the clean-up vacated. It has to be appended as a new item,
    // which gives 2, and must not be confused by what the position held before.
    s->trigger(host_, "hit");
    EXPECT_EQ(hand->effects.count, 2);
}

}  // namespace
