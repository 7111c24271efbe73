// Effect data from one effect image. Input: the image. An accepted image is walked node by node
// (every record the loader kept is read, every curve evaluated), then reloaded in place from the
// same bytes and walked again; a refused image must leave nothing behind.
#include <algorithm>
#include <cstring>

#include "effects/data/effect_data.h"
#include "effects/data/effect_node.h"
#include "fuzz/fuzz_support.h"
#include "tests/effects/data/effect_file_writer.h"

namespace {

class Manager final : public EffectManagerInterface {
public:
    EffectManagerSetting setting;
    int32_t refs = 0;
    int32_t reloads = 0;
    int32_t add_ref() override { return ++refs; }
    int32_t release() override { return --refs; }
    EffectManagerSetting* get_setting() override { return &setting; }
    void begin_reload_effect(EffectData*, bool) override { ++reloads; }
    void end_reload_effect(EffectData*, bool) override { --reloads; }
    EffectSoundPlayer* get_sound_player() override { return nullptr; }
};

uint64_t walk_curve(const EffectCurve& c) {
    uint64_t sum = static_cast<uint64_t>(c.key_count());
    // A stated length may sit at the top of the range: the frame past it is clamped, not wrapped.
    const auto past_end = static_cast<int32_t>(std::min<int64_t>(int64_t{c.length} + 11, INT32_MAX));
    for (int32_t f : {-7, 0, 3, c.length, past_end, INT32_MIN, INT32_MAX}) {
        const float v = c.evaluate(f);
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        sum += bits;
    }
    return sum;
}

template <int N>
uint64_t walk_curves(const EffectCurveSet<N>* set) {
    uint64_t sum = 0;
    if (set)
        for (const EffectCurve& c : set->curves) sum += walk_curve(c);
    return sum;
}

uint64_t walk_colour(const EffectColourParameter& c) {
    uint32_t out = 0;
    effect_colour_from_hsv(&out, c.fixed);
    return out + static_cast<uint64_t>(c.kind) + walk_curves(c.curves);
}

uint64_t walk(const EffectNode* node, const EffectData* effect, int32_t depth) {
    fuzz::expect(depth <= kEffectMaxNodeDepth + 1, "a tree deeper than the limit was accepted");
    fuzz::expect(node->get_effect() == effect, "a node points at another effect");
    uint64_t sum = static_cast<uint64_t>(node->get_type() + 2);
    sum += walk_curves(node->translation.curves) + walk_curves(node->rotation.curves) + walk_curves(node->scale.curves);
    sum += walk_curves(node->renderer_common.uv.position_curves) + walk_curves(node->renderer_common.uv.size_curves);
    const float fade = node->get_fade(5.0f, 20.0f);
    uint32_t bits;
    std::memcpy(&bits, &fade, 4);
    sum += bits;
    switch (node->get_type()) {
        case kEffectNodeSprite: sum += walk_colour(static_cast<const EffectNodeSprite*>(node)->colour); break;
        case kEffectNodeRibbon: sum += walk_colour(static_cast<const EffectNodeRibbon*>(node)->colour); break;
        case kEffectNodeRing: {
            auto* ring = static_cast<const EffectNodeRing*>(node);
            sum += walk_colour(ring->edge1_colour) + walk_colour(ring->centre_colour) + walk_colour(ring->edge2_colour);
            break;
        }
        case kEffectNodeModel: sum += walk_colour(static_cast<const EffectNodeModel*>(node)->colour); break;
        case kEffectNodeTrack:
            for (const EffectColourParameter& c : static_cast<const EffectNodeTrack*>(node)->colours) sum += walk_colour(c);
            break;
        default: break;
    }
    for (int32_t i = 0; i < node->get_child_count(); ++i) sum += walk(node->get_child(i), effect, depth + 1);
    fuzz::expect(node->get_child(node->get_child_count()) == nullptr, "a child past the count");
    return sum;
}

uint64_t walk_effect(const EffectData* e) {
    uint64_t sum = static_cast<uint64_t>(e->get_version());
    for (int32_t l = 0; l < kEffectListCount; ++l)
        for (int32_t i = 0; i < e->lists[l].count; ++i) sum += std::strlen(e->resource_name(static_cast<EffectListIndex>(l), i));
    fuzz::expect(e->get_root() != nullptr, "an accepted effect without a root");
    return sum + walk(e->get_root(), e, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    if (size > (1u << 24)) return 0;
    Manager manager;
    // Odd sizes load mirrored, so both handedness paths are reached.
    manager.setting.coordinate_mode = static_cast<int32_t>(size & 1) ^ 1;
    EffectData* e = EffectData::create(&manager, data, static_cast<int32_t>(size));
    if (!e) {
        fuzz::expect(manager.refs == 0, "a refused image kept its owner");
        return 0;
    }
    fuzz::consume(walk_effect(e));
    e->reload_own(data, static_cast<int32_t>(size), nullptr);
    fuzz::expect(manager.reloads == 0, "a reload left a manager inside it");
    fuzz::consume(walk_effect(e));
    fuzz::expect(e->release() == 0, "the effect kept a reference");
    fuzz::expect(manager.refs == 0, "the effect kept its owner");
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    for (int32_t v : {0, 2, 5, 8, 9, 12, 13, 14}) {
        seeds.push_back({"full_v" + std::to_string(v) + ".efx", effect_test::write_effect_file(effect_test::full_file(v))});
    }
    std::vector<uint8_t> cut = effect_test::write_effect_file(effect_test::full_file(13));
    cut.resize(cut.size() / 2);
    seeds.push_back({"cut_v13.efx", cut});
    effect_test::FileDesc mirrored = effect_test::full_file(10);
    mirrored.root.children[0].translation_kind = 2;
    mirrored.root.children[0].rotation_kind = 4;
    mirrored.root.children[0].scale_kind = 4;
    mirrored.root.children[0].location_kind = 2;
    mirrored.root.children[1].uv_kind = 3;
    mirrored.root.children[2].edge1.kind = 2;
    mirrored.root.children[2].view_angle.kind = 2;
    mirrored.root.children[3].colour.kind = 2;
    mirrored.root.children[4].track_colours[2].kind = 1;
    seeds.push_back({"kinds_v10.efx", effect_test::write_effect_file(mirrored)});
    return seeds;
}
