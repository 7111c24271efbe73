// Effect data from one effect image. Input: the image. An accepted image is walked node by node
// (every record the loader kept is read, every curve evaluated), then reloaded in place from the
// same bytes and walked again; a refused image must leave nothing behind. The image is then
// played as the engine plays it: on an effect host over the headless device with the host's own
// loaders, in plays started at once, from a later frame and while others run, over frames of
// updates with a culling world, each culled with a camera and drawn.
#include <algorithm>
#include <cstring>
#include <vector>

#include "effects/data/effect_data.h"
#include "effects/data/effect_node.h"
#include "effects/runtime/effect_host.h"
#include "fuzz/fuzz_render_device.h"
#include "fuzz/fuzz_support.h"
#include "host/testing/gpu_control.h"
#include "render/command_list.h"
#include "render/render_context.h"
#include "render/file_read_contract.h"
#include "render/resource_registry.h"
#include "render/scene_camera.h"
#include "script/binding/arena.h"
#include "tests/effects/data/effect_file_writer.h"
#include "tests/effects/runtime/effect_runtime_fixture.h"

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

// The frames the plays are run for, the frame at which the first is removed and a third starts,
// and the frame the second starts from (its first instances then fade out while more come).
constexpr int32_t kPlayFrames = 10;
constexpr int32_t kLaterPlayFrame = 3;
constexpr int32_t kStartFrame = 16;

// Plays the image on a host of its own. The data folder holds no file, so every texture and
// model the effect names is one its loader could not read.
void play(const uint8_t* data, size_t size) {
    static MemoryFileReadService reads;
    RenderDevice* device = fuzz::render_device(64);
    fuzz::expect(device != nullptr, "no headless device");
    ResourceRegistry registry(&reads);
    EffectHost host;
    host.create(nullptr, device, nullptr, nullptr, &registry, &registry, nullptr);
    EffectData* effect = EffectData::create(host.manager(), data, static_cast<int32_t>(size));
    fuzz::expect(effect != nullptr, "an image accepted once is refused by the host's manager");
    host.create_culling(100.0f, 100.0f, 100.0f, 4);
    const float origin[4] = {0, 0, 0, 0};
    const int32_t first = host.play_slot(effect, origin);
    host.manager()->play(effect, {1.0f, 2.0f, 3.0f}, kStartFrame);
    // A camera at (0, 0, -10) looking along +z, with a perspective of depths 0.1 to 100.
    SceneCamera camera;
    camera.view[14] = 10.0f;
    camera.projection[10] = 100.0f / 99.9f;
    camera.projection[11] = 1.0f;
    camera.projection[14] = -10.0f / 99.9f;
    camera.projection[15] = 0.0f;
    std::vector<uint8_t> memory(1u << 20);
    Arena arena{};
    arena.init(memory.data(), memory.size());
    ArenaScope scope{};
    scope.begin(&arena, 0);
    {
        CommandList list(device, &scope);
        for (int32_t frame = 0; frame < kPlayFrames; ++frame) {
            if (frame == kLaterPlayFrame) {
                host.remove_handle(first);
                const float later[4] = {-1.0f, 0.0f, 5.0f, 0.0f};
                host.play_slot(effect, later);
            }
            host.update(1.0f / 60.0f);
            host.calc_culling(&camera, (frame & 1) != 0);
            host.draw(&list, &camera, kNoTexture, kNoTexture, nullptr, nullptr);
            host.draw_ordered(&list, &camera, kNoTexture, kNoTexture, frame & 1, nullptr, nullptr);
        }
    }
    scope.end();
    effect->release();
    host.shutdown();
    device->immediate->finish_frame();
    // The headless device logs every call it is given; nothing presents here, and one input's log
    // is of no use to the next.
    host::gpu::GpuControl::clear_log(device->immediate->context);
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
    play(data, size);
    return 0;
}

namespace {

// A file whose nodes live and draw while the target plays it: a node of every drawing kind with
// fades, texture animations, several generations and a distortion texture, a model location, and
// a holder that ends with its children, under a culling sphere.
effect_test::FileDesc played_file() {
    using namespace effect_test;
    NodeDesc sprite = plain_node(kEffectNodeSprite, 40);
    sprite.common.max_generation = 3;
    sprite.common.generation_interval = {2.0f, 2.0f};
    sprite.translation_kind = 1;
    sprite.translation_motion = {{{0, 0, 0}, {0, 0, 0}}, {{0.1f, 0.2f, 0}, {-0.1f, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}};
    sprite.fade_in_kind = sprite.fade_out_kind = 1;
    sprite.fade_in_frames = 5.0f;
    sprite.fade_out_frames = 10.0f;
    sprite.fade_in_easing = sprite.fade_out_easing = {0.0f, 0.0f, 1.0f};
    sprite.uv_kind = 2;
    sprite.uv_animation = {0, 0, 0.25f, 0.25f, 2, 4, 4, 1, {3, 1}};
    sprite.texture_index = 0;
    sprite.distortion = 1;
    sprite.sort_mode = 1;
    sprite.colour.kind = 2;
    NodeDesc ribbon = plain_node(kEffectNodeRibbon, 40);
    ribbon.common.max_generation = 4;
    ribbon.common.generation_interval = {1.0f, 1.0f};
    ribbon.translation_kind = 1;
    ribbon.translation_motion = sprite.translation_motion;
    ribbon.spline_division = 2;
    ribbon.uv_kind = 3;
    ribbon.colour.kind = 1;
    ribbon.texture_index = 1;
    NodeDesc ring = plain_node(kEffectNodeRing, 30);
    ring.segments = 8;
    ring.fade_out_kind = 1;
    ring.fade_out_easing = {0.0f, 0.0f, 1.0f};
    ring.uv_kind = 1;
    NodeDesc track = plain_node(kEffectNodeTrack, 30);
    track.common.max_generation = 4;
    track.common.generation_interval = {1.0f, 1.0f};
    track.translation_kind = 1;
    track.translation_motion = sprite.translation_motion;
    track.spline_division = 2;
    track.uv_kind = 4;
    NodeDesc model = plain_node(kEffectNodeModel, 30);
    model.location_kind = 2;
    model.location_model = {0, 1};
    NodeDesc holder = plain_node(kEffectNodeNoDraw, 20);
    holder.common.remove_when_children_gone = 1;
    holder.children.push_back(plain_node(kEffectNodeSprite, 12));
    FileDesc f = plain_file({sprite, ribbon, ring, track, model, holder});
    f.lists[0] = {u"Texture/Spark.png", u"Texture/Smoke.png"};
    f.lists[1] = {u"Texture/Glow.png"};
    f.lists[2] = {u"Texture/Wave.png"};
    f.lists[4] = {u"model/rock.mdl"};
    f.back_node_count = 2;
    f.culling_shape = 1;
    f.culling[0] = 5.0f;
    return f;
}

}  // namespace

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
    seeds.push_back({"played_v13.efx", effect_test::write_effect_file(played_file())});
    return seeds;
}
