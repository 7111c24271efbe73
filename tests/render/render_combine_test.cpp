#include <vector>

#include "render/shader_library.h"
#include "render/shader_library_loader.h"
#include "render_test_support.h"
#include "script/binding/heap.h"

namespace {

RenderStateBlock* bindings_block(int32_t technique) {
    DrawBindings b{};
    b.sampler_mask = 0x3;
    b.samplers[0] = 3;
    b.samplers[1] = 4;
    b.constant_buffer_mask = 0x6;
    b.constant_buffers[1] = 9;
    b.constant_buffers[2] = 10;
    return RenderStateBlock::create(nullptr, technique, 0, 0, 0, nullptr, nullptr, &b);
}

}  // namespace

// A library with one technique whose pass picks program 1 when feature bit 2 is set, else program 0.
class CombineTest : public RenderDeviceTest {
protected:
    void SetUp() override {
        RenderDeviceTest::SetUp();
        ASSERT_NE(make(default_settings()), nullptr);
        ShaderLibraryWriter w;
        w.add_shader(0, {1, 2, 3, 4});
        w.add_shader(1, {5, 6, 7, 8});
        GraphicsProgram plain = ShaderLibraryWriter::make_program(0, 0);
        plain.sampler_masks[0] = 0x1;          // the pixel stage reads sampler 0
        plain.constant_buffer_masks[1] = 0x2;  // the vertex stage reads constant buffer 1
        plain.signature = 0xABCD;
        GraphicsProgram lit = plain;
        lit.constant_buffer_masks[0] = 0x4;  // and the pixel stage constant buffer 2
        lit.signature = 0x1234;
        w.add_program(plain);
        w.add_program(lit);
        ShaderLibraryWriter::Technique t;
        t.name = "surface";
        t.passes = {{ShaderVariant{0x4, 1}, ShaderVariant{0, 0}}};
        w.add_technique(t);
        file_ = w.build();
        technique_ = w.technique_index("surface");
        ShaderLibraryParts parts{file_.header.data(), static_cast<uint32_t>(file_.header.size()), file_.data.data(),
                                 static_cast<uint32_t>(file_.data.size())};
        library_ = ShaderLibrary::create_shaders(device_, &slot_, parts);
        ASSERT_NE(library_, nullptr);
    }
    void TearDown() override {
        if (library_) ShaderLibrary::release(device_, slot_);
        RenderDeviceTest::TearDown();
    }
    LibraryFile file_;
    int32_t technique_ = -1;
    int32_t slot_ = -1;
    ShaderLibrary* library_ = nullptr;
};

TEST_F(CombineTest, TechniqueResolvesToTheProgramAndOnlyItsSlotsAreMerged) {
    RenderStateBlock* blk = bindings_block(static_cast<int32_t>(render_program_ref(static_cast<uint32_t>(slot_), technique_)));
    const RenderStateBlock* blocks[] = {blk};
    uint64_t key;
    DrawBindings out{};
    uint32_t signature = 0;
    RenderStateBlock::combine_b(&key, device_, 0, 1, blocks, nullptr, nullptr, nullptr, out, &signature);
    RenderStateKeyFields k = render_key_unpack(key);
    EXPECT_EQ(k.program, render_program_ref(static_cast<uint32_t>(slot_), 0));
    EXPECT_EQ(signature, 0xABCDu);
    EXPECT_EQ(out.sampler_mask, 0x1);
    EXPECT_EQ(out.samplers[0], 3);
    EXPECT_EQ(out.constant_buffer_mask, 0x2);
    EXPECT_EQ(out.constant_buffers[1], 9);
    EXPECT_EQ(k.sampler_count, 1u);
    EXPECT_EQ(k.constant_buffer_count, 1u);

    // A feature block that sets bit 2 selects the other variant.
    FeatureBits f{0x4, 0x4};
    RenderStateBlock* features = RenderStateBlock::create(nullptr, 0, 0, 0, 0, nullptr, &f, nullptr);
    DrawBindings lit{};
    RenderStateBlock::combine_b(&key, device_, 0, 1, blocks, features, nullptr, nullptr, lit, &signature);
    EXPECT_EQ(render_key_unpack(key).program, render_program_ref(static_cast<uint32_t>(slot_), 1));
    EXPECT_EQ(signature, 0x1234u);
    EXPECT_EQ(lit.constant_buffer_mask, 0x6);
    EXPECT_EQ(key & 0x7F, 0u);

    // A pass the technique does not have: no program, nothing merged.
    DrawBindings none{};
    RenderStateBlock::combine_b(&key, device_, 1, 1, blocks, nullptr, nullptr, nullptr, none, &signature);
    EXPECT_EQ(render_key_unpack(key).program, 0u);
    EXPECT_EQ(none.sampler_mask | none.constant_buffer_mask, 0);
    engine_heap().free(blk);
    engine_heap().free(features);
}

namespace {

// A library with one graphics technique and one compute technique, both at index 0, so that a
// dispatch that resolved through the graphics table would show a graphics program.
//   compute program 0: constant buffer 0; UAV flag 0x5
//   compute program 1: constant buffers 1-2, resource set 0, samplers 0-1; UAV flag 0x9
//   compute pass 0: [(0x8, -1), (0x2, 1), (0, 0)]; pass 1: [(0x4, 1)]
class ComputeCombineTest : public RenderDeviceTest {
protected:
    void SetUp() override {
        RenderDeviceTest::SetUp();
        ASSERT_NE(make(default_settings()), nullptr);
        ShaderLibraryWriter w;
        w.add_shader(kLibraryPixel, {1, 2});
        w.add_shader(kLibraryVertex, {3, 4});
        w.add_shader(kLibraryCompute, {5, 6});
        GraphicsProgram g = ShaderLibraryWriter::make_program(0, 0);
        g.signature = 0xABCD;
        g.constant_buffer_masks[0] = 0x7;
        w.add_program(g);
        ComputeProgram c0{};
        c0.constant_buffer_mask = 0x1;
        c0.uav_flag = 0x5;
        ComputeProgram c1{};
        c1.constant_buffer_mask = 0x6;
        c1.resource_set_mask = 0x1;
        c1.sampler_mask = 0x3;
        c1.uav_flag = 0x9;
        w.add_compute_program(c0);
        w.add_compute_program(c1);
        ShaderLibraryWriter::Technique graphics;
        graphics.name = "surface";
        graphics.passes = {{ShaderVariant{0, 0}}};
        w.add_technique(graphics);
        ShaderLibraryWriter::Technique compute;
        compute.name = "reduce";
        compute.passes = {{ShaderVariant{0x8, -1}, ShaderVariant{0x2, 1}, ShaderVariant{0, 0}}, {ShaderVariant{0x4, 1}}};
        w.add_technique(compute, true);
        file_ = w.build();
        ASSERT_EQ(w.technique_index("reduce", true), 0);
        ASSERT_EQ(w.technique_index("surface"), 0);
        ShaderLibraryParts parts{file_.header.data(), static_cast<uint32_t>(file_.header.size()), file_.data.data(),
                                 static_cast<uint32_t>(file_.data.size())};
        library_ = ShaderLibrary::create_shaders(device_, &slot_, parts);
        ASSERT_NE(library_, nullptr);
        technique_ = static_cast<int32_t>(render_program_ref(static_cast<uint32_t>(slot_), 0));
    }
    void TearDown() override {
        for (RenderStateBlock* b : blocks_) engine_heap().free(b);
        if (library_) ShaderLibrary::release(device_, slot_);
        RenderDeviceTest::TearDown();
    }
    RenderStateBlock* keep(RenderStateBlock* b) {
        blocks_.push_back(b);
        return b;
    }
    // Samplers 0-1 = (3, 4), constant buffers 0-2 = (8, 9, 10), resource sets 0-1 = (0x4005, 6).
    RenderStateBlock* bound(int32_t technique, uint32_t blend = 0, const ScissorRect* scissor = nullptr) {
        DrawBindings b{};
        b.sampler_mask = 0x3;
        b.samplers[0] = 3;
        b.samplers[1] = 4;
        b.constant_buffer_mask = 0x7;
        b.constant_buffers[0] = 8;
        b.constant_buffers[1] = 9;
        b.constant_buffers[2] = 10;
        b.resource_set_mask = 0x3;
        b.resource_sets[0] = 0x4005;
        b.resource_sets[1] = 6;
        return keep(RenderStateBlock::create(nullptr, technique, blend, 0, 0, scissor, nullptr, &b));
    }
    RenderStateBlock* features(uint32_t value) {
        FeatureBits f{value, 0xF};
        return keep(RenderStateBlock::create(nullptr, 0, 0, 0, 0, nullptr, &f, nullptr));
    }
    uint32_t program(uint32_t index) const { return render_program_ref(static_cast<uint32_t>(slot_), index); }

    LibraryFile file_;
    int32_t slot_ = -1;
    int32_t technique_ = 0;
    ShaderLibrary* library_ = nullptr;
    std::vector<RenderStateBlock*> blocks_;
};

TEST_F(ComputeCombineTest, DispatchResolvesThroughTheComputeTechniquesAndMergesTheEntrysSlots) {
    const RenderStateBlock* blocks[] = {bound(technique_)};
    uint64_t key = 0;
    uint32_t word = 0;
    DrawBindings out{};
    const ScissorRect* scissor = reinterpret_cast<const ScissorRect*>(1);
    RenderStateBlock::combine_a(&key, device_, 0, 1, blocks, features(0x2), nullptr, &scissor, out, &word);
    RenderStateKeyFields k = render_key_unpack(key);
    EXPECT_EQ(k.program, program(1));  // compute program 1 (the graphics table would give program 0)
    EXPECT_EQ(word, 0x9u);             // its UAV flag byte, not a vertex-input signature
    EXPECT_EQ(scissor, nullptr);
    // Only the slots compute program 1 declares: constant buffers 1-2, resource set 0, samplers 0-1.
    EXPECT_EQ(out.constant_buffer_mask, 0x6);
    EXPECT_EQ(out.constant_buffers[0], 0);
    EXPECT_EQ(out.constant_buffers[1], 9);
    EXPECT_EQ(out.constant_buffers[2], 10);
    EXPECT_EQ(out.resource_set_mask, 0x1);
    EXPECT_EQ(out.resource_sets[0], 0x4005);
    EXPECT_EQ(out.resource_sets[1], 0);
    EXPECT_EQ(out.sampler_mask, 0x3);
    EXPECT_EQ(out.samplers[1], 4);
    // Counts in bits 7-18 and the block-only bits 4-6 clear: by hand,
    // program 1 << 49 | 1 resource set << 15 | 2 constant buffers << 11 | 2 samplers << 7, plus the
    // default block's blend, depth-stencil and rasterizer ids.
    const uint64_t defaults = device_->default_block->key & (kKeyBlend.mask() | kKeyDepthStencil.mask() | kKeyRasterizer.mask());
    EXPECT_EQ(key, (uint64_t{program(1)} << 49) | (1u << 15) | (2u << 11) | (2u << 7) | defaults);

    // Without the feature bit the fall-back variant: program 0, its one constant buffer, flag 0x5.
    DrawBindings plain{};
    RenderStateBlock::combine_a(&key, device_, 0, 1, blocks, nullptr, nullptr, nullptr, plain, &word);
    EXPECT_EQ(render_key_unpack(key).program, program(0));
    EXPECT_EQ(word, 0x5u);
    EXPECT_EQ(plain.constant_buffer_mask, 0x1);
    EXPECT_EQ(plain.constant_buffers[0], 8);
    EXPECT_EQ(plain.sampler_mask | plain.resource_set_mask, 0);
    EXPECT_EQ(key & 0x7FF80ull, 1u << 11);

    // The same blocks for a draw take the graphics technique and its program's signature.
    DrawBindings drawn{};
    RenderStateBlock::combine_b(&key, device_, 0, 1, blocks, nullptr, nullptr, nullptr, drawn, &word);
    EXPECT_EQ(render_key_unpack(key).program, program(0));
    EXPECT_EQ(word, 0xABCDu);
    EXPECT_EQ(drawn.constant_buffer_mask, 0x7);
}

TEST_F(ComputeCombineTest, DispatchWithoutAProgramHasProgramFieldZeroAndMergesNothing) {
    struct Case {
        const char* what;
        uint32_t pass;
        uint32_t features;
        bool with_technique;
    };
    const Case cases[] = {
        {"a variant whose program index is -1", 0, 0x8 | 0x2, true},
        {"every variant needs a missing bit", 1, 0x2, true},
        {"pass index equal to the pass count", 2, 0x2, true},
        {"no block names a technique", 0, 0x2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RenderStateBlock* blocks[] = {bound(c.with_technique ? technique_ : 0)};
        uint64_t key = ~uint64_t{0};
        uint32_t word = 77;
        DrawBindings out{};
        RenderStateBlock::combine_a(&key, device_, c.pass, 1, blocks, features(c.features), nullptr, nullptr, out, &word);
        EXPECT_EQ(render_key_unpack(key).program, 0u);
        EXPECT_EQ(word, 0u);
        EXPECT_EQ(out.constant_buffer_mask | out.resource_set_mask | out.sampler_mask, 0);
        EXPECT_EQ(key & 0x7FFFFull, 0u);  // no counts, no block-form bits
    }
}

TEST_F(ComputeCombineTest, FirstBlockThenArrayThenLastBlockEarlierWinning) {
    uint32_t blends[3];
    for (uint32_t i = 0; i < 3; ++i) {
        BlendDesc b{};
        b.blend_enable = 1;
        b.src_color = static_cast<int32_t>(i) + 1;
        blends[i] = device_->get_blend_state(b);
    }
    ASSERT_TRUE(blends[0] && blends[1] && blends[2]);
    RenderStateBuilder builder{nullptr, device_, {}};
    const uint32_t raster = builder.rasterizer_id(RasterizerDesc{1, 1, 0, 0, 0, 0});
    ASSERT_NE(raster, 0u);

    // First: blend 0 and sampler 0 = 11, feature bit 2. Array: null, then technique (with the
    // stencil-per-draw bit), blend 1, a scissor and the common slots. Last: blend 2, rasterizer,
    // constant buffer 1 = 20.
    DrawBindings first_slots{};
    first_slots.sampler_mask = 0x1;
    first_slots.samplers[0] = 11;
    FeatureBits f{0x2, 0x2};
    RenderStateBlock* first = keep(RenderStateBlock::create(nullptr, 0, blends[0], 0, 0, nullptr, &f, &first_slots));
    const ScissorRect rect{1, 2, 3, 4};
    RenderStateBlock* middle = bound(static_cast<int32_t>(static_cast<uint32_t>(technique_) | 0x80000000u), blends[1], &rect);
    DrawBindings last_slots{};
    last_slots.constant_buffer_mask = 0x2;
    last_slots.constant_buffers[1] = 20;
    RenderStateBlock* last = keep(RenderStateBlock::create(nullptr, 0, blends[2], 0, raster, nullptr, nullptr, &last_slots));
    const RenderStateBlock* array[] = {nullptr, middle};

    uint64_t key = 0;
    uint32_t word = 0;
    DrawBindings out{};
    const ScissorRect* scissor = nullptr;
    RenderStateBlock::combine_a(&key, device_, 0, 2, array, first, last, &scissor, out, &word);
    RenderStateKeyFields k = render_key_unpack(key);
    EXPECT_EQ(k.program, program(1));  // the first block's feature bit reached the variant walk
    EXPECT_EQ(k.blend, blends[0]);
    EXPECT_EQ(k.rasterizer, raster);
    EXPECT_EQ(k.depth_stencil, 0u);  // an explicit last block stands in for the device's default
    EXPECT_TRUE(k.scissor);
    EXPECT_EQ(scissor, middle->scissor());
    EXPECT_EQ(key & (1ull << 19), 0u);  // the stencil-per-draw bit is not carried
    EXPECT_EQ(out.samplers[0], 11);      // the first block's slot beats the array's
    EXPECT_EQ(out.samplers[1], 4);
    EXPECT_EQ(out.constant_buffers[1], 9);  // the array's slot beats the last block's
    EXPECT_EQ(out.constant_buffers[2], 10);
    EXPECT_EQ(k.sampler_count, 2u);
    EXPECT_EQ(k.constant_buffer_count, 2u);
    EXPECT_EQ(k.resource_set_count, 1u);

    // Without a last block the device's default block fills what nobody set.
    DrawBindings again{};
    RenderStateBlock::combine_a(&key, device_, 0, 2, array, first, nullptr, nullptr, again, &word);
    k = render_key_unpack(key);
    EXPECT_EQ(k.blend, blends[0]);
    EXPECT_EQ(k.depth_stencil, kKeyDepthStencil.get(device_->default_block->key));
    EXPECT_NE(k.depth_stencil, 0u);
    EXPECT_EQ(k.rasterizer, kKeyRasterizer.get(device_->default_block->key));
    EXPECT_EQ(again.constant_buffer_mask, 0x6);
}

}  // namespace
