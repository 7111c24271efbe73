// The data files of instanced model sets. Input: a selector byte; even: an animation data file
// baked against a three-joint skeleton; odd: the rest as a supplied instance blob and as the
// set's own instance file, each placed by a small set and run through its kernels once.
#include <cstring>
#include <memory>
#include <vector>

#include "anim/models/baked_clips.h"
#include "anim/models/instance_blob.h"
#include "anim/models/model_set.h"
#include "fuzz/fuzz_support.h"
#include "render/pose.h"

namespace {

// Stands in for the game's resources with one in-memory model that is handed out for every name.
// The model is a member and its release does nothing, so a set using these resources has to be
// destroyed first; place() ensures this by declaring them before its sets.
class FuzzResources : public ModelSetResources {
public:
    FuzzResources() {
        const char* names[3] = {"root", "spine", "head"};
        // Each joint names its parent by index, which gives the chain root, spine, head.
        const int16_t parents[3] = {kInvalidJoint, 0, 1};
        skeleton = Pose::create(NameArg(), 3, names, parents, nullptr, true);
        model.skeleton = skeleton;
        model.sub_meshes.push_back(ModelSubMesh{0, {-1, 0, -1, 0}, {1, 2, 1, 0}, {1, 2}, 0, {36, 1, 0, 0}, 1});
    }
    ~FuzzResources() override { Pose::free(skeleton); }
    ModelData* acquire_model(const char*) override { return &model; }
    void release_model(ModelData*) override {}
    // The id is the name's length plus one, so it is never zero: "a" gives 2 and "ccc" gives 4.
    // Names of equal length share an id, as "a" and "n" do.
    int32_t acquire_texture(const char* name) override { return static_cast<int32_t>(std::strlen(name)) + 1; }
    void release_texture(int32_t) override {}
    bool texture_loaded(int32_t) override { return true; }
    Pose* skeleton;
    ModelData model;
};

ModelSetDesc fuzz_desc() {
    ModelSetDesc d;
    for (int k = 0; k < 6; ++k) {
        ModelEntryDesc e;
        e.name = k == 0 ? "alpha" : "part";
        e.model_name = "m";
        e.variant_names = {"red", "blue"};
        e.texture_names[0] = {"a", "bb", "ccc"};
        e.texture_names[2] = {"n"};
        e.choices = {0, 1, 2};  // 1 and 2 lie outside the kind 3 list
        e.variant_count_a = 2;
        e.variant_count_b = 1;
        e.pairing = k == 1 ? std::vector<int32_t>{0, 5} : std::vector<int32_t>{};
        d.kinds[k] = {e};
    }
    return d;
}

// The joints are listed in another order than the skeleton's and "spine" is absent, so position
// alone cannot match them to the skeleton.
std::vector<unsigned char> sample_animation() {
    AnimationFile f;
    f.joints = {"head", "root"};
    f.clips = {{"walk", 0, 2, 1}, {"run", 1, 2, 0}};
    f.poses.assign(4, BakedElement{{0, 0, 0, 1}, {1, 2, 3, 0}});
    f.extra_clips = {{0, 1, 5}};
    f.extra_poses.assign(2, kBakedDefault);
    f.event_maps = {{5, 1, {{7u, {BakedClipEvent{0, 5, 0, 0}, BakedClipEvent{0, 5, 1, 0}}}}}};
    return write_animation_file(f);
}

void bake(const uint8_t* data, size_t size) {
    FuzzResources res;
    BakedClipTables tables;
    BakedClips baked;
    bake_animation_data(data, static_cast<int64_t>(size), res.skeleton, nullptr, tables, baked);
    // The bake's own result is not looked at, so a refused file has to keep this rule too. The
    // factor is the skeleton's three joints, not the file's joint count: 4 frames need 12
    // elements.
    if (baked.elements.size() != static_cast<size_t>(baked.frame_total) * 3) fuzz::fail("element count differs from frames x joints");
}

void place(const uint8_t* data, size_t size) {
    FuzzResources res;
    // The animation file is a sound one, so that only the instance bytes vary with the input.
    const auto anim = sample_animation();
    for (int own = 0; own < 2; ++own) {
        InstancedModelSetConfig c;
        c.resources = &res;
        // A fixed seed keeps a failing input repeatable.
        c.random_seed = 11;
        c.variants_enabled = true;
        auto set = std::make_unique<InstancedModelSet>(c, fuzz_desc());
        set->set_animation_file(anim.data(), static_cast<int64_t>(anim.size()), true);
        std::vector<uint8_t> bytes(data, data + size);
        set->set_instance_file(bytes.data(), static_cast<int64_t>(bytes.size()), true);
        if (own) {
            set->finish_loading();
        } else {
            set->finish_loading();
            // Both passes load the bytes as the set's own file; only the first also hands them
            // over as a supplied blob, to a set that has already finished loading.
            set->rebuild(bytes.data(), static_cast<int64_t>(bytes.size()), false);
        }
        set->assign_clips({"walk", "run"}, {"run"}, false);
        set->run_frame_jobs_inline(0.1f);
        std::vector<ModelDrawCommand> cmds;
        set->draw(cmds);
        if (set->instances.size() != set->playback.size()) fuzz::fail("playback records differ from instances");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    if (size < 1) return 0;
    // Only the lowest bit selects, so 2 acts like 0. A one-byte input is still run, with an empty
    // payload.
    if ((data[0] & 1) == 0) bake(data + 1, size - 1);
    else place(data + 1, size - 1);
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    auto anim = sample_animation();
    anim.insert(anim.begin(), 0);
    seeds.push_back({"animation.bin", anim});
    // "none" matches no entry name in fuzz_desc(), which has only "alpha" and "part", so the seed
    // also covers an unknown name.
    auto blob = write_instance_blob({make_instance_record(10, 0, 0, "alpha", "blue", 0x1234567u, 0.5f),
                                     make_instance_record(0, 2, 0, "none", "", 3, 0)});
    blob.insert(blob.begin(), 1);
    seeds.push_back({"blob.bin", blob});
    auto file = write_instance_file({"s1", "s2"}, {make_instance_record(1, 1, 1, "alpha", "red", 1, 0)});
    file.insert(file.begin(), 1);
    seeds.push_back({"file.bin", file});
    return seeds;
}
