// Scripted behaviours: engine operations answered by the handlers of a script table.
#include "game/bindings/scripted_behaviour.h"

#include <new>

#include "game/sim/entity_object_map.h"
#include "script/binding/kept_values.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "script/binding/instance_identity.h"
#include "script/binding/value_classes.h"
#include "script/hosting/entity_script.h"

namespace {

// The handler and field names of the table.
constexpr const char* kLabelField = "label";
constexpr const char* kKindField = "kind";
constexpr const char* kFlagsField = "flags";
constexpr const char* kCanStartHandler = "can_start";
constexpr const char* kStartHandler = "on_start";
constexpr const char* kStepHandler = "on_step";
// This field may hold a plain boolean or a function; is_ready handles both.
constexpr const char* kReadyField = "ready";
constexpr const char* kTargetHandler = "target";
constexpr const char* kNameField = "name";
constexpr const char* kDefaultKindName = "behaviour";
constexpr const char* kTypeName = "scripted_behaviour";
// The text has 18 characters plus the terminating zero. A change of its length stops the build
// here.
static_assert(sizeof("scripted_behaviour") == 19);

// One value shared by all scripted behaviours, not one per instance.
int32_t g_scripted_behaviour_setting = 0;

// Gives null unless the value is text or a number. A number is turned into text in its stack slot,
// so callers pass the copy that push_field left on top, not a value they still need as a number.
NameHandle* intern_value(lua_State* L, int index) {
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return text ? StringPool::instance().intern(text, static_cast<uint32_t>(length)) : nullptr;
}

}  // namespace

// A destructor gets no state argument, so the reference is released through the script calling
// state. After that this behaviour no longer keeps the table from being collected.
ScriptedBehaviour::~ScriptedBehaviour() { LuaBinding::release_ref(script_calling_state(), &table_ref); }

// Counterpart of behaviour_init, which takes the block from the engine heap and constructs in
// place; hence the explicit destructor call followed by a free on the same heap.
void ScriptedBehaviour::destroy(ScriptedBehaviour* behaviour) {
    behaviour->~ScriptedBehaviour();
    engine_heap().free(behaviour);
}

void ScriptedBehaviour::bind(lua_State* L, int index) {
    // A relative index would name another value as soon as something is pushed. With three values
    // on the stack, -1 becomes 3 and stays correct.
    index = lua_absindex_compat(L, index);
    // The old reference goes first; overwriting it would keep the former table alive in the
    // registry.
    LuaBinding::release_ref(L, &table_ref);
    LuaBinding::store_ref(L, index, &table_ref);
    // Must come after store_ref, because the flags are read through table_ref.
    reload_flags();
}

// Leaves the table and then the field's value on the stack, and returns the height from before.
// The caller must restore that height with lua_settop: from a height of 3 the field sits at 5, and
// resetting to 3 drops both. The lookup honours metamethods, so a handler may be inherited.
int ScriptedBehaviour::push_field(lua_State* L, const char* field) {
    const int top = lua_gettop(L);
    LuaBinding::push_ref(L, table_ref);
    // Without a table a nil is pushed, so callers treat an unbound behaviour just like a missing
    // field.
    if (lua_istable(L, -1)) lua_getfield(L, -1, field);
    else lua_pushnil(L);
    return top;
}

void ScriptedBehaviour::reload_flags() {
    lua_State* L = script_calling_state();
    const int top = push_field(L, kFlagsField);
    // Any other kind of value, nil included, leaves the flags unchanged.
    if (lua_istable(L, -1) || lua_isuserdata(L, -1)) {
        lua_for_each_pair(L, lua_gettop(L), [&](int, int value) {
            // Starts at 0 for each entry, so an entry never carries over the bits of the one
            // before.
            uint32_t flag = 0;
            g_behaviour_flag_class.descriptor.to_native(L, &g_behaviour_flag_class.descriptor, value, &flag);
            // Entries are merged into the bits already held: flags of 4 with entries 1 and 2
            // become 7.
            flags |= flag;
        });
    }
    lua_settop(L, top);
}

bool ScriptedBehaviour::can_start(int64_t now, EntityIndex e, EntityWorld* world) {
    lua_State* L = script_calling_state();
    const int top = push_field(L, kCanStartHandler);
    // A table without this handler sets no condition, so the behaviour may start.
    if (lua_isnil(L, -1)) {
        lua_settop(L, top);
        return true;
    }
    LuaBinding::push_bound(this, L);
    lua_push_tick(L, now);
    lua_push_entity(L, e);
    LuaBinding::push_object(L, &g_entity_world_class.descriptor, world);
    // The call is unprotected, so a script error travels up to the engine's caller. The 4 counts
    // the values pushed above and must change with them.
    lua_call(L, 4, 1);
    // By Lua's rules only nil and false mean no; 0 and the empty string count as yes. The answer
    // is read before the stack is reset.
    const bool answer = lua_toboolean(L, -1) != 0;
    lua_settop(L, top);
    return answer;
}

namespace {
// A stack index has meaning only in its own state, and index 0 stands for no value. Both cases
// push nil, so the later arguments keep their positions.
void push_stack_ref(lua_State* L, LuaStackRef r) {
    if (r.state == L && r.index != 0) lua_pushvalue(L, r.index);
    else lua_pushnil(L);
}
}  // namespace

// The handler is a notification: its results are discarded and true is returned with or without
// one. Only a script error, which is not caught here, keeps the call from returning.
bool ScriptedBehaviour::start(EntityWorld* world, EntityIndex e, LuaStackRef a, LuaStackRef b) {
    lua_State* L = script_calling_state();
    const int top = push_field(L, kStartHandler);
    if (!lua_isnil(L, -1)) {
        LuaBinding::push_bound(this, L);
        LuaBinding::push_object(L, &g_entity_world_class.descriptor, world);
        lua_push_entity(L, e);
        push_stack_ref(L, a);
        push_stack_ref(L, b);
        lua_call(L, 5, 0);
    }
    lua_settop(L, top);
    return true;
}

void ScriptedBehaviour::step(TransitionSet* transitions, LuaStackRef value, int registry_ref, EntityIndex e,
                             void* subject, EntityWorld* world, const uint64_t* owner, ClipQueue* clips, int64_t now) {
    lua_State* L = script_calling_state();
    const int top = push_field(L, kStepHandler);
    if (!lua_isnil(L, -1)) {
        // The transition set, the subject and the clip queue are elements of the system's tables,
        // which the handler may reset or let go: they are lent for the call, so a handler that
        // keeps one reads it as destroyed once the step has returned (or raised).
        LuaBinding::LuaCallScope call;
        // Ten values follow, in the order the script's parameters receive them. An absent value is
        // passed as nil and not left out, and the count in lua_call must match.
        LuaBinding::push_bound(this, L);
        LuaBinding::push_for_call(L, g_transition_set_class, transitions);
        push_stack_ref(L, value);
        LuaBinding::push_ref(L, registry_ref);
        lua_push_entity(L, e);
        LuaBinding::push_for_call(L, g_behaviour_subject_class, subject);
        LuaBinding::push_object(L, &g_entity_world_class.descriptor, world);
        // The owner id is wrapped because a Lua number held as a double is exact only up to 2^53.
        // An id with its top bit set appears negative, but its bits are kept.
        Int64Value id{static_cast<int64_t>(*owner)};
        g_int64_value_class.descriptor.push(L, &g_int64_value_class.descriptor, &id);
        LuaBinding::push_for_call(L, g_clip_queue_class, clips);
        lua_push_tick(L, now);
        lua_call(L, 10, 0);
    }
    lua_settop(L, top);
}

// The entity is ignored, so every entity running this behaviour gets the same name, that of the
// table's label field.
NameHandle* ScriptedBehaviour::entity_name(EntityIndex) { return label(); }

bool ScriptedBehaviour::is_ready(EntityIndex e, EntityWorld* world, EntityObjectMap* objects, int64_t now) {
    lua_State* L = script_calling_state();
    const int top = push_field(L, kReadyField);
    // The default for a missing field, and also for one that is neither a boolean nor a function.
    bool answer = true;
    if (lua_isboolean(L, -1)) {
        answer = lua_toboolean(L, -1) != 0;
    } else if (lua_isfunction(L, -1)) {
        // The script table itself is the first argument, so a function written with a colon
        // receives it as self.
        LuaBinding::push_ref(L, table_ref);
        // Pushes four values, which with the table and the tick make the six of the call. Without
        // an object map the entity's object is passed as null.
        push_behaviour_arguments(L, e, objects ? objects->object_of(e) : nullptr, world, objects);
        lua_push_tick(L, now);
        lua_call(L, 6, 1);
        answer = lua_toboolean(L, -1) != 0;
    }
    lua_settop(L, top);
    return answer;
}

bool ScriptedBehaviour::has_target() {
    lua_State* L = script_calling_state();
    const int top = push_field(L, kTargetHandler);
    // Tests only that the field is present and does not call it. Even a field set to false counts
    // as a target here.
    const bool answer = !lua_isnil(L, -1);
    lua_settop(L, top);
    return answer;
}

// Returns true once a target field exists, even when the handler failed or chose nothing. Callers
// must look at the outputs to see whether something was chosen, so these should hold their empty
// values beforehand.
bool ScriptedBehaviour::choose_target(EntityIndex e, EntityWorld* world, EntityObjectMap* objects, int64_t now,
                                      ScriptBoundObject* extra, EntityIndex* out_entity, OptionalPosition* out_position) {
    lua_State* L = script_calling_state();
    const int top = push_field(L, kTargetHandler);
    if (lua_isnil(L, -1)) {
        lua_settop(L, top);
        return false;
    }
    LuaBinding::push_ref(L, table_ref);
    push_behaviour_arguments(L, e, objects ? objects->object_of(e) : nullptr, world, objects);
    lua_push_tick(L, now);
    LuaBinding::push_bound(extra, L);
    // This call is protected, unlike those of the other handlers: on an error neither output is
    // written and the error value is dropped by lua_settop. A handler that returns fewer than two
    // results has the rest filled with nil.
    if (lua_pcall(L, 7, 2, 0) == 0) {
        if (!lua_isnil(L, -1) && out_position) {
            Float4ValueA v{};
            // The second result is the position. One of another type is passed over by this test
            // before the conversion is tried.
            if (LuaBinding::test_native(L, &g_float4_value_class.descriptor, -1)) {
                // The second result is on top, so lua_gettop gives its absolute index.
                g_float4_value_class.descriptor.to_native(L, &g_float4_value_class.descriptor, lua_gettop(L), &v);
                out_position->value[0] = v.x;
                out_position->value[1] = v.y;
                out_position->value[2] = v.z;
                out_position->value[3] = v.w;
                out_position->has_value = 1;
            }
        }
        // The first result, the entity, lies below the position. The two are handled separately,
        // so a handler may return either one alone.
        if (!lua_isnil(L, -2) && out_entity && lua_isnumber(L, -2)) {
            *out_entity = static_cast<EntityIndex>(lua_enum_number(L, -2, 0, kNoEntity - 1, kNoEntity));
        }
    }
    lua_settop(L, top);
    return true;
}

bool ScriptedBehaviour::kind_name(NameHandle** out) {
    lua_State* L = script_calling_state();
    const int top = push_field(L, kKindField);
    bool answer = false;
    // The caller's old handle is given up first, so out must already hold one that may be
    // released. Both branches below store a new one.
    name_release(*out);
    // The interning can still give null, for example when the field is a table; the default name
    // is then used and the method returns false.
    if (!lua_isnil(L, -1) && (*out = intern_value(L, -1))) {
        (*out)->length_word |= kNamePinnedFlag;
        answer = true;
    } else {
        *out = StringPool::instance().intern(kDefaultKindName);
    }
    lua_settop(L, top);
    return answer;
}

NameHandle* ScriptedBehaviour::label() {
    lua_State* L = script_calling_state();
    const int top = push_field(L, kLabelField);
    // The name is interned while the field is still on the stack, since its text belongs to Lua.
    // The result is null when the label is missing or is neither text nor a number.
    NameHandle* name = intern_value(L, -1);
    lua_settop(L, top);
    return name;
}

NameHandle* ScriptedBehaviour::name() {
    lua_State* L = script_calling_state();
    const int top = push_field(L, kNameField);
    // lua_isstring also accepts numbers, so a name of 12 is returned as the text 12.
    NameHandle* n = lua_isstring(L, -1) ? intern_value(L, -1) : nullptr;
    lua_settop(L, top);
    return n;
}

NameHandle* ScriptedBehaviour::type_name() { return StringPool::instance().intern(kTypeName); }
int32_t ScriptedBehaviour::global_setting() { return g_scripted_behaviour_setting; }
void ScriptedBehaviour::set_global_setting(int32_t value) { g_scripted_behaviour_setting = value; }

LuaBoundClass g_scripted_behaviour_class;

namespace {

// ScriptedBehaviour.init(table) -> the new behaviour bound to the table (flags stay 0 until
// reload_flags); the table itself is accepted wherever the behaviour is.
int behaviour_init(lua_State* L) {
    // The check comes before the allocation, because a script error raised later would leave the
    // block behind.
    luaL_checktype(L, 1, LUA_TTABLE);
    void* block = engine_heap().allocate(sizeof(ScriptedBehaviour), alignof(ScriptedBehaviour));
    if (!block) throw std::bad_alloc();
    auto* b = new (block) ScriptedBehaviour();
    // The reference is stored directly and not through bind, which would also load the flags.
    LuaBinding::store_ref(L, 1, &b->table_ref);
    // The table is the behaviour's script side: wherever a behaviour is expected, it stands for it.
    LuaBinding::bind_to_table(b, LuaStackRef{L, 1}, &g_scripted_behaviour_class.descriptor);
    LuaBinding::push_bound(b, L, &g_scripted_behaviour_class.descriptor);
    return 1;
}
ScriptedBehaviour* self(lua_State* L) {
    return static_cast<ScriptedBehaviour*>(LuaBinding::to_native(L, &g_scripted_behaviour_class.descriptor, 1, nullptr));
}
int behaviour_reload_flags(lua_State* L) {
    // When the argument converts to null, the call does nothing and raises no error of its own.
    if (ScriptedBehaviour* b = self(L)) b->reload_flags();
    return 0;
}
int behaviour_flags(lua_State* L) {
    ScriptedBehaviour* b = self(L);
    // A null behaviour reads as flags 0.
    lua_pushinteger(L, b ? b->flags : 0);
    return 1;
}

constexpr LuaMethod kBehaviourMethods[] = {{"init", behaviour_init}, {"reload_flags", behaviour_reload_flags}};
// The property has no setter, so a script changes the flags by editing the table's flags field and
// calling reload_flags.
constexpr LuaProperty kBehaviourProperties[] = {{"flags", behaviour_flags, nullptr}};
// There is no construct entry; scripts create a behaviour through init, which needs the table.
const LuaClassSpec kScriptedBehaviourSpec{.name = "ScriptedBehaviour",
                                          .bound = &g_scripted_behaviour_class,
                                          .base = &g_flagged_behaviour_class,
                                          .storage = kLuaStorageFrameworkRef,
                                          .alignment = 8,
                                          .bound_part_offset = lua_bound_part_offset<ScriptedBehaviour>(),
                                          .identity = LuaTypeIdentity::kFromInstance,
                                          .read_identity = lua_instance_identity<ScriptedBehaviour>,
                                          .methods = kBehaviourMethods,
                                          .properties = kBehaviourProperties};
LUA_REGISTER_CLASS(kScriptedBehaviourSpec);

}  // namespace
