// Named words and named actions from scripts, and calls through the invocable interface.
#include <gtest/gtest.h>

#include "game/bindings/named_action.h"
#include "script/hosting/data_blob.h"
#include "script/hosting/entity_world.h"
#include "tests/support/script_fixture.h"

namespace {

// Overrides invoke natively, so a script call made through the base class can be seen to reach the
// derived object.
class CountingInvocable : public InvocableBase {
public:
    int calls = 0;
    void invoke() override { ++calls; }
};

class NamedActions : public ScriptFixture {
protected:
    EntityWorld world;
    // Zeroed, aligned storage of the entry's size stands in for a blob entry; no constructor runs
    // on it.
    alignas(8) unsigned char entry_bytes[sizeof(BlobEntry)] = {};

    // The base set-up comes before the pushes onto L. Both globals point at members of this
    // fixture.
    void SetUp() override {
        ScriptFixture::SetUp();
        LuaBinding::push_object(L, &g_entity_world_class.descriptor, &world);
        lua_setglobal(L, "world");
        LuaBinding::push_object(L, &g_blob_entry_class.descriptor, entry_bytes);
        lua_setglobal(L, "entry");
    }
};

TEST_F(NamedActions, ScriptsCreateNamedWordsAndActions) {
    run("w = NamedWord() a = NamedAction.create('jump', world, entry) a:add('more', entry) a:invoke()");
    lua_getglobal(L, "w");
    const auto* w = static_cast<NamedWord*>(LuaBinding::to_native(L, &g_named_word_class.descriptor, -1, nullptr));
    // The global w still holds the object, so the pointer outlives the pop.
    lua_pop(L, 1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->name->length(), 0u);
    EXPECT_EQ(w->word, 0u);
    EXPECT_EQ(text("a.name"), "jump");
    // A named action is accepted where the invocable interface is expected.
    lua_getglobal(L, "a");
    EXPECT_NE(LuaBinding::to_native(L, &g_invocable_base_class.descriptor, -1, nullptr), nullptr);
    lua_pop(L, 1);
}

TEST_F(NamedActions, InvokeReachesTheObjectsOwnOperation) {
    CountingInvocable target;
    // Pushed as the base class: the script side knows nothing of the counting type.
    LuaBinding::push_object(L, &g_invocable_base_class.descriptor, &target);
    lua_setglobal(L, "target");
    run("target:invoke() target:invoke()");
    EXPECT_EQ(target.calls, 2);
}

TEST_F(NamedActions, NamesAreReleasedWithTheirObjects) {
    const size_t before = StringPool::instance().size();
    run("a = NamedAction.create('unique-action-name', world, entry) w = NamedWord()");
    // Only the action's name adds an entry; the empty name of the new word adds none.
    EXPECT_EQ(StringPool::instance().size(), before + 1);
    // The first collection runs the finalizers, and Lua frees such objects only in a later cycle,
    // hence the second.
    run("a = nil w = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(StringPool::instance().size(), before);
}

TEST_F(NamedActions, BadArgumentsNameTheExpectedType) {
    struct Case {
        const char* code;
        const char* expected;
    };
    // Each call has one wrong argument, and the message must name the type expected in that place.
    // The fifth uses a dot instead of a colon, so the world arrives as the object itself. The last
    // calls a method the word lacks, and the error has to name it.
    const Case cases[] = {
        {"NamedAction.create('x', 3, entry)", "EntityWorld"},
        {"NamedAction.create('x', world, world)", "BlobEntry"},
        {"NamedAction.create(nil, world, entry)", "string"},
        {"NamedAction.create('x', world, entry):add('y', 5)", "BlobEntry"},
        {"NamedAction.create('x', world, entry).add(world, 'y', entry)", "NamedAction"},
        {"NamedWord():invoke()", "invoke"},
    };
    for (const Case& c : cases) {
        const std::string error = run_error(c.code);
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.code << ": " << error;
    }
}

}  // namespace
