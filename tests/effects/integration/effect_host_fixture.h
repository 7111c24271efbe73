#pragma once
// An effect host on the headless device: effect files written by the test writer are served by an
// in-memory file service (the asynchronous request) and an in-memory file system (the read).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <lauxlib.h>

#include "effects/data/effect_loaders.h"
#include "effects/render/effect_renderer.h"
#include "effects/runtime/effect_host.h"
#include "platform/services/service_registry.h"
#include "render/resource_registry.h"
#include "script/hosting/script_service.h"
#include "tests/effects/runtime/effect_runtime_fixture.h"
#include "tests/render/execution_fixture.h"
#include "tests/vector/support/memory_files.h"

namespace effect_test {

// Definition modules held as source text by module name.
class SourceChunks final : public ChunkLoader {
public:
    std::map<std::string, std::string> sources;
    int32_t load(lua_State* L, const char* module, int32_t) override {
        auto it = sources.find(module);
        if (it == sources.end()) {
            lua_pushstring(L, "no such module");
            return 0;
        }
        return luaL_loadbuffer(L, it->second.data(), it->second.size(), module) == 0 ? 1 : 0;
    }
};

class HostTest : public ExecutionTest {
protected:
    void SetUp() override {
        ExecutionTest::SetUp();
        ShaderLibraryWriter w = test_library_writer();
        const uint32_t cb = w.add_constant_buffer(0, std::vector<uint8_t>(160, 0));
        for (const char* name : EffectRenderer::kProgramNames) {
            ShaderLibraryWriter::Technique t;
            t.name = name;
            t.passes = {{{0x1, 1}, {0, 0}}};
            t.layouts = {{EffectRenderer::kConstantBufferName, 0, cb, {}}};
            w.add_technique(t);
        }
        ASSERT_EQ(load_library(w), 0);
        registry_ = new ResourceRegistry(&reads_);
        host_ = new EffectHost;
        host_->create(&services_, device_, &files_, nullptr, registry_, registry_, nullptr);
    }
    void TearDown() override {
        delete host_;
        delete registry_;
        ExecutionTest::TearDown();
    }
    // An effect file under the name, with one sprite node of `life` frames.
    void add_effect(const std::string& name, int32_t life = 10) {
        const std::vector<uint8_t> bytes = write_effect_file(plain_file({plain_node(kEffectNodeSprite, life)}));
        reads_.add_file(std::string(kEffectEnginePathPrefix) + name + ".effect", bytes);
        files_.files[std::string(kEffectEnginePathPrefix) + name + ".effect"] = bytes;
    }
    // Requests and loads the name.
    void load(const std::string& name) {
        host_->request_effect(name.c_str());
        host_->load_pending_effects();
    }

    MemoryFileReadService reads_;
    MemoryFiles files_;
    ServiceRegistry services_;
    ResourceRegistry* registry_ = nullptr;
    EffectHost* host_ = nullptr;
};

}  // namespace effect_test
