/*
 * Stands in for the owner, the environment and the rig that an appearance calls, and records those
 * calls in plain counters and lists for tests to read. Rig wires one appearance to a fresh set of
 * these objects and tears it down in the order it needs. Textures stay alive inside the fake owner
 * whatever their reference count says, while texture jobs belong to the code that asked for them
 * and report their destruction to the environment. FatalThrows turns a fatal error into an
 * exception for as long as it is in scope.
 */
#pragma once
// Recording fakes of the services an appearance reaches by role.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "anim/appearance/character_appearance.h"
#include "render/texture_resource.h"
#include "script/binding/fatal_error.h"

namespace appearance_test {

inline void throwing_hook(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw std::runtime_error("fatal"); }
struct FatalThrows {
    // Read before the constructor body installs the throwing hook, so the destructor restores
    // whatever was active before, even when two guards are nested.
    FatalErrorHook saved = g_fatal_error_hook;
    FatalThrows() { g_fatal_error_hook = throwing_hook; }
    ~FatalThrows() { g_fatal_error_hook = saved; }
};

struct FakeTexture : TextureResource {
    bool ready = false;
    int32_t width = 0, height = 0, format = -1;
    bool render_target = false;
    bool is_ready() const override { return ready; }
};

struct FakeOwner : AppearanceOwner {
    int32_t records = 0;
    int32_t limit = 1;
    const AppearanceModel* drawn = nullptr;
    // Owns the textures until the owner is destroyed. made_names runs parallel to it: index i in
    // one belongs to index i in the other, so both must be appended together.
    std::vector<std::unique_ptr<FakeTexture>> made;
    std::vector<std::string> made_names;
    int32_t released = 0;
    int32_t models_released = 0;
    int32_t applied = 0;

    int32_t draw_record_count() const override { return records; }
    int32_t draw_record_limit() const override { return limit; }
    bool draws_model(const AppearanceModel* m) const override { return drawn && drawn == m; }
    void clear_draw_records(const AppearanceModel* m) override {
        if (drawn == m) drawn = nullptr;
    }
    void model_seed(uint32_t out[4]) const override {
        // Fixed values, 10 to 13, keep results that depend on the seed the same in each run.
        for (int i = 0; i < 4; ++i) out[i] = 10u + static_cast<uint32_t>(i);
    }
    void apply_model(AppearanceModel*, NameHandle*, int32_t, NameHandle* const*, bool, bool) override { ++applied; }
    void finish_model(AppearanceModel*, bool) override {}
    void release_model(AppearanceModel*) override { ++models_released; }
    TextureResource* create_texture(NameHandle* name, int32_t w, int32_t h, int32_t format, bool target) override {
        auto t = std::make_unique<FakeTexture>();
        t->width = w, t->height = h, t->format = format, t->render_target = target;
        // The new texture starts with the caller's reference. A null name is accepted here and
        // recorded as an empty string, whereas find_resource needs a real name.
        t->references = 1;
        made_names.push_back(name ? name->c_str() : "");
        made.push_back(std::move(t));
        return made.back().get();
    }
    TextureResource* find_resource(NameHandle* name) override {
        for (size_t i = 0; i < made.size(); ++i)
            if (made_names[i] == name->c_str()) {
                // A hit adds a reference that the caller has to give back through release_texture;
                // a miss returns null and changes nothing.
                ++made[i]->references;
                return made[i].get();
            }
        return nullptr;
    }
    std::vector<std::string> hidden;
    TextureResource* get_or_create_resource(NameHandle* name) override {
        if (TextureResource* t = find_resource(name)) return t;
        return create_texture(name, 1, 1, 42, false);
    }
    void hide_material(AppearanceModel*, NameHandle* material) override { hidden.push_back(material->c_str()); }
    void release_texture(TextureResource* t) override {
        // Only counts. The texture is not deleted at zero, so a test can still inspect it or
        // compare its address afterwards.
        --t->references;
        ++released;
    }
};

struct FakeJob : AppearanceTextureJob {
    int32_t* destroyed;
    explicit FakeJob(int32_t* d) : destroyed(d) {}
    ~FakeJob() override { ++*destroyed; }
};

struct FakeEnvironment : AppearanceEnvironment {
    int32_t version_value = 0;
    int32_t sources = 0;
    int32_t notices = 0;
    int32_t jobs_made = 0;
    int32_t jobs_destroyed = 0;
    int32_t withdrawn = 0;
    uint32_t next_signature = 7;
    AppearanceJobRing ring;

    int32_t version() const override { return version_value; }
    int32_t source_count() const override { return sources; }
    void rig_evaluated() override { ++notices; }
    AppearanceTextureJob* make_texture_job(NameHandle*, int32_t, int32_t, int32_t) override {
        ++jobs_made;
        // The job is handed over as a raw pointer and the fake keeps no copy of it. It writes to
        // jobs_destroyed when deleted, so the environment must outlive the jobs it made.
        auto* j = new FakeJob(&jobs_destroyed);
        j->signature = next_signature;
        return j;
    }
    void withdraw_job(AppearanceTextureJob*) override { ++withdrawn; }
    // Layers are counted: each lent one must come back.
    int32_t layers_lent = 0;
    int32_t layers_back = 0;
    AppearanceLayerResource* make_layer_resource(int32_t, int32_t, int32_t) override {
        ++layers_lent;
        // Gives a distinct non-null value per layer, 0x1001 for the first and 0x1002 for the
        // second. Nothing lies behind these pointers, so they may be compared and passed back but
        // not dereferenced.
        return reinterpret_cast<AppearanceLayerResource*>(static_cast<uintptr_t>(0x1000 + layers_lent));
    }
    void release_layer_resource(AppearanceLayerResource*) override { ++layers_back; }
    AppearanceJobRing* job_ring() override { return &ring; }
};

struct FakeRig : AppearanceRig {
    std::vector<std::vector<std::string>> attached, reapplied;
    std::vector<bool> enabled;
    float scale = 0.0f;
    static std::vector<std::string> names(NameHandle* const* n, int32_t c) {
        std::vector<std::string> v;
        // Copies the text, so the record stays readable after the handles have been released.
        for (int32_t i = 0; i < c; ++i) v.push_back(n[i]->c_str());
        return v;
    }
    void set_scale(float v) override { scale = v; }
    void attach_cloth(NameHandle* const* n, int32_t c, const AppearanceClothContext&) override { attached.push_back(names(n, c)); }
    void reapply_cloth(NameHandle* const* n, int32_t c, const AppearanceClothContext&) override { reapplied.push_back(names(n, c)); }
    void set_cloth_enabled(bool on) override { enabled.push_back(on); }
    Pose* rig_pose = nullptr;
    Pose* pose() override { return rig_pose; }
};

// An appearance wired to fresh fakes.
struct Rig {
    // The appearance keeps pointers to these members. They are declared before it and therefore
    // destroyed after it.
    FakeOwner owner;
    FakeEnvironment environment;
    FakeRig rig;
    AppearanceCompositorQueue queue;
    std::unique_ptr<CharacterAppearance> appearance;

    Rig() {
        owner.limit = 1;
        AppearanceSetup s;
        s.owner = &owner;
        s.environment = &environment;
        s.compositor_queue = &queue;
        s.rig = &rig;
        appearance = std::make_unique<CharacterAppearance>(s);
    }
    ~Rig() {
        // release() has to run before destruction. Tests that released the appearance themselves
        // come through here again, so it must also accept a second call.
        if (appearance) appearance->release();
        appearance.reset();
    }
};

inline AppearanceText text(const char* tag, std::initializer_list<std::pair<const char*, float>> floats) {
    AppearanceText t;
    t.init();
    t.set_tag(tag);
    // The writer appends to t in place, which is why init and the tag come first.
    AppearanceTextWriter w(t);
    for (const auto& [k, v] : floats) w.add_float(k, v);
    return t;
}

}  // namespace appearance_test
