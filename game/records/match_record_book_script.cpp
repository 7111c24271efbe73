// Script classes of the match record book: the book itself (created by scripts), the record
// store and working list it is made of, the match record as scripts reach it, and the team data
// of the refresh.
#include <memory>
#include <vector>

#include <cstring>

#include "game/data/defs/script_args.h"
#include "game/records/config_byte_enums.h"
#include "game/records/match_record_book.h"
#include "game/records/match_state.h"
#include "game/state/scorecards/innings.h"
#include "script/binding/kept_values.h"
#include "platform/files/user_file_script.h"
#include "platform/services/file_system_service.h"
#include "platform/services/service_registry.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_match_record_class;
LuaBoundClass g_match_record_store_class;
LuaBoundClass g_match_record_list_class;
lua_CFunction g_match_record_list_remove_unresolved = nullptr;
LuaBoundClass g_match_record_book_class;
LuaBoundClass g_team_fallback_enum;
ConfigByteEnums g_config_byte_enums;

namespace config_byte {
int push(lua_State* L, LuaBoundClass* cls, uint8_t byte) {
    if (!cls) {
        lua_pushinteger(L, byte);
        return 1;
    }
    return cls->descriptor.push(L, &cls->descriptor, &byte);
}
uint8_t check(lua_State* L, int arg, LuaBoundClass* cls) {
    if (cls && lua_type(L, arg) == LUA_TUSERDATA) {
        uint8_t byte = 0;
        if (!cls->descriptor.to_native(L, &cls->descriptor, arg, &byte))
            luaL_argerror(L, arg, "a value of the setting's enumeration expected");
        return byte;
    }
    const lua_Integer v = luaL_checkinteger(L, arg);
    luaL_argcheck(L, v >= 0 && v <= 255, arg, "byte value out of range (0 to 255)");
    return static_cast<uint8_t>(v);
}
}  // namespace config_byte
extern LuaBoundClass g_match_state_class;
extern LuaBoundClass g_innings_list_class;
extern LuaBoundClass g_innings_check_enum;
extern LuaBoundClass g_match_record_pairs_class;
extern LuaBoundClass g_document_info_class;
extern LuaBoundClass g_match_config_class;
extern LuaBoundClass g_match_rules_class;
extern LuaBoundClass g_match_side_class;
extern LuaBoundClass g_override_block_class;
extern LuaBoundClass g_graphic_header_class;

namespace {

MatchRecordBook* book(lua_State* L) { return lua_self<MatchRecordBook>(L, g_match_record_book_class); }
MatchRecord* record(lua_State* L) { return lua_self<MatchRecord>(L, g_match_record_class); }


// Records and a record's configuration, rules and sides are views into the object at argument 1
// of the method that pushes them (a book, a list or a record): each view keeps that object alive,
// so a script that holds only a view never reads a collected book or record. Null pushes nil.
// (Members that push their own field, a book's list and store and a record's parts, are views the
// binding keeps the same way.)
using LuaBinding::push_view;
int push_record(lua_State* L, MatchRecord* r) { return push_view(L, g_match_record_class, r); }

// A new array table of records or of integers.
int push_records(lua_State* L, const std::vector<MatchRecord*>& records) {
    lua_createtable(L, static_cast<int>(records.size()), 0);
    for (MatchRecord* r : records) {
        lua_pushinteger(L, static_cast<lua_Integer>(lua_objlen(L, -1) + 1));
        push_record(L, r);
        lua_settable(L, -3);
    }
    return 1;
}
int push_ints(lua_State* L, const std::vector<int32_t>& values) {
    lua_createtable(L, static_cast<int>(values.size()), 0);
    for (int32_t v : values) {
        lua_pushinteger(L, static_cast<lua_Integer>(lua_objlen(L, -1) + 1));
        lua_pushinteger(L, v);
        lua_settable(L, -3);
    }
    return 1;
}

// The slot files' file-system service: the one a service registry at arg holds under its name
// (null, reported once by name, when it has none), or a file-system service given directly.
FileSystemService* slot_files_arg(lua_State* L, int arg) {
    if (const auto* registry =
            static_cast<const ServiceRegistry*>(LuaBinding::test_native(L, &g_service_registry_class.descriptor, arg)))
        return match_slot_file_service(registry);
    if (auto* fs = static_cast<FileSystemService*>(LuaBinding::test_native(L, &g_file_system_class.descriptor, arg)))
        return fs;
    luaL_argerror(L, arg, lua_pushfstring(L, "ServiceRegistry or FileSystemService expected, got %s", luaL_typename(L, arg)));
    return nullptr;
}

// ---- the match record ----

// Checks the innings when both sides have a team: ok, the check code and the 1-based innings.
int record_validate_innings(lua_State* L) {
    MatchRecord* r = record(L);
    if (r->side1.team_id == 0 || r->side2.team_id == 0) {
        // A side without a team: not valid, reported against the first innings.
        lua_pushboolean(L, 0);
        LuaBinding::push_enum_value(L, &g_innings_check_enum.descriptor, kInningsOk);
        lua_pushinteger(L, 1);
        return 3;
    }
    InningsCheck code = kInningsOk;
    int32_t index = 0;
    const bool ok = Innings::validate_all(r->innings, r->setup.config, &code, &index);
    lua_pushboolean(L, ok);
    LuaBinding::push_enum_value(L, &g_innings_check_enum.descriptor, code);
    lua_pushinteger(L, ok ? 0 : index + 1);
    return 3;
}

int push_innings_list(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_innings_list_class.descriptor, field);
}

int record_name_get(lua_State* L, const void* field) {
    const char* t = static_cast<const char*>(field);
    lua_pushlstring(L, t, strnlen(t, 32));
    return 1;
}
int record_name_set(lua_State* L, int arg, void* field) {
    size_t n = 0;
    const char* t = luaL_checklstring(L, arg, &n);
    char* out = static_cast<char*>(field);
    std::memset(out, 0, 32);
    std::memcpy(out, t, n < 31 ? n : 31);
    return 0;
}

// The three pairs and the document header: pushed by reference, set by copying a value of their
// class into the record.
int push_pairs(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_match_record_pairs_class.descriptor, field);
}
int set_pairs(lua_State* L, int arg, void* field) {
    const void* src = LuaBinding::to_native(L, &g_match_record_pairs_class.descriptor, arg, nullptr);
    if (src != field) std::memmove(field, src, sizeof(IdValuePair) * MatchRecord::kPairs);
    return 0;
}
int push_document(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_document_info_class.descriptor, field);
}
int set_document(lua_State* L, int arg, void* field) {
    const void* src = LuaBinding::to_native(L, &g_document_info_class.descriptor, arg, nullptr);
    if (src != field) std::memmove(field, src, sizeof(DocumentInfo));
    return 0;
}

int push_overrides(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_override_block_class.descriptor, field);
}
int set_overrides(lua_State* L, int arg, void* field) {
    const auto* src = static_cast<const OverrideBlock*>(LuaBinding::to_native(L, &g_override_block_class.descriptor, arg, nullptr));
    static_cast<OverrideBlock*>(field)->assign(*src);
    return 0;
}

// The document link is read only: scripts get a copy.
int push_link(lua_State* L, const void* field) { return push_graphic_header(L, static_cast<const GraphicHeader*>(field)); }

void record_members(LuaClassBuilder& b) {
    b.field("slot", &MatchRecord::slot)
        .add_member("name", &MatchRecord::name, record_name_set, record_name_get)
        .field("script_value", &MatchRecord::script_value)
        .add_bool_field("script_switch", offsetof(MatchRecord, script_switch))
        .add_int32_field("team1", offsetof(MatchRecord, side1.team_id))
        .add_int32_field("team2", offsetof(MatchRecord, side2.team_id))
        .add_bool_field("flagged", offsetof(MatchRecord, record_flag))
        .add_member("innings", &MatchRecord::innings, nullptr, push_innings_list)
        .add_member("pairs", &MatchRecord::pairs, set_pairs, push_pairs)
        .add_member("document", &MatchRecord::document, set_document, push_document)
        .add_member("overrides", &MatchRecord::overrides, set_overrides, push_overrides)
        .add_member("link", &MatchRecord::link, nullptr, push_link);
}

// Records made by scripts: MatchRecord(fallback) with a TeamFallbackSwitch value (or 0 / 1).
void record_construct(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* r = new (object) MatchRecord();
    if (!lua_isnoneornil(L, first))
        r->setup.config.setting_s2 =
            static_cast<uint8_t>(check_enum_arg(L, first, g_team_fallback_enum, 2, "fallback switch expected (0 or 1)"));
}
void record_destruct(LuaClassDescriptor*, void* object) {
    auto* r = static_cast<MatchRecord*>(object);
    r->reset();
    r->~MatchRecord();
}
int record_copy_from(lua_State* L) {
    MatchRecord* r = record(L);
    const auto* src = static_cast<const MatchRecord*>(LuaBinding::to_native(L, &g_match_record_class.descriptor, 2, nullptr));
    r->assign_keep_slot(*src);
    return 0;
}
int record_same_identity(lua_State* L) {
    MatchRecord* r = record(L);
    const auto* other = static_cast<const MatchRecord*>(LuaBinding::to_native(L, &g_match_record_class.descriptor, 2, nullptr));
    lua_pushboolean(L, r->same_identity(*other));
    return 1;
}
int record_fallback(lua_State* L) {
    return LuaBinding::push_enum_value(L, &g_team_fallback_enum.descriptor, record(L)->setup.config.setting_s2 == 1 ? 1 : 0);
}
// Flag bits 0 to 2 of the record's flags: each setter changes its own bit only.
template <int Bit>
int record_flag_get(lua_State* L) {
    lua_pushboolean(L, (record(L)->flags >> Bit) & 1);
    return 1;
}
template <int Bit>
int record_flag_set(lua_State* L) {
    MatchRecord* r = record(L);
    const uint8_t mask = static_cast<uint8_t>(1u << Bit);
    r->flags = lua_toboolean(L, 2) ? static_cast<uint8_t>(r->flags | mask) : static_cast<uint8_t>(r->flags & ~mask);
    return 0;
}
// valid: the innings check over the whole record (false when a side has no team).
int record_valid(lua_State* L) {
    MatchRecord* r = record(L);
    bool ok = false;
    if (r->side1.team_id != 0 && r->side2.team_id != 0) {
        InningsCheck code = kInningsOk;
        int32_t index = 0;
        ok = Innings::validate_all(r->innings, r->setup.config, &code, &index);
    }
    lua_pushboolean(L, ok);
    return 1;
}
// Configuration bytes read and stored in place, as values of their enumerations.
template <uint8_t MatchConfig::*Field, LuaBoundClass* ConfigByteEnums::*Class>
int record_setting_get(lua_State* L) {
    return config_byte::push(L, g_config_byte_enums.*Class, record(L)->setup.config.*Field);
}
template <uint8_t MatchConfig::*Field, LuaBoundClass* ConfigByteEnums::*Class>
int record_setting_set(lua_State* L) {
    MatchRecord* r = record(L);
    r->setup.config.*Field = config_byte::check(L, 2, g_config_byte_enums.*Class);
    return 0;
}
// setting09 stays a plain integer.
int record_setting09_get(lua_State* L) {
    lua_pushinteger(L, record(L)->setup.config.setting_s1);
    return 1;
}
int record_setting09_set(lua_State* L) {
    MatchRecord* r = record(L);
    r->setup.config.setting_s1 = config_byte::check(L, 2, nullptr);
    return 0;
}

// The five setting bytes of the record's scene header, read and stored in place, each a value
// of its own enumeration.
template <int Index>
int record_scene_setting_get(lua_State* L) {
    return config_byte::push(L, g_config_byte_enums.scene[Index], record(L)->setup.scene.settings[Index]);
}
template <int Index>
int record_scene_setting_set(lua_State* L) {
    MatchRecord* r = record(L);
    r->setup.scene.settings[Index] = config_byte::check(L, 2, g_config_byte_enums.scene[Index]);
    return 0;
}

// configuration(), rules(): the record's own configuration and rules (by reference).
int record_configuration(lua_State* L) {
    return push_view(L, g_match_config_class, &record(L)->setup.config);
}
int record_rules(lua_State* L) {
    return push_view(L, g_match_rules_class, &record(L)->setup.config.rules);
}
// side(n): side 1 or 2 of the record (by reference).
int record_side(lua_State* L) {
    MatchRecord* r = record(L);
    const lua_Integer n = luaL_checkinteger(L, 2);
    luaL_argcheck(L, n == 1 || n == 2, 2, "side expected (1 or 2)");
    return push_view(L, g_match_side_class, n == 1 ? &r->side1 : &r->side2);
}

const LuaMethod kRecordMethods[] = {{"configuration", record_configuration},
                                    {"rules", record_rules},
                                    {"side", record_side},{"validate_innings", record_validate_innings},
                                    {"validate", record_validate_innings},
                                    {"copy_from", record_copy_from},
                                    {"same_identity", record_same_identity}};
const LuaProperty kRecordProperties[] = {{"fallback", record_fallback, nullptr},
                                         {"flag0", record_flag_get<0>, record_flag_set<0>},
                                         {"flag1", record_flag_get<1>, record_flag_set<1>},
                                         {"flag2", record_flag_get<2>, record_flag_set<2>},
                                         {"valid", record_valid, nullptr},
                                         {"setting04", record_setting_get<&MatchConfig::setting_d, &ConfigByteEnums::setting04>,
                                          record_setting_set<&MatchConfig::setting_d, &ConfigByteEnums::setting04>},
                                         {"setting05", record_setting_get<&MatchConfig::setting_a1, &ConfigByteEnums::setting05>,
                                          record_setting_set<&MatchConfig::setting_a1, &ConfigByteEnums::setting05>},
                                         {"setting09", record_setting09_get, record_setting09_set},
                                         {"scene_setting1", record_scene_setting_get<0>, record_scene_setting_set<0>},
                                         {"scene_setting2", record_scene_setting_get<1>, record_scene_setting_set<1>},
                                         {"scene_setting3", record_scene_setting_get<2>, record_scene_setting_set<2>},
                                         {"scene_setting4", record_scene_setting_get<3>, record_scene_setting_set<3>},
                                         {"scene_setting5", record_scene_setting_get<4>, record_scene_setting_set<4>}};
const LuaConstant kRecordConstants[] = {{"NAME_LENGTH", 31}};
const LuaEnumValue kFallbacks[] = {{"Standard", 0}, {"Alternate", 1}};
const LuaClassSpec kFallbackSpec{.name = "TeamFallbackSwitch", .bound = &g_team_fallback_enum, .storage = kLuaStorageEnum,
                                 .alignment = 1, .enum_values = kFallbacks, .enum_default = &kFallbacks[0]};
LUA_REGISTER_CLASS(kFallbackSpec);
LuaBoundClass* const kRecordPrerequisites[] = {&g_innings_list_class,  &g_match_record_pairs_class,
                                                &g_document_info_class, &g_match_config_class,
                                                &g_match_rules_class,   &g_match_side_class,
                                                &g_override_block_class, &g_graphic_header_class};
const LuaClassSpec kMatchRecordSpec{.name = "MatchRecord",
                                    .bound = &g_match_record_class,
                                    .alignment = 8,
                                    .size_of = lua_size_of<MatchRecord>,
                                    .construct = record_construct,
                                    .ctor_arg_count = 1,
                                    .destruct = record_destruct,
                                    .methods = kRecordMethods,
                                    .properties = kRecordProperties,
                                    .members = record_members,
                                    .prerequisites = kRecordPrerequisites,
                                    .constants = kRecordConstants};
LUA_REGISTER_CLASS(kMatchRecordSpec);

// ---- store and list (reached through the book) ----

int store_loaded_count(lua_State* L) {
    const auto* s = lua_self<MatchRecordStore>(L, g_match_record_store_class);
    lua_pushinteger(L, __builtin_popcount(s->loaded_mask));
    return 1;
}
int list_count(lua_State* L) {
    lua_pushinteger(L, lua_self<MatchRecordList>(L, g_match_record_list_class)->count);
    return 1;
}
MatchRecordList* list_self(lua_State* L) { return lua_self<MatchRecordList>(L, g_match_record_list_class); }
// Places left while one stays free.
int list_room(lua_State* L) {
    const MatchRecordList* l = list_self(L);
    lua_pushinteger(L, MatchRecordList::kCapacity - l->count - 1);
    return 1;
}
int list_reset_all(lua_State* L) {
    list_self(L)->reset_all();
    return 0;
}
int list_contains_slot(lua_State* L) {
    MatchRecordList* l = list_self(L);
    lua_pushboolean(L, l->contains_slot(lua_check_int32(L, 2)));
    return 1;
}
int list_find_by_slot(lua_State* L) {
    MatchRecordList* l = list_self(L);
    return push_record(L, l->find_by_slot(lua_check_int32(L, 2)));
}
// record_at(i): the record at 1-based position i; nil outside the list.
int list_record_at(lua_State* L) {
    MatchRecordList* l = list_self(L);
    return push_record(L, l->record_at(lua_check_position(L, 2)));
}
int list_find_by_link_id(lua_State* L) {
    MatchRecordList* l = list_self(L);
    return push_record(L, l->find_by_link_id(lua_check_int32(L, 2)));
}
int list_remove_by_slot(lua_State* L) {
    MatchRecordList* l = list_self(L);
    l->remove_by_slot(lua_check_int32(L, 2));
    return 0;
}
MatchRecord* list_record_arg(lua_State* L, int arg) {
    return static_cast<MatchRecord*>(LuaBinding::to_native(L, &g_match_record_class.descriptor, arg, nullptr));
}
int list_add_copy(lua_State* L) {
    MatchRecordList* l = list_self(L);
    lua_pushinteger(L, l->add_copy(*list_record_arg(L, 2)));
    return 1;
}
int list_slot21(lua_State* L) {
    MatchRecordList* l = list_self(L);
    const MatchRecord* src = lua_isnoneornil(L, 2) ? nullptr : list_record_arg(L, 2);
    lua_pushinteger(L, l->get_or_add_slot21(src));
    return 1;
}
int list_slot_of_link_id(lua_State* L) {
    MatchRecordList* l = list_self(L);
    lua_pushinteger(L, l->slot_of_link_id(lua_check_int32(L, 2)));
    return 1;
}
int list_update(lua_State* L) {
    MatchRecordList* l = list_self(L);
    l->poll_task(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}
// close(): resets every record and abandons a pending save.
int list_close(lua_State* L) {
    MatchRecordList* l = list_self(L);
    l->reset_all();
    l->abandon_save();
    return 0;
}
// save(user, file, bytes, integer, store): starts writing the list's blob through the user file
// store (user and bytes may be nil; the integer is read and not used); false while a save is
// pending, else true once the request is queued. The store's refusal or a failed write arrives
// through the request: poll ends it, the store reports it with the file's path, and save_result
// gives its result code (0 when the last finished save succeeded).
int list_save(lua_State* L) {
    MatchRecordList* l = list_self(L);
    UserFileUser* user = lua_optional_native<UserFileUser>(L, g_user_file_user_class, 2);
    const auto* file =
        static_cast<const UserFileDescriptor*>(LuaBinding::to_native(L, &g_user_file_descriptor_class.descriptor, 3, nullptr));
    check_user_file_names(L, 3, *file, false);
    UserFileBytes extra{nullptr, 0};
    if (!lua_isnoneornil(L, 4)) {
        const SharedBytes* b = check_user_file_bytes(L, 4);
        extra = {b->bytes.data, b->bytes.size};
    }
    const int32_t unused = lua_check_int32(L, 5);
    auto* store = static_cast<UserFileStore*>(LuaBinding::to_native(L, &g_user_file_store_class.descriptor, 6, nullptr));
    lua_pushboolean(L, l->write_blob(user, *file, extra, unused, store));
    return 1;
}
// load(bytes): replaces the list with the blob in a user-file byte buffer; false when it holds no
// list (a blob cut short before the list's end leaves the list as it was).
int list_load(lua_State* L) {
    MatchRecordList* l = list_self(L);
    const SharedBytes* bytes = check_user_file_bytes(L, 2);
    lua_pushboolean(L, l->read_blob(bytes->bytes.data, bytes->bytes.size));
    return 1;
}
// remove_unresolved(context): removes every record whose sides' teams cannot be found; true when
// one was removed. The team lookup belongs to the match set-up module, which installs the body.
int list_remove_unresolved(lua_State* L) {
    list_self(L);
    if (!g_match_record_list_remove_unresolved)
        return luaL_error(L, "MatchRecordList:remove_unresolved: the match set-up module is not loaded");
    return g_match_record_list_remove_unresolved(L);
}
int list_saving(lua_State* L) {
    lua_pushboolean(L, list_self(L)->pending_task != nullptr);
    return 1;
}
int list_save_result(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(list_self(L)->last_save_result));
    return 1;
}

// In the order of the list's operations; save, close and poll are named as the graph library's.
const LuaMethod kListMethods[] = {{"reset", list_reset_all},
                                  {"contains_slot", list_contains_slot},
                                  {"find_by_slot", list_find_by_slot},
                                  {"record_at", list_record_at},
                                  {"find_by_link_id", list_find_by_link_id},
                                  {"remove_by_slot", list_remove_by_slot},
                                  {"add_copy", list_add_copy},
                                  {"scratch_record", list_slot21},
                                  {"slot_of_link_id", list_slot_of_link_id},
                                  {"save", list_save},
                                  {"close", list_close},
                                  {"poll", list_update},
                                  {"load", list_load},
                                  {"remove_unresolved", list_remove_unresolved}};
const LuaProperty kStoreProperties[] = {{"loaded_count", store_loaded_count, nullptr}};
const LuaProperty kListProperties[] = {
    {"count", list_count, nullptr},
    {"free_count", list_room, nullptr},
    {"saving", list_saving, nullptr},
    {"save_result", list_save_result, nullptr}};
const LuaClassSpec kMatchRecordStoreSpec{.name = "MatchRecordStore",
                                         .bound = &g_match_record_store_class,
                                         .properties = kStoreProperties};
const LuaClassSpec kMatchRecordListSpec{.name = "MatchRecordList",
                                        .bound = &g_match_record_list_class,
                                        .methods = kListMethods,
                                        .properties = kListProperties};
LUA_REGISTER_CLASS(kMatchRecordStoreSpec);
LUA_REGISTER_CLASS(kMatchRecordListSpec);


// ---- the book ----

int assign_slots(lua_State* L) {
    const auto* src =
        static_cast<MatchRecordStore*>(LuaBinding::to_native(L, &g_match_record_store_class.descriptor, 2, nullptr));
    book(L)->assign_slots(*src);
    return 0;
}
int find(lua_State* L) { return push_record(L, book(L)->find_by_slot(lua_check_int32(L, 2))); }
int current(lua_State* L) { return push_record(L, book(L)->current()); }
// new_record(): a default record added to the working list as a copy; nil when the list is full.
int new_record(lua_State* L) {
    MatchRecordBook* b = book(L);
    auto fresh = std::make_unique<MatchRecord>();
    const int32_t value = b->list.add_copy(*fresh);
    return push_record(L, value == -1 ? nullptr : b->list.find_by_slot(value));
}
int32_t slot_arg(lua_State* L, int arg) {
    const lua_Integer n = luaL_checkinteger(L, arg);
    luaL_argcheck(L, n >= 0 && n < MatchRecordStore::kSlots, arg, "save slot out of range (0 to 19)");
    return static_cast<int32_t>(n);
}
MatchRecord* record_arg(lua_State* L, int arg) {
    return static_cast<MatchRecord*>(LuaBinding::to_native(L, &g_match_record_class.descriptor, arg, nullptr));
}
int store_slot(lua_State* L) {
    MatchRecordBook* b = book(L);
    const int32_t n = slot_arg(L, 2);
    b->store.store_slot(n, *record_arg(L, 3));
    return 0;
}
int loaded_slot(lua_State* L) {
    MatchRecordBook* b = book(L);
    return push_record(L, b->store.loaded_slot(lua_check_int32(L, 2)));
}
// load_all_slots(registry): reads the all-slots file; false when it or the service is missing.
int load_all_slots(lua_State* L) {
    MatchRecordBook* b = book(L);
    FileSystemService* fs = slot_files_arg(L, 2);
    lua_pushboolean(L, fs && b->store.load_slots(*fs));
    return 1;
}
// save_record(registry, record): writes the record's slot file; false without the service.
int save_record(lua_State* L) {
    book(L);
    FileSystemService* fs = slot_files_arg(L, 2);
    MatchRecord* r = record_arg(L, 3);
    lua_pushboolean(L, fs && r->save_to_slot_file(*fs));
    return 1;
}
int working_list(lua_State* L) { return push_view(L, g_match_record_list_class, &book(L)->list); }
int loaded_slots(lua_State* L) {
    std::vector<MatchRecord*> out;
    book(L)->loaded_slots(out, lua_toboolean(L, 2) != 0);
    return push_records(L, out);
}
int working_records(lua_State* L) {
    std::vector<MatchRecord*> out;
    book(L)->list.collect_pointers(out);
    return push_records(L, out);
}
int remove_by_slot(lua_State* L) {
    book(L)->list.remove_by_slot(lua_check_int32(L, 2));
    return 0;
}
int remove_at(lua_State* L) {
    MatchRecordBook* b = book(L);
    const lua_Integer position = luaL_checkinteger(L, 2);
    if (position >= 1 && position <= b->list.count) b->list.remove_at(static_cast<int32_t>(position - 1));
    return 0;
}
// save_slots(registry): the loaded slots' files and the all-slots file that load_all_slots reads.
int save_slots(lua_State* L) {
    MatchRecordBook* b = book(L);
    FileSystemService* fs = slot_files_arg(L, 2);
    lua_pushboolean(L, fs && b->store.save_slots(*fs));
    return 1;
}
int has_flag1(lua_State* L) {
    lua_pushboolean(L, (book(L)->list.flags_of(lua_check_int32(L, 2)) & MatchRecordList::kFlag1) != 0);
    return 1;
}
int set_flag1(lua_State* L) {
    MatchRecordList& l = book(L)->list;
    const int32_t id = lua_check_int32(L, 2);
    const uint8_t f = l.flags_of(id);
    l.set_flags(id, static_cast<uint8_t>(lua_toboolean(L, 3) ? f | MatchRecordList::kFlag1 : f & ~MatchRecordList::kFlag1));
    return 0;
}
int has_flag2(lua_State* L) {
    lua_pushboolean(L, (book(L)->list.flags_of(lua_check_int32(L, 2)) & MatchRecordList::kFlag2) != 0);
    return 1;
}
int set_flag2(lua_State* L) {
    MatchRecordList& l = book(L)->list;
    const int32_t id = lua_check_int32(L, 2);
    l.set_flags(id, static_cast<uint8_t>(l.flags_of(id) | MatchRecordList::kFlag2));
    return 0;
}
int has_any_flag(lua_State* L) {
    lua_pushboolean(L, book(L)->list.flags_of(lua_check_int32(L, 2)) != 0);
    return 1;
}
int clear_flags(lua_State* L) {
    MatchRecordList& l = book(L)->list;
    const int32_t id = lua_check_int32(L, 2);
    if (l.flags_of(id) != 0) l.set_flags(id, 0);
    return 0;
}
int has_team(lua_State* L) {
    lua_pushboolean(L, book(L)->has_team(lua_check_int32(L, 2)));
    return 1;
}
int slots_with_team(lua_State* L) {
    std::vector<int32_t> out;
    book(L)->slots_with_team(lua_check_int32(L, 2), out);
    return push_ints(L, out);
}
int has_player(lua_State* L) {
    lua_pushboolean(L, book(L)->has_player(lua_check_int32(L, 2)));
    return 1;
}
int slots_with_player(lua_State* L) {
    std::vector<int32_t> out;
    book(L)->slots_with_player(lua_check_int32(L, 2), out);
    return push_ints(L, out);
}
// refresh_records(state, context): the refresh against the save context's team data. Its body
// needs the match set-up (the save context's class and the team lookups), whose module installs it.
int refresh_records(lua_State* L) {
    book(L);
    if (!g_match_record_book_refresh_records)
        return luaL_error(L, "MatchRecordBook:refresh_records: the match set-up module is not loaded");
    return g_match_record_book_refresh_records(L);
}

int push_store(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_match_record_store_class.descriptor, field);
}
int push_list(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_match_record_list_class.descriptor, field);
}
void book_members(LuaClassBuilder& b) {
    b.add_member("store", offsetof(MatchRecordBook, store), nullptr, push_store)
        .add_member("list", offsetof(MatchRecordBook, list), nullptr, push_list);
}

const LuaMethod kBookMethods[] = {
    {"assign_slots", assign_slots},   {"find", find},
    {"current", current},             {"get", find},
    {"new_record", new_record},       {"store_slot", store_slot},
    {"loaded_slot", loaded_slot},     {"load_all_slots", load_all_slots},
    {"save_record", save_record},
    {"working_list", working_list},   {"loaded_slots", loaded_slots},
    {"working_records", working_records}, {"remove_by_slot", remove_by_slot},
    {"remove_at", remove_at},         {"load_slots", load_all_slots},
    {"save_slots", save_slots},       {"has_flag1", has_flag1},
    {"set_flag1", set_flag1},         {"has_flag2", has_flag2},
    {"set_flag2", set_flag2},         {"has_any_flag", has_any_flag},
    {"clear_flags", clear_flags},     {"has_team", has_team},
    {"slots_with_team", slots_with_team}, {"has_player", has_player},
    {"slots_with_player", slots_with_player}, {"refresh_records", refresh_records}};
const LuaProperty kBookProperties[] = {{"working", working_list, nullptr}};
const LuaConstant kBookConstants[] = {{"NO_SLOT", MatchRecordStore::kNoSlot},
                                      {"SAVE_SLOTS", MatchRecordStore::kSlots},
                                      {"SCRATCH_SLOT", MatchRecordStore::kScratchSlot}};

int32_t book_size() { return static_cast<int32_t>(MatchRecordBook::kSize); }
void book_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    MatchRecordBook::construct(static_cast<MatchRecordBook*>(object));
}
void book_destruct(LuaClassDescriptor*, void* object) { MatchRecordBook::destruct(static_cast<MatchRecordBook*>(object)); }

LuaBoundClass* const kBookPrerequisites[] = {&g_match_record_class, &g_match_record_store_class,
                                             &g_match_record_list_class};
const LuaClassSpec kMatchRecordBookSpec{.name = "MatchRecordBook",
                                        .bound = &g_match_record_book_class,
                                        .alignment = 8,
                                        .size_of = book_size,
                                        .construct = book_construct,
                                        .destruct = book_destruct,
                                        .methods = kBookMethods,
                                        .properties = kBookProperties,
                                        .members = book_members,
                                        .prerequisites = kBookPrerequisites,
                                        .constants = kBookConstants};
LUA_REGISTER_CLASS(kMatchRecordBookSpec);

}  // namespace
