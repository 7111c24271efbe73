#pragma once
// The two JSON requests of the web service and their replies: the sign-in request (platform,
// identity, name, client tag, Base64 ticket, options) answered by a sign-in reply, and the text
// request answered by a text reply. Reply members are found without regard to ASCII case; the
// first match in document order wins.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "script/binding/transport_mode.h"  // g_transport_mode: the peer platform compares identities over 8 bytes

// Key texts; a key used in two places is one constant.
namespace service_keys {
constexpr const char* kPlatform = "platform";
constexpr const char* kUserId = "user_id";
constexpr const char* kUserName = "user_name";
constexpr const char* kClientTag = "client_tag";
constexpr const char* kOptionValue = "option_value";
constexpr const char* kRequestFlag = "request_flag";
constexpr const char* kTicket = "ticket";
constexpr const char* kDisplayName = "display_name";
constexpr const char* kText = "text";
constexpr const char* kTime = "time";
constexpr const char* kPrimary = "primary";
constexpr const char* kSecondary = "secondary";
constexpr const char* kServerTime = "server_time";
constexpr const char* kMarker = "marker";
constexpr const char* kClient = "client";
constexpr const char* kLimits = "limits";
constexpr const char* kLimitB = "limit_b";
constexpr const char* kAccountNumber = "account_number";
constexpr const char* kGroup = "group";
constexpr const char* kDetail = "detail";
constexpr const char* kItems = "items";
constexpr const char* kId = "id";
constexpr const char* kTextA = "text_a";
constexpr const char* kTextB = "text_b";
}  // namespace service_keys

// The tag sent when there is no tag object, or when its first word is the development word.
constexpr const char* kDefaultClientTag = "retail";
constexpr const char* kDevelopmentTagWord = "dev";
// Entries kept from one reply; later ones are dropped.
constexpr size_t kReplyEntryLimit = 1024;

struct PlatformIdentity {
    std::array<uint8_t, 32> data{};
    uint8_t kind = 0;
    // The text form sent as the user id (lower-case hex of the bytes in use).
    std::string to_text(bool short_form) const;
};
// The process-wide identity that stands for none.
inline PlatformIdentity g_default_identity;

// Once on, every later sign-in body carries request_flag true. Never turned off.
void enable_request_flag();
bool request_flag_enabled();

struct ServiceReply {
    virtual ~ServiceReply() = default;
    virtual const std::string& text() const { return primary_text; }
    std::string primary_text;
    std::string secondary_text;
    int64_t primary_time = 0;
    int64_t secondary_time = 0;
};

struct ReplyEntry {
    int32_t id = 0;
    std::string platform;
    std::string text_a;
    std::string text_b;
};

struct ReplySummary {
    int32_t head_1 = -1, head_2 = 0, head_3 = 1;
    int32_t detail_1 = 0, tail_1 = 0, tail_2 = 0, detail_2 = 0, tail_3 = 0, tail_4 = 0, extra_value = 0, tail_5 = 0,
            tail_6 = 0;
    bool reply_flag = false;
    std::vector<ReplyEntry> entries;
};

struct SignInReply : ServiceReply {
    int32_t marker = -1;
    int64_t account_number = 0;
    ReplySummary summary;
    int32_t limit_a = -1;
    int32_t limit_b = -1;
    std::string client_tag;
    int64_t received_at = 0;
    std::string display_name;
};

struct SignInFields {
    std::string platform;  // the platform-name table's entry for the transport mode
    std::string user_name;
    std::optional<PlatformIdentity> identity;
    std::string ticket;  // arbitrary bytes
    std::optional<int32_t> option_value;
    std::optional<bool> send_connection_name;
    std::string display_name;
    const char* tag_text = nullptr;  // the tag object's formatted text; null when none
    std::string connection_name;     // what the connection reports, sent with the option
};

std::string base64_encode(const std::string& bytes);
// The printed bodies.
std::string build_sign_in_body(const SignInFields& fields);
std::string build_text_body(const std::string& text);
// Read a reply text; false (reply untouched) when it does not parse as a JSON object. `now` is
// the current UTC time in Unix seconds for the server-time adjustment.
bool read_text_reply(const std::string& reply, ServiceReply* out, int64_t now);
bool read_sign_in_reply(const std::string& reply, SignInReply* out, int64_t now);
// The current UTC time in whole Unix seconds.
int64_t unix_seconds_now();

// The platform-name table: the name the sign-in body sends as its platform (the task-queue
// platform's on transport mode 4, the default platform's otherwise).
const char* current_platform_name();
