/*
 * Maps action ids to input codes, captures new codes from a device and exposes both to Lua. A map
 * entry holds a pair of slots, and a slot holds at most one code, made of an input index and a
 * direction bit. InputRebinder records the device's values when it is constructed; each poll()
 * compares the current values with them, notes a conflicting action and writes the code into the
 * map regardless. The Lua functions below wrap these operations, and an InputBinding works on the
 * map's own pair, so the map must outlive the bindings and rebinders that use it.
 */
#include "script/binding/modules/input_bindings.h"

#include <cmath>
#include <cstring>
#include <new>

#include "platform/input/input_script.h"
#include "script/binding/fatal_error.h"
#include "script/binding/script_record_array.h"

LuaBoundClass g_input_code_class;
LuaBoundClass g_input_code_list_class;
LuaBoundClass g_input_binding_slot_class;
LuaBoundClass g_input_binding_pair_class;
LuaBoundClass g_input_binding_class;
LuaBoundClass g_input_binding_map_class;
LuaBoundClass g_input_rebinder_class;
LuaBoundClass g_virtual_input_device_class;

// ---------------------------------------------------------------------------------------------
// Engine operations.

void InputBindingSlot::copy_from(const InputBindingSlot& other) {
    // Needed for correctness: the next line zeroes the count, so a slot copied onto itself would
    // lose its code.
    if (&other == this) return;
    codes.count = 0;
    // Clamped to the one code a slot has room for: a count of 3 copies 1, and -2 copies none.
    const int32_t n = other.codes.count < 0 ? 0 : (other.codes.count > 1 ? 1 : other.codes.count);
    std::memcpy(codes.elements, other.codes.elements, sizeof(InputCode) * static_cast<size_t>(n));
    // The capacity is set as well, so a target that was merely zeroed becomes a usable slot.
    codes.capacity = 1;
    codes.count = n;
}

// Compares whole codes, direction included: the two directions of one axis do not match each
// other.
bool InputBindingSlot::holds(InputCode c) const {
    for (int32_t i = 0; i < code_count(); ++i)
        if (code(i) == c) return true;
    return false;
}

InputBindingMap::InputBindingMap() {
    table.init(-1, 0, static_cast<int32_t>(sizeof(InputBindingEntry)));
    // The full limit is reserved at once and find_or_insert refuses entries beyond it, so the
    // table has no need to grow. Pointers returned by find() depend on their slots staying in
    // place.
    if (!table.reserve(kLimit)) throw std::bad_alloc();  // nothing else is held yet
}

InputBindingMap::~InputBindingMap() { table.release(); }

InputBindingPair* InputBindingMap::find(int32_t action_id) const {
    const int32_t i = table.find(action_id);
    // An index at or past the capacity means the action has no entry.
    return i < table.capacity() ? &reinterpret_cast<InputBindingEntry*>(table.slot(i))->pair : nullptr;
}

InputBindingPair* InputBindingMap::find_or_insert(int32_t action_id) {
    // A full map still returns the pair of an action it already holds; just new actions are
    // refused.
    if (table.count() >= kLimit && !find(action_id)) return nullptr;
    bool found = false;
    const int32_t i = table.find_or_insert(&action_id, &found);
    if (i < 0) return nullptr;  // the empty key is no action
    auto* e = reinterpret_cast<InputBindingEntry*>(table.slot(i));
    // A new slot has no usable contents yet, so the id is written and the pair initialised before
    // anyone reads it.
    if (!found) {
        e->action_id = action_id;
        e->pair.init();
    }
    return &e->pair;
}

// Replaces both slots, so an empty slot in the given pair empties the stored one. False means the
// action has no entry and none could be made.
bool InputBindingMap::set_binding(int32_t action_id, const InputBindingPair& pair) {
    InputBindingPair* p = find_or_insert(action_id);
    if (!p) return false;
    p->slots[0].copy_from(pair.slots[0]);
    p->slots[1].copy_from(pair.slots[1]);
    return true;
}

namespace {
float device_value(const InputDevice* d, int32_t i) {
    // A disabled device, or one without values, reads as zero, both for the baseline and in later
    // polls.
    return d->enabled && d->values ? d->values[i] : 0.0f;
}
}  // namespace

// Starts from raw memory and releases nothing, so release() must come before a second init().
void InputRebinder::init(InputDevice* d, InputBindingMap* m, int32_t action, int32_t slot_index) {
    baseline.init(-1);
    device = d;
    map = m;
    action_id = action;
    slot = slot_index;
    threshold = kThreshold;
    conflict = {{nullptr, nullptr}, -1, 0};
    // The caller takes the registry reference after init(); until then this marks that there is
    // nothing to drop.
    device_ref = LUA_NOREF;
    action_definition = g_action_registry.find_by_id(action);
    const int32_t n = d->input_count();
    // If there are no inputs or the reserve fails, the baseline stays empty, and poll() then
    // compares nothing and captures nothing.
    if (n > 0 && baseline.reserve(n)) {
        for (int32_t i = 0; i < n; ++i) baseline.push(device_value(d, i));
    }
}

// The device's registry reference is not dropped here, since that needs a Lua state;
// destruct_rebinder does it.
void InputRebinder::release() {
    baseline.release();
    name_release_and_clear(conflict.names.first);
    name_release_and_clear(conflict.names.second);
}

bool InputRebinder::poll(InputCode* captured, bool* stored) {
    *stored = true;
    // The names found by the previous poll are released first, so the conflict describes the
    // latest poll alone.
    name_release_and_clear(conflict.names.first);
    name_release_and_clear(conflict.names.second);
    conflict = {{nullptr, nullptr}, -1, 0};
    // The first input, in index order, that moved beyond the threshold.
    const int32_t n = device->input_count() < baseline.count ? device->input_count() : baseline.count;
    bool found = false;
    InputCode code = 0;
    // The bound is the smaller of the two counts, so each input compared has both a baseline and a
    // current value.
    for (int32_t i = 0; i < n && !found; ++i) {
        const float v = device_value(device, i);
        // Measuring from the baseline keeps an input that rests away from zero from being
        // captured. If the threshold were 0.5, a rest value of 0.9 read again as 0.9 would be
        // ignored, while 0.2 moving to -0.6 differs by 0.8 and is taken.
        if (std::fabs(v - baseline.as<float>(i)) > threshold) {
            // The direction is the sign of the current value, not of the movement: going from -1.0
            // to 0.2 gives a positive code.
            code = static_cast<InputCode>(i) | (v < 0.0f ? kInputCodeNegative : 0u);
            found = true;
        }
    }
    if (!found) return false;
    // Actions of the same context that already use the code; the last one found is reported.
    if (action_definition) {
        for (int32_t i = 0; i < g_action_registry.capacity; ++i) {
            if (g_action_registry.is_free(i)) continue;
            const ActionDefinition* d = g_action_registry.definition_at(i);
            // The action itself is skipped, so capturing a code it already uses is no conflict.
            if (d->context != action_definition->context || d->action_id == action_id) continue;
            const InputBindingPair* p = map->find(d->action_id);
            if (!p || !(p->slots[0].holds(code) || p->slots[1].holds(code))) continue;
            // An earlier match in this loop may have left names here; they are released before
            // being replaced.
            name_release_and_clear(conflict.names.first);
            name_release_and_clear(conflict.names.second);
            // The conflict takes its own references to the names, which release() or the next poll
            // gives back.
            conflict = {{name_add_ref(d->names.first), name_add_ref(d->names.second)}, d->action_id, 1};
        }
    }
    // The code is stored even when another action uses it.
    if (InputBindingPair* p = map->find_or_insert(action_id)) {
        InputBindingSlot one{};
        one.codes.init();
        one.codes.push_back(&code);
        // Just the chosen slot is replaced; the action's other slot keeps its code.
        p->slots[slot].copy_from(one);
    } else {
        *stored = false;
    }
    *captured = code;
    // True also when the map had no place for the action, so the caller has to look at *stored as
    // well.
    return true;
}

VirtualInputDevice::VirtualInputDevice(int32_t inputs) : InputDevice(inputs) {}
VirtualInputDevice::~VirtualInputDevice() = default;
void VirtualInputDevice::describe(InputDeviceId* out) const { *out = InputDeviceId::with_kind(kInputOther); }

// ---------------------------------------------------------------------------------------------
// Script classes.

namespace {

constexpr lua_Number kPositiveDirection = 1.0;
constexpr lua_Number kNegativeDirection = -1.0;

int push_code(lua_State* L, InputCode code) {
    return g_input_code_class.descriptor.push(L, &g_input_code_class.descriptor, &code);
}
InputCode check_code(lua_State* L, int arg) {
    InputCode code = 0;
    g_input_code_class.descriptor.to_native(L, &g_input_code_class.descriptor, arg, &code);
    return code;
}

// InputCode.
InputCode* code_self(lua_State* L) { return lua_self<InputCode>(L, g_input_code_class); }
int code_raw(lua_State* L) {
    lua_pushinteger(L, *code_self(L));
    return 1;
}
int code_get_index(lua_State* L) {
    lua_pushinteger(L, *code_self(L) & kInputCodeIndexMask);
    return 1;
}
// Replaces the whole code, so the direction goes back to positive. A script that wants a negative
// code sets the index first and the direction after it.
int code_set_index(lua_State* L) {
    InputCode* c = code_self(L);
    *c = static_cast<InputCode>(luaL_checkinteger(L, 2)) & kInputCodeIndexMask;
    return 0;
}
int code_get_direction(lua_State* L) {
    lua_pushnumber(L, (*code_self(L) & kInputCodeNegative) ? kNegativeDirection : kPositiveDirection);
    return 1;
}
int code_set_direction(lua_State* L) {
    InputCode* c = code_self(L);
    // Just the sign counts: 0 and 0.25 give the positive direction, -3 the negative one. The index
    // is kept.
    const lua_Number d = luaL_checknumber(L, 2);
    *c = (*c & kInputCodeIndexMask) | (d >= 0 ? 0u : kInputCodeNegative);  // NaN: negative
    return 0;
}

// The code list: a push or insert onto the full list is an error of the list itself (argument 1),
// raised after the code was read.
struct CodeListTraits : PositionArgumentErrors {
    using View = InputCodeList;
    using Element = InputCode;
    static constexpr const char* kName = "InputCodeList";
    static constexpr const char* kCountKey = "length";
    static constexpr const char* kTableKey = "to_table";
    static constexpr const char* kIterateKey = "items";
    static constexpr const char* kAppendKey = "push";
    static constexpr bool kTakesElementFirst = true;
    static LuaBoundClass& bound() { return g_input_code_list_class; }
    static int32_t count(const View& l) { return l.count; }
    static void push(lua_State* L, const View& l, int32_t i) {
        InputCode c;
        // The elements are addressed as bytes, four per code, and memcpy reads one without relying
        // on alignment or type.
        std::memcpy(&c, l.elements + i * 4, 4);
        push_code(L, c);
    }
    static Element take(lua_State* L, int arg) { return check_code(L, arg); }
    static void room(lua_State* L, const View& l, int) {
        // luaL_argerror does not return, so insert_value_at is not reached with a full list.
        if (l.count >= l.capacity) luaL_argerror(L, 1, "the code list is full");
    }
    static void insert(View& l, int32_t i, Element c) { l.insert_value_at(&c, i); }
    static void set(View& l, int32_t i, Element c) { l.set_at(i, &c); }
    // Codes are plain numbers with nothing to release, so resetting the count is enough.
    static void clear(View& l) { l.count = 0; }
};
using CodeScriptList = ScriptRecordArray<CodeListTraits>;

void construct_list(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<InputCodeList*>(object)->init();
}
void init_list(uintptr_t, void* object) { static_cast<InputCodeList*>(object)->init(); }

// Slots and pairs.
int slot_codes(lua_State* L) {
    auto* s = lua_self<InputBindingSlot>(L, g_input_binding_slot_class);
    return g_input_code_list_class.descriptor.push(L, &g_input_code_list_class.descriptor, &s->codes);
}
int push_slot(lua_State* L, const InputBindingSlot& s) {
    return g_input_binding_slot_class.descriptor.push(L, &g_input_binding_slot_class.descriptor, &s);
}
// The pair: two fixed slots, read as copies and written by copying the codes.
struct BindingPairTraits : PositionArgumentErrors {
    using View = InputBindingPair;
    using Element = const InputBindingSlot*;
    static constexpr const char* kName = "InputBindingPair";
    static constexpr const char* kCountKey = "length";
    static constexpr const char* kTableKey = "to_table";
    static constexpr const char* kIterateKey = "items";
    static LuaBoundClass& bound() { return g_input_binding_pair_class; }
    // The length is fixed, so the traits offer no insert or clear, and scripts get the fixed set
    // of sequence methods.
    static int32_t count(const View&) { return 2; }
    static void push(lua_State* L, const View& p, int32_t i) { push_slot(L, p.slots[i]); }
    static Element take(lua_State* L, int arg) {
        return static_cast<const InputBindingSlot*>(
            LuaBinding::to_native(L, &g_input_binding_slot_class.descriptor, arg, nullptr));
    }
    // Copies the code into the pair; the pair does not keep the script's slot.
    static void set(View& p, int32_t i, Element from) { p.slots[i].copy_from(*from); }
};
using BindingPairScriptArray = ScriptRecordArray<BindingPairTraits>;

void construct_pair(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<InputBindingPair*>(object)->init();
}
void init_pair(uintptr_t, void* object) { static_cast<InputBindingPair*>(object)->init(); }

// A binding: the map's own pair, by reference.
int binding_pair(lua_State* L) {
    // The native object behind an InputBinding is the pair itself, so the same pointer serves both
    // script classes.
    auto* p = lua_self<InputBindingPair>(L, g_input_binding_class);
    return g_input_binding_pair_class.descriptor.push(L, &g_input_binding_pair_class.descriptor, p);
}
int binding_clear(lua_State* L) {
    auto* p = lua_self<InputBindingPair>(L, g_input_binding_class);
    // Emptied in place: the action keeps its entry in the map, so clearing does not free a place
    // under the limit.
    p->slots[0].codes.count = 0;
    p->slots[1].codes.count = 0;
    return 0;
}

int map_binding(lua_State* L) {
    auto* m = lua_self<InputBindingMap>(L, g_input_binding_map_class);
    const int32_t action = lua_check_int32(L, 2);
    // A plain lookup that creates no entry: for an action that was never bound, the pointer passed
    // on is null.
    return LuaBinding::push_object(L, &g_input_binding_class.descriptor, m->find(action));
}

// The rebinder.
void construct_rebinder(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    // The arguments from first on are the device, the map, the action id and the slot. They are
    // checked before init(), because a Lua error leaves the function at once and would abandon a
    // baseline already allocated.
    auto* device = static_cast<InputDevice*>(LuaBinding::to_native(L, &g_input_device_class.descriptor, first, nullptr));
    auto* map = static_cast<InputBindingMap*>(LuaBinding::to_native(L, &g_input_binding_map_class.descriptor, first + 1, nullptr));
    const int32_t action = lua_check_int32(L, first + 2);
    // The input-action context reads the bindings of ids 0 to 255 only: a binding stored under any
    // other id would never be read and would take one of the map's fixed places.
    if (action < 0 || action > InputBindingMap::kLastActionId)
        luaL_argerror(L, first + 2, "InputRebinder: action id outside 0..255, the ids the input-action context reads");
    const lua_Integer slot = luaL_checkinteger(L, first + 3);
    if (slot < 1 || slot > 2) luaL_argerror(L, first + 3, "slot must be 1 or 2");
    auto* r = static_cast<InputRebinder*>(object);
    // Scripts count slots from 1, so slot 2 becomes index 1.
    r->init(device, map, action, static_cast<int32_t>(slot - 1));
    // The rebinder keeps a raw device pointer, so a registry reference keeps the script's device
    // from being collected meanwhile. This must follow init(), which resets device_ref.
    lua_pushvalue(L, first);
    r->device_ref = luaL_ref(L, LUA_REGISTRYINDEX);
}
void destruct_rebinder(LuaClassDescriptor*, void* object) {
    auto* r = static_cast<InputRebinder*>(object);
    r->release();
    // The reference can be dropped only while there is a Lua state; without one this step is
    // skipped.
    if (script_calling_state() && r->device_ref != LUA_NOREF) luaL_unref(script_calling_state(), LUA_REGISTRYINDEX, r->device_ref);
    // Marks the reference as gone, so it cannot be dropped twice.
    r->device_ref = LUA_NOREF;
}
// Returns three values: whether a code was captured, the id of a conflicting action or nil, and a
// slot with the code. With no capture they are false, nil and nil.
int rebinder_poll(lua_State* L) {
    auto* r = lua_self<InputRebinder>(L, g_input_rebinder_class);
    InputCode code = 0;
    bool stored = true;
    const bool captured_any = r->poll(&code, &stored);
    // Tested before the capture result, since poll() returns true even when the code found no
    // place in the map.
    if (!stored)
        luaL_error(L, "InputRebinder:poll: the binding map holds at most %d actions and has no place for action %d",
                   static_cast<int>(InputBindingMap::kLimit), static_cast<int>(r->action_id));
    if (!captured_any) {
        lua_pushboolean(L, 0);
        lua_pushnil(L);
        lua_pushnil(L);
        return 3;
    }
    lua_pushboolean(L, 1);
    if (r->conflict.present) lua_pushinteger(L, r->conflict.action_id);
    else lua_pushnil(L);
    // A fresh slot is built for the script, so changing it later does not touch the binding just
    // stored.
    InputBindingSlot captured{};
    captured.codes.init();
    captured.codes.push_back(&code);
    push_slot(L, captured);
    return 3;
}
int push_optional_name(lua_State* L, const NameHandle* n) {
    // The length is passed along, so a name containing a zero byte is not cut short.
    if (n) lua_pushlstring(L, n->c_str(), n->length());
    else lua_pushnil(L);
    return 1;
}
int rebinder_conflict_name(lua_State* L) {
    return push_optional_name(L, lua_self<InputRebinder>(L, g_input_rebinder_class)->conflict.names.first);
}
int rebinder_conflict_group(lua_State* L) {
    return push_optional_name(L, lua_self<InputRebinder>(L, g_input_rebinder_class)->conflict.names.second);
}

// The virtual device.
void construct_virtual_device(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    const lua_Integer n = luaL_checkinteger(L, first);
    // Checked before the placement new, so an error leaves no half-built device behind.
    if (n < 1 || n > 4096) luaL_argerror(L, first, "input count outside 1..4096");
    new (object) VirtualInputDevice(static_cast<int32_t>(n));
}
// Runs the destructor in place and frees no memory itself.
void destruct_virtual_device(LuaClassDescriptor*, void* object) { static_cast<VirtualInputDevice*>(object)->~VirtualInputDevice(); }
int virtual_device_set(lua_State* L) {
    auto* d = lua_self<VirtualInputDevice>(L, g_virtual_input_device_class);
    int32_t input = 0;
    g_key_code_enum.descriptor.to_native(L, &g_key_code_enum.descriptor, 2, &input);
    // The key code enum is not tied to this device's size, so the index is checked against its own
    // input count before the write.
    if (input < 0 || input >= d->input_count()) luaL_argerror(L, 2, "the device has no such input");
    d->values[input] = static_cast<float>(luaL_checknumber(L, 3));
    return 0;
}

const LuaProperty kCodeProperties[] = {{"raw", code_raw, nullptr},
                                       {"index", code_get_index, code_set_index},
                                       {"direction", code_get_direction, code_set_direction}};
// The same two numbers that the direction property returns, so scripts can compare against them.
const LuaConstant kCodeConstants[] = {{"POSITIVE", 1}, {"NEGATIVE", -1}};
const LuaClassSpec kCodeSpec{.name = "InputCode", .bound = &g_input_code_class, .alignment = 4,
                             .to_native = lua_value_to_native<InputCode>, .push = lua_value_push<InputCode>,
                             .value_size = 4, .trivial = true, .properties = kCodeProperties,
                             .constants = kCodeConstants};

LuaBoundClass* const kListPrerequisites[] = {&g_input_code_class};
const LuaClassSpec kListSpec{.name = "InputCodeList", .bound = &g_input_code_list_class, .alignment = 16,
                             .size_of = lua_size_of<InputCodeList>, .to_native = lua_value_to_native<InputCodeList>,
                             .push = lua_value_push<InputCodeList>, .construct = construct_list,
                             .init_default = init_list, .value_size = static_cast<int32_t>(sizeof(InputCodeList)),
                             .trivial = true, .shared = true, .methods = CodeScriptList::kSequenceMethods,
                             .properties = CodeScriptList::kProperties, .prerequisites = kListPrerequisites};

const LuaProperty kSlotProperties[] = {{"codes", slot_codes, nullptr}};
LuaBoundClass* const kSlotPrerequisites[] = {&g_input_code_list_class};
const LuaClassSpec kSlotSpec{.name = "InputBindingSlot", .bound = &g_input_binding_slot_class, .alignment = 16,
                             .to_native = lua_value_to_native<InputBindingSlot>, .push = lua_value_push<InputBindingSlot>,
                             .value_size = static_cast<int32_t>(sizeof(InputBindingSlot)), .trivial = true,
                             .properties = kSlotProperties, .prerequisites = kSlotPrerequisites};

LuaBoundClass* const kPairPrerequisites[] = {&g_input_binding_slot_class};
const LuaClassSpec kPairSpec{.name = "InputBindingPair", .bound = &g_input_binding_pair_class, .alignment = 16,
                             .size_of = lua_size_of<InputBindingPair>, .construct = construct_pair,
                             .init_default = init_pair, .trivial = true, .shared = true,
                             .methods = BindingPairScriptArray::kFixedSequenceMethods,
                             .properties = BindingPairScriptArray::kProperties, .prerequisites = kPairPrerequisites};

const LuaMethod kBindingMethods[] = {{"clear", binding_clear}};
const LuaProperty kBindingProperties[] = {{"pair", binding_pair, nullptr}};
LuaBoundClass* const kBindingPrerequisites[] = {&g_input_binding_pair_class};
const LuaClassSpec kBindingSpec{.name = "InputBinding", .bound = &g_input_binding_class, .alignment = 4,
                                .methods = kBindingMethods, .properties = kBindingProperties,
                                .prerequisites = kBindingPrerequisites};

const LuaMethod kMapMethods[] = {{"binding", map_binding}};
LuaBoundClass* const kMapPrerequisites[] = {&g_input_binding_class};
// There is no construct function: scripts are handed an existing map rather than making one.
const LuaClassSpec kMapSpec{.name = "InputBindingMap", .bound = &g_input_binding_map_class, .alignment = 4,
                            .methods = kMapMethods, .prerequisites = kMapPrerequisites};

const LuaMethod kVirtualMethods[] = {{"set", virtual_device_set}};
LuaBoundClass* const kVirtualPrerequisites[] = {&g_key_code_enum};
// The base class lets a virtual device be passed where an input device is expected, such as to
// InputRebinder, so scripts can drive a capture without hardware.
const LuaClassSpec kVirtualSpec{.name = "VirtualInputDevice", .bound = &g_virtual_input_device_class,
                                .base = &g_input_device_class, .size_of = lua_size_of<VirtualInputDevice>,
                                .construct = construct_virtual_device, .ctor_arg_count = 1,
                                .destruct = destruct_virtual_device, .methods = kVirtualMethods,
                                .prerequisites = kVirtualPrerequisites};

const LuaMethod kRebinderMethods[] = {{"poll", rebinder_poll}};
const LuaProperty kRebinderProperties[] = {{"conflict_name", rebinder_conflict_name, nullptr},
                                           {"conflict_group", rebinder_conflict_group, nullptr}};
// The classes the constructor reads its arguments as, and the slot class that poll() pushes.
LuaBoundClass* const kRebinderPrerequisites[] = {&g_input_device_class, &g_input_binding_map_class,
                                                 &g_input_binding_slot_class};
const LuaClassSpec kRebinderSpec{.name = "InputRebinder", .bound = &g_input_rebinder_class, .alignment = 4,
                                 .size_of = lua_size_of<InputRebinder>, .construct = construct_rebinder,
                                 .ctor_arg_count = 4, .destruct = destruct_rebinder, .methods = kRebinderMethods,
                                 .properties = kRebinderProperties, .prerequisites = kRebinderPrerequisites};

// The order follows the prerequisites: a class defined here is registered after those it depends
// on, from the code up to the map and the rebinder.
LUA_REGISTER_CLASS(kCodeSpec);
LUA_REGISTER_CLASS(kListSpec);
LUA_REGISTER_CLASS(kSlotSpec);
LUA_REGISTER_CLASS(kPairSpec);
LUA_REGISTER_CLASS(kBindingSpec);
LUA_REGISTER_CLASS(kMapSpec);
LUA_REGISTER_CLASS(kVirtualSpec);
LUA_REGISTER_CLASS(kRebinderSpec);

}  // namespace
