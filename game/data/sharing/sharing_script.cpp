// Script classes of match sharing: the shared values, the ranked row, the calendar time they
// carry, their enumerations, and the request classes derived from the web-service request.
#include <cjson/cJSON.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/data/sharing/browse_request.h"
#include "game/data/sharing/ranked_rows.h"
#include "game/data/sharing/shared_requests.h"
#include "online/web/json_script.h"
#include "online/web/online_user_id_script.h"
#include "online/web/service_request_script.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

// Exposes the match-sharing values and web requests to Lua. A LuaClassSpec ties a script class
// name to its LuaBoundClass, its construction and destruction hooks and its members or methods,
// and a static registration hands the spec to the binding layer. A script creates a request from
// its connection arguments, calls a start method, and once the request is done calls a result
// method, which builds tables or fresh script values from the reply. The wrapper functions read
// their arguments from the Lua stack, where the request itself is argument 1, and forward to the
// C++ request object. Several script classes share one C++ request type and differ only in their
// methods.
extern LuaBoundClass g_match_record_class;

LuaBoundClass g_shared_match_kind_enum;
LuaBoundClass g_shared_match_mode_enum;
LuaBoundClass g_shared_match_filter_enum;
LuaBoundClass g_calendar_time_class;
LuaBoundClass g_shared_match_class;
LuaBoundClass g_shared_match_info_class;
LuaBoundClass g_ranked_row_class;

namespace {

// ---- enumerations and the calendar time ----------------------------------------------------

const LuaEnumValue kKindValues[] = {{"Local", 0}, {"Remote", 1}};
const LuaEnumValue kModeValues[] = {{"Any", 0}, {"Limited", 1}, {"Test", 2}, {"Custom", 3}};
const LuaEnumValue kFilterValues[] = {{"All", 0}, {"Friends", 1}, {"Own", 2}};
// The default is a pointer to the first table entry, so reordering the values also changes what a
// new enumeration value starts as.
const LuaClassSpec kKindSpec{.name = "SharedMatchKind", .bound = &g_shared_match_kind_enum, .storage = kLuaStorageEnum,
                             .alignment = 4, .enum_values = kKindValues, .enum_default = &kKindValues[0]};
const LuaClassSpec kModeSpec{.name = "SharedMatchMode", .bound = &g_shared_match_mode_enum, .storage = kLuaStorageEnum,
                             .alignment = 4, .enum_values = kModeValues, .enum_default = &kModeValues[0]};
const LuaClassSpec kFilterSpec{.name = "SharedMatchFilter", .bound = &g_shared_match_filter_enum,
                               .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kFilterValues,
                               .enum_default = &kFilterValues[0]};
LUA_REGISTER_CLASS(kKindSpec);
LUA_REGISTER_CLASS(kModeSpec);
LUA_REGISTER_CLASS(kFilterSpec);

void calendar_members(LuaClassBuilder& b) {
    // Script names follow the C++ fields except the last, where milliseconds is offered as
    // "millisecond".
    b.field("year", &CalendarTime::year)
        .field("month", &CalendarTime::month)
        .field("day_of_week", &CalendarTime::day_of_week)
        .field("day", &CalendarTime::day)
        .field("hour", &CalendarTime::hour)
        .field("minute", &CalendarTime::minute)
        .field("second", &CalendarTime::second)
        .field("millisecond", &CalendarTime::milliseconds);
}
const LuaClassSpec kCalendarTimeSpec = lua_constructible_value_class<CalendarTime>(
    {.name = "CalendarTime",
     .bound = &g_calendar_time_class,
     .alignment = 2,
     .members = calendar_members});
LUA_REGISTER_CLASS(kCalendarTimeSpec);

// An enumeration argument: its value, or an integer from lo to hi (the field that keeps it).
int32_t enum_arg(lua_State* L, LuaBoundClass& e, int arg, int32_t lo = INT32_MIN, int32_t hi = INT32_MAX) {
    // Only a real Lua number takes the range-checked path. Other values go to the enumeration's
    // own converter, where lo and hi play no part.
    if (lua_type(L, arg) == LUA_TNUMBER) return lua_check_int32(L, arg, lo, hi);
    int32_t v = 0;
    e.descriptor.to_native(L, &e.descriptor, arg, &v);
    return v;
}

// ---- SharedMatch and SharedMatchInfo -------------------------------------------------------

int set_record_member(lua_State* L, int arg, void* field) {
    const auto* src = static_cast<const MatchRecord*>(LuaBinding::to_native(L, &g_match_record_class.descriptor, arg, nullptr));
    // A value that yields no record leaves the field as it was. The copy goes through assign, the
    // same route SharedMatch::assign takes, rather than a copy of the bytes.
    if (src) static_cast<MatchRecord*>(field)->assign(*src);
    return 0;
}
int push_record_member(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_match_record_class.descriptor, field);
}
void shared_match_members(LuaClassBuilder& b) {
    // The record is the first member of SharedMatch, hence offset 0 for its accessors, while kind
    // lies behind the wire image at byte 31,648.
    b.add_value_field<g_shared_match_kind_enum>("kind", offsetof(SharedMatch, kind))
        .add_member("record", 0, set_record_member, push_record_member);
}
void construct_shared_match(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // The default constructor of SharedMatch is private, so script objects are built through
    // construct_in, which also zero-fills the storage.
    SharedMatch::construct_in(object);
}
// Only the destructor runs, which resets the record; the storage itself is not released here.
void destruct_shared_match(LuaClassDescriptor*, void* object) { static_cast<SharedMatch*>(object)->~SharedMatch(); }
int32_t shared_match_size() { return kSharedMatchBytes; }
// Both classes are used by the members above: the kind field converts through the enumeration and
// the record accessors through the record class.
LuaBoundClass* const kSharedMatchPrerequisites[] = {&g_shared_match_kind_enum, &g_match_record_class};
const LuaClassSpec kSharedMatchSpec{.name = "SharedMatch",
                                    .bound = &g_shared_match_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 8,
                                    .size_of = shared_match_size,
                                    .construct = construct_shared_match,
                                    .destruct = destruct_shared_match,
                                    .members = shared_match_members,
                                    .prerequisites = kSharedMatchPrerequisites};
LUA_REGISTER_CLASS(kSharedMatchSpec);

void info_members(LuaClassBuilder& b) {
    // Scripts see value_c under the name "plays", while owner and code have no script field.
    b.field("title", &SharedMatchInfo::title)
        .field("summary", &SharedMatchInfo::summary)
        .field("value_a", &SharedMatchInfo::value_a)
        .add_value_field<g_calendar_time_class>("time_a", offsetof(SharedMatchInfo, time_a))
        .add_value_field<g_calendar_time_class>("time_b", offsetof(SharedMatchInfo, time_b))
        .field("value_b", &SharedMatchInfo::value_b)
        .field("plays", &SharedMatchInfo::value_c)
        .add_value_field<g_shared_match_mode_enum>("mode", offsetof(SharedMatchInfo, mode));
}
void construct_info(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) SharedMatchInfo(); }
LuaBoundClass* const kInfoPrerequisites[] = {&g_calendar_time_class, &g_shared_match_mode_enum};
const LuaClassSpec kInfoSpec{.name = "SharedMatchInfo",
                             .bound = &g_shared_match_info_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .size_of = lua_size_of<SharedMatchInfo>,
                             .construct = construct_info,
                             .destruct = lua_destruct<SharedMatchInfo>,
                             .members = info_members,
                             .prerequisites = kInfoPrerequisites};
LUA_REGISTER_CLASS(kInfoSpec);

// Pushes a new script SharedMatch / SharedMatchInfo holding a copy of the value.
void push_shared_match_copy(lua_State* L, const SharedMatch& m) {
    void* object = LuaBinding::new_instance(L, &g_shared_match_class.descriptor, kSharedMatchBytes, 0);
    // The new instance is raw storage, so an empty record has to be constructed in it before
    // assign can work on it. Assign then copies the record and the kind.
    if (object) SharedMatch::construct_in(object)->assign(m);
}
void push_info_copy(lua_State* L, const SharedMatchInfo& info) {
    void* object = LuaBinding::new_instance(L, &g_shared_match_info_class.descriptor, sizeof(SharedMatchInfo), 0);
    // The copy constructor builds directly in the raw storage, so no default construction comes
    // first.
    if (object) new (object) SharedMatchInfo(info);
}

// ---- RankedRow -------------------------------------------------------------------------------

int push_user_id(lua_State* L, const void* field) { return push_online_user_id(L, *static_cast<const OnlineUserId*>(field)); }
int push_int64_member(lua_State* L, const void* field) {
    return g_int64_value_class.descriptor.push(L, &g_int64_value_class.descriptor, field);
}
void* ranked_row_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out) {
    auto* src = static_cast<RankedRow*>(LuaBinding::to_native(L, d, arg, nullptr));
    if (src && out) {
        auto* dst = static_cast<RankedRow*>(out);
        // The plain struct copy overwrites the name pointer, so the old handle is kept aside. It
        // is released only after the new reference is taken: when a row is copied onto itself and
        // holds the last reference, releasing first would drop the name while it is still needed.
        // The destination must therefore already hold a valid row.
        NameHandle* old = dst->user_name;
        *dst = *src;
        dst->user_name = name_add_ref(src->user_name);
        name_release(old);
    }
    return src;
}
int ranked_row_push(lua_State* L, LuaClassDescriptor* d, const void* object) {
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    // Copied, and its name held, before the value is made: the allocation's collector step may run
    // a finaliser that frees what `object` points into.
    const RankedRow row = *static_cast<const RankedRow*>(object);
    const Name held = Name::share(row.user_name);
    auto* p = static_cast<RankedRow*>(LuaBinding::new_value(L, d, sizeof(RankedRow), 0));
    *p = row;
    // The script value takes a reference of its own, which ranked_row_destruct gives back when the
    // value is finalised.
    name_add_ref(p->user_name);
    return 1;
}
void ranked_row_destruct(LuaClassDescriptor*, void* object) { name_release(static_cast<RankedRow*>(object)->user_name); }
void ranked_row_members(LuaClassBuilder& b) {
    // Rows are results, so no member has a setter; the user id and value_4 pass a null setter
    // because they need their own push functions.
    b.field_readonly("user_name", &RankedRow::user_name)
        .add_member("user_id", &RankedRow::user_id, nullptr, push_user_id)
        .field_readonly("rank", &RankedRow::rank)
        .field_readonly("value_1", &RankedRow::value_1)
        .field_readonly("value_2", &RankedRow::value_2)
        .field_readonly("value_3", &RankedRow::value_3)
        .add_member("value_4", &RankedRow::value_4, nullptr, push_int64_member);
}
LuaBoundClass* const kRowPrerequisites[] = {&g_int64_value_class, &g_online_user_id_class};
const LuaClassSpec kRankedRowSpec{.name = "RankedRow",
                                  .bound = &g_ranked_row_class,
                                  .storage = kLuaStorageValue,
                                  .alignment = 8,
                                  .to_native = ranked_row_to_native,
                                  .push = ranked_row_push,
                                  .destruct = ranked_row_destruct,
                                  .members = ranked_row_members,
                                  .prerequisites = kRowPrerequisites};
LUA_REGISTER_CLASS(kRankedRowSpec);

// ---- the request base: the online layer's ServiceJsonRequest class (online/web) ----------

// The connection of a script-made request: the service value, the option word, the third argument.
WebConnection connection_args(lua_State* L, int first, int32_t option_word) {
    // Service value and third argument default to 0 when the script omits them. The option word is
    // not a script argument; it is fixed for the class by construct_request's template parameter.
    return WebConnection{static_cast<uint64_t>(luaL_optinteger(L, first, 0)), option_word,
                         lua_opt_int32(L, first + 1, 0)};
}
template <typename T, int32_t Option = 0xC0000>
void construct_request(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    // Any request type that can be built from a WebConnection alone fits this template.
    new (object) T(connection_args(L, first, Option));
}
template <const char* Format>
struct TypedRequest : SharedMatchTypedRequest {
    // Makes the path format part of the type, which leaves a constructor taking only the
    // connection, as construct_request needs.
    explicit TypedRequest(const WebConnection& c) : SharedMatchTypedRequest(c, Format) {}
};
// A string literal, or a pointer to one, cannot be a template argument, so the two paths are
// repeated as named arrays. The static_assert below stops the build when they drift from
// shared_paths.
constexpr char kTypedA[] = "matches/%u/like";
constexpr char kTypedB[] = "matches/%u/report";
static_assert(std::string_view(kTypedA) == shared_paths::kTypedAId && std::string_view(kTypedB) == shared_paths::kTypedBId);

bool given(lua_State* L, int arg) { return !lua_isnoneornil(L, arg); }
// The range check comes before the cast, so -1 is refused instead of turning into 4294967295.
uint32_t id_arg(lua_State* L, int arg) { return static_cast<uint32_t>(lua_check_integer(L, arg, 0, UINT32_MAX)); }
std::optional<int32_t> opt_int(lua_State* L, int arg) {
    // A nil counts as absent just like a missing argument, so a script can skip an optional
    // argument and still give a later one.
    if (!given(L, arg)) return std::nullopt;
    return lua_check_int32(L, arg);
}
std::vector<int32_t> id_list_arg(lua_State* L, int arg) {
    luaL_checktype(L, arg, LUA_TTABLE);
    std::vector<int32_t> ids;
    const int n = static_cast<int>(lua_objlen(L, arg));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, arg, i);
        // A hole within the table's length is skipped, whereas an entry of the wrong type is an
        // argument error.
        if (!lua_isnil(L, -1)) ids.push_back(lua_check_int32(L, -1));
        lua_pop(L, 1);
    }
    return ids;
}

// The reply as a table (empty without a parsable reply).
int push_reply_table(lua_State* L, const SharedMatchRequestBase& r) {
    lua_createtable(L, 0, 10);
    // The tree from parse_reply belongs to this function, which deletes it once its contents are
    // in the table. It may be null, which cJSON_Delete accepts.
    cJSON* tree = r.parse_reply();
    cjson_push_to_lua(tree, L, -1);
    cJSON_Delete(tree);
    return 1;
}

// The compiler does not check that T belongs to B. The pair must match its row in
// SHARING_REQUEST_CLASSES, since the object was constructed as the type named there.
template <typename T, LuaBoundClass& B>
T* self(lua_State* L) {
    return lua_self<T>(L, B);
}

// ---- the request classes ---------------------------------------------------------------------

#define SHARING_REQUEST_CLASSES(X)                                                          \
    X(SharedMatchUploadRequest, SharedMatchUploadRequest, 0xC0000)                          \
    X(SharedMatchFlagRequest, SharedMatchFlagRequest, 0xC0000)                              \
    X(SharedMatchRemoveRequest, SharedMatchRemoveRequest, 0xC0000)                          \
    X(SharedMatchBrowseRequest, SharedMatchBrowseRequest, 0xC0000)                          \
    X(SharedMatchActionRequest, SharedMatchActionRequest, 0xC0000)                          \
    X(SharedMatchValueRequest, SharedMatchValueRequest, 0xC0000)                            \
    X(SharedMatchListAllRequest, SharedMatchQueryRequest, 0xC0000)                          \
    X(SharedMatchListForRequest, SharedMatchQueryRequest, 0xC0000)                          \
    X(SharedMatchNamedRequest, SharedMatchQueryRequest, 0xC0000)                            \
    X(SharedMatchTypedARequest, TypedRequest<kTypedA>, 0xC0000)                             \
    X(SharedMatchTypedBRequest, TypedRequest<kTypedB>, 0xC0000)                             \
    X(SharedMatchFetchRequest, SharedMatchQueryRequest, 0xC0000)                            \
    X(SharedMatchRowsRequest, SharedMatchQueryRequest, 0xC0000)                             \
    X(SharedMatchInfoRequest, SharedMatchQueryRequest, 0xC0000)                             \
    X(SharedMatchListRequest, SharedMatchQueryRequest, 0xC0000)                             \
    X(SharedMatchIdsRequest, SharedMatchQueryRequest, 0xC0000)                              \
    X(SharedMatchDataUploadRequest, SharedMatchDataUploadRequest, 0xC0000)                  \
    X(SharedMatchDataRequest, SharedMatchDataRequest, 0x20000)

// The class list is expanded twice, here for the bound class globals and at the end for the specs.
// The globals have to come first because the wrapper functions below name them.
#define SHARING_DECLARE_BOUND(cls, type, option) LuaBoundClass g_##cls##_class;
SHARING_REQUEST_CLASSES(SHARING_DECLARE_BOUND)
#undef SHARING_DECLARE_BOUND

// upload(title, summary, time_a?, time_b?, flag?, mode, label, code, shared match)
int upload(lua_State* L) {
    auto* r = self<SharedMatchUploadRequest, g_SharedMatchUploadRequest_class>(L);
    SharedMatchUpload u;
    u.title = luaL_checkstring(L, 2);
    u.summary = luaL_checkstring(L, 3);
    // Both times are declared outside the branches because the upload structure keeps pointers to
    // them until the upload call below.
    CalendarTime a{}, b{};
    if (given(L, 4)) {
        g_calendar_time_class.descriptor.to_native(L, &g_calendar_time_class.descriptor, 4, &a);
        u.time_a = &a;
    }
    if (given(L, 5)) {
        g_calendar_time_class.descriptor.to_native(L, &g_calendar_time_class.descriptor, 5, &b);
        u.time_b = &b;
    }
    // An explicit false counts as given, so the three cases of no flag, false and true stay
    // distinct.
    u.has_flag = given(L, 6);
    u.flag = u.has_flag && lua_toboolean(L, 6);
    u.mode = enum_arg(L, g_shared_match_mode_enum, 7);
    u.label = luaL_checkstring(L, 8);
    // The title, summary and label pointers borrow from strings on the Lua stack, which stay there
    // until this function returns.
    u.code = lua_check_int32(L, 9);
    u.match = static_cast<const SharedMatch*>(LuaBinding::to_native(L, &g_shared_match_class.descriptor, 10, nullptr));
    r->upload(u);
    return 0;
}
int uploaded_id(lua_State* L) {
    lua_pushinteger(L, self<SharedMatchUploadRequest, g_SharedMatchUploadRequest_class>(L)->uploaded_id());
    return 1;
}
int flag_submit(lua_State* L) {
    // Lua's truth rule applies to the flag: nil or a missing argument sends false, while the
    // number 0 sends true.
    self<SharedMatchFlagRequest, g_SharedMatchFlagRequest_class>(L)->submit_flag(id_arg(L, 2), lua_toboolean(L, 3));
    return 0;
}
int remove_submit(lua_State* L) {
    self<SharedMatchRemoveRequest, g_SharedMatchRemoveRequest_class>(L)->submit_remove(id_arg(L, 2));
    return 0;
}
int browse_fetch(lua_State* L) {
    self<SharedMatchBrowseRequest, g_SharedMatchBrowseRequest_class>(L)->fetch();
    return 0;
}
int browse_result(lua_State* L) {
    auto* r = self<SharedMatchBrowseRequest, g_SharedMatchBrowseRequest_class>(L);
    lua_createtable(L, 0, 10);
    cjson_push_to_lua(r->take_result(), L, -1);
    return 1;
}
int import_record(lua_State* L) {
    // The request in argument 1 is never read, which lets the browse and the list class share this
    // function.
    const char* text = luaL_checkstring(L, 2);
    if (!given(L, 3)) return 0;
    auto* record = static_cast<MatchRecord*>(LuaBinding::to_native(L, &g_match_record_class.descriptor, 3, nullptr));
    // The result of the import is not passed to the script. On a text that does not decode, the
    // record simply keeps its contents.
    if (record) SharedMatch::import_text(NameArg(text), *record);
    return 0;
}
int action_submit(lua_State* L) {
    self<SharedMatchActionRequest, g_SharedMatchActionRequest_class>(L)->submit_action(id_arg(L, 2));
    return 0;
}
int value_submit(lua_State* L) {
    self<SharedMatchValueRequest, g_SharedMatchValueRequest_class>(L)->submit_value(id_arg(L, 2), luaL_checknumber(L, 3));
    return 0;
}
template <LuaBoundClass& B>
int query_result(lua_State* L) {
    // Instantiated once per script class because lua_self is given that class, although the C++
    // type behind them is the same.
    return push_reply_table(L, *self<SharedMatchQueryRequest, B>(L));
}
int fetch_all(lua_State* L) {
    self<SharedMatchQueryRequest, g_SharedMatchListAllRequest_class>(L)->fetch_all();
    return 0;
}
int fetch_for(lua_State* L) {
    self<SharedMatchQueryRequest, g_SharedMatchListForRequest_class>(L)->fetch_for(opt_int(L, 2));
    return 0;
}
// fetch_named(id, names): the names are the strings of a script array.
int fetch_named(lua_State* L) {
    auto* r = self<SharedMatchQueryRequest, g_SharedMatchNamedRequest_class>(L);
    const int32_t id = lua_check_int32(L, 2);
    luaL_checktype(L, 3, LUA_TTABLE);
    std::vector<std::string> names;
    const int n = static_cast<int>(lua_objlen(L, 3));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, 3, i);
        // Unlike id_list_arg, a hole is not skipped: nil is not a string and raises an error. The
        // characters are copied into the vector before the pop, so they do not depend on the stack
        // slot.
        names.emplace_back(luaL_checkstring(L, -1));
        lua_pop(L, 1);
    }
    // The false for an overlong list is not returned to the script; it shows only as a failed
    // request.
    r->fetch_named(id, names);
    return 0;
}
int submit_a(lua_State* L) {
    self<TypedRequest<kTypedA>, g_SharedMatchTypedARequest_class>(L)->submit_typed(id_arg(L, 2));
    return 0;
}
int submit_b(lua_State* L) {
    self<TypedRequest<kTypedB>, g_SharedMatchTypedBRequest_class>(L)->submit_typed(id_arg(L, 2));
    return 0;
}
int fetch_match(lua_State* L) {
    self<SharedMatchQueryRequest, g_SharedMatchFetchRequest_class>(L)->fetch_match(id_arg(L, 2));
    return 0;
}
int fetch_result(lua_State* L) {
    auto* r = self<SharedMatchQueryRequest, g_SharedMatchFetchRequest_class>(L);
    // Starts as an empty record, so a request that is not done, or a reply that cannot be read,
    // still gives the script a valid SharedMatch instead of nil.
    SharedMatchPtr m = make_shared_match();
    if (r->state() == kWebStateDone) read_data_reply(r->reply_text(), *m);
    push_shared_match_copy(L, *m);
    return 1;
}
int rows_send(lua_State* L) {
    std::optional<std::string> name;
    if (given(L, 5)) name = luaL_checkstring(L, 5);
    // Arguments 2 to 5 are offset, count, third value and name; any of them may be nil.
    self<SharedMatchQueryRequest, g_SharedMatchRowsRequest_class>(L)->send_rows(opt_int(L, 2), opt_int(L, 3),
                                                                              opt_int(L, 4), name);
    return 0;
}
// result(schemas): schemas is a table of row schemas by name, each an array of
// {name = field, offset = bytes, kind = 0..4}.
int rows_result(lua_State* L) {
    auto* r = self<SharedMatchQueryRequest, g_SharedMatchRowsRequest_class>(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    RowSchemaCollection schemas;
    // The nil is the start key that lua_next takes for the first step.
    lua_pushnil(L);
    while (lua_next(L, 2)) {
        // The key's type is tested before lua_tostring sees it. That call would turn a numeric key
        // into a string in place, and lua_next could then no longer find its position. Entries
        // with other keys, or whose value is not a table, are passed over.
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
            RowSchema s{lua_tostring(L, -2), {}};
            const int n = static_cast<int>(lua_objlen(L, -1));
            for (int i = 1; i <= n; ++i) {
                lua_rawgeti(L, -1, i);
                if (lua_istable(L, -1)) {
                    // Each push moves the field's table one slot down, hence -1, -2 and -3.
                    // Afterwards the name is at -3, the offset at -2 and the kind at -1.
                    lua_getfield(L, -1, "name");
                    lua_getfield(L, -2, "offset");
                    lua_getfield(L, -3, "kind");
                    const char* fname = lua_tostring(L, -3);
                    const int32_t kind = lua_enum_number(L, -1, 0, kRowFieldKinds - 1, -1);
                    // A missing or non-numeric offset reads as 0, and a fraction is cut off by the
                    // later casts, so 4.9 means byte 4.
                    const lua_Number offset = lua_tonumber(L, -2);
                    if (fname && kind >= 0 && kind < kRowFieldKinds) {
                        // Written as a negated range so that NaN, which fails both comparisons, is
                        // rejected as well. The range is tested before the cast because converting
                        // a double that does not fit the integer type is undefined.
                        if (!(offset >= 0 && offset <= static_cast<lua_Number>(kRowRecordBound)) ||
                            !row_field_in_bound(static_cast<int64_t>(offset), kind))
                            luaL_error(L, "row schema field '%s': offset %s is past the record's bound (a field ends by "
                                       "byte %d)", fname, lua_tostring(L, -2), static_cast<int>(kRowRecordBound));
                        s.fields.push_back({fname, static_cast<uint32_t>(offset), kind});
                    } else if (fname) {
                        // Only a named field with a bad kind raises an error; an entry without a
                        // name is skipped whatever its kind.
                        luaL_error(L, "row schema field '%s' has kind %f; kinds are 0 to 4", fname, lua_tonumber(L, -1));
                    }
                    lua_pop(L, 3);
                }
                lua_pop(L, 1);
            }
            schemas.schemas.push_back(std::move(s));
        }
        // Pops the value alone, since lua_next needs the key left on the stack to find the next
        // entry.
        lua_pop(L, 1);
    }
    const std::vector<RankedRow> rows = ranked_rows_of(read_ranked_rows(*r, schemas));
    lua_createtable(L, 0, 10);
    int i = 0;
    for (const RankedRow& row : rows) {
        // Rows are numbered from 1, as a Lua array expects. The key and the row are both on the
        // stack when lua_settable runs, which puts the result table at -3.
        lua_pushinteger(L, ++i);
        ranked_row_push(L, &g_ranked_row_class.descriptor, &row);
        lua_settable(L, -3);
        // The row in the vector holds its own reference to the name, and the pushed copy has taken
        // another, so this one is given back here.
        name_release(row.user_name);
    }
    return 1;
}
int fetch_info(lua_State* L) {
    self<SharedMatchQueryRequest, g_SharedMatchInfoRequest_class>(L)->fetch_info(id_arg(L, 2));
    return 0;
}
int info_result(lua_State* L) {
    auto* r = self<SharedMatchQueryRequest, g_SharedMatchInfoRequest_class>(L);
    SharedMatchPtr m = make_shared_match();
    SharedMatchInfo info;
    if (r->state() == kWebStateDone) read_info_reply(r->reply_text(), *m, info);
    // Both values come back in a single table, the match at 1 and the info at 2. A request that is
    // not done gives the two as constructed.
    lua_createtable(L, 2, 0);
    push_shared_match_copy(L, *m);
    // lua_rawseti pops the pushed copy, so the table is on top again for the next push.
    lua_rawseti(L, -2, 1);
    push_info_copy(L, info);
    lua_rawseti(L, -2, 2);
    return 1;
}
// fetch(ids, offset?, count?, (not read), filter?)
int list_fetch(lua_State* L) {
    auto* r = self<SharedMatchQueryRequest, g_SharedMatchListRequest_class>(L);
    const std::vector<int32_t> ids = id_list_arg(L, 2);
    std::optional<uint8_t> filter;
    // The bounds keep a plain number within the byte it is stored in: 300 is refused instead of
    // becoming 44.
    if (given(L, 6)) filter = static_cast<uint8_t>(enum_arg(L, g_shared_match_filter_enum, 6, 0, UINT8_MAX));
    // The result is not passed on to the script. Giving offset and count without a filter, for
    // example, sends nothing.
    r->fetch_list(ids, opt_int(L, 3), opt_int(L, 4), filter);
    return 0;
}
int ids_fetch(lua_State* L) {
    auto* r = self<SharedMatchQueryRequest, g_SharedMatchIdsRequest_class>(L);
    r->fetch_ids(id_list_arg(L, 2), opt_int(L, 3), opt_int(L, 4));
    return 0;
}
int data_upload_send(lua_State* L) {
    size_t size = 0;
    // The length comes from Lua, not from a terminating zero, so binary data with zero bytes
    // inside is sent in full.
    const char* bytes = luaL_checklstring(L, 2, &size);
    const char* name = given(L, 3) ? luaL_checkstring(L, 3) : "";
    self<SharedMatchDataUploadRequest, g_SharedMatchDataUploadRequest_class>(L)->send_form(
        reinterpret_cast<const uint8_t*>(bytes), static_cast<uint32_t>(size), name);
    return 0;
}
int data_send(lua_State* L) {
    self<SharedMatchDataRequest, g_SharedMatchDataRequest_class>(L)->send_data();
    return 0;
}

const LuaMethod kUploadMethods[] = {{"upload", upload}, {"uploaded_id", uploaded_id}};
const LuaMethod kFlagMethods[] = {{"submit", flag_submit}};
const LuaMethod kRemoveMethods[] = {{"submit", remove_submit}};
const LuaMethod kBrowseMethods[] = {{"fetch", browse_fetch}, {"result", browse_result}, {"import_record", import_record}};
const LuaMethod kActionMethods[] = {{"submit_action", action_submit}};
const LuaMethod kValueMethods[] = {{"submit_value", value_submit}};
// The fetch function and the query_result instance must name the same bound class. A mix-up would
// still compile, since the query classes share one C++ type.
const LuaMethod kListAllMethods[] = {{"fetch_all", fetch_all}, {"result", query_result<g_SharedMatchListAllRequest_class>}};
const LuaMethod kListForMethods[] = {{"fetch_for", fetch_for}, {"result", query_result<g_SharedMatchListForRequest_class>}};
const LuaMethod kNamedMethods[] = {{"fetch_named", fetch_named}, {"result", query_result<g_SharedMatchNamedRequest_class>}};
const LuaMethod kTypedAMethods[] = {{"submit_a", submit_a}};
const LuaMethod kTypedBMethods[] = {{"submit_b", submit_b}};
const LuaMethod kFetchMethods[] = {{"fetch_match", fetch_match}, {"result", fetch_result}};
const LuaMethod kRowsMethods[] = {{"send", rows_send}, {"result", rows_result}};
const LuaMethod kInfoMethods[] = {{"fetch_info", fetch_info}, {"info_result", info_result}};
const LuaMethod kListMethods[] = {{"fetch", list_fetch}, {"result", query_result<g_SharedMatchListRequest_class>}, {"import_record", import_record}};
const LuaMethod kIdsMethods[] = {{"fetch", ids_fetch}, {"result", query_result<g_SharedMatchIdsRequest_class>}};
const LuaMethod kDataUploadMethods[] = {{"send", data_upload_send}};
const LuaMethod kDataMethods[] = {{"send", data_send}};

// SHARING_REQUEST_SPEC finds the method table by pasting the class name onto SHARING_METHODS_. A
// class added to the list needs its line here too, or the expansion names something undefined and
// the build stops.
#define SHARING_METHODS_SharedMatchUploadRequest kUploadMethods
#define SHARING_METHODS_SharedMatchFlagRequest kFlagMethods
#define SHARING_METHODS_SharedMatchRemoveRequest kRemoveMethods
#define SHARING_METHODS_SharedMatchBrowseRequest kBrowseMethods
#define SHARING_METHODS_SharedMatchActionRequest kActionMethods
#define SHARING_METHODS_SharedMatchValueRequest kValueMethods
#define SHARING_METHODS_SharedMatchListAllRequest kListAllMethods
#define SHARING_METHODS_SharedMatchListForRequest kListForMethods
#define SHARING_METHODS_SharedMatchNamedRequest kNamedMethods
#define SHARING_METHODS_SharedMatchTypedARequest kTypedAMethods
#define SHARING_METHODS_SharedMatchTypedBRequest kTypedBMethods
#define SHARING_METHODS_SharedMatchFetchRequest kFetchMethods
#define SHARING_METHODS_SharedMatchRowsRequest kRowsMethods
#define SHARING_METHODS_SharedMatchInfoRequest kInfoMethods
#define SHARING_METHODS_SharedMatchListRequest kListMethods
#define SHARING_METHODS_SharedMatchIdsRequest kIdsMethods
#define SHARING_METHODS_SharedMatchDataUploadRequest kDataUploadMethods
#define SHARING_METHODS_SharedMatchDataRequest kDataMethods

// One list serves the whole set of request classes. The calendar time and mode classes that upload
// converts through are not listed because the info class already names them as its own
// prerequisites.
LuaBoundClass* const kRequestPrerequisites[] = {&g_shared_match_class, &g_shared_match_info_class, &g_ranked_row_class,
                                                &g_shared_match_filter_enum};

// Name, bound class and methods come from cls, while size, construction and destruction come from
// type. This is what lets several script classes sit on one C++ type, and why the type in the list
// must be the one the wrappers cast to.
#define SHARING_REQUEST_SPEC(cls, type, option)                                                    \
    const LuaClassSpec k##cls##Desc{.name = #cls,                                                  \
                                    .bound = &g_##cls##_class,                                     \
                                    .base = &g_service_json_request_class,                         \
                                    .storage = kLuaStorageObject,                                  \
                                    .alignment = 8,                                                \
                                    .size_of = lua_size_of<type>,                                  \
                                    .construct = construct_request<type, option>,                  \
                                    .ctor_arg_count = 3,                                           \
                                    .destruct = lua_destruct<type>,                                \
                                    .methods = SHARING_METHODS_##cls,                              \
                                    .prerequisites = kRequestPrerequisites};                       \
    LuaClassRegistration s_registration_##cls(&lua_registration_thunk<k##cls##Desc>, k##cls##Desc);
// Besides the specs, this defines one static registration object per class, so the classes
// register themselves without a call from elsewhere in this code.
SHARING_REQUEST_CLASSES(SHARING_REQUEST_SPEC)
#undef SHARING_REQUEST_SPEC

}  // namespace
