/*
 * Drives a view model from both sides, C++ calls and Lua scripts, and checks state changes,
 * commands, script handlers, visibility, key filtering and reflected members. The fixture creates
 * one model per test and publishes it to scripts as the global vm, so a test can set something in
 * Lua and read the field in C++, or the other way round. Script functions are held as registry
 * references, with -1 for none. Overridden methods and a change handler log what happens, and the
 * tests compare those logs in order.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "objects/core/fw_member.h"
#include "objects/core/fw_value.h"
#include "objects/view_model_base.h"
#include "tests/support/script_fixture.h"

namespace {

// Overrides the hooks to log a short text for each call, so one vector shows both which hooks ran
// and in what order.
class TestViewModel : public ViewModelBase {
public:
    using ViewModelBase::ViewModelBase;
    std::vector<std::string> calls;
    void on_closed() override { calls.push_back("closed"); }
    void command_11(FwObject*) override { calls.push_back("11"); }
    void command_17(FwObject*) override { calls.push_back("17"); }
};

class ViewModels : public ScriptFixture {
protected:
    TestViewModel* vm = nullptr;
    std::vector<int> pulses;
    void SetUp() override {
        ScriptFixture::SetUp();
        vm = fw_new<TestViewModel>();
        // Pushing adds no reference, as the refCount of 1 in the visibility test shows. The
        // fixture's reference alone keeps the model alive while scripts use the global.
        fw_script_push(L, &g_view_model_base_class.descriptor, vm);
        lua_setglobal(L, "vm");
    }
    void TearDown() override {
        // Released before the base fixture is torn down, since the model may still hold references
        // into the script state.
        vm->release();
        ScriptFixture::TearDown();
    }
    // Puts two kinds of notification into one list of numbers: a state change is logged as the
    // negated state, anything else as the current pulse. The values are read during the callback,
    // so the list shows what a listener sees at that moment.
    void on_changed(FwObject*, const FwSymbol* name) {
        pulses.push_back(std::string(fw_symbol_text(*name)) == ViewModelBase::kStateMember ? -vm->state : vm->pulse_a);
    }
    // Not done in SetUp, because one test needs a model without listeners.
    void watch() { vm->property_changed.add(FwNamedPropertyChangedHandler::member<&ViewModels::on_changed>(this)); }
};

}  // namespace

TEST_F(ViewModels, ConstructionStateAndCommands) {
    EXPECT_EQ(vm->state, 1);
    EXPECT_EQ(vm->visible, 1);
    EXPECT_EQ(vm->visible_previous, 1);
    EXPECT_EQ(vm->detached, 0);
    ASSERT_NE(vm->command_11_.get(), nullptr);
    vm->command_11_->execute(nullptr);
    vm->command_17_->execute(nullptr);
    EXPECT_TRUE(vm->command_11_->can_execute(nullptr));
    EXPECT_EQ(vm->calls, (std::vector<std::string>{"11", "17"}));
    // The Detached constructor starts a model with the detached flag set and no command objects.
    TestViewModel* bare = fw_new<TestViewModel>(ViewModelBase::Detached{});
    EXPECT_EQ(bare->detached, 1);
    EXPECT_EQ(bare->command_11_.get(), nullptr);
    bare->release();
}

TEST_F(ViewModels, StateChangeNotifiesThreeTimesWithThePulseUpInTheMiddle) {
    // The symbol count shows whether a notification was built, since naming a member not used
    // before would add to it.
    const uint32_t symbols = fw_symbol_count();
    vm->raise_state_changed();  // no handler: nothing notified, no symbol made
    EXPECT_EQ(vm->state, 2);
    EXPECT_EQ(vm->pulse_a, 0);
    EXPECT_EQ(fw_symbol_count(), symbols);
    watch();
    vm->raise_state_changed();
    // The state is already 2 and stays 2, logged as -2. Then the pulse is reported once at 1 and
    // once back at 0.
    EXPECT_EQ(pulses, (std::vector<int>{-2, 1, 0}));
}

TEST_F(ViewModels, ThePrimaryActionCallsTheScriptHandlerAndAReplacedHandlerIsDropped) {
    run("calls = {} vm:setHandler(function() calls[#calls + 1] = 'first' end)");
    // Remembered so that its registry slot can be examined after the handler has been replaced.
    const int first_ref = vm->action_handler_ref;
    run("vm:setHandler(function() calls[#calls + 1] = 'second' end)");
    EXPECT_NE(vm->action_handler_ref, -1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, first_ref);
    // Lua may give a freed slot to the next reference, so the second handler can have the same
    // number as the first. A function found in the old slot is a leftover only if the numbers
    // differ.
    const bool first_still_there = lua_isfunction(L, -1) && vm->action_handler_ref != first_ref;
    lua_pop(L, 1);
    EXPECT_FALSE(first_still_there);
    // Set to 2 so that the return to 1 made by the primary action is visible.
    vm->state = 2;
    vm->run_primary_action(nullptr);
    EXPECT_EQ(vm->state, 1);
    EXPECT_EQ(text("table.concat(calls, ',')"), "second");
}

TEST_F(ViewModels, AScriptErrorInAHandlerIsReportedNotFatal) {
    run("vm:setHandler(function() error('handler failed') end)");
    // The call returns normally although the handler raises an error; the message is kept for
    // last_script_error.
    vm->run_primary_action(nullptr);
    EXPECT_NE(last_script_error().find("handler failed"), std::string::npos);
    // A non-function value in a handler slot is reported too.
    run("vm.textHandlerA = 42");
    vm->call_text_handler_a(nullptr);
    EXPECT_NE(last_script_error().find("function expected"), std::string::npos);
    // Both failure paths must leave the Lua stack as they found it, or it would grow with each
    // failing handler.
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ViewModels, SetHandlerRefusesNonFunctions) {
    EXPECT_NE(run_error("vm:setHandler(3)").find("function expected"), std::string::npos);
    // The refusal comes without storing a reference, so the slot still says that there is no
    // handler.
    EXPECT_EQ(vm->action_handler_ref, -1);
}

TEST_F(ViewModels, TextHandlersGetTheBoxedTextCutTo261Characters) {
    run("got = nil vm.textHandlerB = function(t) got = t end");
    FwBoxedInt* five = fw_box_int(5);
    // A box that is not a string still calls the handler, with an empty text.
    vm->call_text_handler_b(five);
    five->release();
    EXPECT_EQ(text("got"), "");
    const std::string long_text(300, 'w');
    FwBoxedString* s = fw_box_string(long_text.data(), 300);
    vm->call_text_handler_b(s);
    s->release();
    // Of the 300 characters passed in, the handler receives the first 261.
    EXPECT_EQ(number("#got"), 261);
}

TEST_F(ViewModels, DetachDropsTheScriptFunctions) {
    // The handlers add 1 and 10, so a wrong total would also tell which of them still ran.
    run("n = 0 vm:setHandler(function() n = n + 1 end) vm.textHandlerA = function() n = n + 10 end");
    vm->detach();
    EXPECT_EQ(vm->detached, 1);
    EXPECT_EQ(vm->action_handler_ref, -1);
    EXPECT_EQ(vm->text_handler_a_ref, -1);
    vm->run_primary_action(nullptr);
    vm->call_text_handler_a(nullptr);
    EXPECT_EQ(number("n"), 0);
    // Detaching drops the script functions but keeps the command objects, unlike a model
    // constructed as Detached.
    EXPECT_NE(vm->command_11_.get(), nullptr);
}

TEST_F(ViewModels, VisibilityFromScriptsKeepsThePreviousValueOnlyOnChange) {
    run("vm.visible = false");
    EXPECT_EQ(vm->visible, 0);
    EXPECT_EQ(vm->visible_previous, 1);
    run("vm.visible = false");
    // The second write changes nothing, so the previous value stays 1. Copying it on every write
    // would make it 0 and lose the last real change.
    EXPECT_EQ(vm->visible_previous, 1);
    EXPECT_FALSE(truth("vm.visible"));
    run("vm:close()");
    EXPECT_EQ(vm->calls, (std::vector<std::string>{"closed"}));
    EXPECT_EQ(number("vm.refCount"), 1);
}

TEST_F(ViewModels, KeyFilterMarksTheReservedKeys) {
    // A sender that can be asked for its modifiers. The filter can find that interface only
    // because the type declares it with its offset.
    struct Source : FwObject, FwInputSource {
        static FwType* type() {
            static FwType* s_type;
            return fw_type_cached(s_type, "ViewModelTest.Source", fw_type_factory_class, [](FwTypeInitContext* c) {
                c->set_base(fw_core_object_type());
                fw_type_add_interface(c->type, FwInputSource::type(), fw_interface_offset<Source, FwInputSource>());
            });
        }
        FwType* get_type() const override { return type(); }
        FW_OBJECT_WITH_INTERFACES
        FwModifierState modifier_state() override { return state; }
        FwModifierState state{};
    };
    Source* source = fw_new<Source>();
    // Any object without the input source interface will do here; it stands for a sender whose
    // modifiers cannot be read.
    FwObject* plain = fw_new<FwCollection>();
    vm->attach_key_filter(source);
    vm->attach_key_filter(plain);
    // Keys 173 and 174 are marked for a sender without modifiers. Key 6 is marked only when the
    // sender is an input source and the modifier word is 1; 0 and 2 do not count. Key 7 stays
    // unmarked.
    struct Case {
        FwObject* sender;
        int32_t key;
        uint32_t modifier;
        uint8_t handled;
    } cases[] = {{plain, 173, 0, 1}, {plain, 174, 0, 1}, {plain, 6, 0, 0}, {source, 6, 0, 0},
                 {source, 6, 1, 1},  {source, 6, 2, 0},  {plain, 7, 1, 0}};
    for (const Case& c : cases) {
        source->state.words[0][1] = c.modifier;
        // Built anew for each case, so a mark left by the case before cannot carry over.
        FwKeyEventArgs args{c.key, 0};
        fw_event_raise(c.sender, &kFwKeyEvent, &args);
        EXPECT_EQ(args.handled, c.handled) << c.key << " " << c.modifier;
    }
    // The filter was attached to two objects, and each keeps its own handler.
    EXPECT_EQ(fw_event_handler_count(source, &kFwKeyEvent), 1u);
    source->release();
    plain->release();
    FwKeyEventArgs args{173, 0};
    fw_event_raise(plain, &kFwKeyEvent, &args);  // handlers left with the destroyed source
    EXPECT_EQ(args.handled, 0);
}

TEST_F(ViewModels, ReflectedMembers) {
    FwType* t = ViewModelBase::type();
    EXPECT_EQ(t->base(), FwScriptRoot::type());
    // The type's own members in declaration order: the three fields, then the commands.
    const auto* c_type = static_cast<const FwClassType*>(t);
    // The order is part of the check: the commands are registered with 17 and 12 ahead of 11, not
    // by number.
    const char* expected[] = {ViewModelBase::kStateMember, ViewModelBase::kStatePulseMember,
                              ViewModelBase::kHandlerPulseMember, "Command17", "Command12", "Command11",
                              "Command13", "Command14", "Command15", "Command16"};
    ASSERT_EQ(c_type->members.count, std::size(expected));
    const FwMemberKind kinds[] = {FwMemberKind::kStateField, FwMemberKind::kBoolField, FwMemberKind::kBoolField};
    for (uint32_t i = 0; i < std::size(expected); ++i) {
        const FwMemberRecord* m = c_type->members[i];
        EXPECT_STREQ(fw_symbol_text(m->name), expected[i]) << i;
        // The first three are plain fields with their own kinds; everything after them is a
        // command read through an accessor.
        EXPECT_EQ(m->kind(), i < 3 ? kinds[i] : FwMemberKind::kObjectAccessor) << i;
    }
    FwMemberRecord* state = fw_type_find_member(t, fw_symbol_from_name(ViewModelBase::kStateMember));
    ASSERT_NE(state, nullptr);
    vm->state = 2;
    int32_t v = 0;
    state->get(vm, &v);
    EXPECT_EQ(v, 2);
    FwMemberRecord* command = fw_type_find_member(t, fw_symbol_from_name("Command12"));
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->read_only());
    EXPECT_EQ(command->value_type, fw_type_command_member());
    FwObject* c = command->get_box(vm);
    // The box of a command member is the command itself, not a wrapper, and it comes with a
    // reference that the test gives back.
    EXPECT_EQ(c, vm->command_12_.get());
    c->release();
}
