/*
 * Builds the web requests for boards and turns their JSON replies into rows, records and
 * summaries. A send function puts the variant into the board name, percent-encodes it where it
 * enters a path or query, and submits the result; after the request has been polled to its done
 * state, the matching reader parses the reply text. Readers that take a request give an empty or
 * fallback answer before that state. Two record paths exist: read_rows_into_block writes packed
 * rows into a caller's block, while read_rows and read_member_row build separate records through
 * fill_record_from_fields.
 */
#include "online/web/board_requests.h"

#include "online/web/async_request_queue.h"
#include "online/web/service_text_helpers.h"

#include <cjson/cJSON.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

namespace {

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// The returned pointer owns the whole tree. Items found through member() are borrowed from it, so
// it must stay in scope while they are used.
JsonPtr parse(const char* text) { return JsonPtr(text ? cJSON_Parse(text) : nullptr, &cJSON_Delete); }

// Null and non-object input give null, so lookups can be chained and a missing level shows up only
// at the final type check.
const cJSON* member(const cJSON* obj, const char* key) {
    return obj && cJSON_IsObject(obj) ? cJSON_GetObjectItem(obj, key) : nullptr;
}

// A number's value inside the 64-bit range (taken toward zero), else 0.
int64_t number_int64(const cJSON* item) { return cjson_integer(item); }

// A board name as one path segment: every byte but the unreserved ones percent-encoded, so no
// name reaches another path or the query.
std::string path_segment(const std::string& text) {
    // Example: "a b/c" becomes "a%20b%2Fc"; the byte 0x2F is split into its high half 2 and low
    // half F. The loop takes unsigned bytes because isalnum is undefined for negative values and
    // the shift needs an index of 0 to 15.
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// `format` must take exactly one string. Encoding can triple a name's length, which the buffer's
// factor of 3 allows for; a longer result is cut at the buffer's end.
std::string formatted(const char* format, const std::string& board) {
    char buf[kBoardTextLimit * 3];
    std::snprintf(buf, sizeof buf, format, path_segment(board).c_str());
    return buf;
}

// The cast to unsigned makes the shift well defined for negative values and keeps their two's
// complement bytes: -2 with width 2 is stored as FE FF. `width` must not exceed 8.
void store_int(uint8_t* at, int64_t value, uint32_t width) {
    // Little-endian, the low `width` bytes.
    for (uint32_t i = 0; i < width; ++i) at[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
}

}  // namespace

// Variants below 2 share the plain name: "race" stays "race" for 0 and 1 and becomes "race_3" for
// 3. The result is cut to kBoardTextLimit - 1 characters.
std::string board_name(const std::string& name, int32_t variant) {
    char buf[kBoardTextLimit];
    if (variant < 2)
        std::snprintf(buf, sizeof buf, "%s", name.c_str());
    else
        std::snprintf(buf, sizeof buf, "%s_%d", name.c_str(), variant);
    return buf;
}

// Looks for the underscore in the last three characters only, and needs a digit right after it:
// "race_12" gives "race", while "race_x" and "race_123" come back unchanged.
std::string strip_variant_suffix(const std::string& board) {
    // Without the test, a name shorter than three characters would wrap the unsigned subtraction.
    const size_t from = board.size() < 3 ? 0 : board.size() - 3;
    const size_t underscore = board.find('_', from);
    if (underscore == std::string::npos || underscore + 1 >= board.size()) return board;
    const char next = board[underscore + 1];
    return next >= '0' && next <= '9' ? board.substr(0, underscore) : board;
}

// A null or empty text leaves the identity as constructed. Other text sets kind 1 even when it
// holds no number, in which case the value is 0.
PlatformIdentity identity_from_member_text(const char* text) {
    PlatformIdentity id;
    if (!text || !*text) return id;
    id.kind = 1;
    // strtoll sets errno only on failure, so an ERANGE left by an earlier call would otherwise
    // turn a good number into 0.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (errno == ERANGE) v = 0;
    const int64_t value = v;
    std::memcpy(id.data.data(), &value, sizeof value);
    return id;
}

// Must run before a block is filled: it fixes the row stride and resets row_count, which
// read_rows_into_block goes on counting from. A count of zero or less gives a block without room
// for rows.
void QueryResults::setup(const RecordSchema* s, int32_t rows_wanted) {
    schema = s;
    record_size = s ? s->record_size() : 0;
    row_count = 0;
    capacity = rows_wanted > 0 ? rows_wanted : 0;
    rows.assign(static_cast<size_t>(capacity) * (kRowHeaderBytes + record_size), 0);
}

// Writes only the fields that the reply names, so the caller sizes and zeroes the record first.
// Numbers are cut to the field's width, for example 300 in one byte becomes 44; values that are
// neither number nor string leave the bytes alone.
void fill_record_from_fields(const void* fields_object, const RecordSchema& schema, std::vector<uint8_t>* record) {
    const cJSON* fields = static_cast<const cJSON*>(fields_object);
    if (!cJSON_IsObject(fields)) return;
    for (const cJSON* item = fields->child; item; item = item->next) {
        if (!item->string) continue;
        // The search runs to the end, so if two schema names differ only in case, the later one is
        // used.
        const RowSchemaField* f = nullptr;
        for (const RowSchemaField& candidate : schema.fields)
            if (strcasecmp(candidate.name.c_str(), item->string) == 0) f = &candidate;
        // The kind is checked before it serves as an index into kRowFieldWidths.
        if (!f || f->kind < 0 || f->kind >= kRowFieldKinds) continue;
        const uint32_t width = kRowFieldWidths[f->kind];
        if (!row_field_within(*f, record->size())) continue;
        uint8_t* at = record->data() + f->offset;
        if (cJSON_IsNumber(item)) {
            store_int(at, number_int64(item), width);
        } else if (cJSON_IsString(item)) {
            // Clearing first leaves zeros behind a short text. A text that fills the width is
            // stored without a terminator.
            std::memset(at, 0, width);
            std::memcpy(at, item->valuestring, std::min<size_t>(std::strlen(item->valuestring), width));
        }
    }
}

// Appends rows after those already in the block and returns the number added by this call, not the
// block's total. A reply whose board name differs from the schema's name with its variant adds
// nothing. Entries beyond the capacity are ignored.
int32_t read_rows_into_block(const char* reply, QueryResults* block, const RecordSchema& schema) {
    JsonPtr root = parse(reply);
    const cJSON* board = member(root.get(), board_keys::kBoard);
    if (!cJSON_IsString(board) || board_name(schema.name, schema.variant) != board->valuestring) return 0;
    const cJSON* entries = member(root.get(), board_keys::kEntries);
    if (!cJSON_IsArray(entries)) return 0;
    int32_t written = 0;
    for (const cJSON* e = entries->child; e && block->row_count < block->capacity; e = e->next) {
        uint8_t* row = block->row(block->row_count);
        // Zeroing the row first gives absent fields the value 0 and ends the name. The layout is
        // position in bytes 0-3, identity in 4-35, its kind in 36, the name from 37 and the record
        // after kRowHeaderBytes.
        std::memset(row, 0, kRowHeaderBytes + block->record_size);
        store_int(row, number_int64(member(e, board_keys::kPosition)), 4);
        const cJSON* who = member(e, board_keys::kMember);
        const PlatformIdentity id = identity_from_member_text(cJSON_IsString(who) ? who->valuestring : nullptr);
        std::memcpy(row + 4, id.data.data(), 32);
        row[36] = id.kind;
        const cJSON* name = member(e, board_keys::kName);
        if (cJSON_IsString(name))
            std::memcpy(row + 37, name->valuestring, std::min<size_t>(std::strlen(name->valuestring), kRowNameBytes - 1));
        const cJSON* fields = member(e, board_keys::kFields);
        if (cJSON_IsObject(fields)) {
            uint8_t* record = row + kRowHeaderBytes;
            for (const RowSchemaField& f : schema.fields) {
                const cJSON* v = cJSON_GetObjectItem(fields, f.name.c_str());
                if (!v) continue;
                const uint32_t width = kRowFieldWidths[f.kind];
                if (!row_field_within(f, block->record_size)) continue;
                // Example for this kind: the text "7" stores 55, its character code, while the
                // number 7 stores 7. An empty text stores its terminator, 0.
                if (f.kind == 0) {
                    // A text gives its first character; a number its low byte.
                    record[f.offset] = cJSON_IsString(v) ? static_cast<uint8_t>(v->valuestring[0])
                                                         : static_cast<uint8_t>(number_int64(v));
                } else {
                    store_int(record + f.offset, number_int64(v), width);
                }
            }
        }
        ++block->row_count;
        ++written;
    }
    return written;
}

// Takes the bare board name and adds the variant itself, so callers must not pass a name that
// already has the suffix.
void BoardRowsRequest::send(const std::string& board, int32_t first, int32_t second,
                            const std::vector<std::string>* members, bool list_flag, int32_t variant, bool friends) {
    board_ = board_name(board, variant);
    const std::string path = formatted(kBoardRowsPathFormat, board_);
    std::string params = std::string(kBoardStartParameter) + "=" + std::to_string(first) + "&" +
                         kBoardCountParameter + "=" + std::to_string(second);
    if (friends) params += std::string("&") + kBoardFriendsParameter;
    std::string headers;
    // With list_flag the header goes out even for a null or empty list, carrying kBoardNoMembers;
    // without it no header is sent. Members "5" and "8" are joined as "5,8".
    if (list_flag) {
        std::string list;
        if (members)
            for (const std::string& m : *members) list += (list.empty() ? "" : ",") + m;
        headers = std::string(kBoardMembersHeader) + ": " + (list.empty() ? kBoardNoMembers : list);
    }
    // The submission only points into path, params and headers, so these strings must stay alive
    // and unchanged until submit returns.
    WebSubmission s;
    s.kind = WebSubmitKind::kQuery;
    s.path = path.c_str();
    s.text = params.c_str();
    s.headers = headers.c_str();
    submit(s);
}

void MemberRowRequest::send(const std::string& board, int32_t variant) {
    const std::string path = formatted(kMemberRowPathFormat, board_name(board, variant));
    WebSubmission s;
    s.kind = WebSubmitKind::kQuery;
    s.path = path.c_str();
    s.text = "";
    submit(s);
}

// A 404 still leaves the request failed; the flag is what tells a missing row from other failures.
bool MemberRowRequest::update(float dt) {
    const bool done = ServiceJsonRequest::update(dt);
    if (done && state() == kWebStateFailed && result().detail == 404) not_found_ = true;
    return done;
}

// The position is set to 0 before the checks, so it is defined after a false return as well. True
// means that the reply was an object, not that it held a position.
bool MemberRowRequest::read_position(int64_t* position) const {
    *position = 0;
    if (state() != kWebStateDone) return false;
    JsonPtr root = parse(reply_text());
    if (!root || !cJSON_IsObject(root.get())) return false;
    *position = number_int64(member(root.get(), board_keys::kPosition));
    return true;
}

// The body is passed on as given, without parsing; only the board name is encoded.
void BoardBodyRequest::send(const std::string& board, const std::string& body, int32_t variant) {
    const std::string path = formatted(kBoardBodyPathFormat, board_name(board, variant));
    WebSubmission s;
    s.kind = WebSubmitKind::kPlain;
    s.path = path.c_str();
    s.text = body.c_str();
    submit(s);
}

// The variant applies to the first text alone; the other three are sent unchanged.
void BoardFieldsRequest::send(const std::string& first, const std::string& second, const std::string& third,
                              const std::string& fourth, int32_t variant) {
    cJSON* root = cJSON_CreateObject();
    cJSON_AddStringToObject(root, board_keys::kBoard, board_name(first, variant).c_str());
    cJSON_AddStringToObject(root, "field_b", second.c_str());
    cJSON_AddStringToObject(root, "field_c", third.c_str());
    cJSON_AddStringToObject(root, "field_d", fourth.c_str());
    // cJSON_Print returns its own allocation, or null on failure. The text is copied into `body`
    // before it is freed, and "{}" is sent when there is none.
    char* printed = cJSON_Print(root);
    const std::string body = printed ? printed : "{}";
    cJSON_free(printed);
    cJSON_Delete(root);
    WebSubmission s;
    s.kind = WebSubmitKind::kPlain;
    s.path = kBoardFieldsPath;
    s.text = body.c_str();
    submit(s);
}

// Reads script arguments 2 to 6; a value of the wrong type raises a Lua error before anything is
// sent.
void BoardFieldsRequest::send_from_script(lua_State* L, BoardFieldsRequest* request) {
    request->send(luaL_checkstring(L, 2), luaL_checkstring(L, 3), luaL_checkstring(L, 4), luaL_checkstring(L, 5),
                  lua_check_int32(L, 6));
}

int32_t BoardFieldsRequest::read_number() const {
    if (state() != kWebStateDone) return -1;
    JsonPtr root = parse(reply_text());
    const cJSON* id = member(member(root.get(), board_keys::kData), board_keys::kId);
    if (!cJSON_IsNumber(id)) return -1;
    const int64_t v = number_int64(id);
    // Out-of-range numbers are refused instead of cut: 3000000000 is above 2147483647 and gives
    // -1, the same answer as a missing id.
    return v < INT32_MIN || v > INT32_MAX ? -1 : static_cast<int32_t>(v);
}

namespace {
// `format` must take exactly one int. `path` is a local buffer, so submit has to run before this
// function returns.
void fetch(ServiceJsonRequest& r, const char* format, int32_t number) {
    char path[kBoardTextLimit];
    std::snprintf(path, sizeof path, format, number);
    WebSubmission s;
    s.kind = WebSubmitKind::kQuery;
    s.path = path;
    s.text = "";
    r.submit(s);
}
int32_t checked_int32(const cJSON* item, int32_t fallback) {
    if (!cJSON_IsNumber(item)) return fallback;
    const int64_t v = number_int64(item);
    return v < INT32_MIN || v > INT32_MAX ? fallback : static_cast<int32_t>(v);
}
}  // namespace

void BoardNumberRequest::send(int32_t number) { fetch(*this, kBoardNumberPathFormat, number); }
void NumberPathRequest::send(int32_t number) { fetch(*this, kNumberPathFormat, number); }

// Both filters are optional. The number comes first and "&" is added only when it is present; with
// neither, the query text is empty. The variant travels as its own value beside a number but as
// part of the name for a board.
void BoardSummaryRequest::send(std::optional<int32_t> number, const std::string* board, int32_t variant) {
    std::string params;
    char buf[kBoardTextLimit * 3];
    if (number) {
        std::snprintf(buf, sizeof buf, kSummaryByNumberFormat, *number, variant);
        params += buf;
    }
    if (board) {
        std::snprintf(buf, sizeof buf, kSummaryByBoardFormat, path_segment(board_name(*board, variant)).c_str());
        params += (params.empty() ? "" : "&") + std::string(buf);
    }
    WebSubmission s;
    s.kind = WebSubmitKind::kQuery;
    s.path = kSummaryPath;
    s.text = params.c_str();
    submit(s);
}

// Missing or unusable values fall back one by one, the id to -1 and the count to 0, so a partial
// reply still gives a summary.
BoardSummary BoardSummaryRequest::read_summary() const {
    BoardSummary out;
    if (state() != kWebStateDone) return out;
    JsonPtr root = parse(reply_text());
    if (!cJSON_IsObject(root.get())) return out;
    out.summary_id = checked_int32(member(root.get(), board_keys::kId), -1);
    const cJSON* name = member(root.get(), board_keys::kName);
    if (cJSON_IsString(name)) out.summary_name = strip_variant_suffix(name->valuestring);
    out.summary_count = checked_int32(member(root.get(), board_keys::kCount), 0);
    const cJSON* extra = member(root.get(), board_keys::kExtra);
    // Tests for the key, not its type: a JSON null or a text sets extra_present with the value 0,
    // which keeps a sent 0 apart from an absent key.
    if (extra) {
        out.summary_extra = checked_int32(extra, 0);
        out.extra_present = true;
    }
    return out;
}

// Without a schema the rows still come back with member, name and position, but with no record.
// Records keep the schema's address, so what find_schema returns must outlive them.
std::vector<StoredRecord> read_rows(const ServiceJsonRequest& request,
                                    const std::function<const RecordSchema*(const std::string&)>& find_schema) {
    std::vector<StoredRecord> out;
    if (request.state() != kWebStateDone) return out;
    JsonPtr root = parse(request.reply_text());
    const cJSON* data = member(root.get(), board_keys::kData);
    const cJSON* board = member(data, board_keys::kBoard);
    const cJSON* rows = member(data, board_keys::kRows);
    if (!cJSON_IsArray(rows)) return out;
    const RecordSchema* schema =
        cJSON_IsString(board) && find_schema ? find_schema(board->valuestring) : nullptr;
    for (const cJSON* e = rows->child; e; e = e->next) {
        StoredRecord r;
        const cJSON* who = member(e, board_keys::kMember);
        r.member_id = identity_from_member_text(cJSON_IsString(who) ? who->valuestring : nullptr);
        const cJSON* name = member(e, board_keys::kName);
        if (cJSON_IsString(name)) r.name = name->valuestring;
        r.position = number_int64(member(e, board_keys::kPosition));
        if (schema) {
            r.schema = schema;
            // The record gets its full size first, because fill_record_from_fields checks offsets
            // against that size and does not grow it.
            r.record.assign(schema->record_size(), 0);
            fill_record_from_fields(member(e, board_keys::kFields), *schema, &r.record);
        }
        out.push_back(std::move(r));
    }
    return out;
}

// `out` is untouched on false and fully reset otherwise, so user_name and identity must not refer
// into it. Both come from the caller rather than the reply. True without a schema means that only
// the position was read.
bool read_member_row(const ServiceJsonRequest& request,
                     const std::function<const RecordSchema*(const std::string&)>& find_schema,
                     const std::string& user_name, const PlatformIdentity& identity, StoredRecord* out) {
    if (request.state() != kWebStateDone) return false;
    JsonPtr root = parse(request.reply_text());
    if (!cJSON_IsObject(root.get())) return false;
    *out = StoredRecord();
    out->name = user_name;
    out->member_id = identity;
    out->position = number_int64(member(root.get(), board_keys::kPosition));
    const cJSON* board = member(root.get(), board_keys::kBoard);
    // The suffix is removed before the lookup, so a reply for "race_2" asks find_schema for
    // "race".
    const RecordSchema* schema =
        cJSON_IsString(board) && find_schema ? find_schema(strip_variant_suffix(board->valuestring)) : nullptr;
    if (schema) {
        out->schema = schema;
        out->record.assign(schema->record_size(), 0);
        fill_record_from_fields(member(root.get(), board_keys::kFields), *schema, &out->record);
    }
    return true;
}
