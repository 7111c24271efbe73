// The engine's chunk loader: dotted module names are files of the scripts folder, names that would
// leave the folder and missing modules leave a message instead of a chunk.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <string>

#include "host/os/files.h"
#include "script/hosting/script_service.h"
#include "tests/support/script_fixture.h"

namespace {

class ScriptFolderLoaderTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        char tmpl[] = "/tmp/script_loader_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_TRUE(host::directory_create((dir_ + "/effects").c_str()));
        std::ofstream(dir_ + "/effects/sparks.lua") << "return 'sparks ' .. (... or '')";
        std::ofstream(dir_ + "/broken.lua") << "return )";
        loader_.reset(make_script_folder_loader(dir_.c_str()));
    }
    void TearDown() override {
        host::remove_tree(dir_.c_str());
        ScriptFixture::TearDown();
    }
    // The loader's answer and the text left on top (the chunk's result when it loaded).
    std::pair<int32_t, std::string> load(const char* module) {
        const int top = lua_gettop(L);
        const int32_t loaded = loader_->load(L, module, 0);
        std::string text;
        if (loaded == 1) {
            lua_pushstring(L, "run");
            lua_call(L, 1, 1);
        }
        if (lua_isstring(L, -1)) text = lua_tostring(L, -1);
        lua_settop(L, top);
        return {loaded, text};
    }

    std::string dir_;
    std::unique_ptr<ChunkLoader> loader_;
};

TEST_F(ScriptFolderLoaderTest, DottedNamesAreFilesOfTheFolder) {
    EXPECT_EQ(load("effects.sparks"), std::make_pair(1, std::string("sparks run")));
}

TEST_F(ScriptFolderLoaderTest, MissingBrokenAndEscapingModulesLeaveAMessage) {
    const auto missing = load("effects.none");
    EXPECT_EQ(missing.first, 0);
    EXPECT_NE(missing.second.find("effects/none.lua"), std::string::npos) << missing.second;
    const auto broken = load("broken");
    EXPECT_EQ(broken.first, 0);
    EXPECT_NE(broken.second.find("broken.lua"), std::string::npos) << broken.second;
    for (const char* name : {"", "..", "/etc/passwd", "effects..sparks"}) {
        const auto refused = load(name);
        EXPECT_EQ(refused.first, 0) << name;
        EXPECT_NE(refused.second.find("refused"), std::string::npos) << name << ": " << refused.second;
    }
}

// Over several folders the first that has the file gives it; a file that does not compile there
// is its answer (the next folder is not asked); a missing module names every path looked at.
TEST_F(ScriptFolderLoaderTest, FoldersAreAskedInOrder) {
    const std::string second = dir_ + "/second";
    ASSERT_TRUE(host::directory_create(second.c_str()));
    ASSERT_TRUE(host::directory_create((second + "/effects").c_str()));
    std::ofstream(second + "/effects/sparks.lua") << "return 'second sparks'";
    std::ofstream(second + "/beside.lua") << "return 'beside'";
    std::ofstream(second + "/broken.lua") << "return 'second broken'";
    loader_.reset(make_script_folders_loader({dir_, second}));
    EXPECT_EQ(load("effects.sparks"), std::make_pair(1, std::string("sparks run")));
    EXPECT_EQ(load("beside"), std::make_pair(1, std::string("beside")));
    const auto broken = load("broken");
    EXPECT_EQ(broken.first, 0);
    EXPECT_NE(broken.second.find(dir_ + "/broken.lua"), std::string::npos) << broken.second;
    const auto missing = load("none");
    EXPECT_EQ(missing.first, 0);
    EXPECT_NE(missing.second.find(dir_ + "/none.lua, " + second + "/none.lua"), std::string::npos) << missing.second;
}

}  // namespace
