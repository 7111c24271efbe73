#pragma once
// Effects attached to skeleton joints. A definition script (a module found by the script
// service's chunk loader) names the joints that carry effects and the rules of every event; an
// attachment set binds one definition to one pose, runs the rules when an event is raised and
// moves the attached effects with their joints every frame. A system owns up to 128 sets.
#include <cstdint>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "script/binding/name_hash_map.h"
#include "script/binding/registries.h"
#include "script/modules/rgb8.h"

class EffectHost;
struct EffectSlot;
struct Pose;
struct ServiceRegistry;
struct ScriptService;
struct EffectTint;

struct AttachedEffect {
    EffectSlot* slot;
    int32_t follow;
    float lifetime;  // time left; not positive = no limit
    int32_t space;   // 0 the joint's full transform, 1 its position only
    alignas(16) float offset[4];
};
static_assert(sizeof(AttachedEffect) == 48 && alignof(AttachedEffect) == 16);

struct AttachedEffectList {
    static constexpr int32_t kCapacity = 32;
    int32_t count;
    int32_t capacity;
    AttachedEffect items[kCapacity];
};

struct JointEffects {
    AttachedEffectList effects;
    int16_t joint_index;
    alignas(16) float last_position[4];
};

// Joint name -> JointEffects (16-byte entries {name, owned JointEffects*}, grow step -1). The map
// owns its joint entries: clearing or destroying it frees them.
struct JointEffectsMap : NameHashMap {
    void init() { NameHashMap::init(16, -1); }
    JointEffects* value(int32_t slot) const { return *reinterpret_cast<JointEffects**>(value_at(slot)); }
    JointEffects* find_joint(const NameArg& joint) const;
    // The entry of the joint, made empty (no effects, capacity 32, joint index -1) when new;
    // null when no slot can be had.
    JointEffects* find_or_insert_joint(const NameArg& joint);
    // Every entry freed and its key released; storage kept.
    void clear_joints();
    // clear_joints, then the storage and the empty-key reference released.
    void destroy_joints();
};

struct EffectEventRule {
    float lifetime;
    NameHandle* joint;
    NameHandle* effect;
    int32_t placement;
    int32_t follow;
    int32_t action;
    int32_t space;
    float offset[4];
    bool tint;
};

// Follow modes and action values.
constexpr int32_t kFollowNone = 7;
constexpr int32_t kFollowDetached = 5;
constexpr int32_t kAttachmentHandlerCount = 12;
constexpr int32_t kAttachmentSetCapacity = 128;
// Motion below this squared length counts as no motion for the lead mode.
constexpr float kLeadMotionThreshold = 1e-8f;
// The default lifetime of a rule without one: no limit.
constexpr float kDefaultRuleLifetime = -1.0f;

class EffectAttachmentSet {
public:
    EffectAttachmentSet(NameHandle* set_name, int32_t set_id);
    ~EffectAttachmentSet();
    EffectAttachmentSet(const EffectAttachmentSet&) = delete;
    EffectAttachmentSet& operator=(const EffectAttachmentSet&) = delete;

    // False (and the set unchanged past the point of failure) for a missing or mistyped field.
    // Where pose_freed is given and reads true once the field is looked up, no joint is bound.
    bool bind_joints(lua_State* L, int definitions, Pose* pose, const bool* pose_freed = nullptr);
    bool read_event_rules(lua_State* L, int definitions);
    bool trigger(EffectHost* host, const NameArg& event);
    void update(float dt);
    void stop_all();
    // The attached effects of the host's slots dropped without giving the slots back (the host's
    // shutdown takes them).
    void forget_effects_of(const EffectHost* host);

    // name -> std::vector<EffectEventRule>*.
    JointEffectsMap joints;
    NameHashMap events;
    int32_t definition_ref = -1;
    lua_State* definition_state = nullptr;
    Pose* pose = nullptr;
    NameHandle* name = nullptr;
    std::vector<Rgb8> colours;
    int32_t id = -1;

    JointEffects* find_joint(const NameArg& joint) const;
    const std::vector<EffectEventRule>* find_rules(const NameArg& event) const;
};

class ModelInstance;

class EffectAttachmentSystem {
public:
    EffectAttachmentSystem(ServiceRegistry* registry, EffectHost* host);
    ~EffectAttachmentSystem();
    EffectAttachmentSystem(const EffectAttachmentSystem&) = delete;
    EffectAttachmentSystem& operator=(const EffectAttachmentSystem&) = delete;

    // The new set, or null when the definition does not load or run, a field is missing or of
    // the wrong type, or 128 sets are loaded; a failed load keeps nothing. A definition that is
    // missing or cannot be used is reported once per run, with its module name and file. The
    // definition is script code (and a collection inside the load may run finalisers): a pose
    // freed before the load is done leaves no set, and sets *pose_freed where it is given.
    EffectAttachmentSet* load_for_skeleton(Pose* pose, const NameArg& definition_name, const EffectTint& tint,
                                           bool* pose_freed = nullptr);
    // The model form: the definition named after the model's resource name (its '/' kept), bound
    // to the model's pose, the set named by the model's display name. Null for a null model.
    EffectAttachmentSet* load_for_model(const ModelInstance* model, const EffectTint& tint, bool* pose_freed = nullptr);
    // Removes the first set whose name is the model's display name; nothing when none is.
    void unload_model(const ModelInstance* model);
    void unload_set(const EffectAttachmentSet* set);
    void clear();
    void trigger(const NameArg& event);
    void update(float dt);

    int32_t count() const { return static_cast<int32_t>(sets_.size()); }
    EffectAttachmentSet* set_at(int32_t i) const { return sets_[static_cast<size_t>(i)]; }
    EffectHost* host() const { return host_; }
    ScriptService* service() const { return service_; }
    // True while a definition's script runs inside a load (the system must outlive it).
    bool loading() const { return loading_ > 0; }

    // The pose's owner frees it: every set bound to it goes (its effects stopped, its value read
    // as destroyed). Every live system hears of every pose freed.
    void pose_freed(const Pose* pose);
    // The host's shutdown gives back every slot: the sets forget the effects they carried.
    void host_stopping(const EffectHost* host);

private:
    EffectAttachmentSet* load_definition(Pose* pose, const char* source_name, bool skeleton_form,
                                         const NameArg& set_name, const EffectTint& tint, bool* pose_freed);
    void remove_at(size_t i);

    ScriptService* service_ = nullptr;
    EffectHost* host_ = nullptr;
    std::vector<EffectAttachmentSet*> sets_;
    int32_t next_set_id_ = 0;
    int32_t loading_ = 0;
};

// The module name of a definition: prefix, the name's text before its first '.', suffix; the
// skeleton form turns every '/' into '.'. At most 260 characters; interned.
NameHandle* attachment_module_name(const char* definition_name, bool skeleton_form);

// The follow and action word tables ({interned word, int32}), built at start-up, and the job
// type whose kernel advances the attachment set of input 0 by the step.
extern NameHashMap g_follow_words;
extern NameHashMap g_action_words;
extern const JobTypeDescriptor g_attachment_set_job_type;
// Follow and action values of a word (7 and 0 for an unknown word).
int32_t attachment_follow_word(const char* word);
int32_t attachment_action_word(const char* word);
extern const char* const kAttachmentSpaceWord;
// The space word interned at start-up (released at exit): a rule whose space is this word, or
// that has none, keeps the joint's rotation (space 0).
extern NameHandle* g_space_word;
// The identity matrix, copied at start-up; a rule of space 1 takes its first three rows in place
// of the joint's rotation rows.
extern float g_identity_rows[16];
extern const char* const kAttachmentPlacementSuffix;
