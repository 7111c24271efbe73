// Highlight tint and part colours on real materials of the headless device, and the slot
// composite's load count over a scripted model loader.
#include "scene/objects/part_styles.h"

#include <gtest/gtest.h>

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
#include "render/render_model.h"
#include "scene/objects/object_types.h"
#include "scene/script/interactive_assets.h"
#include "script/binding/heap.h"
#include "tests/render/execution_fixture.h"

namespace {

using T = InteractiveObjectType;

// Deletes a subtree built directly (the workspace's tree walk is not involved here).
void delete_tree(InteractiveObject* o) {
    if (!o) return;
    for (PointerArray* list : {&o->children, &o->footprint_markers, &o->attachments})
        for (int32_t i = 0; i < list->count; ++i) delete_tree(static_cast<InteractiveObject*>(list->pointer(i)));
    o->model = nullptr;  // the tests own their models
    delete o;
}

class NamingLoader : public ModelLoader {
public:
    ModelInstance* load(const NameArg& name, void*, const uint8_t*, int32_t, uint8_t, bool) override {
        names.emplace_back(name.c_str());
        return nullptr;  // never arrives
    }
    std::vector<std::string> names;
};

class PartStyles : public ExecutionTest {
protected:
    void SetUp() override {
        ExecutionTest::SetUp();
        ShaderLibraryWriter w = test_library_writer();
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
        const uint32_t link_cb = w.add_constant_buffer(0x85, std::vector<uint8_t>(32, 0));
        ShaderLibraryWriter::Technique link;
        link.name = "link";
        link.passes = {{{0x1, 0}}};
        link.layouts = {{"Link", 4, link_cb, {{"LINK_VALUE", 0}, {"link_bands", 16}}}};
        link.groups = {{"surface", 0, {{"layer_texture", 0}}}};
        w.add_technique(link);
        ASSERT_GE(load_library(w), 0);
        material_system_init(device_);
    }
    void TearDown() override {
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
        EXPECT_TRUE(m->ensure_bound());
        return m;
    }
    static float param(const MaterialInstance* m, const char* name) {
        const MaterialInstance::ParamRef r = m->find_param(name);
        EXPECT_NE(r.param, nullptr) << name;
        if (!r.param) return -1.0f;
        float v;
        std::memcpy(&v, m->constant_blocks.items[r.block].block->data + r.param->byte_offset, 4);
        return v;
    }
    static void preset(MaterialInstance* m, const char* name, float v) { ASSERT_TRUE(m->set_float(name, v)); }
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
    EXPECT_EQ(pm->constants_changed, 0) << "uploaded after the write";
    EXPECT_TRUE(parent->model->has_tag(part_styles::kHighlightTag));
    EXPECT_EQ(parent->highlight_applied, 1);
    EXPECT_EQ(param(cm, "Highlight_Colour"), 9.0f) << "a child that is not highlightable keeps its look";
    EXPECT_FALSE(child->model->has_tag(part_styles::kHighlightTag));
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 0.0f}));

    part_styles::apply_highlight(parent, false, out, off);
    EXPECT_EQ(param(pm, "Highlight_Colour"), 0.0f);
    EXPECT_FALSE(parent->model->has_tag(part_styles::kHighlightTag));
    EXPECT_EQ(parent->highlight_applied, 0);
    delete_tree(parent);
}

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
    InteractiveObjectDesc& desc() { return *composite->slot_ref.current(); }
};

TEST_F(PartStyles, PartColoursByMaterialClassWithOneRecordEach) {
    CompositeFixture f;
    f.render_model.instance_stream.reserve(4, 4);
    InteractiveObjectDesc& d = f.desc();
    d.part_count = 2;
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
    const Case cases[] = {
        {0, 0, 0, 4, 1, 0, 0, true},   // nothing asked: 2 + 2 + 2 + 1 + 1 arrive at once
        {1, 0, 0, 4, 1, 2, 2, false},  // one panel pair awaited; kind 4 yet no side link (j starts at 1)
        {2, 1, 1, 4, 1, 7, 6, false},  // two pairs, one side link, the extra and the linked part
        {2, 0, 0, 3, 1, 4, 4, false},  // kind 3 has no side links
    };
    for (const Case& c : cases) {
        CompositeFixture f;
        InteractiveObjectDesc& d = f.desc();
        d.part_count = c.part_count;
        d.extra_kind = c.extra_kind;
        d.link_index = c.link_index;
        d.kind = c.kind;
        d.fitting_style = c.fitting_style;
        d.dirty[0] = 1;
        d.dirty[2] = 1;
        f.composite->begin_load(nullptr, nullptr, nullptr, nullptr, f.graph);
        EXPECT_EQ(f.loader.names.size(), c.requests) << c.part_count << "/" << c.kind;
        EXPECT_EQ(f.composite->load_state, c.state_after) << c.part_count << "/" << c.kind;
        EXPECT_EQ(d.dirty[0], 0);
        EXPECT_EQ(d.dirty[2] == 0, c.label_started) << "the label loads once every counted part is in";
        EXPECT_EQ(f.composite->hoverable, 1);
        // A running load ignores further starts.
        f.composite->begin_load(nullptr, nullptr, nullptr, nullptr, f.graph);
        EXPECT_EQ(f.loader.names.size(), c.requests);
    }
    // Unchanged: the eight parts count at once, nothing is requested.
    CompositeFixture f;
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
    d.param_d = 11;
    d.param_e = 22;
    const GroupSlotRef ref{5, group->descriptions};
    GroupRoot root(nullptr, nullptr, nullptr, nullptr, nullptr, graph, 0, nullptr, nullptr);
    ASSERT_NE(root.layer_textures[0], 0);
    for (T type : {T::kSlotLink, T::kSlotLinkB}) {
        SlotLink link(ObjectContext{}, type, ref, &root);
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
        EXPECT_EQ(only->resource_slots.items[slot].handle, root.layer_textures[0]);
        EXPECT_EQ(layered->resource_slots.items[layered->find_resource_slot("layer_texture")].handle, root.layer_textures[0]);
        EXPECT_NE(plain->resource_slots.items[plain->find_resource_slot("layer_texture")].handle, root.layer_textures[0]);
        link.model = nullptr;
    }
    root.clear();
    for (int32_t i = root.children.count - 1; i >= 0; --i) delete root.child_at(i);
    root.children.count = 0;
    graph_delete(graph);
}

}  // namespace
