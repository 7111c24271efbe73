#pragma once
// The engine services a character appearance reaches by role only: its owner (the character
// renderer and its draw records), the environment (version counters and texture sources), the
// rig (scale and cloth pieces), texture jobs and the compositor's queue. Each is a narrow
// interface so that tests drive an appearance with recording fakes.
#include <cstdint>

#include "anim/rig/rig_containers.h"
#include "script/binding/name_handle.h"

class TextureResource;
struct AppearanceLayerResource;  // the environment's: what a texture job paints its layers in
struct AppearanceModel;
struct ClothSkinSource;
struct JointInverseTable;
struct LookAtRig;
struct LookTarget;
struct ParamSet;
struct Pose;

// The model's render object as the appearance reads it: the pose it draws, the 10 joint indices
// it keeps for the key joints, the inverse matrices of its skinned joints, what the mesh
// colliders of its cloth are skinned from, and the rig value it reads while it draws.
struct AppearanceRenderObject {
    Pose* pose = nullptr;  // cloth loaded for the model drives its joints
    int16_t joints[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    uint8_t flag = 0;
    // Rebuilt by every rig evaluation from the rig's pose as it was before the rig's steps
    // moved the saved joints; null: the object keeps none.
    JointInverseTable* joint_inverses = nullptr;
    const ClothSkinSource* cloth_skin = nullptr;
    // The output of the rig's node named kAppearanceRigValueName, null when the rig has none.
    const float* rig_value = nullptr;
};

// The built model record the owner draws.
struct AppearanceModel {
    NameHandle* name = nullptr;
    AppearanceRenderObject* render_object = nullptr;
    uint32_t seed[4] = {};
    float scale[2] = {1.0f, 1.0f};
    uint8_t flag = 0;
    int32_t kind = 5;
    uint8_t ready = 0;
};

class AppearanceOwner {
public:
    virtual ~AppearanceOwner() = default;
    // The draw-record count and the list's second counter; a rebuild waits while they are equal
    // or while any record is queued.
    virtual int32_t draw_record_count() const = 0;
    virtual int32_t draw_record_limit() const = 0;
    virtual bool draws_model(const AppearanceModel* model) const = 0;
    virtual void clear_draw_records(const AppearanceModel* model) = 0;
    // Four words that seed a new model.
    virtual void model_seed(uint32_t out[4]) const = 0;
    // Hands one material of a rebuild to the model.
    virtual void apply_model(AppearanceModel* model, NameHandle* material, int32_t index, NameHandle* const names[5],
                             bool morph_changed, bool apply_flag) = 0;
    virtual void finish_model(AppearanceModel* model, bool apply_flag) = 0;
    virtual void release_model(AppearanceModel* model) = 0;
    // The owner's named-resource registry: a new texture (or render target) under the name with
    // one reference, null when it cannot be made; an existing resource with one more reference,
    // or null; one reference dropped.
    virtual TextureResource* create_texture(NameHandle* name, int32_t width, int32_t height, int32_t format,
                                            bool render_target) = 0;
    virtual TextureResource* find_resource(NameHandle* name) = 0;
    // The named resource, created when absent, with one reference; null when it cannot be had.
    virtual TextureResource* get_or_create_resource(NameHandle* name) = 0;
    // Sets the hidden byte of the model's record of that material.
    virtual void hide_material(AppearanceModel* model, NameHandle* material) = 0;
    virtual void release_texture(TextureResource* texture) = 0;
    // A rebuild left replaced textures in the appearance's pending list: the owner releases them
    // (CharacterAppearance::release_pending_textures) once its draw records no longer use them,
    // and the appearance's next rebuild waits until then.
    virtual void textures_replaced(class CharacterAppearance* /*appearance*/) {}
    // A rebuild finished: the owner evaluates the appearance's rig (`on_rig_ready`, then
    // `evaluate_rig`) before it next draws the character.
    virtual void model_built(class CharacterAppearance* /*appearance*/) {}
    // The appearance is released: the owner forgets it.
    virtual void appearance_released(class CharacterAppearance* /*appearance*/) {}
};

class AppearanceEnvironment {
public:
    virtual ~AppearanceEnvironment() = default;
    virtual int32_t version() const = 0;
    // Textures the environment's texture source still has to deliver.
    virtual int32_t source_count() const = 0;
    // Called at the end of each rig evaluation.
    virtual void rig_evaluated() = 0;
    // A new texture job for a request of (width r2, height r1); the job's signature tells which
    // inputs it paints from.
    virtual class AppearanceTextureJob* make_texture_job(NameHandle* texture_name, int32_t r1, int32_t r2,
                                                         int32_t r3) = 0;
    // Takes a job out of the loader (the job is not destroyed).
    virtual void withdraw_job(class AppearanceTextureJob* job) = 0;
    // A layer resource of (width, height, depth) lent to a new texture job; null when there is
    // none to lend. Every one lent comes back through release_layer_resource.
    virtual AppearanceLayerResource* make_layer_resource(int32_t /*width*/, int32_t /*height*/, int32_t /*depth*/) {
        return nullptr;
    }
    virtual void release_layer_resource(AppearanceLayerResource* /*layer*/) {}
    virtual struct AppearanceJobRing* job_ring() = 0;
};

// A joint of the rig's pose whose local matrix the evaluation keeps across the rig's own steps.
struct AppearanceSavedJoint {
    int16_t joint;
    float local[16];
};

// What a rig is handed with cloth pieces: the appearance's morph weights ({name, float} entries)
// and the pose of the model's render object.
struct AppearanceClothContext {
    const struct NameHashMap* morph_weights = nullptr;
    Pose* model_pose = nullptr;
    const ClothSkinSource* skin_source = nullptr;  // the render object's, for mesh colliders
};

// What a rig sets up from its parameter table on every evaluation: the parameter set (nodes,
// driver tables, presets), the look-at solver and the two targets it looks at, and the registry
// reference of the table (-1: none, and nothing is set up).
struct AppearanceRigParams {
    ParamSet* set = nullptr;
    LookAtRig* solver = nullptr;
    LookTarget* targets[2] = {nullptr, nullptr};
    int32_t table_ref = -1;
};

// The character's rig as the appearance drives it.
class AppearanceRig {
public:
    virtual ~AppearanceRig() = default;
    virtual void set_scale(float value) = 0;
    // New cloth pieces: definitions attached for the sorted names, then a settle requested.
    virtual void attach_cloth(NameHandle* const* names, int32_t count, const AppearanceClothContext& context) = 0;
    // The same pieces as last time handed over again.
    virtual void reapply_cloth(NameHandle* const* names, int32_t count, const AppearanceClothContext& context) = 0;
    virtual void set_cloth_enabled(bool on) = 0;
    // The rig's own pose (null when it has none): the appearance copies it before a rig
    // evaluation and restores the copied world matrices after it.
    virtual Pose* pose() { return nullptr; }
    // The evaluation's rig steps, between the two world-transform updates: the texts, the
    // model's render object, the morph weights and the saved joints applied to the rig.
    virtual void apply_appearance(const struct AppearanceText&, const struct AppearanceText&, const AppearanceRenderObject*,
                                  const struct NameHashMap&, const AppearanceSavedJoint*, int32_t) {}
    // The walk of the saved joints after the rig's steps: by default the render object's inverse
    // joint matrices are rebuilt over the saved joints' subtrees from their saved local matrices
    // and the pose's current parents; the pose itself is left as the rig made it.
    virtual void walk_saved_joints(const AppearanceSavedJoint* saved, int32_t count, const AppearanceRenderObject* object);
    // The parameter set-up of the rig (null: it has none).
    virtual AppearanceRigParams* params() { return nullptr; }
    // The named value table the rig reads (null when the tables have none of that name).
    virtual void bind_table(void* /*table*/) {}
    // The scale the rig keeps for itself, restored at the end of the rig steps.
    virtual float stored_scale() const { return 1.0f; }
};

// A texture job made for one texture request; the loader owns it once queued.
class AppearanceTextureJob {
public:
    virtual ~AppearanceTextureJob() { release_layer(); }
    uint8_t pending = 1;
    TextureResource* texture = nullptr;  // borrowed: the bindings hold the references
    uint32_t signature = 0;
    AppearanceLayerResource* layer = nullptr;
    AppearanceEnvironment* layer_source = nullptr;  // where the layer goes back to
    // The definitions' layer definition of the requested texture (a registry reference the
    // definitions own; -1 when they have none).
    int32_t layer_definition = -1;
    OwnerList state;  // what the job holds while it paints: freed once its texture is made

    // The layer back to the environment that lent it (once).
    void release_layer() {
        if (layer && layer_source) layer_source->release_layer_resource(layer);
        layer = nullptr;
    }
};

// The owner context's ring of job slots: queuing writes slot (counter mod 256).
struct AppearanceJobRing {
    static constexpr int32_t kSlots = 256;
    AppearanceTextureJob* slots[kSlots] = {};
    uint32_t counter = 0;

    int32_t queue(AppearanceTextureJob* job) {
        const int32_t slot = static_cast<int32_t>(counter % kSlots);
        slots[slot] = job;
        ++counter;
        return slot;
    }
};
