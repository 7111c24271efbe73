// Arriving models over named marker joints: the group root's part requests, footprint, anchors
// and handles; the slot holder's marker and footprint; placed items' connection points and
// colour parameters; the zone's outline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "anim/model_instance.h"
#include "game/bindings/setup_item.h"
#include "game/records/graphs/graph_heap.h"
#include "game/records/graphs/setup_graph.h"
#include "render/model_loader.h"
#include "render/pose.h"
#include "scene/objects/object_types.h"
#include "scene/objects/record_accessors.h"
#include "scene/script/interactive_assets.h"

namespace {

using T = InteractiveObjectType;

// Poses are created by Pose::create and handed back through Pose::free, so the unique_ptr needs
// its own deleter instead of a plain delete.
struct PoseFree {
    void operator()(Pose* p) const { Pose::free(p); }
};

// Joint j sits at (j, 2j, -j).
std::unique_ptr<Pose, PoseFree> marker_pose(std::vector<const char*> names) {
    // The name list ends with a null entry that is not counted: five names give six entries and a
    // joint count of 5. The vector is taken by value, so the push does not reach the caller.
    names.push_back(nullptr);
    std::unique_ptr<Pose, PoseFree> p(
        Pose::create(NameArg("model"), static_cast<int32_t>(names.size() - 1), names.data(), nullptr, nullptr, false));
    // The local matrices are flat arrays with the translation in elements 12 to 14. A position in
    // a test therefore tells which joint it came from: (3, 6, -3) can only be joint 3.
    for (int32_t j = 0; j < p->joint_count; ++j) {
        p->local_matrix(j)[12] = static_cast<float>(j);
        p->local_matrix(j)[13] = 2.0f * static_cast<float>(j);
        p->local_matrix(j)[14] = -static_cast<float>(j);
    }
    // The local matrices were written directly, so the pose has to be told that its world matrices
    // are stale.
    p->world_dirty = 1;
    return p;
}

// Records every request; no model ever arrives through it. The test models have no owner, so
// objects never destroy them: the tests free them.
class RecordingLoader : public ModelLoader {
public:
    // The null return means nothing arrives during the call, so a test delivers models itself
    // through set_model, on_model_loaded or a direct assignment. Names are kept in request order
    // with repeats, so their number is the number of requests.
    ModelInstance* load(const NameArg& name, void*, const uint8_t*, int32_t, uint8_t, bool) override {
        names.emplace_back(name.c_str());
        return nullptr;
    }
    std::vector<std::string> names;
};

// Frees the three lists depth first and then the object itself. An object may stand in only one of
// these lists, since a second entry would delete it twice. The object must be on the heap.
void delete_tree(InteractiveObject* o) {
    for (PointerArray* list : {&o->children, &o->footprint_markers, &o->attachments})
        for (int32_t i = 0; i < list->count; ++i) delete_tree(static_cast<InteractiveObject*>(list->pointer(i)));
    // Clearing the pointer first keeps the destructor away from a model that the test owns.
    o->model = nullptr;
    delete o;
}

// Object transforms keep the translation in the fourth column, m[row][3], unlike the flat pose
// matrices, which have it in elements 12 to 14.
std::vector<float> position(const InteractiveObject* o) {
    return {o->local_transform.m[0][3], o->local_transform.m[1][3], o->local_transform.m[2][3]};
}

// Owns the models of one test. Each is allocated separately, so a returned pointer stays valid
// when the vector grows. The pose is only lent and may be shared by several models; the tests
// declare it before this object, so it outlives them.
struct Models {
    std::vector<std::unique_ptr<ModelInstance>> owned;
    ModelInstance* with(Pose* pose) {
        owned.emplace_back(new ModelInstance());
        owned.back()->pose = pose;
        return owned.back().get();
    }
};

TEST(ObjectModels, GroupRootRequestsPartsAndPlacesFootprintAnchorsAndHandles) {
    SetupGraph* graph = graph_new<SetupGraph>();
    SetupGroup* group = graph_new<SetupGroup>();
    ASSERT_TRUE(graph->add_group(group));
    group->choice_a = 1;
    group->level_a = 2;  // handle A: the second variant
    group->level_b = 3;  // handle B: no anchor B in the model
    RecordingLoader loader;
    auto* root = new GroupRoot(nullptr, &loader, nullptr, nullptr, nullptr, graph, 0, nullptr, nullptr);

    root->load_parts();
    // The expected names are built from the same value that was put in choice_a, so the test
    // follows the name table instead of repeating one of its texts.
    const std::string kind = group_name_a(1);
    EXPECT_EQ(loader.names, (std::vector<std::string>{"models/interactive/group_set/" + kind + "_base", "models/interactive/group_set/" + kind + "_top",
                                                      "models/interactive/group_set/part_frame", "models/interactive/group_set/part_panel"}));

    // The joint order fixes the expected positions: footprint 0 is joint 1, anchor A joint 2 and
    // footprint 1 joint 3. Number 2 is left out, so the mark numbered 3 at joint 4 is not reached.
    auto pose = marker_pose({"root", "group_footprint_mark_0", "x_group_root_fitting_anchor_a_pt", "group_footprint_mark_1", "group_footprint_mark_3"});
    Models models;
    loader.names.clear();
    // This arrival makes the root build its footprint, anchors and handles within the call. The
    // names were cleared just before, so what the loader holds afterwards are the handle requests
    // alone.
    root->parts[0]->set_model(models.with(pose.get()));
    ASSERT_EQ(root->footprint_markers.count, 2) << "the running counter stops at the first gap";
    auto* m0 = static_cast<InteractiveObject*>(root->footprint_markers.pointer(0));
    auto* m1 = static_cast<InteractiveObject*>(root->footprint_markers.pointer(1));
    EXPECT_EQ(position(m0), (std::vector<float>{1, 2, -1}));
    EXPECT_EQ(position(m1), (std::vector<float>{3, 6, -3}));
    EXPECT_EQ(m0->parent, root);
    EXPECT_EQ(m0->type, T::kFootprintMarker);
    ASSERT_NE(root->anchors[0], nullptr);
    EXPECT_EQ(root->anchors[1], nullptr);
    EXPECT_EQ(position(root->anchors[0]), (std::vector<float>{2, 4, -2}));
    // Handle A stands on anchor A with the second variant's model; handle B stays unplaced.
    EXPECT_EQ(loader.names, (std::vector<std::string>{"models/interactive/fittings/fitting_round_HandA"}));
    // The handle has its place although its own model has not arrived: placing depends on the
    // anchor and not on the requested model.
    EXPECT_EQ(position(root->handles[0]), (std::vector<float>{2, 4, -2}));
    EXPECT_EQ(position(root->handles[1]), (std::vector<float>{0, 0, 0}));

    // A new load drops the anchor and the footprint first: the same name again completes at
    // once, which rebuilds them instead of adding a second set.
    const int32_t children_before = root->children.count;
    root->load_parts();
    EXPECT_EQ(root->footprint_markers.count, 2);
    EXPECT_EQ(root->children.count, children_before);
    ASSERT_NE(root->anchors[0], nullptr);

    // Variant 0 clears the handle even when the first part arrives.
    group->level_a = 0;
    auto* shown = models.with(nullptr);
    // The model is assigned directly, so the root hears nothing of it yet. It serves as something
    // visible for the next arrival to clear.
    root->handles[0]->model = shown;
    loader.names.clear();
    root->parts[0]->set_model(models.with(pose.get()));
    EXPECT_EQ(root->handles[0]->model, nullptr);
    EXPECT_TRUE(loader.names.empty());
    // The objects hold a pointer to the graph, so the tree goes before the graph does.
    delete_tree(root);
    graph_delete(graph);
}

TEST(ObjectModels, HolderMarkerFootprintAndCount) {
    SetupGraph* graph = graph_new<SetupGraph>();
    SetupGroup* group = graph_new<SetupGroup>();
    ASSERT_TRUE(graph->add_group(group));
    // The part count selects the family of foot points. With 2 the holder reads slot_foot_point2_0
    // and slot_foot_point2_1 at joints 0 and 3, and slot_foot_point_0 at joint 1 is left unused.
    group->descriptions[0]->part_count = 2;
    InteractiveAssets assets;
    ObjectContext c{&assets, nullptr, nullptr, nullptr, nullptr, graph};
    auto* holder = new SlotHolder(c);
    // The reference is an index plus the group's description array, so a later change to
    // group->descriptions[0] is seen by the holder without another call.
    holder->slot_ref = {0, group->descriptions};
    holder->part_a = new PlainObject(c, T::kPlainPart);
    holder->part_a->part_flag_1 = 1;
    holder->attach_child(holder->part_a);

    // Takes the group root's place above the holder and sums what is reported to it, so both a
    // missing and a doubled report would show in the total.
    struct Counter : InteractiveObject {
        Counter() : InteractiveObject(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, InteractiveObjectType::kGroupRoot) {}
        void on_parts_loaded(int32_t n) override { reported += n; }
        int32_t reported = 0;
    } counter;
    counter.attach_child(holder);

    auto pose = marker_pose({"slot_foot_point2_0", "slot_foot_point_0", "slot_holder_mark_node", "slot_foot_point2_1"});
    Models models;
    ModelInstance* m = models.with(pose.get());
    EXPECT_FALSE(holder->is_ready()) << "no main part model yet";
    // A direct assignment does not notify the holder. That lets is_ready be checked state by state
    // before child_model_changed is called by hand below.
    holder->part_a->model = m;
    group->descriptions[0]->dirty[3] = 0;
    EXPECT_TRUE(holder->is_ready());
    m->load_state = 2;
    EXPECT_FALSE(holder->is_ready()) << "a model still loading";
    // Back to a loaded state, so that the dirty flag set next is the only thing left that can make
    // the holder not ready.
    m->load_state = 3;
    group->descriptions[0]->dirty[3] = 1;
    EXPECT_FALSE(holder->is_ready()) << "a changed slot reloads";
    holder->child_model_changed(holder->part_a);
    EXPECT_EQ(counter.reported, 1);
    ASSERT_EQ(holder->footprint_markers.count, 2) << "numbered by the part count";
    EXPECT_EQ(position(static_cast<InteractiveObject*>(holder->footprint_markers.pointer(1))),
              (std::vector<float>{3, 6, -3}));
    ASSERT_NE(holder->marker, nullptr);
    EXPECT_EQ(position(holder->marker), (std::vector<float>{2, 4, -2}));
    // The marker is a child like the others and is attached last, so delete_tree frees it together
    // with the holder.
    EXPECT_EQ(holder->child_at(holder->children.count - 1), holder->marker);
    // The counter lives on the stack and still lists the holder. Its list is emptied before the
    // holder is deleted, so no dangling child remains.
    counter.children.count = 0;
    delete_tree(holder);
    graph_delete(graph);
}

TEST(ObjectModels, PlacedItemConnectionPointsAndZoneOutline) {
    // One pose serves the items and the zone, and each looks up only the names it knows. The s
    // point stands before the n point here, so joint order and compass order give different
    // results.
    auto pose = marker_pose({"marker_point_s", "item_footprint_mark_0", "marker_point_n", "ground_outline_corner_0", "ground_outline_corner_1"});
    Models models;
    SetupItem item;
    item.flag = 1;  // asks for connection points
    auto* placed = new PlacedItem(ObjectContext{}, &item);
    placed->on_model_loaded(models.with(pose.get()));
    ASSERT_EQ(placed->attachments.count, 2);
    auto* first = static_cast<InteractiveObject*>(placed->attachments.pointer(0));
    EXPECT_EQ(first->type, T::kConnectionPoint);
    EXPECT_EQ(position(first), (std::vector<float>{2, 4, -2})) << "compass order: n before s";
    EXPECT_EQ(placed->footprint_markers.count, 1);
    // The same model again (a reload of the same name) replaces the points instead of adding.
    placed->on_model_loaded(placed->model);
    EXPECT_EQ(placed->attachments.count, 2);
    EXPECT_EQ(placed->footprint_markers.count, 1);
    // Without the byte, no connection points.
    SetupItem plain;
    plain.flag = 0;
    auto* bare = new PlacedItem(ObjectContext{}, &plain);
    bare->on_model_loaded(models.with(pose.get()));
    EXPECT_EQ(bare->attachments.count, 0);

    auto* zone = new ZoneObject(ObjectContext{});
    zone->on_model_loaded(models.with(pose.get()));
    EXPECT_EQ(zone->footprint_markers.count, 2);
    zone->on_model_loaded(zone->model);
    EXPECT_EQ(zone->footprint_markers.count, 2);
    // The reload passes the zone the very model it already holds, and the zone must still hold it
    // afterwards.
    EXPECT_EQ(zone->model, models.owned.back().get());
    delete_tree(placed);
    delete_tree(bare);
    delete_tree(zone);
}

TEST(ObjectModels, FrameAndLabelRequestOnlyWhatTheDescriptionAsks) {
    SetupGraph* graph = graph_new<SetupGraph>();
    SetupGroup* group = graph_new<SetupGroup>();
    ASSERT_TRUE(graph->add_group(group));
    InteractiveObjectDesc& d = *group->descriptions[3];
    RecordingLoader loader;
    ObjectContext c{nullptr, &loader, nullptr, nullptr, nullptr, graph};
    // The frame and its link share this reference to description 3, the one that d changes, so
    // each round's new values reach both.
    const GroupSlotRef ref{3, group->descriptions};
    auto* frame = new SlotFrame(c);
    frame->slot_ref = ref;
    frame->plain_part = new PlainObject(c, T::kPlainPart);
    frame->attach_child(frame->plain_part);
    frame->link = new SlotLink(c, T::kSlotLink, ref, nullptr);
    frame->attach_child(frame->link);
    Models models;
    struct Case {
        int32_t attachment, fitting;
        size_t requests;
    };
    // Traced: attachment 0 asks for nothing even with a fitting, attachment 2 without a fitting
    // asks for the plain part alone, and 3 with fitting 1 asks for both. The link needs both
    // values to be non-zero.
    for (const Case& k : {Case{0, 1, 0}, Case{2, 0, 1}, Case{3, 1, 2}}) {  // new names each time
        d.attachment_kind = k.attachment;
        d.fitting_kind = k.fitting;
        frame->plain_part->model = models.with(nullptr);
        frame->link->model = models.with(nullptr);
        loader.names.clear();
        frame->load_parts();
        EXPECT_EQ(loader.names.size(), k.requests) << k.attachment << "/" << k.fitting;
        // A requested part keeps its former model, because the loader delivers nothing. A null
        // model therefore means the part was cleared and not that it is waiting.
        EXPECT_EQ(frame->plain_part->model == nullptr, k.attachment == 0) << "a part not asked for shows nothing";
        EXPECT_EQ(frame->link->model == nullptr, k.attachment == 0 || k.fitting == 0);
    }

    // The label: no finish, no model and no request; with one, it stands on its composite's
    // anchor at y 0.
    auto* composite = new SlotComposite(nullptr, &loader, nullptr, nullptr, nullptr, graph, 3, 0, nullptr);
    SlotLabel* label = composite->label;
    d.finish_kind = 0;
    label->model = models.with(nullptr);
    loader.names.clear();
    label->load_parts();
    EXPECT_EQ(label->model, nullptr);
    EXPECT_TRUE(loader.names.empty());
    d.finish_kind = 1;
    label->load_parts();
    EXPECT_EQ(loader.names.size(), 1u) << "without an anchor the label keeps its transform";
    EXPECT_EQ(position(label), (std::vector<float>{0, 0, 0}));
    composite->anchor = new PlainObject(c, T::kFootprintMarker);
    composite->attach_child(composite->anchor);
    composite->anchor->local_transform.m[0][3] = 1.5f;
    // The height of 9 is there to be ignored: the label takes x 1.5 and z -2 from the anchor and
    // keeps y at 0.
    composite->anchor->local_transform.m[1][3] = 9.0f;
    composite->anchor->local_transform.m[2][3] = -2.0f;
    label->load_parts();
    EXPECT_EQ(position(label), (std::vector<float>{1.5f, 0, -2.0f}));
    delete_tree(composite);
    delete_tree(frame);
    graph_delete(graph);
}

TEST(ObjectModels, FlagObjectsFollowTheGraphChoiceAndAngle) {
    SetupGraph* graph = graph_new<SetupGraph>();
    // Index 1 matches the number given to the flag object. A choice of -1 means none, while 0 is
    // already a valid choice, as the second load shows.
    graph->int_params[1] = -1;
    graph->float_params[1] = 90.0f;
    InteractiveAssets assets;
    RecordingLoader loader;
    Models models;
    GraphFlagObject flag(ObjectContext{&assets, &loader, nullptr, nullptr, nullptr, graph}, 1);
    flag.model = models.with(nullptr);
    flag.load_parts();
    EXPECT_EQ(flag.model, nullptr) << "no choice: nothing shown";
    EXPECT_TRUE(loader.names.empty());
    graph->int_params[1] = 0;
    flag.load_parts();
    ASSERT_EQ(loader.names.size(), 1u);
    const std::string& name = loader.names[0];
    EXPECT_EQ(name.substr(name.size() - 6), "_model");
    // The time step is 0 and the full turn is still reached, so the angle is applied at once. 90
    // degrees about y gives (0, sin 45, 0, cos 45), about (0, 0.707, 0, 0.707).
    flag.update(graph, 0.0f);
    float q[4];
    unit_rotation_of(flag.local_transform, q);
    const float h = std::sqrt(0.5f);
    const float sign = q[3] < 0 ? -1.0f : 1.0f;  // q and -q are the same turn
    EXPECT_NEAR(q[0] * sign, 0.0f, 1e-5f);
    EXPECT_NEAR(q[1] * sign, h, 1e-5f);
    EXPECT_NEAR(q[2] * sign, 0.0f, 1e-5f);
    EXPECT_NEAR(q[3] * sign, h, 1e-5f);
    graph_delete(graph);
}

}  // namespace

namespace {

// Quaternions are stored x, y, z, w, so no turn is (0, 0, 0, 1). The translations in the fourth
// column (7, 8, 9 in the first case) must not influence the result.
TEST(UnitRotation, ScaledAndZeroLengthAxisColumns) {
    const float h = std::sqrt(0.5f);
    struct Case {
        const char* name;
        Mat4 m;
        float expected[4];
    };
    // Column-vector matrices: column i is the image of axis i.
    const Case cases[] = {
        // A quarter turn about y (x to -z, z to x) with every axis scaled by 3.
        {"scaled turn", {{{0, 0, 3, 7}, {0, 3, 0, 8}, {-3, 0, 0, 9}, {0, 0, 0, 1}}}, {0, h, 0, h}},
        // No axis left (an object shrunk to nothing): the unit axes, so no turn at all.
        {"all zero", {{{0, 0, 0, 1}, {0, 0, 0, 2}, {0, 0, 0, 3}, {0, 0, 0, 1}}}, {0, 0, 0, 1}},
        // Only the x column is missing; the others are unchanged axes.
        {"x column zero", {{{0, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}}}, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        float q[4];
        unit_rotation_of(c.m, q);
        // The sign is compared as it stands, unlike in the flag test: these cases expect the form
        // with a positive w.
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(q[k], c.expected[k], 1e-6f) << c.name << " " << k;
    }
}

}  // namespace
