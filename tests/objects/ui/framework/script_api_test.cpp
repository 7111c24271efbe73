// The framework's script class on a started host: shared view-model screens, screens added to
// layers, the theme's merged dictionaries, render targets, the blend flag and the broadcast.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "objects/core/fw_assert.h"
#include "objects/ui/button_hints.h"
#include "objects/ui/element_lists.h"
#include "script/binding/modules/scope_stack.h"
#include "objects/ui/fw_render_bridge.h"
#include "objects/ui/fw_script_api.h"
#include "objects/ui/fw_view.h"
#include "objects/ui/ui_screen.h"
#include "objects/view_model_base.h"
#include "render/texture_resource.h"
#include "script/binding/named_resource_script.h"
#include "script/binding/script_bound_object.h"
#include "script/binding/script_state.h"
#include "tests/objects/ui/ui_render_fixture.h"

// A view-model class scripts can open: its framework type has a factory and a script class.
class ApiTestViewModel final : public ViewModelBase {
public:
    // The cached pointer makes repeated calls yield the same type object, so tests can compare
    // types by address, as the shared view-model test does with get_type().
    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, "ApiTestViewModel", fw_type_factory_class,
                              [](FwTypeInitContext* c) { c->set_base(ViewModelBase::type()); });
    }
    FwType* get_type() const override { return type(); }
};
LuaBoundClass g_api_test_view_model_class;
namespace {
// The base must name the script class of ViewModelBase, matching the framework base set in type(),
// so that both hierarchies agree. Push and finalizer are the framework's pair for objects held by
// reference.
const LuaClassSpec kApiTestViewModelSpec{.name = "ApiTestViewModel",
                                         .bound = &g_api_test_view_model_class,
                                         .base = &g_view_model_base_class,
                                         .storage = kLuaStorageFrameworkRef,
                                         .alignment = 16,
                                         .bound_part_offset = lua_bound_part_offset<ApiTestViewModel>(),
                                         .push = fw_script_push,
                                         .finalizer = fw_script_finalize,
                                         .identity = LuaTypeIdentity::kOne};
}  // namespace
// This ties the spec to the framework type. The scripts below can then pass the global
// ApiTestViewModel as a class argument.
FW_REGISTER_SCRIPT_CLASS(kApiTestViewModelSpec, ApiTestViewModel::type);

namespace {
// One in-memory object plays both document roles: SetUp installs it as the global loader and as
// the host's document service. Tests add a layout by writing to files under its full path.
class Documents : public FwDocumentLoader, public FwDocumentService {
public:
    bool read(const char* path, std::string* text) override {
        auto it = files.find(path);
        // An unknown path returns false and leaves the caller's text untouched. The theme test
        // with a missing base relies on this refusal.
        if (it == files.end()) return false;
        *text = it->second;
        return true;
    }
    // The path is ignored and each call makes a new request, so nothing from files reaches a
    // caller this way; text comes only through read().
    FwDocumentRequest* request(const char*) override { return fw_new<FwDocumentRequest>(); }
    std::map<std::string, std::string> files;
};

class ScriptApiTest : public UiRenderTest {
protected:
    void SetUp() override {
        // The base fixture runs first because host_.init below needs its device_.
        UiRenderTest::SetUp();
        load_library(ui_library_writer());
        // Scripts give short names and the files carry full paths: screen "menu" is
        // ui/menu.layout, and theme "base" is ui/themes/base.layout.
        documents_.files["ui/menu.layout"] = "visual name=root w=100 h=100 fill=ffffffff\n";
        documents_.files["ui/themes/base.layout"] =
            "visual name=root w=1 h=1\n  visual name=Accent w=1 h=1\n  visual name=Title w=1 h=1\n";
        documents_.files["ui/themes/overlay.layout"] = "visual name=root w=1 h=1\n  visual name=Glow w=1 h=1\n";
        documents_.files["ui/themes/overlay2.layout"] = "visual name=root w=1 h=1\n  visual name=Shine w=1 h=1\n";
        // Title is declared here and in the base theme on purpose. The overlap lets the theme test
        // see the key leave the base while lookups still find it.
        documents_.files["ui/themes/theme_fixed_keys.layout"] = "visual name=root w=1 h=1\n  visual name=Title w=1 h=1\n";
        g_fw_document_loader = &documents_;
        int fs = 0;
        host_.init(device_, nullptr, &fs, nullptr, nullptr, nullptr, nullptr, nullptr);
        // Opening a shared view model from a script gets only the class, so the framework needs
        // this function to make the instance.
        fw_register_factory(ApiTestViewModel::type(), []() -> FwObject* { return fw_new<ApiTestViewModel>(); });
        host_.documents = &documents_;
        ScriptState::reset_for_tests();
        L = ScriptState::create();
        ASSERT_NE(L, nullptr);
        ScriptState::bring_up(L);
        g_script_state = L;
        // The push leaves the host object on the Lua stack, and lua_setglobal pops it into the
        // name that the test scripts call through.
        fw_script_api_push(L, &host_);
        lua_setglobal(L, "fw");
    }
    void TearDown() override {
        // The host goes down while the script state is still open. The end-to-end test has already
        // called shutdown itself, so this call must also work on a host that is down.
        host_.shutdown();
        g_script_state = nullptr;
        ScriptState::close(L);
        // The global points at a member of this fixture and would dangle once the fixture is
        // destroyed.
        g_fw_document_loader = nullptr;
        UiRenderTest::TearDown();
    }
    void run(const std::string& code) {
        // A failed ASSERT returns from this helper only; the calling test carries on with its next
        // statement.
        ASSERT_TRUE(script_run_string(L, code.c_str(), "=test", 0)) << code;
    }
    std::string run_error(const std::string& code) {
        // The result is checked with EXPECT because ASSERT needs a function returning void.
        // Callers search the returned message for a word, so a script that wrongly succeeds is
        // reported here first.
        const bool ok = script_run_string(L, code.c_str(), "=test", 0);
        EXPECT_FALSE(ok) << "expected a script error";
        return last_script_error();
    }
    lua_State* L = nullptr;
    Framework host_;
    Documents documents_;
};

TEST_F(ScriptApiTest, SharedViewModelScreensAreOpenedOnceAndReleasedLast) {
    // Both calls give the same class, name and layer, so the second returns the first object and
    // adds a user instead of a screen. The explicit nil at the end counts the same as leaving the
    // argument out.
    run(R"(
        a = fw:open_shared_view_model(ApiTestViewModel, "menu", UiLayer.main, 5)
        b = fw:open_shared_view_model(ApiTestViewModel, "menu", UiLayer.main, 5, nil)
        same = rawequal(a, b)
    )");
    UiScreenManager* m = host_.manager;
    // UiLayer.main is layer 1 on the C++ side, popup is layer 3.
    ASSERT_EQ(m->layer_count(1), 1);
    EXPECT_EQ(m->screen_at(1, 0)->view_model->get_type(), ApiTestViewModel::type());
    lua_getglobal(L, "same");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
    // Two opens and one release leave one user, so the screen must stay open.
    run(R"(fw:release_shared_view_model(ApiTestViewModel, "menu", UiLayer.main))");
    EXPECT_EQ(m->screen_at(1, 0)->closed, 0);  // one user left
    // UiLayer is a table of layers and not a view-model class, so the call must raise an error
    // instead of opening a screen.
    EXPECT_NE(run_error("fw:open_shared_view_model(UiLayer, 'menu', UiLayer.main, 5)"), "");
}

TEST_F(ScriptApiTest, ScreensInLayersAndFixedSize) {
    // The screens are added in the reverse of their priority order, 3 and then 1. Finding the
    // fixed-size one at position 0 shows that the layer sorts by priority and not by time of
    // adding.
    run(R"(
        s = fw:add_screen("menu", UiLayer.popup, 3)
        f = fw:add_fixed_size_screen("menu", UiLayer.popup, 1)
        m = fw:screen_manager()
        t = fw:create_render_target("rt", 32, 16)
        fw:set_bridge_blend_flag(true)
        assert(t:release() == 0)  -- the script's reference is the only one
    )");
    UiScreenManager* m = host_.manager;
    ASSERT_EQ(m->layer_count(3), 2);
    EXPECT_EQ(m->screen_at(3, 0)->keep_size, 1);  // priority 1 first
    EXPECT_EQ(m->screen_at(3, 1)->keep_size, 0);
    EXPECT_EQ(host_.bridge->back_buffer_blend, 1);
    // A zero width is refused with a message that names the argument.
    EXPECT_NE(run_error("fw:create_render_target('rt', 0, 16)").find("width"), std::string::npos);
}

// A named resource as scripts hold it, drawing with a texture of the table.
class TableTexture final : public NamedResourceHandle {
public:
    // Loaded state follows from the pointer alone, so a handle whose texture was never set stands
    // for a resource that is not loaded.
    bool is_loaded() const override { return texture != nullptr; }
    TextureResource* texture_resource() const override { return texture; }
    TextureResource* texture = nullptr;
};

// A texture proxy over an engine resource: the resource's name, the texture it draws with while
// the device holds it (else 0), its size from the device and the flag as given.
TEST_F(ScriptApiTest, TextureProxiesForResources) {
    TextureResourceTable table(device_);
    TextureResource* made = table.create(NameArg("portrait"), 64, 32, kTextureFormatColour);
    ASSERT_NE(made, nullptr);
    TableTexture ready, empty;
    ready.name = "portrait";
    ready.texture = made;
    empty.name = "missing";
    push_named_resource(L, &ready);
    lua_setglobal(L, "ready");
    push_named_resource(L, &empty);
    lua_setglobal(L, "empty");
    // The raw handle value goes to Lua as an integer so that the script can compare it with what
    // p:texture() returns.
    lua_pushinteger(L, made->texture.value);
    lua_setglobal(L, "handle");
    // The ready proxy reports the 64 by 32 given to table.create, and the empty one reports
    // texture 0. Both release() calls returning 0 show that the script held the sole reference to
    // each proxy.
    run(R"(
        p = fw:texture_for_resource(ready, true)
        assert(p:texture() == handle)
        local w, h = p:size()
        assert(w == 64 and h == 32 and p:flag_b())
        q = fw:texture_for_resource(empty, false)
        assert(q:texture() == 0 and not q:flag_b())
        assert(p:release() == 0 and q:release() == 0)
    )");
    EXPECT_NE(run_error("fw:texture_for_resource(5, true)").find("NamedResource"), std::string::npos);
    // The texture goes back to the table only after the script has finished drawing on it through
    // the proxies.
    table.release(made);
}

TEST_F(ScriptApiTest, ThemeMergesFixedThenOverlayAndRemovesFixedKeys) {
    run(R"(fw:set_theme("base", "overlay"))");
    FwResourceDictionary* app = g_app_resources.get();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app, host_.theme_base.get());
    // The base itself becomes the application dictionary; the fixed and overlay dictionaries hang
    // from it as merged ones, in that order.
    ASSERT_EQ(app->merged_count(), 2);
    EXPECT_EQ(app->merged_at(0), host_.theme_fixed.get());
    EXPECT_EQ(app->merged_at(1), host_.theme_overlay.get());
    EXPECT_TRUE(app->contains("Accent"));
    // contains() looks at the dictionary's own keys, while find() below also searches the merged
    // ones. Title is therefore absent here and still found.
    EXPECT_FALSE(app->contains("Title"));  // the fixed dictionary's key
    ASSERT_NE(host_.theme_fixed.get(), nullptr);
    EXPECT_EQ(app->find("Title"), static_cast<FwResourceDictionary*>(host_.theme_fixed.get())->find("Title"));
    EXPECT_NE(app->find("Glow"), nullptr);

    // A new overlay takes the old one's place at the front.
    run(R"(fw:set_theme_overlay("overlay2"))");
    ASSERT_EQ(app->merged_count(), 2);
    EXPECT_EQ(app->merged_at(0), host_.theme_overlay.get());
    // Glow came only from the first overlay, so a null result proves that the old dictionary is no
    // longer merged.
    EXPECT_EQ(app->find("Glow"), nullptr);
    EXPECT_NE(app->find("Shine"), nullptr);
}

TEST_F(ScriptApiTest, AnUnloadableBaseReportsAndAFreshDictionaryGetsBoth) {
    // The counter is compared with its earlier value, so asserts raised before this point do not
    // disturb the check.
    const int64_t before = fw_assert_count();
    run(R"(fw:set_theme("missing", "overlay"))");
    EXPECT_EQ(fw_assert_count(), before + 1);
    EXPECT_EQ(fw_assert_last_line(), 555);
    FwResourceDictionary* app = g_app_resources.get();
    ASSERT_NE(app, nullptr);
    // With no base loaded, the application dictionary is a separate one that theme_base does not
    // refer to.
    EXPECT_EQ(host_.theme_base.get(), nullptr);
    // size() counts own entries only: it is 0 although two dictionaries are merged.
    EXPECT_EQ(app->size(), 0u);
    ASSERT_EQ(app->merged_count(), 2);
    EXPECT_EQ(app->merged_at(0), host_.theme_fixed.get());
    EXPECT_EQ(app->merged_at(1), host_.theme_overlay.get());

    // Without a document source the load reports line 69.
    g_fw_document_loader = nullptr;
    EXPECT_EQ(fw_load_object_from_path("ui/themes/base.layout"), nullptr);
    EXPECT_EQ(fw_assert_last_line(), 69);
}

TEST_F(ScriptApiTest, BroadcastReachesVisibleViewModelsOnly) {
    // Two screens are open when the function is broadcast, but one has no view model, so n ends at
    // 1.
    run(R"(
        n = 0
        fw:broadcast(42)   -- no screens: nothing is called, not even a check
        vm = fw:open_shared_view_model(ApiTestViewModel, "menu", UiLayer.main, 0)
        fw:add_screen("menu", UiLayer.top, 0)  -- no view model
        fw:broadcast(function(screen) n = n + 1 end)
    )");
    lua_getglobal(L, "n");
    EXPECT_EQ(lua_tointeger(L, -1), 1);
    lua_pop(L, 1);
    // The same argument that passed with no screens now fails, because the argument is checked
    // once there is a visible view model to call it for.
    EXPECT_NE(run_error("fw:broadcast(42)").find("function"), std::string::npos);
    // Hiding the only view model brings back the first situation, and the number 42 passes
    // unchecked again.
    host_.manager->screen_at(1, 0)->view_model->visible = 0;
    run("fw:broadcast(42)");
}

// The whole path: a script opens a shared view-model screen, sets a theme, lists the screen's
// named elements into a scope stack once the document has loaded, and a hint feeds keys in.
TEST_F(ScriptApiTest, AScriptDrivesTheInterfaceEndToEnd) {
    documents_.files["ui/hud.layout"] =
        "visual name=root w=100 h=100\n  visual name=score w=10 h=10\n  visual name=clock w=10 h=10 hidden=1\n";
    ScopeStack stack;
    scope_stack_push(L, &stack);
    lua_setglobal(L, "st");
    run(R"(
        vm = fw:open_shared_view_model(ApiTestViewModel, "hud", UiLayer.main, 0)
        fw:set_theme("base", "overlay")
    )");
    // One update is run before the root is checked, since collecting names needs a built tree to
    // walk.
    host_.manager->update(host_.bridge, nullptr, nullptr, 0.0f);
    ASSERT_EQ(host_.manager->layer_count(1), 1);
    ASSERT_NE(host_.manager->screen_at(1, 0)->root.get(), nullptr);
    // The broadcast serves to get hold of the screen. Scopes are numbered from 1 in add_to_scope,
    // so 1 there is scopes[0] in the checks below.
    run(R"(
        local screen
        fw:broadcast(function(s) screen = s end)
        local list = ElementList()
        Elements.collect_named(screen, list)
        st:push_scope(0, "hud")
        for i, r in list:iterate() do st:add_to_scope(1, st:create_entry(r.name, r.type_name, r)) end
        hints = ButtonHintList.new()
        hints:set_input_target(fw:screen_manager())
        hints:add("Accept", 56)
        hints:activate(1)
    )");
    ASSERT_EQ(stack.depth, 1);
    // The document names three elements, but neither the root nor the hidden clock is listed,
    // which leaves score.
    ASSERT_EQ(stack.scopes[0]->entries.count, 1);  // the clock is hidden
    EXPECT_STREQ(stack.scopes[0]->entries.items[0]->name->c_str(), "score");
    // The single activate(1) puts two keys in the manager's queue.
    ASSERT_EQ(host_.manager->keys.count, 2);
    EXPECT_EQ(host_.manager->keys.items[0].key, 179u);
    // Clearing the globals only makes the objects collectable; Lua runs their finalizers at a
    // later collection.
    run("hints = nil vm = nil");
    stack.reset();
    // The hint's input target was set to the screen manager, which the shutdown below takes away.
    g_button_hint_input_target = nullptr;
    host_.shutdown();
    EXPECT_EQ(g_fw_state, 2);
    EXPECT_EQ(host_.bridge, nullptr);
    EXPECT_EQ(host_.manager, nullptr);
}
}  // namespace
