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
