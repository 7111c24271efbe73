// A rebuild from two test texts and definitions whose callbacks are script functions.
#include <gtest/gtest.h>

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

// Rebuilds appearances and refreshes their compositor with callbacks that run in a real Lua state.
// RebuildTest turns script functions into registry references, places them in definitions built by
// hand, and reads back the parameter sets, textures and counters that a rebuild leaves.
// LayerScripts instead hands a whole script table to the compositor update. The text's tag steers
// several callbacks, so changing it from "kit" both permits another rebuild and alters the
// results. Both fixtures release the appearance before they close the Lua state.
const char* kScript = R"(
calls = 0
tex = "shirt"
function ctx(a, b, i) return i + 10 end
function names(a, b, c) calls = calls + 1; return "skin", "second", "third", "cape", "fifth" end
function hide() return "<none>" end
function nil_names() return nil, "ignored" end
function tint(a, b, c) return {1, 2, 3, c} end
function gloss(a, b, c) if a.tag == "kit" then return 0.5 end return 0.25 end
function tex_src() return tex end
function sizes(a, b, i, c) return 256, 512, 1 end
function fallback(a, b, i, c) return "plain_tex" end
)";

// The definitions hold three materials that take different paths: body fills its parameters, head
// is hidden by its names function, and legs gets nil for its first name but still asks for a
// texture.
struct RebuildTest : ::testing::Test {
    lua_State* L = nullptr;
    Rig r;
    AppearanceDefinitions defs;
    // Keeps the names alive for the fixture's lifetime, as the definitions receive just the bare
    // handles.
    std::vector<Name> held;

    NameHandle* name(const char* s) {
        held.emplace_back(s);
        return held.back().get();
    }
    // luaL_ref pops the function and returns an integer key for it. A global that doesn't exist
    // would give LUA_REFNIL, which is -1, the same value the definitions below use for "no
    // function".
    int32_t fn(const char* global) {
        lua_getglobal(L, global);
        return luaL_ref(L, LUA_REGISTRYINDEX);
    }
    ParameterItem item(int32_t kind, const char* n) {
        ParameterItem it;
        it.kind = kind;
        it.name = name(n);
        return it;
    }
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
        ASSERT_EQ(luaL_dostring(L, kScript), 0);
        ParameterItem diffuse = item(kParameterTexture, "diffuse");
        diffuse.texture_source = fn("tex_src");
        diffuse.size_function = fn("sizes");
        // This texture has a value function and no source or size, so it is made by the owner from
        // the returned name instead of through a loader job.
        ParameterItem plain = item(kParameterTexture, "plain");
        plain.value_function = fn("fallback");
        ParameterItem tint = item(kParameterVector, "tint");
        tint.value_function = fn("tint");
        ParameterItem gloss = item(kParameterScalar, "gloss");
        gloss.value_function = fn("gloss");
        // Kind 7 is none of the three kinds used above. A rebuild has to pass over the item
        // without counting a script error.
        ParameterItem odd = item(7, "odd");

        MaterialDefinition body{name("body"), fn("names"), fn("ctx"), {}};
        body.groups.push_back({name("body"), {diffuse, plain, tint, gloss, odd}});
        // The gloss item is there to show that a hidden material's groups aren't evaluated: no
        // scalar may appear for head.
        MaterialDefinition head{name("head"), fn("hide"), -1, {}};
        head.groups.push_back({name("head"), {gloss}});
        ParameterItem direct = item(kParameterTexture, "diffuse");
        // The reference here holds the string itself, not a function. With the same "shirt" and
        // the same size function as body's diffuse, both requests must end in one shared texture.
        lua_pushstring(L, "shirt");
        direct.texture_source = luaL_ref(L, LUA_REGISTRYINDEX);
        direct.size_function = diffuse.size_function;
        MaterialDefinition legs{name("legs"), fn("nil_names"), -1, {}};
        legs.groups.push_back({name("legs"), {direct}});
        // Legs must stay last, because a later test removes it with pop_back.
        defs.variants.push_back({body, head, legs});
        // The weight is looked up as "bulk", but its value is read from the text under "m_bulk".
        defs.morphs.push_back({name("bulk"), name("m_bulk")});
        r.owner.limit = 8;
    }
    void TearDown() override {
        r.appearance->release();
        lua_close(L);
    }
    int32_t global_int(const char* g) {
        lua_getglobal(L, g);
        const int32_t v = static_cast<int32_t>(lua_tointeger(L, -1));
        lua_pop(L, 1);
        return v;
    }
    // Looks the group up by the material's name, which works because the definitions above name
    // each group after its material. find returns the table's capacity when the key is missing, so
    // that must be ruled out before value_at is used.
    const ScalarParam* scalar(const char* material, const char* param) {
        const MaterialParamSet* set = r.appearance->find_param_set(material);
        if (!set) return nullptr;
        const int32_t g = set->scalar_params.find(material);
        if (g >= set->scalar_params.capacity) return nullptr;
        const auto* list = reinterpret_cast<const NamePairArray*>(set->scalar_params.value_at(g));
        for (int32_t i = 0; i < list->count; ++i)
            if (std::string(list->entries[i].name->c_str()) == param) return &list->entries[i];
        return nullptr;
    }
};

TEST_F(RebuildTest, CallbacksFillParameterSetsAndShareTextures) {
    CharacterAppearance& a = *r.appearance;
    ASSERT_TRUE(a.set_texts(text("kit", {{"m_bulk", 0.75f}}), text("kit", {})));
    ASSERT_TRUE(a.rebuild(L, defs, false));
    EXPECT_EQ(a.script_errors, 0);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_STREQ(a.model->name->c_str(), "character");
    EXPECT_EQ(r.owner.applied, 2);  // body and legs; head is hidden
    EXPECT_EQ(r.owner.hidden, std::vector<std::string>{"head"});
    EXPECT_EQ(scalar("head", "gloss"), nullptr);  // its groups were skipped
    ASSERT_NE(scalar("body", "gloss"), nullptr);
    EXPECT_FLOAT_EQ(scalar("body", "gloss")->value, 0.5f);

    const MaterialParamSet* body = a.find_param_set("body");
    const auto* vectors = reinterpret_cast<const NameVectorArray*>(body->vector_params.value_at(body->vector_params.find("body")));
    ASSERT_EQ(vectors->count, 1);
    EXPECT_FLOAT_EQ(vectors->entries[0].value[3], 10.0f);  // context = integer 0 + 10
    EXPECT_STREQ(body->variant_name->c_str(), "skin");
    EXPECT_EQ(a.find_param_set("legs")->variant_name->length(), 0u);  // nil first name: all empty
    ASSERT_EQ(a.cloth_names.count, 1);
    // "cape" is the fourth name body returns. Head and legs add nothing, so the count stays at 1.
    EXPECT_STREQ(a.cloth_names.entries[0].name->c_str(), "cape");
    EXPECT_FLOAT_EQ(a.morph_weight("bulk"), 0.75f);

    TextureResource* from_body = a.find_texture("body", "body", "diffuse");
    TextureResource* from_legs = a.find_texture("legs", "legs", "diffuse");
    ASSERT_NE(from_body, nullptr);
    EXPECT_EQ(from_body, from_legs);  // one cache key, one texture
    // Body and legs share one job, and the plain texture needs none.
    EXPECT_EQ(r.environment.jobs_made, 1);
    TextureResource* plain = a.find_texture("body", "body", "plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(r.owner.made_names.back(), "plain_tex");
    // find_texture adds a reference for its caller. The shared texture was found twice, so it is
    // given back twice.
    for (TextureResource* t : {from_body, from_legs, plain}) --t->references;

    EXPECT_FALSE(a.rebuild(L, defs, false));  // nothing changed since
    // The names function raises this counter, so 1 shows that the refused rebuild never reached
    // the scripts.
    EXPECT_EQ(global_int("calls"), 1);
}

TEST_F(RebuildTest, NextRebuildWaitsForReleasesAndDropsStaleRequests) {
    CharacterAppearance& a = *r.appearance;
    a.set_texts(text("kit", {}), text("kit", {}));
    ASSERT_TRUE(a.rebuild(L, defs, false));
    EXPECT_TRUE(a.pending_release.empty());
    // Another tag makes the texts differ from those last built, without which the next rebuild
    // would be refused as unchanged.
    a.set_texts(text("kat", {}), text("kit", {}));
    ASSERT_TRUE(a.rebuild(L, defs, false));
    EXPECT_FALSE(a.pending_release.empty());  // the textures it replaced
    a.set_texts(text("alt", {}), text("kit", {}));
    EXPECT_FALSE(a.rebuild(L, defs, false));  // waits for their release
    // Empties the list that held the rebuild back, so the same texts can now be built.
    a.release_pending_textures();
    ASSERT_EQ(luaL_dostring(L, "tex = nil"), 0);  // the body no longer asks for its texture
    defs.variants[0].pop_back();                    // and legs are gone
    // Earlier rebuilds may already have destroyed jobs, so the check below counts from here.
    const int32_t destroyed = r.environment.jobs_destroyed;  // so far: jobs of unchanged signature
    ASSERT_TRUE(a.rebuild(L, defs, false));
    EXPECT_FLOAT_EQ(scalar("body", "gloss")->value, 0.25f);
    EXPECT_EQ(r.environment.jobs_destroyed, destroyed + 1);  // the stale request
    // The plain texture is still asked for by name, but it leaves no request, so the count reaches
    // 0 once diffuse is gone.
    EXPECT_EQ(a.find_param_set("body")->texture_requests.count, 0);
    // Three rebuilds went through. The one that had to wait isn't counted.
    EXPECT_EQ(a.build_count, 3);
}

TEST_F(RebuildTest, MorphsOffEmptiesTheWeights) {
    CharacterAppearance& a = *r.appearance;
    a.set_texts(text("kit", {{"m_bulk", 0.75f}}), text("kit", {}));
    // The third argument switches morphs off, and the 0.75 in the text is then ignored.
    ASSERT_TRUE(a.rebuild(L, defs, true));
    EXPECT_EQ(a.morph_weights.count, 0);
}

}  // namespace

namespace {

using namespace appearance_test;

// Layer fields are callbacks, so v and n wrap constants in functions. The logo layer is enabled
// just for the tag "kit", which lets a test drop a layer by changing the text.
const char* kLayers = R"(
local function v(a, b, c, d) return function() return {a, b, c, d} end end
local function n(x) return function() return x end end
layers = {
  {kind = 0, functions = {enabled = n(true), position = v(0, 0, 1, 1), tint_start = v(1, 0, 0, 1),
                          tint_gradient = v(0, 1, 0, 1), blend_opacity = n(0.5), blend_mode = n(1),
                          mask_tex = n("mask"), base = n("stripes"), uv_scale = n(512)}},
  {kind = 1, functions = {enabled = function(a) return a.tag == "kit" end, position = v(0, 0, 1, 1),
                          named = n("logo")}},
}
broken = {{kind = 0, functions = {enabled = n(true), position = v(0, 0, 1, 1)}}}
)";

struct LayerScripts : ::testing::Test {
    lua_State* L = luaL_newstate();
    Rig r;
    void SetUp() override {
        luaL_openlibs(L);
        ASSERT_EQ(luaL_dostring(L, kLayers), 0);
    }
    void TearDown() override {
        r.appearance->release();
        lua_close(L);
    }
    // Passes the table by stack index -1 and pops it afterwards. The stack must then be empty even
    // when the update failed, so an error path that leaves values behind is caught as well.
    bool refresh(const char* global) {
        lua_getglobal(L, global);
        const bool ok = r.appearance->update_compositor_from_script(L, -1);
        lua_pop(L, 1);
        EXPECT_EQ(lua_gettop(L), 0);
        return ok;
    }
};

TEST_F(LayerScripts, LayersFromScriptsDriveTheComposite) {
    CharacterAppearance& a = *r.appearance;
    a.set_texts(text("kit", {}), text("kit", {}));
    ASSERT_TRUE(refresh("layers"));
    ASSERT_NE(a.composite_texture, nullptr);
    EXPECT_EQ(a.compositor->layers_added, 2);
    TextureResource* first = a.composite_texture;
    // These three steps act out a finished composite: the work ends, the compositor leaves the
    // queue and one reference is given up. A count of 0 after the next refresh then means nothing
    // was queued again.
    a.compositor->finish();
    r.queue.remove(a.compositor);
    --a.compositor->references;
    ASSERT_TRUE(refresh("layers"));  // same layers: kept
    EXPECT_EQ(a.composite_texture, first);
    EXPECT_EQ(r.queue.count, 0);
    a.set_texts(text("kat", {}), text("kit", {}));  // the named layer's enable function says no
    ASSERT_TRUE(refresh("layers"));
    EXPECT_NE(a.composite_texture, first);
}

TEST_F(LayerScripts, MissingRequiredKeyIsAScriptErrorAndChangesNothing) {
    CharacterAppearance& a = *r.appearance;
    EXPECT_FALSE(refresh("broken"));
    EXPECT_EQ(a.script_errors, 1);
    EXPECT_EQ(a.composite_texture, nullptr);
    // The hash still has its FNV starting value, so no layer was taken in before the error.
    EXPECT_EQ(a.compositor->layer_hash, kFnvOffset);
}

}  // namespace
