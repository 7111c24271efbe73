// Highlight tint and part colours on real materials of the headless device, and the slot
// composite's load count over a scripted model loader.
#include "scene/objects/part_styles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "anim/model_instance.h"
#include "game/records/graphs/graph_heap.h"
#include "game/records/graphs/setup_graph.h"
#include "render/constant_blocks.h"
#include "render/material.h"
#include "render/model_loader.h"
#include "render/named_shader_constants.h"
#include "render/pose.h"
#include "render/render_model.h"
#include "render/resource_registry.h"
#include "scene/objects/object_types.h"
#include "scene/objects/setup_workspace.h"
#include "scene/script/interactive_assets.h"
#include "script/binding/heap.h"
#include "tests/render/execution_fixture.h"

namespace {

using T = InteractiveObjectType;

// Deletes a subtree built directly (the workspace's tree walk is not involved here).
void delete_tree(InteractiveObject* o) {
    // A null object is accepted, so the composite fixture can call this even if its composite was
    // not created.
    if (!o) return;
    for (PointerArray* list : {&o->children, &o->footprint_markers, &o->attachments})
        for (int32_t i = 0; i < list->count; ++i) delete_tree(static_cast<InteractiveObject*>(list->pointer(i)));
    o->model = nullptr;  // the tests own their models
    delete o;
}

// Keeps the names in request order with repeats, so names.size() counts the requests a load has
// made.
class NamingLoader : public ModelLoader {
public:
    ModelInstance* load(const NameArg& name, void*, const uint8_t*, int32_t, uint8_t, bool) override {
        names.emplace_back(name.c_str());
        return nullptr;  // never arrives
    }
    std::vector<std::string> names;
};

// Sets up the headless device, loads a small shader library with three techniques and starts the
// material system. The teardown runs the other way round: materials first, then the material
// system, then the device of the base class.
class PartStyles : public ExecutionTest {
protected:
    void SetUp() override {
        ExecutionTest::SetUp();
        ShaderLibraryWriter w = test_library_writer();
        // 64 zero bytes hold every parameter below, the last one starting at 48 and ending at 64.
        // A parameter nobody has written reads as 0, which is why tests preset other values when
        // they must tell untouched from cleared.
        const uint32_t cb = w.add_constant_buffer(0x85, std::vector<uint8_t>(64, 0));
        ShaderLibraryWriter::Technique t;
        t.name = "part";
        t.passes = {{{0x1, 0}}};
        // Names in another case than the program's constants: the lookup ignores case. The
        // neighbour at offset 4 shows that a one-component parameter takes one float.
        t.layouts = {{"Material", 4, cb,
                      {{"Highlight_Colour", 0}, {"neighbour", 4}, {"PART_COLOUR", 16}, {"item_colour_0", 32},
                       {"item_colour_2", 48}}}};
        w.add_technique(t);
        // These defaults are zero as well. The slot link test relies on that when it expects
        // LINK_VALUE to be 0 on a material that takes only the texture.
        const uint32_t link_cb = w.add_constant_buffer(0x85, std::vector<uint8_t>(32, 0));
        ShaderLibraryWriter::Technique link;
        link.name = "link";
        link.passes = {{{0x1, 0}}};
        link.layouts = {{"Link", 4, link_cb, {{"LINK_VALUE", 0}, {"link_bands", 16}}}};
        link.groups = {{"surface", 0, {{"layer_texture", 0}}}};
        w.add_technique(link);
        ShaderLibraryWriter::Technique ground;
        ground.name = "ground";
        ground.passes = {{{0x1, 0}}};
        ground.groups = {{"ground", 0, {{"style_texture_a", 0}, {"style_texture_b", 1}, {"detail_map", 2}}}};
        w.add_technique(ground);
        // The library has to be loaded before any material is made, because material() looks up
        // its technique by name and binds it at once.
        ASSERT_GE(load_library(w), 0);
        material_system_init(device_);
    }
    void TearDown() override {
        // The materials were built with placement new on the engine heap, so each needs its
        // release, an explicit destructor call and a free on that heap. A plain delete would not
        // match the allocation.
        for (MaterialInstance* m : made_) {
            m->release();
            m->~MaterialInstance();
            engine_heap().free(m);
        }
        made_.clear();
        material_system_shutdown(device_);
        ExecutionTest::TearDown();
    }
    MaterialInstance* material(const char* name, const char* technique = "part") {
        void* p = engine_heap().allocate(sizeof(MaterialInstance), 16);
        auto* m = new (p) MaterialInstance(nullptr, NameArg(technique), NameArg(name), false);
        made_.push_back(m);
        // Binding happens here because find_param, set_float and the slot lookups of the tests
        // work on the bound technique.
        EXPECT_TRUE(m->ensure_bound());
        return m;
    }
    // Reads the first component only, straight from the block's bytes at the parameter's offset;
    // memcpy avoids reading a float through a byte pointer. A missing parameter fails the test and
    // yields -1 instead of following a null pointer.
    static float param(const MaterialInstance* m, const char* name) {
        const MaterialInstance::ParamRef r = m->find_param(name);
        EXPECT_NE(r.param, nullptr) << name;
        if (!r.param) return -1.0f;
        float v;
        std::memcpy(&v, m->constant_blocks.items[r.block].block->data + r.param->byte_offset, 4);
        return v;
    }
    // ASSERT_TRUE returns from the function it stands in, so the helper must be void. A failure
    // ends the helper and marks the test as failed, but the calling test runs on.
    static void preset(MaterialInstance* m, const char* name, float v) { ASSERT_TRUE(m->set_float(name, v)); }
    // The models stay alive until the fixture object is destroyed. Objects only borrow them, so
    // they have to let go of the pointer before they are deleted.
    ModelInstance* model_with(std::initializer_list<MaterialInstance*> materials) {
        models_.emplace_back(new ModelInstance());
        for (MaterialInstance* m : materials) models_.back()->materials.push_back({nullptr, m});
        models_.back()->materials.push_back({nullptr, nullptr});  // empty entries are skipped
        return models_.back().get();
    }

    std::vector<MaterialInstance*> made_;
    std::vector<std::unique_ptr<ModelInstance>> models_;
};

TEST_F(PartStyles, HighlightTintsHighlightableModelsOnly) {
    auto* parent = new PlainObject(ObjectContext{}, T::kPlainPart);
    auto* child = new PlainObject(ObjectContext{}, T::kPlainPart);
    auto* bare = new PlainObject(ObjectContext{}, T::kPlainPart);  // no model: skipped, children walked
    parent->attach_child(bare);
    bare->attach_child(child);
    MaterialInstance* pm = material("part_shell");
    MaterialInstance* cm = material("part_trim");
    parent->model = model_with({pm});
    child->model = model_with({cm});
    child->highlightable = 0;
    // 9 and 7 occur in none of the colours used below, so a value that was left alone cannot be
    // mistaken for one that was written, not even for a written 0.
    for (MaterialInstance* m : {pm, cm}) {
        preset(m, "Highlight_Colour", 9.0f);
        preset(m, "neighbour", 7.0f);
    }

    // Off on a never-highlighted object writes nothing and leaves colour_out alone.
    float out[4] = {-1, -1, -1, -1};
    const float off[4] = {0, 0, 0, 0};
    part_styles::apply_highlight(parent, false, out, off);
    EXPECT_EQ(param(pm, "Highlight_Colour"), 9.0f);
    EXPECT_EQ(out[0], 0.0f) << "the colour is copied also when switching off";

    const float hover[4] = {0.25f, 0.5f, 0.75f, 0.0f};
    part_styles::apply_highlight(parent, true, out, hover);
    EXPECT_EQ(param(pm, "Highlight_Colour"), 0.25f);
    EXPECT_EQ(param(pm, "neighbour"), 7.0f) << "one component written, not four";
    // The cleared flag shows that the new constants were passed on during the call and are not
    // left for a later step.
    EXPECT_EQ(pm->constants_changed, 0) << "uploaded after the write";
    EXPECT_TRUE(parent->model->has_tag(part_styles::kHighlightTag));
    EXPECT_EQ(parent->highlight_applied, 1);
    EXPECT_EQ(param(cm, "Highlight_Colour"), 9.0f) << "a child that is not highlightable keeps its look";
    EXPECT_FALSE(child->model->has_tag(part_styles::kHighlightTag));
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 0.0f}));

    // The same call wrote nothing at the start, when no highlight was applied. Now
    // highlight_applied is 1, so the zero colour reaches the constant, and the tag and the flag
    // are taken back.
    part_styles::apply_highlight(parent, false, out, off);
    EXPECT_EQ(param(pm, "Highlight_Colour"), 0.0f);
    EXPECT_FALSE(parent->model->has_tag(part_styles::kHighlightTag));
    EXPECT_EQ(parent->highlight_applied, 0);
    delete_tree(parent);
}

// A composite over one group with its own loader. The members are declared before the composite
// because it is built from their addresses; the destructor deletes the composite first and the
// graph after it, while the other members still exist.
struct CompositeFixture {
    SetupGraph* graph = graph_new<SetupGraph>();
    InteractiveAssets assets;
    RenderModel render_model{RenderModelDesc{}};
    NamingLoader loader;
    SlotComposite* composite = nullptr;

    CompositeFixture() {
        SetupGroup* group = graph_new<SetupGroup>();
        EXPECT_TRUE(graph->add_group(group));
        composite = new SlotComposite(&assets, &loader, nullptr, nullptr, &render_model, graph, 0, 0, nullptr);
    }
    ~CompositeFixture() {
        delete_tree(composite);
        graph_delete(graph);
    }
    // Returns the live description and not a copy, so a test can change it between building the
    // composite and starting a load.
    InteractiveObjectDesc& desc() { return *composite->slot_ref.current(); }
};

TEST_F(PartStyles, PartColoursByMaterialClassWithOneRecordEach) {
    CompositeFixture f;
    // Room for four records, exactly the number of materials in the model. The first arrival fills
    // it, and the second half of the test needs it full.
    f.render_model.instance_stream.reserve(4, 4);
    InteractiveObjectDesc& d = f.desc();
    d.part_count = 2;
    // Each set starts with a different colour, so the result tells which set a material used. The
    // 51 of the third set would read as 0.2, a value that no expected result contains.
    const uint8_t firsts[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 51}, {0, 0, 255}};
    for (int s = 0; s < 4; ++s) std::memcpy(d.colour_sets[s][0], firsts[s], 3);
    MaterialInstance* shell = material("part_shell");
    MaterialInstance* trim = material("part_trim");
    MaterialInstance* other = material("part_shell_b");  // not an exact class name: class 3
    MaterialInstance* unlit = material("glass_unlit_1");
    preset(unlit, "PART_COLOUR", 5.0f);
    ModelInstance* m = model_with({shell, trim, other, unlit});

    f.composite->panels[1]->set_model(m);  // the composite styles what arrives
    EXPECT_EQ(param(shell, "PART_COLOUR"), 1.0f);
    EXPECT_EQ(param(trim, "PART_COLOUR"), 0.0f);
    EXPECT_EQ(param(other, "PART_COLOUR"), 0.0f);
    EXPECT_FLOAT_EQ(param(shell, "item_colour_0"), 48.0f / 255.0f);
    EXPECT_EQ(param(shell, "item_colour_2"), 1.0f);
    EXPECT_EQ(param(unlit, "PART_COLOUR"), 5.0f) << "the unlit material takes no parameter";
    // The index on a material counts from 1, and 0 means it has no record. The stream counts from
    // 0, so the trim material with index 2 is found as matrix 1 below.
    EXPECT_EQ(shell->instance_index, 1);
    EXPECT_EQ(trim->instance_index, 2);
    EXPECT_EQ(other->instance_index, 3);
    EXPECT_EQ(unlit->instance_index, 4);

    const InstanceArea& area = f.render_model.instance_stream.parameters;
    const int half = f.render_model.instance_stream.current;
    ASSERT_EQ(area.count(half), 4u);
    const float b = 48.0f / 255.0f;
    // Columns A, B, (0, 1, 0, 0), C, stored row by row.
    const float trim_rows[16] = {0, b, 0, 1, 1, b, 1, 1, 0, b, 0, 1, 1, 1, 0, 1};
    const float other_rows[16] = {0, b, 0, 1, 0, b, 1, 1, 1, b, 0, 1, 1, 1, 0, 1};
    const float unlit_rows[16] = {0.5f, 0, 0, 1, 0.5f, 1, 0, 1, 0.5f, 0, 1, 1, 1, 0, 0, 1};
    for (int k = 0; k < 16; ++k) {
        EXPECT_FLOAT_EQ(area.matrix(half, 1)[k], trim_rows[k]) << k;
        EXPECT_FLOAT_EQ(area.matrix(half, 2)[k], other_rows[k]) << k;
        EXPECT_FLOAT_EQ(area.matrix(half, 3)[k], unlit_rows[k]) << k;
    }

    // A full buffer writes no record; without parts every class takes the default colour.
    d.part_count = 0;
    f.composite->panels[1]->set_model(m);
    // The unlit material is left out because it takes no colour parameter. For the other three,
    // 112 / 255 shows that the parameter is still written when no record can be.
    for (MaterialInstance* x : {shell, trim, other}) {
        EXPECT_EQ(x->instance_index, 0);
        EXPECT_FLOAT_EQ(param(x, "PART_COLOUR"), 112.0f / 255.0f);
    }
    EXPECT_EQ(area.count(half), 4u);
}

TEST_F(PartStyles, CompositeCountsEightPartsThenStartsItsLabel) {
    struct Case {
        int32_t part_count, extra_kind, link_index, kind, fitting_style;
        size_t requests;
        int32_t state_after;  // load_state once load_parts has run
        bool label_started;
    };
    // load_state holds what is still awaited. In the second row six of the eight parts count at
    // once and 2 remain. It need not equal the number of requests: the third row makes seven but
    // waits at 6.
    const Case cases[] = {
        {0, 0, 0, 4, 1, 0, 0, true},   // nothing asked: 2 + 2 + 2 + 1 + 1 arrive at once
        {1, 0, 0, 4, 1, 2, 2, false},  // one panel pair awaited; kind 4 yet no side link (j starts at 1)
        {2, 1, 1, 4, 1, 7, 6, false},  // two pairs, one side link, the extra and the linked part
        {2, 0, 0, 3, 1, 4, 4, false},  // kind 3 has no side links
    };
    for (const Case& c : cases) {
        // A new composite for each row, so that no request or running load is carried over from
        // the row before.
        CompositeFixture f;
        InteractiveObjectDesc& d = f.desc();
        d.part_count = c.part_count;
        d.extra_kind = c.extra_kind;
        d.link_index = c.link_index;
        d.kind = c.kind;
        d.fitting_style = c.fitting_style;
        // begin_load takes back dirty[0] itself, while dirty[2] stays set until the label starts.
        // That flag is how the test sees the label, which adds no name to the loader here.
        d.dirty[0] = 1;
        d.dirty[2] = 1;
        f.composite->begin_load(nullptr, nullptr, nullptr, nullptr, f.graph);
        EXPECT_EQ(f.loader.names.size(), c.requests) << c.part_count << "/" << c.kind;
        EXPECT_EQ(f.composite->load_state, c.state_after) << c.part_count << "/" << c.kind;
        EXPECT_EQ(d.dirty[0], 0);
        EXPECT_EQ(d.dirty[2] == 0, c.label_started) << "the label loads once every counted part is in";
        // The composite can be hovered as soon as the load has begun, also in the rows where parts
        // are still awaited.
        EXPECT_EQ(f.composite->hoverable, 1);
        // A running load ignores further starts.
        f.composite->begin_load(nullptr, nullptr, nullptr, nullptr, f.graph);
        EXPECT_EQ(f.loader.names.size(), c.requests);
    }
    // Unchanged: the eight parts count at once, nothing is requested.
    CompositeFixture f;
    // Only dirty[2] is set and dirty[0] is left alone, so the parts need no new load and the
    // label's start is the one visible effect.
    f.desc().dirty[2] = 1;
    f.desc().mode = 1;
    f.composite->begin_load(nullptr, nullptr, nullptr, nullptr, f.graph);
    EXPECT_TRUE(f.loader.names.empty());
    EXPECT_EQ(f.composite->load_state, 0);
    EXPECT_EQ(f.desc().dirty[2], 0);
}

TEST_F(PartStyles, SlotLinksWriteTheirOwnValueAndBindTheFirstLayer) {
    SetupGraph* graph = graph_new<SetupGraph>();
    SetupGroup* group = graph_new<SetupGroup>();
    ASSERT_TRUE(graph->add_group(group));
    InteractiveObjectDesc& d = *group->descriptions[5];
    // Two different values show which field each link type reads: kSlotLink must write 11 from
    // param_d, and kSlotLinkB must write 22 from param_e.
    d.param_d = 11;
    d.param_e = 22;
    const GroupSlotRef ref{5, group->descriptions};
    GroupRoot root(nullptr, nullptr, nullptr, nullptr, nullptr, graph, 0, nullptr, nullptr);
    // The layer texture has to be a real handle. With 0 here, an empty slot would look the same as
    // a bound one, and the comparisons below would prove nothing.
    ASSERT_NE(root.layer_textures[0], 0);
    for (T type : {T::kSlotLink, T::kSlotLinkB}) {
        SlotLink link(ObjectContext{}, type, ref, &root);
        // The three names cover the three outcomes: the first material gets the values and the
        // texture, the second gets the texture alone, and the third must not get the texture.
        MaterialInstance* layered = material("rail_layered", "link");
        MaterialInstance* only = material("rail_layer_only", "link");
        MaterialInstance* plain = material("rail", "link");
        link.on_model_loaded(model_with({layered, only, plain}));
        const float want = type == T::kSlotLink ? 11.0f : 22.0f;
        EXPECT_EQ(param(layered, "LINK_VALUE"), want);
        EXPECT_EQ(param(layered, "link_bands"), 4.0f);
        EXPECT_EQ(param(only, "LINK_VALUE"), 0.0f) << "text B binds the texture only";
        const int32_t slot = only->find_resource_slot("layer_texture");
        ASSERT_GE(slot, 0);
        EXPECT_EQ(only->resource_slots.items[slot].handle.value, root.layer_textures[0]);
        EXPECT_EQ(layered->resource_slots.items[layered->find_resource_slot("layer_texture")].handle.value, root.layer_textures[0]);
        EXPECT_NE(plain->resource_slots.items[plain->find_resource_slot("layer_texture")].handle.value, root.layer_textures[0]);
        // The link is destroyed at the end of each round while its model belongs to the fixture,
        // so the pointer is cleared first.
        link.model = nullptr;
    }
    // The root lives on the stack, so delete_tree, which deletes the object it is given, cannot be
    // used. The root is cleared, its children are deleted by hand, and the list is emptied before
    // the root's own destructor runs.
    root.clear();
    for (int32_t i = root.children.count - 1; i >= 0; --i) delete root.child_at(i);
    root.children.count = 0;
    graph_delete(graph);
}

// The texture a material holds in its slot of that name (null without one).
const MaterialTexture* slot_texture(const MaterialInstance* m, const char* slot) {
    // A slot that is missing and a slot that is empty both give null, so a null result alone does
    // not prove that the material has the slot.
    const int32_t i = m->find_resource_slot(slot);
    return i < 0 ? nullptr : m->resource_slots.items[i].texture;
}
TextureHandle slot_handle(const MaterialInstance* m, const char* slot) {
    const int32_t i = m->find_resource_slot(slot);
    return i < 0 ? kNoTexture : m->resource_slots.items[i].handle;
}

struct PoseFree {
    void operator()(Pose* p) const { Pose::free(p); }
};

// Joint j at (j, 0, -j).
std::unique_ptr<Pose, PoseFree> marker_pose(std::vector<const char*> names) {
    names.push_back(nullptr);
    std::unique_ptr<Pose, PoseFree> p(
        Pose::create(NameArg("ground"), static_cast<int32_t>(names.size() - 1), names.data(), nullptr, nullptr, false));
    // Only x and z are set, so all joints lie at height 0. The x value gives the joint's number,
    // which the outline check below uses.
    for (int32_t j = 0; j < p->joint_count; ++j) {
        p->local_matrix(j)[12] = static_cast<float>(j);
        p->local_matrix(j)[14] = -static_cast<float>(j);
    }
    p->world_dirty = 1;
    return p;
}

// A style record of the asset context: one named slot and two texture lists, all from the
// registry by name.
StyleRecord* add_style(InteractiveAssets& assets, ResourceRegistry& registry, const char* detail,
                       std::initializer_list<const char*> list_a, std::initializer_list<const char*> list_b) {
    // The heap returns raw memory, so init() has to run before the first push into the record's
    // lists.
    auto* r = static_cast<StyleRecord*>(engine_heap().allocate(sizeof(StyleRecord)));
    r->init();
    NameHandle* slot = nullptr;
    name_handle_from_text(NameArg("detail_map"), &slot);
    r->slot_names.push(slot);
    // Slot names and slot textures are parallel lists: entry i of one belongs to entry i of the
    // other, so both are pushed together.
    r->slot_textures.push(StyleTexture::acquire(&registry, detail));
    for (const char* n : list_a) r->texture_list_a.push(StyleTexture::acquire(&registry, n));
    for (const char* n : list_b) r->texture_list_b.push(StyleTexture::acquire(&registry, n));
    assets.style_table.push(r);
    return r;
}

TEST_F(PartStyles, GroundStyleBindsTheChosenTexturesAndSetsTheGroundConstants) {
    // The registry stands outside the inner block, so the assets are destroyed while it still
    // exists. Their textures go back to it then, and the count can be read afterwards.
    ResourceRegistry registry(nullptr);
    {
        InteractiveAssets assets;
        StyleRecord* first = add_style(assets, registry, "detail_0", {"a0"}, {"b0"});
        StyleRecord* second = add_style(assets, registry, "detail_1", {"a0", "a1"}, {"b0", "b1", "b2"});
        SetupGraph* graph = graph_new<SetupGraph>();
        // Two pairs placed one after the other in the graph's preset values. The byte in option_c
        // picks the row: 1 gives (0.5, 2).
        const float pairs[2][2] = {{3.0f, 4.0f}, {0.5f, 2.0f}};
        std::memcpy(&graph->preset[0], pairs, sizeof pairs);
        alignas(16) float tiling[4] = {-1, -1, -1, -1};
        alignas(16) float extent[4] = {};
        // The table is given the addresses of these local arrays, so remove_all must run before
        // they go out of scope. The order of the two calls also decides the indices used below:
        // tiling is entry 0 and extent entry 1.
        ASSERT_TRUE(g_named_shader_constants.add("ground_style_tiling_constant", reinterpret_cast<uint8_t*>(tiling), 0));
        ASSERT_TRUE(g_named_shader_constants.add("ground_style_extent_constants", reinterpret_cast<uint8_t*>(extent), 0));
        auto pose = marker_pose({"base", "ground_outline_corner_0", "ground_outline_corner_1", "ground_outline_corner_3"});
        ZoneObject zone(ObjectContext{&assets, nullptr, nullptr, nullptr, nullptr, graph});

        struct Case {
            uint8_t record, list_a, list_b;  // style bytes 7, 6 and 8
            const StyleRecord* style;        // the record whose textures bind (null: none)
            int32_t want_a, want_b;          // list entries bound (-1: none)
            bool tiling_set;
        };
        // First row: record 1 is the second style, list entries 1 and 2 are a1 and b2, and pair 1
        // is used. Second row: record 0 exists, so its detail texture binds although both list
        // bytes are too large. Third row: there is no record 5, yet pair 0 is still written, so
        // the tiling does not depend on the record.
        const Case cases[] = {
            {1, 1, 2, second, 1, 2, true},
            {0, 7, 9, first, -1, -1, false},  // bytes past the lists and the pair table bind nothing
            {5, 0, 0, nullptr, -1, -1, true}, // no such record: no texture at all
        };
        for (const Case& c : cases) {
            graph->option_d = c.record;
            graph->option_c = c.list_a;
            graph->option_e = c.list_b;
            // The values and the change flags are reset in each round. Otherwise a write from the
            // round before would pass for one of this round, and the second row could not show
            // that the tiling is left alone.
            std::fill(tiling, tiling + 4, -1.0f);
            for (ChangedShaderConstant& e : g_named_shader_constants.changed) e.changed = 0;
            MaterialInstance* styled = material("field_styled", "ground");
            MaterialInstance* plain = material("field_styled_not", "ground");  // the suffix must end the name
            ModelInstance* m = model_with({styled, plain});
            m->pose = pose.get();
            zone.on_model_loaded(m);

            EXPECT_EQ(zone.model, m);
            EXPECT_EQ(slot_texture(styled, "detail_map"), c.style ? c.style->slot_texture(0) : nullptr);
            EXPECT_EQ(slot_texture(styled, "style_texture_a"),
                      c.want_a < 0 ? nullptr : c.style->texture_list_a.as<StyleTexture*>(c.want_a));
            EXPECT_EQ(slot_texture(styled, "style_texture_b"),
                      c.want_b < 0 ? nullptr : c.style->texture_list_b.as<StyleTexture*>(c.want_b));
            for (const char* slot : {"detail_map", "style_texture_a", "style_texture_b"})
                EXPECT_EQ(slot_texture(plain, slot), nullptr) << slot;
            if (c.tiling_set) {
                EXPECT_EQ(std::vector<float>(tiling, tiling + 2), std::vector<float>(pairs[c.list_a], pairs[c.list_a] + 2))
                    << "style byte 6 picks the pair";
            } else {
                EXPECT_EQ(tiling[0], -1.0f) << "a pair index past the table leaves the constant";
            }
            // The extent is the same in all three rows because the pose is: it does not depend on
            // the style bytes.
            EXPECT_EQ(std::vector<float>(extent, extent + 2), (std::vector<float>{-79.0f, 79.0f}));
            EXPECT_EQ(g_named_shader_constants.changed[0].changed, c.tiling_set ? 1 : 0);
            EXPECT_EQ(g_named_shader_constants.changed[1].changed, 1);
            // The outline: one marker per numbered point up to the first gap, the earlier
            // model's outline replaced.
            ASSERT_EQ(zone.footprint_markers.count, 2);
            auto* second_point = static_cast<InteractiveObject*>(zone.footprint_markers.pointer(1));
            // The point numbered 1 is joint 2, since the base joint comes first, so its x is 2.
            EXPECT_EQ(second_point->local_transform.m[0][3], 2.0f);
            EXPECT_EQ(second_point->parent, &zone);
            zone.model = nullptr;
        }
        // The zone is on the stack and its outline markers are on the heap, so they are released
        // by hand before the zone goes out of scope.
        drop_marker_objects(zone.footprint_markers);
        g_named_shader_constants.remove_all();
        graph_delete(graph);
        // Counted by name: detail_0, detail_1, a0, a1, b0, b1 and b2 make seven. Both styles ask
        // for a0 and b0, and each of these is still one entry.
        EXPECT_EQ(registry.named_resources().count, 7) << "one registry entry per texture name";
    }
    EXPECT_EQ(registry.named_resources().count, 0) << "releasing the assets gives every texture back";
}

TEST_F(PartStyles, LayerTexturesBindByTheRoleOfThePartThatArrived) {
    SetupGraph* graph = graph_new<SetupGraph>();
    ASSERT_TRUE(graph->add_group(graph_new<SetupGroup>()));
    GroupRoot root(nullptr, nullptr, nullptr, nullptr, nullptr, graph, 0, nullptr, nullptr);
    // All handles must be non-zero, because the loop below uses 0 to mean that a material was
    // given no texture.
    for (uint16_t t : root.layer_textures) ASSERT_NE(t, 0);
    const char* names[4] = {"rim_badge", "rim_emblem", "top_crest", "plain"};
    // Entry k of layer belongs to names[k]. For the handle, {2, 2, -1, -1} says that rim_badge and
    // rim_emblem take layer texture 2 and that top_crest and plain keep an empty slot.
    struct Case {
        InteractiveObject* part;
        int32_t layer[4];  // layer texture each material takes (-1: none)
    };
    const Case cases[] = {
        {root.parts[1], {1, 1, 1, 1}},    // third-role part: every material
        {root.handles[0], {2, 2, -1, -1}}, // a handle: the two handle texts
        {root.parts[3], {-1, -1, 3, -1}},  // fourth-role part: the top text
        {root.parts[2], {-1, -1, -1, -1}}, // second-role part: tags only
    };
    for (const Case& c : cases) {
        MaterialInstance* ms[4];
        // New materials for each part, so their slots start empty and a texture bound in an
        // earlier round cannot be counted again. The link technique is used because it has the
        // layer_texture slot.
        for (int k = 0; k < 4; ++k) ms[k] = material(names[k], "link");
        c.part->model = model_with({ms[0], ms[1], ms[2], ms[3]});
        // The model was assigned directly, which does not inform the root, so the notice is sent
        // by hand. The root then picks the layer by the part it is given.
        root.child_model_changed(c.part);
        for (int k = 0; k < 4; ++k) {
            const TextureHandle want = TextureHandle(c.layer[k] < 0 ? uint16_t{0} : root.layer_textures[c.layer[k]]);
            EXPECT_EQ(slot_handle(ms[k], "layer_texture"), want) << names[k] << " under type " << static_cast<int>(c.part->type);
        }
        c.part->model = nullptr;
    }
    root.clear();
    for (int32_t i = root.children.count - 1; i >= 0; --i) delete root.child_at(i);
    root.children.count = 0;
    graph_delete(graph);
}

TEST_F(PartStyles, WorkspaceRenewsPanelColoursEveryUpdate) {
    RenderModel render_model{RenderModelDesc{}};
    render_model.instance_stream.reserve(0, 8);
    SetupWorkspace::Services services;
    services.model_context = &render_model;
    SetupWorkspace ws(services);
    alignas(16) float axis[4] = {};
    ASSERT_TRUE(g_named_shader_constants.add("group_origin_vector", reinterpret_cast<uint8_t*>(axis), 0));
    SetupGraph* source = graph_new<SetupGraph>();
    ASSERT_TRUE(source->add_group(graph_new<SetupGroup>()));
    ws.load_graph(*source, nullptr);
    // The source graph is deleted straight after loading and the updates below still run, so the
    // workspace must work on a graph of its own.
    graph_delete(source);
    EXPECT_EQ(std::vector<float>(axis, axis + 4), (std::vector<float>{0, 0, 1, 0})) << "loading sets the z axis";
    // The table still holds the address of axis. It is emptied as soon as the value has been
    // checked, so nothing stays registered for later tests.
    g_named_shader_constants.remove_all();

    const float pointer[4] = {};
    ws.update(pointer, 0.0f);  // the first load clears the panels a slot without parts does not show
    SlotComposite* composite = nullptr;
    // Takes the composite of the first slot holder under a group root. Both loops stop once one is
    // found, and the type is checked before the cast, which would be wrong for any other kind of
    // child.
    for (int32_t i = 0; i < ws.root_count() && !composite; ++i) {
        InteractiveObject* root = ws.root_at(i);
        if (root->type != T::kGroupRoot) continue;
        for (int32_t k = 0; k < root->children.count && !composite; ++k)
            if (root->child_at(k)->type == T::kSlotHolder) composite = static_cast<SlotHolder*>(root->child_at(k))->composite;
    }
    ASSERT_NE(composite, nullptr);
    MaterialInstance* shell = material("part_shell");
    // Assigned directly and not through set_model, which would already style the model on arrival.
    // The records counted below therefore come from the updates alone.
    composite->panels[2]->model = model_with({shell});
    const InstanceArea& area = render_model.instance_stream.parameters;
    const int half = render_model.instance_stream.current;
    // Records from before may already be in the stream, so the test counts from here. With 0
    // before, the first update gives the material index 1 and the second gives it index 2.
    const uint32_t before = area.count(half);
    for (uint32_t n = 1; n <= 2; ++n) {
        ws.update(pointer, 0.0f);
        EXPECT_EQ(area.count(half), before + n);
        EXPECT_EQ(shell->instance_index, static_cast<int32_t>(before + n)) << "a new record each update";
    }
    // The workspace is destroyed at the end of the test and the model belongs to the fixture, so
    // the panel lets go of it first.
    composite->panels[2]->model = nullptr;
    // This is a global and would keep its value into the next test, so it is put back to 0.
    g_interactive_rebuild_stage = 0;
}

}  // namespace
