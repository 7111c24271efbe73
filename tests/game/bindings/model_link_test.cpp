// The small link records and the model link system over a fixture world with a call recorder.
#include "game/bindings/model_link_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/bindings/link_records.h"
#include "game/state/jobs/job_record.h"
#include "render/render_object.h"
#include "script/hosting/component_table.h"
#include "script/hosting/component_table_script.h"
#include "tests/game/state/jobs/jobs_test_support.h"
#include "tests/support/script_fixture.h"

namespace {

// Records the instance operations in call order.
struct CallRecorder final : RenderInstanceListener {
    std::vector<std::string> calls;
    const ModelHolder* primary = nullptr;
    const ModelHolder* secondary = nullptr;
    void* context = nullptr;

    // Turns a holder address into a short label so that expected calls can be written as text; a
    // holder that is neither of the two known ones shows as "?".
    std::string name(const ModelHolder* h) const { return h == primary ? "H" : h == secondary ? "H2" : "?"; }
    void on_attach(const ModelHolder* h, void* c, int64_t key, uint8_t mode) override {
        // A context other than the expected one adds " ctx?" to the entry, so a plain comparison
        // of the call list also checks the context.
        calls.push_back("attach " + name(h) + " " + std::to_string(key) + " " + std::to_string(mode) + (c == context ? "" : " ctx?"));
    }
    void on_detach(const ModelHolder* h) override { calls.push_back("detach " + name(h)); }
    void on_set_active(const ModelHolder* h, bool on) override { calls.push_back("active " + name(h) + (on ? " 1" : " 0")); }
};

// One entity (3) with every component; tables by entity.
class LinkWorld : public testing::Test {
protected:
    // These stay unset until SetUp fills them. The secondary table is null unless a test creates
    // one, and TearDown frees whichever exist.
    ComponentTable *settings, *anchors, *primary, *secondary, *states;
    RenderObject part_object;
    LinkedInstance linked;
    RenderInstance model, model2;
    int context_object = 0;
    CallRecorder recorder;
    // The owner record holds the address of this key, not its value; the 77 shows up in the
    // recorded attach calls.
    int64_t attach_key = 77;
    // The part is declared after the owner, so its pointer starts null here and SetUp fills it in.
    LinkOwnerRecord owner{0, &attach_key, nullptr};
    LinkPart part{1, {&part_object, nullptr, 0}};
    ModelLinkSystem system;
    static constexpr uint32_t e = 3;

    template <typename T>
    static ComponentTable* table_with(const T& value) {
        // Makes a table whose single element belongs to entity e and holds a copy of the value.
        // The caller owns the table; the fixture hands it back in TearDown.
        ComponentTable* t = ComponentTable::create(16, sizeof(T), 128);
        *static_cast<T*>(t->insert(e)) = value;
        return t;
    }
    void SetUp() override {
        owner.part = &part;
        model.active = 1;
        model.linked = &linked;
        model2.active = 1;
        LinkSettings l{};
        l.show = 1;
        settings = table_with(l);
        anchors = table_with(LinkOwner{&owner});
        // Both bytes of the flags are non-zero, so a test can tell clearing the low byte (0x0100
        // remains) from clearing the whole word.
        primary = table_with(ModelHolder{nullptr, &model, 0x0102});
        secondary = nullptr;
        // 9 is a marker that the expected results of a run do not use, so a field still reading 9
        // was not written.
        states = table_with(LinkState{9, 9, 9});
        // Defaults come first so that they cannot overwrite the tables and context assigned next.
        system.init_default();
        system.anchors = anchors;
        system.primary_models = primary;
        system.link_states = states;
        system.context = &context_object;
        // The recorder knows holders by their address inside the table, so this has to follow the
        // creation of the primary table.
        recorder.primary = holder();
        recorder.context = &context_object;
        RenderInstance::set_listener(&recorder);
    }
    // The listener is shared by all instances and points into this fixture; it is cleared before
    // the fixture goes away, and before the tables are destroyed.
    void TearDown() override {
        RenderInstance::set_listener(nullptr);
        for (ComponentTable* t : {settings, anchors, primary, secondary, states})
            if (t) ComponentTable::destroy(t);
    }
    LinkSettings* link() { return static_cast<LinkSettings*>(settings->element(e)); }
    ModelHolder* holder() { return static_cast<ModelHolder*>(primary->element(e)); }
    LinkState* state() { return static_cast<LinkState*>(states->element(e)); }
    // Runs the system once over the settings table. The call list is emptied first, so the result
    // covers this run alone even when a test calls it several times.
    std::vector<std::string> run() {
        recorder.calls.clear();
        system.run(settings);
        return recorder.calls;
    }
};

using Calls = std::vector<std::string>;

// A shown link attaches with the key read through the owner and mode 1, then sets the active state
// from owner_flag: 1 gives "active H 1" here, and 0 gives "active H 0" in the tests that leave the
// flag alone.
TEST_F(LinkWorld, ShownWithoutSecondaryAttachesThePrimaryOnly) {
    owner.owner_flag = 1;
    EXPECT_EQ(run(), (Calls{"attach H 77 1", "active H 1"}));
    EXPECT_EQ(model.attach_mode, 1);
    EXPECT_EQ(model.attach_key, 77);
    EXPECT_EQ(model.context, &context_object);
    EXPECT_EQ(model.active, 1);
    EXPECT_EQ(model2.attach_mode, 0);
    EXPECT_EQ(state()->primary_mode, 1);
    EXPECT_EQ(state()->primary_attached, 1);
    EXPECT_EQ(state()->secondary_mode, 9);  // untouched
}

TEST_F(LinkWorld, HiddenWithoutOwnerFlagDeactivatesThePrimary) {
    link()->show = 0;
    // With the flag at 0 the model ends inactive, yet no "active" call is recorded: the detach is
    // the only one.
    EXPECT_EQ(run(), (Calls{"detach H"}));
    EXPECT_EQ(state()->primary_attached, 0);
    EXPECT_EQ(holder()->holder_flags, 0x0100);  // low byte cleared
    EXPECT_EQ(model.active, 0);
    EXPECT_EQ(linked.node.visible, 0);
    owner.owner_flag = 1;
    // A hidden link can still end active: with owner_flag and state_when_hidden both 1, the detach
    // is followed by an activation.
    link()->state_when_hidden = 1;
    EXPECT_EQ(run(), (Calls{"detach H", "active H 1"}));
    EXPECT_EQ(model.active, 1);
    EXPECT_EQ(linked.node.visible, 0);  // activation leaves the node to the scene
}

TEST_F(LinkWorld, SecondaryFollowsWithModeTwo) {
    secondary = table_with(ModelHolder{nullptr, &model2, 0});
    system.secondary_models = secondary;
    // Without this address the recorder would label the secondary holder "?".
    recorder.secondary = static_cast<ModelHolder*>(secondary->element(e));
    // The primary is attached and given its active state before the secondary is touched. Both use
    // the same key 77, and the secondary takes mode 2. Both end inactive because owner_flag is
    // still 0.
    EXPECT_EQ(run(), (Calls{"attach H 77 1", "active H 0", "attach H2 77 2", "active H2 0"}));
    EXPECT_EQ(state()->secondary_mode, 2);
    EXPECT_EQ(model2.attach_mode, 2);
    EXPECT_EQ(model2.active, 0);
    link()->show = 0;  // hidden: both detach, the secondary keeps its mode in the link state
    EXPECT_EQ(run(), (Calls{"detach H", "detach H2"}));
    // Detaching resets the mode on each instance and drops the primary's context pointer, while
    // the link state still remembers the secondary's mode 2.
    EXPECT_EQ(model.attach_mode, 0);
    EXPECT_EQ(model2.attach_mode, 0);
    EXPECT_EQ(model.context, nullptr);
    EXPECT_EQ(state()->secondary_mode, 2);
}

// Three causes are tried in turn: no owner element, a part that is not ready, and no part at all.
// Each must give no calls and leave the 9 markers in the link state.
TEST_F(LinkWorld, MissingComponentsOrPartSkipTheEntity) {
    anchors->remove(e);
    EXPECT_TRUE(run().empty());
    EXPECT_EQ(state()->primary_attached, 9);
    // The owner element is put back so that the part's readiness alone decides the next run.
    anchors->insert(e);
    *static_cast<LinkOwner*>(anchors->element(e)) = LinkOwner{&owner};
    part.ready = 0;
    EXPECT_TRUE(run().empty());
    owner.part = nullptr;
    EXPECT_TRUE(run().empty());
    EXPECT_EQ(state()->primary_mode, 9);
}

TEST_F(LinkWorld, TrackedLinkKeysTheActiveInstanceOnce) {
    link()->track_mode = 1;
    owner.owner_flag = 1;
    EXPECT_EQ(run(), (Calls{"attach H 77 1", "active H 1"}));
    // Both objects, the part's and the linked instance's, must carry the same two keys in the same
    // order.
    for (const RenderObject* o : {&part_object, &linked.object}) {
        ASSERT_EQ(o->key_count, 2);
        EXPECT_EQ(o->keys[0], kLinkKeyA);
        EXPECT_EQ(o->keys[1], kLinkKeyB);
    }
    run();  // a second run adds nothing new to the key sets
    EXPECT_EQ(part_object.key_count, 2);
    EXPECT_EQ(linked.object.key_count, 2);
    // The low bit of the part's holder flags goes with the keys: set while they are present,
    // cleared when they leave.
    EXPECT_EQ(part.holder.holder_flags & 1, 1);
    owner.owner_flag = 0;  // the instance ends inactive: both keys leave both sets
    run();
    EXPECT_EQ(part_object.key_count, 0);
    EXPECT_EQ(linked.object.key_count, 0);
    EXPECT_EQ(part.holder.holder_flags & 1, 0);
}

TEST_F(LinkWorld, RunsAsAListedJob) {
    const JobTypeDescriptor* listed = nullptr;
    // Finds the job by the address of its descriptor, so the test fails if the job type is not in
    // the global list.
    for (int32_t i = 0; i < g_job_type_list.count; ++i)
        if (g_job_type_list.entries[i] == &g_model_link_run_job_type) listed = g_job_type_list.entries[i];
    ASSERT_NE(listed, nullptr);
    const SystemFn kernel = job_type_kernel(*listed);
    // The first reference is the system, with its exact size; the second is the settings table,
    // passed here with size 0.
    ComponentRef in[2] = {{sizeof(ModelLinkSystem), &system}, {0, settings}};
    recorder.calls.clear();
    kernel(0.0f, nullptr, in, nullptr, nullptr);
    // This goes straight to the kernel instead of run(), but the result is that of a shown link
    // whose owner_flag is 0.
    EXPECT_EQ(recorder.calls, (Calls{"attach H 77 1", "active H 0"}));
    in[1].data = nullptr;  // no settings table: nothing runs
    recorder.calls.clear();
    kernel(0.0f, nullptr, in, nullptr, nullptr);
    EXPECT_TRUE(recorder.calls.empty());
    // The table is restored so that the wrong system size is the only thing left to refuse.
    in[1].data = settings;
    // Has to be alive during the call below, which expects the fatal error to arrive as an
    // exception.
    jobs_test::FatalScope fatal;  // a system reference of another size is fatal
    in[0].size = sizeof(ModelLinkSystem) - 8;
    EXPECT_THROW(kernel(0.0f, nullptr, in, nullptr, nullptr), jobs_test::FatalThrown);
}

TEST_F(LinkWorld, UntrackedLinkNeverTouchesKeys) {
    link()->track_mode = 0;
    part_object.add_key(kLinkKeyA);  // a key the link did not set stays where it is
    // Covers the four pairs of show and owner_flag. In each one the part keeps its single key and
    // the linked object gets none.
    for (uint8_t show : {1, 0}) {
        for (uint8_t flag : {1, 0}) {
            link()->show = show;
            owner.owner_flag = flag;
            run();
            EXPECT_EQ(part_object.key_count, 1);
            EXPECT_EQ(linked.object.key_count, 0);
        }
    }
    // A holder without a model gives no calls; the attached mark still reads 0, as after the
    // hidden pass that ended the loop.
    holder()->model = nullptr;
    EXPECT_TRUE(run().empty());
    EXPECT_EQ(state()->primary_attached, 0);
}

class LinkScript : public ScriptFixture {};

TEST_F(LinkScript, PairFlagsFollowTheTruthRule) {
    run("f = PairFlags() f.flag_14 = true f.flag_0 = false");
    run("return f", 1);
    // The native pointer stays usable after the pop because the global f still holds the object.
    auto* flags = static_cast<PairFlags*>(LuaBinding::to_native(L, &g_pair_flags_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    // Each flag is the bit of its own number: flag_14 gives 1 << 14, which is 0x4000.
    EXPECT_EQ(flags->word, 0x4000);
    run("f.flag_1 = 0 f.flag_2 = '' f.flag_3 = nil");
    // Bits 1 and 2 join bit 14: 0x4000 + 0x0002 + 0x0004 = 0x4006.
    EXPECT_EQ(flags->word, 0x4006);  // 0 and "" are true, nil false
    // set replaces the whole word instead of merging: only bit 5 (0x0020) is left and flag_14 is
    // gone.
    run("g = PairFlags() g.flag_5 = true f:set(g)");
    EXPECT_EQ(flags->word, 0x0020);
    EXPECT_TRUE(truth("f.flag_5 and not f.flag_14"));
}

TEST_F(LinkScript, RecordsStartZeroedAndEnumerationsCount) {
    run("q = CountQuad()");
    EXPECT_TRUE(truth("q.count_a == 0 and q.count_d == 0 and q.ready == false"));
    EXPECT_EQ(number("Enum25.__count"), 25);
    EXPECT_EQ(number("Enum2B.__count"), 2);
    EXPECT_EQ(number("Enum3D.__count"), 3);
    // Enumeration values count from 0, so Style24 is the last of the 25 and is stored as 24.
    run("s = LinkSettings() s.show = true s.track_mode = Enum2B.On s.style = Enum25.Style24");
    run("return s", 1);
    const auto* s = static_cast<LinkSettings*>(LuaBinding::to_native(L, &g_link_settings_class.descriptor, -1, nullptr));
    EXPECT_EQ(s->show, 1);
    EXPECT_EQ(s->track_mode, 1);
    EXPECT_EQ(s->style, 24);
    lua_pop(L, 1);
    EXPECT_NEAR(number("(function() local v = VectorSet7() return v.vector_6.x end)()"), 0.0, 0.0);
}

}  // namespace

// The system's script class over one entity (5): members, the context and run's argument checks.
TEST_F(LinkScript, SystemRunsFromScriptsOverBoundTables) {
    RenderObject part_object;
    RenderInstance model;
    int64_t key = 12;
    LinkPart part{1, {&part_object, nullptr, 0}};
    LinkOwnerRecord owner{1, &key, &part};
    // Owns the four tables for the length of the test and destroys them when the body ends.
    struct Tables {
        ComponentTable* t[4];
        ~Tables() {
            for (ComponentTable* x : t) ComponentTable::destroy(x);
        }
    } tables{{ComponentTable::create(16, sizeof(LinkSettings), 128), ComponentTable::create(16, sizeof(LinkOwner), 128),
              ComponentTable::create(16, sizeof(ModelHolder), 128), ComponentTable::create(16, sizeof(LinkState), 128)}};
    LinkSettings l{};
    l.show = 1;
    *static_cast<LinkSettings*>(tables.t[0]->insert(5)) = l;
    *static_cast<LinkOwner*>(tables.t[1]->insert(5)) = LinkOwner{&owner};
    *static_cast<ModelHolder*>(tables.t[2]->insert(5)) = ModelHolder{nullptr, &model, 0};
    auto* state = static_cast<LinkState*>(tables.t[3]->insert(5));
    *state = LinkState{};
    // The engine's tables of owners and holders.
    record_table_element_class(tables.t[1], &g_link_owner_class.descriptor);
    record_table_element_class(tables.t[2], &g_model_holder_class.descriptor);
    // The names follow the order of the tables above, since the loop pairs them by index.
    const char* names[] = {"settings", "anchors", "primary", "states"};
    for (int i = 0; i < 4; ++i) {
        LuaBinding::push_object(L, &g_component_table_class.descriptor, tables.t[i]);
        lua_setglobal(L, names[i]);
    }
    // The script's own reference to the context is dropped and collected before the run, so the
    // system has to keep the object alive by itself.
    run("m = ModelLinkSystem() m.anchors = anchors m.primary_models = primary m.link_states = states "
        "ctx = LinkSettings() m:bind_context(ctx) ctx = nil collectgarbage()");
    EXPECT_TRUE(truth("m.secondary_models == nil and m.anchors ~= nil"));
    // The first argument is a number where a bound object is expected. The arguments are checked
    // before any work, so the model stays unattached.
    const std::string wrong = run_error("m:run(1, m, m, 0, 0, settings)");
    EXPECT_NE(wrong.find("bound object"), std::string::npos) << wrong;
    EXPECT_EQ(model.attach_mode, 0);  // the failed call ran nothing
    // Two bound objects satisfy check; the call with one, at the end of the test, raises an error.
    run("m:run(m, m, m, 0.5, 0, settings) m:check(m, m)");
    EXPECT_EQ(model.attach_mode, 1);
    EXPECT_EQ(model.attach_key, 12);
    run("return m", 1);
    const auto* sys = static_cast<ModelLinkSystem*>(LuaBinding::to_native(L, &g_model_link_system_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    EXPECT_NE(model.context, nullptr);  // the context the script bound, kept alive by the system
    EXPECT_EQ(model.context, sys->context);
    EXPECT_EQ(model.active, 1);
    EXPECT_EQ(state->primary_attached, 1);
    EXPECT_FALSE(run_error("m:check(m)").empty());
}
