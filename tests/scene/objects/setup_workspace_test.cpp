// The setup workspace: the object trees it builds from a graph, the fixed objects and default
// graphic references, adding items and groups, erasing, committing and releasing.
#include "scene/objects/setup_workspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "anim/scene_model.h"
#include "game/bindings/setup_item.h"
#include "game/records/graphs/graph_heap.h"
#include "game/records/graphs/setup_graph.h"
#include "geometry/random.h"
#include "platform/input/input_action_reads.h"
#include "render/named_shader_constants.h"
#include "scene/objects/interaction_context.h"
#include "scene/objects/object_types.h"
#include "scene/script/interactive_assets.h"
#include "script/binding/heap.h"
#include "ui/widgets/ui_screen_root.h"
#include "ui/widgets/ui_sprite.h"

namespace {

using T = InteractiveObjectType;

// Sets x, z, rotation and a uniform scale of 2 but not y. The scale of 2 shows up in later checks,
// such as a target scale of 2 and a matrix entry of -2 under a half turn.
SetupItem* new_item(int32_t key, uint8_t kind, float x, float z, const float q[4]) {
    auto* item = graph_new<SetupItem>();
    item->id = key;
    item->item_kind = kind;
    std::memcpy(item->transform.rotation, q, 16);
    item->transform.translation[0] = x;
    item->transform.translation[2] = z;
    item->transform.set_uniform_scale(2.0f);
    return item;
}

// Quaternions are stored x, y, z, w, so the identity has its 1 last. The half turn about y is sin
// 90° = 1 in y and cos 90° = 0 in w, which gives a matrix with -1, 1, -1 on its diagonal.
constexpr float kIdentity[4] = {0, 0, 0, 1};
constexpr float kHalfTurnY[4] = {0, 1, 0, 0};

// A graph of one group and two items, every rotation exact under a matrix round trip.
SetupGraph* test_graph() {
    auto* g = graph_new<SetupGraph>();
    SetupGroup* group = graph_new<SetupGroup>();
    // The copy is 16 bytes because a translation takes four floats; the group stands at x 3, z -2.
    std::memcpy(group->transforms[0].translation, (const float[4]){3, 0, -2, 0}, 16);
    std::memcpy(group->transforms[0].rotation, kHalfTurnY, 16);
    EXPECT_TRUE(g->add_group(group));
    g->add_item(new_item(7, 3, 1.0f, 2.0f, kIdentity));
    g->add_item(new_item(9, 5, -4.0f, 6.0f, kHalfTurnY));
    return g;
}

// Turns a graph into its byte form so that two graphs can be compared whole. The buffer must have
// encoded_size() bytes before encode_be writes from offset 0.
std::vector<uint8_t> encoded(const SetupGraph& g) {
    std::vector<uint8_t> bytes(g.encoded_size());
    g.encode_be(bytes.data(), 0);
    return bytes;
}

// The entry comes from raw heap memory and no constructor runs, so the name handle is nulled and
// the array initialised by hand before either is used. It gets 20 descriptions with slot_index 0
// to 19, one for each slot of a group.
GroupCatalogueEntry* group_entry(const char* name) {
    auto* e = static_cast<GroupCatalogueEntry*>(engine_heap().allocate(sizeof(GroupCatalogueEntry)));
    e->name = nullptr;
    name_handle_from_text(NameArg(name), &e->name);
    e->kind_a = 2;
    e->kind_b = 6;
    e->descs.init(-1);
    for (int32_t i = 0; i < 20; ++i) {
        auto* d = new (engine_heap().allocate(sizeof(InteractiveObjectDesc))) InteractiveObjectDesc();
        d->slot_index = i;
        e->descs.push(static_cast<void*>(d));
    }
    return e;
}

// Clearing the whole entry first leaves what the arguments don't set at zero, since the heap
// memory is not constructed. Only the first byte of the first colour is filled, which is enough to
// tell which entry a value came from.
ItemCatalogueEntry* item_entry(int32_t key, uint8_t byte, uint8_t red, uint8_t connection) {
    auto* e = static_cast<ItemCatalogueEntry*>(engine_heap().allocate(sizeof(ItemCatalogueEntry)));
    std::memset(e, 0, sizeof *e);
    e->key = key;
    e->catalogue_byte = byte;
    e->colours[0][0] = red;
    e->connection_points = connection;
    return e;
}

// Lists direct children only, in child order, so one comparison checks both the kinds and their
// sequence.
std::vector<T> types_of(const InteractiveObject& o) {
    std::vector<T> out;
    for (int32_t i = 0; i < o.children.count; ++i) out.push_back(o.child_at(i)->type);
    return out;
}

// Records what the workspace asks of the model that shows the combined geometry.
struct RecordingSceneModel : SceneModel {
    // Keeps the data pointer and not the bytes, so a test can check that the model was given the
    // workspace's own buffer. Pointers and sizes build up per call, while replaced holds just the
    // latest value.
    void rebuild(const uint8_t* data, int32_t size, int32_t replace) override {
        rebuilt_from.push_back(data);
        sizes.push_back(size);
        replaced = replace;
    }
    void step(int32_t index) override { steps.push_back(index); }
    std::vector<const uint8_t*> rebuilt_from;
    std::vector<int32_t> sizes, steps;
    int32_t replaced = 0;
};

struct Workspace : ::testing::Test {
    RecordingSceneModel scene;
    // scene must be declared before ws: members are built in order and destroyed in reverse, so
    // the model whose address is handed over here outlives the workspace that uses it.
    SetupWorkspace ws{SetupWorkspace::Services{.scene_model = &scene}};
    const float pointer[4] = {0, 0, 0, 0};
    // The rebuild stage is a global, so a stage left at 1 or 3 by one test would carry over into
    // the next one.
    void TearDown() override { g_interactive_rebuild_stage = 0; }
};

TEST_F(Workspace, GroupTreeHasTwentySlotSubtreesInOrder) {
    SetupGraph* source = test_graph();
    // Slot 2 turned a quarter about y: its aux offset is the z axis turned onto x.
    InteractiveObjectDesc* d2 = source->group_at(0)->descriptions[2];
    // 0.7071 is both sin 45° and cos 45°, which makes a 90° turn. It carries (0, 0, 1) to (1, 0,
    // 0), the aux offset checked at the end of this test.
    d2->transforms[0].rotation[1] = 0.70710678f;
    d2->transforms[0].rotation[3] = 0.70710678f;
    d2->kind = 4;
    // The workspace works on its own copy of the graph, which is why the source can be deleted
    // right after loading and the checks below compare with ws.graph.
    ws.load_graph(*source, nullptr);
    graph_delete(source);

    // Four flag objects, the zone, the group root, then the two items.
    ASSERT_EQ(ws.root_count(), 8);
    const T expected_roots[] = {T::kGraphFlagObject, T::kGraphFlagObject, T::kGraphFlagObject, T::kGraphFlagObject,
                                T::kZoneObject,      T::kGroupRoot,       T::kPlacedItem,      T::kPlacedItem};
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(ws.root_at(i)->type, expected_roots[i]) << i;
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(static_cast<GraphFlagObject*>(ws.root_at(k))->flag_index, k);
    EXPECT_EQ(ws.context->zone_object, ws.root_at(4));

    auto* root = static_cast<GroupRoot*>(ws.root_at(5));
    EXPECT_EQ(ws.context->reference_object, root);
    EXPECT_EQ(root->group, ws.graph->group_at(0));
    // Matrices are indexed row first, with the translation in column 3, so m[0][3] is x and
    // m[2][3] is z.
    EXPECT_FLOAT_EQ(root->local_transform.m[0][3], 3.0f);
    EXPECT_FLOAT_EQ(root->local_transform.m[2][3], -2.0f);
    EXPECT_FLOAT_EQ(root->local_transform.m[0][0], -1.0f);  // the half turn

    // Four parts and two handles, then holder i, frame i for every slot.
    ASSERT_EQ(root->children.count, 6 + 40);
    const std::vector<T> head = {T::kPlainPart, T::kPlainPart, T::kPlainPart, T::kPlainPart, T::kGroupHandle, T::kGroupHandle};
    const std::vector<T> root_types = types_of(*root);
    EXPECT_EQ(std::vector<T>(root_types.begin(), root_types.begin() + 6), head);
    for (int32_t i = 0; i < 20; ++i) {
        // The first six children come before the slots, so slot i has its holder at 6 + 2i and its
        // frame right after it. Slot 19 lands on 44 and 45, the last of the 46.
        auto* holder = static_cast<SlotHolder*>(root->child_at(6 + 2 * i));
        auto* frame = static_cast<SlotFrame*>(root->child_at(7 + 2 * i));
        ASSERT_EQ(holder->type, T::kSlotHolder);
        ASSERT_EQ(frame->type, T::kSlotFrame);
        EXPECT_EQ(holder->slot_ref.slot, i);
        EXPECT_EQ(frame->slot_ref.slot, i);
        EXPECT_EQ(holder->parent, root);
        EXPECT_EQ(types_of(*holder), (std::vector<T>{T::kPlainPart, T::kPlainPart, T::kSlotComposite}));
        EXPECT_EQ(holder->child_at(0), holder->part_a);
        EXPECT_EQ(holder->part_a->part_flag_1, 1);
        EXPECT_EQ(types_of(*frame), (std::vector<T>{T::kPlainPart, T::kSlotLink}));
        EXPECT_EQ(frame->link->root, root);

        SlotComposite* c = holder->composite;
        EXPECT_EQ(c->slot_ref.slot, i);
        // The composite points at the description array inside the working graph and not at a
        // copy, so both see the same descriptions.
        EXPECT_EQ(c->slot_ref.descs, ws.graph->group_at(0)->descriptions);
        EXPECT_EQ(types_of(*c), (std::vector<T>{T::kSlotPanel, T::kSlotPanel, T::kSlotPanel, T::kSlotPanel, T::kSlotPanel,
                                                T::kSlotPanel, T::kSlotLinkB, T::kSlotLinkB, T::kPlainPart, T::kPlainPart,
                                                T::kSlotLabel}));
        // Panels pair by pair: first of pair k at k, its second at k + 3.
        for (int k = 0; k < 3; ++k) {
            // Child order interleaves the two halves of the panel array: for k = 1, children 2 and
            // 3 are panels[1] and panels[4].
            EXPECT_EQ(c->child_at(2 * k), c->panels[k]);
            EXPECT_EQ(c->child_at(2 * k + 1), c->panels[k + 3]);
        }
        // Only the first panel of the pair carries the flag; its partner three places on has it
        // clear.
        EXPECT_EQ(c->panels[0]->part_flag_1, 1);
        EXPECT_EQ(c->panels[3]->part_flag_1, 0);
        const InteractiveObjectDesc* d = ws.graph->group_at(0)->descriptions[i];
        // Loading copies kind into param_index for every slot. Slot 2 was given kind 4 above, so
        // the check that follows also pins the copy to a value set by hand.
        EXPECT_EQ(d->param_index, d->kind);
    }
    const InteractiveObjectDesc* d = ws.graph->group_at(0)->descriptions[2];
    EXPECT_EQ(d->param_index, 4);
    EXPECT_NEAR(d->aux_offset[0], 1.0f, 1e-6f);
    EXPECT_NEAR(d->aux_offset[2], 0.0f, 1e-6f);
    EXPECT_EQ(std::vector<uint8_t>(d->dirty, d->dirty + 4), (std::vector<uint8_t>{1, 1, 1, 1}));
}

TEST_F(Workspace, ItemsTakeTheirRecordAndPaintedOnesStartSmall) {
    SetupGraph* source = graph_new<SetupGraph>();
    source->add_item(new_item(7, 3, 1.0f, 2.0f, kHalfTurnY));
    // Kind 14 is the painted kind. It starts at scale 0.01 with the record's scale as its target,
    // while the kind 3 item above takes its record's scale of 2 at once.
    source->add_item(new_item(8, 14, 5.0f, 6.0f, kIdentity));
    ws.load_graph(*source, nullptr);
    graph_delete(source);

    // Items are built after the fixed objects and any group, so the last two roots are the two
    // items in the order they were added.
    auto* plain = static_cast<PlacedItem*>(ws.root_at(ws.root_count() - 2));
    auto* painted = static_cast<PlacedItem*>(ws.root_at(ws.root_count() - 1));
    EXPECT_EQ(plain->key, 7);
    EXPECT_EQ(plain->item, ws.graph->item_at(0));
    EXPECT_FLOAT_EQ(plain->scale, 2.0f);
    EXPECT_FLOAT_EQ(plain->local_transform.m[0][0], -2.0f);  // half turn times scale
    EXPECT_FLOAT_EQ(plain->local_transform.m[2][3], 2.0f);
    EXPECT_EQ(painted->kind, 14);
    EXPECT_FLOAT_EQ(painted->scale, 0.01f);
    EXPECT_FLOAT_EQ(painted->target_scale, 2.0f);
    EXPECT_FLOAT_EQ(painted->local_transform.m[0][0], 0.01f);
    // It grows toward its target; the step that reaches it may pass it, then it stays.
    ws.update(pointer, 0.25f);
    // A quarter second adds 0.5, from 0.01 to 0.51, and the matrix must follow the scale in the
    // same update.
    EXPECT_FLOAT_EQ(painted->scale, 0.51f);
    EXPECT_FLOAT_EQ(painted->local_transform.m[1][1], 0.51f);
    // Three of these updates go 1.01, 1.51, 2.01. The last one passes the target of 2 and is not
    // pulled back, and the remaining seven leave it at 2.01.
    for (int i = 0; i < 10; ++i) ws.update(pointer, 0.25f);
    EXPECT_FLOAT_EQ(painted->scale, 2.01f);
    // One long step is bounded by the highest growing scale.
    painted->scale = 0.01f;
    // The target is put far above the item's scale so that reaching it isn't what ends the growth;
    // the single ten second step then has to stop at kGrowHigh.
    painted->target_scale = 100.0f;
    ws.update(pointer, 10.0f);
    EXPECT_FLOAT_EQ(painted->scale, PlacedItem::kGrowHigh);
    // The graph held no group and the asset context no template: no group was made.
    EXPECT_EQ(ws.graph->group_count(), 0);
}

TEST_F(Workspace, GraphicReferencesGetDefaultsOnlyWhenSmall) {
    SetupGraph* source = graph_new<SetupGraph>();
    const uint32_t ids[7] = {1, 2, 0, 0, 0, 1, 0};
    for (int i = 0; i < 7; ++i) source->graphic_ref(i).id = ids[i];
    ws.load_graph(*source, nullptr);
    // An id below 2 is replaced by a default that depends on its position: 1 at position 0 becomes
    // 23, and the zeros at 2, 3, 4 and 6 become 25, 35, 1 and 23. The 2 at position 1 is kept.
    const uint32_t expected[7] = {23, 2, 25, 35, 1, 1, 23};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(ws.graph->graphic_ref(i).id, expected[i]) << i;
    // The baseline copy stays as loaded.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(ws.baseline_graph->graphic_ref(i).id, ids[i]) << i;
    graph_delete(source);
}

TEST_F(Workspace, GraphWithoutGroupsGetsTheDefaultGroup) {
    auto* assets = new InteractiveAssets();
    // Placing another entry first shows that the default group is picked by its name and not by
    // its position in the catalogue.
    assets->group_catalogue.push(static_cast<void*>(group_entry("Choice3 Arc")));  // not the default
    assets->group_catalogue.push(static_cast<void*>(group_entry("Choice4 Arc")));
    SetupGraph empty;
    ws.load_graph(empty, assets);
    ASSERT_EQ(ws.graph->group_count(), 1);
    EXPECT_STREQ(ws.graph->group_at(0)->name, "Choice4 Arc");
    EXPECT_EQ(ws.graph->group_at(0)->index, 0);
    // Four flag objects, the zone and the new group root, with no items.
    ASSERT_EQ(ws.root_count(), 6);
    EXPECT_EQ(ws.root_at(5)->type, T::kGroupRoot);
    // A second group has no index of its own in the graph: nothing is built.
    ws.add_group("Choice4", "Arc");
    EXPECT_EQ(ws.graph->group_count(), 1);
    EXPECT_EQ(ws.root_count(), 6);
}

TEST_F(Workspace, GroupOutsideTheGraphBuildsNothing) {
    SetupGraph empty;
    ws.load_graph(empty, nullptr);
    const int32_t before = ws.root_count();
    SetupGroup stray;
    // The graph holds no group, so each index is out of range: 0 equals the count, -1 is below it
    // and 3 is beyond it. Each must be refused before the forest or the reference object is
    // touched.
    for (int32_t index : {0, -1, 3}) {
        stray.index = index;
        ws.build_group(&stray);
        EXPECT_EQ(ws.root_count(), before) << index;
    }
    EXPECT_EQ(ws.context->reference_object, nullptr);
}

TEST_F(Workspace, AddItemTakesCatalogueValuesAndSelectsIt) {
    auto* assets = new InteractiveAssets();
    // Both entries share key 5 on purpose. The value 9 and red 200 come from the first match,
    // while the flag 3 comes from the second, because the first has zero connection points.
    assets->item_catalogue.push(static_cast<void*>(item_entry(5, 9, 200, 0)));
    assets->item_catalogue.push(static_cast<void*>(item_entry(5, 1, 10, 3)));  // first with connection points
    SetupGraph empty;
    ws.load_graph(empty, assets);
    const float at[4] = {4, 0, -1, 0};
    // add_item takes no position; it places the item at the pointer given to the latest update.
    // This call therefore has to come first, with zero time so nothing else advances.
    ws.update(at, 0.0f);

    ws.add_item(5, 3, kIdentity);
    // A key without a catalogue entry still makes an item, with value, colour and flag left at
    // zero.
    ws.add_item(77, 4, kHalfTurnY);  // not in the catalogue
    ASSERT_EQ(ws.graph->item_count(), 2);
    const SetupItem* known = ws.graph->item_at(0);
    EXPECT_EQ(known->value, 9);
    EXPECT_EQ(known->triple_a[0], 200);
    EXPECT_EQ(known->flag, 3);
    EXPECT_FLOAT_EQ(known->transform.translation[0], 4.0f);
    EXPECT_FLOAT_EQ(known->transform.translation[2], -1.0f);
    const SetupItem* unknown = ws.graph->item_at(1);
    EXPECT_EQ(unknown->value, 0);
    EXPECT_EQ(unknown->triple_a[0], 0);
    EXPECT_EQ(unknown->flag, 0);
    // Only the last added item is selected.
    ASSERT_EQ(ws.context->selection_count(), 1);
    EXPECT_EQ(ws.context->selected_at(0), ws.root_at(ws.root_count() - 1));
    // The item is created right under the pointer, so picking it up leaves no offset between the
    // two.
    EXPECT_FLOAT_EQ(ws.context->selected_at(0)->drag_offset[0], 0.0f);
}

TEST_F(Workspace, TheItemPastTheLimitChangesNothing) {
    SetupGraph empty;
    ws.load_graph(empty, nullptr);
    for (int i = 0; i < SetupWorkspace::kMaxItems; ++i) ws.add_item(i, 3, kIdentity);
    ASSERT_EQ(ws.graph->item_count(), 512);
    const int32_t roots = ws.root_count();
    // With 512 items in the graph, this one is refused before either side changes. An item added
    // to only one of them would put the graph and the forest out of step.
    ws.add_item(999, 3, kIdentity);
    EXPECT_EQ(ws.graph->item_count(), 512);
    EXPECT_EQ(ws.root_count(), roots);
}

TEST_F(Workspace, ErasedRootsLeaveTheForestTheGraphAndTheSelection) {
    SetupGraph* source = test_graph();
    ws.load_graph(*source, nullptr);
    graph_delete(source);
    // Root 6 is the item with id 7, the first after the group root. Once the erasing update has
    // run, this pointer is only compared with others and not followed.
    InteractiveObject* item = ws.root_at(6);
    ws.context->select(item, pointer);
    // The item is made both selected and hovered, because the context keeps a separate pointer for
    // each and both must be dropped when the object goes.
    ws.context->hovered = item;
    item->mark_erased();
    ws.update(pointer, 0.0f);
    ASSERT_EQ(ws.root_count(), 7);
    EXPECT_EQ(ws.root_at(6)->type, T::kPlacedItem);
    EXPECT_NE(ws.root_at(6), item);
    ASSERT_EQ(ws.graph->item_count(), 1);
    EXPECT_EQ(ws.graph->item_at(0)->id, 9);
    EXPECT_EQ(ws.context->selection_count(), 0);
    EXPECT_EQ(ws.context->hovered, nullptr);

    // An erased group root takes its group out of the graph; the reference is dropped.
    ws.root_at(5)->mark_erased();
    ws.update(pointer, 0.0f);
    EXPECT_EQ(ws.graph->group_count(), 0);
    EXPECT_EQ(ws.context->reference_object, nullptr);
    EXPECT_EQ(ws.root_count(), 6);
}

// Gives the index of the first byte that differs, which makes a failure easy to locate. If one
// buffer is the start of the other it returns the shorter length, and for equal buffers their
// common size.
size_t first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return i;
    return a.size() == b.size() ? a.size() : std::min(a.size(), b.size());
}

TEST_F(Workspace, CommitWithoutEditsGivesTheLoadedGraph) {
    SetupGraph* source = test_graph();
    // A graph as a commit leaves it: every slot's holder and label records sit where the holder
    // stands (the root's place, the slot's own transform being the identity), and so does the layout.
    SetupGroup* group = source->group_at(0);
    for (InteractiveObjectDesc* d : group->descriptions) {
        // Two steps of 0.5 move the slot to x -1 in the root's space. The root's half turn makes
        // that +1, so its world x is 3 + 1 = 4 and z stays -2.
        d->step_count = 2;
        d->step_offset[0] = 0.5f;
        // Record 0 is the slot's own transform and stays the identity; records 1 and 2 are the
        // holder's and the label's, which commit writes in world space.
        for (int r = 1; r < 3; ++r) {
            std::memcpy(d->transforms[r].rotation, kHalfTurnY, 16);
            d->transforms[r].translation[0] = 3.0f - (-1.0f);  // the half turn flips the step
            d->transforms[r].translation[2] = -2.0f;
        }
    }
    group->layout->transform = group->transforms[0];
    group->transforms[1] = group->transforms[2] = group->transforms[0];  // the two handles
    ws.load_graph(*source, nullptr);
    ws.update(pointer, 0.1f);
    SetupGraph out;
    ws.commit(out);
    // Defaults applied at load are part of the working graph.
    for (int i = 0; i < 7; ++i) source->graphic_ref(i).id = ws.graph->graphic_ref(i).id;
    source->group_at(0)->complete = 1;
    const std::vector<uint8_t> a = encoded(out), b = encoded(*source);
    EXPECT_EQ(first_difference(a, b), a.size());
    // Needed beside the check above: if a were only the beginning of b, first_difference would
    // also return a.size().
    EXPECT_EQ(a.size(), b.size());
    graph_delete(source);
}

TEST_F(Workspace, CommitStoresInvalidPlacementYetCopies) {
    SetupGraph* source = test_graph();
    ws.load_graph(*source, nullptr);
    graph_delete(source);
    ws.update(pointer, 0.1f);
    // Moving the first item is what commit stores.
    ws.root_at(6)->local_transform.m[0][3] = 11.0f;
    ws.update(pointer, 0.1f);
    // Cleared after the last update, so the commit below sees exactly this value. One invalid
    // placement clears complete but does not stop the items from being copied out.
    ws.root_at(6)->placement_valid = 0;  // as the hover walk leaves an item over the group
    EXPECT_FALSE(ws.all_placements_valid());
    SetupGraph out;
    ws.commit(out);
    // Commit writes the flag to the working graph as well as to the graph it fills, so both are
    // checked.
    EXPECT_EQ(ws.graph->group_at(0)->complete, 0);
    ASSERT_EQ(out.item_count(), 2);
    EXPECT_FLOAT_EQ(out.item_at(0)->transform.translation[0], 11.0f);
    EXPECT_EQ(out.group_at(0)->complete, 0);
    // A slot part deep in a tree counts as well.
    ws.root_at(6)->placement_valid = 1;
    EXPECT_TRUE(ws.all_placements_valid());
    // The part is a child of the group root and not a root itself, so the check has to walk down
    // the trees.
    static_cast<GroupRoot*>(ws.root_at(5))->parts[2]->placement_valid = 0;
    EXPECT_FALSE(ws.all_placements_valid());
}

TEST_F(Workspace, CommitWithoutGroupSkipsTheCompleteFlag) {
    SetupGraph* source = graph_new<SetupGraph>();
    source->add_item(new_item(7, 3, 1.0f, 2.0f, kIdentity));
    ws.load_graph(*source, nullptr);
    graph_delete(source);
    SetupGraph out;
    // With no group in the graph there is no record to hold the complete flag, so commit must pass
    // over that step and still copy the item.
    ws.commit(out);
    EXPECT_EQ(out.item_count(), 1);
}

TEST_F(Workspace, HandlesWriteTheirOwnTransformRecords) {
    SetupGraph* source = test_graph();
    ws.load_graph(*source, nullptr);
    graph_delete(source);
    auto* root = static_cast<GroupRoot*>(ws.root_at(5));
    // The two heights differ so that swapped records would show. Height is used because the root
    // stands at y 0 and its half turn about y leaves it alone, so 1 and 5 come through unchanged.
    // Record 0 belongs to the group, hence handle 0 writes record 1 and handle 1 record 2.
    root->handles[0]->local_transform.m[1][3] = 1.0f;
    root->handles[1]->local_transform.m[1][3] = 5.0f;
    ws.update(pointer, 0.0f);
    SetupGraph out;
    ws.commit(out);
    const SetupGroup* g = ws.graph->group_at(0);
    // World position: the root at (3, 0, -2) plus the handle's offset.
    EXPECT_FLOAT_EQ(g->transforms[1].translation[1], 1.0f);
    EXPECT_FLOAT_EQ(g->transforms[2].translation[1], 5.0f);
    EXPECT_FLOAT_EQ(g->transforms[1].translation[0], 3.0f);
}

// Input that holds the pointer-move axis.
class MovingInput : public InputActions {
public:
    // No button is pressed or held, so the move axis below is the only input the workspace can
    // react to.
    bool was_pressed(const InputPlayer*, int32_t) override { return false; }
    bool is_down(const InputPlayer*, int32_t) override { return false; }
    float axis(const InputPlayer*, int32_t a) override { return a == 29 ? 1.0f : 0.0f; }
};

TEST_F(Workspace, RebuildStagesRunOneTwoThreeZero) {
    SetupGraph* source = test_graph();
    ws.load_graph(*source, nullptr);
    graph_delete(source);
    ws.update(pointer, 0.0f);  // the first update places the root, which rebuilds its slots
    ws.update(pointer, 0.0f);
    // The first update places the root and starts a rebuild and the second finishes it. The third
    // shows that nothing more is rebuilt once the root is at rest.
    ws.update(pointer, 0.0f);
    ASSERT_EQ(g_interactive_rebuild_stage, 0);
    EXPECT_EQ(scene.visible, 1);
    EXPECT_EQ(scene.steps, (std::vector<int32_t>{-1, -1, -1})) << "one default step per update";
    ASSERT_EQ(scene.rebuilt_from.size(), 1u) << "the first placement's rebuild";
    EXPECT_EQ(scene.rebuilt_from[0], ws.assets->geometry_buffer->data);
    EXPECT_EQ(scene.sizes[0], ws.assets->geometry_buffer->size);
    EXPECT_EQ(scene.replaced, 1);
    // Moving the selected group root runs the zone test: stage 1 hides the scene model.
    InteractiveObject* root = ws.root_at(5);
    ws.context->select(root, pointer);
    MovingInput moving;
    // This longer form of update takes an input source. The selected root follows the held axis,
    // and the stage stops at 1 for this frame with the model hidden.
    ws.update(pointer, nullptr, &moving, 0.0f, false, false);
    EXPECT_EQ(g_interactive_rebuild_stage, 1);
    EXPECT_EQ(scene.visible, 0);
    ws.update(pointer, 0.0f);  // 1 becomes 2 in the input step, 2 becomes 3 at the end
    EXPECT_EQ(g_interactive_rebuild_stage, 3);
    EXPECT_EQ(scene.visible, 0);
    // Stage 3 is still waiting: the model gets the new geometry only in the next update, as it
    // returns to stage 0 and becomes visible.
    EXPECT_EQ(scene.rebuilt_from.size(), 1u);
    ws.update(pointer, 0.0f);
    EXPECT_EQ(g_interactive_rebuild_stage, 0);
    EXPECT_EQ(scene.visible, 1);
    EXPECT_EQ(scene.rebuilt_from.size(), 2u) << "shown again with the rebuilt geometry";
    // The rebuild flag starts at stage 2 and is cleared at once.
    ws.rebuild_geometry = 1;
    // Setting the flag skips stage 1: the update goes from 2 to 3 within one call, and the flag is
    // consumed so that the next update doesn't start over.
    ws.update(pointer, 0.0f);
    EXPECT_EQ(ws.rebuild_geometry, 0);
    EXPECT_EQ(g_interactive_rebuild_stage, 3);
    ws.update(pointer, 0.0f);
    // An unmoved root rebuilds nothing; a moved one once.
    ws.update(pointer, 0.0f);
    EXPECT_EQ(g_interactive_rebuild_stage, 0);
    // The storage is twice the 16 byte size of the constant. The workspace's value lands in the
    // second half, which is why it is read back from constants + 16.
    alignas(16) uint8_t constants[32] = {};
    ASSERT_TRUE(g_named_shader_constants.add("group_origin_vector", constants, 16));
    root->local_transform.m[0][3] = 8.0f;
    // Writing to the matrix alone doesn't tell the workspace about the move; this call marks the
    // root as changed, and the update clears the mark once it has handled it.
    root->on_transform_changed(1);
    ws.update(pointer, 0.0f);
    EXPECT_EQ(g_interactive_rebuild_stage, 3);
    EXPECT_EQ(root->transform_changed, 0);
    // The origin constant: world x and z, then x and z of world row 0 (the half turn about y).
    float origin[4];
    std::memcpy(origin, constants + 16, 16);
    EXPECT_EQ(std::vector<float>(origin, origin + 4), (std::vector<float>{8.0f, -2.0f, -1.0f, 0.0f}));
    EXPECT_EQ(g_named_shader_constants.changed[0].changed, 1);
    // Reset by hand so that a write by the next update would be seen.
    g_named_shader_constants.changed[0].changed = 0;
    ws.update(pointer, 0.0f);
    EXPECT_EQ(g_named_shader_constants.changed[0].changed, 0) << "an unmoved root leaves it alone";
    // The table is global and refers to the local constants array, so the entry must be gone
    // before this test returns.
    g_named_shader_constants.remove_all();
}

TEST_F(Workspace, SetPlacingClearsTheSelectionAndSwapsTheSprite) {
    SetupGraph* source = test_graph();
    ws.load_graph(*source, nullptr);
    graph_delete(source);
    // Something has to be selected first, or the empty selection after set_placing would prove
    // nothing.
    ws.context->select(ws.root_at(6), pointer);
    ws.set_placing(true);
    EXPECT_EQ(ws.context->selection_count(), 0);
    EXPECT_EQ(ws.context->overlay_sprite(), 343);
    EXPECT_EQ(ws.context->placing, 1);
    ws.set_placing(false);
    EXPECT_EQ(ws.context->overlay_sprite(), 341);
    EXPECT_EQ(ws.context->placing, 0);
}

TEST_F(Workspace, OverlayIsOneSpriteCentredInTheScreenRoot) {
    // No graph is loaded here: the context, its screen root and the sprite exist as soon as the
    // workspace is constructed.
    const InteractionContext& c = *ws.context;
    ASSERT_NE(c.screen_root, nullptr);
    ASSERT_EQ(c.screen_root->children.count, 1);
    EXPECT_EQ(c.screen_root->children.get(0), c.sprite);
    EXPECT_EQ(c.sprite->parent, c.screen_root);
    const float rect[4] = {c.sprite->x_offset, c.sprite->y_offset, c.sprite->width_offset, c.sprite->height_offset};
    // The centre works out as 896 + 128 / 2 = 960 and 468 + 144 / 2 = 540, the middle of a 1920 by
    // 1080 screen.
    EXPECT_EQ(std::vector<float>(rect, rect + 4), (std::vector<float>{896, 468, 128, 144}));
    EXPECT_EQ(c.sprite->x_ratio, 0.0f);
    EXPECT_EQ(c.overlay_sprite(), 341);
    EXPECT_EQ(c.screen_opacity(), 1.0f);
}

TEST_F(Workspace, ReleaseTwiceAndDroppedWhileLoaded) {
    SetupGraph* source = test_graph();
    ws.load_graph(*source, nullptr);
    ws.release();
    EXPECT_EQ(ws.root_count(), 0);
    EXPECT_EQ(ws.graph, nullptr);
    // The first release leaves the pointers null, and a second one must cope with finding nothing
    // to free.
    ws.release();
    EXPECT_EQ(ws.assets, nullptr);
    // Loaded again, then left to the destructor (the leak checker sees anything left behind).
    ws.load_graph(*source, nullptr);
    ws.load_graph(*source, nullptr);  // a reload replaces the forest
    // Eight and not sixteen: the objects of the earlier load are gone before the new ones are
    // counted.
    EXPECT_EQ(ws.root_count(), 8);
    graph_delete(source);
}

}  // namespace

namespace {

// Builds the key list that paint_item takes. The tests don't free it themselves, as paint_item
// leaves it with null data whether it places an item, refuses the spot or finds the graph full.
DynArray4 key_list(std::initializer_list<int32_t> keys) {
    DynArray4 out;
    out.init(-1);
    for (int32_t k : keys) out.push(k);
    return out;
}

// Advances the generator n times from a known state. Comparing the result with the workspace's
// state tells how many random numbers a call used up.
int32_t steps_from(int32_t state, int n) {
    for (int i = 0; i < n; ++i) state = lcg31_step(state);
    return state;
}

TEST_F(Workspace, PaintingPlacesOneBareItemInTheBrush) {
    SetupGraph empty;
    ws.load_graph(empty, nullptr);
    const float at[4] = {10, 0, -3, 0};
    ws.update(at, 0.0f);
    ws.random_state = 12345;
    DynArray4 keys = key_list({42});
    ws.paint_item(keys);
    EXPECT_EQ(keys.count, 0);
    EXPECT_EQ(keys.data, nullptr);
    ASSERT_EQ(ws.graph->item_count(), 1);
    const SetupItem* item = ws.graph->item_at(0);
    EXPECT_EQ(item->id, 42);
    EXPECT_EQ(item->item_kind, 14);
    EXPECT_EQ(item->value, 0);
    EXPECT_EQ(item->flag, 0);
    EXPECT_EQ(item->triple_a[0] | item->triple_d[2], 0);
    const float dx = item->transform.translation[0] - 10.0f, dz = item->transform.translation[2] + 3.0f;
    // The squared distance from the pointer at (10, -3) is compared with 6 * 6 = 36, so no square
    // root is needed; adding 3 to z is subtracting -3.
    EXPECT_LT(dx * dx + dz * dz, 36.0f);
    EXPECT_GE(item->transform.scale[0], 0.75f);
    EXPECT_LT(item->transform.scale[0], 1.25f);
    // A turn about the vertical axis only.
    EXPECT_EQ(item->transform.rotation[0], 0.0f);
    // With x zero, a unit quaternion about y must have y² + w² = 1, whatever the angle drawn.
    EXPECT_NEAR(item->transform.rotation[1] * item->transform.rotation[1] + item->transform.rotation[3] * item->transform.rotation[3],
                1.0f, 1e-6f);
    EXPECT_EQ(ws.random_state, steps_from(12345, 6));  // five draws and the key
    auto* painted = static_cast<PlacedItem*>(ws.root_at(ws.root_count() - 1));
    // The object starts small although its record already holds the drawn scale between 0.75 and
    // 1.25, which it grows toward. Unlike add_item, painting selects nothing.
    EXPECT_FLOAT_EQ(painted->scale, 0.01f);
    EXPECT_EQ(ws.context->selection_count(), 0);
}

TEST_F(Workspace, RefusedFullAndKeylessPaintsPlaceNothing) {
    SetupGraph* source = graph_new<SetupGraph>();
    source->add_item(new_item(1, 14, 0.0f, 0.0f, kIdentity));  // a painted item at the pointer
    ws.load_graph(*source, nullptr);
    graph_delete(source);
    ws.update(pointer, 0.0f);
    ws.context->brush_radius = 0.4f;  // every candidate lands within the spacing of that item
    ws.random_state = 777;
    // There are keys to choose from, so the refusal can only come from the spacing to the item
    // already there.
    DynArray4 keys = key_list({5, 6});
    ws.paint_item(keys);
    EXPECT_EQ(ws.graph->item_count(), 1);
    // Five draws and not six: the candidate is rejected before a key is drawn, and no second
    // candidate is tried.
    EXPECT_EQ(ws.random_state, steps_from(777, 5));
    EXPECT_EQ(keys.data, nullptr);

    DynArray4 none = key_list({});
    ws.context->brush_radius = 6.0f;
    ws.paint_item(none);
    EXPECT_EQ(ws.graph->item_count(), 1);

    // Starts at 1 because the painted item from the source graph already takes one of the 512
    // places.
    for (int i = 1; i < SetupWorkspace::kMaxItems; ++i) ws.add_item(i, 3, kIdentity);
    ASSERT_EQ(ws.graph->item_count(), 512);
    const int32_t state = ws.random_state;
    DynArray4 more = key_list({5});
    ws.paint_item(more);
    // An unchanged state shows that the limit is tested before any random number is drawn. The key
    // list is still emptied on this path.
    EXPECT_EQ(ws.random_state, state);
    EXPECT_EQ(more.count, 0);
    EXPECT_EQ(more.data, nullptr);
}

}  // namespace
