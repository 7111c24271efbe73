// Action template blobs: the bytes are loaded into a template list over a small clip library. A
// blob that fails its checks is refused whole; an accepted one yields templates whose buckets stay
// within their nine clips, whose clip references are of their bucket's kind and whose clip-set
// nodes hold only kind-4 clip hashes.
#include <cstring>
#include <string>
#include <vector>

#include "anim/clip_data.h"
#include "anim/clip_library.h"
#include "fuzz/fuzz_support.h"
#include "game/bindings/action_templates.h"
#include "game/bindings/clip_ref.h"
#include "game/bindings/tunables_record.h"
#include "game/data/tags/shared_name_sets.h"
#include "game/sim/anim/clip_set_registry.h"
#include "game/sim/anim/sim_nodes.h"
#include "tests/support/test_blob_writer.h"

namespace {

// The constructor points data.sampler at the object itself, so a MovingClip must stay where it was
// built: a copy's data would still name the first object as its sampler.
struct MovingClip : ClipSampler {
    ClipData data{};
    MovingClip() { data.sampler = this; }
    QuatTransform sample_joint(uint32_t, float t) const override {
        QuatTransform q = QuatTransform::identity();
        q.translation[0] = t;
        return q;
    }
    void sample_root(float t, float p[4], float o[4]) const override {
        // The root moves linearly with time and its orientation output is all zeros; at t = 1 the
        // position is (1, 2, 0, 0.5).
        p[0] = t, p[1] = 2 * t, p[2] = 0, p[3] = 0.5f * t;
        o[0] = o[1] = o[2] = o[3] = 0;
    }
    void sample_vector(int, uint32_t, float, float out[4]) const override { out[0] = out[1] = out[2] = out[3] = 0; }
};

// Every clip is the moving one, one second long; names starting with "alt" are alternates.
struct FuzzLibrary : ClipLibrary {
    MovingClip clip;
    ClipObject* clip_for(uint32_t) override { return nullptr; }
    // The answer ignores the name, so a clip name from the blob cannot miss here. The pointer
    // leads into this library, which must therefore outlive whatever keeps it.
    const ClipData* find_clip(const char*) const override { return &clip.data; }
    bool clip_float(const char*, const char*, float* v) const override {
        *v = 1.0f;
        return true;
    }
    // The flag depends on the hash alone, so both values turn up and an input repeats exactly:
    // hash 9 gives 1, hash 10 gives 0.
    int32_t record_flag(uint32_t hash) const override { return hash % 3 == 0 ? 1 : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    // The copy starts on a word boundary, which the input pointer need not do. The extra word
    // leaves room for a partial last word and keeps the buffer non-empty: 0 bytes take one word,
    // 17 take three. The load is still told the true size.
    std::vector<uint64_t> aligned(size / 8 + 1, 0);
    if (size > 0) std::memcpy(aligned.data(), data, size);
    static const TunablesRecord tunables;
    FuzzLibrary library;
    ClipSetRegistry registry;
    ClipStatTable stats;
    stats.clear();
    TemplateLoadOptions options;
    // The options hold only a pointer, so stats has to be cleared before the load and stay alive
    // through it.
    options.clip_stats = &stats;
    ActionTemplateList list;
    list.construct();
    if (list.load_from_bytes(options, tunables, library, registry, aligned.data(), size)) {
        fuzz::expect(list.count <= list.capacity || list.count == 0, "more templates than room");
        for (int32_t i = 0; i < list.count; ++i) {
            const ActionDef& t = list.items[i];
            fuzz::expect(t.key != nullptr, "a template without a name");
            for (int32_t k = 0; k < kActionKindCount; ++k) {
                // The count is checked before it bounds the loop below, which indexes the bucket's
                // fixed array of parts.
                fuzz::expect(t.buckets[k].count >= 0 && t.buckets[k].count <= kPartBucketCapacity, "a bucket past nine");
                for (int32_t j = 0; j < t.buckets[k].count; ++j) {
                    fuzz::expect(t.buckets[k].parts[j].kind() == k, "a clip in another kind's bucket");
                    fuzz::consume(clip_ref::clip_hash(t.buckets[k].parts[j]));
                }
            }
            // The registry is keyed by the hash of the template's name, taken with fnv1a_lower.
            // The first sample hash is read only when bucket 4 holds a clip.
            if (const SampleClipNode* node = registry.find(fnv1a_lower(t.key)); node && t.buckets[4].count > 0)
                fuzz::consume(node->layers.sample_hashes[0]);
        }
    }
    // Runs after a refused load as well as an accepted one.
    list.clear();
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    // Builds a sub-entry whose single parameter is its kind; the children become its nested
    // entries.
    auto sub = [](const std::string& name, const char* kind, std::vector<TestBlobEntry> children = {}) {
        TestBlobEntry e{name};
        e.params.push_back(TestBlobParam::name(kClipKindKey, kind));
        e.nested = std::move(children);
        return e;
    };
    TestBlobWriter w;
    TestBlobEntry swing{"swing"};
    // Covers kinds 0, 1 and 4, the last with two children to serve as its clips.
    swing.nested = {sub("a0", kClipKindNames[0]), sub("run_in", kClipKindNames[1]),
                    sub("finish", kClipKindNames[4], {TestBlobEntry{"end_a"}, TestBlobEntry{"end_b"}})};
    swing.name_lists = {{TAG_TEXT(Bowler)}, {}, {TAG_TEXT(High)}};
    TestBlobEntry idle{"idle"};
    idle.nested = {sub("stand", kClipKindNames[0]), sub("odd", "Sideways")};
    w.entries = {swing, idle, TestBlobEntry{""}};
    // The group refers to entries by their position in w.entries, so reordering or removing
    // entries means changing these indices.
    w.groups = {TestBlobGroup{"templates", {0, 1, 2}}};
    std::vector<uint8_t> full = w.build();
    // Keeps the first half, rounded down, so the blob's own offsets and counts can point past its
    // end: 101 bytes become 50.
    std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(full.size() / 2));
    return {{"templates.blob", full}, {"templates_cut.blob", cut}};
}
