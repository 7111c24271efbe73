#pragma once
// The request objects of match sharing: each start method builds its path, query and body and
// submits them through the web-request layer; the result methods turn the reply into values.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/data/sharing/shared_match.h"
#include "online/service_request.h"

// Paths, query keys and fixed texts of the service.
namespace shared_paths {
constexpr const char* kMatches = "matches";
constexpr const char* kBrowse = "browse";  // also the query key of the browse value
constexpr const char* kListAll = "matches/all";
constexpr const char* kListFor = "matches/for";
constexpr const char* kNamed = "matches/named";
constexpr const char* kRows = "rankings";
constexpr const char* kMatchId = "matches/%u";
constexpr const char* kInfoId = "matches/%u/info";
constexpr const char* kActionId = "matches/%u/play";
constexpr const char* kValueId = "matches/%u/rating";
constexpr const char* kTypedAId = "matches/%u/like";
constexpr const char* kTypedBId = "matches/%u/report";
}  // namespace shared_paths

namespace shared_query {
constexpr const char* kParamFormat = "%s%s=%d";
constexpr const char* kTextParamFormat = "%s%s=%s";
constexpr const char* kSeparator = "&";
constexpr char kListSeparator = ',';
constexpr const char* kOffset = "offset";
constexpr const char* kCount = "count";
constexpr const char* kThird = "period";
constexpr const char* kNames = "names";
constexpr const char* kIds = "ids";
constexpr const char* kFixed = "full";
constexpr const char* kFixedValue = "1";
constexpr const char* kFilter = "filter";
constexpr const char* kIdList = "id_list";
constexpr const char* kFlagValue = "hidden";
constexpr const char* kValue = "rating";
constexpr const char* kBodyKind = "application/json";
constexpr int32_t kDefaultCount = 25;
// Longest joined id or name list of one request.
constexpr int32_t kListTextLimit = 260;
constexpr uint32_t kQueryCapacity = 1u << 20;
}  // namespace shared_query

// The multipart form of a data upload.
namespace shared_form {
constexpr const char* kBoundary = "----match-share-boundary";
constexpr const char* kOpenFormat = "--%s\r\n";
constexpr const char* kFileFormat = "Content-Disposition: form-data; name=\"%s\"; filename=\"%s\"\r\nContent-Type: %s\r\n";
constexpr const char* kFieldName = "file";
constexpr const char* kFieldKind = "application/octet-stream";
constexpr const char* kLengthFormat = "Content-Length: %u\r\n\r\n";
constexpr const char* kLineEnd = "\r\n";
constexpr const char* kCloseFormat = "--%s--\r\n";
constexpr int32_t kMargin = 512;
}  // namespace shared_form

// A query under construction: parameters appended with the separator rules; text values
// percent-escaped. Fails (and stays failed) when it would exceed its capacity.
class QueryText {
public:
    void add_int(const char* key, int64_t value);
    void add_text(const char* key, const char* value);
    void add_fixed(const char* key, const char* value);
    const std::string& text() const { return text_; }
    bool ok() const { return ok_; }

private:
    void append(const std::string& part);
    std::string text_;
    bool ok_ = true;
};

// The ids of a script list joined by the list separator, or nothing when the text would exceed
// the list limit.
std::optional<std::string> join_id_list(const std::vector<int32_t>& ids);
std::optional<std::string> join_name_list(const std::vector<std::string>& names);

// The shared base of the request classes: submits and reads replies.
class SharedMatchRequestBase : public ServiceJsonRequest {
public:
    explicit SharedMatchRequestBase(const WebConnection& c) : ServiceJsonRequest(c) {}
    // Parses the reply into a JSON tree (null when not done or not JSON); the caller deletes it.
    cJSON* parse_reply() const;

protected:
    void send(WebSubmitKind kind, const std::string& path, const std::string& text);
    static std::string id_path(const char* format, uint32_t id);
};

class SharedMatchUploadRequest : public SharedMatchRequestBase {
public:
    using SharedMatchRequestBase::SharedMatchRequestBase;
    void upload(const SharedMatchUpload& u) { send(WebSubmitKind::kPlain, shared_paths::kMatches, build_upload_body(u)); }
    // The new match's id, or -1 without a sound reply.
    int32_t uploaded_id() const;
};

class SharedMatchFlagRequest : public SharedMatchRequestBase {
public:
    using SharedMatchRequestBase::SharedMatchRequestBase;
    void submit_flag(uint32_t id, bool flag);
};

class SharedMatchRemoveRequest : public SharedMatchRequestBase {
public:
    using SharedMatchRequestBase::SharedMatchRequestBase;
    void submit_remove(uint32_t id) { send(WebSubmitKind::kAlternate, id_path(shared_paths::kMatchId, id), ""); }
};

class SharedMatchActionRequest : public SharedMatchRequestBase {
public:
    using SharedMatchRequestBase::SharedMatchRequestBase;
    void submit_action(uint32_t id) { send(WebSubmitKind::kPlain, id_path(shared_paths::kActionId, id), ""); }
};

class SharedMatchValueRequest : public SharedMatchRequestBase {
public:
    using SharedMatchRequestBase::SharedMatchRequestBase;
    void submit_value(uint32_t id, double value);
};

class SharedMatchTypedRequest : public SharedMatchRequestBase {
public:
    SharedMatchTypedRequest(const WebConnection& c, const char* path_format)
        : SharedMatchRequestBase(c), path_format_(path_format) {}
    void submit_typed(uint32_t id) { send(WebSubmitKind::kTyped, id_path(path_format_, id), ""); }

private:
    const char* path_format_;
};

// The query-only requests whose result is the reply as a table.
class SharedMatchQueryRequest : public SharedMatchRequestBase {
public:
    using SharedMatchRequestBase::SharedMatchRequestBase;
    void fetch_all() { send(WebSubmitKind::kQuery, shared_paths::kListAll, ""); }
    void fetch_for(std::optional<int32_t> value);
    // False, nothing sent and the request failed, when the names do not fit one request.
    bool fetch_named(int32_t id, const std::vector<std::string>& names);
    // Ids of 0 are skipped. Offset, count and filter: all given or none (defaults 0, 25, no
    // filter); any other combination sends nothing. False when nothing was sent.
    bool fetch_list(const std::vector<int32_t>& ids, std::optional<int32_t> offset, std::optional<int32_t> count,
                    std::optional<uint8_t> filter);
    bool fetch_ids(const std::vector<int32_t>& ids, std::optional<int32_t> offset, std::optional<int32_t> count);
    bool send_rows(std::optional<int32_t> offset, std::optional<int32_t> count, std::optional<int32_t> third,
                   std::optional<std::string> name);
    void fetch_match(uint32_t id) { send(WebSubmitKind::kQuery, id_path(shared_paths::kMatchId, id), ""); }
    void fetch_info(uint32_t id) { send(WebSubmitKind::kQuery, id_path(shared_paths::kInfoId, id), ""); }
};

class SharedMatchDataUploadRequest : public SharedMatchRequestBase {
public:
    using SharedMatchRequestBase::SharedMatchRequestBase;
    // Sends the bytes as one form part; false (request failed, nothing sent) when the form's
    // header and trailer do not fit the margin.
    bool send_form(const uint8_t* bytes, uint32_t size, const char* file_name);
};

class SharedMatchDataRequest : public SharedMatchRequestBase {
public:
    using SharedMatchRequestBase::SharedMatchRequestBase;
    void send_data() { send(WebSubmitKind::kAlternate, shared_keys::kData, ""); }
};
