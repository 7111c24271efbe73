// The tile view model: defaults, the setters that raise only on a change, the resource path, the
// pending images, the commands that call script functions, and its script class.
#include <gtest/gtest.h>

#include <string>

#include "script/binding/named_resource_script.h"
#include "script/binding/script_state.h"
#include "tests/support/script_fixture.h"
#include "tests/ui/viewmodels/view_model_fixtures.h"
#include "ui/viewmodels/pulse_command_model.h"
#include "ui/viewmodels/tile_model.h"

namespace {

using Names = std::vector<std::string>;
using Side = ViewModelTile::Side;

// Adopts the reference that creation gives instead of adding one, so the tile is destroyed when
// the last pointer to it goes. The reference counts checked below depend on that.
FwPtr<ViewModelTile> new_tile() { return FwPtr<ViewModelTile>::adopt(fw_new<ViewModelTile>()); }

// Runs without a script fixture, so no handler is set for any command and executing them all must
// leave the tile unchanged and raise nothing.
TEST(Tile, StartsEmptyAndItsCommandsDoNothing) {
    auto t = new_tile();
    ChangeLog log;
    log.watch(t.get());
    for (const TileSide* s : {&t->side_a, &t->side_b}) {
        EXPECT_EQ(s->number, 0);
        // Both sides start as opaque black: alpha 1 with red, green and blue at 0.
        EXPECT_EQ(s->colour.a, 1.0f);
        EXPECT_EQ(s->colour.r + s->colour.g + s->colour.b, 0.0f);
        EXPECT_EQ(s->image.get(), nullptr);
        EXPECT_EQ(s->pending, nullptr);
    }
    EXPECT_EQ(t->tile_number, 0);
    EXPECT_EQ(t->path_text.length, 0u);
    for (FwCommand& c : t->commands) static_cast<FwCommandInterface&>(c).execute(nullptr);
    EXPECT_TRUE(log.take().empty());
}

TEST(Tile, SettersRaiseOnlyOnAChange) {
    auto t = new_tile();
    ChangeLog log;
    log.watch(t.get());
    const struct {
        int32_t kind;
        int32_t value;
        const char* raised;
    } numbers[] = {{1, 7, ViewModelTile::kNumberAMember},  {0, 8, ViewModelTile::kNumberBMember},
                   {2, 9, ViewModelTile::kNumberBMember},  {-1, 10, ViewModelTile::kNumberBMember},
                   {-1, 10, nullptr},                      {1, 7, nullptr}};
    // The rows build on each other. Kind 1 goes to side A, while 0, 2 and -1 all go to side B. The
    // last two rows repeat values their sides already hold, so they raise nothing.
    for (const auto& n : numbers) {
        t->set_side_number(n.kind, n.value);
        EXPECT_EQ(log.take(), n.raised ? Names{n.raised} : Names{}) << "kind " << n.kind;
    }
    EXPECT_EQ(t->side_a.number, 7);
    EXPECT_EQ(t->side_b.number, 10);
    t->set_tile_number(3);
    t->set_tile_number(3);
    EXPECT_EQ(log.take(), (Names{ViewModelTile::kTileNumberMember}));
    // White bytes on a side already at the factor-scaled white raise nothing; the fourth byte is
    // not read.
    t->side_b.colour = {255 * kByteToUnit, 255 * kByteToUnit, 255 * kByteToUnit, 1.0f};
    // The fourth byte is 0 while the stored alpha is 1. If it were read, the colour would differ
    // and a change would be raised.
    t->set_colour_from_bytes(Side::kB, Colour32{255, 255, 255, 0});
    EXPECT_TRUE(log.take().empty());
    t->set_colour_from_bytes(Side::kA, Colour32{0, 128, 255, 9});
    EXPECT_EQ(log.take(), (Names{ViewModelTile::kColourAMember}));
    // Bytes scale by 1/255, so 128 becomes about 0.502. Alpha stays 1 although the fourth byte is
    // 9.
    EXPECT_FLOAT_EQ(t->side_a.colour.g, 128.0f / 255.0f);
    EXPECT_EQ(t->side_a.colour.a, 1.0f);
}

// The limit covers prefix, name and suffix together. The prefix takes 48 characters, which leaves
// 213 for the rest.
TEST(Tile, PathFromNameIsCutTo261Characters) {
    auto t = new_tile();
    ChangeLog log;
    log.watch(t.get());
    t->set_path_from_name("ace", 3);
    t->set_path_from_name("ace", 3);
    EXPECT_EQ(log.take(), (Names{ViewModelTile::kPathMember}));
    EXPECT_EQ(std::string(t->path_text.c_str()), std::string(ViewModelTile::kPathPrefix) + "ace.texture");
    const std::string long_name(300, 'n');
    // A name of 300 fills all 213 free places, so 87 of its characters and the whole suffix are
    // lost.
    t->set_path_from_name(long_name.data(), 300);
    EXPECT_EQ(t->path_text.length, 261u);
    EXPECT_EQ(std::string(t->path_text.c_str()), std::string(ViewModelTile::kPathPrefix) + std::string(213, 'n'));
    // A name that leaves room for part of the suffix keeps that part.
    const std::string near(210, 'm');
    // 48 and 210 make 258, so three characters of the suffix still fit.
    t->set_path_from_name(near.data(), 210);
    EXPECT_EQ(std::string(t->path_text.c_str()), std::string(ViewModelTile::kPathPrefix) + near + ".te");
}

TEST(Tile, ReadyResourcesBecomeImagesOnceAndUsesAreGivenBack) {
    TestResources resources;
    TestResource* front = resources.get("front");
    TestResource* back = resources.get("back");
    {
        auto t = new_tile();
        ChangeLog log;
        log.watch(t.get());
        // A pending resource is held by one more use: the count goes from 1 to 2 and must be back
        // at 1 once the tile is gone.
        t->set_pending(Side::kA, front);
        t->set_pending(Side::kB, back);
        EXPECT_EQ(front->references, 2);
        // Neither resource is ready yet, so the update keeps both pending and raises nothing.
        t->update(0.016f);
        EXPECT_TRUE(log.take().empty());
        front->ready = true;
        t->update(0.016f);
        EXPECT_EQ(log.take(), (Names{ViewModelTile::kImageAMember}));
        ASSERT_NE(t->side_a.image.get(), nullptr);
        EXPECT_EQ(t->side_a.pending, nullptr);
        // The pending handle was cleared when the image was made, so another update has nothing to
        // turn into an image and does not raise again.
        t->update(0.016f);
        EXPECT_TRUE(log.take().empty());
        // The image's proxy keeps one use; the tile's own pending use is gone.
        EXPECT_EQ(front->references, 2);
        EXPECT_EQ(back->references, 2);
    }
    // Destroyed without detach: the still pending handle is released as well.
    EXPECT_EQ(back->references, 1);
    // The image's use ends together with the tile that held the image.
    EXPECT_EQ(front->references, 1);
}

class TileScripts : public ScriptFixture {
protected:
    TestResources resources;
    // Fetches a script global as a native tile. The pointer is borrowed: the Lua global keeps the
    // tile alive, so a script must not overwrite it while the test uses the pointer. The cast goes
    // through FwObject first because the binding returns an untyped pointer to that base.
    ViewModelTile* tile(const char* name) {
        lua_getglobal(L, name);
        auto* o = static_cast<ViewModelTile*>(
            static_cast<FwObject*>(LuaBinding::to_native(L, &g_view_model_tile_class.descriptor, -1, nullptr)));
        lua_pop(L, 1);
        return o;
    }
    // Evaluates an expression and keeps its value as a reference of the kind handler_refs holds,
    // where -1 means none. The value is popped afterwards, so the stack is left as it was found.
    int ref_of(const char* code) {
        run("return " + std::string(code), 1);
        int ref = -1;
        LuaBinding::store_ref(L, -1, &ref);
        lua_pop(L, 1);
        return ref;
    }
};

TEST_F(TileScripts, AScriptDrivesATile) {
    TestResource* face = resources.get("face");
    // Set before the script runs, so that the single update inside the script already turns the
    // resource into side B's image.
    face->ready = true;
    push_named_resource(L, face);
    lua_setglobal(L, "face");
    run(R"(
        t = ViewModelTile()
        t:set_image_c("king")
        t:set_colour_a(Colour32(255, 0, 0))
        t:set_colour_b(Colour32(0, 0, 255))
        t:set_image_b(face)
        t:set_side_number(1, 12)
        t:set_side_number(5, 13)
        t:set_tile_number(4)
        t:bind(t, nil, nil)
        t:update(0.016)
    )");
    ViewModelTile* t = tile("t");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(t->path_text.c_str()), std::string(ViewModelTile::kPathPrefix) + "king.texture");
    EXPECT_EQ(t->side_a.colour.r, 1.0f);
    EXPECT_EQ(t->side_b.colour.b, 1.0f);
    EXPECT_EQ(t->side_a.number, 12);
    EXPECT_EQ(t->side_b.number, 13);
    EXPECT_EQ(t->tile_number, 4);
    // The script passes the tile itself to bind, so the stored source can be compared with a
    // pointer the test already has.
    EXPECT_EQ(t->source_a, static_cast<void*>(t));
    ASSERT_NE(t->side_b.image.get(), nullptr);
    EXPECT_EQ(t->side_b.pending, nullptr);
    EXPECT_NE(run_error("t:set_image_a(3)").find("NamedResource"), std::string::npos);
    EXPECT_NE(run_error("t:set_colour_a('red')").find("Colour32"), std::string::npos);
    // A missing argument is reported like one of the wrong type.
    EXPECT_NE(run_error("t:set_side_number(1)").find("number"), std::string::npos);
}

TEST_F(TileScripts, CommandsCallTheirFunctionsAndReportErrors) {
    run("t = ViewModelTile() calls = 0");
    ViewModelTile* t = tile("t");
    ASSERT_NE(t, nullptr);
    // A reference at an index serves the command at the same index. The three cover a working
    // function, a value that cannot be called and a function that raises an error.
    t->handler_refs[2] = ref_of("function() calls = calls + 1 end");
    t->handler_refs[4] = ref_of("42");
    t->handler_refs[5] = ref_of("function() error('tile boom') end");
    // Taken after the references are stored, so that anything a failing command leaves on the
    // stack shows up in the comparison below.
    const int top = lua_gettop(L);
    static_cast<FwCommandInterface&>(t->commands[2]).execute(nullptr);
    static_cast<FwCommandInterface&>(t->commands[2]).execute(nullptr);
    EXPECT_EQ(number("calls"), 2);
    static_cast<FwCommandInterface&>(t->commands[4]).execute(nullptr);
    EXPECT_NE(last_script_error().find("function expected"), std::string::npos) << last_script_error();
    static_cast<FwCommandInterface&>(t->commands[5]).execute(nullptr);
    EXPECT_NE(last_script_error().find("tile boom"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(number("calls"), 2);
    // Detach lets go of every handler: the commands do nothing afterwards.
    t->detach();
    for (int ref : t->handler_refs) EXPECT_EQ(ref, -1);
    static_cast<FwCommandInterface&>(t->commands[2]).execute(nullptr);
    EXPECT_EQ(number("calls"), 2);
}

}  // namespace
