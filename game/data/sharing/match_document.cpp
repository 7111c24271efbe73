// Reading the listing entries of the match documents and the text check of their names.
#include "game/data/sharing/match_document.h"

#include <cjson/cJSON.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "game/data/sharing/shared_match.h"
#include "game/records/documents/document_cache.h"
#include "online/web/base64.h"
#include "online/web/online_user_id_script.h"
#include "platform/text/text_check.h"
#include "records/layouts/schema_blob.h"
#include "script/binding/compress.h"
#include "script/binding/value_classes.h"
#include "script/binding/engine_services.h"

namespace {

// Given for an item that is absent or neither number nor string, so a real 0 can be told from no
// value.
constexpr float kMissingReal = -1.0f;

int32_t int_item(const cJSON* entry, const char* key, int32_t fallback) { return json_int_item(entry, key, fallback); }

// A number has to reach 1 here, so 0.5 reads as false, while store_bool_item takes the same 0.5 as
// true. A string or a missing item is false in both.
uint8_t bool_item(const cJSON* entry, const char* key) {
    const cJSON* item = cJSON_GetObjectItem(entry, key);
    if (cJSON_IsTrue(item)) return 1;
    if (cJSON_IsNumber(item)) return item->valuedouble >= 1.0 ? 1 : 0;
    return 0;
}

// The document stores' booleans: true, or a number above 0.
uint8_t store_bool_item(const cJSON* entry, const char* key) {
    const cJSON* item = cJSON_GetObjectItem(entry, key);
    return cJSON_IsTrue(item) || (cJSON_IsNumber(item) && item->valuedouble > 0.0) ? 1 : 0;
}

// Accepts a number or a string holding one. Text that does not start with a number reads as 0
// through strtof, not as the missing value.
float real_item(const cJSON* entry, const char* key) {
    const cJSON* item = cJSON_GetObjectItem(entry, key);
    if (cJSON_IsNumber(item)) return static_cast<float>(item->valuedouble);
    if (cJSON_IsString(item) && item->valuestring) {
        PathString text;
        text.init();
        text.append(item->valuestring);
        return std::strtof(text.data, nullptr);
    }
    return kMissingReal;
}

// The id is taken from a string only, since a JSON number is held as a double and cannot carry
// every 64-bit value exactly. Without a text the result stays all zero, with no kind set.
OnlineUserId user_item(const cJSON* entry, const char* key) {
    OnlineUserId id{};
    const cJSON* item = cJSON_GetObjectItem(entry, key);
    if (cJSON_IsString(item) && item->valuestring && item->valuestring[0]) {
        id.id = static_cast<uint64_t>(std::strtoll(item->valuestring, nullptr, 10));
        id.kind = kOnlineUserIdNumeric;
    }
    return id;
}

// The name wins when there is one. Otherwise 3 becomes "3", and -1, the fallback of the integer
// items, becomes an empty text.
std::string display_text(const Name& name, int32_t value) {
    if (name.length() > 0) return name.c_str();
    return value == -1 ? std::string() : std::to_string(value);
}

// Decodes and decompresses the entry's data into the record; true when both steps succeeded and
// the record arrived whole.
bool restore_from_data(const char* text, MatchRecord& record) {
    // Both stages work in buffers of one fixed size, so an entry that needs more than
    // kEntryBufferBytes at either stage is not restored.
    std::vector<uint8_t> decoded(kEntryBufferBytes, 0);
    // The document stores write the data item as standard Base64; records shared in the match text
    // encoding (its own alphabet and '.' padding) read as well. The two alphabets differ in their
    // last two characters and their padding, so a text is never valid in both with other bytes.
    int32_t n = decode_match_text(text, std::strlen(text), decoded.data(), kEntryBufferBytes);
    if (n < 0) n = Base64::decode(text, decoded.data(), kEntryBufferBytes);
    if (n < 0) return false;
    std::vector<uint8_t> plain(kEntryBufferBytes, 0);
    // Goes in as the room in the buffer and comes back as the number of bytes unpacked, which
    // bounds what the loader reads.
    uint32_t length = kEntryBufferBytes;
    if (uncompress_bytes(plain.data(), &length, decoded.data(), static_cast<uint32_t>(n)) != kCompressOk) return false;
    // Members the blob lacks keep their defaults; the document counts as loaded all the same. A
    // record that did not arrive whole is refused, as a data item that does not decode is.
    if (SchemaBlob::load(match_record_schema::kType, &record, RecordBlob{plain.data(), length}).status ==
        SchemaLoadStatus::Cut)
        return false;
    // Set after the load, because the load fills the record and could otherwise replace the flag.
    set_flag_bit1(record, true);
    return true;
}

// The ids of a nested list: numbers, numeric strings or objects with an id item; each names a
// document of the store (created when new).
void read_refs(const cJSON* entry, const char* key, MatchDocumentMap& store, std::vector<int32_t>& ids, lua_State* L,
               int table) {
    // The new list table stays on top of the stack through the loop, and the final setfield pops
    // it. The ids are only appended, so the caller has to clear the vector first.
    lua_createtable(L, 0, 0);
    const cJSON* list = cJSON_GetObjectItem(entry, key);
    // The number 12, the string "12" and an object whose id is 12 all name document 12. An element
    // of another type falls to -1, so such elements share the one document with that id.
    for (const cJSON* c = list && !cJSON_IsNull(list) ? list->child : nullptr; c; c = c->next) {
        int32_t id = -1;
        if (cJSON_IsNumber(c))
            id = c->valueint;
        else if (cJSON_IsString(c) && c->valuestring)
            id = static_cast<int32_t>(std::strtol(c->valuestring, nullptr, 10));
        else if (cJSON_IsObject(c))
            id = int_item(c, entry_keys::kId, -1);
        const MatchDocumentRef ref = store.find_or_create(id);
        ids.push_back(ref->id);
        // The next index is the current length plus 1, read while the list is still on top. After
        // key and value are pushed the list sits at -3, which is where settable expects it.
        lua_pushinteger(L, static_cast<lua_Integer>(lua_objlen(L, -1) + 1));
        lua_pushinteger(L, ref->id);
        lua_settable(L, -3);
    }
    lua_setfield(L, table, key);
}

// Writes the fields of an entry's script table (at `table`).
struct EntryFields {
    // The table index must be absolute: each method pushes a value before setting the field, which
    // would shift an index counted from the top.
    lua_State* L;
    int table;
    void integer(const char* key, lua_Integer v) const {
        lua_pushinteger(L, v);
        lua_setfield(L, table, key);
    }
    void boolean(const char* key, bool v) const {
        lua_pushboolean(L, v);
        lua_setfield(L, table, key);
    }
};

// The table on top of the stack becomes the document's entry table (popped), in place of any
// earlier one.
void keep_entry_table(lua_State* L, MatchDocument& doc) {
    // Releases the old registry reference first, or the earlier table would be held for the life
    // of the Lua state. luaL_ref then pops the new table, which leaves the stack as it was before
    // the table was created.
    if (doc.table_ref != LUA_NOREF && doc.table_ref != LUA_REFNIL) luaL_unref(L, LUA_REGISTRYINDEX, doc.table_ref);
    doc.table_ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

// The record's name (at most its 32 bytes) under "name".
void set_name_field(lua_State* L, int table, const MatchRecord& r) {
    // A name may fill its field without a terminating zero, so the length is bounded by the field
    // and pushed explicitly.
    lua_pushlstring(L, r.name, strnlen(r.name, sizeof r.name));
    lua_setfield(L, table, "name");
}

// The id through its class; an absent id is the all-zero value (`is_set` false).
void push_user(lua_State* L, const OnlineUserId& id) { push_online_user_id(L, id); }

}  // namespace

// Changes this one flag and keeps the others, among them the approved flag that shares the byte.
void set_flag_bit1(MatchRecord& record, bool on) {
    record.flags = static_cast<uint8_t>(on ? (record.flags | kRecordFlagRestored) : (record.flags & ~kRecordFlagRestored));
}

// Replaces the name by its first character, a dash and a fixed text, with '?' for an empty name.
// The new text is built aside because it reads the old first character, and the field is zeroed so
// that no byte of the old name remains. Doing it twice gives the same name.
void make_prefixed_id32(MatchRecord& record) {
    char text[sizeof record.name];
    std::snprintf(text, sizeof text, "%c-%s", record.name[0] ? record.name[0] : '?', kPrefixedIdName);
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, text, std::strlen(text));
}

// Looking up an unknown id inserts an empty slot, which is filled at once. The sequence number
// grows only with new documents, so it keeps the order in which ids were first seen, whether as an
// entry or as a reference.
MatchDocumentRef MatchDocumentMap::find_or_create(int32_t id) {
    MatchDocumentRef& slot = documents[id];
    if (!slot) {
        slot = std::make_shared<MatchDocument>();
        slot->id = id;
        slot->sequence = created++;
    }
    return slot;
}

// Reads one entry into its document in the store: first the record, then the link and check
// fields, then names and references, and last the script table. Reading the same id again updates
// the same document, so holders of the reference see the new values.
MatchDocumentRef read_listing_entry(const cJSON* entry, bool trusted, MatchDocumentMap& store, uint64_t service,
                                    std::vector<std::unique_ptr<TextCheckJob>>& jobs, lua_State* L) {
    namespace k = entry_keys;
    const int32_t id = int_item(entry, k::kId, -1);
    const int32_t version = int_item(entry, k::kVersion, 0);
    MatchDocumentRef doc = store.find_or_create(id);
    doc->id = id;
    // Only the low 16 bits are kept, so version 65537 becomes 1. The record's link and the script
    // table use the same cast and agree with this.
    doc->version = static_cast<uint16_t>(version);

    // Tells whether this very entry brought a record. An entry without data leaves the document's
    // record and its loaded mark from an earlier read alone.
    bool restored = false;
    const cJSON* data = cJSON_GetObjectItem(entry, shared_keys::kData);
    if (cJSON_IsString(data) && data->valuestring && data->valuestring[0]) {
        restored = restore_from_data(data->valuestring, doc->record);
        doc->data_loaded = restored ? 1 : 0;
    }

    MatchRecord& r = doc->record;
    // The link is written after the restore, so the entry's own id, version and values win over
    // those in the stored data.
    r.link.document_id = id;
    r.link.linked = static_cast<uint16_t>(version);
    // The two values cross over: value A goes to ref_b and value B to ref_a. The display texts and
    // the script fields below rely on this, taking home from ref_b and away from ref_a.
    r.link.ref_b = int_item(entry, k::kValueA, -1);
    r.link.ref_a = int_item(entry, k::kValueB, -1);
    r.link.b1 = 0;
    r.link.b0 = bool_item(entry, k::kFlag);
    doc->checked = bool_item(entry, k::kChecked);
    doc->approved = bool_item(entry, k::kApproved);

    auto set_approved_bit = [&r](bool on) {
        r.flags = static_cast<uint8_t>(on ? (r.flags | kRecordFlagApproved) : (r.flags & ~kRecordFlagApproved));
    };
    // A trusted listing keeps the name and needs both marks for the approved flag. Otherwise a
    // checked but refused entry loses its name, and an unchecked one stays unapproved and queues a
    // text check, though only if its record was restored just now.
    if (trusted) {
        set_approved_bit(doc->checked && doc->approved);
    } else if (doc->checked) {
        if (!doc->approved) make_prefixed_id32(r);
        set_approved_bit(doc->approved);
    } else {
        set_approved_bit(false);
        if (restored) jobs.push_back(std::make_unique<TextCheckJob>(doc, service));
    }

    // The readers below only append, so without this a second read of the entry would list each
    // reference twice.
    doc->refs_t.clear();
    doc->refs_s.clear();
    for (int i = 0; i < 6; ++i) {
        const cJSON* n = cJSON_GetObjectItem(entry, k::kNames[i]);
        doc->names[i] = Name(cJSON_IsString(n) && n->valuestring ? n->valuestring : "");
    }
    const std::string display_a = display_text(doc->names[1], r.link.ref_b);
    const std::string display_b = display_text(doc->names[4], r.link.ref_a);
    const OnlineUserId user_a = user_item(entry, k::kUserA);
    const OnlineUserId user_b = user_item(entry, k::kUserB);

    if (!L) {
        // Without a script state only the native parts are read.
        std::vector<int32_t> ids;
        auto collect = [&](const char* key, std::vector<int32_t>& out) {
            const cJSON* list = cJSON_GetObjectItem(entry, key);
            for (const cJSON* c = list && !cJSON_IsNull(list) ? list->child : nullptr; c; c = c->next) {
                const int32_t rid = cJSON_IsNumber(c) ? c->valueint
                                    : cJSON_IsObject(c) ? int_item(c, k::kId, -1)
                                    : cJSON_IsString(c) ? static_cast<int32_t>(std::strtol(c->valuestring, nullptr, 10))
                                                        : -1;
                out.push_back(store.find_or_create(rid)->id);
            }
        };
        collect(k::kRefsS, doc->refs_s);
        collect(k::kRefsT, doc->refs_t);
        return doc;
    }

    lua_createtable(L, 0, 10);
    // Taken as an absolute index, since the nested lists and user values pushed later change the
    // top.
    const int table = lua_gettop(L);
    const EntryFields fields{L, table};
    auto set_int = [&](const char* key, lua_Integer v) { fields.integer(key, v); };
    auto set_bool = [&](const char* key, bool v) { fields.boolean(key, v); };
    auto set_text = [&](const char* key, const std::string& v) {
        lua_pushlstring(L, v.data(), v.size());
        lua_setfield(L, table, key);
    };
    set_int("id", id);
    set_int("version", static_cast<uint16_t>(version));
    set_bool("featured", r.link.b0 != 0);
    set_int("home_score", r.link.ref_b);
    set_text("home_display", display_a);
    // Each pushed value is taken off again by the setfield that follows. The pairs must stay
    // together, as keep_entry_table expects the entry table on top at the end.
    push_user(L, user_a);
    lua_setfield(L, table, "home_user");
    set_int("away_score", r.link.ref_a);
    set_text("away_display", display_b);
    push_user(L, user_b);
    lua_setfield(L, table, "away_user");
    set_bool("checked", doc->checked);
    set_bool("approved", doc->approved);
    set_int("views", int_item(entry, k::kCount, -1));
    lua_pushnumber(L, real_item(entry, k::kRealA));
    lua_setfield(L, table, "rating");
    lua_pushnumber(L, real_item(entry, k::kRealB));
    lua_setfield(L, table, "length");
    set_int("extra", int_item(entry, k::kExtra, 0));
    {
        const cJSON* t = cJSON_GetObjectItem(entry, k::kTitle);
        PathString title;
        title.init();
        if (cJSON_IsString(t) && t->valuestring) title.append(t->valuestring);
        set_text(k::kTitle, std::string(title.data, static_cast<size_t>(title.length)));
    }
    read_refs(entry, k::kRefsS, store, doc->refs_s, L, table);
    read_refs(entry, k::kRefsT, store, doc->refs_t, L, table);

    keep_entry_table(L, *doc);
    return doc;
}

// The document cache's counterpart of the listing read. The document comes from the cache under
// the entry's id, its graphs and teams are converted through the context, and no text check is
// queued.
MatchDocumentRef MatchDocument::read_from_entry(cJSON* entry, uint8_t converter_flag, DocumentCache& cache,
                                                const DocConvertContext& context) {
    namespace k = entry_keys;
    const int32_t id = int_item(entry, k::kId, -1);
    CachedDocumentRef& cached = cache.find_or_create(DocKind::kMatch, id);
    if (!cached->match) {
        cached->match = std::make_shared<MatchDocument>();
        cached->match->id = id;
    }
    // From here the work goes through this shared reference. The cache slot is last touched before
    // the converters run, so it does not matter if they add documents to the cache.
    MatchDocumentRef doc = cached->match;
    const int32_t version = int_item(entry, k::kVersion, 0);
    doc->version = static_cast<uint16_t>(version);

    // A data item that is missing, empty or unreadable leaves the record as it was.
    const cJSON* data = cJSON_GetObjectItem(entry, shared_keys::kData);
    doc->data_loaded = cJSON_IsString(data) && data->valuestring && data->valuestring[0] &&
                               restore_from_data(data->valuestring, doc->record)
                           ? 1
                           : 0;
    // Follows this read alone: an entry without usable data makes the cached document not ready,
    // even if an earlier one had loaded.
    cached->ready = doc->data_loaded;

    MatchRecord& r = doc->record;
    r.link.document_id = id;
    r.link.linked = static_cast<uint16_t>(version);
    r.link.ref_b = int_item(entry, k::kValueA, -1);
    r.link.ref_a = int_item(entry, k::kValueB, -1);
    r.link.b0 = store_bool_item(entry, k::kFlag);
    r.link.b1 = 0;
    doc->checked = store_bool_item(entry, k::kStoreBoolA);
    doc->approved = store_bool_item(entry, k::kStoreBoolB);
    const bool both = doc->checked && doc->approved;
    r.flags = static_cast<uint8_t>(both ? (r.flags | kRecordFlagApproved) : (r.flags & ~kRecordFlagApproved));
    // Comes after the restore, so it is the restored name that gets replaced. A nonzero
    // converter_flag keeps the name of a refused match, though the approved flag stays off.
    if (converter_flag == 0 && doc->checked && !doc->approved) make_prefixed_id32(r);

    // The graph and team documents the match lists.
    auto convert_list = [&](const char* key, DocConvertContext::Converter convert, std::vector<CachedDocumentRef>& out,
                            std::vector<int32_t>& ids) {
        // Cleared before the tests, so an entry without the list, or a context without the
        // converter, ends with empty lists and not with those of an earlier read.
        out.clear();
        ids.clear();
        cJSON* list = cJSON_GetObjectItem(entry, key);
        if (!cJSON_IsArray(list) || !convert) return;
        for (cJSON* c = list->child; c; c = c->next) {
            if (!cJSON_IsObject(c)) continue;
            CachedDocumentRef converted = convert(c, context);
            if (!converted) continue;
            // The id is read before the move, which empties the reference. Entries that fail to
            // convert were skipped above, so ids and documents match index by index.
            ids.push_back(converted->id);
            out.push_back(std::move(converted));
        }
    };
    convert_list(k::kStoreGraphs, context.convert_graph, doc->graphs, doc->refs_s);
    convert_list(k::kStoreTeams, context.convert_team, doc->teams, doc->refs_t);

    lua_State* L = context.L;
    // The native document is complete at this point, so without a script state only the table is
    // left out.
    if (!L) return doc;
    lua_createtable(L, 0, 9);
    const int table = lua_gettop(L);
    const EntryFields fields{L, table};
    auto set_int = [&](const char* key, lua_Integer v) { fields.integer(key, v); };
    auto set_bool = [&](const char* key, bool v) { fields.boolean(key, v); };
    auto set_ids = [&](const char* key, const std::vector<int32_t>& ids) {
        lua_createtable(L, static_cast<int>(ids.size()), 0);
        // Lua lists count from 1: ids 7 and 9 are stored at indices 1 and 2.
        for (size_t i = 0; i < ids.size(); ++i) {
            lua_pushinteger(L, ids[i]);
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
        lua_setfield(L, table, key);
    };
    set_int("id", id);
    set_int("version", static_cast<uint16_t>(version));
    // Undoes the crossing made above, so the script finds each value under the key it had in the
    // entry.
    set_int(k::kValueA, r.link.ref_b);
    set_int(k::kValueB, r.link.ref_a);
    set_bool(k::kFlag, r.link.b0 != 0);
    set_bool(k::kStoreBoolA, doc->checked != 0);
    set_bool(k::kStoreBoolB, doc->approved != 0);
    set_bool("loaded", doc->data_loaded != 0);
    set_name_field(L, table, r);
    set_ids(k::kStoreGraphs, doc->refs_s);
    set_ids(k::kStoreTeams, doc->refs_t);
    keep_entry_table(L, *doc);
    return doc;
}

// Writes into the table the scripts already hold instead of making a new one, so they see the
// result of a later check. Only the two marks and the name are renewed.
void MatchDocument::refresh_check_fields(lua_State* L) const {
    if (!L || table_ref == LUA_NOREF || table_ref == LUA_REFNIL) return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, table_ref);
    if (lua_istable(L, -1)) {
        const int table = lua_gettop(L);
        lua_pushboolean(L, checked != 0);
        lua_setfield(L, table, entry_keys::kStoreBoolA);
        lua_pushboolean(L, approved != 0);
        lua_setfield(L, table, entry_keys::kStoreBoolB);
        set_name_field(L, table, record);
    }
    // Removes what rawgeti pushed, whether or not it was a table, so the stack stays balanced.
    lua_pop(L, 1);
}

TextCheckJob::~TextCheckJob() { delete request_; }

// Makes the request, hands it the name and moves to state 1. An empty name adds no text, but the
// request is started all the same, so the job ends by the same path.
void TextCheckJob::start() {
    if (g_text_check_service) request_ = g_text_check_service->create(kRequestName, service_);
    else engine_report_missing_operation("text check service", "match document name check");
    // Without a request nothing would ever finish the job: it ends failed at once.
    if (!request_) {
        state_ = 4;
        return;
    }
    if (document_->record.name[0]) {
        // One byte longer than the field and zeroed, so a name that fills all 32 bytes still ends
        // in a zero.
        char name[sizeof document_->record.name + 1] = {};
        std::memcpy(name, document_->record.name, sizeof document_->record.name);
        request_->add_text(name);
    }
    request_->start();
    state_ = 1;
}

// Returns true once the job has ended, in states 2 to 4. Only state 3 writes a verdict into the
// document, and the other two leave it as it was, still unchecked. The script table is not touched
// here, refresh_check_fields does that.
bool TextCheckJob::update() {
    if (request_ && request_->update()) {
        state_ = request_->state();
        if (state_ == 3) {
            // A single finding refuses the name, which is then replaced in the record. Checked is
            // set either way, so a refused name differs from one that was never checked.
            const bool approved = request_->findings() == 0;
            if (!approved) make_prefixed_id32(document_->record);
            document_->checked = 1;
            document_->approved = approved ? 1 : 0;
            MatchRecord& r = document_->record;
            r.flags = static_cast<uint8_t>(approved ? (r.flags | kRecordFlagApproved) : (r.flags & ~kRecordFlagApproved));
        }
    }
    return state_ >= 2 && state_ <= 4;
}

// With a request the answer is its own. Without one there is nothing to wait for, so the job ends
// in state 4 at once.
bool TextCheckJob::cancel() {
    if (request_) return request_->cancel();
    state_ = 4;
    return true;
}

// Asks the request for its state, not the job, so it can answer before update has taken the result
// over. Findings count only once the request has ended.
bool TextCheckJob::has_findings() const {
    return request_ && request_->state() >= 2 && request_->state() <= 4 && request_->findings() >= 1;
}
