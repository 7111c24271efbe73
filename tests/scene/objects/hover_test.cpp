// Hover picking of the interaction context: the pointer's footprint, candidates by distance and
// selection, placement validity against the reference object, and the brush collection.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "anim/model_instance.h"
#include "game/bindings/setup_item.h"
#include "scene/objects/interaction_context.h"
#include "scene/objects/object_types.h"
#include "scene/objects/part_styles.h"

namespace {

using T = InteractiveObjectType;

struct Forest {
    PointerArray roots;
    InteractionContext ctx{&roots, nullptr, nullptr, nullptr};
    std::vector<std::unique_ptr<InteractiveObject>> owned;
    std::vector<std::unique_ptr<SetupItem>> items;
    std::vector<std::unique_ptr<ModelInstance>> models;  // every object shows one, so it can be tinted

    Forest() { roots.init(-1); }
    ~Forest() { roots.release(); }

    static void place(InteractiveObject& o, float x, float z) {
        o.world_transform.m[0][3] = x;
        o.world_transform.m[2][3] = z;
    }
    // An object at (x, z) with a square footprint of half size h around it.
    InteractiveObject* add(T type, float x, float z, float h = 0.5f, bool root = true) {
        InteractiveObject* o = type == T::kPlacedItem ? static_cast<InteractiveObject*>(new PlacedItem(ObjectContext{}, new_item()))
                                                      : new PlainObject(ObjectContext{}, type);
        o->pickable = 1;
        place(*o, x, z);
        const float c[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
        for (const auto& k : c) {
            auto* m = new PlainObject(ObjectContext{}, T::kFootprintMarker);
            place(*m, x + k[0], z + k[1]);
            o->footprint_markers.push(static_cast<void*>(m));
            owned.emplace_back(m);
        }
        owned.emplace_back(o);
        models.emplace_back(new ModelInstance());
        o->model = models.back().get();
        if (root) roots.push(static_cast<void*>(o));
        return o;
    }
    SetupItem* new_item(uint8_t kind = 3) {
        items.emplace_back(new SetupItem());
        items.back()->item_kind = kind;
        return items.back().get();
    }
    void pick(float x, float z) {
        ctx.pointer_position[0] = x;
        ctx.pointer_position[2] = z;
        ctx.pick_hover();
    }
};

TEST(Hover, PointerFootprintAndDefaults) {
    Forest f;
    EXPECT_FLOAT_EQ(f.ctx.brush_radius, 6.0f);
    f.pick(1.0f, 2.0f);
    const float expected[4][2] = {{0.75f, 2.25f}, {1.25f, 2.25f}, {1.25f, 1.75f}, {0.75f, 1.75f}};
    for (int c = 0; c < 4; ++c) {
        EXPECT_FLOAT_EQ(f.ctx.pointer_footprint[c][0], expected[c][0]) << c;
        EXPECT_FLOAT_EQ(f.ctx.pointer_footprint[c][1], expected[c][1]) << c;
    }
    // Nothing to walk: nothing hovered, the distance left at the largest float.
    EXPECT_EQ(f.ctx.hovered, nullptr);
    EXPECT_EQ(f.ctx.hovered_distance, 3.4028235e38f);
}

TEST(Hover, NearestOverlappingCandidateAndTies) {
    Forest f;
    InteractiveObject* a = f.add(T::kPlainPart, 0.3f, 0.0f);
    InteractiveObject* b = f.add(T::kPlainPart, -0.3f, 0.0f);  // the same distance, later
    InteractiveObject* far = f.add(T::kPlainPart, 3.0f, 0.0f, 0.2f);  // no overlap with the pointer
    f.pick(0.0f, 0.0f);
    EXPECT_EQ(f.ctx.hovered, a);
    EXPECT_FLOAT_EQ(f.ctx.hovered_distance, 0.3f);
    EXPECT_EQ(f.ctx.previous_hovered, a);
    EXPECT_EQ(a->highlight_applied, 1);
    EXPECT_TRUE(a->model->has_tag(part_styles::kHighlightTag));
    // A nearer one later in the walk replaces it, and the first loses its highlight.
    f.pick(-0.1f, 0.0f);
    EXPECT_EQ(f.ctx.hovered, b);
    EXPECT_EQ(a->highlight_applied, 0);
    EXPECT_FALSE(a->model->has_tag(part_styles::kHighlightTag));
    EXPECT_TRUE(b->model->has_tag(part_styles::kHighlightTag));
    (void)far;
    // Without footprint markers an object is never hovered.
    Forest g;
    InteractiveObject* bare = g.add(T::kPlainPart, 0, 0);
    bare->footprint_markers.count = 0;
    g.pick(0, 0);
    EXPECT_EQ(g.ctx.hovered, nullptr);
    // Placement mode turns picking off.
    f.ctx.placing = 1;
    f.pick(0.3f, 0.0f);
    EXPECT_EQ(f.ctx.hovered, nullptr);
}

TEST(Hover, SelectionLimitsTheCandidates) {
    Forest f;
    InteractiveObject* part = f.add(T::kPlainPart, 0, 0);
    InteractiveObject* composite = f.add(T::kSlotComposite, 0.1f, 0);
    InteractiveObject* item = f.add(T::kPlacedItem, 0.05f, 0);
    const float here[4] = {0, 0, 0, 0};

    f.ctx.select(part, here);
    f.pick(0, 0);
    EXPECT_EQ(f.ctx.hovered, part);  // same type as the selection
    f.ctx.select(composite, here);   // another type: refused
    EXPECT_EQ(f.ctx.selection_count(), 1);

    f.ctx.clear_selection();
    f.ctx.select(item, here);
    f.pick(0.05f, 0);
    EXPECT_EQ(f.ctx.hovered, nullptr);  // a selected placed item blocks hovering altogether
    f.ctx.clear_selection();
    f.pick(0.05f, 0);
    EXPECT_EQ(f.ctx.hovered, item);
}

TEST(Hover, PlacedItemsOverlappingTheReferenceAreInvalid) {
    Forest f;
    InteractiveObject* reference = f.add(T::kGroupRoot, 0, 0, 1.0f);
    f.ctx.reference_object = reference;
    InteractiveObject* inside = f.add(T::kPlacedItem, 1.2f, 0, 0.5f);
    InteractiveObject* away = f.add(T::kPlacedItem, 5.0f, 0, 0.5f);
    const float here[4] = {0, 0, 0, 0};
    f.ctx.select(reference, here);  // a selected group root: placed items are no candidates, still tested
    away->placement_valid = 0;
    reference->placement_valid = 0;
    f.pick(20, 20);
    EXPECT_EQ(inside->placement_valid, 0);
    EXPECT_EQ(away->placement_valid, 1);
    EXPECT_EQ(reference->placement_valid, 0);  // the walk leaves the reference's own flag
    // Moved clear of the reference, it is valid again.
    for (int32_t i = 0; i < inside->footprint_markers.count; ++i)
        static_cast<InteractiveObject*>(inside->footprint_markers.pointer(i))->world_transform.m[0][3] += 3.0f;
    f.pick(20, 20);
    EXPECT_EQ(inside->placement_valid, 1);
}

TEST(Hover, WalkStopsAfterTheFirstChildSubtreeThatHovers) {
    Forest f;
    InteractiveObject* root = f.add(T::kPlainPart, 0, 0);
    root->footprint_markers.count = 0;  // walked, never hovered itself
    InteractiveObject* c1 = f.add(T::kPlainPart, 0.2f, 0, 0.5f, false);
    InteractiveObject* c2 = f.add(T::kPlainPart, 0.0f, 0, 0.5f, false);  // nearer but after c1
    root->children.push(static_cast<void*>(c1));
    root->children.push(static_cast<void*>(c2));
    f.pick(0, 0);
    EXPECT_EQ(f.ctx.hovered, c1);
}

TEST(Hover, BrushCollectsNearPaintedItemsOnly) {
    Forest f;
    InteractiveObject* near_painted = f.add(T::kPlacedItem, 5.9f, 0);
    static_cast<PlacedItem*>(near_painted)->kind = 14;
    InteractiveObject* edge = f.add(T::kPlacedItem, 6.0f, 0);
    static_cast<PlacedItem*>(edge)->kind = 14;  // exactly at the radius: out
    f.add(T::kPlacedItem, 1.0f, 0);             // kind 3
    f.add(T::kPlainPart, 0.5f, 0);
    PointerArray out;
    out.init(-1);
    f.ctx.collect_near_brush(out);
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(out.pointer(0), near_painted);
    out.release();
}

}  // namespace
