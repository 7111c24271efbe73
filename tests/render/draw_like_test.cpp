// Draw records made like an earlier one: the same key, streams and bindings with new arguments,
// executed on the headless device; records of other kinds are refused.
#include <cstring>
#include <utility>
#include <vector>

#include "script/binding/arena.h"
#include "tests/render/execution_fixture.h"

using gpu::GpuCallOp;
using gpu::GpuControl;

namespace {

class DrawLikeTest : public ExecutionTest {};

TEST_F(DrawLikeTest, RepeatsAKeyWithNewArguments) {
    ASSERT_EQ(load_library(test_library_writer()), 0);
    const ConstantBufferHandle cb = constant_buffer();
    unsigned char region[4096];
    Arena arena;
    arena.init(region, sizeof region);
    ArenaScope scope;
    // The list takes its records from this scope, so the scope has to be open before the first
    // draw is added and stay open until both records have run.
    scope.begin(&arena, 0);
    CommandList list(device_, &scope);
    DrawState s{};
    s.key = kKeyProgram.put(0, render_program_ref(0, 0));
    s.bindings.constant_buffer_mask = 0x1;
    s.bindings.constant_buffers[0] = cb.value;
    // The value test_program gives its programs, so state and program agree.
    s.signature = 0xABCD;
    const uint8_t* first = list.add_draw(DrawDesc{2, 0, 0, kNoBuffer, 0, 0, kDrawNonIndexed, kPrimitiveTriangleStrip}, s);
    ASSERT_NE(first, nullptr);
    const uint8_t* second = list.add_draw_like(first, DrawDesc{3, 7, 0, kNoBuffer, 0, 0, kDrawNonIndexed, kPrimitiveTriangleStrip});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::memcmp(first, second, 8), 0) << "the same key";
    // The draw function sits in the low bits of the key and depends on the draw mode, so an
    // indexed draw cannot share a non-indexed record's key.
    EXPECT_EQ(list.add_draw_like(first, DrawDesc{1, 0, 0, kNoBuffer, 0, 0, kDrawIndexed, kPrimitiveTriangleList}), nullptr)
        << "another draw mode";
    // With no record to copy from, the result is null as well.
    EXPECT_EQ(list.add_draw_like(nullptr, DrawDesc{1, 0, 0, kNoBuffer, 0, 0, kDrawNonIndexed, kPrimitiveTriangleList}), nullptr);

    GpuControl::clear_log(immediate());
    ctx().apply_state_key(first);
    ctx().apply_state_key(second);
    std::vector<std::pair<uint32_t, uint32_t>> draws;
    for (const gpu::GpuCall& c : GpuControl::calls(immediate()))
        if (c.op == GpuCallOp::kDraw) draws.push_back({c.count, c.start});
    // A strip of n triangles takes n + 2 vertices, so 2 and 3 triangles give 4 and 5; the second
    // start is its own 7.
    EXPECT_EQ(draws, (std::vector<std::pair<uint32_t, uint32_t>>{{4, 0}, {5, 7}})) << "strips of 2 and 3 triangles";
    scope.end();
}

}  // namespace
