// Start methods of the match-sharing requests: paths, queries and bodies.
#include "game/data/sharing/shared_requests.h"

#include <cjson/cJSON.h>

#include <cstdio>

namespace {

// Turns the typed start calls of the match-sharing requests into a path plus a query string, a
// JSON body or a multipart form, and hands the result to the web-request layer through submit.
// Queries are gathered in a QueryText, which places the separators and escapes text values, while
// id and name lists are first joined into one bounded text. A list that is too long marks the
// request failed, whereas a mismatched set of optional arguments only returns false; nothing is
// sent in either case. Reply readers look at the reply text only after the state has reached
// kWebStateDone.
std::string escape_query_value(const char* value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(value); p && *p; ++p) {
        const unsigned char c = *p;
        // The comma passes unescaped along with the usual unreserved characters, so a joined list
        // such as 12,7 keeps its separators.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~' || c == ',') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The byte is unsigned, which keeps the shifted index within 0 to 15: a space (0x20)
            // becomes %20, and a multi-byte UTF-8 character is escaped byte by byte.
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Consumes the tree, so callers must not touch root afterwards. The printed text is copied before
// it is freed, and a failed print gives an empty body.
std::string print_and_delete(cJSON* root) {
    char* printed = cJSON_Print(root);
    std::string body = printed ? printed : "";
    cJSON_free(printed);
    cJSON_Delete(root);
    return body;
}

}  // namespace

void QueryText::append(const std::string& part) {
    if (!ok_) return;
    // A part goes in whole or not at all. After one refusal even shorter parts are turned away, so
    // the text never has a gap in the middle.
    if (text_.size() + part.size() > shared_query::kQueryCapacity) {
        ok_ = false;
        return;
    }
    text_ += part;
}

void QueryText::add_int(const char* key, int64_t value) {
    char buffer[256];
    // Only an empty text omits the separator: offset 0 gives "offset=0", and a following count of
    // 25 adds "&count=25".
    std::snprintf(buffer, sizeof buffer, "%s%s=%lld", text_.empty() ? "" : shared_query::kSeparator, key,
                  static_cast<long long>(value));
    append(buffer);
}

void QueryText::add_text(const char* key, const char* value) {
    append(std::string(text_.empty() ? "" : shared_query::kSeparator) + key + "=" + escape_query_value(value));
}

void QueryText::add_fixed(const char* key, const char* value) {
    // The value goes in unescaped, so it must be a constant that needs no escaping.
    append(std::string(text_.empty() ? "" : shared_query::kSeparator) + key + "=" + value);
}

std::optional<std::string> join_id_list(const std::vector<int32_t>& ids) {
    std::vector<std::string> texts;
    for (int32_t id : ids) texts.push_back(std::to_string(id));
    return join_name_list(texts);
}

std::optional<std::string> join_name_list(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += shared_query::kListSeparator;
        out += names[i];
    }
    // The limit counts characters, not entries: 26 nine-digit ids need 26 * 9 + 25 = 259 and fit,
    // 27 need 269 and do not. It applies before percent-escaping, so the sent text may be longer.
    if (out.size() > static_cast<size_t>(shared_query::kListTextLimit)) return std::nullopt;
    return out;
}

cJSON* SharedMatchRequestBase::parse_reply() const {
    if (state() != kWebStateDone) return nullptr;
    return cJSON_Parse(reply_text());
}

void SharedMatchRequestBase::send(WebSubmitKind kind, const std::string& path, const std::string& text) {
    WebSubmission s;
    s.kind = kind;
    // These pointers borrow from path and text, for which callers often pass temporaries, so they
    // hold good only for the duration of this call.
    s.path = path.c_str();
    s.text = text.c_str();
    if (kind == WebSubmitKind::kTyped) s.body_kind = shared_query::kBodyKind;
    submit(s);
}

std::string SharedMatchRequestBase::id_path(const char* format, uint32_t id) {
    char buffer[PathString::kCapacity + 1];
    // The format must take exactly one unsigned value; "matches/%u/info" with id 42 gives
    // "matches/42/info".
    std::snprintf(buffer, sizeof buffer, format, id);
    return buffer;
}

int32_t SharedMatchUploadRequest::uploaded_id() const {
    int32_t id = -1;
    if (state() != kWebStateDone || !read_upload_reply(reply_text(), &id)) return -1;
    return id;
}

void SharedMatchFlagRequest::submit_flag(uint32_t id, bool flag) {
    cJSON* root = cJSON_CreateObject();
    cJSON_AddBoolToObject(root, shared_query::kFlagValue, flag);
    send(WebSubmitKind::kAlternate, id_path(shared_paths::kInfoId, id), print_and_delete(root));
}

void SharedMatchValueRequest::submit_value(uint32_t id, double value) {
    cJSON* root = cJSON_CreateObject();
    cJSON_AddNumberToObject(root, shared_query::kValue, value);
    send(WebSubmitKind::kTyped, id_path(shared_paths::kValueId, id), print_and_delete(root));
}

void SharedMatchQueryRequest::fetch_for(std::optional<int32_t> value) {
    QueryText q;
    // Here kBrowse serves as a query key, not a path: a value of 5 gives "browse=5", and no value
    // leaves the query empty.
    if (value) q.add_int(shared_paths::kBrowse, *value);
    send(WebSubmitKind::kQuery, shared_paths::kListFor, q.text());
}

bool SharedMatchQueryRequest::fetch_named(int32_t id, const std::vector<std::string>& names) {
    const std::optional<std::string> list = join_name_list(names);
    if (!list) {
        fail();
        return false;
    }
    QueryText q;
    q.add_int(shared_paths::kBrowse, id);
    // The joined list is escaped as one value: id 7 with the names "a b" and "c" gives
    // "browse=7&names=a%20b,c".
    q.add_text(shared_query::kNames, list->c_str());
    send(WebSubmitKind::kQuery, shared_paths::kNamed, q.text());
    return true;
}

namespace {
std::vector<int32_t> nonzero(const std::vector<int32_t>& ids) {
    std::vector<int32_t> out;
    for (int32_t id : ids)
        if (id != 0) out.push_back(id);
    return out;
}
}  // namespace

bool SharedMatchQueryRequest::fetch_list(const std::vector<int32_t>& all_ids, std::optional<int32_t> offset,
                                         std::optional<int32_t> count, std::optional<uint8_t> filter) {
    const std::vector<int32_t> ids = nonzero(all_ids);
    // A mismatch returns before fail() is reached, so unlike an overlong list it does not mark the
    // request as failed.
    if (offset.has_value() != count.has_value() || offset.has_value() != filter.has_value()) return false;
    QueryText q;
    // A list of nothing but zeros counts as empty and becomes a paged browse. With real ids the
    // page and filter are checked above but not sent: 3, 0, 9 gives "ids=3,9&full=1".
    if (ids.empty()) {
        q.add_int(shared_query::kOffset, offset.value_or(0));
        q.add_int(shared_query::kCount, count.value_or(shared_query::kDefaultCount));
        if (filter) q.add_int(shared_query::kFilter, *filter);
    } else {
        const std::optional<std::string> list = join_id_list(ids);
        if (!list) {
            fail();
            return false;
        }
        q.add_text(shared_query::kIds, list->c_str());
        q.add_fixed(shared_query::kFixed, shared_query::kFixedValue);
    }
    send(WebSubmitKind::kQuery, shared_paths::kBrowse, q.text());
    return true;
}

bool SharedMatchQueryRequest::fetch_ids(const std::vector<int32_t>& all_ids, std::optional<int32_t> offset,
                                        std::optional<int32_t> count) {
    const std::vector<int32_t> ids = nonzero(all_ids);
    if (offset.has_value() != count.has_value()) return false;
    QueryText q;
    if (!ids.empty()) {
        const std::optional<std::string> list = join_id_list(ids);
        if (!list) {
            fail();
            return false;
        }
        q.add_text(shared_query::kIdList, list->c_str());
    }
    // Unlike fetch_list, the page goes out together with the ids, for example
    // "id_list=3,9&offset=0&count=25".
    q.add_int(shared_query::kOffset, offset.value_or(0));
    q.add_int(shared_query::kCount, count.value_or(shared_query::kDefaultCount));
    send(WebSubmitKind::kQuery, shared_paths::kMatches, q.text());
    return true;
}

bool SharedMatchQueryRequest::send_rows(std::optional<int32_t> offset, std::optional<int32_t> count,
                                        std::optional<int32_t> third, std::optional<std::string> name) {
    QueryText q;
    q.add_int(shared_query::kOffset, offset.value_or(0));
    // Count has no default here; when absent it is left out, while offset is still sent as 0.
    if (count) q.add_int(shared_query::kCount, *count);
    if (third) q.add_int(shared_query::kThird, *third);
    if (name) q.add_text(shared_query::kNames, name->c_str());
    send(WebSubmitKind::kQuery, shared_paths::kRows, q.text());
    return true;
}

bool SharedMatchDataUploadRequest::send_form(const uint8_t* bytes, uint32_t size, const char* file_name) {
    // The part's header and trailer; a form whose header or trailer would be cut is never
    // submitted.
    char header[shared_form::kMargin];
    size_t n = 0;
    auto put = [](size_t room, size_t& at, int written) {
        // snprintf reports the length it wanted, without the final zero, so a result equal to the
        // room left already means a cut: with 10 bytes left, 9 characters fit and 10 do not.
        if (written < 0 || static_cast<size_t>(written) >= room - at) return false;
        at += static_cast<size_t>(written);
        return true;
    };
    if (!put(sizeof header, n,
             std::snprintf(header + n, sizeof header - n, shared_form::kOpenFormat, shared_form::kBoundary)) ||
        !put(sizeof header, n, std::snprintf(header + n, sizeof header - n, shared_form::kFileFormat,
                                                     shared_form::kFieldName, file_name ? file_name : "",
                                                     shared_form::kFieldKind)) ||
        !put(sizeof header, n, std::snprintf(header + n, sizeof header - n, shared_form::kLengthFormat, size))) {
        fail();
        return false;
    }
    char trailer[128];
    size_t t = 0;
    put(sizeof trailer, t, std::snprintf(trailer, sizeof trailer, "%s", shared_form::kLineEnd));
    put(sizeof trailer, t,
        std::snprintf(trailer + t, sizeof trailer - t, shared_form::kCloseFormat, shared_form::kBoundary));
    // The trailer takes 2 characters for the line end and 30 for the closing boundary, so the
    // header may use at most 480 of the 512 bytes.
    if (n + t > static_cast<size_t>(shared_form::kMargin)) {
        fail();
        return false;
    }
    std::vector<uint8_t> form;
    form.reserve(static_cast<size_t>(size) + shared_form::kMargin);
    form.insert(form.end(), header, header + n);
    if (size) form.insert(form.end(), bytes, bytes + size);
    form.insert(form.end(), trailer, trailer + t);
    WebSubmission s;
    s.kind = WebSubmitKind::kStream;
    s.path = shared_keys::kData;
    // The stream points into the local form, which is destroyed when this method returns.
    s.stream = form.data();
    s.stream_size = static_cast<uint32_t>(form.size());
    submit(s);
    return true;
}
