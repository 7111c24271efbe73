// Script classes of the clip pose module: the key-joint feature record `CharacterPose` (a plain
// value), the database `ClipPoseDatabase` (an owned object) with its add and query methods, the
// planar pair `PlanarVec` and the record `NamedEntryRecord`. Refused adds (a full database, a clip
// the table lacks, a clip list shorter than its record list) are script errors raised before
// anything is written.
#include <cstring>
#include <new>
#include <vector>

#include "anim/clips/clip_pose_database.h"
#include "anim/clips/clip_pose_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"
#include "script/modules/clip_player.h"

// Lets scripts fill and query the pose database and handle its small value records. Each bound
// function reads its arguments by stack position, converts them to native pointers, floats or
// interned names, makes one call on the native object, and either pushes the result or raises a
// script error for a refused add. The spec tables tie these functions to the class objects defined
// here, whose descriptors are also what the functions use to recognise arguments and push values.
// Lists and names are gathered in full before the database is called, so a bad argument stops a
// call while the database is still unchanged.
LuaBoundClass g_clip_pose_database_class;
LuaBoundClass g_character_pose_class;
LuaBoundClass g_planar_vec_class;
LuaBoundClass g_named_entry_record_class;
extern LuaBoundClass g_pose_class;

namespace {

ClipPoseDatabase* self(lua_State* L) { return lua_self<ClipPoseDatabase>(L, g_clip_pose_database_class); }
const ClipTable* table_arg(lua_State* L, int arg) {
    return static_cast<const ClipTable*>(LuaBinding::to_native(L, &g_clip_table_class.descriptor, arg, nullptr));
}
const Pose* pose_arg(lua_State* L, int arg) {
    return static_cast<const Pose*>(LuaBinding::to_native(L, &g_pose_class.descriptor, arg, nullptr));
}
// luaL_checknumber also accepts a string that reads as a number, and raises an argument error for
// anything else. The value is then narrowed to float.
float number_arg(lua_State* L, int arg) { return static_cast<float>(luaL_checknumber(L, arg)); }

// Owns one interned name for the length of a call.
struct NameArgRef {
    // Keep this type to plain locals: a copy would hold the same pointer, and both destructors
    // would release the one name.
    NameHandle* name = nullptr;
    NameArgRef(lua_State* L, int arg) { LuaBinding::read_name_arg(L, arg, &name); }
    ~NameArgRef() { name_release(name); }
};

// For a refusal luaL_error does not come back, so code after the call runs only for kOk. The 0
// returned then doubles as a count of no results, which db_add hands straight to Lua.
int raise_refusal(lua_State* L, ClipPoseAdd r) {
    switch (r) {
        case ClipPoseAdd::kFull: return luaL_error(L, "clip pose database full (%d records)", ClipPoseDatabase::kRecords);
        case ClipPoseAdd::kMissingClip: return luaL_error(L, "clip not in the clip table");
        case ClipPoseAdd::kShortList: return luaL_error(L, "clip name list shorter than the record name list");
        case ClipPoseAdd::kGroupsFull:
            // The limit is read from the database itself, fetched again from argument 1, so the
            // message follows the map's real limit if the reserve size changes.
            return luaL_error(L, "clip pose database: at most %d group names", self(L)->groups.limit);
        default: return 0;
    }
}

// The string values of the table at arg in traversal order (the table keeps them alive).
std::vector<const char*> string_values(lua_State* L, int arg) {
    // lua_next needs a fixed table index while keys and values are pushed above it, so arg has to
    // be a positive stack position.
    luaL_checktype(L, arg, LUA_TTABLE);
    std::vector<const char*> out;
    lua_pushnil(L);
    while (lua_next(L, arg) != 0) {
        // The exact type is tested because lua_tostring would turn a number into a new string that
        // only the stack holds. The table would not keep that one alive, and the pointer would
        // outlive the pop below.
        if (lua_type(L, -1) != LUA_TSTRING) luaL_argerror(L, arg, "clip names must be strings");
        out.push_back(lua_tostring(L, -1));
        // Only the value is popped. The key stays on top because the next lua_next call continues
        // from it.
        lua_pop(L, 1);
    }
    return out;
}
// Elements 1 to the length of the list at arg, as strings.
std::vector<const char*> string_list(lua_State* L, int arg) {
    luaL_checktype(L, arg, LUA_TTABLE);
    std::vector<const char*> out;
    // Unlike string_values this walks the indices in order, which the pairs need: record name i
    // must meet clip name i. A hole inside the length reads as nil and is refused by the type
    // test.
    const int n = static_cast<int>(lua_objlen(L, arg));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, arg, i);
        if (lua_type(L, -1) != LUA_TSTRING) luaL_argerror(L, arg, "names must be strings");
        out.push_back(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    return out;
}

int db_add(lua_State* L) {
    ClipPoseDatabase* db = self(L);
    const char* clip = luaL_checkstring(L, 2);
    NameArgRef record(L, 3);
    // Lua truth applies: nil, false or a missing argument picks the plain clip, and the number 0
    // counts as true.
    const bool variant = lua_toboolean(L, 4) != 0;
    const float start = number_arg(L, 5), end = number_arg(L, 6);
    const ClipTable* table = table_arg(L, 7);
    const Pose* pose = pose_arg(L, 8);
    // The reference time of -1 makes add_clip leave the three reference points alone, so this path
    // records only the pose samples and their times.
    return raise_refusal(L, db->add_clip(clip, record.name, variant, -1.0f, start, end, table, pose));
}

// Shared body of both list adds. Since add_clip_list stores each name plain and as its variant,
// three names take six records, and the list must leave room for that within the 500.
int list_common(lua_State* L, bool timed) {
    ClipPoseDatabase* db = self(L);
    NameArgRef group(L, 2);
    // The timed form has the event name at 3, which moves everything after it up by one: list,
    // start, end, table and pose sit at 3 to 7 untimed and at 4 to 8 timed.
    const int at = timed ? 4 : 3;
    const char* event = timed ? luaL_checkstring(L, 3) : nullptr;
    // Values come in lua_next order, which Lua does not define, so a script can't rely on which
    // name of the list gets the first record.
    const std::vector<const char*> names = string_values(L, at);
    const float start = number_arg(L, at + 1), end = number_arg(L, at + 2);
    const ClipTable* table = table_arg(L, at + 3);
    const Pose* pose = pose_arg(L, at + 4);
    raise_refusal(L, db->add_clip_list(group.name, names.data(), static_cast<int32_t>(names.size()), start, end, table, pose, event));
    lua_pushinteger(L, 0);
    return 1;
}
int db_add_list(lua_State* L) { return list_common(L, false); }
int db_add_list_timed(lua_State* L) { return list_common(L, true); }

// Shared body of both pair adds. Untimed, the record names, clip names, start, end, table and pose
// are arguments 3 to 8; timed, they are 4 to 9. Extra clip names are allowed, but fewer clips than
// records gives kShortList.
int pairs_common(lua_State* L, bool timed) {
    ClipPoseDatabase* db = self(L);
    NameArgRef group(L, 2);
    const int at = timed ? 4 : 3;
    const char* event = timed ? luaL_checkstring(L, 3) : nullptr;
    const std::vector<const char*> records = string_list(L, at);
    const std::vector<const char*> clips = string_list(L, at + 1);
    const float start = number_arg(L, at + 2), end = number_arg(L, at + 3);
    const ClipTable* table = table_arg(L, at + 4);
    const Pose* pose = pose_arg(L, at + 5);
    std::vector<NameHandle*> names;
    // Interning waits until all arguments have been read. An argument error raised after this
    // point would leave the function before the release loop and keep the references.
    for (const char* r : records) names.push_back(StringPool::instance().intern(r));
    const ClipPoseAdd result = db->add_clip_pairs(group.name, names.data(), static_cast<int32_t>(names.size()), clips.data(),
                                                  static_cast<int32_t>(clips.size()), start, end, table, pose, event);
    // The names are released before the outcome is looked at, because raise_refusal leaves the
    // function on a refusal and would skip this loop. That is why the result is held in a
    // variable, unlike in list_common.
    for (NameHandle* n : names) name_release(n);
    raise_refusal(L, result);
    lua_pushinteger(L, 0);
    return 1;
}
int db_add_pairs(lua_State* L) { return pairs_common(L, false); }
int db_add_pairs_timed(lua_State* L) { return pairs_common(L, true); }

// Runs the argument conversions for a database, a clip table and a character pose and drops the
// results. No record is read or written, and the script gets no value back.
int db_check(lua_State* L) {
    self(L);
    table_arg(L, 2);
    LuaBinding::to_native(L, &g_character_pose_class.descriptor, 3, nullptr);
    return 0;
}

int db_best_match(lua_State* L) {
    const ClipPoseDatabase* db = self(L);
    const auto* query = static_cast<const CharacterPose*>(LuaBinding::to_native(L, &g_character_pose_class.descriptor, 2, nullptr));
    NameArgRef record(L, 3);
    const ClipPoseDatabase::Match m = db->best_match(*query, record.name);
    // The script receives one pair with the distance as x and the time as y. A name without a
    // record gives (0, 0) and not an error.
    const Float2ValueA v{m.distance, m.time};
    return g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, &v);
}

int db_count(lua_State* L) {
    lua_pushinteger(L, self(L)->count);
    return 1;
}

// Builds the database in place, in storage the binding has already allocated. It pairs with
// release in destruct_db; create and destroy are not used here because the memory belongs to the
// binding, not to the database.
void construct_db(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    ClipPoseDatabase::init(static_cast<ClipPoseDatabase*>(object));
}
void destruct_db(LuaClassDescriptor*, void* object) { ClipPoseDatabase::release(static_cast<ClipPoseDatabase*>(object)); }

constexpr LuaMethod kDbMethods[] = {{"add", db_add},
                                    {"add_list", db_add_list},
                                    {"add_pairs", db_add_pairs},
                                    {"add_list_timed", db_add_list_timed},
                                    {"add_pairs_timed", db_add_pairs_timed},
                                    {"check", db_check},
                                    {"best_match", db_best_match}};
constexpr LuaProperty kDbProperties[] = {{"count", db_count, nullptr}};
// These are the classes whose descriptors the database methods use: pose, clip table and character
// pose as arguments, and the float pair as the result of best_match. A method that takes or
// returns another bound class should add it here.
LuaBoundClass* const kDbPrerequisites[] = {&g_pose_class, &g_clip_table_class, &g_float2_value_class, &g_character_pose_class};
// The alignment repeats the alignas(16) of the struct, and the two have to stay equal. An instance
// holds its whole fixed block, a little over 2 MB, so a script should share one and not make many.
const LuaClassSpec kDbSpec{.name = "ClipPoseDatabase",
                           .bound = &g_clip_pose_database_class,
                           .storage = kLuaStorageObject,
                           .alignment = 16,
                           .size_of = lua_size_of<ClipPoseDatabase>,
                           .construct = construct_db,
                           .destruct = destruct_db,
                           .methods = kDbMethods,
                           .properties = kDbProperties,
                           .prerequisites = kDbPrerequisites,
                           .size_method = true};

// CharacterPose: row(i) and set_row(i, Float4Value), i from 1 to 9.
CharacterPose* pose_self(lua_State* L) { return lua_self<CharacterPose>(L, g_character_pose_class); }
int row_arg(lua_State* L) {
    // The range is tested on the full lua_Integer before the cast, so a huge value can't wrap into
    // a valid row. Script row 1 becomes index 0 and row 9 becomes index 8.
    const lua_Integer i = luaL_checkinteger(L, 2);
    luaL_argcheck(L, i >= 1 && i <= 9, 2, "row 1 to 9 expected");
    return static_cast<int>(i - 1);
}
int pose_row(lua_State* L) {
    CharacterPose* p = pose_self(L);
    const int r = row_arg(L);
    Float4ValueA v;
    // The row is copied out, so changing the returned value does not touch the pose. A script has
    // to write it back with set_row.
    std::memcpy(&v, p->rows[r], 16);
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &v);
}
int pose_set_row(lua_State* L) {
    CharacterPose* p = pose_self(L);
    const int r = row_arg(L);
    const auto* v = static_cast<const Float4ValueA*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, 3, nullptr));
    std::memcpy(p->rows[r], v, 16);
    return 0;
}
void construct_pose(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // The bytes are cleared before the constructor runs; the other way round, the clearing would
    // wipe out whatever the constructor had set.
    std::memset(object, 0, sizeof(CharacterPose));
    new (object) CharacterPose();
}
constexpr LuaMethod kPoseMethods[] = {{"row", pose_row}, {"set_row", pose_set_row}};
LuaBoundClass* const kPosePrerequisites[] = {&g_float4_value_class};
const LuaClassSpec kPoseSpec = lua_value_class<CharacterPose>(
    {.name = "CharacterPose",
     .bound = &g_character_pose_class,
     .alignment = 16,
     .construct = construct_pose,
     .methods = kPoseMethods,
     .prerequisites = kPosePrerequisites});

// PlanarVec: converts to Float2ValueA (a, b) and Float4ValueA (a, 0, b, 0), and from Float2ValueA
// (also as the method `assign`).
PlanarVec* planar_self(lua_State* L) { return lua_self<PlanarVec>(L, g_planar_vec_class); }
int planar_to_float2(lua_State* L) {
    const PlanarVec* v = planar_self(L);
    const Float2ValueA out{v->a, v->b};
    return g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, &out);
}
int planar_to_float4(lua_State* L) {
    const PlanarVec* v = planar_self(L);
    // The pair lies in the x and z components with y left at 0: a = 3 and b = 5 give (3, 0, 5, 0).
    const Float4ValueA out{v->a, 0.0f, v->b, 0.0f};
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &out);
}
// Serves both as a method and as the conversion from a float pair. In both roles the target is
// argument 1 and the source argument 2, and nothing is returned, so a change to this layout
// affects both uses.
int planar_assign(lua_State* L) {
    PlanarVec* v = planar_self(L);
    const auto* in = static_cast<const Float2ValueA*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, 2, nullptr));
    v->a = in->x;
    v->b = in->y;
    return 0;
}
void construct_planar(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) PlanarVec(); }
constexpr LuaMethod kPlanarMethods[] = {{"assign", lua_writes<planar_assign>}};
constexpr LuaConversion kPlanarTo[] = {{&g_float2_value_class, planar_to_float2}, {&g_float4_value_class, planar_to_float4}};
constexpr LuaConversion kPlanarFrom[] = {{&g_float2_value_class, planar_assign}};
const LuaClassSpec kPlanarSpec{.name = "PlanarVec",
                               .bound = &g_planar_vec_class,
                               .storage = kLuaStorageObject,
                               .alignment = 16,
                               .size_of = lua_size_of<PlanarVec>,
                               .construct = construct_planar,
                               .methods = kPlanarMethods,
                               .size_method = true,
                               .converts_to = kPlanarTo,
                               .converts_from = kPlanarFrom};

// NamedEntryRecord: id (nil when absent), two texts, index, offset, x, y, z; copy_from and reset.
NamedEntryRecord* entry_self(lua_State* L) { return lua_self<NamedEntryRecord>(L, g_named_entry_record_class); }
int entry_copy_from(lua_State* L) {
    NamedEntryRecord* self_record = entry_self(L);
    const auto* other =
        static_cast<const NamedEntryRecord*>(LuaBinding::to_native(L, &g_named_entry_record_class.descriptor, 2, nullptr));
    // The hidden fields of the target keep their values here, while reset below puts them back to
    // their defaults too. A record that is its own source is allowed.
    self_record->copy_from(*other);
    return 0;
}
int entry_reset(lua_State* L) {
    entry_self(L)->reset();
    return 0;
}
void construct_entry(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) NamedEntryRecord(); }
// Fields added by offsetof reach the builder as bare numbers, so the compiler can't check their
// types. The 64 of each text must equal the size of its char array, and the id must stay a single
// byte in which 128 means nil. The hidden fields are not offered to scripts.
void entry_members(LuaClassBuilder& b) {
    b.add_optional_int8_field("id", offsetof(NamedEntryRecord, id))
        .add_fixed_text<64>("name", offsetof(NamedEntryRecord, name))
        .field("index", &NamedEntryRecord::index)
        .add_vec2_field("offset", offsetof(NamedEntryRecord, offset))
        .field("x", &NamedEntryRecord::x)
        .field("y", &NamedEntryRecord::y)
        .field("z", &NamedEntryRecord::z)
        .add_fixed_text<64>("label", offsetof(NamedEntryRecord, label));
}
constexpr LuaMethod kEntryMethods[] = {{"copy_from", entry_copy_from}, {"reset", entry_reset}};
LuaBoundClass* const kEntryPrerequisites[] = {&g_float2_value_class};
const LuaClassSpec kEntrySpec{.name = "NamedEntryRecord",
                              .bound = &g_named_entry_record_class,
                              .storage = kLuaStorageObject,
                              .alignment = 16,
                              .size_of = lua_size_of<NamedEntryRecord>,
                              .construct = construct_entry,
                              .methods = kEntryMethods,
                              .members = entry_members,
                              .prerequisites = kEntryPrerequisites,
                              .size_method = true};

LUA_REGISTER_CLASS(kPoseSpec);
LUA_REGISTER_CLASS(kDbSpec);
LUA_REGISTER_CLASS(kPlanarSpec);
LUA_REGISTER_CLASS(kEntrySpec);

}  // namespace
