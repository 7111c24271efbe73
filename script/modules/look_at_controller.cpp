/*
 * Stores look-at settings by name and steers a rig's look target with smoothing that depends on
 * distance. A fixed hash table finds settings by the name's hash and keeps them in place; each
 * definition also enters the name in a compact string table. The controller owns a block of
 * memory, a node pool over it and a rig parameter set built with that pool, set up in this order
 * and torn down in reverse. An accepted target update moves the smoothed target, whose address the
 * rig's node type was given. The rest binds these types to Lua.
 */
#include "script/modules/look_at_controller.h"

#include <cmath>
#include <cstring>
#include <new>

#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/heap.h"
#include "script/binding/int_hash_map.h"
#include "script/binding/lua_class.h"
#include "script/binding/vector_math.h"
#include "script/binding/engine_services.h"

// Runs on raw storage too (construct_settings), so it cannot read or release anything already
// there. What is not set below is zero.
void LookAtSettings::reset() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    tune_a[4] = -65.0f;
    tune_a[5] = 70.0f;
    tune_a[6] = 0.5f;
    motion_a = motion_b = LookAtMotion{300.0f, 400.0f, 400.0f, 0.99f};
}

// ---- String table ----
void StringTable::init() {
    capacity = kCapacity;
    count = 0;
    // Text starts behind 24 leading bytes and two arrays that take 6 bytes per entry, a 32-bit
    // hash and a 16-bit offset.
    next_free = static_cast<uint16_t>(24 + 6 * kCapacity);
    std::memset(pad, 0, sizeof pad);
    total_size = kSize;
}

StringTable* StringTable::create() {
    auto* t = static_cast<StringTable*>(engine_heap().allocate(kSize, 16));
    std::memset(t, 0, kSize);
    t->init();
    return t;
}

// Returns the entry's index, or -1 when entries or bytes run out. A match is decided by the hash
// alone; the text is not compared.
int32_t StringTable::intern(const char* text) {
    const uint32_t h = hash_name32(text);
    for (int32_t i = 0; i < count; ++i)
        if (hashes()[i] == h) return i;
    const size_t length = std::strlen(text) + 1;
    // The length includes the terminator. Both limits are tested before the first write, so a
    // refused name leaves the table unchanged. With next_free at 1000, "head" takes 5 bytes and
    // needs a total_size of at least 1005.
    if (count >= capacity || next_free + length > static_cast<size_t>(total_size)) return -1;
    hashes()[count] = h;
    offsets()[count] = next_free;
    std::memcpy(reinterpret_cast<unsigned char*>(this) + next_free, text, length);
    next_free = static_cast<uint16_t>(next_free + length);
    return count++;
}

StringTable* look_at_name_table() {
    static StringTable* table = StringTable::create();
    return table;
}

// ---- Registry ----
LookAtSettingsRegistry::LookAtSettingsRegistry() {
    identity = reinterpret_cast<uintptr_t>(&g_look_at_settings_registry_class);
    empty_key = -1;
    capacity = kCapacity;
    limit = kLimit;
    count = 0;
    grow_step = 0;
    entry_size = sizeof(Entry);
    clear();
}

// Marks slots empty by key and leaves the old settings in them; define resets a slot before
// handing it out.
void LookAtSettingsRegistry::clear() {
    for (Entry& e : entries) e.key = empty_key;
    count = 0;
}

// Linear probing: starts at the hashed slot and walks on, wrapping at the end (with capacity 8 and
// start 7: 7, 0, 1). An empty slot ends the search early, which works because clear empties all
// slots at once; removing a single entry would cut the probe chains that run through it.
LookAtSettings* LookAtSettingsRegistry::find_by_hash(int32_t hash) {
    if (capacity <= 0) return nullptr;
    int32_t i = static_cast<int32_t>(int_hash_start(hash) % static_cast<uint32_t>(capacity));
    for (int32_t n = 0; n < capacity; ++n) {
        if (entries[i].key == hash) return &entries[i].settings;
        if (entries[i].key == empty_key) return nullptr;
        i = i + 1 == capacity ? 0 : i + 1;
    }
    return nullptr;
}

LookAtSettings* LookAtSettingsRegistry::find_by_name(const char* text) {
    return find_by_hash(static_cast<int32_t>(hash_name_lower32(text)));
}

// Defining a known name again resets its settings to the defaults and reuses the slot, even when
// the registry is full. The string table's result is ignored, so a full string table does not stop
// a definition.
LookAtSettings* LookAtSettingsRegistry::define(const char* name) {
    look_at_name_table()->intern(name);
    const int32_t hash = static_cast<int32_t>(hash_name_lower32(name));
    LookAtSettings* s = find_by_hash(hash);
    if (!s) {
        // The probe loop below has no bound of its own. It ends because a count below limit leaves
        // an empty slot, provided limit is not above capacity.
        if (count >= limit || capacity <= 0) return nullptr;
        int32_t i = static_cast<int32_t>(int_hash_start(hash) % static_cast<uint32_t>(capacity));
        while (entries[i].key != empty_key) i = i + 1 == capacity ? 0 : i + 1;
        entries[i].key = hash;
        ++count;
        s = &entries[i].settings;
    }
    // Comes first, as it would wipe the name and hash set next.
    s->reset();
    s->name = StringPool::instance().intern(name);
    s->name_hash = hash;
    return s;
}

// ---- Controller ----
const char* const kLookAtNodeBlockName = "look_at_target_node_block";

// Copies whole characters until either limit is met, and terminates the result. With capacity 4,
// "aéé" (1 + 2 + 2 bytes) gives "aé": the second é would bring the text to 5 bytes, over the 3
// available. Null text gives an empty string.
void copy_utf8_bounded(char* out, size_t capacity, size_t max_chars, const char* text) {
    if (capacity == 0) return;
    size_t bytes = 0, chars = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (p[bytes] && chars < max_chars) {
        // A character is its first byte plus the following bytes of the form 10xxxxxx. Starting at
        // 1 makes even a stray one of these advance the loop.
        size_t n = 1;
        while (p[bytes + n] && (p[bytes + n] & 0xC0) == 0x80) ++n;
        if (bytes + n > capacity - 1) break;  // the character does not fit whole
        bytes += n;
        ++chars;
    }
    std::memcpy(out, p, bytes);
    out[bytes] = 0;
}

namespace {
uint64_t g_look_at_stamp = 0;
}  // namespace

// r may be null, as for controllers made by scripts. The node type receives the addresses of
// node_pool and smoothed_target, so the controller must stay where it was built.
LookAtController::LookAtController(LookAtRig* r) : rig(r) {
    settings.reset();
    stamp = g_look_at_stamp;
    node_block.one = 1;
    node_block.block = static_cast<unsigned char*>(engine_heap().allocate(2160, 16));
    if (node_block.block) std::memset(node_block.block, 0, 8);
    node_block.capacity = 2160;
    node_block.flag = 1;
    copy_utf8_bounded(node_block.name, sizeof node_block.name, 64, kLookAtNodeBlockName);
    node_pool.init_over(node_block.block, node_block.block ? 2160 : 0);
    // The rig-node type that reads the smoothed target: the cone-weight driver.
    static_assert(offsetof(LookTarget, position) == 0);
    if (!g_rig_param_set_hooks.create) {
        engine_report_missing_operation("rig parameter sets", "LookAtController");
    } else {
        NameHandle* name = StringPool::instance().intern(kConeWeightTypeName);
        const RigNodeRegistration type{name, cone_weight_node_type(&node_pool, &smoothed_target)};
        params = g_rig_param_set_hooks.create(kLookAtParamSizes, &type, 1);
        name_release(name);
    }
    if (rig) rig->param_set = params;
}

LookAtController::~LookAtController() {
    // The set gives its nodes back to the pool first; the pool's storage is the node block.
    if (params && g_rig_param_set_hooks.destroy) g_rig_param_set_hooks.destroy(params);
    // The rig may hold another set by now, so the pointer is cleared only if it is still this
    // controller's. A rig that was given has to outlive the controller.
    if (rig && rig->param_set == params) rig->param_set = nullptr;
    node_pool.release();
    if (node_block.block) engine_heap().free(node_block.block);
}

// Ignores an invalid target or a missing rig altogether. Otherwise the raw target and mode are
// recorded in every case, while the smoothed target moves if the rig has target_accepted set or
// this target is far enough away.
void LookAtController::update_target(const LookTarget& t, const Override* o, int32_t mode) {
    if (!t.valid || !rig) return;
    const float* a = t.position;
    const float* l = rig->look_point;
    const float g = (l[0] - a[0]) * (l[0] - a[0]) + (l[1] - a[1]) * (l[1] - a[1]) + (l[2] - a[2]) * (l[2] - a[2]);
    float f = 1.0f;
    // f is the cosine between the matrix's third axis (if of unit length) and the direction to the
    // target, 0 for anything sideways or behind. It stays 1 with no matrix or with the target at
    // the matrix origin.
    if (const float* m = rig->aim_matrix.result) {
        const float d[3] = {a[0] - m[12], a[1] - m[13], a[2] - m[14]};
        const float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        if (d2 > 0.0f) {
            const float r = 1.0f / std::sqrt(d2);
            f = clamp_range((m[8] * d[0] + m[9] * d[1] + m[10] * d[2]) * r, 0.0f, 1.0f);
        }
    }
    // g is a squared distance, so far_threshold is in squared units too. Off to the side the
    // threshold shrinks: with far_threshold 4, g = 3 is no move straight ahead but is one at 60
    // degrees, where f = 0.5 gives 2.
    const bool moved = g > f * far_threshold;
    if (moved && !rig->hold) rig->follow_blend = 0.01f;
    // 1 - g / (g + 1) equals 1 / (g + 1): 1 at no distance, 0.5 at g = 1, 0.25 at g = 3, then
    // clamped. Far targets are therefore approached in smaller fractions.
    if (!rig->hold) rig->target_smoothing = clamp_range(1.0f - g / (g + 1.0f), kLookSmoothingMin, kLookSmoothingMax);
    if (rig->target_accepted || moved) {
        const float k = o && o->set ? o->value : rig->target_smoothing;
        // Worked out before look_point changes, since l points into it. The look point then takes
        // the previous smoothed target, or zero if there is none. With target 8, k fixed at 0.5
        // and a look point of 0, three accepted calls from a fresh start give smoothed values 4, 4
        // and 6.
        float next[4];
        for (int c = 0; c < 4; ++c) next[c] = l[c] + (a[c] - l[c]) * k;
        if (smoothed_target.valid)
            std::memcpy(rig->look_point, smoothed_target.position, 16);
        else
            std::memset(rig->look_point, 0, 16);
        std::memcpy(smoothed_target.position, next, 16);
        smoothed_target.valid = 1;
    }
    std::memcpy(raw_target.position, a, 16);
    raw_target.valid = 1;
    rig->target_mode = mode;
}

// The settings are taken over even when update_target ignores the target.
void LookAtController::set_target_and_settings(const LookAtSettings& s, const LookTarget& target) {
    update_target(target, nullptr, 0);
    std::memcpy(static_cast<void*>(&settings), &s, sizeof settings);
}

// ---- Script classes ----
LuaBoundClass g_look_at_settings_class;
LuaBoundClass g_look_at_motion_class;
LuaBoundClass g_look_at_settings_registry_class;
LuaBoundClass g_look_at_controller_class;
LuaBoundClass g_look_at_style_class;
LuaBoundClass g_look_at_option_class;
LuaBoundClass g_look_at_option_ex_class;

const char* const kLookAtOptionNames[3] = {"option_0", "option_1", "option_2"};
const char* const kLookAtOptionExNames[4] = {"option_0", "option_1", "option_2", "option_3"};

namespace {
// Entries 0-21 name tune_a, 22-38 tune_b and 39-42 tune_c, the split that settings_members uses:
// 22 + 17 + 4 = 43.
const char* const kTuneNames[43] = {"tune_01","tune_02","tune_03","tune_04","tune_05","tune_06","tune_07","tune_08","tune_09","tune_10","tune_11","tune_12","tune_13","tune_14","tune_15","tune_16","tune_17","tune_18","tune_19","tune_20","tune_21","tune_22","tune_23","tune_24","tune_25","tune_26","tune_27","tune_28","tune_29","tune_30","tune_31","tune_32","tune_33","tune_34","tune_35","tune_36","tune_37","tune_38","tune_39","tune_40","tune_41","tune_42","tune_43"};

void settings_members(LuaClassBuilder& b) {
    b.add_bool_field("flag_a", offsetof(LookAtSettings, flag_a));
    for (int i = 0; i < 22; ++i) b.add_float_field(kTuneNames[i], static_cast<int32_t>(offsetof(LookAtSettings, tune_a) + 4 * i));
    b.add_value_field<g_look_at_motion_class>("motion_a", offsetof(LookAtSettings, motion_a));
    b.add_value_field<g_look_at_motion_class>("motion_b", offsetof(LookAtSettings, motion_b));
    for (int i = 0; i < 17; ++i) b.add_float_field(kTuneNames[22 + i], static_cast<int32_t>(offsetof(LookAtSettings, tune_b) + 4 * i));
    b.add_value_field<g_look_at_style_class>("style", offsetof(LookAtSettings, style));
    for (int i = 0; i < 4; ++i) b.add_float_field(kTuneNames[39 + i], static_cast<int32_t>(offsetof(LookAtSettings, tune_c) + 4 * i));
    b.add_bool_field("flag_b", offsetof(LookAtSettings, flag_b));
}
int push_settings(lua_State* L, const LookAtSettings* s) {
    return g_look_at_settings_class.descriptor.push(L, &g_look_at_settings_class.descriptor, s);
}
int settings_clone(lua_State* L) { return push_settings(L, lua_self<LookAtSettings>(L, g_look_at_settings_class)); }
void construct_settings(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { static_cast<LookAtSettings*>(object)->reset(); }
void motion_members(LuaClassBuilder& b) {
    b.add_float_field("m0", 0).add_float_field("m1", 4).add_float_field("m2", 8).add_float_field("m3", 12);
}

LookAtSettingsRegistry* registry_self(lua_State* L) { return lua_self<LookAtSettingsRegistry>(L, g_look_at_settings_registry_class); }
int registry_clear(lua_State* L) {
    registry_self(L)->clear();
    return 0;
}
int registry_define(lua_State* L) {
    LookAtSettingsRegistry* r = registry_self(L);
    const char* name = luaL_checkstring(L, 2);
    LookAtSettings* s = r->define(name);
    if (!s) return luaL_error(L, "LookAtSettingsRegistry holds at most %d names", LookAtSettingsRegistry::kLimit);
    return push_settings(L, s);
}
int registry_get(lua_State* L) {
    LookAtSettingsRegistry* r = registry_self(L);
    return push_settings(L, r->find_by_name(luaL_checkstring(L, 2)));
}
void construct_registry(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) LookAtSettingsRegistry(); }
// Zero capacity and limit make later lookups return null and later definitions fail.
void destruct_registry(LuaClassDescriptor*, void* object) {
    auto* r = static_cast<LookAtSettingsRegistry*>(object);
    r->clear();
    r->capacity = r->limit = 0;
}
void construct_controller(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) LookAtController(nullptr); }

const LuaEnumValue kOptionValues[] = {{"option_0", 0}, {"option_1", 1}, {"option_2", 2}};
const LuaEnumValue kOptionExValues[] = {{"option_0", 0}, {"option_1", 1}, {"option_2", 2}, {"option_3", 3}};
const LuaEnumValue kStyleValues[] = {{"style_0", 0}, {"style_1", 1}, {"style_2", 2}, {"style_3", 3},
                                     {"style_4", 4}, {"style_5", 5}, {"style_6", 6}};
const LuaMethod kSettingsMethods[] = {{"clone", settings_clone}};
// The two calls that change the registry are wrapped in lua_writes; get is not.
const LuaMethod kRegistryMethods[] = {{"clear", lua_writes<registry_clear>}, {"define", lua_writes<registry_define>},
                                      {"get", registry_get}};
LuaBoundClass* const kSettingsPrerequisites[] = {&g_look_at_motion_class, &g_look_at_style_class};
LuaBoundClass* const kRegistryPrerequisites[] = {&g_look_at_settings_class};

const LuaClassSpec kOptionSpec{.name = "LookAtOption", .bound = &g_look_at_option_class, .storage = kLuaStorageEnum, .alignment = 1,
                               .enum_values = kOptionValues, .enum_default = &kOptionValues[0]};
const LuaClassSpec kOptionExSpec{.name = "LookAtOptionEx", .bound = &g_look_at_option_ex_class, .storage = kLuaStorageEnum,
                                 .alignment = 1, .enum_values = kOptionExValues, .enum_default = &kOptionExValues[0]};
// The destruct hook matters here: the destructor gives back the parameter set and the node block.
const LuaClassSpec kControllerSpec{.name = "LookAtController",
                                   .bound = &g_look_at_controller_class,
                                   .storage = kLuaStorageObject,
                                   .alignment = 16,
                                   .size_of = lua_size_of<LookAtController>,
                                   .construct = construct_controller,
                                   .destruct = lua_destruct<LookAtController>};
const LuaClassSpec kStyleSpec{.name = "LookAtStyle", .bound = &g_look_at_style_class, .storage = kLuaStorageEnum, .alignment = 4,
                              .enum_values = kStyleValues, .enum_default = &kStyleValues[0]};
const LuaClassSpec kSettingsSpec{.name = "LookAtSettings",
                                 .bound = &g_look_at_settings_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 8,
                                 .size_of = lua_size_of<LookAtSettings>,
                                 .to_native = lua_value_to_native<LookAtSettings>,
                                 .push = lua_value_push<LookAtSettings>,
                                 .construct = construct_settings,
                                 .trivial = true,
                                 .methods = kSettingsMethods,
                                 .members = settings_members,
                                 .prerequisites = kSettingsPrerequisites};
const LuaClassSpec kMotionSpec{.name = "LookAtMotion",
                               .bound = &g_look_at_motion_class,
                               .storage = kLuaStorageObject,
                               .alignment = 4,
                               .size_of = lua_size_of<LookAtMotion>,
                               .to_native = lua_value_to_native<LookAtMotion>,
                               .push = lua_value_push<LookAtMotion>,
                               .construct = lua_construct_default<LookAtMotion>,
                               .trivial = true,
                               .members = motion_members};
const LuaClassSpec kRegistrySpec{.name = "LookAtSettingsRegistry",
                                 .bound = &g_look_at_settings_registry_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 8,
                                 .size_of = lua_size_of<LookAtSettingsRegistry>,
                                 .construct = construct_registry,
                                 .destruct = destruct_registry,
                                 .methods = kRegistryMethods,
                                 .prerequisites = kRegistryPrerequisites};
// This is not dependency order, as LookAtSettings comes before LookAtMotion; the prerequisites
// lists name what a class needs.
LUA_REGISTER_CLASS(kOptionSpec);
LUA_REGISTER_CLASS(kOptionExSpec);
LUA_REGISTER_CLASS(kControllerSpec);
LUA_REGISTER_CLASS(kStyleSpec);
LUA_REGISTER_CLASS(kSettingsSpec);
LUA_REGISTER_CLASS(kMotionSpec);
LUA_REGISTER_CLASS(kRegistrySpec);
}  // namespace
