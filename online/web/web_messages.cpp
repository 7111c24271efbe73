/*
 * Converts the web service's messages between C++ records and JSON values, with a read and a write
 * for each record, built on shared helpers for texts, lists, numbers and nested records. Reading
 * reports no error: a member that is missing or has no usable value gives an empty text or list,
 * 0, false or an unset flag, so callers test the fields. Writing sends null for an empty text or
 * list, and reading that null gives the empty one back. Records that hold other records call the
 * read and write of those in turn.
 */
#include "online/web/web_messages.h"

#include <cstdio>
#include <cstring>

namespace {

// One shared null outlives the calls, so json_member can return a reference for a missing member
// and lookups can be chained without tests.
const Json::Value& null_value() {
    static const Json::Value kNull;
    return kNull;
}

// "flag_01" .. / "option_01" ..: the key of the n-th (1-based) member of a numbered family.
std::string numbered_key(const char* stem, int n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s_%02d", stem, n);
    return buf;
}

// Any value but null counts as present, even one that is not an object. On null the record keeps
// its old content and just the flag tells that it is unset.
template <class Record>
void read_optional_record(const Json::Value& value, Record& record, bool* is_set) {
    if (value.isNull()) {
        *is_set = false;
        return;
    }
    // Reading into a new record keeps values of an earlier read from staying behind in members
    // that read leaves alone.
    Record fresh;
    fresh.read(value);
    record = fresh;
    *is_set = true;
}

}  // namespace

// Looks up without inserting, which the non-const operator[] of Json::Value would do. The result
// refers into object or to the shared null, so it is valid only while object lives unchanged.
const Json::Value& json_member(const Json::Value& object, const char* key) {
    if (!object.isObject()) return null_value();
    const Json::Value* found = object.find(key, key + std::strlen(key));
    return found ? *found : null_value();
}

void json_set_text(const std::string& text, Json::Value& dst) {
    dst = text.empty() ? Json::Value() : Json::Value(text);
}

void json_get_text(const Json::Value& value, std::string& out) {
    out.clear();
    // Numbers and booleans convert, so 12 reads as "12" and true as "true"; an array or object
    // leaves the text empty, since asString would throw on it.
    if (!value.isNull() && value.isConvertibleTo(Json::stringValue)) out = value.asString();
}

void json_set_text_list(const std::vector<std::string>& list, Json::Value& dst) {
    if (list.empty()) {
        dst = Json::Value();
        return;
    }
    dst = Json::Value(Json::arrayValue);
    // Indexing past the end makes the array grow. An empty element becomes null in its place, so
    // {a, empty, c} goes out as [a, null, c] and comes back with three elements.
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) json_set_text(list[i], dst[i]);
}

void json_get_text_list(const Json::Value& value, std::vector<std::string>& out) {
    out.clear();
    // An object is taken as a list of its member values, the keys being ignored. Any other value
    // leaves the list empty.
    if (!value.isArray() && !value.isObject()) return;
    for (const Json::Value& element : value) {
        std::string text;
        json_get_text(element, text);
        out.push_back(std::move(text));
    }
}

// A number counts as true unless it is 0; a text is not convertible, so even "true" reads as
// false.
bool json_get_bool(const Json::Value& value) {
    return !value.isNull() && value.isConvertibleTo(Json::booleanValue) && value.asBool();
}

// A fraction is cut towards zero, so 3.7 gives 3. A text or a number outside the int range gives
// 0, which cannot be told from a sent 0.
int32_t json_get_int(const Json::Value& value) {
    return !value.isNull() && value.isConvertibleTo(Json::intValue) ? value.asInt() : 0;
}

void json_get_optional_bool(const Json::Value& value, bool* out, bool* is_set) {
    *is_set = !value.isNull() && value.isConvertibleTo(Json::booleanValue);
    // Without a usable value out keeps what it held, so callers go by is_set.
    if (*is_set) *out = value.asBool();
}

void json_set_optional(const WebMessage& record, bool is_set, Json::Value& dst) {
    dst = is_set ? record.write() : Json::Value();
}
void json_get_optional(const Json::Value& value, WebOptionBlock& record, bool* is_set) {
    read_optional_record(value, record, is_set);
}
void json_get_optional(const Json::Value& value, WebRawValue& record, bool* is_set) {
    read_optional_record(value, record, is_set);
}
void json_get_optional(const Json::Value& value, WebNamePair& record, bool* is_set) {
    read_optional_record(value, record, is_set);
}

void json_set_pair_list(const std::vector<WebNamePair>& list, Json::Value& dst) {
    if (list.empty()) {
        dst = Json::Value();
        return;
    }
    dst = Json::Value(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) dst[i] = list[i].write();
}

void json_get_pair_list(const Json::Value& value, std::vector<WebNamePair>& out) {
    out.clear();
    if (!value.isArray() && !value.isObject()) return;
    for (const Json::Value& element : value) {
        // Added before it is read, so an element that is not an object still takes its place, as
        // an empty pair.
        out.emplace_back();
        out.back().read(element);
    }
}

using namespace web_keys;

void WebFlagBlock::read(const Json::Value& o) {
    // The array counts from 0 and the keys from 1: flag[0] is flag_01 and flag[16] is flag_17. A
    // missing key reads as false.
    for (int i = 0; i < 17; ++i) flag[i] = json_get_bool(json_member(o, numbered_key("flag", i + 1).c_str()));
}
Json::Value WebFlagBlock::write() const {
    Json::Value o(Json::objectValue);
    for (int i = 0; i < 17; ++i) o[numbered_key("flag", i + 1)] = flag[i];
    return o;
}

void WebOptionBlock::read(const Json::Value& o) {
    for (int i = 0; i < 10; ++i) option[i] = json_get_bool(json_member(o, numbered_key("option", i + 1).c_str()));
    json_get_text_list(json_member(o, kNameList1), name_list_1);
    read_optional_record(json_member(o, kFlags), flags, &flags_set);
    json_get_text_list(json_member(o, kNameList2), name_list_2);
    json_get_text_list(json_member(o, kNameList3), name_list_3);
    json_get_text_list(json_member(o, kNameList4), name_list_4);
}
Json::Value WebOptionBlock::write() const {
    Json::Value o(Json::objectValue);
    for (int i = 0; i < 10; ++i) o[numbered_key("option", i + 1)] = option[i];
    json_set_text_list(name_list_1, o[kNameList1]);
    json_set_optional(flags, flags_set, o[kFlags]);
    json_set_text_list(name_list_2, o[kNameList2]);
    json_set_text_list(name_list_3, o[kNameList3]);
    json_set_text_list(name_list_4, o[kNameList4]);
    return o;
}

void WebNamePair::read(const Json::Value& o) {
    json_get_text(json_member(o, kPairFirst), pair_first);
    json_get_text(json_member(o, kPairSecond), pair_second);
}
Json::Value WebNamePair::write() const {
    Json::Value o(Json::objectValue);
    json_set_text(pair_first, o[kPairFirst]);
    json_set_text(pair_second, o[kPairSecond]);
    return o;
}

void WebRawValue::read(const Json::Value& o) {
    // The payload is copied as it is, with no check of its type, so code that needs an object has
    // to test for one.
    payload = json_member(o, kPayload);
    json_get_text(json_member(o, kPayloadText), payload_text);
}
Json::Value WebRawValue::write() const {
    Json::Value o(Json::objectValue);
    o[kPayload] = payload;
    json_set_text(payload_text, o[kPayloadText]);
    return o;
}

void WebEnvelope::read(const Json::Value& o) {
    read_optional_record(json_member(o, kPayloadBlock), payload_block, &payload_block_set);
    // The pair has no set flag: a missing one reads as two empty texts, and write sends it in any
    // case.
    pair.read(json_member(o, kPair));
}
Json::Value WebEnvelope::write() const {
    Json::Value o(Json::objectValue);
    json_set_optional(payload_block, payload_block_set, o[kPayloadBlock]);
    o[kPair] = pair.write();
    return o;
}

void WebJobRequest::read(const Json::Value& o) {
    json_get_text(json_member(o, kFormattedName), formatted_name);
    read_optional_record(json_member(o, kOptions), options, &options_set);
    json_get_text(json_member(o, kCallerText), caller_text);
    json_get_text(json_member(o, kServiceText), service_text);
}
Json::Value WebJobRequest::write() const {
    Json::Value o(Json::objectValue);
    json_set_text(formatted_name, o[kFormattedName]);
    json_set_optional(options, options_set, o[kOptions]);
    json_set_text(caller_text, o[kCallerText]);
    json_set_text(service_text, o[kServiceText]);
    return o;
}

void WebJobFallbackRequest::read(const Json::Value& o) {
    json_get_text(json_member(o, kExtraText), extra_text);
    json_get_text(json_member(o, kFormattedName), formatted_name);
    json_get_text(json_member(o, kText3), text_3);
    read_optional_record(json_member(o, kOptions), options, &options_set);
    json_get_text(json_member(o, kCallerText), caller_text);
    json_get_text(json_member(o, kText6), text_6);
    json_get_optional_bool(json_member(o, kChoice), &choice, &choice_set);
    json_get_text(json_member(o, kServiceText), service_text);
    json_get_text(json_member(o, kText9), text_9);
}
Json::Value WebJobFallbackRequest::write() const {
    Json::Value o(Json::objectValue);
    json_set_text(extra_text, o[kExtraText]);
    json_set_text(formatted_name, o[kFormattedName]);
    json_set_text(text_3, o[kText3]);
    json_set_optional(options, options_set, o[kOptions]);
    json_set_text(caller_text, o[kCallerText]);
    json_set_text(text_6, o[kText6]);
    // choice needs its own flag because false is a real answer here; the texts do without one, as
    // empty already stands for not given.
    o[kChoice] = choice_set ? Json::Value(choice) : Json::Value();
    json_set_text(service_text, o[kServiceText]);
    json_set_text(text_9, o[kText9]);
    return o;
}

void WebLeaveRequest::read(const Json::Value& o) {
    json_get_text(json_member(o, kSessionName), session_name);
    json_get_text(json_member(o, kSessionToken), session_token);
}
Json::Value WebLeaveRequest::write() const {
    Json::Value o(Json::objectValue);
    json_set_text(session_name, o[kSessionName]);
    json_set_text(session_token, o[kSessionToken]);
    return o;
}

void WebAdvertiseRequest::read(const Json::Value& o) {
    envelope.read(json_member(o, kEnvelope));
    limit = json_get_int(json_member(o, kLimit));
    json_get_pair_list(json_member(o, kPairs), pairs);
    json_get_text(json_member(o, kSessionName), session_name);
}
Json::Value WebAdvertiseRequest::write() const {
    Json::Value o(Json::objectValue);
    o[kEnvelope] = envelope.write();
    o[kLimit] = limit;
    json_set_pair_list(pairs, o[kPairs]);
    json_set_text(session_name, o[kSessionName]);
    return o;
}

void WebHeartbeatRequest::read(const Json::Value& o) {
    // A missing flag reads as false, while write sends it even when false, so the service sees it
    // spelled out.
    notify = json_get_bool(json_member(o, kNotify));
    json_get_text(json_member(o, kSessionName), session_name);
    json_get_text(json_member(o, kSessionToken), session_token);
}
Json::Value WebHeartbeatRequest::write() const {
    Json::Value o(Json::objectValue);
    o[kNotify] = notify;
    json_set_text(session_name, o[kSessionName]);
    json_set_text(session_token, o[kSessionToken]);
    return o;
}

void WebConfirmRequest::read(const Json::Value& o) {
    notify = json_get_bool(json_member(o, kNotify));
    json_get_text(json_member(o, kMemberTicket), member_ticket);
    json_get_text(json_member(o, kSessionName), session_name);
    final = json_get_bool(json_member(o, kFinal));
}
Json::Value WebConfirmRequest::write() const {
    Json::Value o(Json::objectValue);
    o[kNotify] = notify;
    json_set_text(member_ticket, o[kMemberTicket]);
    json_set_text(session_name, o[kSessionName]);
    o[kFinal] = final;
    return o;
}

void WebLookupRequest::read(const Json::Value& o) {
    read_optional_record(json_member(o, kPair), pair, &pair_set);
    json_get_text(json_member(o, kSessionName), session_name);
}
Json::Value WebLookupRequest::write() const {
    Json::Value o(Json::objectValue);
    json_set_optional(pair, pair_set, o[kPair]);
    json_set_text(session_name, o[kSessionName]);
    return o;
}

void WebJobReply::read(const Json::Value& o) {
    json_get_text(json_member(o, kReplyText), text);
    const Json::Value& names = json_member(o, kNameBlock);
    // Present means an object here, stricter than in read_optional_record: a text or number in
    // this place counts as unset.
    name_block_set = names.isObject();
    pair_set = name_block_set && json_get_bool(json_member(names, kIsSet));
    pair.read(json_member(names, kPair));
    const Json::Value& detail_value = json_member(o, kDetailBlock);
    detail_block_set = detail_value.isObject();
    json_get_text(json_member(detail_value, kDetail), detail);
}
Json::Value WebJobReply::write() const {
    Json::Value o(Json::objectValue);
    json_set_text(text, o[kReplyText]);
    if (name_block_set) {
        // Indexing a null value with a key turns it into an object, so the block is built on the
        // way. An unset block is left out altogether, which reads back as unset.
        o[kNameBlock][kIsSet] = pair_set;
        o[kNameBlock][kPair] = pair.write();
    }
    // The block becomes an object even when detail is empty, so detail_block_set is true again
    // after reading.
    if (detail_block_set) json_set_text(detail, o[kDetailBlock][kDetail]);
    return o;
}

// One reply type serves lookup, advertise, find and heartbeat. A member the service did not send
// becomes empty, and the session's handlers take empty tokens or an empty ticket to mean there is
// none.
void WebSessionReply::read(const Json::Value& o) {
    json_get_text(json_member(o, kStatus), status);
    // Cleared first because the loop appends; a reused reply would otherwise keep old entries.
    entries.clear();
    const Json::Value& list = json_member(o, kEntries);
    if (list.isArray() || list.isObject()) {
        for (const Json::Value& element : list) {
            entries.emplace_back();
            entries.back().read(element);
        }
    }
    json_get_text_list(json_member(o, kTokens), tokens);
    json_get_text(json_member(o, kTicket), ticket);
    json_get_text(json_member(o, kReplyText), text);
}
Json::Value WebSessionReply::write() const {
    Json::Value o(Json::objectValue);
    json_set_text(status, o[kStatus]);
    if (entries.empty()) {
        o[kEntries] = Json::Value();
    } else {
        // The first numeric index turns the null member into an array.
        for (Json::ArrayIndex i = 0; i < entries.size(); ++i) o[kEntries][i] = entries[i].write();
    }
    json_set_text_list(tokens, o[kTokens]);
    json_set_text(ticket, o[kTicket]);
    json_set_text(text, o[kReplyText]);
    return o;
}
