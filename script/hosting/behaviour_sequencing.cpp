// Behaviour sequencing: transition sets, cursors, active action lists, the assignment system, the
// steppers and the three dispatch systems.
#include "script/hosting/behaviour_sequencing.h"

#include <new>

#include "game/sim/entity_object_map.h"
#include "game/sim/mask128_script.h"
#include "script/binding/fatal_error.h"
#include "script/hosting/component_table_script.h"
#include "script/hosting/entity_script.h"

namespace {

// The condition is freed at once, but an action may still sit in an entity's active list, so its
// own lifetime depends on active_uses.
void destroy_transition(Transition& t) {
    if (t.condition) TransitionCondition::destroy(t.condition);
    if (t.action) {
        // An action still in use is only marked retired; ActiveActionList::reset frees it when the
        // last list holding it lets go. Destroying it here would leave those lists with dangling
        // pointers.
        if (t.action->active_uses) t.action->retired = 1;
        else BehaviourAction::destroy(t.action);
    }
    t = Transition{nullptr, nullptr};
}

}  // namespace

// Only the low bit of list counts, so 0 and 1 name the two lists and 3 means list 1. Both pointers
// may be null: a step without a condition fires as soon as the cursor reaches it, and one without
// an action fires but adds nothing.
bool TransitionSet::add(int32_t list, TransitionCondition* condition, BehaviourAction* action) {
    TransitionList& l = lists[list & 1];
    if (l.count < 0 || l.count >= TransitionList::kCapacity) return false;
    // Pinned only after the capacity test, so a refused add leaves both objects as they were.
    if (condition) LuaBinding::pin(condition);
    if (action) LuaBinding::pin(action);
    l.slots[l.count++] = Transition{condition, action};
    return true;
}

void TransitionSet::clear() {
    for (TransitionList& l : lists) {
        // The count is clamped before use so that an out-of-range value cannot lead the loop
        // outside the slots.
        const int32_t n = l.count < 0 ? 0 : (l.count > TransitionList::kCapacity ? TransitionList::kCapacity : l.count);
        for (int32_t i = 0; i < n; ++i) destroy_transition(l.slots[i]);
        l.count = 0;
    }
}

// Gives back the uses that append took. For a retired action in two lists, the first reset takes
// active_uses from 2 to 1 and the second takes it to 0 and destroys the action.
void ActiveActionList::reset() {
    const int32_t n = count < 0 ? 0 : (count > kCapacity ? kCapacity : count);
    for (int32_t i = 0; i < n; ++i) {
        BehaviourAction* action = entries[i].action;
        // The entry is emptied before its action may be destroyed, so the list never points to a
        // freed object.
        entries[i] = ActiveAction{};
        if (!action || action->active_uses == 0) continue;
        if (--action->active_uses == 0 && action->retired) BehaviourAction::destroy(action);
    }
    count = 0;
    capacity = kCapacity;
    word = 0;
}

bool ActiveActionList::append(BehaviourAction* action, int64_t start_tick, bool has_start_tick) {
    if (count < 0 || count >= kCapacity) return false;
    if (action && action->active_uses < 255) ++action->active_uses;
    entries[count++] = ActiveAction{action, start_tick, has_start_tick};
    return true;
}

void FlaggedBehaviour::add_hold(FlaggedBehaviour* b) {
    if (!b) return;
    ++b->holds;
    LuaBinding::pin(b);
}

// Only the last hold does the work: with holds at 2 the count drops to 1 and the call returns, at
// 1 it drops to 0 and the object is unpinned. Null or an object without holds is ignored.
void FlaggedBehaviour::release_hold(FlaggedBehaviour* b) {
    if (!b || b->holds == 0 || --b->holds > 0) return;
    LuaBinding::unpin(b);
    // An object with no script handle has no script value whose collection could release it, so it
    // is released here.
    if (b->script_handle == kNoScriptHandle) b->on_script_released();
}

bool FlaggedBehaviour::can_start(int64_t, EntityIndex, EntityWorld*) { return true; }
bool FlaggedBehaviour::start(EntityWorld*, EntityIndex, LuaStackRef, LuaStackRef) { return false; }
// A behaviour that does not override this ends up with no transitions, because the assignment
// system clears the set before calling it.
void FlaggedBehaviour::step(TransitionSet*, LuaStackRef, int, EntityIndex, void*, EntityWorld*, const uint64_t*,
                            ClipQueue*, int64_t) {}
NameHandle* FlaggedBehaviour::entity_name(EntityIndex) { return nullptr; }

// ---------------------------------------------------------------------------------------------

BehaviourAssignSystem::BehaviourAssignSystem() {
    // Each element is one uint64_t, the owner id the entity's transitions were last built for.
    last_owner = ComponentTable::create(8, 8, kMaxEntities);
    if (!last_owner) throw std::bad_alloc();  // nothing else is held yet
}

BehaviourAssignSystem::~BehaviourAssignSystem() {
    // Null here after reset_all, which has already destroyed the table.
    if (last_owner) ComponentTable::destroy(last_owner);
    name_release_and_clear(owner_table_name);
}

namespace {

// The world's table of the owners' registered references (the one named, or the one of the empty
// name); none unless its elements hold one.
ComponentTable* owner_table(const EntityWorld& world, const NameHandle* name) {
    ComponentTable* t = name ? world.find_table_by_hash(name->hash) : world.find_table(NameArg(""));
    // The elements are read as RegisteredPtr, so a table with a stride below 16 bytes would be
    // read past its element.
    return t && t->stride >= static_cast<int32_t>(sizeof(RegisteredPtr)) ? t : nullptr;
}

void reset_cursor(ComponentTable* cursors, EntityIndex e) {
    if (!cursors) return;
    if (auto* c = static_cast<TransitionCursor*>(cursors->element(e))) *c = TransitionCursor{{0, 0}};
}

}  // namespace

// Rebuilds an entity's transitions only when its owner id differs from the recorded one. With 0
// recorded and id 7 registered, the set is cleared, behaviour 7 fills it, the cursor returns to 0
// and 7 is recorded; on the next frame 7 equals 7 and nothing happens.
void BehaviourAssignSystem::update(const EntityList& entities, LuaStackRef value, int registry_ref, EntityWorld* world,
                                   EntityObjectMap*, int64_t now) {
    if (disabled || !world || !last_owner) return;
    ComponentTable* owners = owner_table(*world, owner_table_name);
    if (!owners || !transitions) return;
    for (int32_t i = 0; i < entities.size(); ++i) {
        const EntityIndex e = entities.entities[i];
        if (e >= kNoEntity) continue;
        auto* ref = static_cast<RegisteredPtr*>(owners->element(e));
        auto* set = static_cast<TransitionSet*>(transitions->element(e));
        if (!ref || !set) continue;
        auto* last = static_cast<uint64_t*>(last_owner->element(e));
        if (!last) {
            last = static_cast<uint64_t*>(last_owner->insert(e));
            // A new element is set to 0, meaning no owner, so that a nonzero id counts as a
            // change.
            if (!last) continue;
            *last = 0;
        }
        const uint64_t p = ref->id;
        if (p == *last) continue;
        // Handled before the blocked test, so losing the owner clears the transitions even while
        // the reference is blocked.
        if (p == 0) {
            set->clear();
            reset_cursor(cursors, e);
            *last = 0;
            continue;
        }
        // The recorded id stays as it was, so the difference is still there once the block is
        // lifted.
        if (ref->flag_a) continue;  // blocked: taken up on a later frame
        const EntityWorld::Registration* registration = world->find_registration(p);
        // Cleared even when the id has no registration. The id is then recorded all the same, so
        // the set stays empty until the id changes.
        set->clear();
        if (FlaggedBehaviour* behaviour = registration ? FlaggedBehaviour::from_node(registration->node) : nullptr) {
            void* subject = subjects ? subjects->element(e) : nullptr;
            auto* queue = clip_queues ? static_cast<ClipQueue*>(clip_queues->element(e)) : nullptr;
            // The behaviour gets the address of this local copy, which stays valid whatever its
            // step does to the owner table.
            const uint64_t owner = p;
            behaviour->step(set, value, registry_ref, e, subject, world, &owner, queue, now);
            // The behaviour's step is script code: it may have reset the system (reset_all frees
            // the owner table), given it other tables or taken the owners' table away. Nothing
            // read before the step is read after it.
            if (disabled || !last_owner || !transitions) return;
            owners = owner_table(*world, owner_table_name);
            if (!owners) return;
            // Looked up again because the step may have changed the table; an entity without an
            // element is skipped.
            last = static_cast<uint64_t*>(last_owner->element(e));
            if (!last) continue;
        }
        reset_cursor(cursors, e);
        *last = p;
    }
}

// Empties the transition and cursor tables but destroys only last_owner, the one table this system
// creates. Afterwards update returns at once.
void BehaviourAssignSystem::reset_all() {
    if (transitions)
        for (int32_t s = 0; s < transitions->count; ++s)
            reinterpret_cast<TransitionSet*>(transitions->slot_element(s))->clear();
    if (cursors)
        for (int32_t s = 0; s < cursors->count; ++s)
            *reinterpret_cast<TransitionCursor*>(cursors->slot_element(s)) = TransitionCursor{{0, 0}};
    if (last_owner) {
        last_owner->clear();
        ComponentTable::destroy(last_owner);
    }
    transitions = nullptr;
    cursors = nullptr;
    last_owner = nullptr;
    disabled = 1;
}

// ---------------------------------------------------------------------------------------------

void TransitionStepper::update(const EntityList& entities, EntityWorld* world, EntityObjectMap* objects, float dt,
                               int64_t now) {
    // All three tables are required; subjects and objects are optional and reach the conditions as
    // null.
    if (!transitions || !cursors || !outputs) return;
    const int32_t li = list_index & 1;
    for (int32_t i = 0; i < entities.size(); ++i) {
        const EntityIndex e = entities.entities[i];
        if (e >= kNoEntity) continue;
        auto* set = static_cast<TransitionSet*>(transitions->element(e));
        auto* cursor = static_cast<TransitionCursor*>(cursors->element(e));
        if (!set || !cursor) continue;
        void* subject = subjects ? subjects->element(e) : nullptr;
        ScriptBoundObject* object = objects ? objects->object_of(e) : nullptr;
        TransitionList& list = set->lists[li];
        const int32_t count = list.count < 0 ? 0 : (list.count > TransitionList::kCapacity ? TransitionList::kCapacity : list.count);
        // A reference into the cursor table, so a fired step stays consumed on later frames. Each
        // list has its own position.
        uint8_t& k = cursor->position[li];

        // Fires the step at the cursor when it holds; false when nothing fires.
        ConditionOut record{0, false};
        auto fire = [&](BehaviourAction** action) {
            // A cursor at count means the sequence has run to its end.
            if (k >= count) return false;
            Transition& t = list.slots[k];
            // A condition that does not hold leaves the cursor in place, so the same step is tried
            // again on the next update.
            if (t.condition && !t.condition->evaluate(e, object, subject, world, objects, dt, &now, &record)) return false;
            *action = t.action;
            ++k;
            return true;
        };
        BehaviourAction* action = nullptr;
        // When nothing fires, the active list is left alone and the earlier actions stay active.
        if (!fire(&action)) continue;
        ActiveActionList* active = nullptr;
        // Several steps can fire in one update. If A and B hold and C does not, A and B are both
        // appended and the cursor stops at C. A step without an action also ends the chain, though
        // it is consumed.
        while (action) {
            if (!active) {
                active = static_cast<ActiveActionList*>(outputs->element(e));
                if (!active) {
                    void* slot = outputs->insert(e);
                    if (!slot) break;
                    // A fresh slot is constructed first, because reset reads the count and
                    // entries.
                    active = new (slot) ActiveActionList();
                }
                // Done once per update, at the first action, so the new chain replaces the
                // previous actions instead of adding to them.
                active->reset();
            }
            active->append(action, record.has_fire_tick ? record.fire_tick : 0, record.has_fire_tick);
            // Tested before the next step is tried, so no step is consumed whose action would not
            // fit.
            if (active->count >= ActiveActionList::kCapacity) break;
            // Later steps default to now, as a condition that reports no tick leaves the record
            // unchanged. With now at 500 and a first tick of 480, a second step without its own
            // tick starts at 500.
            record = ConditionOut{now, true};
            action = nullptr;
            if (!fire(&action)) break;
        }
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

// Calls run(action, time) for each active action of each listed entity that has a list.
template <typename Run>
void for_each_active(const EntityList& entities, ComponentTable* active_actions, int64_t now, Run run) {
    if (!active_actions) return;
    for (int32_t i = 0; i < entities.size(); ++i) {
        const EntityIndex e = entities.entities[i];
        if (e >= kNoEntity) continue;
        auto* list = static_cast<ActiveActionList*>(active_actions->element(e));
        if (!list) continue;
        const int32_t n = list->count < 0 ? 0 : (list->count > ActiveActionList::kCapacity ? ActiveActionList::kCapacity : list->count);
        for (int32_t j = 0; j < n; ++j) {
            ActiveAction& entry = list->entries[j];
            // An entry without a start tick gets the current now on each dispatch, so its time
            // moves along with the frames.
            run(e, entry.action, entry.has_start_tick ? &entry.start_tick : &now);
        }
    }
}

}  // namespace

void BehaviourSystem::dispatch_actions(const EntityList& entities, EntityWorld* world, EntityObjectMap* objects,
                                       float dt, int64_t now, ScriptBoundObject* a, ScriptBoundObject* b) {
    for_each_active(entities, active_actions, now, [&](EntityIndex e, BehaviourAction* action, const int64_t* time) {
        // The active list mixes kinds of action; each dispatch system runs those of its own kind
        // and passes over the rest, null included.
        auto* world_action = dynamic_cast<WorldAction*>(action);
        if (!world_action) return;
        ScriptBoundObject* object = objects ? objects->object_of(e) : nullptr;
        // The entity's bit in mask chooses the last argument: a when set, b when clear.
        world_action->run(e, object, world, objects, dt, time, mask.test_bit(e) ? a : b);
    });
}

void ObjectActionSystem::dispatch(const EntityList& entities, EntityObjectMap* objects, int64_t now) {
    for_each_active(entities, active_actions, now, [&](EntityIndex e, BehaviourAction* action, const int64_t* time) {
        auto* object_action = dynamic_cast<ObjectAction*>(action);
        if (!object_action) return;
        void* subject = subjects ? subjects->element(e) : nullptr;
        object_action->run(objects ? objects->object_of(e) : nullptr, objects ? objects->controller_of(e) : nullptr,
                           subject, time);
    });
}

void ElementActionSystem::dispatch(const EntityList& entities, int64_t now) {
    for_each_active(entities, active_actions, now, [&](EntityIndex e, BehaviourAction* action, const int64_t* time) {
        auto* element_action = dynamic_cast<ElementAction*>(action);
        if (!element_action) return;
        element_action->run(subjects ? subjects->element(e) : nullptr, time);
    });
}

namespace {
// A registered behaviour is pinned while the world holds it, so that collecting its script value
// cannot free an object the registration map still points to.
void drop_registration(EntityWorld* world, uint64_t id) {
    if (!world || id == 0) return;
    // Looked up before unregistering, since the node is needed to find the behaviour whose hold is
    // given back.
    if (const EntityWorld::Registration* reg = world->find_registration(id))
        if (reg->node) FlaggedBehaviour::release_hold(FlaggedBehaviour::from_node(reg->node));
    world->unregister(id);
}
// The hold of a registration whose world ends before the registration is dropped.
void release_registration_hold(void* node) { FlaggedBehaviour::release_hold(FlaggedBehaviour::from_node(node)); }
}  // namespace

// Without a world no hold is taken and nothing is registered; only the fields of r change.
void registered_ptr_reset(RegisteredPtr* r, uint64_t id, FlaggedBehaviour* behaviour, EntityWorld* world) {
    drop_registration(world, r->id);
    if (behaviour && world) FlaggedBehaviour::add_hold(behaviour);
    if (world)
        world->register_id(id, behaviour ? behaviour->registration_node() : nullptr,
                           behaviour ? static_cast<ScriptBoundObject*>(behaviour) : nullptr, nullptr,
                           behaviour ? release_registration_hold : nullptr);
    r->id = id;
    // flag_a is not touched, so a blocked reference stays blocked under its new id.
    r->flag_b = 0;
}

// With the id at 0, the assignment system clears the entity's transitions on its next update. A
// reference that is already empty only has flag_b written.
void registered_ptr_release(RegisteredPtr* r, EntityWorld* world, bool flag) {
    if (r->id != 0) {
        drop_registration(world, r->id);
        r->id = 0;
    }
    r->flag_b = flag ? 1 : 0;
}

ScriptBoundObject* lua_opt_bound_object(lua_State* L, int arg) {
    if (lua_isnoneornil(L, arg)) return nullptr;
    LuaClassDescriptor* d = LuaBinding::bound_descriptor_of(L, arg);
    // luaL_typerror does not return, so d is valid below.
    if (!d || d->storage_kind != kLuaStorageFrameworkRef) luaL_typerror(L, arg, "bound object");
    void* complete = LuaBinding::to_native(L, d, arg, nullptr);
    // The script value yields the complete object, from which the ScriptBoundObject part has to be
    // located.
    return complete ? bound_part_of(d, complete) : nullptr;
}
