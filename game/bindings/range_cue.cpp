// The range cue, its arming and its script class.
#include "game/bindings/range_cue.h"

#include "geometry/random.h"
#include "script/binding/hash.h"
#include "startup/name_constants.h"

// Keeps the state of one cue at a time and exposes it to Lua as the RangeCue class. Engine code
// calls arm, which finds a settings entry by the hash of a name, may draw a new value and stores a
// position; scripts then read the result through the properties and fields registered at the end.
// The global name is consulted only when a cue is constructed, so changing it later leaves
// existing cues alone. A name is pinned before a cue stores it, because cues hold no references.
NameHandle* g_range_cue_name = nullptr;
LuaBoundClass g_range_cue_class;

namespace {

// The default cue name, interned and pinned when the module starts (with the engine's other name
// constants), so that the first cue of a run makes no name that outlives the run unaccounted.
const PinnedName kDefaultCueName{"range_cue"};

// A cue keeps names without counting references, so every name it holds is made permanent.
NameHandle* pin(NameHandle* name) {
    // The flag shares a word with the length, hence the OR. Null passes through and pinning twice
    // changes nothing.
    if (name) name->length_word |= kNamePinnedFlag;
    return name;
}

bool usable(const NameHandle* name) { return name && name->length() != 0; }

}  // namespace

NameHandle* range_cue_default_name() { return kDefaultCueName.get(); }

// last_key starts at 0x80, so a first arm with key 3 draws a value, while one with key 0x80
// matches and leaves value at 0.
RangeCue::RangeCue()
    : state(0),
      value(0.0f),
      entry_name(usable(g_range_cue_name) ? pin(g_range_cue_name) : range_cue_default_name()),
      entry_flag(0),
      enabled(1),
      last_key(kNoKey),
      spare{kNoKey, kNoKey},
      first_position{0, 0, 0, 0},
      second_position{0, 0, 0, 0} {}

bool RangeCue::arm(const uint8_t* key, const Float4ValueA& position, int32_t& random_state, NameHandle* const* name,
                   NameRegistry& registry) {
    // A null pointer, a pointer to null and an empty name all select the default.
    NameHandle* chosen = name && usable(*name) ? *name : range_cue_default_name();
    const LookAtSettings* entry = registry.find_by_hash(static_cast<int32_t>(hash_name_lower32(chosen->c_str())));
    // Leaves before the first write, so the cue and the random state stay as they were. An entry
    // with a clear flag also gives false, but by then the cue is armed.
    if (!entry) return false;
    state = 1;
    // Arming again with the same key keeps the old value, even under another name, and takes no
    // step of the random state.
    if (*key != last_key) {
        last_key = *key;
        const float f = lcg31_unit_of(lcg31_advance(random_state));
        const float lo = entry_minimum(*entry);
        // Maps the draw linearly onto the range: f = 0.25 with a range of 2 to 6 gives 0.25 * 4 +
        // 2 = 3.
        value = f * (entry_maximum(*entry) - lo) + lo;
    }
    first_position = position;
    entry_name = pin(chosen);
    entry_flag = entry_flag_of(*entry) ? 1 : 0;
    return entry_flag != 0;
}

// States other than 1 and 2 give the zero vector.
Float4ValueA RangeCue::current_position() const {
    if (state == 1) return first_position;
    if (state == 2) return second_position;
    return Float4ValueA{0, 0, 0, 0};
}

namespace {

RangeCue* self(lua_State* L) { return lua_self<RangeCue>(L, g_range_cue_class); }

void init_default(uintptr_t, void* object) { new (object) RangeCue(); }

// entry_name: the name's text, nil when unset; assigning a string names it, nil unsets it.
int set_entry_name(lua_State* L, int arg, void* field) {
    NameHandle*& slot = *static_cast<NameHandle**>(field);
    if (lua_isnoneornil(L, arg)) {
        slot = nullptr;
        return 0;
    }
    size_t length = 0;
    // Raises a Lua error for anything but a string or number, before the slot is touched.
    const char* text = luaL_checklstring(L, arg, &length);
    NameHandle* name = StringPool::instance().intern(text, static_cast<uint32_t>(length));
    // The pool's reference becomes the permanent one.
    slot = pin(name);
    return 0;
}
int push_entry_name(lua_State* L, const void* field) {
    const NameHandle* name = *static_cast<NameHandle* const*>(field);
    if (!name) lua_pushnil(L);
    else lua_pushlstring(L, name->c_str(), name->length());
    return 1;
}

int get_position(lua_State* L) {
    const Float4ValueA p = self(L)->current_position();
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &p);
}
int get_armed(lua_State* L) {
    lua_pushboolean(L, self(L)->state != 0);
    return 1;
}
int get_enabled(lua_State* L) {
    lua_pushboolean(L, self(L)->enabled != 0);
    return 1;
}
int set_enabled(lua_State* L) {
    // Lua treats only nil and false as false, so assigning 0 enables the cue.
    self(L)->enabled = lua_toboolean(L, 2) ? 1 : 0;
    return 0;
}

void members(LuaClassBuilder& b) {
    b.add_value_field<g_float4_value_class>("first_position", offsetof(RangeCue, first_position))
        .add_value_field<g_float4_value_class>("second_position", offsetof(RangeCue, second_position))
        .add_member("entry_name", &RangeCue::entry_name, set_entry_name, push_entry_name);
}

const LuaProperty kProperties[] = {
    {"position", get_position, nullptr},
    {"armed", get_armed, nullptr},
    {"enabled", get_enabled, set_enabled},
};
// Both position fields and the position getter go through this class.
LuaBoundClass* const kPrerequisites[] = {&g_float4_value_class};

const LuaClassSpec kRangeCueSpec{.name = "RangeCue",
                                 .bound = &g_range_cue_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 16,
                                 .init_default = init_default,
                                 .value_size = sizeof(RangeCue),
                                 .properties = kProperties,
                                 .members = members,
                                 .prerequisites = kPrerequisites};
LUA_REGISTER_CLASS(kRangeCueSpec);

}  // namespace
