// Material blobs, the name-keyed slot table, the blob registry and material instances on the
// headless device.
#include <gtest/gtest.h>

#include "render/texture_resource.h"
#include "script/binding/named_resource_script.h"

#include <cstring>
#include <string>
#include <vector>

#include "render/material.h"
#include "render/material_blob.h"
#include "render/resource_registry.h"
#include "script/binding/lua_class.h"
#include "script/binding/script_state.h"
#include "tests/render/execution_fixture.h"

// The script tests need the descriptors of these two classes to push C++ objects into Lua.
extern LuaBoundClass g_material_instance_class;
extern LuaBoundClass g_resource_registry_class;

namespace {

// "brick" carries a texture, a parameter its technique knows and one it does not; "grass" reaches
// the same technique through a path and asks for an option. The tint is stored as the raw 32-bit
// word of the float 0.5.
std::vector<uint8_t> two_materials() {
    MaterialBlobWriter w;
    w.add({"brick", "lit", {{"albedo", "tex/brick"}}, {{"tint", {MaterialBlobWriter::word_of(0.5f)}}, {"unknown", {7}}}, {}});
    w.add({"grass", "scene/lit", {}, {}, {{"wet", 1}}});
    return w.build();
}

TEST(MaterialBlob, WrittenBlobReadsBack) {
    const std::vector<uint8_t> bytes = two_materials();
    // The check has to pass before the view below is used, as the view is only a pointer into
    // these bytes. The vector must therefore outlive it.
    ASSERT_TRUE(material_blob_check(bytes.data(), bytes.size()));
    const MaterialBlob b{bytes.data()};
    ASSERT_EQ(b.count(), 2u);
    EXPECT_STREQ(b.name(0), "brick");
    EXPECT_STREQ(b.technique(1), "scene/lit");
    ASSERT_EQ(b.texture_count(0), 1u);
    EXPECT_STREQ(b.texture_slot(0, 0), "albedo");
    EXPECT_STREQ(b.texture_path(0, 0), "tex/brick");
    ASSERT_EQ(b.param_count(0), 2u);
    EXPECT_STREQ(b.param_name(0, 1), "unknown");
    EXPECT_EQ(b.param_words(0, 1)[0], 7u);
    EXPECT_EQ(b.texture_count(1), 0u);
    EXPECT_EQ(b.option_count(1), 1u);
    EXPECT_EQ(b.option_value(1, 0), 1u);
    // Header by hand: magic, a spare word, then the table right after the header (offset 4 from
    // the field at byte 8).
    uint32_t words[3];
    // Copied out with memcpy because the byte array need not be aligned for 32-bit words.
    std::memcpy(words, bytes.data(), 12);
    EXPECT_EQ(words[0], 0x23456789u);
    EXPECT_EQ(words[2], 4u);
}

// Every offset and count in a blob comes from the file, so the check has to reject values that
// lead outside the buffer in either direction. Offsets count from their own field: -64 at byte 8
// would point at byte -56, ahead of the data.
TEST(MaterialBlob, DamagedBlobsAreRefused) {
    const std::vector<uint8_t> good = two_materials();
    struct Case {
        const char* what;
        size_t at;
        int32_t value;  // written as a 32-bit word at `at`
    };
    const Case cases[] = {
        {"magic", 0, 0x12345678},
        {"table offset past the end", 8, 1 << 20},
        {"negative table offset", 8, -64},
        {"material count", 12, 1000},
        {"record offset", 16, 1 << 24},
    };
    for (const Case& c : cases) {
        // A new copy for each case, so exactly one word is wrong and the refusal can be put down
        // to it.
        std::vector<uint8_t> bad = good;
        std::memcpy(bad.data() + c.at, &c.value, 4);
        EXPECT_FALSE(material_blob_check(bad.data(), bad.size())) << c.what;
    }
    // Cut short: the names at the end lose their terminators.
    EXPECT_FALSE(material_blob_check(good.data(), good.size() - 3));
    // Eight bytes end before the table offset, which sits at bytes 8 to 11, so the size has to be
    // tested before that field is read.
    EXPECT_FALSE(material_blob_check(good.data(), 8));
}

// The smallest entry the table can hold here: the key handle and a payload. The tests write only
// the payload, after insert() has returned the slot.
struct Entry {
    NameHandle* name;
    int32_t value;
};

TEST(NameSlotTable, GrowthKeepsEveryEntryAndEraseKeepsTheRun) {
    // Static storage keeps a table of this size off the stack. Its contents would survive a
    // repeated run in the same process, hence the clear() at the end.
    static NameSlotTable<Entry, 512> table;
    // Starting with room for two forces the table to grow several times on the way to 200 entries.
    table.reserve(2);
    std::vector<Name> names;
    // The Names stay in the vector for the whole test, because the later lookups ask for the same
    // handles again.
    for (int i = 0; i < 200; ++i) names.emplace_back(("n" + std::to_string(i)).c_str());
    for (int i = 0; i < 200; ++i) {
        // Starts as true, so the assertion below passes only if insert() really writes false.
        bool existed = true;
        const int32_t slot = table.insert(names[i].get(), &existed);
        ASSERT_FALSE(existed);
        // The slot index is used at once and not stored. Growth can move entries, so the loops
        // below look every key up again.
        table.at(slot).value = i;
    }
    EXPECT_EQ(table.count(), 200);
    for (int i = 0; i < 200; ++i) {
        bool found = false;
        const int32_t slot = table.find(names[i].get(), &found);
        ASSERT_TRUE(found) << i;
        EXPECT_EQ(table.at(slot).value, i);
    }
    // Erase every third key; all the others stay findable whatever runs they sat in.
    for (int i = 0; i < 200; i += 3) {
        bool found = false;
        // Keys 0, 3, 6 up to 198 go, 67 in all, which leaves 133. Erasing must not break the
        // search path of a neighbour that was placed further along because its own slot was taken.
        table.erase(table.find(names[i].get(), &found));
    }
    for (int i = 0; i < 200; ++i) {
        bool found = false;
        const int32_t slot = table.find(names[i].get(), &found);
        EXPECT_EQ(found, i % 3 != 0) << i;
        if (found) {
            EXPECT_EQ(table.at(slot).value, i);
        }
    }
    // A key equal by text but interned apart is the same key.
    bool existed = false;
    // "n1" is a key that survived the erasing, as 1 is not a multiple of 3; the insert must find
    // that entry instead of adding a second one.
    Name again("n1");
    table.insert(again.get(), &existed);
    EXPECT_TRUE(existed);
    table.clear();
    EXPECT_EQ(table.count(), 0);
}

// A grow step of 0 forbids growth, so three different keys cannot fit into a table reserved for
// two. It is a separate function because the death test runs it in a child process, where the
// fatal stop does not end the other tests.
void fill_fixed_table() {
    static NameSlotTable<Entry, 16> t;
    t.reserve(2);
    t.set_grow_step(0);
    bool e;
    Name a("a"), b("b"), c("c");
    t.insert(a.get(), &e);
    t.insert(b.get(), &e);
    t.insert(c.get(), &e);
}

TEST(NameSlotTable, FixedTableThatFillsIsFatal) { EXPECT_DEATH(fill_fixed_table(), ""); }

// A texture the tests script: readiness and a handle.
struct FakeTexture final : MaterialTexture {
    bool is_ready = true;
    TextureHandle h = kNoTexture;
    // Only counted: reaching zero destroys nothing, so a test can still read the number after a
    // release.
    int refs = 0;
    bool ready() const override { return is_ready; }
    TextureHandle handle() const override { return h; }
    void add_ref() override { ++refs; }
    void release() override { --refs; }
};
FakeTexture g_brick;
// Passes a reference along with the pointer, which the receiver has to give back with release().
// Any other path yields null and leaves the slot empty.
MaterialTexture* lookup(NameHandle* path) {
    if (std::strcmp(path->c_str(), "tex/brick") != 0) return nullptr;
    ++g_brick.refs;
    return &g_brick;
}

// Provides one technique, "lit", and the blob file "mats" with two materials that use it.
// Instances come either from a registry, through a blob, or straight from by_technique(); both
// kinds go through keep(), so that TearDown destroys them before the material system and the
// device.
class MaterialTest : public ExecutionTest {
protected:
    void SetUp() override {
        ExecutionTest::SetUp();
        ShaderLibraryWriter w = test_library_writer();
        std::vector<uint8_t> defaults(32, 0);
        const float d = 2.0f;
        // The default for "gloss", 2.0, sits at byte 16 of a 32-byte buffer; "tint" at byte 0
        // defaults to 0. The two differ from the values the tests set, which shows where a number
        // came from.
        std::memcpy(defaults.data() + 16, &d, 4);
        const uint32_t frame_cb = w.add_constant_buffer(0x85, std::vector<uint8_t>(16, 0));
        const uint32_t mat_cb = w.add_constant_buffer(0x85, defaults);
        ShaderLibraryWriter::Technique t;
        t.name = "lit";
        // Pass 0 has no variants and pass 1 has one, so only layer bit 1 is set and the mask is
        // 0x2.
        t.passes = {{}, {{0x1, 0}}};
        t.layouts = {{"Frame", 3, frame_cb, {{"time", 0}}}, {"Material", 4, mat_cb, {{"tint", 0}, {"gloss", 16}}}};
        // Two slots in the first group and one in the second make three resource slots in total,
        // with "albedo" at index 0 and "normal" at index 1.
        t.groups = {{"surface", 0, {{"albedo", 0}, {"normal", 1}}}, {"shared", 1, {{"shadow", 0}}}};
        w.add_technique(t);
        ASSERT_GE(load_library(w), 0);
        material_system_init(device_);
        g_material_texture_lookup = lookup;
        // The fake is global, so its count and flags are reset; its handle must be made anew
        // because it belongs to this test's device.
        g_brick = FakeTexture{};
        g_brick.h = texture();
        files_.add_file("mats", two_materials());
    }
    void TearDown() override {
        for (MaterialInstance* m : made_) {
            m->~MaterialInstance();
            engine_heap().free(m);
        }
        made_.clear();
        material_system_shutdown(device_);
        g_material_texture_lookup = nullptr;
        // Has to come before the base TearDown, while the device still exists.
        if (g_brick.h) device_->destroy_texture(g_brick.h);
        ExecutionTest::TearDown();
    }
    // Accepts null and returns it unchanged, so a caller can wrap a creation that may fail and
    // assert on the result afterwards.
    MaterialInstance* keep(MaterialInstance* m) {
        if (m) made_.push_back(m);
        return m;
    }
    // Makes an instance from a technique name alone, without blob or registry. It is built in
    // engine heap memory to match the way TearDown frees it, and it has no bindings until
    // ensure_bound() is called.
    MaterialInstance* by_technique(const char* tech, const char* n) {
        void* p = engine_heap().allocate(sizeof(MaterialInstance), 16);
        return keep(new (p) MaterialInstance(nullptr, NameArg(tech), NameArg(n), false));
    }
    // Buffer contents can reach the device through a map or an update call, so both are counted.
    size_t uploads() {
        return gpu::GpuControl::count(immediate(), gpu::GpuCallOp::kMap) + gpu::GpuControl::count(immediate(), gpu::GpuCallOp::kUpdateSubresource);
    }
    MemoryFileReadService files_;
    std::vector<MaterialInstance*> made_;
};

TEST_F(MaterialTest, RegistrySharesBlobsAndRegistersMaterialsOnceRead) {
    ResourceRegistry registry(&files_);
    // The read takes more than one poll, which leaves a moment when the blob exists but its
    // materials are not yet known.
    files_.set_polls_until_done(1);
    Name mats("mats"), brick("brick");
    BlobResource* a = registry.acquire_blob(mats.get());
    BlobResource* b = registry.acquire_blob(mats.get());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->count.load(), 2);
    // Not read yet: the material name is unknown.
    EXPECT_EQ(registry.create_material_instance(brick.get(), nullptr, false), nullptr);
    // poll_blob() returns true once the read is over, so this loop both drives the read and waits
    // for it.
    while (!registry.poll_blob(a, true, true)) {
    }
    EXPECT_EQ(registry.material_count(), 2);
    // release_blob() returns the references that remain. The materials stay registered as long as
    // that number is above zero.
    EXPECT_EQ(registry.release_blob(b, true), 1);
    EXPECT_EQ(registry.material_count(), 2);
    MaterialInstance* m = keep(registry.create_material_instance(brick.get(), nullptr, false));
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->name->c_str(), "brick");
    EXPECT_STREQ(m->technique_name->c_str(), "lit");
    EXPECT_NE(m->technique_block, nullptr);
    // The last reference takes the blob and its material names out of the registry, although the
    // instance made from them still exists.
    EXPECT_EQ(registry.release_blob(a, true), 0);
    EXPECT_EQ(registry.material_count(), 0);
    EXPECT_EQ(registry.blob_count(), 0);
}

TEST_F(MaterialTest, FailedOrForeignBlobsRegisterNothing) {
    ResourceRegistry registry(&files_);
    std::vector<uint8_t> foreign = two_materials();
    // Flipping one bit of the first byte spoils the magic number, so the file is read without
    // trouble but refused as a blob.
    foreign[0] ^= 1;
    files_.add_file("foreign", foreign);
    files_.fail("gone");
    Name f("foreign"), g("gone"), brick("brick");
    BlobResource* x = registry.acquire_blob(f.get());
    BlobResource* y = registry.acquire_blob(g.get());
    // True means the read has finished, not that it succeeded; failure shows only in the empty
    // material list.
    EXPECT_TRUE(registry.poll_blob(x, true, true));
    EXPECT_TRUE(registry.poll_blob(y, true, true));
    EXPECT_EQ(registry.material_count(), 0);
    EXPECT_EQ(registry.create_material_instance(brick.get(), nullptr, false), nullptr);
    // A blob that failed still holds the reference taken by acquire_blob(), and it has to be
    // returned like any other.
    registry.release_blob(x, true);
    registry.release_blob(y, true);
}

TEST_F(MaterialTest, MaterialsWithoutANameAreNotRegistered) {
    // The empty name is the name table's free-slot key: entering it would count an entry that
    // no lookup finds and no release removes.
    MaterialBlobWriter w;
    w.add({"", "lit", {}, {}, {}});
    w.add({"stone", "lit", {}, {}, {}});
    files_.add_file("unnamed", w.build());
    ResourceRegistry registry(&files_);
    Name file("unnamed");
    BlobResource* blob = registry.acquire_blob(file.get());
    EXPECT_TRUE(registry.poll_blob(blob, true, true));
    // Two materials are in the file but only "stone" counts. The number falling back to 0 below
    // shows that releasing removes exactly what was entered.
    EXPECT_EQ(registry.material_count(), 1);
    EXPECT_EQ(registry.release_blob(blob, true), 0);
    EXPECT_EQ(registry.material_count(), 0);
}

TEST_F(MaterialTest, BindingBuildsBlocksSlotsAndSets) {
    ResourceRegistry registry(&files_);
    Name mats("mats"), brick("brick");
    BlobResource* blob = registry.acquire_blob(mats.get());
    registry.poll_blob(blob, true, true);
    // Taken just before the instance is created, so that only the uploads made by binding raise
    // the count.
    const size_t uploads_before = uploads();
    MaterialInstance* m = keep(registry.create_material_instance(brick.get(), nullptr, false));
    ASSERT_NE(m, nullptr);
    // Slot 3 has no shared block and gets nothing; slot 4 gets a private block with the
    // library's defaults, then the material's tint on top.
    ASSERT_EQ(m->constant_blocks.count, 1);
    const ConstantBlock* block = m->constant_blocks.items[0].block;
    EXPECT_EQ(block->layout->register_slot, 4u);
    float tint, gloss;
    // Read at the byte offsets the layout declares. The tint of 0.5 comes from the material and
    // the gloss of 2.0 is the library default; the material's "unknown" parameter is passed over
    // without failing the binding.
    std::memcpy(&tint, block->data, 4);
    std::memcpy(&gloss, block->data + 16, 4);
    EXPECT_FLOAT_EQ(tint, 0.5f);
    EXPECT_FLOAT_EQ(gloss, 2.0f);
    EXPECT_GT(uploads(), uploads_before);
    // The pass with variants sets layer bit 1; the empty one nothing.
    EXPECT_EQ(m->layer_mask, 0x2u);
    // Three texture slots; the albedo holds the looked-up texture with a reference.
    ASSERT_EQ(m->resource_slots.count, 3);
    EXPECT_EQ(m->texture_at("albedo"), &g_brick);
    EXPECT_EQ(g_brick.refs, 1);
    EXPECT_EQ(m->texture_at("normal"), nullptr);
    // The shared group uses the empty set; the surface group its own.
    EXPECT_EQ(m->resource_sets[1], g_empty_resource_set);
    EXPECT_NE(m->resource_sets[0], kNoResourceSet);
    EXPECT_NE(m->resource_sets[0], g_empty_resource_set);
    EXPECT_NE(m->dirty_bits, 0u);
    // The technique declares no options, so the call reports false and leaves the flags alone.
    EXPECT_FALSE(m->set_option("wet", true));
    EXPECT_EQ(m->option_flags, 0u);
    // Releasing the instance returns the texture reference the lookup handed out, before TearDown
    // destroys the object itself.
    m->release();
    EXPECT_EQ(g_brick.refs, 0);
    registry.release_blob(blob, true);
}

// The order of the output is part of the contract: the instance's own state block first, then the
// presets in the order they were pushed, and the technique's block last.
TEST_F(MaterialTest, GatherBindingsListsStatePresetsAndTechnique) {
    MaterialInstance* m = by_technique("scene/lit", "plain");
    ASSERT_TRUE(m->ensure_bound());
    RenderStateBlock* p1 = RenderStateBlock::create(nullptr, 0, blend_id(true), 0, 0, nullptr, nullptr, nullptr);
    RenderStateBlock* p2 = RenderStateBlock::create(nullptr, 0, 0, depth_id(3), 0, nullptr, nullptr, nullptr);
    m->presets.push(p1);
    m->presets.push(p2);
    RenderStateBlock* out[12];
    const int32_t n = m->gather_bindings(out, nullptr, nullptr, nullptr);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(out[0], m->cached_block);
    EXPECT_EQ(out[1], p1);
    EXPECT_EQ(out[2], p2);
    EXPECT_EQ(out[3], m->technique_block);
    // The test created these two blocks and frees them itself. The instance still lists them, so
    // gather_bindings() must not be called on it after this.
    engine_heap().free(p1);
    engine_heap().free(p2);
}

TEST_F(MaterialTest, UnreadyTexturesKeepTheirInstanceListed) {
    MaterialInstance* a = by_technique("lit", "a");
    MaterialInstance* b = by_technique("lit", "b");
    MaterialInstance* c = by_technique("lit", "c");
    for (MaterialInstance* m : {a, b, c}) ASSERT_TRUE(m->ensure_bound());
    // Binding marks instances as changed too. Emptying the list first means the three entries
    // counted below come from the three texture changes.
    g_dirty_materials.count = 0;
    FakeTexture slow;
    // While this is false, the instance using the texture cannot finish its update and has to be
    // tried again on a later pass.
    slow.is_ready = false;
    a->set_texture("albedo", texture());
    b->set_texture_resource("albedo", &slow, false);
    c->set_texture("normal", texture());
    ASSERT_EQ(g_dirty_materials.count, 3);
    // Instances whose textures are all ready are brought up to date and dropped; the one with the
    // slow texture stays for the next call.
    MaterialInstance::process_dirty_list(ctx());
    ASSERT_EQ(g_dirty_materials.count, 1);
    EXPECT_EQ(g_dirty_materials.items[0], b);
    EXPECT_EQ(a->dirty_bits, 0u);
    // The same handle again with nothing owned changes nothing.
    a->set_texture("albedo", a->resource_slots.items[0].handle);
    EXPECT_EQ(a->dirty_bits, 0u);
    // Releasing must also take the instance off the global list, or the next pass would visit it.
    // It has to happen here, since its texture is a local that ends with this test.
    b->release();
    EXPECT_EQ(g_dirty_materials.count, 0);
    // Plain handles given to set_texture() are not owned by the instance, so the test reads them
    // back from the slots and destroys them.
    device_->destroy_texture(a->resource_slots.items[0].handle);
    device_->destroy_texture(c->resource_slots.items[1].handle);
}

TEST_F(MaterialTest, CloneBorrowsTexturesAndCopiesParameters) {
    MaterialInstance* m = by_technique("lit", "src");
    ASSERT_TRUE(m->ensure_bound());
    g_brick.refs = 1;  // the reference the source holds
    // The final true hands over the reference counted above instead of taking another: the count
    // is still 1 after the clone is released, and 0 after the source is.
    m->set_texture_resource("albedo", &g_brick, true);
    ASSERT_TRUE(m->set_float("gloss", 9.0f));
    EXPECT_FALSE(m->set_float("nothing", 1.0f));
    MaterialInstance* c = keep(m->clone());
    ASSERT_NE(c, nullptr);
    // A reverse search limited to position 0 can match only at the start, so this tests for the
    // prefix "src#" and leaves the rest of the name open.
    EXPECT_EQ(std::string(c->name->c_str()).rfind("src#", 0), 0u);
    EXPECT_EQ(c->texture_at("albedo"), &g_brick);
    // The clone points at the same texture without a reference of its own. Releasing it leaves the
    // count alone, and the source has to keep the texture alive for as long as the clone uses it.
    EXPECT_EQ(c->resource_slots.items[0].owned, 0);
    float gloss;
    std::memcpy(&gloss, c->constant_blocks.items[0].block->data + 16, 4);
    // 9 is the value set on the source; a clone built from the library defaults would show 2 here.
    EXPECT_FLOAT_EQ(gloss, 9.0f);
    EXPECT_EQ(c->constant_blocks.items[0].dirty, 1);
    c->release();
    EXPECT_EQ(g_brick.refs, 1);
    m->release();
    EXPECT_EQ(g_brick.refs, 0);
}

TEST_F(MaterialTest, NoLibraryOrTechniqueLeavesTheInstanceUnbound) {
    MaterialInstance* missing = by_technique("nowhere", "x");
    EXPECT_FALSE(missing->ensure_bound());
    EXPECT_EQ(missing->technique_block, nullptr);
    RenderStateBlock* out[8];
    EXPECT_EQ(missing->gather_bindings(out, nullptr, nullptr, nullptr), 1);  // its state block only
    // The instance is given the address of a pointer that is null, unlike by_technique(), which
    // passes no address at all. This stands for a library that has not arrived.
    void* none = nullptr;
    void* p = engine_heap().allocate(sizeof(MaterialInstance), 16);
    MaterialInstance* waiting = keep(new (p) MaterialInstance(&none, NameArg("lit"), NameArg("w"), false));
    EXPECT_FALSE(waiting->ensure_bound());  // returns at once instead of waiting for ever
}

// Drives the instance and the registry from Lua and checks the effects from C++. The Lua asserts
// raise an error when they fail, which makes script_run_string() return false and puts the reason
// into last_script_error().
TEST_F(MaterialTest, ScriptsSetParametersTexturesAndOptions) {
    // The script state is shared by the process, so traces of an earlier test are cleared before a
    // new one is created.
    ScriptState::reset_for_tests();
    lua_State* L = ScriptState::create();
    ASSERT_NE(L, nullptr);
    ScriptState::bring_up(L);
    MaterialInstance* m = by_technique("lit", "scripted");
    ASSERT_TRUE(m->ensure_bound());
    ResourceRegistry registry(&files_);
    LuaBinding::push_object(L, &g_material_instance_class.descriptor, m);
    lua_setglobal(L, "m");
    LuaBinding::push_object(L, &g_resource_registry_class.descriptor, &registry);
    lua_setglobal(L, "registry");
    const TextureHandle t = texture();
    // Lua sees a texture handle as its number, so the value is written into the source text. The
    // blob goes into a global on purpose: that keeps it referenced until the state is closed.
    const std::string code = "assert(m.name == 'scripted' and m.technique == 'lit') "
                             "assert(m:set_float('gloss', 4)) assert(not m:set_float('none', 1)) "
                             "assert(not m:set_option('wet', true)) "
                             "m:set_texture('normal', " + std::to_string(t.value) + ") "
                             "assert(m:get_texture('normal') == " + std::to_string(t.value) + ") assert(m:get_texture('x') == nil) "
                             "blob = registry:get_blob('mats') assert(blob ~= nil)";
    ASSERT_TRUE(script_run_string(L, code.c_str(), "=test", 0)) << last_script_error();
    EXPECT_NE(m->dirty_bits, 0u);
    float gloss;
    std::memcpy(&gloss, m->constant_blocks.items[0].block->data + 16, 4);
    EXPECT_FLOAT_EQ(gloss, 4);
    EXPECT_FALSE(script_run_string(L, "m:set_texture('normal', -3)", "=test", 0));
    // The script's blob goes back with its value: the registry holds it once, for the script.
    EXPECT_EQ(registry.blob_count(), 1);
    // Closing the state finalizes the values it still holds, and the blob's reference goes back
    // through the registry. The registry must therefore still exist at this point.
    ScriptState::close(L);
    EXPECT_EQ(registry.blob_count(), 0);
    Name mats("mats");
    BlobResource* blob = registry.acquire_blob(mats.get());
    // A count of 1 after a new acquire shows that the script left no reference behind.
    EXPECT_EQ(blob->count.load(), 1);
    registry.release_blob(blob, true);
    // The slot still holds the handle, so the instance lets go of it before the texture is
    // destroyed.
    m->release();
    device_->destroy_texture(t);
}

// One texture resource handed out by name, counting its uses.
struct OneTexture final : NamedResourceService {
    struct Handle final : NamedResourceHandle {
        TextureResource texture;
        bool loaded = false;
        bool is_loaded() const override { return loaded; }
        // Null until loaded, which is how a user of the handle tells that it has to wait. The cast
        // is needed because the method is const but returns a pointer to a texture that can be
        // changed.
        TextureResource* texture_resource() const override { return loaded ? const_cast<TextureResource*>(&texture) : nullptr; }
    } handle;
    OneTexture() {
        handle.name = "tex/grass";
        // The handle names its service, so whoever drops a reference can find where to return it.
        handle.owner = this;
    }
    NamedResourceHandle* acquire(const char* name) override {
        if (handle.name != name) return nullptr;
        ++handle.references;
        return &handle;
    }
    // Only the count changes. The handle is a member of the service and lives exactly as long as
    // it does.
    void release(NamedResourceHandle* h) override { --h->references; }
};

TEST_F(MaterialTest, ScriptTextureResourcesAreHeldBySlots) {
    ScriptState::reset_for_tests();
    lua_State* L = ScriptState::create();
    ASSERT_NE(L, nullptr);
    ScriptState::bring_up(L);
    MaterialInstance* m = by_technique("lit", "scripted");
    ASSERT_TRUE(m->ensure_bound());
    OneTexture service;
    // Pushing the handle takes over a reference instead of adding one, so the script's share is
    // counted by hand first. With the slot's use the number becomes 2.
    service.handle.references = 1;  // the script's value
    LuaBinding::push_object(L, &g_material_instance_class.descriptor, m);
    lua_setglobal(L, "m");
    push_named_resource(L, &service.handle);
    lua_setglobal(L, "grass");
    ASSERT_TRUE(script_run_string(L, "m:set_texture('normal', grass) m:set_texture('missing', grass)", "=test", 0)) << last_script_error();
    EXPECT_EQ(service.handle.references, 2);  // the slot's use; the missing slot took none
    const int32_t slot = m->find_resource_slot("normal");
    ASSERT_GE(slot, 0);
    MaterialTexture* held = m->resource_slots.items[slot].texture;
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(held->ready());  // not loaded: the instance keeps waiting for it
    service.handle.loaded = true;
    // An arbitrary number; only its value is compared and no device call uses it.
    service.handle.texture.texture = TextureHandle(77);
    EXPECT_TRUE(held->ready());
    EXPECT_EQ(held->handle().value, 77);
    ASSERT_TRUE(script_run_string(L, "assert(m:get_texture('normal').name == 'tex/grass')", "=test", 0)) << last_script_error();
    // Another class of value is refused with the class it needs; a handle replaces the resource.
    EXPECT_FALSE(script_run_string(L, "m:set_texture('normal', m)", "=test", 0));
    EXPECT_NE(last_script_error().find("NamedResource"), std::string::npos) << last_script_error();
    ASSERT_TRUE(script_run_string(L, "m:set_texture('normal', 5) assert(m:get_texture('normal') == 5)", "=test", 0)) << last_script_error();
    // Replacing the resource with a plain handle drops the slot's reference, which leaves the one
    // held by the script's global.
    EXPECT_EQ(service.handle.references, 1);
    // Closed while the service is still in scope, since the script's last reference is returned to
    // it.
    ScriptState::close(L);
    m->release();
}

}  // namespace
