#pragma once
// A scripted clip library for the template loader and writers of template blobs.
#include <map>
#include <string>
#include <vector>

#include "anim/clip_data.h"
#include "anim/clip_library.h"
#include "game/bindings/action_templates.h"
#include "game/bindings/clip_ref.h"
#include "game/bindings/tunables_group.h"
#include "tests/support/test_blob_writer.h"

// One scripted clip: its length, its library flag, a root moving at (vx, vy) per second and
// turning at `turn` radians per second, and the reference joint's pose at the clip's end (plain
// and alternate sampling).
struct ScriptedTemplateClip : ClipSampler {
    ClipData data{};
    float length = 1.0f;
    int32_t flag = 0;
    float vx = 0, vy = 0, turn = 0;
    float end_position[4] = {0, 0, 0, 0};
    float end_rotation[4] = {0, 0, 0, 1};
    float alt_position[4] = {0, 0, 0, 0};
    mutable std::vector<float> joint_times;

    ScriptedTemplateClip() { data.sampler = this; }
    QuatTransform pose(uint32_t joint, float t, const float* position) const {
        QuatTransform q = QuatTransform::identity();
        if (joint != fnv1a_lower(kReferenceJointName)) return q;
        joint_times.push_back(t);
        for (int c = 0; c < 4; ++c) q.rotation[c] = end_rotation[c];
        for (int c = 0; c < 3; ++c) q.translation[c] = position[c];
        return q;
    }
    QuatTransform sample_joint(uint32_t joint, float t) const override { return pose(joint, t, end_position); }
    QuatTransform sample_joint_alt(uint32_t joint, float t) const override { return pose(joint, t, alt_position); }
    void sample_root(float t, float p[4], float o[4]) const override {
        p[0] = vx * t;
        p[1] = vy * t;
        p[2] = 0;
        p[3] = turn * t;
        o[0] = o[1] = o[2] = o[3] = 0;
    }
    void sample_vector(int, uint32_t, float, float out[4]) const override { out[0] = out[1] = out[2] = out[3] = 0; }
};

class ScriptedClipLibrary : public ClipLibrary {
public:
    std::map<std::string, ScriptedTemplateClip> clips;
    ScriptedTemplateClip& add(const std::string& name, float length, int32_t flag = 0) {
        ScriptedTemplateClip& c = clips[name];
        c.data.sampler = &c;
        c.length = length;
        c.flag = flag;
        return c;
    }
    ClipObject* clip_for(uint32_t) override { return nullptr; }
    const ClipData* find_clip(const char* name) const override {
        auto it = clips.find(name);
        return it == clips.end() ? nullptr : &it->second.data;
    }
    bool clip_float(const char* clip, const char* property, float* value) const override {
        auto it = clips.find(clip);
        if (it == clips.end() || std::string(property) != kClipLengthProperty) return false;
        *value = it->second.length;
        return true;
    }
    int32_t record_flag(uint32_t hash) const override {
        for (const auto& [name, clip] : clips)
            if (fnv1a_lower(name.c_str()) == hash) return clip.flag;
        return 0;
    }
};

// Template blob items: a sub-item of a kind (its name and optional children), an item of sub-items
// with up to five tag-name lists, groups of item indices.
inline TestBlobEntry sub_item(const std::string& name, const std::string& kind, std::vector<TestBlobEntry> children = {}) {
    TestBlobEntry e{name};
    if (!kind.empty()) e.params.push_back(TestBlobParam::name(kClipKindKey, kind));
    e.nested = std::move(children);
    return e;
}
inline TestBlobEntry leaf(const std::string& name, std::vector<TestBlobEntry> children = {}) {
    TestBlobEntry e{name};
    e.nested = std::move(children);
    return e;
}
inline TestBlobEntry template_item(const std::string& name, std::vector<TestBlobEntry> subs,
                                   std::vector<std::vector<std::string>> lists = {}) {
    TestBlobEntry e{name};
    e.nested = std::move(subs);
    e.name_lists = std::move(lists);
    return e;
}

struct TemplateBlob {
    TestBlobWriter writer;
    std::vector<uint8_t> bytes;
    AlignedBlob* aligned = nullptr;
    // One group holding every item, in order.
    explicit TemplateBlob(std::vector<TestBlobEntry> items, const std::string& group = "templates") {
        writer.entries = std::move(items);
        TestBlobGroup g{group, {}};
        for (size_t i = 0; i < writer.entries.size(); ++i) g.children.push_back(static_cast<int32_t>(i));
        writer.groups.push_back(g);
        bytes = writer.build();
        aligned = new AlignedBlob(bytes);
    }
    ~TemplateBlob() { delete aligned; }
    TemplateBlob(const TemplateBlob&) = delete;
    TemplateBlob& operator=(const TemplateBlob&) = delete;
    const void* data() const { return aligned->data(); }
    size_t size() const { return aligned->size; }
};
