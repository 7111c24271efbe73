// Effect attachment sets: definition loading, joint binding, event rules, and the runtime that
// spawns effects on joints, acts on live ones and moves them with their joints.
#include "effects/integration/effect_attachments.h"
#include "script/binding/script_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

extern "C" {
#include <lauxlib.h>
}

#include "anim/model_instance.h"
#include "effects/runtime/effect_host.h"
#include "platform/services/service_registry.h"
#include "render/pose.h"
#include "script/binding/bounded_name_set.h"
#include "script/binding/engine_services.h"
#include "script/binding/hash.h"
#include "script/hosting/component_table.h"
#include "script/hosting/script_service.h"
#include "script/binding/kept_values.h"

// Turns a definition script into a set of joints and event rules, then lets events and frame steps
// drive effects on a pose. Loading runs the script in its own environment, binds the listed joints
// to the pose and files each rule under its event. A trigger looks up the rules of an event and
// passes each to an action handler, which changes the effect list of one joint; the update then
// moves the playing items and counts down their lifetimes. Rule words become small numbers through
// tables filled at start-up, and those numbers index the handler tables. A load runs script code
// that may free the pose, so loads in progress are watched and sets of a freed pose are removed.
const char* const kAttachmentSpaceWord = "joint";
NameHandle* g_space_word = nullptr;
float g_identity_rows[16];
NameHashMap g_follow_words;
NameHashMap g_action_words;
// Appended to a rule's follow word to look up how the effect is placed at the moment it spawns.
const char* const kAttachmentPlacementSuffix = "_snap";

namespace {

constexpr const char* kModulePrefix = "effects.attachments.";  // 20 characters
constexpr const char* kModuleSuffix = "_fx";
// attachment_module_name cuts the part after the prefix at 241 characters: 20 + 241 = 261, which
// with the terminator fills its 262-byte buffer. A longer prefix needs a smaller cut there.
static_assert(std::char_traits<char>::length(kModulePrefix) == 20);

struct WordValue {
    const char* word;
    int32_t value;
};
// Follow words: A follows the joint, B places the effect once and leaves it, C follows with a
// lead along the joint's motion; each suffixed form places the effect at the joint when it spawns.
constexpr WordValue kFollowWords[] = {{"follow", 4}, {"follow_snap", 4}, {"stay", 5},
                                      {"stay_snap", 1}, {"lead", 6},       {"lead_snap", 2}};
// The values index kActionHandlers, so the two must keep the same order.
constexpr WordValue kActionWords[] = {{"spawn", 0}, {"stop_spawning", 1}, {"detach", 2}, {"stop", 3}};

// The word tables are built at start-up ({interned word, int32} entries, grow step -1, reserved
// for their words); at exit every key goes back to the empty name.
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct WordTablesInit {
    // Interns each word as a key and stores its number beside it. A word that gets no entry is
    // left out, and looking it up later gives the caller's fallback.
    static void fill(NameHashMap& map, const WordValue* words, size_t n) {
        map.init(16, -1);
        map.rehash(static_cast<int32_t>(n));
        for (size_t i = 0; i < n; ++i)
            if (int32_t* value = map.int_value_for(NameArg(words[i].word))) *value = words[i].value;
    }
    WordTablesInit() {
        fill(g_follow_words, kFollowWords, std::size(kFollowWords));
        fill(g_action_words, kActionWords, std::size(kActionWords));
        name_handle_from_text(NameArg(kAttachmentSpaceWord), &g_space_word);
        std::memcpy(g_identity_rows, kIdentity, sizeof g_identity_rows);
    }
    ~WordTablesInit() {
        g_follow_words.clear();
        g_action_words.clear();
        name_release_and_clear(g_space_word);
    }
};

// A null word, a table without storage and an unknown word all give the fallback; find reports a
// missing word as a slot at or past the capacity. The value is copied out with memcpy because the
// entry holds raw bytes.
int32_t word_value(const NameHashMap& table, const char* word, int32_t fallback) {
    if (!word || !table.entries) return fallback;
    const int32_t slot = table.find(NameArg(word));
    if (slot >= table.capacity) return fallback;
    int32_t value;
    std::memcpy(&value, table.value_at(slot), sizeof value);
    return value;
}

// A job that advances one attachment set: input 0 the set, the step in the kernel's dt.
void attachment_set_kernel(float dt, EntityContext*, const ComponentRef* inputs, void*, ComponentRef*) {
    if (auto* set = inputs[0].as<EffectAttachmentSet>()) set->update(dt);
}

// ---- handlers

using FollowHandler = void (*)(Pose*, JointEffects*, AttachedEffect*, EffectSlot*);
using ActionHandler = void (*)(EffectHost*, const EffectEventRule*, JointEffects*, Pose*, const std::vector<Rgb8>*);

// The matrix is 16 floats with the axes in the first three rows and the position in the last. For
// a space other than 0 the first 48 bytes, the three axis rows, become the identity: the effect
// keeps the joint's position but takes on neither its rotation nor its scale.
void joint_matrix(const AttachedEffect* item, const Pose* pose, const JointEffects* joint, float out[16]) {
    std::memcpy(out, pose->world_matrix(joint->joint_index), 64);
    if (item->space != 0) std::memcpy(out, g_identity_rows, 48);
}

// The offset runs through the matrix, so it turns with the joint in space 0 and lies along the
// world axes otherwise. With offset (0, 2, 0) the effect sits at the joint's position plus twice
// the second axis row.
void follow_joint(Pose* pose, JointEffects* joint, AttachedEffect* item, EffectSlot* slot) {
    float m[16];
    joint_matrix(item, pose, joint, m);
    const float* o = item->offset;
    float p[4];
    // The result goes into p first, since every component is computed from the unchanged matrix.
    for (int c = 0; c < 4; ++c) p[c] = m[c] * o[0] + m[4 + c] * o[1] + m[8 + c] * o[2] + m[12 + c];
    m[12] = p[0];
    m[13] = p[1];
    m[14] = p[2];
    slot->set_transform(m);
}

// Here the offset is added to the position as it is, without being turned by the joint.
void follow_lead(Pose* pose, JointEffects* joint, AttachedEffect* item, EffectSlot* slot) {
    float m[16];
    joint_matrix(item, pose, joint, m);
    float d[3], e[3];
    for (int c = 0; c < 3; ++c) {
        d[c] = item->offset[c] + m[12 + c];
        e[c] = d[c] - joint->last_position[c];
    }
    const float s = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
    // The step since last_position is added once more, so the effect runs ahead of the joint. With
    // no offset, a joint now at x = 5 and last at x = 4 puts the effect at x = 6, provided the
    // squared step of 1 exceeds the threshold; below it the effect stays at x = 5, so tiny
    // movements cause no lead.
    for (int c = 0; c < 3; ++c) m[12 + c] = s > kLeadMotionThreshold ? d[c] + e[c] : d[c];
    slot->set_transform(m);
}

// Indexed by a rule's placement when the effect spawns and by an item's follow value at each
// update; null means the transform is left alone. A "stay" rule has placement 1 and follow 5: it
// is put at the joint once and not moved afterwards.
constexpr FollowHandler kFollowHandlers[8] = {follow_joint, follow_joint, follow_joint, nullptr,
                                              follow_joint, nullptr,      follow_lead,  follow_joint};

// With playing false this finds an idle slot that can be started again, with true the live effects
// an action applies to. A true result also means that the item has a slot, which the callers rely
// on.
bool item_matches(const AttachedEffect& item, const EffectEventRule* rule, bool playing) {
    return item.slot && item.slot->playing() == playing && item.slot->name == rule->effect;
}

// Starts the rule's effect on the joint, first by restarting an idle item with the same effect and
// only then by acquiring a new slot. If the list is full or the host gives no slot, nothing is
// started, but the clean-up at the end still runs.
void spawn(EffectHost* host, const EffectEventRule* rule, JointEffects* joint, Pose* pose, const std::vector<Rgb8>* colours) {
    AttachedEffectList& list = joint->effects;
    AttachedEffect* item = nullptr;
    for (int32_t i = 0; i < list.count && !item; ++i)
        if (item_matches(list.items[i], rule, false)) item = &list.items[i];
    // The position just past the count must have no slot before it is used. Code that shortens the
    // list therefore has to clear the positions it vacates, or appending stops here.
    if (!item && list.count < AttachedEffectList::kCapacity && !list.items[list.count].slot) {
        EffectSlot* slot = host->acquire_slot(rule->effect);
        if (slot) {
            // The count grows only after the host gave a slot, so a failed request leaves no empty
            // item behind. The values set here are placeholders that the rule's own replace just
            // below.
            item = &list.items[list.count++];
            *item = AttachedEffect{slot, kFollowNone, -1.0f, 0, {0, 0, 0, 0}};
        }
    }
    if (item) {
        // A reused item may still carry the values of an earlier rule for the same effect, so they
        // are all written again.
        item->lifetime = rule->lifetime;
        item->follow = rule->follow;
        item->space = rule->space;
        std::memcpy(item->offset, rule->offset, sizeof item->offset);
        EffectSlot* slot = item->slot;
        slot->play();
        // Only the first colour of the set is used, with full alpha, and only for rules that ask
        // for a tint. The slot must have been played before this, because the colour is set
        // through its handle.
        if (!colours->empty() && rule->tint && slot->handle >= 0)
            host->manager()->set_colour_rgba(slot->handle, (*colours)[0].r, (*colours)[0].g, (*colours)[0].b, 255);
        // Placing the effect right away puts it at the joint before the next update, and is the
        // only placement for follow values without a handler.
        if (rule->placement >= 0 && rule->placement < 8 && kFollowHandlers[rule->placement])
            kFollowHandlers[rule->placement](pose, joint, item, slot);
    }
    // Idle items are kept for reuse while the list is short; past 10 items they are given back to
    // their host. With 11 items of which 3 have ended, 8 move to the front in their old order,
    // positions 8 to 10 are cleared and the count becomes 8. Item pointers taken earlier are no
    // longer valid after this.
    if (list.count > 10) {
        int32_t kept = 0;
        for (int32_t i = 0; i < list.count; ++i) {
            AttachedEffect& it = list.items[i];
            if (it.slot && !it.slot->playing()) {
                if (it.slot->host) it.slot->host->release_slot(it.slot);
                continue;
            }
            if (kept != i) list.items[kept] = it;
            ++kept;
        }
        // Vacated positions are cleared so that later spawns can append again.
        for (int32_t i = kept; i < list.count; ++i) std::memset(&list.items[i], 0, sizeof(AttachedEffect));
        list.count = kept;
    }
}

// The item stays in the list, so while the effect plays it still follows its joint and its
// lifetime still runs.
void stop_spawning(EffectHost*, const EffectEventRule* rule, JointEffects* joint, Pose*, const std::vector<Rgb8>*) {
    for (int32_t i = 0; i < joint->effects.count; ++i) {
        AttachedEffect& it = joint->effects.items[i];
        if (item_matches(it, rule, true)) it.slot->host->manager()->set_spawning(it.slot->handle, false);
    }
}
// Only the follow value changes. The effect keeps playing, and a lifetime set by its rule still
// ends it.
void detach(EffectHost*, const EffectEventRule* rule, JointEffects* joint, Pose*, const std::vector<Rgb8>*) {
    for (int32_t i = 0; i < joint->effects.count; ++i) {
        AttachedEffect& it = joint->effects.items[i];
        if (item_matches(it, rule, true)) it.follow = kFollowDetached;
    }
}
// The effect is removed from the manager, but the slot stays in the joint's list, where a later
// spawn of the same effect can start it again.
void stop(EffectHost*, const EffectEventRule* rule, JointEffects* joint, Pose*, const std::vector<Rgb8>*) {
    for (int32_t i = 0; i < joint->effects.count; ++i) {
        AttachedEffect& it = joint->effects.items[i];
        if (item_matches(it, rule, true)) it.slot->host->manager()->remove(it.slot->handle);
    }
}

constexpr ActionHandler kActionHandlers[4] = {spawn, stop_spawning, detach, stop};

// ---- reading definitions

// The string field of the table at `t`, or null (a missing or non-string field).
const char* string_field(lua_State* L, int t, const char* key) {
    lua_getfield(L, t, key);
    const char* s = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
    lua_pop(L, 1);  // the table keeps the string alive
    return s;
}

// One rule from the table at the top of the stack; false when a required field is missing.
bool read_rule(lua_State* L, EffectAttachmentSet* set) {
    // The caller's stack is left as it was found, on success and on failure alike; the loops in
    // read_event_rules depend on that to find their key beneath the value.
    const int r = lua_gettop(L);
    if (!lua_istable(L, r)) return false;
    const char* event = string_field(L, r, "event");
    const char* joint = string_field(L, r, "joint");
    const char* effect = string_field(L, r, "effect");
    if (!event || !joint || !effect) return false;
    EffectEventRule rule{};
    rule.lifetime = kDefaultRuleLifetime;
    lua_getfield(L, r, "lifetime");
    // Checks the type itself, so a numeric string such as "2" is not taken and the default stays.
    // The offset below does accept numeric strings.
    if (lua_type(L, -1) == LUA_TNUMBER) rule.lifetime = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    const char* space = string_field(L, r, "space");
    // A missing space means the joint's own, 0. Any word other than the one for the joint gives 1.
    rule.space = !space || NameArg(space).equals(NameArg(g_space_word)) ? 0 : 1;
    const char* follow = string_field(L, r, "follow");
    rule.follow = attachment_follow_word(follow);
    if (follow) {
        char placed[128];
        std::snprintf(placed, sizeof placed, "%s%s", follow, kAttachmentPlacementSuffix);
        // Looks up the follow word a second time with the suffix: "lead" gives follow 6, and
        // "lead_snap" gives placement 2, so the effect starts right at the joint and leads only
        // from the next update on. A word with no suffixed form gives kFollowNone.
        rule.placement = attachment_follow_word(placed);
    } else {
        rule.placement = kFollowNone;
    }
    rule.action = attachment_action_word(string_field(L, r, "action"));
    lua_getfield(L, r, "tint");
    rule.tint = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    lua_getfield(L, r, "offset");
    if (lua_istable(L, -1)) {
        const int n = static_cast<int>(lua_objlen(L, -1));
        for (int k = 1; k <= n; ++k) {
            lua_rawgeti(L, -1, k);
            // The index wraps after four: in {1, 2, 3, 4, 5} the 5 replaces the 1. An entry that
            // is no number leaves its component as it was, at first 0.
            if (lua_isnumber(L, -1)) rule.offset[(k - 1) % 4] = static_cast<float>(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    // The rule holds one reference to each of these names. They are released below if the event
    // gets no entry, otherwise by the set's destructor.
    name_handle_from_text(NameArg(joint), &rule.joint);
    name_handle_from_text(NameArg(effect), &rule.effect);
    bool found = false;
    const int32_t i = set->events.find_or_insert(NameArg(event), &found);
    if (i < 0) {
        name_release(rule.joint);
        name_release(rule.effect);
        return false;
    }
    // The map stores a pointer to the vector, so the rules stay where they are when map entries
    // move. Several rules may name one event; they are appended in the order they are read.
    auto** rules = reinterpret_cast<std::vector<EffectEventRule>**>(set->events.value_at(i));
    if (!found) {
        NameHandle* key = nullptr;
        name_handle_from_text(NameArg(event), &key);
        set->events.key_at(i) = key;
        *rules = new std::vector<EffectEventRule>();
    }
    (*rules)->push_back(rule);
    return true;
}

}  // namespace

namespace {
// Defined after the word tables in this file, so they are constructed before they are filled and,
// at exit, emptied before they are destroyed.
WordTablesInit s_word_tables;
}  // namespace
const JobTypeDescriptor g_attachment_set_job_type =
    make_job_type(attachment_set_kernel, hash_name32("attachment_set_kernel"));
// Registers the job type while the program's static objects are constructed, before any set needs
// updating by a job.
static const JobTypeRegistration s_attachment_set_job(g_attachment_set_job_type);

int32_t attachment_follow_word(const char* word) { return word_value(g_follow_words, word, kFollowNone); }
int32_t attachment_action_word(const char* word) { return word_value(g_action_words, word, 0); }

// Cuts the name at its first dot and adds prefix and suffix: "props/lamp.mdl" gives
// "effects.attachments.props/lamp_fx", and in the skeleton form
// "effects.attachments.props.lamp_fx". A null name counts as empty and overlong names are cut. The
// caller owns the returned reference and must release it.
NameHandle* attachment_module_name(const char* definition_name, bool skeleton_form) {
    char stem[262];
    std::snprintf(stem, sizeof stem, "%.261s", definition_name ? definition_name : "");
    if (char* dot = std::strchr(stem, '.')) *dot = '\0';
    char with_suffix[300];
    std::snprintf(with_suffix, sizeof with_suffix, "%s%s", stem, kModuleSuffix);
    char module[262];
    std::snprintf(module, sizeof module, "%s%.241s", kModulePrefix, with_suffix);
    if (skeleton_form)
        for (char* c = module; *c; ++c)
            if (*c == '/') *c = '.';
    NameHandle* out = nullptr;
    name_handle_from_text(NameArg(module), &out);
    return out;
}

// ---- joint maps

JointEffects* JointEffectsMap::find_joint(const NameArg& joint) const {
    const int32_t i = find(joint);
    return i < capacity ? value(i) : nullptr;
}

// Returns null only if the map cannot take the name. A new entry starts with no effects and joint
// index -1, which stands until the caller sets the joint; an existing entry is returned unchanged.
JointEffects* JointEffectsMap::find_or_insert_joint(const NameArg& joint) {
    bool found = false;
    const int32_t slot = find_or_insert(joint, &found);
    if (slot < 0) return nullptr;
    auto** entry = reinterpret_cast<JointEffects**>(value_at(slot));
    if (!found) {
        NameHandle* interned = nullptr;
        name_handle_from_text(joint, &interned);
        // The new key is a reference of the map's own, independent of how long the caller's name
        // lives.
        key_at(slot) = interned;
        *entry = new JointEffects{};
        (*entry)->effects.capacity = AttachedEffectList::kCapacity;
        (*entry)->joint_index = -1;
    }
    return *entry;
}

void JointEffectsMap::clear_joints() {
    for (int32_t i = 0; i < capacity; ++i) {
        if (!is_live(i)) continue;
        // What a script was handed of the entry reads as destroyed from now on.
        LuaBinding::detach_handed_out(value(i));
        delete value(i);
    }
    // The entries are deleted before the map is cleared, since clearing loses the only pointers to
    // them. A map without storage has nothing to clear.
    if (entries) clear();
}

void JointEffectsMap::destroy_joints() {
    clear_joints();
    destroy();
}

// ---- sets

EffectAttachmentSet::EffectAttachmentSet(NameHandle* set_name, int32_t set_id) : name(set_name), id(set_id) {
    joints.init();
    events.init(16, -1);
}

// Releases the names, the rules and the joint entries but gives no effect slots back to the host.
// A set that has run effects needs stop_all first, as remove_at and clear do; a set dropped during
// loading has spawned none.
EffectAttachmentSet::~EffectAttachmentSet() {
    name_release(name);
    if (definition_ref != -1 && definition_state) luaL_unref(definition_state, LUA_REGISTRYINDEX, definition_ref);
    for (int32_t i = 0; i < events.capacity; ++i) {
        if (!events.is_live(i)) continue;
        auto* rules = *reinterpret_cast<std::vector<EffectEventRule>**>(events.value_at(i));
        for (EffectEventRule& r : *rules) {
            name_release(r.joint);
            name_release(r.effect);
        }
        delete rules;
    }
    events.destroy();
    joints.destroy_joints();
}

JointEffects* EffectAttachmentSet::find_joint(const NameArg& joint) const { return joints.find_joint(joint); }

const std::vector<EffectEventRule>* EffectAttachmentSet::find_rules(const NameArg& event) const {
    const int32_t i = events.find(event);
    return i < events.capacity ? *reinterpret_cast<std::vector<EffectEventRule>**>(events.value_at(i)) : nullptr;
}

// Returns false only if there is no 'joints' table, and then leaves the field on the stack for the
// caller to drop. Entries that are no strings and joints the pose does not have are skipped, so
// rules for them later find no joint and do nothing. Without a pose nothing is bound, yet the
// result is true.
bool EffectAttachmentSet::bind_joints(lua_State* L, int definitions, Pose* p, const bool* pose_freed) {
    lua_getfield(L, definitions, "joints");
    const int list = lua_gettop(L);
    if (!lua_istable(L, list)) return false;
    // The field's look-up may have run script code that freed the pose: then nothing is bound.
    pose = pose_freed && *pose_freed ? nullptr : p;
    const int n = static_cast<int>(lua_objlen(L, list));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, list, i);
        const char* text = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
        lua_pop(L, 1);
        if (!text || !pose) continue;
        NameHandle* interned = nullptr;
        name_handle_from_text(NameArg(text), &interned);
        const int16_t index = pose->find_joint_by_name_handle(interned);
        if (index != kInvalidJoint) {
            bool found = false;
            const int32_t slot = joints.find_or_insert(NameArg(interned), &found);
            if (slot >= 0) {
                auto** value = reinterpret_cast<JointEffects**>(joints.value_at(slot));
                if (!found) {
                    // The key needs a reference of its own, because the one taken for the look-up
                    // is released at the end of each round.
                    joints.key_at(slot) = name_add_ref(interned);
                    *value = new JointEffects{};
                    (*value)->effects.capacity = AttachedEffectList::kCapacity;
                } else {
                    (*value)->effects.count = 0;
                    (*value)->effects.capacity = AttachedEffectList::kCapacity;
                    // A joint listed twice comes here the second time: its entry is reset instead
                    // of being created again.
                    std::memset((*value)->last_position, 0, sizeof (*value)->last_position);
                }
                (*value)->joint_index = index;
            }
        }
        name_release(interned);
    }
    lua_settop(L, list - 1);
    return true;
}

// Reads each value of the 'events' table as a rule and ignores the keys, since a rule names its
// event itself. The first bad rule ends the reading with false, and the loader then drops the
// whole set. An empty table is fine.
bool EffectAttachmentSet::read_event_rules(lua_State* L, int definitions) {
    lua_getfield(L, definitions, "events");
    const int t = lua_gettop(L);
    bool ok = lua_istable(L, t);
    // lua_next reads only the raw fields, so a table with its own __pairs is walked by calling its
    // iterator as a generic for loop would. Both calls are protected, so a script error ends the
    // load instead of escaping from it.
    if (ok && luaL_getmetafield(L, t, "__pairs")) {
        lua_pushvalue(L, t);
        if (lua_pcall(L, 1, 3, 0) != 0) {
            lua_settop(L, t - 1);
            return false;
        }
        // iterator, state, control
        for (;;) {
            // Each push moves the stack up by one, so the same index -3 copies the iterator, then
            // the state, then the control value.
            lua_pushvalue(L, -3);
            lua_pushvalue(L, -3);
            lua_pushvalue(L, -3);
            if (lua_pcall(L, 2, 2, 0) != 0) {
                ok = false;
                break;
            }
            if (lua_isnil(L, -2)) break;
            const bool good = read_rule(L, this);
            lua_pop(L, 1);          // value
            lua_replace(L, -2);     // key becomes the control value
            if (!good) {
                ok = false;
                break;
            }
        }
    } else if (ok) {
        lua_pushnil(L);
        while (lua_next(L, t) != 0) {
            const bool good = read_rule(L, this);
            // Only the value is popped: lua_next needs the key to find the next pair. After a bad
            // rule the key is popped too, as the walk ends.
            lua_pop(L, 1);
            if (!good) {
                lua_pop(L, 1);
                ok = false;
                break;
            }
        }
    }
    lua_settop(L, t - 1);
    return ok;
}

// True means at least one rule reached its handler, not that an effect was started or found. An
// unknown event, a missing host and rules whose joint is not bound give false.
bool EffectAttachmentSet::trigger(EffectHost* host, const NameArg& event) {
    const std::vector<EffectEventRule>* rules = find_rules(event);
    if (!rules || !host) return false;
    bool ran = false;
    for (const EffectEventRule& rule : *rules) {
        JointEffects* joint = find_joint(rule.joint);
        // The range check guards the index into kActionHandlers, which has entries 0 to 3.
        if (!joint || rule.action < 0 || rule.action > 3) continue;
        kActionHandlers[rule.action](host, &rule, joint, pose, &colours);
        ran = true;
    }
    return ran;
}

// Items that are not playing are skipped, so their lifetime stands still until they are spawned
// again.
void EffectAttachmentSet::update(float dt) {
    if (!pose) return;
    for (int32_t j = 0; j < joints.capacity; ++j) {
        if (!joints.is_live(j)) continue;
        JointEffects* joint = *reinterpret_cast<JointEffects**>(joints.value_at(j));
        for (int32_t i = 0; i < joint->effects.count; ++i) {
            AttachedEffect& item = joint->effects.items[i];
            if (!item.slot || !item.slot->playing()) continue;
            if (item.follow >= 0 && item.follow < 8 && kFollowHandlers[item.follow])
                kFollowHandlers[item.follow](pose, joint, &item, item.slot);
            const float* w = pose->world_matrix(joint->joint_index);
            // Stored after the follow handler has run, because follow_lead compares the new
            // position with the previous one.
            std::memcpy(joint->last_position, w + 12, sizeof joint->last_position);
            // Zero or a negative lifetime means no time limit. A lifetime of 1.0 with steps of 0.4
            // goes to 0.6, 0.2 and -0.2, so the effect is removed at the third step; the -1 then
            // keeps it from being ended again.
            if (item.lifetime > 0.0f) {
                item.lifetime -= dt;
                if (item.lifetime <= 0.0f) {
                    if (item.slot->playing()) item.slot->host->manager()->remove(item.slot->handle);
                    item.lifetime = -1.0f;
                }
            }
        }
    }
}

// Drops the items without giving their slots back, as the host that owns them is stopping. Items
// of other hosts move up and keep their order. It reads each slot's host, so it has to run while
// the slots still exist.
void EffectAttachmentSet::forget_effects_of(const EffectHost* host) {
    for (int32_t j = 0; j < joints.capacity; ++j) {
        if (!joints.is_live(j)) continue;
        AttachedEffectList& list = (*reinterpret_cast<JointEffects**>(joints.value_at(j)))->effects;
        int32_t kept = 0;
        for (int32_t i = 0; i < list.count; ++i) {
            if (list.items[i].slot && list.items[i].slot->host == host) continue;
            if (kept != i) list.items[kept] = list.items[i];
            ++kept;
        }
        for (int32_t i = kept; i < list.count; ++i) std::memset(&list.items[i], 0, sizeof(AttachedEffect));
        list.count = kept;
    }
}

void EffectAttachmentSet::stop_all() {
    for (int32_t j = 0; j < joints.capacity; ++j) {
        if (!joints.is_live(j)) continue;
        JointEffects* joint = *reinterpret_cast<JointEffects**>(joints.value_at(j));
        for (int32_t i = 0; i < joint->effects.count; ++i) {
            AttachedEffect& item = joint->effects.items[i];
            // A slot goes back to the host it came from, which is recorded in the slot itself.
            if (item.slot && item.slot->host) item.slot->host->release_slot(item.slot);
            item.slot = nullptr;
        }
        joint->effects.count = 0;
    }
}

// ---- system

namespace {

// Every live system, and the poses of the loads in progress, for the listener of freed poses (a
// plain list: systems are few, poses are freed when their owners tear down, never per frame).
std::vector<EffectAttachmentSystem*>& live_systems() {
    // Since the list is not destroyed at exit, a system that is destroyed late can still take
    // itself out of it.
    static auto* systems = new std::vector<EffectAttachmentSystem*>();  // lives to the process's end
    return *systems;
}
struct LoadingPose {
    const Pose* pose;
    bool freed;
    LoadingPose* next;
};
LoadingPose* g_loading_poses = nullptr;

void on_pose_freed(const Pose* pose) {
    // Marks every matching load, because nested loads can share one pose.
    for (LoadingPose* l = g_loading_poses; l; l = l->next)
        if (l->pose == pose) l->freed = true;
    for (EffectAttachmentSystem* s : live_systems()) s->pose_freed(pose);
}
const bool s_pose_listener = pose_listen_for_frees(on_pose_freed);

// A load in progress: the system counts it (it must outlive the definition's script) and the
// listener marks its pose when the pose is freed meanwhile.
class LoadScope {
public:
    LoadScope(int32_t* loading, const Pose* pose) : loading_(loading), watch_{pose, false, g_loading_poses} {
        ++*loading_;
        g_loading_poses = &watch_;
    }
    // Searches the list for its own node instead of taking the head, so scopes may end in any
    // order.
    ~LoadScope() {
        LoadingPose** at = &g_loading_poses;
        while (*at != &watch_) at = &(*at)->next;
        *at = watch_.next;
        --*loading_;
    }
    // The list points at the node inside this object, so a copy would not be linked and would
    // count the load down twice.
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;
    bool pose_freed() const { return watch_.freed; }
    const bool* freed_flag() const { return &watch_.freed; }

private:
    int32_t* loading_;
    LoadingPose watch_;
};

}  // namespace

EffectAttachmentSystem::EffectAttachmentSystem(ServiceRegistry* registry, EffectHost* host)
    : service_(registry ? registry->get<ScriptService>(service_names::kScriptService) : nullptr), host_(host) {
    sets_.reserve(kAttachmentSetCapacity);
    live_systems().push_back(this);
}

// Leaves the list of live systems first, so the listeners no longer reach a system that is being
// taken apart.
EffectAttachmentSystem::~EffectAttachmentSystem() {
    std::vector<EffectAttachmentSystem*>& live = live_systems();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    clear();
    host_ = nullptr;
}

void EffectAttachmentSystem::pose_freed(const Pose* pose) {
    // Runs from the back because remove_at shifts the later sets down: removing set 1 of 3 moves
    // set 2, already checked, into its place.
    for (size_t i = sets_.size(); i-- > 0;)
        if (sets_[i]->pose == pose) remove_at(i);
}

void EffectAttachmentSystem::host_stopping(const EffectHost* host) {
    for (EffectAttachmentSet* s : sets_) s->forget_effects_of(host);
}

EffectAttachmentSet* EffectAttachmentSystem::load_for_skeleton(Pose* pose, const NameArg& definition_name,
                                                               const EffectTint& tint, bool* pose_freed) {
    return load_definition(pose, definition_name.c_str(), true, definition_name, tint, pose_freed);
}

EffectAttachmentSet* EffectAttachmentSystem::load_for_model(const ModelInstance* model, const EffectTint& tint,
                                                            bool* pose_freed) {
    // Written before the model is checked, so the caller's flag is set even when no load takes
    // place.
    if (pose_freed) *pose_freed = false;
    if (!model) return nullptr;
    const char* shown = model->display_name();
    // The resource name selects the definition, while the display name becomes the set's name, by
    // which unload_model finds it.
    return load_definition(model->pose, model->resource_name.c_str(), false, NameArg(shown ? shown : ""), tint,
                           pose_freed);
}

void EffectAttachmentSystem::unload_model(const ModelInstance* model) {
    if (!model) return;
    const char* shown = model->display_name();
    const NameArg name(shown ? shown : "");
    // Only the first set with the name is removed.
    for (size_t i = 0; i < sets_.size(); ++i)
        if (sets_[i]->name && NameArg(sets_[i]->name).equals(name)) {
            remove_at(i);
            return;
        }
}

namespace {

// A definition that cannot be used is reported once per module for the run, with the file's path
// when there is a file: a model kind loaded again and again does not repeat the report. The run
// keeps kNamesKeptForTheRun modules; one past them is reported each time it is loaded anew.
void report_definition_once(const char* module, const char* path, const char* problem) {
    static std::mutex lock;
    static BoundedNameSet reported;
    std::lock_guard hold(lock);
    // The insert comes first and decides: a module that is already in the set ends here without a
    // report.
    if (!reported.insert(module)) return;
    if (path && *path)
        engine_report_error("effect attachments: the definition '%s' (%s) is left out: %s", module, path, problem);
    else
        engine_report_error("effect attachments: the definition '%s' is left out: %s", module, problem);
}

// The file a loaded chunk (at the top of the stack) came from; empty when it came from no file.
std::string chunk_path(lua_State* L) {
    lua_Debug ar{};
    // With ">" lua_getinfo pops the function it describes, so it gets a copy and the chunk stays
    // on the stack to be run.
    lua_pushvalue(L, -1);
    if (!lua_getinfo(L, ">S", &ar) || !ar.source || ar.source[0] != '@') return {};
    // Lua marks a chunk read from a file with a leading '@', which is left out: "@fx/lamp.lua"
    // gives "fx/lamp.lua".
    return ar.source + 1;
}

}  // namespace

// Every failure returns null with the stack back at its starting height. Missing services or a
// full system are refused silently, while a definition that cannot be used is reported.
EffectAttachmentSet* EffectAttachmentSystem::load_definition(Pose* pose, const char* source_name, bool skeleton_form,
                                                             const NameArg& set_name_arg, const EffectTint& tint,
                                                             bool* pose_freed) {
    if (pose_freed) *pose_freed = false;
    if (!service_ || !service_->state || !service_->loader || count() >= kAttachmentSetCapacity) return nullptr;
    // The definition runs where the load was asked for (a coroutine's thread, when one asked).
    lua_State* L = script_calling_state(service_->state);
    const int top = lua_gettop(L);
    // What the load was given is read before any script code runs: the definition, or a finaliser
    // a collection inside the load runs, may free the model the names lie in, or the pose.
    NameHandle* module_name = attachment_module_name(source_name, skeleton_form);
    const std::string module = module_name->c_str();
    name_release(module_name);
    NameHandle* set_name_handle = nullptr;
    name_handle_from_text(set_name_arg, &set_name_handle);
    const Name set_name = Name::adopt(set_name_handle);
    // Has to exist before the loader is called, since from there on script code may free the pose.
    const LoadScope scope(&loading_, pose);
    // The chunk gets this table as its environment, so the globals it sets, 'definitions' among
    // them, land here and not in the state's own globals.
    lua_createtable(L, 0, 10);
    const int env = lua_gettop(L);
    const int32_t loaded = service_->loader->load(L, module.c_str(), 0);
    if (loaded != 1) {
        // The loader's message names the file that does not compile, or the paths it looked at.
        report_definition_once(module.c_str(), nullptr, lua_isstring(L, -1) ? lua_tostring(L, -1) : "it cannot be loaded");
        lua_settop(L, top);
        return nullptr;
    }
    // Read before the call, which takes the chunk off the stack.
    const std::string path = chunk_path(L);
    lua_pushvalue(L, env);
    lua_setfenv(L, -2);
    if (lua_pcall(L, 0, 0, 0) != 0) {
        report_definition_once(module.c_str(), path.c_str(), lua_isstring(L, -1) ? lua_tostring(L, -1) : "it failed to run");
        lua_settop(L, top);
        return nullptr;
    }
    lua_getfield(L, env, "definitions");
    const int definitions = lua_gettop(L);
    if (!lua_istable(L, definitions)) {
        report_definition_once(module.c_str(), path.c_str(), "it sets no 'definitions' table");
        lua_settop(L, top);
        return nullptr;
    }
    // The set gets a reference of its own, as set_name gives up its one when this function
    // returns.
    auto* set = new EffectAttachmentSet(name_add_ref(set_name.get()), next_set_id_);
    if (tint.present) set->colours.push_back(Rgb8{tint.r, tint.g, tint.b});
    const char* problem = nullptr;
    if (!set->bind_joints(L, definitions, pose, scope.freed_flag()))
        problem = "its 'definitions' table has no 'joints' list";
    else if (!set->read_event_rules(L, definitions))
        problem = "its 'events' table is missing, or a rule lacks its 'event', 'joint' or 'effect' text";
    if (problem) {
        report_definition_once(module.c_str(), path.c_str(), problem);
        delete set;
        lua_settop(L, top);
        return nullptr;
    }
    // The definition's steps (its 'joints' and 'events' fields, their metamethods) are script code
    // too: a set whose pose went meanwhile, or one that nested loads left no room for, is not kept.
    if (scope.pose_freed() || count() >= kAttachmentSetCapacity) {
        if (pose_freed) *pose_freed = scope.pose_freed();
        delete set;
        lua_settop(L, top);
        return nullptr;
    }
    lua_pushvalue(L, env);
    // Keeps the environment, and with it the definition's tables, from being collected while the
    // set lives. The set's destructor gives the reference back.
    set->definition_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    // The load may run on a coroutine that is collected long before the set, so the main thread is
    // kept for the release.
    set->definition_state = ScriptState::main_thread(L);
    next_set_id_ += 1;
    sets_.push_back(set);
    lua_settop(L, top);
    return set;
}

void EffectAttachmentSystem::unload_set(const EffectAttachmentSet* set) {
    if (!set) return;
    const int32_t id = set->id;
    for (size_t i = 0; i < sets_.size(); ++i)
        if (sets_[i]->id == id) {
            // Deletes the set and shifts the ones after it, so the walk stops here.
            remove_at(i);
            return;
        }
}

// The value a script was handed for a set reads as destroyed once the set is gone.
void EffectAttachmentSystem::remove_at(size_t i) {
    EffectAttachmentSet* s = sets_[i];
    // Comes first, because the set's joint lists are the way to its slots and go away with it.
    s->stop_all();
    sets_.erase(sets_.begin() + static_cast<std::ptrdiff_t>(i));
    LuaBinding::detach_handed_out(s);
    delete s;
}

void EffectAttachmentSystem::clear() {
    for (EffectAttachmentSet* s : sets_) {
        s->stop_all();
        LuaBinding::detach_handed_out(s);
        delete s;
    }
    sets_.clear();
}

void EffectAttachmentSystem::trigger(const NameArg& event) {
    for (EffectAttachmentSet* s : sets_) s->trigger(host_, event);
}

void EffectAttachmentSystem::update(float dt) {
    for (EffectAttachmentSet* s : sets_) s->update(dt);
}

namespace {
// The host's own system, made and driven through the host's hooks.
struct HostHooks {
    HostHooks() {
        g_effect_attachment_factory = [](ServiceRegistry* r, EffectHost* h) { return new EffectAttachmentSystem(r, h); };
        g_effect_attachment_destroy = [](EffectAttachmentSystem* s) { delete s; };
        g_effect_attachment_update = [](EffectAttachmentSystem* s, float dt) { s->update(dt); };
        g_effect_attachment_host_stopping = [](const EffectHost* host) {
            // Goes to every live system, not just the one made for this host, because an item
            // belongs to the host of its slot, whichever system holds it.
            for (EffectAttachmentSystem* s : live_systems()) s->host_stopping(host);
        };
    }
} g_host_hooks;
}  // namespace
