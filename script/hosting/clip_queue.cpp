// Clip queues and the clip queue system.
#include "script/hosting/clip_queue.h"

#include <algorithm>
#include <new>

#include "anim/clip_services_script.h"
#include "script/binding/kept_values.h"
#include "script/binding/script_bound_object.h"
#include "script/binding/value_classes.h"
#include "script/hosting/behaviour_sequencing.h"
#include "script/hosting/component_table_script.h"
#include "script/hosting/entity_world.h"

namespace {
// Leaves the list's mode and `stopped` flag alone; old segment entries are not wiped, only hidden
// by the count of 0.
void clear_list_fields(TimedSegmentList* list) {
    if (!list) return;
    list->owner = nullptr;
    list->count = 0;
    list->speed = 0.0f;
    list->has_event_tick = 0;
}
}  // namespace

// The clip arrives with the one reference its creation gave. A full queue drops that reference and
// returns null; otherwise the clip leaves with two, one held by the queue and one the caller must
// release.
PooledClip* ClipQueue::take(PooledClip* clip, AnimationContext* context, void* owner, const RootMotionSource* source) {
    if (!clip) return nullptr;
    if (count >= kCapacity) {
        clip_release(clip);  // a fifth clip is refused
        return nullptr;
    }
    clip_add_ref(clip);  // the queue's reference; the creation's is the caller's
    clips[count++] = clip;
    if (segments) segments->append(clip, context, owner, source);
    // Both arrays are put in order of start because update pairs clips[i] with segments[i].
    sort();
    return clip;
}

// Returns a clip the caller must release, or null when the queue is disabled or full, or no
// context or clip is there. The list's owner is set before the creation, so it changes even if no
// clip results.
PooledClip* ClipQueue::play(const char* clip_name, AnimationContext* context, void* owner, bool with_params,
                            const RootMotionSource* source) {
    if (disabled || !context) return nullptr;
    if (segments) segments->owner = owner;
    return take(context->create_playback(clip_name, with_params), context, owner, source);
}

PooledClip* ClipQueue::play_definition(const char* definition_name, AnimationContext* context, void* owner, bool with_params,
                                       const RootMotionSource* source) {
    if (disabled || !context) return nullptr;
    if (segments) segments->owner = owner;
    return take(context->create_request(definition_name, with_params), context, owner, source);
}

// Gives the first match in queue order, with a reference added for the caller to release. Clips
// with an empty name are never matched.
PooledClip* ClipQueue::find(const char* name) const {
    for (int32_t i = 0; i < count; ++i)
        if (clips[i]->name[0] && std::strcmp(clips[i]->name, name) == 0) {
            clip_add_ref(clips[i]);
            return clips[i];
        }
    return nullptr;
}

void ClipQueue::sort() {
    if (disabled) return;
    if (segments) segments->sort_by_start();
    std::sort(clips, clips + count, [](const PooledClip* a, const PooledClip* b) { return a->start < b->start; });
}

// The list is emptied along with the clips but stays attached, so the queue can be filled again at
// once.
void ClipQueue::clear() {
    for (int32_t i = count - 1; i >= 0; --i) clip_release(clips[i]);
    count = 0;
    clear_list_fields(segments);
}

// The queue keeps a bare pointer to the list. A list attached before is not cleared; null detaches
// it, and the mode is then ignored.
void ClipQueue::attach(TimedSegmentList* list, int32_t mode) {
    if (list) list->mode = mode;
    segments = list;
}

void ClipQueue::disable() {
    // Clearing has to come before `segments` is dropped, or the list would keep its segments. Once
    // disabled is set, play, play_definition and sort return without effect.
    clear();
    segments = nullptr;
    disabled = 1;
}

// Needs 0 <= i < count. With 4 clips and i = 1, two pointers move down. The matching segment is
// left to the caller.
void ClipQueue::remove_at(int32_t i) {
    clip_release(clips[i]);
    std::memmove(&clips[i], &clips[i + 1], sizeof(PooledClip*) * static_cast<size_t>(count - i - 1));
    --count;
}

// Removes clips that were cancelled or whose owner has changed or gone. The list used here comes
// from segment_lists, while play appends to queue->segments, so pairing by index needs each queue
// to be attached to its own entity's list.
void ClipQueueSystem::update(const EntityList& entities, const EntityWorld& world) {
    if (disabled || !queues || !segment_lists) return;
    ComponentTable* owners = world.find_table(NameArg(owner_table_name));
    // A table whose elements are too small for an OwnerElement is treated as absent, and without
    // owners every entity is skipped below.
    if (owners && owners->stride < static_cast<int32_t>(sizeof(OwnerElement))) owners = nullptr;  // no table of owners
    for (int32_t k = 0; k < entities.size(); ++k) {
        const EntityIndex e = entities.entities[k];
        auto* queue = static_cast<ClipQueue*>(queues->element(e));
        auto* list = static_cast<TimedSegmentList*>(segment_lists->element(e));
        const auto* element = owners ? static_cast<const OwnerElement*>(owners->element(e)) : nullptr;
        // An entity without its queue, list or owner element is skipped.
        if (!queue || !list || !element) continue;
        void* owner = element->owner;
        for (int32_t i = 0; i < queue->count;) {
            PooledClip* clip = queue->clips[i];
            const TimedSegment* segment = i < list->count ? &list->segments[i] : nullptr;
            void* context = segment ? segment->context : nullptr;
            // With owner A, a segment of A is `same`, and one of B or without a context is `lost`;
            // with no owner, a segment of B is `orphaned`. A clip beyond the end of the list has
            // no context, so any owner makes it lost.
            const bool same = owner == context;
            const bool lost = owner && !same;
            const bool orphaned = !owner && context;
            bool drop;
            if (clip->kind == 0) {
                // State 5 keeps a clip of kind 0 even when it is cancelled. An orphaned clip may
                // play on as long as its state is not 0, it has not finished and the element is
                // not done.
                drop = clip->state != 5 &&
                       (clip->cancelled || lost ||
                        (orphaned && (element->done || (clip->state != 0 && clip->finished) || clip->state == 0)));
                if (!drop && segment && segment->loops && clip->animator) {
                    // The clip is reevaluated first, so that the segment receives the layers as
                    // they stand after the call.
                    clip->animator->reevaluate(clip);
                    list->segments[i].layers = clip->layers;
                }
            } else {
                // Other kinds go as soon as the owner does, whatever their state.
                drop = clip->cancelled || lost || orphaned;
            }
            if (!drop) {
                ++i;
                continue;
            }
            // The segment goes with its clip so that later pairs still share an index. i stays
            // put, because the next clip has moved into its place.
            if (i < list->count) list->remove_segment(i);
            queue->remove_at(i);
        }
        if (queue->count == 0) {
            // With no clips left this releases nothing; it clears the attached list, and the next
            // line clears the entity's own, which may be a different one.
            queue->clear();
            clear_list_fields(list);
        }
    }
}

// Walks the tables by slot, so no entity list is needed. Setting `disabled` at the end makes later
// updates return at once.
void ClipQueueSystem::reset_all() {
    if (queues)
        for (int32_t s = 0; s < queues->count; ++s) {
            auto* q = reinterpret_cast<ClipQueue*>(queues->slot_element(s));
            q->disable();
        }
    if (segment_lists)
        for (int32_t s = 0; s < segment_lists->count; ++s) {
            auto* list = reinterpret_cast<TimedSegmentList*>(segment_lists->slot_element(s));
            clear_list_fields(list);
            list->stopped = 1;
        }
    disabled = 1;
}

// ---------------------------------------------------------------------------------------------
// Script classes. The animation context is the engine's (AnimationContext), the owner any
// script-bound game object; clips reach scripts as MotionRequests and ClipPlaybacks, each value
// holding a reference of its own. The parameter table counts as given when argument 5 is neither
// absent nor nil.

LuaBoundClass g_clip_queue_class;
LuaBoundClass g_clip_queue_system_class;

namespace {

ClipQueue* queue_self(lua_State* L) { return lua_self<ClipQueue>(L, g_clip_queue_class); }
AnimationContext* context_arg(lua_State* L, int arg) {
    return static_cast<AnimationContext*>(LuaBinding::to_native(L, &g_animation_context_class.descriptor, arg, nullptr));
}

// A clip a play created: the creation's reference for the caller is given to the script value
// (which takes its own), and the queue keeps its reference.
int push_played(lua_State* L, PooledClip* clip) {
    push_queued_clip(L, clip);
    clip_release(clip);
    return 1;
}

int queue_size(lua_State* L) {
    queue_self(L);
    lua_pushinteger(L, 72);
    return 1;
}
int queue_disable(lua_State* L) {
    queue_self(L)->disable();
    return 0;
}
int queue_clear(lua_State* L) {
    queue_self(L)->clear();
    return 0;
}
int queue_attach(lua_State* L) {
    ClipQueue* q = queue_self(L);
    auto* list = static_cast<TimedSegmentList*>(LuaBinding::to_native(L, &g_timed_segment_list_class.descriptor, 2, nullptr));
    int32_t mode = 0;
    g_timed_segment_mode_class.descriptor.to_native(L, &g_timed_segment_mode_class.descriptor, 3, &mode);
    q->attach(list, mode);
    // The queue sorts and clears the list it is attached to.
    LuaBinding::keep_argument(L, 2, &q->segments);
    return 0;
}
int queue_play(lua_State* L) {
    ClipQueue* q = queue_self(L);
    const char* name = luaL_checkstring(L, 2);
    AnimationContext* context = context_arg(L, 3);
    ScriptBoundObject* owner = lua_opt_bound_object(L, 4);
    return push_played(L, q->play(name, context, owner, !lua_isnoneornil(L, 5)));
}
int queue_play_definition(lua_State* L) {
    ClipQueue* q = queue_self(L);
    const char* name = luaL_checkstring(L, 2);
    AnimationContext* context = context_arg(L, 3);
    ScriptBoundObject* owner = lua_opt_bound_object(L, 4);
    return push_played(L, q->play_definition(name, context, owner, !lua_isnoneornil(L, 5)));
}
int queue_find(lua_State* L) {
    ClipQueue* q = queue_self(L);
    // find added a reference for its caller, and push_played releases it once the script value has
    // its own.
    return push_played(L, q->find(luaL_checkstring(L, 2)));
}
// The control value is the zero-based index of the next clip: with 2 clips, 0 gives 1 and
// clips[0], 1 gives 2 and clips[1], and 2 gives nil, which ends the loop.
int queue_clips_step(lua_State* L) {
    ClipQueue* q = queue_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 0 || i >= q->count) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i + 1);
    // No reference was taken for this call, so push_played would be wrong here: it would release
    // the queue's own.
    push_queued_clip(L, q->clips[i]);
    return 2;
}
int queue_clips(lua_State* L) {
    queue_self(L);
    return lua_index_iteration(L, queue_clips_step);
}
int queue_count(lua_State* L) {
    lua_pushinteger(L, queue_self(L)->count);
    return 1;
}
// `field` is the address of the member, itself a pointer, hence the extra dereference.
int push_segments(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_timed_segment_list_class.descriptor, *static_cast<TimedSegmentList* const*>(field));
}

constexpr LuaMethod kQueueMethods[] = {{"size", queue_size},   {"disable", queue_disable},
                                       {"clear", queue_clear}, {"attach", queue_attach},
                                       {"play", queue_play},   {"play_definition", queue_play_definition},
                                       {"find", queue_find},   {"clips", queue_clips}};
constexpr LuaProperty kQueueProperties[] = {{"count", queue_count, nullptr}};
void queue_members(LuaClassBuilder& b) { b.add_member("segments", &ClipQueue::segments, nullptr, push_segments); }

const LuaClassSpec kQueueSpec{.name = "ClipQueue",
                              .bound = &g_clip_queue_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<ClipQueue>,
                              .construct = lua_construct_default<ClipQueue>,
                              .destruct = lua_destruct<ClipQueue>,
                              .methods = kQueueMethods,
                              .properties = kQueueProperties,
                              .members = queue_members};
LUA_REGISTER_CLASS(kQueueSpec);

ClipQueueSystem* system_self(lua_State* L) { return lua_self<ClipQueueSystem>(L, g_clip_queue_system_class); }
int system_reset_all(lua_State* L) {
    system_self(L)->reset_all();
    return 0;
}
// update(entities, object, world, dt, now): dt and now are read and not used.
int system_update(lua_State* L) {
    ClipQueueSystem* system = system_self(L);
    auto* entities = static_cast<EntityList*>(LuaBinding::to_native(L, &g_entity_list_class.descriptor, 2, nullptr));
    auto* world = lua_world_arg(L, 4, JobValueUse::kRead);  // the update reads the owners' table
    // The value is discarded, but a call without a number here raises a Lua error before anything
    // is updated.
    luaL_checknumber(L, 5);
    lua_check_int64(L, 6);
    system->update(*entities, *world);
    return 0;
}
constexpr LuaMethod kSystemMethods[] = {{"reset_all", system_reset_all}, {"update", system_update}};
void system_members(LuaClassBuilder& b) {
    add_table_member<g_clip_queue_class>(b, "queues", offsetof(ClipQueueSystem, queues));
    add_table_member<g_timed_segment_list_class>(b, "segment_lists", offsetof(ClipQueueSystem, segment_lists));
    b.field("owner_table_name", &ClipQueueSystem::owner_table_name);
}
const LuaClassSpec kSystemSpec{.name = "ClipQueueSystem",
                               .bound = &g_clip_queue_system_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<ClipQueueSystem>,
                               .construct = lua_construct_default<ClipQueueSystem>,
                               .destruct = lua_destruct<ClipQueueSystem>,
                               .methods = kSystemMethods,
                               .members = system_members};
LUA_REGISTER_CLASS(kSystemSpec);

}  // namespace
