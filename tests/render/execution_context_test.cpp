// Command records and their execution on the headless device: what reaches the device's call log.
#include <memory>

#include "script/binding/arena.h"
#include "tests/render/execution_fixture.h"

using gpu::GpuCallOp;
using gpu::GpuControl;

namespace {

// Gives each test one command list and a full set of state ids and resources, so that a test
// changes a single field and reads the effect from the immediate context's call log. The usual
// order is to add records, clear the log, run a record, then look at ops() or last().
class DrawTest : public ExecutionTest {
protected:
    // The order matters: the base class makes the device that everything below uses, and the scope
    // has to be open before the list that allocates from it. The closing assertion rules out zero
    // ids, because zero stands for "none" in a state and would quietly weaken the tests.
    void SetUp() override {
        ExecutionTest::SetUp();
        slot_ = load_library(test_library_writer());
        ASSERT_EQ(slot_, 0);
        arena_.init(region_.data(), region_.size());
        scope_.begin(&arena_, 0);
        list_ = std::make_unique<CommandList>(device_, &scope_);
        // Two different blend ids, so a test can change the blend state and nothing else.
        blend_a_ = blend_id(false);
        blend_b_ = blend_id(true);
        raster_ = rasterizer_id(0);
        depth_ = depth_id(6);
        cb_ = constant_buffer();
        tex_[0] = texture();
        tex_[1] = texture();
        tex_[2] = texture();
        // The set holds three textures while test_program takes two registers; the difference lets
        // a test tell the set's size from the program's count.
        const uint16_t slots[3] = {resource_slot(tex_[0]), resource_slot(tex_[1]), resource_slot(tex_[2])};
        set_ = device_->create_resource_set(3, 3, slots, kNoResourceSet);
        sampler_ = device_->get_sampler_state(SamplerDesc{2, 2, 2, 0, 0, 0, 1, 0, 255, 0, {0, 0, 0, 0}, 0});
        ASSERT_TRUE(blend_a_ && blend_b_ && raster_ && depth_ && cb_ && set_ && sampler_);
    }
    // The reverse of SetUp: the list goes before the scope it allocates from, and both go before
    // the device.
    void TearDown() override {
        list_.reset();
        scope_.end();
        ExecutionTest::TearDown();
    }
    // Builds a complete state with one constant buffer, one sampler and one resource set, each in
    // slot 0 with its mask bit set. The program is an index into library slot 0, and a blend of 0
    // means blend_a_. Two calls with the same arguments give equal states, which the redundancy
    // tests depend on.
    DrawState state(uint32_t program = 0, uint32_t blend = 0) {
        DrawState s{};
        RenderStateKeyFields f;
        f.program = render_program_ref(0, program);
        f.blend = blend ? blend : blend_a_;
        f.rasterizer = raster_;
        f.depth_stencil = depth_;
        s.key = render_key_pack(f);
        s.bindings.constant_buffer_mask = 0x1;
        s.bindings.constant_buffers[0] = cb_.value;
        s.bindings.sampler_mask = 0x1;
        s.bindings.samplers[0] = static_cast<uint16_t>(sampler_);
        s.bindings.resource_set_mask = 0x1;
        s.bindings.resource_sets[0] = set_.value;
        s.signature = 0xABCD;
        return s;
    }
    static DrawDesc triangles(uint32_t n = 1) { return DrawDesc{n, 0, 0, kNoBuffer, 0, 0, kDrawNonIndexed, kPrimitiveTriangleList}; }
    void run(const uint8_t* cmd) { ctx().apply_state_key(cmd); }
    std::vector<GpuCallOp> ops() { return GpuControl::ops(immediate()); }
    void clear_log() { GpuControl::clear_log(immediate()); }
    // Searches the log from its end, so the newest call of that kind wins. If there is none, the
    // result is a placeholder whose op is kCount; a test that expects zeros in the arguments
    // should check op first, or the placeholder would satisfy it.
    const gpu::GpuCall& last(GpuCallOp op) {
        const auto& calls = GpuControl::calls(immediate());
        for (size_t i = calls.size(); i-- > 0;)
            if (calls[i].op == op) return calls[i];
        static gpu::GpuCall none{GpuCallOp::kCount};
        return none;
    }

    // 64 KiB behind the arena. Members are destroyed in reverse order of declaration, so this
    // memory outlives the arena, the scope and the list declared after it.
    std::vector<uint8_t> region_ = std::vector<uint8_t>(1 << 16);
    Arena arena_{};
    ArenaScope scope_{};
    std::unique_ptr<CommandList> list_;
    int32_t slot_ = -1;
    uint32_t blend_a_ = 0, blend_b_ = 0, raster_ = 0, depth_ = 0, sampler_ = 0;
    ConstantBufferHandle cb_ = kNoConstantBuffer;
    TextureHandle tex_[3] = {};
    ResourceSetHandle set_ = kNoResourceSet;
};

// The context remembers what it last sent. The first run starts from nothing and must issue each
// state call exactly once; the second finds every field equal and is left with the draw. One list
// triangle gives the final count of 3.
TEST_F(DrawTest, SecondIdenticalDrawIssuesOnlyTheDraw) {
    const uint8_t* a = list_->add_draw(triangles(), state());
    const uint8_t* b = list_->add_draw(triangles(), state());
    ASSERT_TRUE(a && b);
    clear_log();
    run(a);
    const auto first = ops();
    for (GpuCallOp op : {GpuCallOp::kPsSetShader, GpuCallOp::kVsSetShader, GpuCallOp::kOmSetBlendState,
                         GpuCallOp::kOmSetDepthStencilState, GpuCallOp::kRsSetState, GpuCallOp::kPsSetConstantBuffers,
                         GpuCallOp::kVsSetConstantBuffers, GpuCallOp::kPsSetSamplers, GpuCallOp::kPsSetShaderResources,
                         GpuCallOp::kIaSetPrimitiveTopology, GpuCallOp::kDraw})
        EXPECT_EQ(std::count(first.begin(), first.end(), op), 1) << gpu::gpu_call_name(op);
    clear_log();
    run(b);
    EXPECT_EQ(ops(), std::vector<GpuCallOp>{GpuCallOp::kDraw});
    EXPECT_EQ(last(GpuCallOp::kDraw).count, 3u);
}

// Each case runs the common state first and then a state that differs in one respect, with the log
// cleared in between, so the expected list is the exact cost of that one difference.
TEST_F(DrawTest, OnlyChangedStateIsSent) {
    struct Case {
        const char* what;
        DrawState second;
        std::vector<GpuCallOp> expected;
    };
    DrawState blend_only = state(0, blend_b_);
    DrawState program_only = state(1);
    // Moving the buffer to slot 1 keeps the handle but changes what each stage sees there. Both
    // stages are sent again because test_program's mask 0xF takes slots 0 to 3 on the pixel and
    // the vertex stage.
    DrawState cb_slot_moved = state();
    cb_slot_moved.bindings.constant_buffer_mask = 0x2;  // same handle, another slot
    cb_slot_moved.bindings.constant_buffers[1] = cb_.value;
    const Case cases[] = {
        {"blend", blend_only, {GpuCallOp::kOmSetBlendState, GpuCallOp::kDraw}},
        {"pixel shader", program_only, {GpuCallOp::kPsSetShader, GpuCallOp::kDraw}},
        {"constant-buffer slot", cb_slot_moved,
         {GpuCallOp::kPsSetConstantBuffers, GpuCallOp::kVsSetConstantBuffers, GpuCallOp::kDraw}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Forgets the state left by the case before, so no case depends on its place in the table.
        ctx().reset_state();
        const uint8_t* a = list_->add_draw(triangles(), state());
        const uint8_t* b = list_->add_draw(triangles(), c.second);
        run(a);
        clear_log();
        run(b);
        EXPECT_EQ(ops(), c.expected);
    }
    // Reads the log of the last case, so the slot case has to stay at the end of the table. The
    // call starts at 1: slot 0 is not sent along with the slot that moved.
    EXPECT_EQ(last(GpuCallOp::kPsSetConstantBuffers).start, 1u);
}

// Unlike the other state, the scissor is not compared with the one sent before: running the same
// record twice sends it twice, while everything else in the record is skipped.
TEST_F(DrawTest, ScissorIsSentWithEveryCommandThatCarriesOne) {
    DrawState s = state();
    const ScissorRect rect{1, 2, 30, 40};
    s.scissor = &rect;
    const uint8_t* a = list_->add_draw(triangles(), s);
    run(a);
    clear_log();
    run(a);
    EXPECT_EQ(ops(), (std::vector<GpuCallOp>{GpuCallOp::kRsSetScissorRects, GpuCallOp::kDraw}));
    const gpu::GpuCall& c = last(GpuCallOp::kRsSetScissorRects);
    EXPECT_EQ(c.count, 1u);
    EXPECT_EQ(GpuControl::snapshots(immediate()).back().state.scissors[0].right, 30);
    EXPECT_EQ(GpuControl::snapshots(immediate()).back().state.scissors[0].bottom, 40);
}

// Without the reset the second run would log only the draw. The snapshot then checks that the
// repeated calls carried real objects for the shader, the constant buffer and the texture, not
// just that calls were made.
TEST_F(DrawTest, ResetContextRebindsEverything) {
    const uint8_t* a = list_->add_draw(triangles(), state());
    run(a);
    device_->immediate->reset_state();  // as the device does after presenting
    clear_log();
    run(a);
    const auto again = ops();
    EXPECT_GT(again.size(), 5u);
    const auto& snap = GpuControl::snapshots(immediate()).back().state;
    EXPECT_NE(snap.stages[gpu::kStagePixel].shader, nullptr);
    EXPECT_NE(snap.stages[gpu::kStagePixel].constant_buffers[0], nullptr);
    EXPECT_NE(snap.stages[gpu::kStagePixel].shader_resources[0], nullptr);
}

TEST_F(DrawTest, ResourceSetBindsOnlyTheProgramsCountAndZeroIdsBindNull) {
    DrawState s = state();
    // Mask 0x3 claims samplers 0 and 1, but slot 1 has id 0. Ids count from one, so looking up id
    // 0 directly would land before the first entry.
    s.bindings.sampler_mask = 0x3;
    s.bindings.samplers[1] = 0;  // no sampler: null, never entry -1
    run(list_->add_draw(triangles(), s));
    const gpu::GpuCall& srv = last(GpuCallOp::kPsSetShaderResources);
    EXPECT_EQ(srv.start, 0u);
    EXPECT_EQ(srv.count, 2u);  // the set holds 3, the program takes 2
    const auto& snap = GpuControl::snapshots(immediate()).back().state.stages[gpu::kStagePixel];
    EXPECT_EQ(snap.shader_resources[0], device_->texture(tex_[0])->shader_view);
    EXPECT_EQ(snap.shader_resources[1], device_->texture(tex_[1])->shader_view);
    // The third texture of the set stays out, because the program's count limits the binding and
    // not the size of the set.
    EXPECT_EQ(snap.shader_resources[2], nullptr);
    EXPECT_NE(snap.samplers[0], nullptr);
    EXPECT_EQ(snap.samplers[1], nullptr);
}

// A draw with its own stencil reference uses a separate draw function, which compares the
// reference with the one in effect. The depth state already carries 3, so a draw asking for 3
// sends nothing extra, while one asking for 9 sets the depth-stencil state again with 9.
TEST_F(DrawTest, StencilReferencePerDrawIsSetByTheDrawFunction) {
    const uint32_t stencil_depth = depth_id(6, 3);
    DrawState plain = state();
    DrawState per_draw = state();
    RenderStateKeyFields f = render_key_unpack(plain.key);
    // Only the depth-stencil field is replaced; unpacking and packing again keeps the program,
    // blend and rasterizer fields as state() made them.
    f.depth_stencil = stencil_depth;
    plain.key = render_key_pack(f);
    per_draw.key = plain.key;
    DrawDesc d = triangles();
    d.stencil_ref_flag = 1;
    d.stencil_ref = 3;  // the same reference the state carries
    const uint8_t* a = list_->add_draw(triangles(), plain);
    const uint8_t* b = list_->add_draw(d, per_draw);
    d.stencil_ref = 9;
    const uint8_t* c = list_->add_draw(d, per_draw);
    uint64_t key;
    std::memcpy(&key, b, 8);
    // The low five bits choose the draw function: the plain non-indexed draw has 0, and the
    // stencil variant lies 10 above it. Bit 19 (0x80000) marks the per-draw reference.
    EXPECT_EQ(key & 0x1F, 10u);
    EXPECT_TRUE(key & 0x80000);
    run(a);
    clear_log();
    run(b);
    EXPECT_EQ(ops(), std::vector<GpuCallOp>{GpuCallOp::kDraw});
    run(c);
    EXPECT_EQ(last(GpuCallOp::kOmSetDepthStencilState).args[0], 9u);
}

// Pins the bytes that the adding side writes and the executing side reads. A record is the 8-byte
// key, the 8-byte stream pointer, 4 header bytes, one 16-bit id for each binding, and then three
// 32-bit argument words. A change to the layout has to be made on both sides and here.
TEST_F(DrawTest, RecordLayoutIsByteExact) {
    DrawState s = state();
    // With constant buffers and resource sets masked out, the sampler in slot 2 is the only
    // binding, so its id directly follows the 4 header bytes and the argument words begin at
    // header + 6.
    s.bindings.resource_set_mask = 0;
    s.bindings.constant_buffer_mask = 0;
    s.bindings.sampler_mask = 0x4;
    s.bindings.samplers[2] = 7;
    const DrawDesc d{10, 0x123456, 0, kNoBuffer, 0x5A, 0, kDrawNonIndexed, kPrimitiveTriangleStrip};
    const uint8_t* r = list_->add_draw(d, s);
    ASSERT_NE(r, nullptr);
    uint64_t key;
    std::memcpy(&key, r, 8);
    // Program 1 (slot 0, index 0) in bits 49-63, one sampler (bits 7-10), draw function 0.
    EXPECT_EQ(key >> 49, 1u);
    EXPECT_EQ((key >> 7) & 0xF, 1u);
    EXPECT_EQ(key & 0x7F, 0u);
    // No constant buffers and no resource sets, so these eight bits of the key stay zero.
    EXPECT_EQ((key >> 11) & 0xFF, 0u);
    const uint8_t* header = r + 16;  // after key and stream pointer
    EXPECT_EQ(header[0] | header[1] << 8, 0);
    EXPECT_EQ(header[2], 0);
    // The mask keeps the slot number, bit 2, while the id list is packed and holds only the one
    // id.
    EXPECT_EQ(header[3], 0x4);
    EXPECT_EQ(header[4] | header[5] << 8, 7);
    uint32_t w[3];
    // Copied out because the words begin 6 bytes into the header and so are not aligned for a
    // 32-bit read.
    std::memcpy(w, header + 6, 12);
    EXPECT_EQ(w[0], 12u | 5u << 24);  // 10 strip primitives: 12 vertices, topology 5
    // The start vertex fills the low 24 bits and the 8-bit value from the draw description the top
    // 8, so a start beyond 0xFFFFFF would not fit beside it.
    EXPECT_EQ(w[1], 0x123456u | 0x5Au << 24);
    EXPECT_EQ(w[2], 0u);
}

// The low 24 bits of the first word hold the vertex or index count and the top 8 the topology.
// From n primitives: points n, line list 2n, line strip n + 1, triangle list 3n, triangle list
// with adjacency 6n; 4 strip lines give 5 vertices. Primitive 9 has no entry and gives a zero
// word, yet the record is still made.
TEST_F(DrawTest, DrawFunctionAndCountTable) {
    struct Case {
        uint8_t mode, primitive;
        bool instanced, stencil;
        uint32_t count;
        uint32_t function, words0;
    };
    const Case cases[] = {
        {kDrawNonIndexed, kPrimitivePointList, false, false, 7, 0, 7u | 1u << 24},
        {kDrawNonIndexed, kPrimitiveLineList, false, false, 4, 0, 8u | 2u << 24},
        {kDrawNonIndexed, kPrimitiveLineStrip, false, false, 4, 0, 5u | 3u << 24},
        {kDrawNonIndexed, kPrimitiveTriangleListAdjacency, false, false, 2, 0, 12u | 12u << 24},
        {kDrawIndexed, kPrimitiveTriangleList, true, false, 2, 6, 6u | 4u << 24},
        {kDrawIndexed, kPrimitiveTriangleList, true, true, 2, 16, 6u | 4u << 24},
        {kDrawNonIndexed, 9, false, false, 5, 0, 0u},
    };
    // Declared outside the loop because the state only points to it; its presence is what selects
    // the instanced draw function.
    InstanceInputDesc instances{0, 4, 2};
    for (const Case& c : cases) {
        DrawState s = state();
        if (c.instanced) s.bindings.instance_input = &instances;
        const DrawDesc d{c.count, 0, 0, kNoBuffer, 0, static_cast<uint8_t>(c.stencil), c.mode, c.primitive};
        const uint8_t* r = list_->add_draw(d, s);
        uint64_t key;
        std::memcpy(&key, r, 8);
        // Indexed and instanced gives 6, and the per-draw stencil reference adds 10 to make 16,
        // the same step as from 0 to 10 for plain draws.
        EXPECT_EQ(key & 0x1F, c.function);
        EXPECT_EQ((key >> 19) & 1, c.stencil ? 1u : 0u);
        uint32_t w0;
        // Past the key and stream pointer (16), the header bytes (4) and three 16-bit ids (6): one
        // constant buffer, one sampler and one resource set from state().
        std::memcpy(&w0, r + 16 + 4 + 6, 4);
        EXPECT_EQ(w0, c.words0);
    }
}

TEST_F(DrawTest, NoProgramNoRecord) {
    DrawState s = state();
    // Program 0 of library slot 0 is stored as 1, which leaves 0 free to mean "no program";
    // add_draw then returns null, so callers have to check the result.
    s.key = kKeyProgram.put(s.key, 0);
    EXPECT_EQ(list_->add_draw(triangles(), s), nullptr);
}

TEST(CommandTailSlack, Table) {
    struct Case {
        uint32_t a, b, c, args, expected;
    };
    // reach = max(ceil16(2a), 2a + ceil16(2b), 2a + 2b + ceil16(2c)), slack = reach - 2(a+b+c) - args.
    const Case cases[] = {{1, 0, 0, 12, 2}, {0, 0, 0, 12, 0}, {3, 2, 1, 16, 0}, {1, 1, 1, 0, 14}, {0, 0, 9, 0, 14}, {8, 0, 0, 0, 0}};
    // For {1, 0, 0, 12} the reach is ceil16(2) = 16, and 16 - 2 - 12 leaves 2. For {3, 2, 1, 16}
    // the ends are 16, 22 and 26, and 26 - 12 - 16 is negative, so the slack is held at 0.
    // Arguments after the ids can thus cover the whole overrun.
    for (const Case& c : cases) EXPECT_EQ(command_tail_slack(c.a, c.b, c.c, c.args), c.expected) << c.a << c.b << c.c;
}

TEST_F(DrawTest, StreamRecordsAreInternedPerInputAndOutPointer) {
    struct {
        // Only the head's address is passed on. The offset, handle and stride of the one stream
        // are read from the memory behind it, so the order of these members is part of the format.
        VertexInputDesc head{0, 0, 1, 0};
        uint32_t offset = 16;
        uint16_t handle = 0;
        uint8_t stride = 12;
    } vi;
    DrawState s = state();
    s.bindings.vertex_input = &vi.head;
    uint32_t *o1 = nullptr, *o2 = nullptr;
    uint16_t* h1 = nullptr;
    const uint8_t* a = list_->add_draw(triangles(), s);
    const uint8_t* b = list_->add_draw(triangles(), s);
    // The address of the out pointer is part of what identifies a record. Draws that ask for one
    // get a record apart from the shared one, and the pointer they receive leads to that record's
    // own offset.
    list_->add_draw(triangles(), s, &o1, &h1);
    list_->add_draw(triangles(), s, &o2);
    EXPECT_EQ(std::memcmp(a + 8, b + 8, 8), 0);  // one record for the same input
    EXPECT_EQ(list_->cache.count, 3u);            // no out pointer, &o1 and &o2: three records
    EXPECT_NE(o1, o2);
    ASSERT_NE(o1, nullptr);
    EXPECT_EQ(*o1, 16u);
    EXPECT_EQ(*h1, 0u);
    const CommandStreamRecord* r;
    // The stream record's address is stored in the draw record right after the 8-byte key.
    std::memcpy(&r, a + 8, 8);
    EXPECT_EQ(r->stream_count(), 1u);
    EXPECT_EQ(r->layout_id, 0u);  // no vertex format for id 0
    // Without an instance input the draw still counts as one instance.
    EXPECT_EQ(r->instance_count, 1u);
    EXPECT_EQ(r->strides()[0], 12u);
}

TEST_F(DrawTest, PassPacksUavsAndEncodesClears) {
    // Zero means no UAV. Entries 1 and 3 are set, so the mask is 0b1010 and the slots are packed
    // to 5, 7; the mask is needed to find where each one belongs.
    const uint16_t uavs[8] = {0, 5, 0, 7, 0, 0, 0, 0};
    RenderPass* pass = list_->begin_pass(1, nullptr, 0, nullptr, kNoTexture, nullptr, uavs);
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->uav_mask, 0b1010);
    EXPECT_EQ(pass->uav_count, 2);
    EXPECT_EQ(pass->uav_slots[0], 5);
    EXPECT_EQ(pass->uav_slots[1], 7);
    // 255 stands for no depth target, as format numbers start at 0.
    EXPECT_EQ(pass->depth_format, 255);

    ClearDesc c{};
    c.colour_op = 2;
    c.colour[0] = 0x3F800000u;  // 1.0f
    c.colour[1] = 2;
    c.colour[2] = 3;
    c.colour[3] = 4;
    c.depth_op = 2;
    c.depth = 0.5f;
    c.stencil_op = 0;
    ClearValues* v = encode_clear_values(&scope_, c);
    EXPECT_EQ(v->flags, 0x19);
    EXPECT_EQ(v->keep_back_buffer, 0);
    EXPECT_EQ(v->colour_mask, 0xFF);
    // The values are stored as raw 32-bit words: the depth first, then the four colour words in 1
    // to 4.
    EXPECT_EQ(v->words()[0], 0x3F000000u);  // the depth 0.5f
    EXPECT_EQ(v->words()[1], 0x3F800000u);
    EXPECT_EQ(v->words()[4], 4u);
    // Operation 3 uses only two of the colour words: the first for the first channel and the
    // second for the other three, so the 3 and 4 set above must not appear.
    c.colour_op = 3;
    v = encode_clear_values(&scope_, c);
    EXPECT_EQ(v->words()[3], 2u);  // (first, second, second, second)
    EXPECT_EQ(v->words()[4], 2u);
}

// A viewport is derived from the targets, so a pass without them has nothing to take it from. The
// log is not cleared between the two passes; the final 1 is therefore the total for both.
TEST_F(DrawTest, PassWithoutTargetsSetsNoViewport) {
    RenderPass* pass = list_->begin_pass(0, nullptr, 0, nullptr, kNoTexture, nullptr, nullptr);
    clear_log();
    ctx().begin_pass(*pass, nullptr);
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kRsSetViewports), 0u);
    const TextureHandle target = texture(kTextureRenderTarget | kTextureShaderResource);
    pass = list_->begin_pass(1, nullptr, 1, &target, kNoTexture, nullptr, nullptr);
    ctx().begin_pass(*pass, nullptr);
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kRsSetViewports), 1u);
}

TEST_F(DrawTest, IntegerClearsPlaceTheValueInEveryChannelOfTheFormat) {
    struct Case {
        uint32_t format;
        uint32_t expected[4];
    };
    // Value 1 in each channel of the packed texel: the channel's lowest bit.
    const Case cases[] = {
        {30, {1, 1u << 10, 1u << 20, 1u << 30}},  // 10-10-10-2
        {0, {1, 1u << 8, 1u << 16, 1u << 24}},    // 8-8-8-8
        {45, {1, 1, 1, 1}},                       // one 32-bit channel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Both flags are needed: the pass binds the texture as a target, but the integer clear
        // goes through its unordered view.
        const TextureHandle t = device_->create_texture(test_name("uav"), kTextureRenderTarget | kTextureUnorderedAccess, 4, 4,
                                                        1, 1, c.format, nullptr, kNoTexture, nullptr);
        ASSERT_NE(t.value, 0);
        ASSERT_NE(device_->texture(t)->unordered_view, nullptr);
        RenderPass* pass = list_->begin_pass(1, nullptr, 1, &t, kNoTexture, nullptr, nullptr);
        ClearDesc d{};
        d.colour_op = 2;
        d.colour[0] = 1;
        // All ones in the second word selects the integer clear, which takes the first word as an
        // integer instead of as float bits. Channel 1 of 10-10-10-2 starts at bit 10, so a value
        // of 1 becomes 1 << 10.
        d.colour[1] = 0xFFFFFFFFu;  // an integer clear of the first word
        clear_log();
        ctx().begin_pass(*pass, encode_clear_values(&scope_, d));
        EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kClearRenderTargetView), 0u);
        const gpu::GpuCall& call = last(GpuCallOp::kClearUnorderedAccessViewUint);
        // Stops here if no such call was logged, before the placeholder's arguments are compared.
        ASSERT_EQ(call.op, GpuCallOp::kClearUnorderedAccessViewUint);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(call.args[i], c.expected[i]) << i;
        // Each round destroys its texture, so the context has to let go of it as a target first.
        ctx().unbind_targets();
        device_->destroy_texture(t);
    }
}

TEST_F(DrawTest, PassUavsAreBoundWithTheTargets) {
    // One UAV register (1) for resource-set slot 0 of the program.
    ShaderLibraryWriter w;
    w.add_shader(kLibraryPixel, {'p', 's'});
    w.add_shader(kLibraryVertex, {'v', 's'});
    GraphicsProgram program = test_program(0);
    program.uav_mask = 0x2;
    // The base names the first register and the count is stored less one, as for resource sets:
    // base 1 and count 0 give register 1 alone, which is bit 1 of the mask 0x2.
    program.uav_bases = 1;
    program.uav_counts = 0;
    w.add_program(program);
    const int32_t slot = load_library(w);
    ASSERT_EQ(slot, 1);
    DrawState s = state();
    // The second library lands in slot 1, so its program is named by that slot; the rest of the
    // key stays as state() made it.
    s.key = kKeyProgram.put(s.key, render_program_ref(1, 0));
    const uint8_t* draw = list_->add_draw(triangles(), s);
    auto uav_texture = [&] {
        return device_->create_texture(test_name("u"), kTextureUnorderedAccess, 4, 4, 1, 1, 45, nullptr, kNoTexture, nullptr);
    };
    const TextureHandle target = texture(kTextureRenderTarget | kTextureShaderResource);
    const TextureHandle u1 = uav_texture(), u2 = uav_texture();
    // Only entry 0 is filled and the rest are zero. The program turns this slot 0 into register 1,
    // which is why the expected start below is 1 and not 0.
    const uint16_t first[8] = {static_cast<uint16_t>(u1.value | 0x4000)};
    const uint16_t second[8] = {static_cast<uint16_t>(u2.value | 0x4000)};
    RenderPass* a = list_->begin_pass(1, nullptr, 1, &target, kNoTexture, nullptr, first);
    RenderPass* b = list_->begin_pass(1, nullptr, 1, &target, kNoTexture, nullptr, second);
    RenderPass* plain = list_->begin_pass(1, nullptr, 1, &target, kNoTexture, nullptr, nullptr);
    gpu::GpuRenderTargetView* target_view = device_->texture(target)->target_view;
    const auto uav_call = [&]() -> const gpu::GpuCall& { return last(GpuCallOp::kOmSetRenderTargetsAndUnorderedAccessViews); };

    // A program is bound: the pass sends targets and UAVs in one call.
    run(draw);
    clear_log();
    ctx().begin_pass(*a, nullptr);
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kOmSetRenderTargets), 0u);
    ASSERT_EQ(GpuControl::count(immediate(), GpuCallOp::kOmSetRenderTargetsAndUnorderedAccessViews), 1u);
    EXPECT_EQ(uav_call().count, 1u);
    EXPECT_EQ(uav_call().start, 1u);
    EXPECT_EQ(uav_call().args[0], 1u);
    ASSERT_EQ(uav_call().objects.size(), 3u);  // target, depth, UAV
    EXPECT_EQ(uav_call().objects[0], target_view);
    EXPECT_EQ(uav_call().objects[2], device_->texture(u1)->unordered_view);

    // The same targets with other UAVs: sent again.
    clear_log();
    // Target and depth are unchanged here, so comparing those alone would wrongly skip the call
    // and leave the first UAV bound.
    ctx().begin_pass(*b, nullptr);
    ASSERT_EQ(GpuControl::count(immediate(), GpuCallOp::kOmSetRenderTargetsAndUnorderedAccessViews), 1u);
    EXPECT_EQ(uav_call().objects.back(), device_->texture(u2)->unordered_view);
    ctx().begin_pass(*b, nullptr);  // nothing differs: nothing sent
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kOmSetRenderTargetsAndUnorderedAccessViews), 1u);

    // The same targets without UAVs: the UAVs are unbound.
    clear_log();
    ctx().begin_pass(*plain, nullptr);
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kOmSetRenderTargets), 1u);
    // Draws once more so that the newest snapshot shows the outputs as the plain pass left them.
    run(draw);
    EXPECT_EQ(GpuControl::snapshots(immediate()).back().state.output_uavs[1], nullptr);

    // No program yet: the UAVs follow when one is bound.
    ctx().reset_state();
    // With no program bound there is no register to put the UAV in. The next draw binds the
    // program and must then send targets and UAVs together, keeping the target that the pass had
    // set.
    ctx().begin_pass(*a, nullptr);
    EXPECT_EQ(uav_call().args[0], 0u);
    clear_log();
    run(draw);
    ASSERT_EQ(GpuControl::count(immediate(), GpuCallOp::kOmSetRenderTargetsAndUnorderedAccessViews), 1u);
    EXPECT_EQ(GpuControl::snapshots(immediate()).back().state.output_uavs[1], device_->texture(u1)->unordered_view);
    EXPECT_EQ(GpuControl::snapshots(immediate()).back().state.render_targets[0], target_view);
    device_->destroy_texture(u1);
    device_->destroy_texture(u2);
}

// Beginning a pass with a target drops the bound shader resources, so the context's memory of them
// has to go too. If it stayed, the second run would skip the resource set and draw with nothing
// bound.
TEST_F(DrawTest, TargetChangeForgetsBoundResources) {
    const uint8_t* a = list_->add_draw(triangles(), state());
    run(a);
    const TextureHandle target = texture(kTextureRenderTarget | kTextureShaderResource);
    RenderPass* pass = list_->begin_pass(1, nullptr, 1, &target, kNoTexture, nullptr, nullptr);
    device_->immediate->begin_pass(*pass, nullptr);  // straight on the context: unbinds resources
    clear_log();
    run(a);
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kPsSetShaderResources), 1u);
    EXPECT_NE(GpuControl::snapshots(immediate()).back().state.stages[gpu::kStagePixel].shader_resources[0], nullptr);
}

// Maps of one buffer nest: the device maps once, later maps return an address within the same
// memory, and unmap returns how many are still open.
TEST_F(DrawTest, MapTwiceSharesTheBaseAndOnlyTheLastUnmapUnmaps) {
    const BufferHandle b = device_->create_buffer(test_name("b"), nullptr, 256, kBufferVertex, 0x14, BufferFormatDesc{0, 0, 0}, kNoBuffer);
    ASSERT_NE(b.value, 0);
    MapRange r1, r2;
    auto* p1 = static_cast<uint8_t*>(ctx().map_buffer(&r1, 4, b, 0, 64));
    // Size 0 means up to the end of the buffer: 256 - 64 = 192 bytes.
    auto* p2 = static_cast<uint8_t*>(ctx().map_buffer(&r2, 4, b, 64, 0));
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p2, p1 + 64);
    EXPECT_EQ(r2.size, 192u);
    clear_log();
    EXPECT_EQ(ctx().unmap_buffer(&r1, b), 1u);
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kUnmap), 0u);
    EXPECT_EQ(ctx().unmap_buffer(&r2, b), 0u);
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kUnmap), 1u);
    device_->destroy_buffer(b);
}

// A texture and a buffer cannot be copied into each other, so both directions are dropped without
// a device call. The copy between two textures shows that the counter does move for a valid pair.
TEST_F(DrawTest, CopyBetweenTextureAndBufferCopiesNothing) {
    const BufferHandle b = device_->create_buffer(test_name("b"), nullptr, 64, kBufferVertex, 0, BufferFormatDesc{0, 0, 0}, kNoBuffer);
    clear_log();
    ctx().copy_resource(resource_slot(tex_[0]), resource_slot(b));
    ctx().copy_resource(resource_slot(b), resource_slot(tex_[0]));
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kCopyResource), 0u);
    ctx().copy_resource(tex_[0], tex_[1]);
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kCopyResource), 1u);
    device_->destroy_buffer(b);
}

// The release queue holds textures and buffers in one list; each is destroyed as its own kind.
TEST_F(DrawTest, QueuedReleasesDestroyEachKindAtTheFlush) {
    const BufferHandle b = device_->create_buffer(test_name("b"), nullptr, 64, kBufferVertex, 0, BufferFormatDesc{0, 0, 0}, kNoBuffer);
    const TextureHandle t = texture();
    ASSERT_TRUE(b && t);
    // A texture of the buffer's number exists, so releasing the wrong kind would show.
    const TextureHandle same_number(b.value);
    ASSERT_NE(device_->texture(same_number), nullptr);
    const uint32_t before = ctx().pending_release_count;
    // Queueing only notes the handle; the buffer is destroyed at the flush, which also brings the
    // count back to 0.
    ASSERT_TRUE(ctx().queue_release(b));
    EXPECT_EQ(ctx().pending_release_count, before + 1);
    ctx().flush_pending_releases(device_);
    EXPECT_EQ(ctx().pending_release_count, 0u);
    EXPECT_EQ(device_->buffer(b), nullptr);
    EXPECT_NE(device_->texture(same_number), nullptr);
    // And the other way: a texture's release leaves the buffer of its number.
    std::vector<BufferHandle> buffers;
    // Makes buffers until one carries the texture's number. The limit of 64 ends the loop if the
    // numbers never get there, and the assertion after it then fails the test. Checking for empty
    // first keeps back() off an empty vector.
    while (buffers.size() < 64 && (buffers.empty() || buffers.back().value < t.value))
        buffers.push_back(device_->create_buffer(test_name("b"), nullptr, 64, kBufferVertex, 0, BufferFormatDesc{0, 0, 0}, kNoBuffer));
    const BufferHandle numbered_like_t(t.value);
    ASSERT_NE(device_->buffer(numbered_like_t), nullptr);
    ASSERT_TRUE(ctx().queue_release(t));
    ctx().flush_pending_releases(device_);
    EXPECT_EQ(ctx().pending_release_count, 0u);
    EXPECT_NE(device_->buffer(numbered_like_t), nullptr);
    for (BufferHandle h : buffers) device_->destroy_buffer(h);
}

// 256 bytes are offered to a buffer of 64. The last shadow byte shows that the copy fills the
// whole buffer, and the size must come through unchanged.
TEST_F(DrawTest, ConstantUpdateNeverWritesPastTheShadow) {
    uint8_t big[256];
    std::memset(big, 0xAB, sizeof(big));
    ctx().update_constant_buffer(cb_, big, sizeof(big));  // the buffer holds 64 bytes
    ConstantBufferRecord* r = device_->constant_buffer(cb_);
    EXPECT_EQ(r->shadow()[63], 0xAB);
    EXPECT_EQ(r->size, 64u);
}

}  // namespace

namespace {

TEST_F(DrawTest, DeferredContextsRecordAndMapIndependently) {
    // Without a pool, or when it has no context to give, the test is skipped and not failed.
    RenderContext* deferred = device_->context_pool ? device_->context_pool->acquire(4) : nullptr;
    if (!deferred) GTEST_SKIP() << "no deferred graphics context";
    const uint8_t* a = list_->add_draw(triangles(), state());
    deferred->apply_state_key(a);
    // Each context has its own call log, so the draw shows up in the deferred one and the
    // immediate one stays without draws.
    EXPECT_EQ(GpuControl::count(deferred->context, GpuCallOp::kDraw), 1u);
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kDraw), 0u);
    const BufferHandle b = device_->create_buffer(test_name("b"), nullptr, 128, kBufferVertex, 0x14, BufferFormatDesc{0, 0, 0}, kNoBuffer);
    // Each context keeps its own mapping record in the buffer entry.
    ASSERT_NE(device_->immediate->context_index, deferred->context_index);
    MapRange r1, r2;
    ASSERT_NE(deferred->map_buffer(&r2, 3, b, 16, 16), nullptr);  // a deferred context maps with discard
    // The count rises only in the entry of the context that mapped, so the immediate context's
    // later map starts from 0 and its unmap returns to 0.
    EXPECT_EQ(device_->buffer(b)->mappings[deferred->context_index].map_count, 1u);
    EXPECT_EQ(device_->buffer(b)->mappings[device_->immediate->context_index].map_count, 0u);
    EXPECT_EQ(deferred->unmap_buffer(&r2, b), 0u);
    ASSERT_NE(ctx().map_buffer(&r1, 4, b, 0, 16), nullptr);
    EXPECT_EQ(device_->buffer(b)->mappings[device_->immediate->context_index].map_count, 1u);
    EXPECT_EQ(ctx().unmap_buffer(&r1, b), 0u);
    device_->destroy_buffer(b);
    // Goes back to the pool only after its mapping is closed and the buffer destroyed.
    device_->context_pool->release(deferred);
}

}  // namespace
