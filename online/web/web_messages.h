#pragma once
// The JSON records of the web-service calls, read and written with jsoncpp. Every record writes
// an object holding all its members under their keys and reads its members from an object,
// each independently: absent and null members take the absent value of their kind, and so does
// a value that cannot be converted to the member's kind (an object where a text is expected), so
// no reader throws. A key used by two records is one constant.
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

namespace web_keys {
constexpr const char* kFormattedName = "formatted_name";
constexpr const char* kOptions = "options";
constexpr const char* kCallerText = "caller_text";
constexpr const char* kServiceText = "service_text";
constexpr const char* kExtraText = "extra_text";
constexpr const char* kText3 = "text_3";
constexpr const char* kText6 = "text_6";
constexpr const char* kChoice = "choice";
constexpr const char* kText9 = "text_9";
constexpr const char* kNameList1 = "name_list_1";
constexpr const char* kFlags = "flags";
constexpr const char* kNameList2 = "name_list_2";
constexpr const char* kNameList3 = "name_list_3";
constexpr const char* kNameList4 = "name_list_4";
constexpr const char* kPairFirst = "pair_first";
constexpr const char* kPairSecond = "pair_second";
constexpr const char* kSessionName = "session_name";
constexpr const char* kSessionToken = "session_token";
constexpr const char* kPayload = "payload";
constexpr const char* kPayloadText = "payload_text";
constexpr const char* kPayloadBlock = "payload_block";
constexpr const char* kPair = "pair";
constexpr const char* kEnvelope = "envelope";
constexpr const char* kLimit = "limit";
constexpr const char* kPairs = "pairs";
constexpr const char* kNotify = "notify";
constexpr const char* kMemberTicket = "member_ticket";
constexpr const char* kFinal = "final";
// The session payload object.
constexpr const char* kIdentity = "identity";
constexpr const char* kLocalAddress = "local_address";
constexpr const char* kPublicAddress = "public_address";
constexpr const char* kBehindNat = "behind_nat";
// Replies.
constexpr const char* kReplyText = "text";
constexpr const char* kNameBlock = "name_block";
constexpr const char* kDetailBlock = "detail_block";
constexpr const char* kIsSet = "is_set";
constexpr const char* kDetail = "detail";
constexpr const char* kEntries = "entries";
constexpr const char* kStatus = "status";
constexpr const char* kTicket = "ticket";
constexpr const char* kErrorCode = "error_code";
constexpr const char* kTokens = "tokens";
}  // namespace web_keys

class WebMessage {
public:
    virtual ~WebMessage() = default;
    // Fills every member from the object (a non-object reads as an empty object).
    virtual void read(const Json::Value& object) = 0;
    virtual Json::Value write() const = 0;
};

// A record sent as a request or received as a reply: it carries a non-owning handle to itself.
class WebTopMessage : public WebMessage {
public:
    std::weak_ptr<WebMessage> self;
};

// The member `key` of `object`, or null when the object lacks it or is no object.
const Json::Value& json_member(const Json::Value& object, const char* key);

void json_set_text(const std::string& text, Json::Value& dst);
void json_get_text(const Json::Value& value, std::string& out);
void json_set_text_list(const std::vector<std::string>& list, Json::Value& dst);
void json_get_text_list(const Json::Value& value, std::vector<std::string>& out);
bool json_get_bool(const Json::Value& value);
int32_t json_get_int(const Json::Value& value);
// Sets *is_set; *out only when set.
void json_get_optional_bool(const Json::Value& value, bool* out, bool* is_set);

struct WebFlagBlock : WebMessage {
    bool flag[17] = {};  // flag_01 .. flag_17
    void read(const Json::Value& object) override;
    Json::Value write() const override;
};

struct WebOptionBlock : WebMessage {
    bool option[10] = {};  // option_01 .. option_10
    std::vector<std::string> name_list_1;
    WebFlagBlock flags;
    bool flags_set = false;
    std::vector<std::string> name_list_2, name_list_3, name_list_4;
    void read(const Json::Value& object) override;
    Json::Value write() const override;
};

struct WebNamePair : WebMessage {
    std::string pair_first, pair_second;
    WebNamePair() = default;
    WebNamePair(std::string first, std::string second) : pair_first(std::move(first)), pair_second(std::move(second)) {}
    void read(const Json::Value& object) override;
    Json::Value write() const override;
};

struct WebRawValue : WebMessage {
    Json::Value payload;
    std::string payload_text;
    void read(const Json::Value& object) override;
    Json::Value write() const override;
};

struct WebEnvelope : WebMessage {
    WebRawValue payload_block;
    bool payload_block_set = false;
    WebNamePair pair;
    void read(const Json::Value& object) override;
    Json::Value write() const override;
};

// Optional records: null when not set; reading null or absent leaves the held record as it was.
void json_set_optional(const WebMessage& record, bool is_set, Json::Value& dst);
void json_get_optional(const Json::Value& value, WebOptionBlock& record, bool* is_set);
void json_get_optional(const Json::Value& value, WebRawValue& record, bool* is_set);
void json_get_optional(const Json::Value& value, WebNamePair& record, bool* is_set);
void json_set_pair_list(const std::vector<WebNamePair>& list, Json::Value& dst);
void json_get_pair_list(const Json::Value& value, std::vector<WebNamePair>& out);

struct WebJobRequest : WebTopMessage {
    std::string formatted_name;
    WebOptionBlock options;
    bool options_set = false;
    std::string caller_text, service_text;
    void read(const Json::Value& object) override;
    Json::Value write() const override;
};

struct WebJobFallbackRequest : WebTopMessage {
    std::string extra_text, formatted_name, text_3;
    WebOptionBlock options;
    bool options_set = false;
    std::string caller_text, text_6;
    bool choice = false, choice_set = false;
    std::string service_text, text_9;
    void read(const Json::Value& object) override;
    Json::Value write() const override;
};

struct WebLeaveRequest : WebTopMessage {
    std::string session_name, session_token;
    void read(const Json::Value& object) override;
    Json::Value write() const override;
};

struct WebAdvertiseRequest : WebTopMessage {
    WebEnvelope envelope;
    int32_t limit = 0;
    std::vector<WebNamePair> pairs;
    std::string session_name;
    void read(const Json::Value& object) override;
    Json::Value write() const override;
};

struct WebHeartbeatRequest : WebTopMessage {
    bool notify = false;
    std::string session_name, session_token;
    void read(const Json::Value& object) override;
    Json::Value write() const override;
};

struct WebConfirmRequest : WebTopMessage {
    bool notify = false;
    std::string member_ticket, session_name;
    bool final = false;
    void read(const Json::Value& object) override;
    Json::Value write() const override;
};

struct WebLookupRequest : WebTopMessage {
    WebNamePair pair;
    bool pair_set = false;
    std::string session_name;
    void read(const Json::Value& object) override;
    Json::Value write() const override;
};

// Replies of the web-service calls.

// A job's reply: its text, an optional block holding a name pair with its own set flag, and an
// optional block holding a detail text.
struct WebJobReply : WebTopMessage {
    std::string text;
    bool name_block_set = false;
    bool pair_set = false;
    WebNamePair pair;
    bool detail_block_set = false;
    std::string detail;
    void read(const Json::Value& object) override;
    Json::Value write() const override;
};

// A session list of the lookup, heartbeat and find replies: a status text, the session entries
// (each an envelope: the payload object and the name pair), the ticket text and the texts of the
// lookup reply's entries (session tokens).
struct WebSessionReply : WebTopMessage {
    std::string status;
    std::vector<WebEnvelope> entries;
    std::vector<std::string> tokens;
    std::string ticket;
    std::string text;  // the advertise reply's session token
    void read(const Json::Value& object) override;
    Json::Value write() const override;
};

// What a failure handler gets.
struct WebServiceError {
    int32_t error_code = 0;
};
