/*
 * Stands in for the engine's resource loader and counts what it hands out, so a test can check
 * that a set returns what it took. Model names must be registered first, and an unregistered one
 * gives null, which is how a missing model is simulated. Texture names need no registration. The
 * resources must outlive the sets built on them, because models and skeleton belong to this
 * object.
 */
#pragma once
// A small model-set fixture: models and textures served from memory, a three-joint skeleton, and
// a set-up of one base part and one part of each animated kind.
#include <map>
#include <memory>
#include <string>

#include "anim/models/model_set.h"
#include "render/pose.h"

class MemoryModelResources : public ModelSetResources {
public:
    MemoryModelResources() {
        const char* names[3] = {"root", "spine", "head"};
        // A chain in which each parent comes before its child: spine hangs from joint 0 and head
        // from joint 1.
        const int16_t parents[3] = {kInvalidJoint, 0, 1};
        skeleton = Pose::create(NameArg(), 3, names, parents, nullptr, true);
    }
    ~MemoryModelResources() override { Pose::free(skeleton); }

    // Adding a name again replaces its ModelData, so references and pointers to the earlier one
    // dangle.
    ModelData& add_model(const std::string& name) {
        auto& m = models[name];
        m = std::make_unique<ModelData>();
        m->skeleton = skeleton;
        // One sub-mesh at level 0 with code 3 and a box from (-1, 0, -1) to (1, 2, 1).
        m->sub_meshes.push_back(ModelSubMesh{0, {-1, 0, -1, 0}, {1, 2, 1, 0}, {7, 8}, 3, {36, 1, 0, 0}, 1});
        return *m;
    }
    // A failed lookup leaves the count alone, so callers owe a release only for a non-null result.
    ModelData* acquire_model(const char* name) override {
        auto it = models.find(name);
        if (it == models.end()) return nullptr;
        model_refs += 1;
        return it->second.get();
    }
    void release_model(ModelData*) override { model_refs -= 1; }
    // Ids start at 1, since the size is read before the insertion. A repeated name returns its
    // first id with one more reference.
    int32_t acquire_texture(const char* name) override {
        auto [it, fresh] = texture_ids.try_emplace(name, static_cast<int32_t>(texture_ids.size()) + 1);
        (void)fresh;
        texture_refs[it->second] += 1;
        return it->second;
    }
    void release_texture(int32_t t) override { texture_refs[t] -= 1; }
    // Being listed in `unloaded` is what counts; the stored bool is not read.
    bool texture_loaded(int32_t t) override { return !unloaded.count(t); }

    int32_t live_texture_refs() const {
        int32_t n = 0;
        for (auto& [id, c] : texture_refs) n += c;
        return n;
    }

    Pose* skeleton = nullptr;
    std::map<std::string, std::unique_ptr<ModelData>> models;
    std::map<std::string, int32_t> texture_ids;
    std::map<int32_t, int32_t> texture_refs;
    std::map<int32_t, bool> unloaded;
    int32_t model_refs = 0;
};

// The default of 3 puts the entry in both groups.
inline ModelEntryDesc entry(const std::string& name, const std::string& model, int32_t groups = 3) {
    ModelEntryDesc e;
    e.name = name;
    e.model_name = model;
    e.groups = groups;
    return e;
}

// Base parts "alpha" (variants red, blue) and "beta"; kind 1 with two first-set and one second-set
// variant; kinds 2 to 5 with one part each.
inline ModelSetDesc standard_desc() {
    ModelSetDesc d;
    ModelEntryDesc a = entry("alpha", "base_a");
    a.variant_names = {"red", "blue"};
    a.texture_names[0] = {"a_red", "a_blue"};
    a.texture_names[2] = {"a_n"};
    ModelEntryDesc b = entry("beta", "base_b");
    b.variant_names = {"plain"};
    b.texture_names[0] = {"b_plain"};
    d.kinds[0] = {a, b};
    ModelEntryDesc k1 = entry("body", "body");
    // The first set's textures come before the second's: indices 0 and 1 belong to the first, 2 to
    // the second.
    k1.texture_names[0] = {"body_a0", "body_a1", "body_b0"};
    k1.texture_names[2] = {"body_n0", "body_n1"};
    k1.variant_count_a = 2;
    k1.variant_count_b = 1;
    k1.choices = {0};
    d.kinds[1] = {k1};
    for (int k = 2; k < 6; ++k) {
        ModelEntryDesc e = entry("part" + std::to_string(k), "part" + std::to_string(k));
        e.texture_names[0] = {"p" + std::to_string(k) + "_0"};
        e.texture_names[2] = {"p" + std::to_string(k) + "_n"};
        e.choices = {0};
        d.kinds[k] = {e};
    }
    return d;
}

// These names must match the model names in standard_desc, or its parts end up without a model.
inline void add_standard_models(MemoryModelResources& r) {
    for (const char* n : {"base_a", "base_b", "body", "part2", "part3", "part4", "part5"}) r.add_model(n);
}
