// Shader libraries and vertex-format libraries: lookups, checks of outside input, loaders.
#include <memory>
#include <map>
#include <random>

#include "script/binding/arena.h"
#include "tests/render/execution_fixture.h"

using gpu::GpuControl;
using gpu::GpuObjectKind;

namespace {

// The test's own FNV-1a, so that lookups by hash do not lean on the library code being tested. The
// multiplication wraps modulo 2^32, which unsigned arithmetic guarantees. For "a" the start value
// is xored with 0x61 and multiplied once, giving 0xE40C292C. A null pointer is not accepted here.
uint32_t fnv1a(const char* s) {
    uint32_t x = 2166136261u;
    for (; *s; ++s) x = (x ^ static_cast<uint8_t>(*s)) * 16777619u;
    return x;
}

TEST(LibraryNames, HashAndSortedFind) {
    // Independent vectors: FNV-1a 32 of "" and "a".
    EXPECT_EQ(library_name_hash(""), 0x811C9DC5u);
    // A null name hashes like the empty one: the start value, with no byte mixed in.
    EXPECT_EQ(library_name_hash(nullptr), 0x811C9DC5u);
    EXPECT_EQ(library_name_hash("a"), 0xE40C292Cu);
    // The table is a row of pairs sorted by hash, and the result counts pairs, not words: 20
    // stands at word 2 and is found at index 1.
    const uint32_t table[] = {10, 0, 20, 0, 30, 0};
    EXPECT_EQ(sorted_hash_find(table, table + 6, 20), 1);
    EXPECT_EQ(sorted_hash_find(table, table + 6, 25), -1);  // neighbours exist, the hash does not
    EXPECT_EQ(sorted_hash_find(table, table + 6, 31), -1);
    EXPECT_EQ(sorted_hash_find(table, table + 6, 5), -1);
    // Read as signed, 0x80000000 would be the smallest value and the table would look unsorted, so
    // the search could miss it.
    const uint32_t high[] = {0x7FFFFFFFu, 0, 0x80000000u, 0};  // compared unsigned
    EXPECT_EQ(sorted_hash_find(high, high + 4, 0x80000000u), 1);
}

class LibraryTest : public ExecutionTest {};

TEST_F(LibraryTest, LoadCreatesShadersAndFindsTechniquesAndVariants) {
    ShaderLibraryWriter w = test_library_writer();
    ShaderLibraryWriter::Technique t;
    t.name = "variants";
    // Each variant pairs a feature mask with a program index. The programs 1, 0 and 1 differ from
    // the list positions 0, 1 and 2, so a lookup that returned the variant's position would fail.
    t.passes = {{{0x3, 1}, {0x1, 0}, {0, 1}}};
    w.add_technique(t);
    const int64_t shaders_before = GpuControl::live_objects(GpuObjectKind::kShader);
    const int32_t slot = load_library(w);
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(GpuControl::live_objects(GpuObjectKind::kShader), shaders_before + 3);
    const ShaderLibrary* lib = shader_library_in_slot(device_, 0);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->program_count(), 2u);
    EXPECT_NE(lib->program(1)->shader(0), nullptr);
    EXPECT_EQ(lib->program(1)->shader(0), lib->stage_shader(kLibraryPixel, 1));
    EXPECT_EQ(lib->program(0)->shader(2), nullptr);  // no hull shader
    const int32_t v = lib->find_technique("variants");
    EXPECT_EQ(v, w.technique_index("variants"));
    EXPECT_EQ(lib->find_technique("missing"), -1);
    EXPECT_EQ(lib->find_graphics_variant(static_cast<uint32_t>(v), 0, 0x1), 0);
    EXPECT_EQ(lib->find_graphics_variant(static_cast<uint32_t>(v), 0, 0x3), 1);
    EXPECT_EQ(lib->find_graphics_variant(static_cast<uint32_t>(v), 0, 0x0), 1);
    EXPECT_EQ(lib->find_graphics_variant(static_cast<uint32_t>(v), 1, 0x3), -1);  // pass == pass count
    // Each technique's state became a block naming the technique in this library.
    const ShaderTechnique* te = lib->technique(static_cast<uint32_t>(v));
    ASSERT_NE(te->block(), nullptr);
    // The block's program field refers to a library slot and a technique, not to a program. The
    // variant's program is picked when a draw is recorded.
    EXPECT_EQ(kKeyProgram.get(te->block()->key), render_program_ref(0, static_cast<uint32_t>(v)));
    ShaderLibrary::release(device_, slot);
    libraries_.clear();
    EXPECT_EQ(GpuControl::live_objects(GpuObjectKind::kShader), shaders_before);
}

TEST_F(LibraryTest, ComputeVariantsFollowTheirListOrder) {
    ShaderLibraryWriter w;
    w.add_shader(kLibraryCompute, {'c', 's'});
    ComputeProgram cp{};
    cp.shader = 0;
    for (int i = 0; i < 8; ++i) w.add_compute_program(cp);
    ShaderLibraryWriter::Technique t;
    t.name = "blur";
    t.passes = {{{0x3, 7}, {0x1, 4}, {0, 2}}};
    w.add_technique(t, true);
    ASSERT_EQ(load_library(w), 0);
    const ShaderLibrary* lib = shader_library_in_slot(device_, 0);
    EXPECT_EQ(lib->find_compute_technique("blur"), 0);
    EXPECT_EQ(lib->find_variant(0, 0, 0x1), 4);
    EXPECT_EQ(lib->find_variant(0, 0, 0x3), 7);
    EXPECT_EQ(lib->find_variant(0, 0, 0x0), 2);
    EXPECT_EQ(lib->find_variant(0, 1, 0x0), -1);
}

// A pass variant names a program of its own kind: an index at or past that kind's program count
// is refused, in any pass and either kind; -1 (no program) and the last program are taken.
TEST_F(LibraryTest, VariantProgramIndicesAreCheckedAgainstTheirKindsCount) {
    // The library has two graphics and three compute programs. Index 2 separates the two counts:
    // it is refused for graphics and accepted for compute, so a check against the wrong count
    // fails one of the rows.
    struct Case {
        bool compute;
        int32_t program;  // in the second pass
        bool accepted;
    } cases[] = {{false, 1, true}, {false, -1, true}, {false, 2, false}, {false, 3, false}, {false, 0x7FFFFFFF, false},
                 {true, 2, true},  {true, 3, false},  {true, 8, false},  {true, -1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.compute ? "compute " : "graphics ") << c.program);
        ShaderLibraryWriter w = test_library_writer();  // two graphics programs
        w.add_shader(kLibraryCompute, {'c', 's'});
        ComputeProgram cp{};
        for (int i = 0; i < 3; ++i) w.add_compute_program(cp);  // three compute programs
        ShaderLibraryWriter::Technique t;
        t.name = "checked";
        // The index under test sits in the second pass, behind a valid first one, so a check that
        // stops after pass 0 is caught.
        t.passes = {{{0, 0}}, {{0x1, c.program}, {0, 0}}};
        w.add_technique(t, c.compute);
        LibraryFile f = w.build();
        AlignedPart h(f.header), d(f.data);
        EXPECT_EQ(ShaderLibrary::validate({h.bytes, h.size, d.bytes, d.size}), c.accepted);
    }
}

TEST_F(LibraryTest, DrawThroughTechniqueBlocksResolvesTheVariantProgram) {
    ASSERT_EQ(load_library(test_library_writer()), 0);
    const ShaderLibrary* lib = shader_library_in_slot(device_, 0);
    const ShaderTechnique* t = lib->technique(0);
    CommandList list(device_, nullptr);
    const RenderStateBlock* blocks[] = {t->block()};
    DrawBindings b{};
    b.constant_buffer_mask = 0x1;
    b.constant_buffers[0] = constant_buffer().value;
    // This block carries bindings alone. The draw merges it with the technique's block, which
    // supplies the program, and the command must show both.
    RenderStateBlock* bind = RenderStateBlock::create(nullptr, 0, 0, 0, 0, nullptr, nullptr, &b);
    const RenderStateBlock* two[] = {t->block(), bind};
    const DrawDesc d{1, 0, 0, kNoBuffer, 0, 0, kDrawNonIndexed, kPrimitiveTriangleList};
    uint8_t* cmd = list.add_draw_blocks(d, 2, two);
    ASSERT_NE(cmd, nullptr);
    uint64_t key;
    std::memcpy(&key, cmd, 8);
    EXPECT_EQ(kKeyProgram.get(key), render_program_ref(0, 0));  // features 0 pick variant (0, program 0)
    EXPECT_EQ(kKeyConstantBufferCount.get(key), 1u);
    (void)blocks;
    // The draw command and the block are heap memory owned by the caller, apart from the stream
    // record, which belongs to the list.
    engine_heap().free(cmd);
    engine_heap().free(bind);
    // The heap list's stream record is published once and freed with the chain.
    FinishedStreamList* chain = list.finish();
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(list.finish(), chain);  // nothing new: the same records are not listed twice
    CommandList::free_finished(chain);
}

// Corruptions of a valid library, each of which must be refused before anything is created.
struct Corruption {
    const char* what;
    void (*apply)(std::vector<uint8_t>& header, std::vector<uint8_t>& data);
};

uint32_t rd(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void wr(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
// Offsets in the header are signed and count from the field that holds them: a field at 0x08 with
// the value 0x20 points at 0x28, and a negative value points backwards.
size_t target(const std::vector<uint8_t>& b, size_t field) { return field + static_cast<int32_t>(rd(b, field)); }

// The fields used here: stage lists from 0x04 with 4 bytes per stage, the technique count at 0x2c,
// the technique table at 0x30, the program table at 0x38 and the fix-up list at 0x44. A stage list
// is a count followed by entries whose first word is a bytecode offset into the data part, where
// the bytecode's size comes first.
const Corruption kCorruptions[] = {
    {"pixel list beyond the header", [](auto& h, auto&) { wr(h, 0x04, 0x7FFFFFF0u); }},
    {"negative rel", [](auto& h, auto&) { wr(h, 0x08, static_cast<uint32_t>(-0x1000)); }},
    {"unaligned rel", [](auto& h, auto&) { wr(h, 0x08, rd(h, 0x08) + 1); }},
    {"stage count too large", [](auto& h, auto&) { wr(h, target(h, 0x04), 0x10000000u); }},
    {"bytecode offset beyond data", [](auto& h, auto&) { wr(h, target(h, 0x04) + 4, 0xFFFFFFF0u); }},
    {"bytecode size beyond data", [](auto& h, auto& d) { wr(d, rd(h, target(h, 0x04) + 4), 0x7FFFFFFFu); }},
    {"program shader index past the list", [](auto& h, auto&) { wr(h, target(h, 0x38) + 4, 2); }},
    {"program count too large", [](auto& h, auto&) { wr(h, target(h, 0x38), 0x01000000u); }},
    {"technique count too large", [](auto& h, auto&) { wr(h, 0x2c, 1000); }},
    {"state record beyond the header", [](auto& h, auto&) { wr(h, target(h, 0x30), 0x00FFFFF0u); }},
    {"variant program past the programs", [](auto& h, auto&) {
         const size_t passes = target(h, target(h, 0x30) + 0x0c);
         const size_t variants = target(h, passes + 4 + 12);
         // Skipping the count and the first variant's mask leads to its program index. The library
         // has programs 0 and 1, so 2 is the first bad value.
         wr(h, variants + 4 + 4, 2);
     }},
    {"fix-up destination beyond the header", [](auto& h, auto&) {
         // A one-entry fix-up list in the spare bytes at the end of the header.
         const size_t list = h.size() - 12;
         wr(h, list, 1);
         wr(h, list + 4, 0x10000000u);
         wr(h, list + 8, 4);
         wr(h, 0x44, static_cast<uint32_t>(list - 0x44));
     }},
    {"truncated header", [](auto& h, auto&) { h.resize(0x40); }},
    // Loading turns stage entries into shader pointers in place: a second list over the same
    // entries would read a pointer as a bytecode offset.
    {"vertex list over the pixel list", [](auto& h, auto&) {
         // The distance is measured from the vertex field, not from the pixel field, so that both
         // fields end up at the same list.
         wr(h, 0x04 + 4 * kLibraryVertex, static_cast<uint32_t>(target(h, 0x04 + 4 * kLibraryPixel) - (0x04 + 4 * kLibraryVertex)));
     }},
    {"program table over the pixel list", [](auto& h, auto&) {
         wr(h, 0x38, static_cast<uint32_t>(target(h, 0x04 + 4 * kLibraryPixel) - 0x38));
     }},
};

// Each case must fail twice: validate says no, and create_shaders returns null, sets the slot to
// -1 and leaves the count of live GPU objects unchanged. A load that failed half-way would leave
// shaders behind.
TEST_F(LibraryTest, CorruptLibrariesAreRefusedBeforeAnythingIsCreated) {
    ShaderLibraryWriter w = test_library_writer();
    LibraryFile good = w.build();
    good.header.resize(good.header.size() + 16, 0);  // spare room for the fix-up case
    {
        AlignedPart h(good.header), d(good.data);
        // The enlarged library still has to pass, otherwise the cases below could be refused for
        // the added bytes and not for their damage.
        EXPECT_TRUE(ShaderLibrary::validate({h.bytes, h.size, d.bytes, d.size}));
    }
    for (const Corruption& c : kCorruptions) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> header = good.header, data = good.data;
        c.apply(header, data);
        AlignedPart h(header), d(data);
        EXPECT_FALSE(ShaderLibrary::validate({h.bytes, h.size, d.bytes, d.size}));
        const int64_t live = GpuControl::live_objects();
        int32_t slot = 7;
        EXPECT_EQ(ShaderLibrary::create_shaders(device_, &slot, {h.bytes, h.size, d.bytes, d.size}), nullptr);
        EXPECT_EQ(slot, -1);
        EXPECT_EQ(GpuControl::live_objects(), live);
    }
}

// There is no expected result: a damaged library may be refused or may still load. The test passes
// if nothing crashes or reads outside the parts, which a memory checker would report. The fixed
// seed repeats the same damage in every run.
TEST_F(LibraryTest, RandomDamageNeverReadsOutOfBounds) {
    LibraryFile good = test_library_writer().build();
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> header = good.header, data = good.data;
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < flips; ++i) header[rng() % header.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        if (round % 5 == 0) header.resize(rng() % header.size());
        AlignedPart h(header), d(data);
        int32_t slot = -1;
        // A damaged library that still loads takes a pool slot and has to give it back, or later
        // rounds could find the pool full.
        if (ShaderLibrary::create_shaders(device_, &slot, {h.bytes, h.size, d.bytes, d.size}))
            ShaderLibrary::release(device_, slot);
    }
}

TEST_F(LibraryTest, ConstantBufferLayoutsAndResourceGroupsByName) {
    ShaderLibraryWriter w = test_library_writer();
    const uint32_t empty = w.add_constant_buffer(0x85, {});
    std::vector<uint8_t> defaults(32, 0);
    defaults[0] = 0x11;
    const uint32_t full = w.add_constant_buffer(0x85, defaults);
    ShaderLibraryWriter::Technique t;
    t.name = "tinted";
    t.passes = {{{0, 0}}};
    t.layouts = {{"Tint", 4, empty, {}}, {"Tint", 5, full, {{"colour", 0}, {"alpha", 12}}}};
    t.groups = {{"Source", 2, {{"image", 3}}}};
    w.add_technique(t);
    ASSERT_EQ(load_library(w), 0);
    const ShaderLibrary* lib = shader_library_in_slot(device_, 0);
    const int32_t index = lib->find_technique("tinted");
    const ConstantBufferLayout* l = ShaderLibrary::find_constant_buffer(device_, "Tint", index, 0);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->register_slot, 5u);  // the first match has an empty buffer and gives way
    // Technique -1 searches without a given technique and finds the same layout; 99 lies past the
    // techniques and finds nothing, as does library slot 1, which is not loaded.
    EXPECT_EQ(ShaderLibrary::find_constant_buffer(device_, "Tint", -1, 0), l);
    EXPECT_EQ(ShaderLibrary::find_constant_buffer(device_, "Tint", 99, 0), nullptr);
    EXPECT_EQ(ShaderLibrary::find_constant_buffer(device_, "Tint", index, 1), nullptr);
    // The result is the position in the layout's list: "alpha" is entry 1, although its byte
    // offset is 12.
    EXPECT_EQ(ResourceLayout::find_slot(l, "alpha"), 1);
    EXPECT_EQ(ResourceLayout::find_slot(l, "beta"), -1);
    const ResourceGroup* g = ShaderLibrary::find_resource_slot("Source", index, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->group_index, 2u);
    EXPECT_EQ(ShaderLibrary::find_resource_slot("source", index, 0), nullptr);
    // The library's constant buffers became device records with their initial contents.
    const ConstantBufferRecord* r = device_->constant_buffer(lib->constant_buffer_handle(full));
    ASSERT_NE(r, nullptr);
    // shadow() is not a const member, hence the cast. The first byte 0x11 shows that the defaults
    // from the file were copied in.
    EXPECT_EQ(const_cast<ConstantBufferRecord*>(r)->shadow()[0], 0x11);
    EXPECT_NE(r->buffer, nullptr);
}

VertexFormatLibraryWriter test_formats() {
    VertexFormatLibraryWriter w;
    VertexFormatLibraryWriter::Format f;
    f.name = "position";
    // A variant is a signature value, the vertex elements and the signature bytecode. This one has
    // no bytecode and must still get a layout.
    f.variants.push_back({0xABCD, {{"POSITION", 0, 6, 0, 0, 0, 0}}, {}});  // no signature bytecode
    f.variants.push_back({0x1234, {{"POSITION", 0, 6, 0, 0, 0, 0}, {"TEXCOORD", 0, 16, 0, 12, 0, 0}}, {1, 2, 3}});
    w.add_format(f);
    VertexFormatLibraryWriter::Format g;
    g.name = "skinned";
    g.vertex_slots = 2;
    g.variants.push_back({0x5555, {{"BLENDINDICES", 0, 30, 1, 0, 0, 0}}, {9}});
    w.add_format(g);
    return w;
}

TEST_F(LibraryTest, VertexFormatsCreateLayoutsAndAreFoundByName) {
    const int64_t layouts = GpuControl::live_objects(GpuObjectKind::kInputLayout);
    const int32_t slot = load_formats(test_formats());
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(GpuControl::live_objects(GpuObjectKind::kInputLayout), layouts + 3);
    const uint32_t id = find_vertex_format(device_, fnv1a("skinned"));
    EXPECT_EQ(id, 1u | 1u << 16);
    EXPECT_EQ(find_vertex_format(device_, fnv1a("missing")), 0u);
    const VertexFormat* f = vertex_format_of(device_, find_vertex_format(device_, fnv1a("position")));
    ASSERT_NE(f, nullptr);
    gpu::GpuInputLayout* plain = vertex_format_layout(f, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->signature_hash(), 0u);  // made without bytecode
    ASSERT_EQ(plain->elements().size(), 1u);
    EXPECT_EQ(plain->elements()[0].semantic_name, "POSITION");
    EXPECT_EQ(vertex_format_layout(f, 1)->elements()[1].semantic_name, "TEXCOORD");

    // A draw against the format picks the variant of the program's signature.
    CommandList list(device_, nullptr);
    // The draw state points at the head alone, and the stream's offset, handle and stride are laid
    // out directly behind it. The order of these members therefore matters.
    struct {
        VertexInputDesc head;
        uint32_t offset = 0;
        uint16_t handle = 0;
        uint8_t stride = 12;
    } vi{{find_vertex_format(device_, fnv1a("position")), 0, 1, 0}};
    DrawState s{};
    s.key = kKeyProgram.put(0, 1);
    s.bindings.vertex_input = &vi.head;
    s.signature = 0x1234;
    uint8_t* cmd = list.add_draw(DrawDesc{1, 0, 0, kNoBuffer, 0, 0, kDrawNonIndexed, kPrimitiveTriangleList}, s);
    const CommandStreamRecord* r;
    std::memcpy(&r, cmd + 8, 8);
    // Signature 0x1234 belongs to variant 1 of the format. With an unknown signature, as below,
    // the draw is still recorded but its layout id is 0.
    EXPECT_EQ(r->layout_id, (1u << 16) | (1u << 19));
    s.signature = 0x9999;  // no variant for this signature
    uint8_t* none = list.add_draw(DrawDesc{1, 0, 0, kNoBuffer, 0, 0, kDrawNonIndexed, kPrimitiveTriangleList}, s);
    std::memcpy(&r, none + 8, 8);
    EXPECT_EQ(r->layout_id, 0u);
    engine_heap().free(cmd);
    engine_heap().free(none);
    // The stream records behind r belong to the list, so they go with its chain and not with the
    // two commands; r must not be read after this line.
    CommandList::free_finished(list.finish());
}

TEST_F(LibraryTest, CorruptVertexFormatLibrariesAreRefused) {
    LibraryFile good = test_formats().build();
    struct Case {
        const char* what;
        void (*apply)(std::vector<uint8_t>& h, std::vector<uint8_t>& d);
    };
    // Header words: the id table's offset at 0, the format count at 4, then one offset per format
    // from 8 on. A record's word at +4 leads to its layout cells. In the data part, word 0 leads
    // to the string table: a count n, n entries of 8 bytes, then the fix-up list.
    const Case cases[] = {
        {"format count too large", [](auto& h, auto&) { wr(h, 4, 0x40000000u); }},
        {"id table beyond the header", [](auto& h, auto&) { wr(h, 0, 0xFFFFFF00u); }},
        {"string table beyond the data", [](auto&, auto& d) { wr(d, 0, 0x7FFFFFF0u); }},
        {"fix-up destination beyond the data", [](auto&, auto& d) {
             const uint32_t s = rd(d, 0);
             const uint32_t n = rd(d, s);
             wr(d, s + 4 + 8 * n + 4, 0xFFFFFF00u);
         }},
        {"fix-up string index past the table", [](auto&, auto& d) {
             const uint32_t s = rd(d, 0);
             const uint32_t n = rd(d, s);
             // Valid string indices run from 0 to n - 1, so n is the first bad one.
             wr(d, s + 4 + 8 * n + 8, n);
         }},
        {"name without terminator", [](auto&, auto& d) {
             const uint32_t s = rd(d, 0);
             wr(d, s + 4 + 4, 0x7FFFFFF0u);
         }},
        {"data part missing", [](auto&, auto& d) { d.resize(2); }},
        // The header's layout cells are written at load: records and cells must not be shared.
        {"two formats share one record", [](auto& h, auto&) { wr(h, 12, static_cast<uint32_t>(target(h, 8) - 12)); }},
        {"cells of two formats overlap", [](auto& h, auto&) {
             // Cells are 8 bytes each. The first format has two variants and so two cells;
             // pointing the second format's single cell at the other's second one makes the ranges
             // share 8 bytes.
             const size_t second = target(h, 12);
             const size_t cells = target(h, target(h, 8) + 4) + 8;  // the first format's second cell
             wr(h, second + 4, static_cast<uint32_t>(cells - (second + 4)));
         }},
        {"cells over their own record", [](auto& h, auto&) { wr(h, target(h, 8) + 4, static_cast<uint32_t>(-4)); }},
        {"cells over the id table", [](auto& h, auto&) {
             const size_t second = target(h, 12);
             wr(h, second + 4, static_cast<uint32_t>(rd(h, 0) - (second + 4)));
         }},
        {"cells over the record table", [](auto& h, auto&) {
             const size_t first = target(h, 8);
             // The record table starts at 8, before the field, so the distance is negative. It is
             // computed in signed 64 bits and then stored as its 32-bit pattern.
             wr(h, first + 4, static_cast<uint32_t>(8 - static_cast<int64_t>(first + 4)));
         }},
        {"records overlap", [](auto& h, auto&) { wr(h, 12, static_cast<uint32_t>(target(h, 8) + 4 - 12)); }},
    };
    {
        AlignedPart h(good.header), d(good.data);
        EXPECT_TRUE(validate_vertex_format_library({h.bytes, h.size, d.bytes, d.size}));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> header = good.header, data = good.data;
        c.apply(header, data);
        AlignedPart h(header), d(data);
        EXPECT_FALSE(validate_vertex_format_library({h.bytes, h.size, d.bytes, d.size}));
        const int64_t live = GpuControl::live_objects();
        int32_t slot = 3;
        EXPECT_EQ(load_vertex_format_library(device_, &slot, {h.bytes, h.size, d.bytes, d.size}), nullptr);
        EXPECT_EQ(GpuControl::live_objects(), live);
    }
}

// Two blobs with the same bytes, one of which fails its read, go through one loader. A load starts
// with begin_load, is moved on by finish_loads, and the library stays in its slot until the arena
// scope ends.
TEST_F(LibraryTest, LoaderPollsReadsAndReleasesWithTheArena) {
    MemoryFileReadService files;
    LibraryFile f = test_library_writer().build();
    files.add_blob("shaders", f.header, f.data);
    files.add_blob("broken", f.header, f.data);
    files.fail("broken");
    // Two polls report unfinished reads and the third completes them, which sets the number of
    // finish_loads calls below.
    files.set_polls_until_done(2);
    std::vector<uint8_t> region(1 << 14);
    Arena arena;
    arena.init(region.data(), region.size());
    const int64_t shaders = GpuControl::live_objects(GpuObjectKind::kShader);
    {
        // The scope is declared after the loader and so is destroyed first: what it undoes at its
        // end still finds the loader and the file service alive.
        ShaderBlobLoader loader({device_, &files});
        ArenaScope scope;
        scope.begin(&arena, 0);
        EXPECT_FALSE(loader.begin_load(&scope, "unknown"));
        ASSERT_TRUE(loader.begin_load(&scope, "shaders"));
        ASSERT_TRUE(loader.begin_load(&scope, "broken"));
        EXPECT_EQ(loader.pending_count(), 2u);
        loader.finish_loads();
        loader.finish_loads();
        EXPECT_EQ(loader.pending_count(), 2u);  // still reading
        EXPECT_EQ(shader_library_in_slot(device_, 0), nullptr);
        loader.finish_loads();
        EXPECT_EQ(loader.pending_count(), 0u);
        EXPECT_NE(shader_library_in_slot(device_, 0), nullptr);
        EXPECT_EQ(shader_library_in_slot(device_, 1), nullptr);  // the failed read registered nothing
        // Loading also sets the global library pointer, and ending the scope clears it; a stale
        // pointer would outlive the library.
        EXPECT_EQ(g_render_system.shader_library, shader_library_in_slot(device_, 0));
        EXPECT_EQ(GpuControl::live_objects(GpuObjectKind::kShader), shaders + 3);
        loader.finish_loads();  // done records are not finished again
        EXPECT_EQ(GpuControl::live_objects(GpuObjectKind::kShader), shaders + 3);
        EXPECT_EQ(files.open_reads(), 0u);
        scope.end();
    }
    EXPECT_EQ(shader_library_in_slot(device_, 0), nullptr);
    EXPECT_EQ(g_render_system.shader_library, nullptr);
    EXPECT_EQ(GpuControl::live_objects(GpuObjectKind::kShader), shaders);
}

TEST_F(LibraryTest, VertexFormatLoaderKeepsTheLibraryUntilTheArenaEnds) {
    MemoryFileReadService files;
    LibraryFile f = test_formats().build();
    files.add_blob("formats.vfl", f.header, f.data);
    std::vector<uint8_t> region(1 << 14);
    Arena arena;
    arena.init(region.data(), region.size());
    const int64_t layouts = GpuControl::live_objects(GpuObjectKind::kInputLayout);
    VertexFormatLibraryLoader loader({device_, &files});
    ArenaScope scope;
    scope.begin(&arena, 0);
    ASSERT_TRUE(device_->load_vertex_format_library_file("formats", &scope, &loader));
    loader.finish_loads();
    EXPECT_EQ(find_vertex_format(device_, fnv1a("skinned")), 1u | 1u << 16);
    EXPECT_EQ(GpuControl::live_objects(GpuObjectKind::kInputLayout), layouts + 3);
    scope.end();
    EXPECT_EQ(find_vertex_format(device_, fnv1a("skinned")), 0u);
    EXPECT_EQ(GpuControl::live_objects(GpuObjectKind::kInputLayout), layouts);
}

}  // namespace

namespace {

TEST_F(LibraryTest, RandomDamageToVertexFormatsNeverReadsOutOfBounds) {
    LibraryFile good = test_formats().build();
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> header = good.header, data = good.data;
        // Even rounds damage the header and odd rounds the data. Every seventh round also shortens
        // the chosen part; 7 is odd, so both parts get their turn.
        auto& part = (round & 1) ? data : header;
        for (int i = 0; i < 2; ++i) part[rng() % part.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        if (round % 7 == 0) part.resize(rng() % part.size());
        AlignedPart h(header), d(data);
        int32_t slot = -1;
        if (load_vertex_format_library(device_, &slot, {h.bytes, h.size, d.bytes, d.size}))
            unload_vertex_format_library(device_, slot);
    }
}

// Both dispatches are recorded, but the one with group counts of 0 must not reach the GPU. The
// pass therefore counts one dispatch, one shader bind and one constant buffer bind.
TEST_F(LibraryTest, DispatchRecordsExecuteOnlyWithArguments) {
    ShaderLibraryWriter w;
    w.add_shader(kLibraryCompute, {'c', 's'});
    ComputeProgram cp{};
    cp.constant_buffer_mask = 0x1;
    w.add_compute_program(cp);
    ASSERT_EQ(load_library(w), 0);
    CommandList list(device_, nullptr);
    DispatchState s{};
    s.key = kKeyProgram.put(0, render_program_ref(0, 0));
    s.bindings.constant_buffer_mask = 0x1;
    s.bindings.constant_buffers[0] = constant_buffer().value;
    const DispatchDesc direct{0, {4, 5, 6}};
    const DispatchDesc none{7, {0, 0, 0}};
    uint8_t* a = list.add_dispatch(direct, s);
    uint8_t* b = list.add_dispatch(none, s);
    ASSERT_TRUE(a && b);
    // Key, mask header (cb mask 1), one slot, then the group counts.
    uint32_t groups[3];
    // The offset is 8 bytes of key, 4 of mask header and 2 for the one slot, 14 in all. That is
    // not a multiple of 4, so the counts are copied out.
    std::memcpy(groups, a + 8 + 4 + 2, 12);
    EXPECT_EQ(groups[0], 4u);
    EXPECT_EQ(groups[2], 6u);
    // The list ends in a null command, which the pass has to step over.
    const uint8_t* cmds[] = {a, b, nullptr};
    RenderPass pass{};
    pass.depth_format = 255;
    GpuControl::clear_log(immediate());
    ctx().run_compute_pass(pass, {3, sizeof(void*), cmds});
    EXPECT_EQ(GpuControl::count(immediate(), gpu::GpuCallOp::kDispatch), 1u);
    EXPECT_EQ(GpuControl::count(immediate(), gpu::GpuCallOp::kCsSetShader), 1u);
    EXPECT_EQ(GpuControl::count(immediate(), gpu::GpuCallOp::kCsSetConstantBuffers), 1u);
    const auto& snap = GpuControl::snapshots(immediate()).back().state;
    EXPECT_NE(snap.stages[gpu::kStageCompute].shader, nullptr);
    engine_heap().free(a);
    engine_heap().free(b);
    EXPECT_EQ(list.add_dispatch(direct, DispatchState{}), nullptr);  // no program
}

TEST(IntegerClear, ShiftsByFormat) {
    // R10G10B10A2: value 1 becomes (1, 1 << 10, 1 << 20, 1 << 30).
    const ClearShifts s = integer_clear_shifts(24);
    EXPECT_EQ(1u << s.word1, 1024u);
    EXPECT_EQ(1u << s.word2, 1048576u);
    EXPECT_EQ(1u << s.word3, 1073741824u);
    // A shift of 24 puts the last word above three 8-bit channels, one of 10 puts the third word
    // above two 5-bit channels, and 0 leaves a word where it is.
    EXPECT_EQ(integer_clear_shifts(28).word3, 24);
    EXPECT_EQ(integer_clear_shifts(86).word2, 10);
    EXPECT_EQ(integer_clear_shifts(2).word1, 0);
}

}  // namespace

namespace {

// Fills every slot and then loads once more. The refused load must leave no GPU objects behind,
// whether it looks for a free slot first or cleans up afterwards.
TEST_F(LibraryTest, FullLibraryPoolCreatesNothing) {
    const uint32_t capacity = device_->shader_libraries.pool.capacity;
    for (uint32_t i = 0; i < capacity; ++i) ASSERT_GE(load_library(test_library_writer()), 0);
    const int64_t live = GpuControl::live_objects();
    EXPECT_EQ(load_library(test_library_writer()), -1);
    EXPECT_EQ(GpuControl::live_objects(), live);
}

}  // namespace

namespace {

// Loose blob files served from memory.
class MemoryBlobFiles : public BlobFileSource {
public:
    // Open streams point into these vectors, so an entry must not be replaced or erased while its
    // stream is open.
    std::map<std::string, std::vector<uint8_t>> files;
    // The stream is part of the Open record, and its handle points back to the record, so read and
    // close can get from one to the other.
    struct Open {
        BlobStream stream;
        const std::vector<uint8_t>* bytes;
    };
    BlobStream* open(const char* path, uint32_t, uint32_t) override {
        auto it = files.find(path);
        if (it == files.end()) return nullptr;
        auto* o = new Open{{nullptr, 0}, &it->second};
        o->stream.handle = o;
        return &o->stream;
    }
    uint32_t read(BlobStream* s, void* buffer, uint32_t n) override {
        auto* o = static_cast<Open*>(s->handle);
        // Capping the position at the file size keeps the subtraction from wrapping. With 10 bytes
        // and position 8 a request for 4 gets 2, and at position 10 it gets 0.
        const uint64_t left = o->bytes->size() - std::min<uint64_t>(s->position, o->bytes->size());
        const uint32_t got = static_cast<uint32_t>(std::min<uint64_t>(n, left));
        std::memcpy(buffer, o->bytes->data() + s->position, got);
        return got;  // the reader advances the position
    }
    // Deletes the record that contains the stream, so s is invalid afterwards.
    void close(BlobStream* s) override { delete static_cast<Open*>(s->handle); }
    int64_t size(BlobStream* s) override { return static_cast<int64_t>(static_cast<Open*>(s->handle)->bytes->size()); }
};

TEST_F(LibraryTest, LibrariesLoadThroughTheBlobRegistry) {
    LibraryFile f = test_library_writer().build();
    std::vector<uint8_t> file(20);
    // The record: tag, type, then the header part's size (word 1 of the record), a word the loaders
    // do not read, and the data part's size (word 3); the data part follows the header part.
    const uint32_t record[5] = {kBlobFileTag, 7, static_cast<uint32_t>(f.header.size()), 0xDEADu,
                                static_cast<uint32_t>(f.data.size())};
    // Five words of 4 bytes fill the 20-byte record, in the machine's byte order. The header part
    // follows from byte 20 and the data part directly behind it, with no padding.
    std::memcpy(file.data(), record, 20);
    file.insert(file.end(), f.header.begin(), f.header.end());
    file.insert(file.end(), f.data.begin(), f.data.end());
    MemoryBlobFiles source;
    PathString path;
    path.init();
    BlobRegistry::loose_file_name("shaders", &path);
    source.files[path.data] = file;
    BlobRegistry registry(&source);
    // Reads pass from the loader through the service and the registry to the source, so each
    // object must outlive the one built on it.
    BlobFileReadService service(&registry);
    BlobSizes sizes{};
    ASSERT_TRUE(service.find_blob("shaders", &sizes));
    EXPECT_EQ(sizes.header_size, f.header.size());
    EXPECT_EQ(sizes.data_size, f.data.size());
    std::vector<uint8_t> region(1 << 14);
    Arena arena;
    arena.init(region.data(), region.size());
    ShaderBlobLoader loader({device_, &service});
    ArenaScope scope;
    scope.begin(&arena, 0);
    ASSERT_TRUE(loader.begin_load(&scope, "shaders"));
    loader.finish_loads();
    EXPECT_EQ(loader.pending_count(), 0u);
    const ShaderLibrary* lib = shader_library_in_slot(device_, 0);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->find_technique("opaque"), 0);
    scope.end();
    EXPECT_EQ(shader_library_in_slot(device_, 0), nullptr);

    // A stored blob shorter than its record says fails its read and registers nothing.
    std::vector<uint8_t> short_file(file.begin(), file.end() - 1);
    // One byte is missing at the end of the data part, while the record is whole. So the blob is
    // still found and begin_load succeeds; the shortage shows in the read.
    source.files[path.data] = short_file;
    BlobRegistry short_registry(&source);
    BlobFileReadService short_service(&short_registry);
    ShaderBlobLoader short_loader({device_, &short_service});
    ArenaScope short_scope;
    short_scope.begin(&arena, 0);
    ASSERT_TRUE(short_loader.begin_load(&short_scope, "shaders"));
    short_loader.finish_loads();
    // A failed load must also leave the pending list, or a caller waiting for the count to reach 0
    // would wait for ever.
    EXPECT_EQ(short_loader.pending_count(), 0u);
    EXPECT_EQ(shader_library_in_slot(device_, 0), nullptr);
    short_scope.end();
}

}  // namespace

namespace {

// Remembers every name a loader asks for.
class RecordingFiles : public MemoryFileReadService {
public:
    // Notes the name first and then answers as the base class does. Null is written as "<null>",
    // because a std::string cannot be built from a null pointer.
    bool find_blob(const char* name, BlobSizes* out) override {
        asked.emplace_back(name ? name : "<null>");
        return MemoryFileReadService::find_blob(name, out);
    }
    std::vector<std::string> asked;
};

TEST_F(LibraryTest, VertexFormatFileNameIsTheNameCutTo261CharactersPlusTheExtension) {
    // Exactly at the limit: all 261 characters must survive. The longer name has 265, so a cut one
    // place off would either keep a "T" or drop an "l".
    const std::string exact(261, 'e');
    const std::string long_name = std::string(261, 'l') + "TAIL";
    struct Case {
        const char* what;
        const char* name;
        std::string file;  // the name the loader must ask for
    };
    const Case cases[] = {
        {"short name", "formats", "formats.vfl"},
        {"261 characters stay whole", exact.c_str(), exact + ".vfl"},
        {"longer names are cut", long_name.c_str(), std::string(261, 'l') + ".vfl"},
        {"empty name", "", ".vfl"},
        {"no name", nullptr, ".vfl"},
    };
    LibraryFile f = test_formats().build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingFiles files;
        // Only the expected file name is registered, so a wrong cut makes the load fail to start,
        // and asked shows the name that was tried.
        files.add_blob(c.file, f.header, f.data);
        std::vector<uint8_t> region(1 << 14);
        Arena arena;
        arena.init(region.data(), region.size());
        VertexFormatLibraryLoader loader({device_, &files});
        ArenaScope scope;
        scope.begin(&arena, 0);
        ASSERT_TRUE(device_->load_vertex_format_library_file(c.name, &scope, &loader));
        ASSERT_EQ(files.asked.size(), 1u);
        EXPECT_EQ(files.asked[0], c.file);
        EXPECT_EQ(loader.pending_count(), 1u);
        loader.finish_loads();
        EXPECT_EQ(loader.pending_count(), 0u);
        EXPECT_EQ(find_vertex_format(device_, fnv1a("skinned")), 1u | 1u << 16);  // registered in the device's pool
        scope.end();
        EXPECT_EQ(find_vertex_format(device_, fnv1a("skinned")), 0u);
    }
}

// Three loads that cannot start: a name that already has the extension, an unknown name and a
// missing loader. Each must return false without a pending record or an open read.
TEST_F(LibraryTest, VertexFormatFileThatCannotStartLeavesNothingPending) {
    RecordingFiles files;
    LibraryFile f = test_formats().build();
    files.add_blob("formats.vfl", f.header, f.data);
    std::vector<uint8_t> region(1 << 14);
    Arena arena;
    arena.init(region.data(), region.size());
    VertexFormatLibraryLoader loader({device_, &files});
    ArenaScope scope;
    scope.begin(&arena, 0);
    // Only the file name with the extension exists: the bare name is not a fall-back.
    EXPECT_FALSE(device_->load_vertex_format_library_file("formats.vfl", &scope, &loader));
    EXPECT_EQ(files.asked.back(), "formats.vfl.vfl");
    EXPECT_FALSE(device_->load_vertex_format_library_file("missing", &scope, &loader));
    EXPECT_FALSE(device_->load_vertex_format_library_file("formats", &scope, nullptr));
    EXPECT_EQ(files.asked.size(), 2u);  // without a loader nothing is asked
    EXPECT_EQ(loader.pending_count(), 0u);
    EXPECT_EQ(files.open_reads(), 0u);
    loader.finish_loads();
    EXPECT_EQ(find_vertex_format(device_, fnv1a("skinned")), 0u);
    scope.end();
}

}  // namespace
