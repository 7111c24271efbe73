// The definitions' layer list and texture layer definitions as a rebuild uses them: the rebuild
// refreshes the composite from the layer list, requests carry their texture's layer definition,
// and malformed tables are refused with the path of the fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "anim/appearance/appearance_definitions.h"
#include "appearance_fakes.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

using namespace appearance_test;

// n and v wrap constants in functions, since the definitions expect functions for these values.
// tint_start instead reads the global tint when it is called, so a test can change the layers
// without loading the definitions again. Of the two textures requested by name, only shirt has an
// entry in texture_layers; socks covers the case without one.
const char* kDefinitions = R"(
local function n(x) return function() return x end end
local function v(a, b, c, d) return function() return {a, b, c, d} end end
tint = 1
defs = {
  variants = {{{name = 'body', groups = {{name = 'body', items = {
    {kind = 0, name = 'diffuse', composite = 'composite'},
    {kind = 0, name = 'detail', texture = 'shirt', size = function() return 64, 32, 1 end},
    {kind = 0, name = 'other', texture = 'socks', size = function() return 64, 32, 1 end},
  }}}}}},
  overlay = {{kind = 0, functions = {enabled = n(true), position = v(0, 0, 1, 1),
                                     tint_start = function() return {tint, 0, 0, 1} end,
                                     tint_gradient = v(0, 0, 0, 0), blend_opacity = n(1), blend_mode = n(0),
                                     mask_tex = n('mask'), base = n('skin'), uv_scale = n(1024)}}},
  texture_layers = {shirt = {marker = 'shirt layers'}},
}
)";

struct LayerDefinitions : ::testing::Test {
    lua_State* L = luaL_newstate();
    Rig r;
    AppearanceDefinitions defs;

    void SetUp() override {
        luaL_openlibs(L);
        ASSERT_EQ(luaL_dostring(L, kDefinitions), 0);
        lua_getglobal(L, "defs");
        std::string error;
        // Reads the table at the top of the stack and leaves it there. The pop below brings the
        // stack back to empty, which the tests check after a rebuild.
        ASSERT_TRUE(appearance_definitions_from_table(L, -1, &defs, &error)) << error;
        lua_pop(L, 1);
    }
    void TearDown() override {
        // The order matters: the appearance goes first, then the definitions give up their
        // references while the Lua state is still open, and the state closes last. The Rig member
        // is destroyed later still and calls release() once more, by then without a Lua state.
        r.appearance->release();
        defs.release(L);
        lua_close(L);
    }
    // The job of the body's request of a texture, by its cache key's texture part.
    const AppearanceTextureJob* job_for(const char* texture) {
        const MaterialParamSet* set = r.appearance->find_param_set("body");
        if (!set) return nullptr;
        // Walks the slots up to the capacity, not the count, because live entries may be anywhere
        // in the table. The key is matched by substring, so a texture name that contains another
        // would match it too. The value is stored as raw bytes that hold the job pointer. Null
        // means that the set has no such request.
        for (int32_t i = 0; i < set->texture_requests.capacity; ++i)
            if (set->texture_requests.is_live(i) &&
                std::string(set->texture_requests.key_at(i)->c_str()).find(texture) != std::string::npos)
                return *reinterpret_cast<AppearanceTextureJob* const*>(set->texture_requests.value_at(i));
        return nullptr;
    }
    // Finishes the queued compositor the way the engine's compositor does.
    void paint() {
        CharacterAppearance& a = *r.appearance;
        // The queue's reference is given back by hand, and only if the compositor really was
        // queued; otherwise the count would drop once too often.
        if (r.queue.remove(a.compositor)) --a.compositor->references;
        a.compositor->finish();
    }
};

TEST_F(LayerDefinitions, TheRebuildRefreshesTheCompositeFromTheLayerList) {
    CharacterAppearance& a = *r.appearance;
    a.set_texts(text("kit", {}), text("kit", {}));
    ASSERT_TRUE(a.rebuild(L, defs, false));
    EXPECT_EQ(lua_gettop(L), 0);
    ASSERT_NE(a.composite_texture, nullptr);
    EXPECT_EQ(r.queue.count, 1);
    EXPECT_EQ(a.compositor->target, a.composite_texture);
    ASSERT_EQ(a.compositor->layers.size(), 1u);
    EXPECT_FLOAT_EQ(a.compositor->layers[0].values.tint_a[0], 1.0f);
    // The composite is bound in the same rebuild, after its refresh.
    TextureResource* bound = a.find_texture("body", "body", "diffuse");
    EXPECT_EQ(bound, a.composite_texture);
    // find_texture added a reference for the caller, which the test returns here.
    if (bound) --bound->references;
    TextureResource* first = a.composite_texture;
    paint();

    // Another text, the same layers: the composite stays and nothing is queued.
    a.set_texts(text("kit", {{"x", 1}}), text("kit", {}));
    // Gives back what the last rebuild set aside before the next one runs.
    a.release_pending_textures();
    ASSERT_TRUE(a.rebuild(L, defs, false));
    // The float x serves only to make the text differ. The composite depends on the layer values,
    // and those are unchanged.
    EXPECT_EQ(a.composite_texture, first);
    EXPECT_EQ(r.queue.count, 0);

    // The layers change: a new composite, queued again, the old one waiting for its release.
    ASSERT_EQ(luaL_dostring(L, "tint = 0.5"), 0);
    // From here on tint_start returns {0.5, 0, 0, 1}, so the layer list evaluates to something new
    // although defs is the same object.
    a.set_texts(text("kit", {{"x", 2}}), text("kit", {}));
    a.release_pending_textures();
    ASSERT_TRUE(a.rebuild(L, defs, false));
    // The fake owner never frees a texture, so the new composite cannot turn up at the old address
    // and make this check meaningless.
    EXPECT_NE(a.composite_texture, first);
    EXPECT_EQ(r.queue.count, 1);
    ASSERT_EQ(a.compositor->layers.size(), 1u);
    EXPECT_FLOAT_EQ(a.compositor->layers[0].values.tint_a[0], 0.5f);
    EXPECT_NE(std::find(a.pending_release.begin(), a.pending_release.end(), first), a.pending_release.end());
    paint();
}

TEST_F(LayerDefinitions, ARequestCarriesItsTexturesLayerDefinition) {
    CharacterAppearance& a = *r.appearance;
    a.set_texts(text("kit", {}), text("kit", {}));
    ASSERT_TRUE(a.rebuild(L, defs, false));
    const AppearanceTextureJob* shirt = job_for("shirt");
    const AppearanceTextureJob* socks = job_for("socks");
    ASSERT_NE(shirt, nullptr);
    ASSERT_NE(socks, nullptr);
    EXPECT_EQ(socks->layer_definition, -1);  // no definition for that texture
    ASSERT_NE(shirt->layer_definition, -1);
    // layer_definition is a registry reference, with -1 for none. The marker proves that it leads
    // to the shirt table itself; the table and the string are then popped together.
    lua_rawgeti(L, LUA_REGISTRYINDEX, shirt->layer_definition);
    lua_getfield(L, -1, "marker");
    EXPECT_STREQ(lua_tostring(L, -1), "shirt layers");
    lua_pop(L, 2);
    paint();
}

TEST(LayerDefinitionTables, MalformedTablesAreRefusedWithThePath) {
    struct Case {
        const char* table;
        const char* error;
    };
    // Each fault is reported with its full path, and list positions count from one as in Lua. A
    // kind of 1.5 is refused, not rounded. When two entries are incomplete, the first one is
    // named. The last table has the integer key 1 where a texture name belongs.
    const Case cases[] = {
        {"{overlay = 3}", "definitions.overlay: a list expected"},
        {"{overlay = {5}}", "definitions.overlay[1]: a table expected"},
        {"{overlay = {{functions = {}}}}", "definitions.overlay[1].kind: an integer expected"},
        {"{overlay = {{kind = 1.5, functions = {}}}}", "definitions.overlay[1].kind: an integer from"},
        {"{overlay = {{kind = 0}, {kind = 1}}}", "definitions.overlay[1].functions: a table expected"},
        {"{texture_layers = 'shirt'}", "definitions.texture_layers: a table expected"},
        {"{texture_layers = {{}}}", "definitions.texture_layers: texture names expected as keys"},
    };
    lua_State* L = luaL_newstate();
    for (const Case& c : cases) {
        ASSERT_EQ(luaL_dostring(L, (std::string("return ") + c.table).c_str()), 0) << c.table;
        AppearanceDefinitions d;
        std::string error;
        EXPECT_FALSE(appearance_definitions_from_table(L, -1, &d, &error)) << c.table;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.table << ": " << error;
        // A refused table must leave the definitions empty. The test relies on that, as it never
        // calls release on d.
        EXPECT_EQ(d.layer_list, -1) << c.table;
        EXPECT_TRUE(d.texture_layers.empty()) << c.table;
        lua_settop(L, 0);
    }
    lua_close(L);
}

}  // namespace

namespace {

using namespace appearance_test;

// The "kit" tag's bulk comes from a script function of the texts; other tags read it from text A.
const char* kMorphDefinitions = R"(
calls = 0
defs = {
  morphs = {{morph = 'bulk', source = 'm_bulk'}, {morph = 'broken', source = 'm_broken'}},
  morph_sources = {kit = {m_bulk = function(a, b) calls = calls + 1 return #a.bytes > 0 and 0.5 or 0.25 end,
                          m_broken = function() error('no weight') end}},
}
)";

TEST(ScriptMorphSources, AScriptSourceOfTheTextsTagGivesTheWeight) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    ASSERT_EQ(luaL_dostring(L, kMorphDefinitions), 0);
    AppearanceDefinitions defs;
    std::string error;
    lua_getglobal(L, "defs");
    ASSERT_TRUE(appearance_definitions_from_table(L, -1, &defs, &error)) << error;
    lua_pop(L, 1);
    // Taken after loading, so it already includes the two sources of these definitions. The
    // registry is shared by the whole process, which is why the tests compare counts and do not
    // expect fixed ones.
    const int32_t registered = appearance_parameter_registry().count();
    EXPECT_EQ(defs.morph_source_functions.size(), 2u);
    {
        // The inner scope ends the appearance before the definitions and the Lua state it was
        // built from are released.
        Rig r;
        CharacterAppearance& a = *r.appearance;
        // The text's own float for the source is not read for the kit tag.
        a.set_texts(text("kit", {{"m_bulk", 0.9f}}), text("kit", {}));
        ASSERT_TRUE(a.rebuild(L, defs, false));
        // The function returns 0.5 only if text A reached it with bytes in it; 0.25 would mean
        // that it was given an empty text, and 0.9 that the float was read.
        EXPECT_FLOAT_EQ(a.morph_weight("bulk"), 0.5f);
        EXPECT_FLOAT_EQ(a.morph_weight("broken"), 0.0f);  // the error counts as no weight
        EXPECT_EQ(a.script_errors, 1);
        EXPECT_EQ(lua_gettop(L), 0);
        // Another tag has no script sources: the float of text A.
        a.set_texts(text("kat", {{"m_bulk", 0.9f}}), text("kit", {}));
        a.release_pending_textures();
        ASSERT_TRUE(a.rebuild(L, defs, false));
        EXPECT_FLOAT_EQ(a.morph_weight("bulk"), 0.9f);
        a.release();
    }
    lua_getglobal(L, "calls");
    // One call in total: the rebuild with the kit tag ran the function once, and the one with the
    // kat tag did not run it.
    EXPECT_EQ(lua_tointeger(L, -1), 1);
    lua_pop(L, 1);
    defs.release(L);
    EXPECT_EQ(appearance_parameter_registry().count(), registered - 2);  // its sources went with it
    lua_close(L);
}

TEST(ScriptMorphSources, MalformedSourceTablesAreRefused) {
    struct Case {
        const char* table;
        const char* error;
    };
    // toolongtag has ten characters, over the limit of seven. The other cases put a wrong type at
    // each level in turn: the whole table, one tag and one source.
    const Case cases[] = {
        {"{morph_sources = 1}", "definitions.morph_sources: a table expected"},
        {"{morph_sources = {toolongtag = {}}}", "tags of up to 7 characters expected"},
        {"{morph_sources = {kit = 2}}", "definitions.morph_sources.kit: a table expected"},
        {"{morph_sources = {kit = {m_bulk = 0.5}}}", "definitions.morph_sources.kit.m_bulk: a function expected"},
        // whichever entry comes first, the refused table leaves nothing registered
        {"{morph_sources = {kit = {a = function() end, b = 1}}}", "a function expected"},
    };
    lua_State* L = luaL_newstate();
    const int32_t before = appearance_parameter_registry().count();
    for (const Case& c : cases) {
        ASSERT_EQ(luaL_dostring(L, (std::string("return ") + c.table).c_str()), 0) << c.table;
        AppearanceDefinitions d;
        std::string error;
        EXPECT_FALSE(appearance_definitions_from_table(L, -1, &d, &error)) << c.table;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.table << ": " << error;
        // Since d is not released here, the loader itself has to take back a source it registered
        // before it met the bad entry.
        EXPECT_EQ(appearance_parameter_registry().count(), before) << c.table;
        lua_settop(L, 0);
    }
    lua_close(L);
}

}  // namespace
