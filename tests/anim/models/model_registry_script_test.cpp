// The model registry's script classes: a file slot given a loader reads a named file; the
// registry handle is created with a loader and has no methods.
#include <gtest/gtest.h>

#include <cstring>

#include "anim/models/model_registry_script.h"
#include "render/file_loader_script.h"
#include "tests/support/script_fixture.h"

namespace {

// The fixture shares one in-memory file service between native checks and scripts: the Lua global
// loader wraps the address of files, so scripts and tests see the same open reads.
class ModelRegistryScriptTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // Four bytes of zero, then the section key at offset 4, make the smallest useful data file
        // here; section(0x5EC7) finds it once the read is done.
        std::vector<uint8_t> data(16, 0);
        const int32_t section = 0x5EC7;
        std::memcpy(&data[4], &section, 4);
        // Both spellings are present, so the read succeeds whether or not the path keeps the
        // capital of "Crowd"; the folding itself is checked through the key.
        files.add_file("models/data/Crowd.bin", data);
        files.add_file("models/data/crowd.bin", data);
        LuaBinding::push_object(L, &g_file_loader_class.descriptor, &files);
        lua_setglobal(L, "loader");
    }
    // The pointer outlives the pop because the Lua global still refers to the object. It must not
    // be used once a script sets that global to nil and collects.
    ModelRegistrySlot* global_slot(const char* name) {
        lua_getglobal(L, name);
        auto* slot = static_cast<ModelRegistrySlot*>(LuaBinding::to_native(L, &g_model_file_slot_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return slot;
    }
    MemoryFileReadService files;
};

}  // namespace

TEST_F(ModelRegistryScriptTest, AFileSlotReadsANamedFileThroughItsLoader) {
    run("slot = ModelFileSlot() slot:set_loader(loader) slot:read('Crowd')");
    ModelRegistrySlot* slot = global_slot("slot");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->loader_, &files);
    EXPECT_TRUE(slot->reading);
    EXPECT_EQ(slot->key, static_cast<int32_t>(model_name_key("crowd", 5)));  // case folded
    ASSERT_TRUE(slot->poll());
    ASSERT_NE(slot->section(0x5EC7), nullptr);
    // A second read replaces the first; a file that is not there finishes with no section.
    run("slot:read('elsewhere')");
    EXPECT_EQ(slot->key, static_cast<int32_t>(model_name_key("elsewhere", 9)));
    ASSERT_TRUE(slot->poll());
    EXPECT_EQ(slot->section(0x5EC7), nullptr);
    // Lua runs a finalizer in one collection and frees the object's memory in a later one, hence
    // two calls. The native slot pointer is dead from here on, so only the file service is
    // examined.
    run("slot = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(files.open_reads(), 0u);
}

TEST_F(ModelRegistryScriptTest, WrongArgumentsAreScriptErrors) {
    run("slot = ModelFileSlot()");
    EXPECT_NE(run_error("slot:set_loader(42)"), "");
    EXPECT_NE(run_error("slot:set_loader(ModelFileSlot())"), "");
    EXPECT_NE(run_error("slot:read({})"), "");
    // Both failed set_loader calls, one with a number and one with an object of the wrong class,
    // must leave the loader unset.
    EXPECT_EQ(global_slot("slot")->loader_, nullptr);
}

TEST_F(ModelRegistryScriptTest, TheRegistryHandleHasNoMethods) {
    run("registry = ModelRegistryScript(loader) plain = ModelRegistryScript()");
    // Looking up an absent method gives nil instead of raising an error, so the chunk can return a
    // plain boolean, left on the stack for the next check.
    run("return registry.acquire == nil and registry.update == nil", 1);
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
    lua_getglobal(L, "registry");
    auto* r = static_cast<ScriptModelRegistry*>(LuaBinding::to_native(L, &g_model_registry_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->registry, nullptr);
    // With no methods in script, acquiring and updating go through the native registry. The loader
    // given to the constructor is proved by the section arriving after one update.
    ModelRegistrySlot* slot = r->registry->acquire("crowd");
    ASSERT_NE(slot, nullptr);
    r->registry->update();
    EXPECT_EQ(r->registry->references(slot), 1);
    EXPECT_NE(slot->section(0x5EC7), nullptr);
    EXPECT_NE(run_error("ModelRegistryScript(7)"), "");
}
