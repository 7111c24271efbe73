// The container cursor's script face: the container read-only, the input context settable (nil
// clears it, another class is a script error), the code a byte and the index counted from 1.
#include <gtest/gtest.h>

#include "scene/objects/interaction_context.h"
#include "tests/support/script_fixture.h"
#include "ui/controls/ui_container_cursor.h"
#include "ui/core/ui_container.h"

extern LuaBoundClass g_interaction_context_class;

namespace {

// A fixed count of 3 lets the script test recognise this container when it reads the count through
// the cursor.
class ThreeItems : public UiContainer {
public:
    int32_t item_count() const override { return 3; }
};

class ContainerCursorTest : public ScriptFixture {
protected:
    ThreeItems container;
    // Built from four null pointers, since the test only compares the context's address and hands
    // it to the cursor.
    InteractionContext context{nullptr, nullptr, nullptr, nullptr};
};

TEST_F(ContainerCursorTest, MembersReadAndWriteThroughTheirClasses) {
    // Starts with no input context, the stored index 0 and the code 9, so the reads below have
    // known values to find.
    push_container_cursor(L, UiContainerCursor{&container, nullptr, 0, 9});
    lua_setglobal(L, "cursor");
    g_interaction_context_class.descriptor.push(L, &g_interaction_context_class.descriptor, &context);
    lua_setglobal(L, "context");

    EXPECT_EQ(number("cursor.index"), 1);  // index 0 reads as 1
    EXPECT_EQ(number("cursor.code"), 9);
    EXPECT_EQ(number("cursor.container.count"), 3);
    EXPECT_TRUE(truth("cursor.input_context == nil"));
    EXPECT_NE(run_error("cursor.code = 260").find("code: integer from 0 to 255 expected, got 260"), std::string::npos);
    run("cursor.input_context = context; cursor.code = 4");
    lua_getglobal(L, "cursor");
    // The pointer leads into the Lua value itself, which the global "cursor" keeps alive after the
    // pop. Native writes therefore show in script: index 6 stored here reads as 7 there.
    auto* c = static_cast<UiContainerCursor*>(LuaBinding::to_native(L, &g_ui_container_cursor_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->input_context, &context);
    EXPECT_EQ(c->code, 4);
    EXPECT_TRUE(truth("cursor.input_context ~= nil"));
    c->index = 6;
    EXPECT_EQ(number("cursor.index"), 7);

    // A value of another class is refused, whereas nil further down is a valid way to clear the
    // context.
    EXPECT_NE(run_error("cursor.input_context = cursor").find("expected"), std::string::npos);
    EXPECT_FALSE(run_error("cursor.container = nil").empty());  // read-only
    EXPECT_FALSE(run_error("cursor.index = 2").empty());
    run("cursor.input_context = nil");
    EXPECT_EQ(c->input_context, nullptr);

    // A script-made cursor starts empty.
    EXPECT_TRUE(truth("UiContainerCursor().container == nil"));
    EXPECT_EQ(number("UiContainerCursor().index"), 1);
}

}  // namespace
