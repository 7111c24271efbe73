// Passes built from argument records and run through the forwarding entry: what reaches the
// device's call log, and the small value initialisers of the command-list module.
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "script/binding/arena.h"
#include "tests/render/execution_fixture.h"

using gpu::GpuCallOp;
using gpu::GpuControl;

namespace {

// Fixture for tests that record a pass and draws into a CommandList, run the pass on the context,
// then read the immediate context's call log. The list is built on a scope, the scope on an arena
// and the arena on region_, so SetUp creates them in that order and TearDown undoes the list
// before the scope. Recording and running are separate steps: most tests empty the log just before
// the run, so their counts cover that run alone.
class PassTest : public ExecutionTest {
protected:
    void SetUp() override {
        ExecutionTest::SetUp();
        ASSERT_EQ(load_library(test_library_writer()), 0);
        arena_.init(region_.data(), region_.size());
        scope_.begin(&arena_, 0);
        list_ = std::make_unique<CommandList>(device_, &scope_);
        cb_ = constant_buffer();
        ASSERT_NE(cb_, kNoConstantBuffer);
    }
    void TearDown() override {
        // The list was built with pointers to the scope and the device, so it has to go before the
        // scope ends and before the base class tears down.
        list_.reset();
        scope_.end();
        ExecutionTest::TearDown();
    }
    // A draw of `triangles` triangles with program 0 and one constant buffer.
    const uint8_t* draw(uint32_t triangles) {
        // Value-initialised, so every field not set below is zero.
        DrawState s{};
        s.key = kKeyProgram.put(0, render_program_ref(0, 0));
        // Bit 0 of the mask goes with slot 0 of constant_buffers; the two must agree for cb_ to be
        // the buffer that is bound.
        s.bindings.constant_buffer_mask = 0x1;
        s.bindings.constant_buffers[0] = cb_.value;
        s.signature = 0xABCD;
        // The first field counts triangles while the logged draw counts vertices, so draw(2) shows
        // up in the log as 6.
        return list_->add_draw(DrawDesc{triangles, 0, 0, kNoBuffer, 0, 0, kDrawNonIndexed, kPrimitiveTriangleList}, s);
    }
    ClearValues* colour_clear() {
        ClearDesc d{};
        d.colour_op = 2;
        d.colour[0] = 0x3F800000u;  // 1.0f
        return encode_clear_values(&scope_, d);
    }
    TextureHandle target() { return texture(kTextureRenderTarget | kTextureShaderResource); }
    TextureHandle depth_target() {
        // The format 24 given here is the value the packed pass test expects back in depth_format.
        return device_->create_texture(test_name("depth"), kTextureDepthStencil, 16, 8, 1, 1, 24, nullptr, kNoTexture, nullptr);
    }
    std::vector<GpuCallOp> ops() { return GpuControl::ops(immediate()); }
    size_t count(GpuCallOp op) { return GpuControl::count(immediate(), op); }
    // Returns the logged calls of one kind in log order. The pointers refer to the log's own
    // entries, so they must be used before the log is cleared or grows.
    std::vector<const gpu::GpuCall*> calls(GpuCallOp op) {
        std::vector<const gpu::GpuCall*> out;
        for (const gpu::GpuCall& c : GpuControl::calls(immediate()))
            if (c.op == op) out.push_back(&c);
        return out;
    }

    // Backing store of 65536 bytes for the arena. It is declared before the arena, scope and list,
    // so it is destroyed after them.
    std::vector<uint8_t> region_ = std::vector<uint8_t>(1 << 16);
    Arena arena_{};
    ArenaScope scope_{};
    std::unique_ptr<CommandList> list_;
    ConstantBufferHandle cb_ = kNoConstantBuffer;
};

// ---- The forwarding pass entry ----

TEST_F(PassTest, ForwardedPassBeginsThenRunsEachCommandInOrder) {
    const TextureHandle t = target();
    RenderPass* pass = list_->begin_pass(1, nullptr, 1, &t, kNoTexture, nullptr, nullptr);
    const uint8_t* a = draw(1);
    const uint8_t* b = draw(2);
    // Pointers 16 bytes apart with a null entry between the two draws.
    struct Slot {
        const uint8_t* command;
        uint64_t padding;
    };
    const Slot slots[3] = {{a, 0}, {nullptr, 0}, {b, 0}};
    // The stride is sizeof(Slot), 16 bytes, so the three command pointers are read at offsets 0,
    // 16 and 32 and the padding is stepped over.
    const CommandPointers commands{3, sizeof(Slot), reinterpret_cast<const uint8_t* const*>(slots)};
    GpuControl::clear_log(immediate());
    ctx().begin_pass_forward(*pass, commands, colour_clear());

    const std::vector<GpuCallOp> log = ops();
    ASSERT_EQ(count(GpuCallOp::kClearRenderTargetView), 1u);
    const std::vector<const gpu::GpuCall*> draws = calls(GpuCallOp::kDraw);
    ASSERT_EQ(draws.size(), 2u);  // the null entry is skipped
    EXPECT_EQ(draws[0]->count, 3u);  // one triangle, then two: in the order given
    EXPECT_EQ(draws[1]->count, 6u);
    // The pass (clear, targets, viewport) comes before the first draw.
    const auto position = [&](GpuCallOp op) { return std::find(log.begin(), log.end(), op) - log.begin(); };
    EXPECT_LT(position(GpuCallOp::kClearRenderTargetView), position(GpuCallOp::kDraw));
    EXPECT_LT(position(GpuCallOp::kOmSetRenderTargets), position(GpuCallOp::kDraw));
    EXPECT_LT(position(GpuCallOp::kRsSetViewports), position(GpuCallOp::kDraw));
    EXPECT_EQ(GpuControl::snapshots(immediate()).back().state.render_targets[0], device_->texture(t)->target_view);
}

TEST_F(PassTest, ForwardedPassWithoutCommandsBeginsOnlyForAClear) {
    const TextureHandle t = target();
    RenderPass* pass = list_->begin_pass(1, nullptr, 1, &t, kNoTexture, nullptr, nullptr);
    const CommandPointers none{0, 0, nullptr};
    GpuControl::clear_log(immediate());
    ctx().begin_pass_forward(*pass, none, nullptr);
    EXPECT_TRUE(ops().empty());  // no commands and no clear: the pass is not even bound

    // The log is not cleared again: the call above left it empty, so the counts below belong to
    // this call alone.
    ctx().begin_pass_forward(*pass, none, colour_clear());
    EXPECT_EQ(count(GpuCallOp::kClearRenderTargetView), 1u);
    EXPECT_EQ(count(GpuCallOp::kOmSetRenderTargets), 1u);
    EXPECT_EQ(count(GpuCallOp::kDraw), 0u);
}

TEST_F(PassTest, ForwardedPassUsesPointerStrideWhenNoneIsGiven) {
    const TextureHandle t = target();
    RenderPass* pass = list_->begin_pass(1, nullptr, 1, &t, kNoTexture, nullptr, nullptr);
    const uint8_t* list[2] = {draw(1), draw(3)};
    GpuControl::clear_log(immediate());
    // A stride of 0 stands for the size of a pointer. Taken literally it would read list[0] twice
    // and the second draw would have 3 vertices, not the 9 of draw(3).
    ctx().begin_pass_forward(*pass, CommandPointers{2, 0, list}, nullptr);
    const std::vector<const gpu::GpuCall*> draws = calls(GpuCallOp::kDraw);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1]->count, 9u);
}

// ---- Passes from argument records ----

TEST_F(PassTest, PackedPassTakesTargetsDepthAndViewportFromTheRecord) {
    const TextureHandle c0 = target(), c1 = target(), depth = depth_target();
    ASSERT_NE(depth.value, 0);
    // The fields run x, width, y, height and then the depth range, so this is a 10 by 6 viewport
    // at (2, 3).
    const PassViewport viewport{2, 10, 3, 6, 0.0f, 0.0f};
    // The pass keeps the address of this pair, not a copy, so the pair has to outlive the pass.
    const BindingPair pair{nullptr, nullptr};
    PassTargets record{};
    record.colours[0] = c0;
    record.colours[1] = c1;
    record.depth = depth;
    record.viewport = &viewport;
    // The arguments are the kind (3), the bindings, the number of colours (2) and the record with
    // the handles.
    RenderPass* pass = list_->begin_pass_packed(3, &pair, 2, record);
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->bindings, &pair);
    EXPECT_EQ(pass->kind, 3);
    EXPECT_EQ(pass->colour_count, 2);
    EXPECT_EQ(pass->colour_count_again, 2);
    EXPECT_EQ(pass->colours[0], c0);
    EXPECT_EQ(pass->colours[1], c1);
    EXPECT_EQ(pass->colour_formats[1], 3);  // the format the test textures are made with
    EXPECT_EQ(pass->depth, depth);
    EXPECT_EQ(pass->depth_format, 24);
    EXPECT_EQ(pass->has_viewport, 1);
    EXPECT_EQ(pass->viewport_x, 2);
    EXPECT_EQ(pass->viewport_width, 10);
    EXPECT_EQ(pass->viewport_y, 3);
    EXPECT_EQ(pass->viewport_height, 6);
    EXPECT_EQ(pass->max_depth, 1.0f);  // a (0, 0) depth range becomes (0, 1)
    EXPECT_EQ(pass->has_uavs, 0);
    EXPECT_EQ(pass->uav_count, 0);

    // The pass runs like any other: both targets and the depth view are bound.
    GpuControl::clear_log(immediate());
    ctx().begin_pass(*pass, nullptr);
    const std::vector<const gpu::GpuCall*> targets = calls(GpuCallOp::kOmSetRenderTargets);
    ASSERT_EQ(targets.size(), 1u);
    // Two colour views and then the depth view, which comes last.
    ASSERT_EQ(targets[0]->objects.size(), 3u);
    EXPECT_EQ(targets[0]->objects[0], device_->texture(c0)->target_view);
    EXPECT_EQ(targets[0]->objects[1], device_->texture(c1)->target_view);
    EXPECT_EQ(targets[0]->objects[2], device_->texture(depth)->depth_view);
    ctx().unbind_targets();
}

TEST_F(PassTest, PackedPassWithZeroFirstHandleHasNoColourTargets) {
    const TextureHandle c1 = target(), depth = depth_target();
    // Zeroed, so colours[0] stays a zero handle, and that alone decides that the pass has no
    // colours.
    PassTargets record{};
    record.colours[1] = c1;  // ignored: the first handle is zero
    record.depth = depth;
    // Four colours are asked for, yet the count comes out as 0 and the handle in colours[1] is not
    // copied.
    RenderPass* pass = list_->begin_pass_packed(1, nullptr, 4, record);
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->colour_count, 0);
    EXPECT_EQ(pass->colour_count_again, 0);
    EXPECT_EQ(pass->colours[1].value, 0);
    EXPECT_EQ(pass->depth, depth);
    EXPECT_EQ(pass->has_viewport, 0);

    // The same with UAVs: the UAV handles still come from the record.
    PassTargetsWithUavs with{};
    with.targets = record;
    with.uavs[1] = 5;
    with.uavs[3] = 7;
    pass = list_->begin_pass_packed(1, nullptr, 4, with);
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->colour_count, 0);
    EXPECT_EQ(pass->has_uavs, 1);
    // Each non-zero handle sets the bit of its own index: 1 and 3 give 0b0010 | 0b1000. The
    // handles themselves are packed to the front, so index 1 lands in slot 0 and index 3 in slot
    // 1.
    EXPECT_EQ(pass->uav_mask, 0b1010);
    EXPECT_EQ(pass->uav_count, 2);
    EXPECT_EQ(pass->uav_slots[0], 5);
    EXPECT_EQ(pass->uav_slots[1], 7);
}

TEST_F(PassTest, PackedPassWithUavsPacksOnlyNonZeroHandles) {
    const TextureHandle c0 = target();
    PassTargetsWithUavs record{};
    record.targets.colours[0] = c0;
    // Non-zero only at the two ends, so the mask has to be 0x01 | 0x80 = 0x81 while the packed
    // slots are still 0 and 1.
    const uint16_t uavs[8] = {0x4003, 0, 0, 0, 0, 0, 0, 0x8009};
    std::memcpy(record.uavs, uavs, sizeof(uavs));
    RenderPass* pass = list_->begin_pass_packed(1, nullptr, 1, record);
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->colour_count, 1);
    EXPECT_EQ(pass->colours[0], c0);
    EXPECT_EQ(pass->has_uavs, 1);
    EXPECT_EQ(pass->uav_mask, 0x81);
    EXPECT_EQ(pass->uav_count, 2);
    EXPECT_EQ(pass->uav_slots[0], 0x4003);
    EXPECT_EQ(pass->uav_slots[1], 0x8009);
    EXPECT_EQ(pass->uav_slots[2], 0);
    // With no depth handle in the record, the depth format reads 255 rather than 0.
    EXPECT_EQ(pass->depth_format, 255);
}

// ---- Value initialisers ----

TEST(ValueRange64, InitialisersGiveTheOpenRangeAndThePairTakesItsValues) {
    // Starts away from the open range, so the checks fail if init leaves either bound unwritten.
    ValueRange64 r{5, 6};
    EXPECT_EQ(ValueRange64::init(&r), &r);
    EXPECT_EQ(r.low, 0);
    EXPECT_EQ(r.high, 0x7FFFFFFFFFFFFFFFll);
    r = {-1, -1};
    ValueRange64::reset(&r);
    EXPECT_EQ(r.low, 0);
    EXPECT_EQ(r.high, LLONG_MAX);
    // Being constexpr, open() is checked by the compiler and not when the test runs.
    constexpr ValueRange64 open = ValueRange64::open();
    static_assert(open.low == 0 && open.high == INT64_MAX);

    int datum = 0;
    DataValue64 pair{nullptr, 0};
    // The value has bits set in both halves, so a cut to 32 bits would show.
    EXPECT_EQ(DataValue64::init(&pair, &datum, 0xFFFFFFFF00000001ull), &pair);
    EXPECT_EQ(pair.data, &datum);
    EXPECT_EQ(pair.value, 0xFFFFFFFF00000001ull);
}

}  // namespace
