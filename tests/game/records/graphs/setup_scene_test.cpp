// The setup scene on the headless device: object creation from a graph, the build on the first
// ready update, the bake and the listener on the next, placements, layer graphics, material
// colours that reach the device's call log, and the release.
#include <map>
#include <memory>
#include <set>
#include <string>

#include "game/records/graphs/setup_graph_script.h"
#include "game/records/graphs/setup_scene.h"
#include "graph_test_support.h"
#include "platform/services/service_registry.h"
#include "render/material.h"
#include "render/model_loader.h"
#include "render/render_model.h"
#include "render/texture_resource.h"
#include "scene/objects/interactive_scene_parts.h"
#include "scene/script/interactive_assets.h"
#include "tests/render/execution_fixture.h"
#include "tests/scene/records/instance_file_writer.h"
#include "tests/vector/support/path_stream_writer.h"
#include "vector/renderer/vector_renderer.h"
#include "vector/vg/vg_backend.h"

#include "script/binding/script_state.h"

// Needed to turn the script's scene value back into a SetupScene pointer.
extern LuaBoundClass g_setup_scene_class;

// The descriptors under which the tests push their own context, grid and listener, so that scripts
// accept them as the abstract types.
extern LuaBoundClass g_scene_context_class;
extern LuaBoundClass g_scene_cell_grid_class;
extern LuaBoundClass g_scene_listener_class;

using namespace graph_test;

namespace {

// A render object without a model. The test decides when it counts as loaded and can read back the
// matrix that the scene gave it.
class FakeObject : public SceneRenderObject {
public:
    explicit FakeObject(std::string n) : name(std::move(n)) {
        mat4_identity(base);
        mat4_identity(m);
    }
    static void mat4_identity(float* x) {
        std::memset(x, 0, 64);
        // The diagonal of a 4 by 4 matrix in 16 floats. The translation sits in elements 12 to 14,
        // which the placement tests read.
        x[0] = x[5] = x[10] = x[15] = 1.0f;
    }
    bool is_loaded() const override { return loaded; }
    void set_matrix(const float* x) override {
        std::memcpy(m, x, 64);
        ++sets;
    }
    const float* matrix() const override { return m; }
    const float* base_matrix() const override { return base; }
    int32_t material_count() const override { return static_cast<int32_t>(materials.size()); }
    MaterialInstance* material_at(int32_t i) override { return materials[static_cast<size_t>(i)]; }

    std::string name;
    // Objects start unloaded, so a scene has to wait until a test calls load_all or sets this
    // itself.
    bool loaded = false;
    // `base` is the matrix the model was authored with and `m` is the last one the scene set. A
    // test may change `base` before the build to see it enter the result.
    float base[16], m[16];
    int sets = 0;
    // Borrowed pointers: the fixture's made_ list owns the material instances.
    std::vector<MaterialInstance*> materials;
};

// Creates the objects, keeps a log of the requests and owns the objects until they are released.
// An empty `live` set at the end of a test therefore shows that the scene gave everything back.
class FakeContext : public SceneContext {
public:
    SceneRenderObject* create_object(const char* name, RenderModel*, const uint8_t* flags, uint16_t value, uint8_t marker,
                                     uint8_t deferral) override {
        // The name is logged before the check for missing models, so a refused request still
        // appears in `created`.
        created.push_back(name);
        // These two arguments must be the same for each object a scene makes, so they are checked
        // here once for all tests.
        EXPECT_EQ(value, 0);
        EXPECT_EQ(marker, 0xFF);
        // The four flag bytes contain zeros, so the length is given explicitly.
        flag_bytes.push_back(std::string(reinterpret_cast<const char*>(flags), 4));
        deferred.push_back(deferral);
        if (missing.count(name)) return nullptr;
        auto* o = new FakeObject(name);
        // The match is on a part of the name, so many objects can share the same material
        // instances.
        if (materials_for && std::string(name).find(materials_for) != std::string::npos) o->materials = materials;
        live.insert(o);
        by_name.emplace(name, o);
        return o;
    }
    void release_object(SceneRenderObject* object) override {
        auto* o = static_cast<FakeObject*>(object);
        // erase returns 1 only while the object is in the set, so a second release or a pointer
        // from another context fails here.
        EXPECT_EQ(live.erase(o), 1u) << "released twice or unknown: " << o->name;
        // Several objects can have the same name, so the entry is found by pointer. erase returns
        // the following iterator, which keeps the loop valid.
        for (auto it = by_name.begin(); it != by_name.end();) it = it->second == o ? by_name.erase(it) : std::next(it);
        delete o;
    }
    void* find_resource(const char* name) override {
        resources.push_back(name);
        // The scene only needs a handle that is not null, so one address serves for all resources.
        return &token;
    }
    void release_resource(void*) override { ++released_resources; }
    // Just this parameter has storage, and other names give null. A scene writes into `global`
    // when it tests whether it is ready.
    float* global_parameter(const char* name) override { return std::string(name) == "setup_scene_ambient" ? global : nullptr; }
    void mark_parameter(const char*) override { ++marks; }

    void load_all() {
        for (FakeObject* o : live) o->loaded = true;
    }
    FakeObject* find(const std::string& prefix) {
        for (auto& [n, o] : by_name)
            if (n.rfind(prefix, 0) == 0) return o;
        return nullptr;
    }
    size_t count_prefix(const std::string& prefix) const {
        size_t n = 0;
        // rfind with position 0 matches at the start alone, and the result adds 0 or 1. Released
        // objects still count, because `created` is a log.
        for (const std::string& c : created) n += c.rfind(prefix, 0) == 0;
        return n;
    }

    // `created`, `flag_bytes` and `deferred` grow together, so one index describes one request in
    // all three.
    std::vector<std::string> created, flag_bytes, resources;
    std::vector<uint8_t> deferred;
    std::set<std::string> missing;
    std::set<FakeObject*> live;
    std::multimap<std::string, FakeObject*> by_name;
    const char* materials_for = nullptr;
    std::vector<MaterialInstance*> materials;
    int token = 0;
    int released_resources = 0;
    float global[4] = {};
    int marks = 0;
};

// Keeps what the bake hands over. The bytes are copied because the test reads them after the call
// has returned.
class FakeGrid : public SceneCellGrid {
public:
    void rebuild(const uint8_t* blob, uint32_t size) override {
        ++rebuilds;
        // Read during the call, so a test can tell that the scene set the update flag before the
        // rebuild and not after it.
        flag_at_rebuild = update_flag;
        bytes.assign(blob, blob + size);
    }
    int rebuilds = 0;
    uint8_t flag_at_rebuild = 0;
    std::vector<uint8_t> bytes;
};

// Counts the calls, since the scene must report its bake once, and keeps the pointer it was given.
class FakeListener : public SceneListener {
public:
    void scene_baked(void* scene) override {
        ++calls;
        last = scene;
    }
    int calls = 0;
    void* last = nullptr;
};

// Sets up the shaders, materials, vector renderer and registry a scene needs on the headless
// device, and builds scenes on the recording context and grid.
class SetupSceneTest : public ExecutionTest {
protected:
    // The order matters: the shader library is loaded before the material system and the vector
    // renderer start, and the renderer needs the texture table.
    void SetUp() override {
        ExecutionTest::SetUp();
        ShaderLibraryWriter w = test_library_writer();
        // Eighty bytes make five 16-byte colours, at the offsets 0 to 64 named in the layout
        // below.
        const uint32_t colour_cb = w.add_constant_buffer(0x85, std::vector<uint8_t>(80, 0));
        // Thirty-two bytes hold the two screen parameters, at offsets 0 and 16.
        const uint32_t screen_cb = w.add_constant_buffer(0x85, std::vector<uint8_t>(32, 0));
        ShaderLibraryWriter::Technique lit;
        lit.name = "lit";
        lit.passes = {{{0x1, 0}}};
        lit.layouts = {{"Material", 4, colour_cb,
                        {{"colour_main", 0}, {"colour_a", 16}, {"colour_b", 32}, {"colour_c", 48}, {"colour_d", 64}}}};
        w.add_technique(lit);
        ShaderLibraryWriter::Technique screen;
        screen.name = "emissive_screen";
        screen.passes = {{{0x1, 0}}};
        screen.layouts = {{"Screen", 4, screen_cb, {{"screen_value", 0}, {"screen_scale", 16}}}};
        // Gives the technique the texture slot "screen", into which the scene puts its render
        // texture.
        screen.groups = {{"surface", 0, {{"screen", 0}}}};
        w.add_technique(screen);
        ShaderLibraryWriter::Technique fill;
        // The technique carries the renderer's own program name, and the library has to hold it
        // before create_vg runs further down.
        fill.name = kVgProgramName;
        fill.passes = {{{0x1, 1}, {0, 0}}};
        w.add_technique(fill);
        ASSERT_GE(load_library(w), 0);
        material_system_init(device_);
        model_ = std::make_unique<RenderModel>(RenderModelDesc{});
        model_->instance_stream.reserve(64, 64);
        textures_ = std::make_unique<TextureResourceTable>(device_);
        renderer_ = std::make_unique<VectorRenderer>(textures_.get());
        ASSERT_TRUE(renderer_->create_vg(device_));
        // The scene finds the renderer in the registry under this name. The entry is a bare
        // pointer, and the fixture keeps ownership.
        registry_.set(NameArg("vg_renderer"), renderer_.get());
    }
    void TearDown() override {
        // The scene goes first, while the renderer, textures, materials and context it may refer
        // to still exist.
        scene_.reset();
        renderer_.reset();
        textures_.reset();
        // The instances were built in place on the engine heap, so delete does not apply: release,
        // the destructor and the heap's free are called in turn.
        for (MaterialInstance* m : made_) {
            m->release();
            m->~MaterialInstance();
            engine_heap().free(m);
        }
        made_.clear();
        model_.reset();
        // The material system may stop only after the last instance is gone.
        material_system_shutdown(device_);
        ExecutionTest::TearDown();
    }
    // Makes a bound material instance and notes it in made_, so that TearDown frees it. The
    // objects that show it only borrow it.
    MaterialInstance* material(const char* technique, const char* name) {
        void* p = engine_heap().allocate(sizeof(MaterialInstance), 16);
        auto* m = new (p) MaterialInstance(nullptr, NameArg(technique), NameArg(name), false);
        made_.push_back(m);
        EXPECT_TRUE(m->ensure_bound());
        return m;
    }
    // Replaces the fixture's scene. The earlier one is destroyed here, so a reference from a
    // previous call becomes invalid.
    SetupScene& make_scene(InteractiveAssets* assets = nullptr) {
        scene_ = std::make_unique<SetupScene>(&context_, &graphics_, &grid_,
                                              make_interactive_scene_parts(&context_, nullptr, assets));
        return *scene_;
    }
    // An asset context with a name list and an item catalogue entry {key, name}.
    static InteractiveAssets* assets_with(std::initializer_list<const char*> names, int32_t item_key, const char* item) {
        auto* a = new InteractiveAssets();
        for (const char* n : names) EXPECT_TRUE(a->name_list.push(StringPool::instance().intern(n)));
        // Without an item name the catalogue stays empty.
        if (item) {
            auto* e = static_cast<ItemCatalogueEntry*>(engine_heap().allocate(sizeof(ItemCatalogueEntry)));
            *e = ItemCatalogueEntry{};
            e->name = StringPool::instance().intern(item);
            // The entry takes its own reference to the shared empty name, so giving it up later
            // does not harm other holders.
            e->alt_name = name_add_ref(StringPool::instance().empty());
            e->key = item_key;
            EXPECT_TRUE(a->item_catalogue.push(e));
        }
        return a;
    }
    // Counts both ways constant data can reach the device, mapping and direct update, so a test
    // need not know which one was used.
    size_t uploads() {
        return gpu::GpuControl::count(immediate(), gpu::GpuCallOp::kMap) +
               gpu::GpuControl::count(immediate(), gpu::GpuCallOp::kUpdateSubresource);
    }

    FakeContext context_;
    FakeGrid grid_;
    FakeListener listener_;
    std::unique_ptr<TextureResourceTable> textures_;
    std::unique_ptr<VectorRenderer> renderer_;
    GraphicSet25 graphics_;
    ServiceRegistry registry_;
    std::unique_ptr<RenderModel> model_;
    std::unique_ptr<SetupScene> scene_;
    std::vector<MaterialInstance*> made_;
};

// Slot 0 asks for every object a slot can have; slot 1 is one plain panel pair; slot 19 has only
// an attachment (joining slot 0's across the ring's end); the others show nothing.
SetupGroup* group_with_parts(int32_t level_a, int32_t level_b) {
    SetupGroup* g = new_group();
    g->level_a = level_a;
    g->level_b = level_b;
    // Empties all the slots first. What a scene then shows comes from the fields set below and not
    // from the defaults of a new description.
    for (int32_t s = 0; s < SetupGroup::kDescriptionCount; ++s) {
        InteractiveObjectDesc* d = g->description(s);
        d->part_count = 0;
        d->fitting_kind = 0;
    }
    InteractiveObjectDesc* d = g->description(0);
    d->kind = 4;              // "tier"
    d->part_count = 5;        // lists stop at three
    d->fitting_style = 1;     // side links, named with the fitting "rail"
    d->param_e = 77;          // the side links' screen value
    d->link_index = 2;        // the linked part
    d->extra_kind = 1;        // the extra part
    d->attachment_kind = 2;   // "canopy"
    d->fitting_kind = 3;      // "bench", the attachment's fitting
    d->param_d = 9;           // the fitting's screen value
    d->finish_kind = 1;       // the label, "painted"
    d->param_a = 4;
    // This is the 3 in the "_3_100" of slot 0's object names. Slots that leave it alone show -1 in
    // that place.
    d->key_number_a = 3;
    // The translation (1, 2, 3) is used for the attachment and its fitting, which the placement
    // test expects unchanged.
    d->transforms[0] = transform(0, 0, 0, 1, 1.0f, 2.0f, 3.0f);
    // A first colour of 255, 0, 0, which must arrive in the material as 1.0 and 0.0.
    d->colour_sets[0][0][0] = 255;
    InteractiveObjectDesc* one = g->description(1);
    one->kind = 2;  // "stand"
    one->part_count = 1;
    g->description(19)->attachment_kind = 2;
    return g;
}

// Gives a text for null as well, so a missing object shows up as a failed comparison and not as a
// crash.
std::string name_of(const SceneRenderObject* o) { return o ? static_cast<const FakeObject*>(o)->name : std::string("(none)"); }

// Hands a finished instance file to the scene's asset context at once, or keeps it loading.
class PendingFileService : public ModelFileService {
public:
    FileLoadRecord load_file(const NameArg&) override {
        FileLoadRecord r{};
        // The request field must not be null, or the record would look as if no load had started.
        r.request = this;
        return r;
    }
    // The test sets `answer`: 0 keeps the file loading and 1 means it has arrived.
    int32_t load_state(FileLoadRecord& r) override {
        // The bytes are handed out on the first finished poll only. A later poll finds them in the
        // record and does not allocate again.
        if (answer == 1 && !r.bytes.data) {
            // Taken from the engine heap because the record carries the buffer away; end_load
            // below frees nothing.
            auto* data = static_cast<uint8_t*>(engine_heap().allocate(file.size()));
            std::memcpy(data, file.data(), file.size());
            const auto n = static_cast<int32_t>(file.size());
            r.bytes = ByteBufferRecord{data, n, n, 1};
        }
        return answer;
    }
    void end_load(FileLoadRecord&) override {}
    std::vector<uint8_t> file;
    int32_t answer = 0;
};

// The texture exists as soon as the scene is constructed, before a load, and release sets its
// handle back to 0.
TEST_F(SetupSceneTest, TextureIsFiveHundredTwelveSquareRenderTargetOfFormatZero) {
    SetupScene& s = make_scene();
    ASSERT_NE(s.render_texture().value, 0);
    const TextureInfo info = device_->texture_info(s.render_texture());
    EXPECT_EQ(info.width, 512u);
    EXPECT_EQ(info.height, 512u);
    EXPECT_EQ(info.format, 0u);
    EXPECT_EQ(info.flags, 0x40007u);
    // A count of 0 and one of 1 are both accepted, since either means a single level.
    EXPECT_LE(info.mips, 1u);
    s.release();
    EXPECT_EQ(s.render_texture().value, 0);
}

// Checks which objects a load creates, by their exact names, because the name is how the scene
// picks a model. Slot objects, group parts, neighbour joins and items are followed from the
// graph's fields to the name.
TEST_F(SetupSceneTest, LoadMakesObjectsOfTheFirstGroupSlotsAndItems) {
    SetupGraph graph;  // int_params {1, -1, 3, 0}: slot 1 is empty
    graph.add_group(group_with_parts(0, 3));
    SetupGraph second;
    second.add_group(group_with_parts(1, 1));
    // add_group would refuse a second group, so it is brought in by decoding, which appends.
    graph.decode_be(blob_of(encode(second)), 0);  // a second group, never shown
    ASSERT_EQ(graph.group_count(), 2);
    // The catalogue has an entry for key 6 but none for 5, so one item falls back to the plain
    // name and the other gets "_banner".
    graph.add_item(new_item(5, 1, 0, 0));
    graph.add_item(new_item(6, 1, 0, 0));
    // Slot 0 wants the second name holding "_1_", slot 2 a fourth one holding "_3_" (there is
    // none), slot 3 the first holding "_4_".
    SetupScene& s = make_scene(assets_with({"Left_1_A", "Mid_2_A", "Left_1_B", "Right_3_A", "Far_4_X"}, 6, "banner"));
    s.load(&context_, &registry_, model_.get(), &graph);

    EXPECT_EQ(context_.count_prefix("setup/main_body"), 1u);
    ASSERT_EQ(s.slot_count(), 4);
    // The integer parameter -1 means an empty slot: the slot entry exists, but no object is made
    // for it.
    EXPECT_EQ(s.slot(1).id, -1);
    EXPECT_EQ(s.slot(1).object, nullptr);
    EXPECT_EQ(s.slot(0).id, 1);
    // The parameter 1 counts from 0 among the names holding "_1_". Left_1_A is 0 and Left_1_B is
    // 1, so the latter is used, in lower case.
    EXPECT_EQ(name_of(s.slot(0).object), "textures/interactive/matching/set_left_1_b_obj");
    // No name matches, so an object is still requested, with nothing between "set_" and "_obj".
    EXPECT_EQ(name_of(s.slot(2).object), "textures/interactive/matching/set__obj");
    EXPECT_EQ(name_of(s.slot(3).object), "textures/interactive/matching/set_far_4_x_obj");
    // Index 1, because one other resource was requested earlier in the load.
    EXPECT_EQ(context_.resources[1], "textures/interactive/matching/set_left_1_b_res");
    // The graph has two groups and the scene makes an entry for the first alone.
    EXPECT_EQ(s.group_entries(), 1);
    // Level 0 makes no object A; level 3 makes B.
    EXPECT_EQ(s.object_a(), nullptr);
    ASSERT_NE(s.object_b(), nullptr);
    EXPECT_EQ(name_of(s.object_b()), "setup/group/high_roof");
    EXPECT_EQ(context_.count_prefix("setup/group/mid_stand"), 0u);  // the second group's A

    // Slot 0's neighbours (slots 19 and 1) have other kinds, so its panels join neither; part 0
    // of a kind-4 slot 0 carries variant 101.
    const std::string k = "models/interactive/slot_part/";
    const ScenePartRecord& p0 = s.group_entry().parts[0];
    // The description asks for five parts and the lists hold three, the most they take.
    ASSERT_EQ(p0.list_a.count, 3);
    ASSERT_EQ(p0.list_b.count, 3);
    EXPECT_EQ(name_of(p0.list_a.objects[0]), k + "tier_main_p1_v101_x_3_100");
    EXPECT_EQ(name_of(p0.list_a.objects[2]), k + "tier_main_p3_v1_x_3_100");
    // The "of5" carries the full part count, although the list itself was cut to three.
    EXPECT_EQ(name_of(p0.list_b.objects[1]), k + "tier_main_p2_of5_w1_x_3_100");
    EXPECT_EQ(name_of(p0.object_g), k + "tier_main_p2_rail_v1_b_3_100");
    EXPECT_EQ(name_of(p0.object_h), k + "tier_main_p3_rail_v1_b_3_100");
    // Both side links get the screen value param_e of the description.
    EXPECT_EQ(p0.value_g, 77);
    EXPECT_EQ(p0.value_h, 77);
    EXPECT_EQ(name_of(p0.object_c), k + "tier_main_linked5_2_x_3_100");
    EXPECT_EQ(name_of(p0.object_d), k + "tier_main_p5_linked_v11_b_3_100");
    // The attachment joins slot 19's (the previous slot across the ring's end).
    EXPECT_EQ(name_of(p0.object_e), k + "canopy_main_v1_r_3_100");
    EXPECT_EQ(name_of(p0.object_f), k + "canopy_bench_main_v1_b_3_100");
    EXPECT_EQ(p0.value_f, 9);
    EXPECT_EQ(name_of(p0.object_i), k + "painted_5");
    // The attachment's placement is the first transform of the description.
    EXPECT_FLOAT_EQ(p0.transform_e.translation[1], 2.0f);
    const ScenePartRecord& p1 = s.group_entry().parts[1];
    // Slot 1 asks for a single part and nothing else, so the optional objects stay null. A null
    // here is a normal state that the scene must handle on update and release.
    EXPECT_EQ(p1.list_a.count, 1);
    EXPECT_EQ(name_of(p1.list_a.objects[0]), k + "stand_main_p1_v1_x_-1_100");
    for (SceneRenderObject* o : {p1.object_c, p1.object_d, p1.object_e, p1.object_f, p1.object_g, p1.object_h, p1.object_i})
        EXPECT_EQ(o, nullptr);
    EXPECT_EQ(s.group_entry().parts[2].list_a.count, 0);
    // Slot 19 joins the next slot (slot 0); no fitting, so no F.
    const ScenePartRecord& p19 = s.group_entry().parts[19];
    // The "n" marks a join with the next slot, where slot 0's name has "r" for the previous one.
    // The slots form a ring, so 0 follows 19.
    EXPECT_EQ(name_of(p19.object_e), k + "canopy_main_v1_n_-1_100");
    EXPECT_EQ(p19.object_f, nullptr);

    ASSERT_EQ(s.item_object_count(), 2);
    EXPECT_EQ(name_of(s.item_object(0).object), "setup/group");
    EXPECT_EQ(name_of(s.item_object(1).object), "setup/group_banner");
    // Items are made with the item flags, everything else with the part flags; A/B lists defer.
    std::set<std::string> listed, items{"setup/group", "setup/group_banner"};
    for (int32_t p = 0; p < s.group_entry().part_count; ++p) {
        const ScenePartRecord& r = s.group_entry().parts[p];
        for (int32_t i = 0; i < r.list_a.count; ++i) listed.insert(name_of(r.list_a.objects[i]));
        for (int32_t i = 0; i < r.list_b.count; ++i) listed.insert(name_of(r.list_b.objects[i]));
    }
    // Slot 0 gives three names in each list and slot 1 gives one in each: 3 + 3 + 1 + 1 = 8, all
    // different.
    EXPECT_EQ(listed.size(), 8u);
    for (size_t i = 0; i < context_.created.size(); ++i) {
        const std::string& c = context_.created[i];
        // The expected strings are built with length 4, because they contain zero bytes that would
        // cut them short.
        EXPECT_EQ(context_.flag_bytes[i], items.count(c) ? std::string("\1\0\0\1", 4) : std::string("\1\1\0\1", 4)) << c;
        EXPECT_EQ(context_.deferred[i], listed.count(c) ? 1 : 0) << c;
    }
    s.release();
    EXPECT_TRUE(context_.live.empty());
}

// Follows instance records from a file into the grid's blob. Each part finds its run by name, and
// its records are moved by the slot's placement and stamped with colour and slot number.
TEST_F(SetupSceneTest, BakeStampsTheInstanceRecordsOfEverySlotPlacedByItsPartRecord) {
    SetupGraph graph;
    SetupGroup* g = group_with_parts(0, 0);
    // Moves slot 1 by 10 along x, so its record at x = 1 must come out at 11.
    g->description(1)->transforms[1] = transform(0, 0, 0, 1, 10.0f, 0.0f, 0.0f);
    graph.add_group(g);
    // Runs of slot 0's first part (kind 4 in slot 0: variant 101) and slot 1's (kind 2).
    InstanceFileWriter w;
    // The numbers are the first record and the count: records 0 and 1 belong to slot 0 and record
    // 2 to slot 1. The names must equal the parts' names up to the side letter, which is left out.
    w.run("tier_main_p1_v101_3_100", 0, 2).run("stand_main_p1_v1_-1_100", 2, 1);
    w.record(0, 0, 0, 0, 0).record(0, 0, 0, 0, 0).record(1.0f, 2.0f, 3.0f, 0, 0x1);
    PendingFileService service;
    service.file = w.bytes();
    auto* assets = new InteractiveAssets();
    // The request starts here, before the scene exists, and the service keeps it loading until
    // `answer` changes.
    assets->request_instance_file(&service);
    SetupScene& s = make_scene(assets);
    s.load(&context_, &registry_, model_.get(), &graph);
    // The objects are all loaded, so the file is the one thing the scene still waits for.
    context_.load_all();
    s.update(&context_, &listener_);
    EXPECT_FALSE(s.built());  // the instance file is still loading
    service.answer = 1;
    s.update(&context_, &listener_);
    ASSERT_TRUE(s.built());
    s.update(&context_, &listener_);
    ASSERT_TRUE(s.baked());
    // The blob is a 4-byte count and three records of 60 bytes, 184 bytes in all.
    ASSERT_EQ(grid_.bytes.size(), 4u + 3u * 60u);
    int32_t count;
    std::memcpy(&count, grid_.bytes.data(), 4);
    EXPECT_EQ(count, 3);
    // Stamps: ((229 * 65,536 + 229 * 256 + 229) x 128 + slot) x 2, set 3's first colour.
    uint32_t flags[3];
    float x[3];
    for (int i = 0; i < 3; ++i) {
        // In each record the position starts at byte 0 and the flags are at byte 48. The
        // additional 4 skips the count.
        std::memcpy(&flags[i], grid_.bytes.data() + 4 + 60 * i + 48, 4);
        std::memcpy(&x[i], grid_.bytes.data() + 4 + 60 * i, 4);
    }
    EXPECT_EQ(flags[0], 3857048832u);
    // Slot 1 adds 1 x 2 to the stamp, and the record's own lowest bit survives, which gives
    // 3857048835. The doubling in the stamp keeps that bit free.
    EXPECT_EQ(flags[2], 3857048834u | 0x1u);
    EXPECT_FLOAT_EQ(x[2], 11.0f);  // slot 1's record moved by its placement
    // The working buffers and the loaded geometry are dropped once the bake has used them.
    EXPECT_FALSE(s.interactive_part()->part_buffer_held(0));
    EXPECT_EQ(s.interactive_part()->geometry(), nullptr);
    s.release();
}

// Steps a scene through its states: waiting, built, baked. An update moves it forward by one state
// at most, so the bake comes one update after the build.
TEST_F(SetupSceneTest, FirstReadyUpdateBuildsTheNextBakesAndTellsTheListenerOnce) {
    SetupGraph graph;
    graph.add_group(group_with_parts(2, 2));
    SetupScene& s = make_scene();
    s.load(&context_, &registry_, model_.get(), &graph);
    s.update(&context_, &listener_);
    EXPECT_FALSE(s.built());
    EXPECT_FALSE(s.script_flag());
    // One object still loading keeps the scene waiting.
    context_.load_all();
    // The last object of a part's record is held back, so the readiness test has to reach the
    // optional objects too, not just the lists.
    static_cast<FakeObject*>(s.group_entry().parts[0].object_h)->loaded = false;
    s.update(&context_, &listener_);
    EXPECT_FALSE(s.built());
    static_cast<FakeObject*>(s.group_entry().parts[0].object_h)->loaded = true;
    // The stream is shared and its counter may already have moved, so the build is measured as a
    // difference. It flips the stream twice.
    const uint32_t flips = model_->instance_stream.flips;
    s.update(&context_, &listener_);
    EXPECT_TRUE(s.built());
    EXPECT_TRUE(s.script_flag());
    EXPECT_FALSE(s.baked());
    EXPECT_EQ(listener_.calls, 0);
    EXPECT_EQ(model_->instance_stream.flips, flips + 2);
    // Three part matrices of slot 0 and one of slot 1 went to the matrix area, kept by the second flip.
    EXPECT_EQ(model_->instance_stream.matrices.count(model_->instance_stream.current), 4u);
    EXPECT_EQ(context_.marks, 3);  // every readiness test sets the global parameter
    // The first component of the global parameter was set to 1 during the readiness tests.
    EXPECT_EQ(context_.global[0], 1.0f);
    s.update(&context_, &listener_);
    EXPECT_TRUE(s.baked());
    EXPECT_EQ(listener_.calls, 1);
    EXPECT_EQ(listener_.last, &s);
    EXPECT_EQ(grid_.rebuilds, 1);
    // The grid's update flag must already be 1 when the rebuild runs.
    EXPECT_EQ(grid_.flag_at_rebuild, 1);
    ASSERT_GE(grid_.bytes.size(), 4u);
    uint32_t length;
    std::memcpy(&length, grid_.bytes.data(), 4);
    // The leading word counts 60-byte records, as the previous bake test shows. No instance file
    // is loaded here, so it is 0 and the blob is just these 4 bytes.
    EXPECT_EQ(length, grid_.bytes.size() - 4);
    EXPECT_FALSE(s.interactive_part()->part_buffer_held(0));  // freed after the bake
    // Further updates of a baked scene must neither rebuild the grid nor call the listener again.
    for (int i = 0; i < 3; ++i) s.update(&context_, &listener_);
    EXPECT_EQ(listener_.calls, 1);
    EXPECT_EQ(grid_.rebuilds, 1);
    s.release();
}

// A scene is drawn relative to its group, so objects are moved by the inverse of the group's
// placement. Objects E and F are the exception and keep their own transform. The identity round
// shows the values without the shift.
TEST_F(SetupSceneTest, PlacementInverseFollowsEveryObjectButEAndF) {
    for (bool identity : {true, false}) {
        SCOPED_TRACE(identity ? "identity placement" : "moved placement");
        // Each round gets its own context, declared before the scene so that it outlives it, and
        // no objects are left from the round before.
        FakeContext context;
        SetupGraph graph;
        SetupGroup* g = group_with_parts(0, 0);
        // The placement is set before the load, which is when the scene receives the graph.
        if (!identity) g->set_transform(transform(0, 0, 0, 1, 10.0f, 0.0f, -4.0f));
        graph.add_group(g);
        SetupScene s(&context, nullptr, &grid_, make_interactive_scene_parts(&context, nullptr, nullptr));
        s.load(&context, &registry_, model_.get(), &graph);
        auto* main = static_cast<FakeObject*>(s.main_object());
        // The base matrix must be changed before the build reads it. The result combines both: 2 -
        // 10 = -8 along x and 0 - (-4) = 4 along z.
        main->base[12] = 2.0f;  // authored at x = 2
        context.load_all();
        s.update(&context, &listener_);
        ASSERT_TRUE(s.built());
        EXPECT_FLOAT_EQ(main->m[12], identity ? 2.0f : -8.0f);
        EXPECT_FLOAT_EQ(main->m[14], identity ? 0.0f : 4.0f);
        const ScenePartRecord& r = s.group_entry().parts[0];
        for (SceneRenderObject* o : {r.object_e, r.object_f}) {
            auto* f = static_cast<FakeObject*>(o);
            EXPECT_FLOAT_EQ(f->m[12], 1.0f);  // the description's first transform, unchanged
            EXPECT_FLOAT_EQ(f->m[13], 2.0f);
            EXPECT_FLOAT_EQ(f->m[14], 3.0f);
        }
        auto* a0 = static_cast<FakeObject*>(r.list_a.objects[0]);
        // The authored matrix is the identity here, so the inverse shows alone: 0 - 10 = -10.
        EXPECT_FLOAT_EQ(a0->m[12], identity ? 0.0f : -10.0f);
        // The part's record holds the inverted placement as well.
        EXPECT_FLOAT_EQ(s.group_entry().parts[0].placement.translation[0], identity ? 0.0f : -10.0f);
        s.release();
    }
}

// With no group there is no placement to invert, so items stay where the graph puts them, and the
// scene must still build, bake and report.
TEST_F(SetupSceneTest, GraphWithoutGroupsUsesTheIdentityPlacement) {
    SetupGraph graph;
    graph.add_item(new_item(3, 0, 4.0f, 5.0f));
    SetupScene& s = make_scene();
    s.load(&context_, &registry_, model_.get(), &graph);
    EXPECT_EQ(s.group_entries(), 0);
    // Asking for a part object without a group entry gives null.
    EXPECT_EQ(s.part_object(0), nullptr);
    EXPECT_EQ(s.object_a(), nullptr);
    context_.load_all();
    s.update(&context_, &listener_);
    ASSERT_TRUE(s.built());
    EXPECT_FLOAT_EQ(static_cast<FakeObject*>(s.item_object(0).object)->m[12], 4.0f);
    EXPECT_FLOAT_EQ(static_cast<FakeObject*>(s.item_object(0).object)->m[14], 5.0f);
    s.update(&context_, &listener_);
    EXPECT_EQ(listener_.calls, 1);
    s.release();
}

// The four layer references go into the four 128-row bands of the scene's texture through the
// registry's vector renderer: ids 0 and 1 and ids the graphic set lacks draw nothing.
TEST_F(SetupSceneTest, LayerGraphicsDrawIntoTheirBandsOfTheRenderTexture) {
    // Puts a drawing of one large square into the graphic set under an id. The local hold on the
    // data is released straight after, so the set has to keep its own.
    auto put = [&](int32_t id, uint8_t red) {
        const std::vector<uint8_t> bytes = StreamWriter().square(0, 0, 60000, 60000, red, 0, 0, 255).end();
        GraphicData* d = GraphicData::copy_of(bytes.data(), static_cast<uint32_t>(bytes.size()));
        graphics_.set(id, *d);
        GraphicData::release(d);
    };
    // Id 1 is really in the set. That its band stays empty is therefore due to the id and not to a
    // missing graphic.
    put(1, 10);
    put(5, 50);
    SetupGraph graph;
    graph.add_group(group_with_parts(0, 0));
    graph.layer_refs[0].id = 0;
    graph.layer_refs[1].id = 1;  // held, but a built-in id below 2
    graph.layer_refs[2].id = 5;
    graph.layer_refs[2].angle = 0.5f;
    graph.layer_refs[3].id = 6;  // not in the set
    SetupScene& s = make_scene();
    s.load(&context_, &registry_, model_.get(), &graph);
    context_.load_all();
    // The log is cleared just before the build, so the draws found below come from that one
    // update.
    gpu::GpuControl::clear_log(immediate());
    s.update(&context_, &listener_);
    ASSERT_TRUE(s.built());
    // Draws are told apart by their target view, which leaves out drawing into other targets.
    const gpu::GpuRenderTargetView* target = device_->texture(s.render_texture())->target_view;
    std::vector<const gpu::PipelineSnapshot*> into_texture;
    for (const gpu::PipelineSnapshot& c : gpu::GpuControl::snapshots(immediate()))
        if (c.state.render_targets[0] == target) into_texture.push_back(&c);
    ASSERT_EQ(into_texture.size(), 1u) << "one square, the third reference's";
    // The drawing belongs to reference index 2, so its band starts at row 2 x 128 = 256. Four
    // bands of 128 rows fill the 512 rows.
    EXPECT_EQ(into_texture[0]->state.viewports[0].top_left_y, 256.0f);
    EXPECT_EQ(into_texture[0]->state.viewports[0].height, 128.0f);
    EXPECT_EQ(into_texture[0]->state.viewports[0].width, 512.0f);
    s.release();

    // Without the renderer in the registry the scene still builds, and draws nothing.
    ServiceRegistry without;
    // make_scene destroys the first scene, so `s` must not be used from here on.
    SetupScene& t = make_scene();
    t.load(&context_, &without, model_.get(), &graph);
    context_.load_all();
    gpu::GpuControl::clear_log(immediate());
    t.update(&context_, &listener_);
    EXPECT_TRUE(t.built());
    // The layers are left out quietly: no draw is made, and the build above still counts as done.
    EXPECT_EQ(gpu::GpuControl::snapshots(immediate()).size(), 0u);
    t.release();
}

// Follows the colours and the render texture from the group's description into the material
// instances and on to the device.
TEST_F(SetupSceneTest, ColoursAndTheRenderTextureReachTheDevice) {
    SetupGraph graph;
    graph.add_group(group_with_parts(0, 0));
    MaterialInstance* primary = material("lit", "primary");
    MaterialInstance* screen = material("emissive_screen", "glass");
    context_.materials_for = "slot_part/tier_main_p";  // slot 0's panels, side links and extra part
    // One list serves all matching objects, so several parts write to the same two instances.
    context_.materials = {primary, screen};
    SetupScene& s = make_scene();
    s.load(&context_, &registry_, model_.get(), &graph);
    context_.load_all();
    // Binding uploaded the defaults; count the scene's own uploads from here.
    MaterialInstance::process_dirty_list(ctx());
    gpu::GpuControl::clear_log(immediate());
    // Taken after the log is cleared, so the later comparison sees the uploads of the update
    // alone.
    const size_t before = uploads();
    s.update(&context_, &listener_);
    ASSERT_TRUE(s.built());
    EXPECT_GT(uploads(), before);
    // The A objects' first colour (255, 0, 0) went into colour_main of the "primary" material.
    const MaterialInstance::ParamRef main = primary->find_param("colour_main");
    // The parameter must exist before its block index is used to find the constants.
    ASSERT_NE(main.param, nullptr);
    const ConstantBlock* block = primary->constant_blocks.items[main.block].block;
    float red[4];
    // Reads the instance's own copy of the constants, the source of the upload.
    std::memcpy(red, block->data, 16);
    // The byte 255 arrives as 1.0, so colours are scaled from 0..255 to 0..1.
    EXPECT_FLOAT_EQ(red[0], 1.0f);
    EXPECT_FLOAT_EQ(red[1], 0.0f);  // a one-component parameter takes only the first float
    EXPECT_EQ(primary->constants_changed, 0);  // cleared by the upload
    EXPECT_GT(primary->user_index, 0u);         // 1-based slot of its parameter matrix
    // The G object's screen material holds the render texture and its value.
    EXPECT_EQ(screen->resource_slots.items[screen->find_resource_slot("screen")].handle, s.render_texture());
    const MaterialInstance::ParamRef value = screen->find_param("screen_value");
    ASSERT_NE(value.param, nullptr);
    float v[2];
    // The two values lie 16 bytes apart, at the offsets the fixture gave to screen_value and
    // screen_scale. The 77 is param_e of slot 0.
    std::memcpy(&v[0], screen->constant_blocks.items[value.block].block->data, 4);
    std::memcpy(&v[1], screen->constant_blocks.items[value.block].block->data + 16, 4);
    EXPECT_FLOAT_EQ(v[0], 77.0f);
    EXPECT_FLOAT_EQ(v[1], 4.0f);
    s.release();
}

// The second context given to the constructor is the interactive part's loading context: its
// model loader is asked for the part's instance file, the scene context's is not.
TEST_F(SetupSceneTest, TheInteractivePartLoadsThroughTheSecondContext) {
    // Counts the loads started and ended. Its state stays 0, so a file never arrives and the part
    // keeps waiting.
    struct CountingService : ModelFileService {
        int32_t started = 0, ended = 0;
        FileLoadRecord load_file(const NameArg&) override {
            ++started;
            FileLoadRecord r;
            FileLoadRecord::clear(&r);
            r.request = this;
            return r;
        }
        int32_t load_state(FileLoadRecord&) override { return 0; }
        void end_load(FileLoadRecord&) override { ++ended; }
    };
    struct Loader : ModelLoader {
        CountingService service;
        ModelFileService* file_service() override { return &service; }
        ModelInstance* load(const NameArg&, void*, const uint8_t*, int32_t, uint8_t, bool) override { return nullptr; }
    };
    // Differs from the plain context in having a model loader, with its own counters per context.
    struct LoadingContext : FakeContext {
        Loader loader;
        ModelLoader* model_loader() override { return &loader; }
    };
    LoadingContext first, second;
    // The script state is reset, created and brought up in this order before objects can be pushed
    // into it.
    ScriptState::reset_for_tests();
    lua_State* L = ScriptState::create();
    ASSERT_NE(L, nullptr);
    ScriptState::bring_up(L);
    // The cast makes the pushed address that of the SceneContext base, the type this descriptor
    // stands for.
    LuaBinding::push_object(L, &g_scene_context_class.descriptor, static_cast<SceneContext*>(&first));
    lua_setglobal(L, "ctx");
    LuaBinding::push_object(L, &g_scene_context_class.descriptor, static_cast<SceneContext*>(&second));
    lua_setglobal(L, "loading");
    LuaBinding::push_object(L, &g_scene_cell_grid_class.descriptor, static_cast<SceneCellGrid*>(&grid_));
    lua_setglobal(L, "grid");
    // Defines a function that builds a scene with a given second context, so both cases share the
    // long argument list. Each of the four slot lists needs five entries.
    const char* code =
        "function scene(second) local lists = {} for l = 1, 4 do local inner = {} "
        "for k = 1, 5 do inner[k] = {variant = 0, angle = 0, key_number = 100} end lists[l] = inner end "
        "return SetupScene(ctx, second, nil, grid, {}, {slots = {}, textures_a = {}, textures_b = {}}, "
        "{}, {{}, {}, {}, {}}, {slot_lists = lists, a_tables = {}, b_tables = {}, templates = {}}) end "
        "s = scene(loading)";
    ASSERT_TRUE(script_run_string(L, code, "=test", 0)) << last_script_error();
    // Constructing the scene is enough to start the request; no load has been called.
    EXPECT_EQ(second.loader.service.started, 1);
    EXPECT_EQ(first.loader.service.started, 0);
    // Asks for one result, which stays on the stack for to_native. After the pop the scene remains
    // alive through the global `s`.
    ASSERT_TRUE(script_run_string(L, "return s", "=test", 1));
    auto* scene = static_cast<SetupScene*>(LuaBinding::to_native(L, &g_setup_scene_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->interactive_part()->second_context(), static_cast<SceneContext*>(&second));
    // Without a second context the scene context's loader serves the part.
    ASSERT_TRUE(script_run_string(L, "t = scene(nil)", "=test", 0)) << last_script_error();
    // The count rises from 0 to 1 by the second scene, while the first scene had left it alone.
    EXPECT_EQ(first.loader.service.started, 1);
    // The scenes point at contexts local to this test, so they are released and collected before
    // the contexts go. Lua frees an object with a finalizer in the cycle after the one that runs
    // it, hence two collections.
    ASSERT_TRUE(script_run_string(L, "s:release() t:release() s = nil t = nil collectgarbage() collectgarbage()", "=test", 0))
        << last_script_error();
    ScriptState::close(L);
}

// Drives the whole life of a scene from script code, with a nil registry and model, and then
// checks the error messages of the constructor.
TEST_F(SetupSceneTest, ScriptsMakeLoadUpdateAndReleaseAScene) {
    ScriptState::reset_for_tests();
    lua_State* L = ScriptState::create();
    ASSERT_NE(L, nullptr);
    ScriptState::bring_up(L);
    SetupGraph graph;
    // Level 1 makes object A and level 0 leaves object B out, which the script asserts after the
    // load.
    SetupGroup* g = group_with_parts(1, 0);
    // Gives a second slot an extra part besides slot 0.
    g->description(3)->extra_kind = 2;
    graph.add_group(g);
    graph.add_item(new_item(6, 0, 0, 0));
    LuaBinding::push_object(L, &g_scene_context_class.descriptor, static_cast<SceneContext*>(&context_));
    lua_setglobal(L, "ctx");
    LuaBinding::push_object(L, &g_scene_cell_grid_class.descriptor, static_cast<SceneCellGrid*>(&grid_));
    lua_setglobal(L, "grid");
    LuaBinding::push_object(L, &g_scene_listener_class.descriptor, static_cast<SceneListener*>(&listener_));
    lua_setglobal(L, "listener");
    LuaBinding::push_object(L, &g_setup_graph_class.descriptor, &graph);
    lua_setglobal(L, "graph");
    // The chunk ends with an update while nothing is loaded, which must leave the scene not
    // activated.
    const char* code =
        "local lists = {} for l = 1, 4 do local inner = {} "
        "for k = 1, 5 do inner[k] = {variant = 0, angle = 0, key_number = 100} end lists[l] = inner end "
        "s = SetupScene(ctx, nil, nil, grid, {{key = 6, name = 'banner'}}, {slots = {}, textures_a = {}, textures_b = {}}, "
        "{{'Left_1_a', 'Far_4_a'}}, {{}, {}, {}, {}}, {slot_lists = lists, a_tables = {}, b_tables = {}, templates = {}}) "
        "s:load(ctx, nil, nil, graph) "
        "assert(not s:loaded()) assert(s:name() == 'setup_scene_layers') "
        "assert(s:object_b() == nil and s:object_a() ~= nil) "
        "assert(s:first_part_object() ~= nil and s:eleventh_part_object() == nil) "
        "parts = s:part_objects() assert(parts.part_1 ~= nil and parts.part_2 ~= nil and parts.part_3 == nil) "
        "assert(not s.activated) s:update(ctx, listener)";
    ASSERT_TRUE(script_run_string(L, code, "=test", 0)) << last_script_error();
    EXPECT_EQ(context_.count_prefix("setup/group_banner"), 1u);
    // The parameter asks for the second name holding "_1_" and the list has one, so this name must
    // not be used. Parameter 3 is 0 and takes the first match.
    EXPECT_EQ(context_.count_prefix("textures/interactive/matching/set_left_1_a_obj"), 0u);  // int_params[0] is 1
    EXPECT_EQ(context_.count_prefix("textures/interactive/matching/set_far_4_a_obj"), 1u);  // int_params[3] is 0
    context_.load_all();
    // The first update builds and sets `activated`, and the second bakes, which accounts for the
    // single listener call. The main object is used before the release, which destroys it.
    const char* run_it = "assert(s:loaded()) s:update(ctx, listener) assert(s.activated) s:update(ctx, listener) "
                         "s.focusmodel = s:main_object() assert(s.focusmodel:loaded()) "
                         "s:release() s = nil collectgarbage()";
    ASSERT_TRUE(script_run_string(L, run_it, "=test", 0)) << last_script_error();
    EXPECT_EQ(listener_.calls, 1);
    EXPECT_TRUE(context_.live.empty());
    // Pairs of a faulty constructor call and a part of the message it must give. The calls reuse
    // the globals pushed above.
    const std::pair<const char*, const char*> bad[] = {
        {"SetupScene(graph, nil, nil, grid)", "SceneContext expected"},
        // Part tables are all given or all nil.
        {"SetupScene(ctx, nil, nil, grid, {}, {})", "table expected, got nil"},
        {"SetupScene(ctx, nil, nil, grid, {}, {}, {}, {}, {})", "slots: table expected"},
    };
    for (const auto& [code_text, error] : bad) {
        EXPECT_FALSE(script_run_string(L, code_text, "=test", 0)) << code_text;
        EXPECT_NE(last_script_error().find(error), std::string::npos) << last_script_error();
    }
    // The state closes while the graph, context, grid and listener that its globals point to still
    // exist.
    ScriptState::close(L);
}

}  // namespace
