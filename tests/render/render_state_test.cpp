/*
 * Checks how draw state is packed into a 64-bit key, stored in variable-sized blocks and combined
 * for a draw. A block starts with its key, which tells which optional parts follow, so the size
 * and the readers depend on key and data agreeing. When blocks are combined, the earlier one wins
 * field by field and slot by slot. The last tests use a device, where descriptions become state
 * ids and a default block fills what the draw's blocks leave open. Blocks are created with a null
 * first argument here and are freed through engine_heap().
 */
#include <cstring>

#include "render/render_state.h"
#include "render_test_support.h"
#include "script/binding/heap.h"

// Each case sets one field and compares the whole key, so a field that spills into other bits
// fails as well. Largest values such as 0x7FFF for the program and 0xFFF for the rasterizer pin
// the field widths.
TEST(RenderStateKey, FieldsLandOnTheirBits) {
    struct Case {
        RenderStateKeyFields fields;
        uint64_t key;  // written from the bit table
    } cases[] = {
        {{.program = 1}, 1ull << 49},
        {{.program = 0x7FFF}, 0x7FFFull << 49},
        {{.blend = 0x7F}, 0x7Full << 42},
        {{.depth_stencil = 3}, 3ull << 35},
        {{.rasterizer = 0xFFF}, 0xFFFull << 21},
        {{.sampler_count = 8}, 8ull << 7},
        {{.constant_buffer_count = 14}, 14ull << 11},
        {{.resource_set_count = 8}, 8ull << 15},
        {{.draw_function = 16}, 16},
        {{.stencil_ref_per_draw = true}, 1ull << 19},
        {{.scissor = true}, 1ull << 20},
        {{.feature_bits = true}, 1ull << 4},
        {{.instance_input = true}, 1ull << 5},
        {{.vertex_input = true}, 1ull << 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(render_key_pack(c.fields), c.key);
        // Going from key to fields and back catches an unpack that loses or shifts a field, which
        // packing alone would not show.
        EXPECT_EQ(render_key_pack(render_key_unpack(c.key)), c.key);
    }
    // Bits 33-34 belong to no field.
    EXPECT_EQ(render_key_pack(render_key_unpack(3ull << 33)), 0u);
    // Library 1 and index 5 give 16384 + 5 + 1 = 16390. The added one keeps 0 free for a state
    // without a program.
    EXPECT_EQ(render_program_ref(1, 5), (1u << 14 | 5) + 1);
}

namespace {

// Builds DrawBindings in one chained expression. Each setter writes the mask bit together with the
// slot, because a slot value whose bit is not set counts as unbound.
struct Bindings {
    DrawBindings b{};
    Bindings& sampler(int slot, uint16_t id) { b.sampler_mask |= 1 << slot; b.samplers[slot] = id; return *this; }
    Bindings& set(int slot, uint16_t h) { b.resource_set_mask |= 1 << slot; b.resource_sets[slot] = h; return *this; }
    Bindings& cb(int slot, uint16_t h) { b.constant_buffer_mask |= 1 << slot; b.constant_buffers[slot] = h; return *this; }
};

// Puts the three ids first and lets the rest default to absent, which keeps the calls short. An id
// of 0 means that the block leaves that state undecided. The caller frees the result.
RenderStateBlock* block(uint32_t blend, uint32_t ds, uint32_t raster, const DrawBindings* b = nullptr,
                        const FeatureBits* f = nullptr, const ScissorRect* s = nullptr, int32_t program = 0) {
    return RenderStateBlock::create(nullptr, program, blend, ds, raster, s, f, b);
}

}  // namespace

TEST(RenderStateBlock, CreateWritesTheAnnouncedParts) {
    ScissorRect s{1, 2, 3, 4};
    FeatureBits f{0x5, 0xF};
    Bindings b;
    // Constant buffer 3 is bound before 0 on purpose: the block must store them by slot number,
    // not by the order of the calls.
    b.sampler(1, 9).set(0, 0x4003).cb(3, 7).cb(0, 6);
    // The top bit of the program argument is a flag, not part of the reference. It turns into
    // stencil_ref_per_draw, and the program field still reads 16387.
    RenderStateBlock* blk = block(2, 3, 4, &b.b, &f, &s, render_program_ref(1, 2) | int32_t(0x80000000));
    RenderStateKeyFields k = render_key_unpack(blk->key);
    EXPECT_EQ(k.program, (1u << 14 | 2) + 1);
    EXPECT_TRUE(k.stencil_ref_per_draw);
    EXPECT_TRUE(k.scissor && k.feature_bits);
    EXPECT_EQ(k.sampler_count, 1u);
    EXPECT_EQ(k.resource_set_count, 1u);
    EXPECT_EQ(k.constant_buffer_count, 2u);
    // 8 key + 8 scissor + 8 features + 4 masks + 2 x 4 slots.
    EXPECT_EQ(RenderStateBlock::size(blk), 36u);
    // The parts follow each other without gaps: key at 0, scissor at 8, feature bits at 16, masks
    // at 24 and slots at 28, ending at 36. A part that is absent would move the later ones
    // forward.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(blk);
    EXPECT_EQ(0, std::memcmp(p + 8, &s, 8));
    EXPECT_EQ(0, std::memcmp(p + 16, &f, 8));
    const uint16_t expected[] = {0x0009, 0x0001 | 0x0000, 0x4003, 6, 7};
    uint16_t header[2];
    std::memcpy(header, p + 24, 4);
    // Slots 0 and 3 give binary 1001. The constant-buffer mask takes two bytes, the other two
    // masks one byte each.
    EXPECT_EQ(header[0], 0x9);          // constant-buffer mask
    EXPECT_EQ(p[26], 0x1);              // resource-set mask
    EXPECT_EQ(p[27], 0x2);              // sampler mask
    uint16_t slots[4];
    // Only bound slots are stored, without their numbers. A reader has to walk the mask bits from
    // the lowest up to know which slot an entry belongs to.
    std::memcpy(slots, p + 28, 8);
    EXPECT_EQ(slots[0], 9);       // samplers first
    EXPECT_EQ(slots[1], expected[2]);  // then resource sets
    EXPECT_EQ(slots[2], 6);       // then constant buffers, lowest slot first
    EXPECT_EQ(slots[3], 7);
    RenderStateBlock* copy = RenderStateBlock::clone(blk, nullptr);
    EXPECT_EQ(0, std::memcmp(copy, blk, 36));
    engine_heap().free(copy);
    engine_heap().free(blk);
}

TEST(RenderStateBlock, VertexInputIsCopiedWhole) {
    // Aligned to 8 because the bytes are viewed as a VertexInputDesc. With two streams the
    // description takes 28 bytes, so the array holds it exactly.
    alignas(8) uint8_t vi_bytes[8 + 20] = {};
    auto* vi = reinterpret_cast<VertexInputDesc*>(vi_bytes);
    vi->vertex_format_id = 0x10002;
    vi->stream_count = 2;
    EXPECT_EQ(vertex_input_stored_size(vi), 28u);
    Bindings b;
    b.b.vertex_input = vi;
    RenderStateBlock* blk = block(0, 0, 0, &b.b);
    EXPECT_TRUE(render_key_unpack(blk->key).vertex_input);
    // The four mask bytes are present even though no slot is bound, since the vertex input is one
    // of the bindings: 8 + 4 + 28 = 40.
    EXPECT_EQ(RenderStateBlock::size(blk), 8u + 4 + 28);
    DrawBindings out{};
    RenderStateBlock::merge_bindings(out, blk, 0xFFFF, 0xFF, 0xFF);
    ASSERT_NE(out.vertex_input, nullptr);
    EXPECT_EQ(out.vertex_input->vertex_format_id, 0x10002u);
    engine_heap().free(blk);
}

TEST(RenderStateBlock, EarlierBlocksWinFieldByField) {
    FeatureBits f1{0x1, 0x3};  // decides bits 0 and 1
    FeatureBits f2{0x6, 0x6};  // bit 1 already decided, bit 2 is free
    ScissorRect s{9, 9, 9, 9};
    RenderStateBlock* a = block(0, 5, 0, nullptr, &f1);
    RenderStateBlock* b = block(3, 6, 7, nullptr, &f2, &s);
    // The null entry in the middle must be skipped without ending the walk, or the last block's
    // values would be missing.
    const RenderStateBlock* blocks[] = {a, nullptr, b};
    uint64_t key;
    const ScissorRect* scissor;
    FeatureBits features;
    DrawBindings bindings{};
    RenderStateBlock::combine_keys(&key, 3, blocks, &scissor, &features, bindings);
    RenderStateKeyFields k = render_key_unpack(key);
    // Block a leaves blend at 0, so b's 3 is taken. Both set depth-stencil, and a's 5 wins over 6.
    EXPECT_EQ(k.blend, 3u);
    EXPECT_EQ(k.depth_stencil, 5u);
    EXPECT_EQ(k.rasterizer, 7u);
    EXPECT_TRUE(k.scissor);
    // The result points into block b and is not a copy, so b must outlive every use of it.
    EXPECT_EQ(scissor, b->scissor());
    // The first block decides bit 0 as on and bit 1 as off. The second wants bits 1 and 2 on, but
    // may only add bit 2, so the value is 0x5 and the decided mask 0x7.
    EXPECT_EQ(features.value, 0x5u);
    EXPECT_EQ(features.mask, 0x7u);
    EXPECT_TRUE(k.feature_bits);
    engine_heap().free(a);
    engine_heap().free(b);
}

TEST(RenderStateBlock, BindingsMergeSlotBySlot) {
    Bindings first, second;
    first.sampler(0, 1).cb(2, 20);
    second.sampler(0, 99).sampler(3, 4).cb(2, 77).cb(5, 50).set(1, 0x4002);
    RenderStateBlock* a = block(0, 0, 0, &first.b);
    RenderStateBlock* b = block(0, 0, 0, &second.b);
    const RenderStateBlock* blocks[] = {a, b};
    // Folds both blocks into one by the same earlier-wins rule. Sampler 0 keeps 1 over 99,
    // constant buffer 2 keeps 20 over 77, and the free slots come from the second block.
    RenderStateBlock* built = RenderStateBlock::build(nullptr, 2, blocks);
    DrawBindings out{};
    RenderStateBlock::merge_bindings(out, built, 0xFFFF, 0xFF, 0xFF);
    EXPECT_EQ(out.sampler_mask, 0x9);
    EXPECT_EQ(out.samplers[0], 1);
    EXPECT_EQ(out.samplers[3], 4);
    EXPECT_EQ(out.constant_buffer_mask, 0x24);
    EXPECT_EQ(out.constant_buffers[2], 20);
    EXPECT_EQ(out.constant_buffers[5], 50);
    EXPECT_EQ(out.resource_set_mask, 0x2);
    EXPECT_EQ(out.resource_sets[1], 0x4002);
    // The counts must describe the merged set, not the sum of the inputs: three sampler bindings
    // went in, but slot 0 was given twice, so 2 remain.
    RenderStateKeyFields k = render_key_unpack(built->key);
    EXPECT_EQ(k.sampler_count, 2u);
    EXPECT_EQ(k.constant_buffer_count, 2u);
    EXPECT_EQ(k.resource_set_count, 1u);

    // Slots outside the allowed masks are skipped while their entries are consumed.
    DrawBindings limited{};
    RenderStateBlock::merge_bindings(limited, b, 0x20, 0x0, 0x8);
    EXPECT_EQ(limited.sampler_mask, 0x8);
    // Block b stores samplers 99 and 4 for slots 0 and 3. If the refused slot 0 did not use up its
    // entry, slot 3 would receive 99.
    EXPECT_EQ(limited.samplers[3], 4);
    EXPECT_EQ(limited.samplers[0], 0);
    EXPECT_EQ(limited.constant_buffer_mask, 0x20);
    EXPECT_EQ(limited.constant_buffers[5], 50);
    EXPECT_EQ(limited.resource_set_mask, 0);
    for (auto* p : {a, b, built}) engine_heap().free(p);
}

TEST(RenderStateBlock, DescriptionPassesOnlyPresentMembers) {
    RenderStateDesc d{};
    d.presence = kPresenceBlend | kPresenceRasterizer;
    d.blend_id = 4;
    // The id is filled in but its presence bit is not set, so it must not reach the key.
    d.depth_stencil_id = 9;  // not present
    d.rasterizer_id = 2;
    RenderStateBlock* blk = RenderStateBlock::create_from_desc(nullptr, d);
    RenderStateKeyFields k = render_key_unpack(blk->key);
    EXPECT_EQ(k.blend, 4u);
    EXPECT_EQ(k.depth_stencil, 0u);
    EXPECT_EQ(k.rasterizer, 2u);
    // The ids live inside the key, so a block without scissor, feature bits or bindings is the
    // 8-byte key alone, without even the masks.
    EXPECT_EQ(RenderStateBlock::size(blk), 8u);
    engine_heap().free(blk);
}

TEST(BlendFactors, MapToDeviceValues) {
    // Engine factors 0-16 as device values, written out.
    const uint32_t colour[17] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 18, 19};
    // Differs from the colour table where a factor reads a colour, since the alpha equation needs
    // the alpha counterpart: factor 2 gives 5 instead of 3, and factor 13 gives 18 instead of 16.
    const uint32_t alpha[17] = {1, 2, 5, 6, 5, 6, 7, 8, 7, 8, 11, 14, 15, 18, 19, 18, 19};
    for (uint32_t f = 0; f <= 16; ++f) {
        EXPECT_EQ(blend_factor_to_d3d(f), colour[f]) << f;
        EXPECT_EQ(alpha_blend_factor_to_d3d(f), alpha[f]) << f;
    }
}

TEST(FixedName128, CutsAt127Characters) {
    std::string long_text(200, 'x');
    FixedName128 n;
    // Filled with a non-zero pattern so that the terminator and the flag must be written by assign
    // and cannot be zero by luck.
    std::memset(&n, 0xAB, sizeof(n));
    FixedName128::assign(&n, long_text.c_str());
    EXPECT_EQ(std::strlen(n.chars), 127u);
    EXPECT_EQ(n.flag, 0);
    FixedName128::assign(&n, "abc");
    EXPECT_STREQ(n.chars, "abc");
    // Position 100 held an 'x' from the long text, so this shows that assign clears the tail and
    // not just the byte after "abc".
    EXPECT_EQ(n.chars[100], 0);
}

TEST_F(RenderDeviceTest, BuilderTurnsDescriptionsIntoStateIds) {
    ASSERT_NE(make(default_settings()), nullptr);
    RenderStateBuilder builder{};
    builder.device = device_;
    DepthStencilDesc d{};
    d.depth_test = 1;
    d.depth_func = 3;  // LESS_EQUAL - 1
    d.stencil_enable = 1;
    d.stencil_ref = 0x42;
    d.stencil_read_mask = 0xF0;
    d.stencil_write_mask = 0x0F;
    d.front_func = 7;
    d.front_pass_op = 2;
    d.front_fail_op = 1;
    d.front_depth_fail_op = 0;
    d.depth_bounds_enable = 1;
    d.depth_bounds_min = 0.25f;
    d.depth_bounds_max = 0.75f;
    // Looks the description up on the device, creates the state when it is new, and also marks
    // depth-stencil as present in the builder's own description.
    uint32_t id = builder.depth_stencil_id(d);
    EXPECT_EQ(id, 2u);  // the default state took id 1
    EXPECT_EQ(builder.desc.presence & kPresenceDepthStencil, kPresenceDepthStencil);
    // Ids start at 1 while the table index starts at 0, hence the subtraction. Using the id
    // directly would read the next entry.
    const DepthStencilKeyValue& v = device_->depth_stencil_keys.value<DepthStencilKeyValue>(static_cast<int32_t>(id) - 1);
    EXPECT_EQ(v.stencil_ref, 0x42u);
    EXPECT_EQ(v.bounds_min, 0.25f);
    gpu::DepthStencilDesc g;
    v.state->get_desc(&g);
    EXPECT_EQ(g.depth_func, gpu::kComparisonLessEqual);
    // depth_write was left at 0, so depth is tested but not written.
    EXPECT_EQ(g.depth_write_mask, gpu::kDepthWriteZero);
    EXPECT_EQ(g.front_face.stencil_func, gpu::kComparisonAlways);
    // Engine operations are one below the device's values: 2 becomes replace, 1 becomes zero and 0
    // becomes keep.
    EXPECT_EQ(g.front_face.stencil_pass_op, gpu::kStencilReplace);
    EXPECT_EQ(g.front_face.stencil_fail_op, gpu::kStencilZero);
    EXPECT_EQ(g.front_face.stencil_depth_fail_op, gpu::kStencilKeep);
    // The description sets only front members, and the device state uses them for both faces.
    EXPECT_EQ(0, std::memcmp(&g.back_face, &g.front_face, sizeof(g.front_face)));
    // An equal description must find the existing entry, so repeated requests do not add states.
    EXPECT_EQ(builder.depth_stencil_id(d), id);

    RasterizerDesc r{};
    r.cull = 5;
    r.fill = 1;
    r.depth_bias = -2.7f;
    r.depth_clamp = 1;
    uint32_t rid = builder.rasterizer_id(r);
    EXPECT_EQ(rid, 2u);
    const RasterizerValue& rv = device_->rasterizers.value<RasterizerValue>(static_cast<int32_t>(rid) - 1);
    gpu::RasterizerDesc rd;
    // Variant 1 is the one with the scissor test on, as the check on scissor_enable below shows.
    rv.variants[1]->get_desc(&rd);
    EXPECT_EQ(rd.cull_mode, gpu::kCullNone);
    EXPECT_EQ(rd.fill_mode, gpu::kFillWireframe);
    // The bias is cut toward zero, so -2.7 becomes -2; rounding down would give -3.
    EXPECT_EQ(rd.depth_bias, -2);
    // Clamping and clipping are opposites: asking for depth clamp turns the device's depth clip
    // off.
    EXPECT_EQ(rd.depth_clip_enable, 0);
    EXPECT_EQ(rd.scissor_enable, 1);
    EXPECT_EQ(rd.multisample_enable, 0);
}

TEST_F(RenderDeviceTest, CombiningForADrawWithoutALibraryGivesNoProgramAndNoBindings) {
    ASSERT_NE(make(default_settings()), nullptr);
    Bindings b;
    b.sampler(0, 3).cb(1, 2);
    ScissorRect s{0, 0, 8, 8};
    RenderStateBlock* blk = block(0, 0, 9, &b.b, nullptr, &s, render_program_ref(0, 4));
    const RenderStateBlock* blocks[] = {blk};
    uint64_t key;
    const ScissorRect* scissor = nullptr;
    DrawBindings out{};
    // Starts at a non-zero value so that the later check proves combine_b writes 0 when there is
    // no program.
    uint32_t signature = 77;
    RenderStateBlock::combine_b(&key, device_, 0, 1, blocks, nullptr, nullptr, &scissor, out, &signature);
    RenderStateKeyFields k = render_key_unpack(key);
    // The block does name a program, reference 5, but it cannot be resolved. Its bindings are
    // dropped with it, while fixed state and scissor still apply.
    EXPECT_EQ(k.program, 0u);  // no library is loaded in slot 0
    EXPECT_EQ(k.rasterizer, 9u);  // the block's, ahead of the default block's
    EXPECT_EQ(k.blend, 1u);       // from the device's default block
    EXPECT_EQ(k.depth_stencil, 1u);
    EXPECT_TRUE(k.scissor);
    EXPECT_EQ(scissor, blk->scissor());
    EXPECT_EQ(k.sampler_count + k.constant_buffer_count, 0u);
    EXPECT_EQ(out.sampler_mask, 0);
    EXPECT_EQ(signature, 0u);
    // The low seven bits hold the draw function and the flags for feature bits, instance input and
    // vertex input, and none of them may be set here.
    EXPECT_EQ(key & 0x7F, 0u);
    // Freed last because scissor still points into this block.
    engine_heap().free(blk);
}
