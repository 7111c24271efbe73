// The pass a background worker draws into: begun into the texture of a named resource.
#include <gtest/gtest.h>

#include "anim/named_resource.h"
#include "game/ai/teams/background_tasks.h"
#include "render/resource_registry.h"
#include "script/binding/arena.h"
#include "tests/render/execution_fixture.h"

using gpu::GpuCallOp;
using gpu::GpuControl;

namespace {

// A fixture with one named resource, "progress_target", whose texture is a real 32 by 16 render
// target, and with the command list and registry that worker_begin_pass takes. The list is built
// on the arena scope, and the scope on the byte region, so SetUp makes them in that order and
// TearDown undoes the list before it ends the scope.
class WorkerPassTest : public ExecutionTest {
protected:
    void SetUp() override {
        ExecutionTest::SetUp();
        arena_.init(region_.data(), region_.size());
        scope_.begin(&arena_, 0);
        list_ = std::make_unique<CommandList>(device_, &scope_);
        registry_ = new ResourceRegistry(nullptr);
        target_ = device_->create_texture(test_name("progress"), kTextureShaderResource | kTextureRenderTarget, 32, 16,
                                          1, 1, 3, nullptr, kNoTexture, nullptr);
        ASSERT_NE(target_.value, 0);
        // The lookup makes the resource under this name, and its texture is then filled in by
        // hand, so the test needs no resource file.
        NamedResource* r = NamedResource::find_or_load(registry_, "progress_target");
        r->texture = target_;
        held_ = r;  // the test keeps it alive
    }
    void TearDown() override {
        // release takes the registry as an argument, so the held resource goes back while the
        // registry still exists.
        NamedResource::release(registry_, held_);
        delete registry_;
        list_.reset();
        scope_.end();
        ExecutionTest::TearDown();
    }
    size_t count(GpuCallOp op) { return GpuControl::count(immediate(), op); }

    std::vector<uint8_t> region_ = std::vector<uint8_t>(1 << 16);
    Arena arena_{};
    ArenaScope scope_{};
    std::unique_ptr<CommandList> list_;
    ResourceRegistry* registry_ = nullptr;
    NamedResource* held_ = nullptr;
    TextureHandle target_ = kNoTexture;
};

TEST_F(WorkerPassTest, BeginsIntoTheNamedTargetOnly) {
    // Creating the texture in SetUp may already have logged calls; the counts below have to start
    // from zero.
    GpuControl::clear_log(immediate());
    // An unknown name (it gets an empty resource: no texture), an empty name, no name.
    for (const char* missing : {"no_such_target", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(worker_begin_pass(ctx(), *list_, registry_, missing), nullptr) << (missing ? missing : "null");
    // A name that would resolve is no help without a registry. The zero count that follows covers
    // all four refused calls: none of them bound a target.
    EXPECT_EQ(worker_begin_pass(ctx(), *list_, nullptr, "progress_target"), nullptr);
    EXPECT_EQ(count(GpuCallOp::kOmSetRenderTargets), 0u);

    // With colour_op 2 the encoded values make the pass clear its one colour target, which is the
    // single clear counted below.
    ClearDesc d{};
    d.colour_op = 2;
    RenderPass* pass = worker_begin_pass(ctx(), *list_, registry_, "progress_target", encode_clear_values(&scope_, d));
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(count(GpuCallOp::kOmSetRenderTargets), 1u);
    EXPECT_EQ(count(GpuCallOp::kClearRenderTargetView), 1u);

    const gpu::GpuCall* bound = nullptr;
    for (const gpu::GpuCall& c : GpuControl::calls(immediate()))
        if (c.op == GpuCallOp::kOmSetRenderTargets) bound = &c;
    ASSERT_NE(bound, nullptr);
    ASSERT_FALSE(bound->objects.empty());
    // A pass on some other texture would pass the counts too, so the bound view itself is compared
    // with the view of the named target.
    EXPECT_EQ(bound->objects[0], device_->texture(target_)->target_view);
    // The target is taken off the context before TearDown releases the resource that holds it.
    ctx().unbind_targets();
}

}  // namespace
