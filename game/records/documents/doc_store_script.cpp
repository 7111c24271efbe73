// The script classes of the document stores. Every store registers the same four classes under
// its own names through one template: its store object (the entry pool with the request
// settings), its request settings value, its listing job and its submit request; the job and the
// submit request derive from the web request class. Beside them: the document cache, the query
// and options a job starts with, the progress record of a reply and the record classes no other
// module registers.
#include <cjson/cJSON.h>

#include <cstring>
#include <new>

#include "game/data/sharing/match_document.h"
#include "game/records/documents/doc_submit.h"
#include "game/records/match_record.h"
#include "game/records/setup/team_services.h"
#include "records/byte_buffer_script.h"
#include "records/record_database.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/time_ids.h"
#include "script/binding/engine_services.h"
#include "vector/graphics/graphic_item.h"

extern LuaBoundClass g_service_json_request_class;
extern LuaBoundClass g_save_context_class;
extern LuaBoundClass g_team_record_class;
extern LuaBoundClass g_match_record_class;
extern LuaBoundClass g_graphic_item_class;
extern LuaBoundClass g_graph_slot_class;

LuaBoundClass g_document_cache_class;
LuaBoundClass g_doc_progress_class;
LuaBoundClass g_struct_item_record_class;
LuaBoundClass g_team_companion_record_class;
LuaBoundClass g_player_card_record_class;
LuaBoundClass g_doc_query_class;
LuaBoundClass g_doc_query_options_class;

namespace {

// ---- shared classes -------------------------------------------------------------------------

const LuaClassSpec kCacheSpec{.name = "DocumentCache", .bound = &g_document_cache_class, .alignment = 8,
                              .size_of = lua_size_of<DocumentCache>, .construct = lua_construct_default<DocumentCache>,
                              .destruct = lua_destruct<DocumentCache>};
LUA_REGISTER_CLASS(kCacheSpec);

void progress_members(LuaClassBuilder& b) {
    b.field_readonly("first_value", &DocProgress::first_value)
        .field_readonly("value", &DocProgress::value)
        .field_readonly("result", &DocProgress::result)
        .field("done", &DocProgress::done);
}
void construct_progress(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    new (object) DocProgress{0, 0, {0, 0}, -1, -1, -1};
}
const LuaClassSpec kProgressSpec{.name = "DocProgress", .bound = &g_doc_progress_class, .alignment = 4,
                                 .size_of = lua_size_of<DocProgress>, .construct = construct_progress,
                                 .trivial = true, .members = progress_members};
LUA_REGISTER_CLASS(kProgressSpec);

// ---- the query and its options --------------------------------------------------------------

// Texts held as the records' own strings; a text member takes a string (or a number, as text).
int push_text_field(lua_State* L, const void* field) {
    const auto* t = static_cast<const std::string*>(field);
    lua_pushlstring(L, t->data(), t->size());
    return 1;
}
int set_text_field(lua_State* L, int arg, void* field) {
    size_t n = 0;
    const char* t = luaL_checklstring(L, arg, &n);
    static_cast<std::string*>(field)->assign(t, n);
    return 0;
}
// The id list: refused where it is set when the listing job could not send every id of it.
void check_id_list(lua_State* L, const char* text, size_t length) {
    using Problem = DocQuery::IdListProblem;
    size_t detail = 0;
    const Problem problem = DocQuery::id_list_problem(text, length, &detail);
    if (problem == Problem::none) return;
    if (problem == Problem::too_long)
        luaL_error(L, "ids: an id list of at most %d characters, with a comma after each id, expected, got %d",
                   static_cast<int>(DocQuery::kIdTextCapacity - 1), static_cast<int>(detail));
    luaL_error(L, "ids: an id list without empty ids or zero bytes expected, got %s at character %d",
               problem == Problem::zero_byte ? "a zero byte" : "an empty id", static_cast<int>(detail));
}
int set_id_list(lua_State* L, int arg, void* field) {
    size_t n = 0;
    const char* t = luaL_checklstring(L, arg, &n);
    check_id_list(L, t, n);
    static_cast<std::string*>(field)->assign(t, n);
    return 0;
}
template <int32_t Lo, int32_t Hi, typename T>
int set_ranged_field(lua_State* L, int arg, void* field) {
    *static_cast<T*>(field) = static_cast<T>(lua_check_member_integer(L, arg, Lo, Hi));
    return 0;
}
template <typename T>
int push_integer_field(lua_State* L, const void* field) {
    lua_pushinteger(L, *static_cast<const T*>(field));
    return 1;
}

// A query: the id list, the kind (0 to 4; 5 none) and the attributes a listing without ids sends,
// under the names of the query table's fields where it has them. An attribute at its none value
// is left out of the request: owner and level -1, rank 0, variant 2, official and shared 255, an
// empty text.
void query_members(LuaClassBuilder& b) {
    b.add_member("ids", &DocQuery::id_text, set_id_list, push_text_field)
        .add_member("kind", &DocQuery::kind, set_ranged_field<0, DocQuery::kNoKind, int32_t>, push_integer_field<int32_t>)
        .field("owner", &DocQuery::int_filter)
        .add_member("search", &DocQuery::text_filter, set_text_field, push_text_field)
        .add_member("name", &DocQuery::name_filter, set_text_field, push_text_field)
        .add_member("second_text", &DocQuery::second_text, set_text_field, push_text_field)
        .add_member("rank", &DocQuery::u8_filter, set_ranged_field<0, 255, uint8_t>, push_integer_field<uint8_t>)
        .add_member("variant", &DocQuery::variant, set_ranged_field<0, 255, uint8_t>, push_integer_field<uint8_t>)
        .add_member("tag", &DocQuery::formatted, set_text_field, push_text_field)
        .add_member("official", &DocQuery::switch_a, set_ranged_field<0, 255, uint8_t>, push_integer_field<uint8_t>)
        .add_member("shared", &DocQuery::switch_b, set_ranged_field<0, 255, uint8_t>, push_integer_field<uint8_t>)
        .add_member("level", &DocQuery::small, set_ranged_field<-128, 127, int8_t>, push_integer_field<int8_t>)
        .add_member("version", &DocQuery::word, set_ranged_field<0, 65535, uint16_t>, push_integer_field<uint16_t>);
}
const LuaClassSpec kQuerySpec{.name = "DocQuery", .bound = &g_doc_query_class, .alignment = 8,
                              .size_of = lua_size_of<DocQuery>, .construct = lua_construct_default<DocQuery>,
                              .destruct = lua_destruct<DocQuery>, .members = query_members};
LUA_REGISTER_CLASS(kQuerySpec);

// Options: the request's two names, the id attribute's name and flags 0 to 23, read and set one
// by one (flag(n), set_flag(n[, on])) or all at once as the bit set `flags`.
DocQueryOptions* options_self(lua_State* L) { return lua_self<DocQueryOptions>(L, g_doc_query_options_class); }
int options_flag(lua_State* L) {
    const DocQueryOptions* o = options_self(L);
    lua_pushboolean(L, o->flag(lua_check_int32(L, 2, 0, 23)));
    return 1;
}
int options_set_flag(lua_State* L) {
    DocQueryOptions* o = options_self(L);
    const int32_t n = lua_check_int32(L, 2, 0, 23);
    const bool on = lua_isnoneornil(L, 3) || lua_toboolean(L, 3);
    o->flags = on ? o->flags | opt(n) : o->flags & ~opt(n);
    return 0;
}
void options_members(LuaClassBuilder& b) {
    b.add_member("handler", &DocQueryOptions::handler_name, set_text_field, push_text_field)
        .add_member("second", &DocQueryOptions::second_name, set_text_field, push_text_field)
        .add_member("id_attribute", &DocQueryOptions::id_attribute, set_text_field, push_text_field)
        .add_member("flags", &DocQueryOptions::flags, set_ranged_field<0, (1 << 24) - 1, uint32_t>,
                    push_integer_field<uint32_t>);
}
const LuaMethod kOptionsMethods[] = {{"flag", options_flag}, {"set_flag", options_set_flag}};
const LuaClassSpec kOptionsSpec{.name = "DocQueryOptions", .bound = &g_doc_query_options_class, .alignment = 8,
                                .size_of = lua_size_of<DocQueryOptions>,
                                .construct = lua_construct_default<DocQueryOptions>,
                                .destruct = lua_destruct<DocQueryOptions>, .methods = kOptionsMethods,
                                .members = options_members};
LUA_REGISTER_CLASS(kOptionsSpec);

template <typename T>
void construct_record(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<T*>(new (object) T)->init();
}
void struct_item_members(LuaClassBuilder& b) {
    b.field("word_a", &StructItemRecord::word_a).field("word_b", &StructItemRecord::word_b);
}
void companion_members(LuaClassBuilder& b) {
    b.field("id", &TeamCompanionRecord::id)
        .field("variant", &TeamCompanionRecord::variant_flag);
}
void player_members(LuaClassBuilder& b) {
    b.field("local_id", &PlayerCardRecord::local_player_id)
        .field("number", &PlayerCardRecord::trailing_number)
        .field("variant", &PlayerCardRecord::variant_flag);
}
const LuaClassSpec kStructItemSpec{.name = "StructItemRecord", .bound = &g_struct_item_record_class, .alignment = 8,
                                   .size_of = lua_size_of<StructItemRecord>, .construct = construct_record<StructItemRecord>,
                                   .trivial = true, .members = struct_item_members};
const LuaClassSpec kCompanionSpec{.name = "TeamCompanionRecord", .bound = &g_team_companion_record_class, .alignment = 8,
                                  .size_of = lua_size_of<TeamCompanionRecord>,
                                  .construct = construct_record<TeamCompanionRecord>, .trivial = true,
                                  .members = companion_members};
const LuaClassSpec kPlayerSpec{.name = "PlayerCardRecord", .bound = &g_player_card_record_class, .alignment = 8,
                               .size_of = lua_size_of<PlayerCardRecord>, .construct = construct_record<PlayerCardRecord>,
                               .trivial = true, .members = player_members};
LUA_REGISTER_CLASS(kStructItemSpec);
LUA_REGISTER_CLASS(kCompanionSpec);
LUA_REGISTER_CLASS(kPlayerSpec);

// ---- arguments ------------------------------------------------------------------------------

bool given(lua_State* L, int arg) { return !lua_isnoneornil(L, arg); }

std::string field_text(lua_State* L, int table, const char* key) {
    lua_getfield(L, table, key);
    std::string v = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return v;
}
// A number field of a query table, as the query's member of that name takes it (lo to hi).
int64_t field_int(lua_State* L, int table, const char* key, int64_t fallback, int64_t lo, int64_t hi) {
    lua_getfield(L, table, key);
    const int64_t v = lua_isnumber(L, -1) ? lua_check_member_integer(L, lua_gettop(L), lo, hi, key) : fallback;
    lua_pop(L, 1);
    return v;
}

// A query: a DocQuery, or a table of ids (text), kind, and the attribute fields by name.
DocQuery query_arg(lua_State* L, int arg) {
    if (!lua_istable(L, arg))
        return *static_cast<const DocQuery*>(LuaBinding::to_native(L, &g_doc_query_class.descriptor, arg, nullptr));
    DocQuery q;
    lua_getfield(L, arg, "ids");
    size_t n = 0;
    const char* ids = lua_isstring(L, -1) ? lua_tolstring(L, -1, &n) : "";
    check_id_list(L, ids, n);
    q.id_text.assign(ids, n);
    lua_pop(L, 1);
    q.kind = static_cast<int32_t>(field_int(L, arg, "kind", DocQuery::kNoKind, 0, DocQuery::kNoKind));
    q.int_filter = static_cast<int32_t>(field_int(L, arg, "owner", -1, INT32_MIN, INT32_MAX));
    q.text_filter = field_text(L, arg, "search");
    q.name_filter = field_text(L, arg, "name");
    q.second_text = field_text(L, arg, "second_text");
    q.word = static_cast<uint16_t>(field_int(L, arg, "version", 0, 0, UINT16_MAX));
    return q;
}
// Options: a DocQueryOptions, or a table of handler, second, id_attribute and a list of the flag
// numbers set.
DocQueryOptions options_arg(lua_State* L, int arg) {
    if (!lua_istable(L, arg))
        return *static_cast<const DocQueryOptions*>(
            LuaBinding::to_native(L, &g_doc_query_options_class.descriptor, arg, nullptr));
    DocQueryOptions o;
    o.handler_name = field_text(L, arg, "handler");
    o.second_name = field_text(L, arg, "second");
    const std::string id = field_text(L, arg, "id_attribute");
    if (!id.empty()) o.id_attribute = id;
    lua_getfield(L, arg, "flags");
    if (lua_istable(L, -1)) {
        for (int i = 1;; ++i) {
            lua_rawgeti(L, -1, i);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                break;
            }
            const lua_Integer f = luaL_checkinteger(L, -1);
            if (f < 0 || f > 23) luaL_error(L, "option flag %d is outside 0 to 23", static_cast<int>(f));
            o.flags |= opt(static_cast<int>(f));
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    return o;
}
OptionalFlag flag_arg(lua_State* L, int arg) {
    OptionalFlag f;
    if (given(L, arg)) {
        f.present = true;
        f.value = lua_toboolean(L, arg) ? 1 : 0;
    }
    return f;
}
DocNamePair names_arg(lua_State* L, int arg) {
    luaL_checktype(L, arg, LUA_TTABLE);
    lua_rawgeti(L, arg, 1);
    lua_rawgeti(L, arg, 2);
    DocNamePair p{lua_isstring(L, -2) ? lua_tostring(L, -2) : "", lua_isstring(L, -1) ? lua_tostring(L, -1) : ""};
    lua_pop(L, 2);
    return p;
}
const SaveContext& context_arg(lua_State* L, int arg) {
    return *static_cast<const SaveContext*>(LuaBinding::to_native(L, &g_save_context_class.descriptor, arg, nullptr));
}
template <typename T>
const T& record_arg(lua_State* L, LuaBoundClass& bound, int arg) {
    return *static_cast<const T*>(LuaBinding::to_native(L, &bound.descriptor, arg, nullptr));
}

void push_document(lua_State* L, const CachedDocumentRef& doc) {
    if (!doc) {
        lua_pushnil(L);
        return;
    }
    lua_createtable(L, 0, 5);
    lua_pushinteger(L, doc->id);
    lua_setfield(L, -2, "id");
    lua_pushboolean(L, doc->ready);
    lua_setfield(L, -2, "ready");
    lua_pushlstring(L, doc->data.data(), doc->data.size());
    lua_setfield(L, -2, "data");
    // The document ids of the vector graphics the document uses, in listed order.
    lua_createtable(L, static_cast<int>(doc->graphic_ids.size()), 0);
    for (size_t i = 0; i < doc->graphic_ids.size(); ++i) {
        lua_pushinteger(L, doc->graphic_ids[i]);
        lua_rawseti(L, -2, static_cast<int>(i) + 1);
    }
    lua_setfield(L, -2, "graphics");
    // A match document adds the entry table its reader kept.
    if (doc->match && doc->match->table_ref != LUA_NOREF && doc->match->table_ref != LUA_REFNIL) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, doc->match->table_ref);
        lua_setfield(L, -2, "entry");
    }
}

// ---- the per-store template -----------------------------------------------------------------

// The submit of each store: builds its record's document.
bool build_team(lua_State* L, std::string& out, const SaveContext& c, OptionalFlag f) {
    return TeamDocStore::record_to_json(out, record_arg<TeamRecord>(L, g_team_record_class, 3), c, f);
}
bool build_match(lua_State* L, std::string& out, const SaveContext& c, OptionalFlag f) {
    return MatchDocStore::record_to_json(out, record_arg<MatchRecord>(L, g_match_record_class, 3), c, f);
}
bool build_graphic(lua_State* L, std::string& out, const SaveContext& c, OptionalFlag f) {
    return VectorGraphicDocStore::record_to_json(out, record_arg<GraphicItem>(L, g_graphic_item_class, 3), &c, f);
}
bool build_struct_item(lua_State* L, std::string& out, const SaveContext& c, OptionalFlag f) {
    return StructItemDocStore::record_to_json(out, record_arg<StructItemRecord>(L, g_struct_item_record_class, 3), c, f);
}
bool build_graph(lua_State* L, std::string& out, const SaveContext& c, OptionalFlag f) {
    return GraphDocStore::record_to_json(out, record_arg<GraphSlot>(L, g_graph_slot_class, 3), c, f);
}
bool build_companion(lua_State* L, std::string& out, const SaveContext& c, OptionalFlag f) {
    return TeamCompanionDocStore::record_to_json(out, record_arg<TeamCompanionRecord>(L, g_team_companion_record_class, 3), c,
                                                 f);
}
bool build_player(lua_State* L, std::string& out, const SaveContext& c, OptionalFlag f) {
    return PlayerDocStore::record_to_json(out, record_arg<PlayerCardRecord>(L, g_player_card_record_class, 3), c, f);
}
// Pictures are built by the picture submit request once its producing operation has finished.
bool build_nothing(lua_State*, std::string&, const SaveContext&, OptionalFlag) { return false; }

using Builder = bool (*)(lua_State*, std::string&, const SaveContext&, OptionalFlag);

// The four classes of each store: store object, settings, job, submit request.
LuaBoundClass g_doc_store_classes[static_cast<int>(DocKind::kCount)][4];
template <DocKind Kind>
struct StoreClasses {
    static inline LuaBoundClass& store = g_doc_store_classes[static_cast<int>(Kind)][0];
    static inline LuaBoundClass& settings = g_doc_store_classes[static_cast<int>(Kind)][1];
    static inline LuaBoundClass& job = g_doc_store_classes[static_cast<int>(Kind)][2];
    static inline LuaBoundClass& submit = g_doc_store_classes[static_cast<int>(Kind)][3];
};

template <DocKind Kind, typename Store>
void construct_job(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* store = static_cast<Store*>(LuaBinding::to_native(L, &StoreClasses<Kind>::store.descriptor, first, nullptr));
    FetchEntryList* pool = &store->working;
    const WebConnection c{static_cast<uint64_t>(luaL_optinteger(L, first + 1, 0)),
                          lua_opt_int32(L, first + 2, 0),
                          lua_opt_int32(L, first + 3, 0)};
    // A buffer value given as the sixth argument is the payload area (its capacity, not owned);
    // the job keeps a reference to it so the bytes live as long as it writes into them.
    ByteBuffer* buffer = nullptr;
    const int buffer_arg = first + 5;
    if (given(L, buffer_arg)) {
        buffer = static_cast<ByteBuffer*>(LuaBinding::to_native(L, &g_byte_buffer_class.descriptor, buffer_arg, nullptr));
        if (!buffer->data || buffer->capacity == 0) luaL_argerror(L, buffer_arg, "buffer with room expected");
    }
    auto* job = new (object) DocStoreJob(doc_store_kind(Kind), *pool, c, buffer ? buffer->data : nullptr,
                                         buffer ? buffer->capacity : 0);
    // The job works in the store's pool: it keeps the store alive.
    lua_pushvalue(L, first);
    job->set_store_ref(luaL_ref(L, LUA_REGISTRYINDEX));
    if (buffer) {
        lua_pushvalue(L, buffer_arg);
        job->set_buffer_ref(luaL_ref(L, LUA_REGISTRYINDEX));
    }
}
template <DocKind Kind, typename Request>
void construct_submit(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    const auto* s = static_cast<const DocRequestSettings*>(
        LuaBinding::to_native(L, &StoreClasses<Kind>::settings.descriptor, first, nullptr));
    const WebConnection c{static_cast<uint64_t>(luaL_optinteger(L, first + 1, 0)), 0, 0};
    new (object) Request(*s, c);
}

template <DocKind Kind>
DocStoreJob* job_self(lua_State* L) {
    return lua_self<DocStoreJob>(L, StoreClasses<Kind>::job);
}
constexpr int32_t kKeptJobContext = LuaBinding::kOwnKeys - 1;
constexpr int32_t kKeptJobCache = LuaBinding::kOwnKeys - 2;
// The key of the start callback in the job's own table.
constexpr char kJobCallbackKey = 0;
template <DocKind Kind>
int job_start(lua_State* L) {
    DocStoreJob* j = job_self<Kind>(L);
    const DocQuery q = query_arg(L, 2);
    const DocQueryOptions o = options_arg(L, 3);
    const SaveContext* c = given(L, 4) ? &context_arg(L, 4) : nullptr;
    auto* cache = static_cast<DocumentCache*>(LuaBinding::to_native(L, &g_document_cache_class.descriptor, 7, nullptr));
    if (given(L, 5)) luaL_checktype(L, 5, LUA_TFUNCTION);
    // The job keeps the callback until it is started again, in its own table: a callback that
    // refers to the job is collected with it. The job calls nothing natively, so nothing pins it.
    if (LuaBinding::push_own_table(L, 1, given(L, 5))) {
        lua_pushlightuserdata(L, const_cast<char*>(&kJobCallbackKey));
        if (given(L, 5)) lua_pushvalue(L, 5);
        else lua_pushnil(L);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
    j->start(q, o, c, cache);
    // The job reads the context and the cache as its replies come, in later calls: it keeps their
    // values (none given drops what an earlier start kept).
    LuaBinding::keep_with_owner(L, 1, kKeptJobContext, 4);
    LuaBinding::keep_with_owner(L, 1, kKeptJobCache, 7);
    return 0;
}
template <DocKind Kind>
int job_poll(lua_State* L) {
    // Script tables of the converted documents are built in the polling state only.
    DocStoreJob* j = job_self<Kind>(L);
    const float dt = static_cast<float>(luaL_optnumber(L, 2, 0.0));
    // The cache the converters fill stays on the stack for the poll: a finaliser that starts the
    // job again with another cache drops the job's hold on this one.
    LuaBinding::push_kept_value(L, 1, kKeptJobCache);
    j->set_script_state(L);
    const bool done = j->poll(dt);
    j->set_script_state(nullptr);
    lua_pushboolean(L, done);
    return 1;
}
template <DocKind Kind>
int job_result_count(lua_State* L) {
    lua_pushinteger(L, job_self<Kind>(L)->result_count());
    return 1;
}
template <DocKind Kind>
int job_result(lua_State* L) {
    DocStoreJob* j = job_self<Kind>(L);
    push_document(L, j->result(lua_check_position(L, 2)));
    return 1;
}
template <DocKind Kind>
int job_total(lua_State* L) {
    lua_pushinteger(L, job_self<Kind>(L)->total());
    return 1;
}
template <DocKind Kind>
int job_state(lua_State* L) {
    lua_pushinteger(L, job_self<Kind>(L)->job_state());
    return 1;
}
template <DocKind Kind, Builder Build>
int submit_method(lua_State* L) {
    auto* r = lua_self<DocSubmitRequest>(L, StoreClasses<Kind>::submit);
    const DocNamePair names = names_arg(L, 2);
    luaL_checkinteger(L, 4);  // read and not used
    const SaveContext& c = context_arg(L, 5);
    const OptionalFlag flag = flag_arg(L, 6);
    lua_pushboolean(L, r->submit(names, [&](std::string& out) { return Build(L, out, c, flag); }));
    return 1;
}
template <DocKind Kind>
int read_int_reply(lua_State* L) {
    auto* r = lua_self<DocSubmitRequest>(L, StoreClasses<Kind>::submit);
    auto* p = lua_out_native<DocProgress>(L, g_doc_progress_class, 2);
    r->read_int_reply(*p, lua_check_int32(L, 3));
    return 0;
}

// The picture store's submit: the names, the picture id, the source object, the save context and
// the optional flag; the program's factory makes the operation that produces the picture record.
// True when an operation was started (else the request has ended failed).
template <DocKind Kind>
int picture_submit_method(lua_State* L) {
    auto* r = lua_self<PictureSubmitRequest>(L, StoreClasses<Kind>::submit);
    const DocNamePair names = names_arg(L, 2);
    Uuid id{};
    std::memcpy(&id, LuaBinding::to_native(L, &g_uuid_class.descriptor, 3, nullptr), sizeof id);
    luaL_checkany(L, 4);
    const SaveContext* c = given(L, 5) ? &context_arg(L, 5) : nullptr;
    const OptionalFlag flag = flag_arg(L, 6);
    if (!g_picture_producer_factory) engine_report_missing_operation("picture producer", "picture submit");
    std::unique_ptr<PictureProducer> producer =
        g_picture_producer_factory ? g_picture_producer_factory->make(L, 4, id.low_half(), id.high_half(), c) : nullptr;
    const bool started = producer != nullptr;
    r->begin(names, std::move(producer), flag);
    lua_pushboolean(L, started);
    return 1;
}
// Reads its arguments; the picture store keeps no progress.
template <DocKind Kind>
int picture_read_int_reply(lua_State* L) {
    lua_self<PictureSubmitRequest>(L, StoreClasses<Kind>::submit);
    LuaBinding::to_native(L, &g_doc_progress_class.descriptor, 2, nullptr);
    luaL_checkinteger(L, 3);
    return 0;
}

// The start method of the job and the submit method share their name.
constexpr const char* kStartMethod = "start";

// The submit class of each store: its request type and methods.
template <DocKind Kind, Builder Build>
struct SubmitClass {
    using Request = DocSubmitRequest;
    static constexpr LuaMethod kMethods[] = {{kStartMethod, submit_method<Kind, Build>}, {"read_int_reply", read_int_reply<Kind>}};
};
template <Builder Build>
struct SubmitClass<DocKind::kPicture, Build> {
    using Request = PictureSubmitRequest;
    static constexpr LuaMethod kMethods[] = {{kStartMethod, picture_submit_method<DocKind::kPicture>},
                                             {"read_int_reply", picture_read_int_reply<DocKind::kPicture>}};
};

void settings_members(LuaClassBuilder& b) {
    b.field("first", &DocRequestSettings::first).field("second", &DocRequestSettings::second);
}
// The store object's two members are its working pool's settings.
template <typename Store>
void store_members(LuaClassBuilder& b) {
    const size_t at = offsetof(Store, working) + offsetof(FetchEntryList, settings);
    b.add_int32_field("first", static_cast<int32_t>(at + offsetof(DocRequestSettings, first)))
        .add_int32_field("second", static_cast<int32_t>(at + offsetof(DocRequestSettings, second)));
}

LuaBoundClass* const kJobPrerequisites[] = {&g_document_cache_class, &g_doc_progress_class};

// The four classes of one store, named after the store.
#define DOC_STORE_SCRIPT_CLASSES(X)                                         \
    X(kTeam, TeamDocStore, TwoPoolStore, build_team)                        \
    X(kMatch, MatchDocStore, SinglePoolStore, build_match)                  \
    X(kVectorGraphic, VectorGraphicDocStore, SinglePoolStore, build_graphic) \
    X(kStructItem, StructItemDocStore, SinglePoolStore, build_struct_item)  \
    X(kPicture, PictureDocStore, SinglePoolStore, build_nothing)            \
    X(kGraph, GraphDocStore, SinglePoolStore, build_graph)                  \
    X(kCompanion, TeamCompanionDocStore, CompanionPoolStore, build_companion) \
    X(kPlayer, PlayerDocStore, SinglePoolStore, build_player)


#define DOC_STORE_REGISTER(kind, Name, Store, build)                                                                  \
    const LuaMethod k##Name##JobMethods[] = {{kStartMethod, job_start<DocKind::kind>},                         \
                                             {"poll", job_poll<DocKind::kind>},                                \
                                             {"result_count", job_result_count<DocKind::kind>},                \
                                             {"result", job_result<DocKind::kind>},                            \
                                             {"total", job_total<DocKind::kind>},                              \
                                             {"job_state", job_state<DocKind::kind>}};                         \
    using Name##Submit = SubmitClass<DocKind::kind, build>;                                                     \
    const LuaClassSpec k##Name##StoreSpec{.name = #Name,                                                       \
                                          .bound = &g_doc_store_classes[static_cast<int>(DocKind::kind)][0],                        \
                                          .alignment = 8,                                                      \
                                          .size_of = lua_size_of<Store>,                                       \
                                          .construct = lua_construct_default<Store>,                           \
                                          .destruct = lua_destruct<Store>,                                     \
                                          .members = store_members<Store>};                                           \
    const LuaClassSpec k##Name##SettingsSpec{.name = #Name "Settings",                                         \
                                             .bound = &g_doc_store_classes[static_cast<int>(DocKind::kind)][1],                  \
                                             .alignment = 4,                                                   \
                                             .size_of = lua_size_of<DocRequestSettings>,                       \
                                             .construct = lua_construct_default<DocRequestSettings>,           \
                                             .trivial = true,                                                  \
                                             .members = settings_members};                                     \
    const LuaClassSpec k##Name##JobSpec{.name = #Name "Job",                                                   \
                                        .bound = &g_doc_store_classes[static_cast<int>(DocKind::kind)][2],                            \
                                        .base = &g_service_json_request_class,                                 \
                                        .alignment = 8,                                                        \
                                        .size_of = lua_size_of<DocStoreJob>,                                   \
                                        .construct = construct_job<DocKind::kind, Store>,                             \
                                        .ctor_arg_count = 7,                                                   \
                                        .destruct = lua_destruct<DocStoreJob>,                                 \
                                        .methods = k##Name##JobMethods,                                        \
                                        .prerequisites = kJobPrerequisites};                                   \
    const LuaClassSpec k##Name##SubmitSpec{.name = #Name "Submit",                                             \
                                           .bound = &g_doc_store_classes[static_cast<int>(DocKind::kind)][3],                      \
                                           .base = &g_service_json_request_class,                              \
                                           .alignment = 8,                                                     \
                                           .size_of = lua_size_of<Name##Submit::Request>,                      \
                                           .construct = construct_submit<DocKind::kind, Name##Submit::Request>, \
                                           .ctor_arg_count = 4,                                                \
                                           .destruct = lua_destruct<Name##Submit::Request>,                    \
                                           .methods = Name##Submit::kMethods,                                  \
                                           .prerequisites = kJobPrerequisites};                                \
    LuaClassRegistration s_##Name##Store(&lua_registration_thunk<k##Name##StoreSpec>, k##Name##StoreSpec);      \
    LuaClassRegistration s_##Name##Settings(&lua_registration_thunk<k##Name##SettingsSpec>, k##Name##SettingsSpec); \
    LuaClassRegistration s_##Name##Job(&lua_registration_thunk<k##Name##JobSpec>, k##Name##JobSpec);              \
    LuaClassRegistration s_##Name##Submit(&lua_registration_thunk<k##Name##SubmitSpec>, k##Name##SubmitSpec);
DOC_STORE_SCRIPT_CLASSES(DOC_STORE_REGISTER)
#undef DOC_STORE_REGISTER
#undef DOC_STORE_SCRIPT_CLASSES

}  // namespace
