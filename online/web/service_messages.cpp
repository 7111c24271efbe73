#include "online/web/service_messages.h"

#include <cjson/cJSON.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "online/web/base64.h"
#include "online/web/service_text_helpers.h"

namespace {

std::atomic<bool> g_request_switch{false};

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

std::string print(cJSON* root) {
    char* text = cJSON_Print(root);
    std::string out = text ? text : "";
    cJSON_free(text);
    cJSON_Delete(root);
    return out;
}

const cJSON* member(const cJSON* obj, const char* key) {
    return obj && cJSON_IsObject(obj) ? cJSON_GetObjectItem(obj, key) : nullptr;
}

// Decimal text to a 64-bit value: leading space and sign, then digits; an overflowing value is 0.
int64_t parse_decimal(const char* text) {
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (errno == ERANGE) return 0;
    return static_cast<int64_t>(v);
}

int64_t read_int64(const cJSON* item, int64_t fallback) {
    if (cJSON_IsNumber(item)) return cjson_integer(item);
    if (cJSON_IsString(item)) return parse_decimal(item->valuestring);
    return fallback;
}

// cJSON keeps a number as a double, which holds integers exactly only up to 2^53; a 64-bit
// value is read again from its text. The reply has already parsed, so this scan only has to find
// where the value of the root object's member number `index` begins and ends (cJSON's rules:
// an optional UTF-8 byte-order mark, white space is every byte up to 32).
size_t skip_space(const std::string& s, size_t i) {
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= 32) ++i;
    return i;
}

size_t skip_string(const std::string& s, size_t i) {
    for (++i; i < s.size(); ++i) {
        if (s[i] == '\\') ++i;
        else if (s[i] == '"') return i + 1;
    }
    return s.size();
}

size_t skip_value(const std::string& s, size_t i) {
    if (i >= s.size()) return i;
    if (s[i] == '"') return skip_string(s, i);
    if (s[i] == '{' || s[i] == '[') {
        int depth = 0;
        while (i < s.size()) {
            const char c = s[i];
            if (c == '"') {
                i = skip_string(s, i);
                continue;
            }
            if (c == '{' || c == '[') ++depth;
            else if ((c == '}' || c == ']') && --depth == 0) return i + 1;
            ++i;
        }
        return i;
    }
    while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && static_cast<unsigned char>(s[i]) > 32) ++i;
    return i;
}

std::string_view root_member_text(const std::string& s, const cJSON* root, const cJSON* item) {
    size_t index = 0;
    const cJSON* c = root->child;
    for (; c && c != item; c = c->next) ++index;
    if (!c) return {};
    size_t i = s.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    i = skip_space(s, i);
    if (i >= s.size() || s[i] != '{') return {};
    ++i;
    for (size_t m = 0;; ++m) {
        i = skip_space(s, i);
        if (i >= s.size() || s[i] != '"') return {};
        i = skip_space(s, skip_string(s, i));
        if (i >= s.size() || s[i] != ':') return {};
        i = skip_space(s, i + 1);
        const size_t end = skip_value(s, i);
        if (m == index) return std::string_view(s).substr(i, end - i);
        i = skip_space(s, end);
        if (i >= s.size() || s[i] != ',') return {};
        ++i;
    }
}

// The 64-bit rule for a member of the root: a number written as a whole number is read from
// its text, every bit kept (0 when it overflows); other numbers go through the double view.
int64_t read_root_int64(const std::string& text, const cJSON* root, const cJSON* item) {
    if (!cJSON_IsNumber(item)) return read_int64(item, 0);
    const std::string_view v = root_member_text(text, root, item);
    const size_t digits = !v.empty() && v[0] == '-' ? 1 : 0;
    if (v.size() > digits && v.find_first_not_of("0123456789", digits) == std::string_view::npos) {
        int64_t value = 0;
        const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), value);
        return error == std::errc() && end == v.data() + v.size() ? value : 0;
    }
    return cjson_integer(item);
}

// The integer rule: a number's 32-bit view, a string's decimal value, else the default. Values
// outside the 32-bit range read as the default rather than as a wrapped value.
int32_t read_int(const cJSON* item, int32_t fallback) {
    if (!cJSON_IsNumber(item) && !cJSON_IsString(item)) return fallback;
    int64_t v = read_int64(item, fallback);
    return v < INT32_MIN || v > INT32_MAX ? fallback : static_cast<int32_t>(v);
}

bool read_bool(const cJSON* item) {
    if (cJSON_IsTrue(item)) return true;
    return cJSON_IsNumber(item) && read_int(item, 0) > 0;
}

std::string read_text(const cJSON* item) { return cJSON_IsString(item) ? item->valuestring : ""; }

void read_pairs(const cJSON* root, ServiceReply* out, int64_t now) {
    const cJSON* primary = member(root, service_keys::kPrimary);
    const cJSON* secondary = member(root, service_keys::kSecondary);
    std::string t1 = read_text(member(primary, service_keys::kText));
    std::string t2 = read_text(member(secondary, service_keys::kText));
    int64_t time1 = read_int64(member(primary, service_keys::kTime), 0);
    int64_t time2 = read_int64(member(secondary, service_keys::kTime), 0);
    int64_t server = read_int64(member(root, service_keys::kServerTime), 0);
    if (server != 0) {
        // Wrapping arithmetic: a server time far out of range gives nonsense times, never
        // undefined behaviour.
        const uint64_t offset = static_cast<uint64_t>(now) - static_cast<uint64_t>(server);
        time1 = static_cast<int64_t>(static_cast<uint64_t>(time1) + offset);
        time2 = static_cast<int64_t>(static_cast<uint64_t>(time2) + offset);
    }
    out->primary_text = std::move(t1);
    out->secondary_text = std::move(t2);
    out->primary_time = time1;
    out->secondary_time = time2;
}

void read_summary(const cJSON* root, ReplySummary* s) {
    s->head_1 = read_int(member(root, "head_1"), -1);
    s->head_2 = read_int(member(root, "head_2"), 0);
    s->head_3 = read_int(member(root, "head_3"), 1);
    s->reply_flag = read_bool(member(root, "reply_flag"));
    if (const cJSON* group = member(root, service_keys::kGroup)) {
        if (const cJSON* detail = member(group, service_keys::kDetail)) {
            s->detail_1 = read_int(member(detail, "detail_1"), 0);
            s->detail_2 = read_int(member(detail, "detail_2"), 0);
            s->extra_value = read_int(member(root, "extra_value"), 0);
        }
        if (member(group, service_keys::kMarker)) {
            s->tail_1 = read_int(member(root, "tail_1"), 0);
            s->tail_2 = read_int(member(root, "tail_2"), 0);
            s->tail_3 = read_int(member(root, "tail_3"), 0);
            s->tail_4 = read_int(member(root, "tail_4"), 0);
            s->tail_5 = read_int(member(root, "tail_5"), 0);
            s->tail_6 = read_int(member(root, "tail_6"), 0);
        }
    }
    const cJSON* items = member(root, service_keys::kItems);
    if (!cJSON_IsArray(items)) return;
    const cJSON* e = nullptr;
    cJSON_ArrayForEach(e, items) {
        if (s->entries.size() >= kReplyEntryLimit) break;
        ReplyEntry entry;
        // The id is a number's 32-bit view; any other kind reads as 0.
        const cJSON* id = member(e, service_keys::kId);
        entry.id = cJSON_IsNumber(id) ? read_int(id, 0) : 0;
        entry.platform = read_text(member(e, service_keys::kPlatform));
        entry.text_a = read_text(member(e, service_keys::kTextA));
        entry.text_b = read_text(member(e, service_keys::kTextB));
        s->entries.push_back(std::move(entry));
    }
}

JsonPtr parse_object(const std::string& reply) {
    JsonPtr root(cJSON_ParseWithLength(reply.data(), reply.size()), &cJSON_Delete);
    if (root && !cJSON_IsObject(root.get())) root.reset();
    return root;
}

}  // namespace

void enable_request_flag() { g_request_switch.store(true); }
bool request_flag_enabled() { return g_request_switch.load(); }

std::string PlatformIdentity::to_text(bool short_form) const {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < (short_form ? 8u : data.size()); ++i) {
        out += kHex[data[i] >> 4];
        out += kHex[data[i] & 15];
    }
    return out;
}

std::string base64_encode(const std::string& bytes) {
    return Base64::encode(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

std::string build_sign_in_body(const SignInFields& f) {
    cJSON* root = cJSON_CreateObject();
    cJSON_AddItemToObject(root, service_keys::kPlatform, cJSON_CreateString(f.platform.c_str()));
    if (f.identity) {
        bool short_form = g_transport_mode == kTransportPeerPlatform;
        size_t n = short_form ? 8 : f.identity->data.size();
        if (std::memcmp(f.identity->data.data(), g_default_identity.data.data(), n) != 0)
            cJSON_AddItemToObject(root, service_keys::kUserId, cJSON_CreateString(f.identity->to_text(short_form).c_str()));
    }
    if (!f.user_name.empty())
        cJSON_AddItemToObject(root, service_keys::kUserName, cJSON_CreateString(f.user_name.c_str()));
    std::string tag = kDefaultClientTag;
    if (f.tag_text) {
        std::string word(f.tag_text, std::strcspn(f.tag_text, " "));
        // Compare six bytes, the terminator included when the word is shorter.
        char a[6] = {}, b[6] = {};
        std::memcpy(a, word.c_str(), std::min(sizeof(a), word.size()));
        std::memcpy(b, kDevelopmentTagWord, std::min(sizeof(b), std::strlen(kDevelopmentTagWord)));
        if (std::memcmp(a, b, sizeof(a)) != 0) tag = word;
    }
    cJSON_AddItemToObject(root, service_keys::kClientTag, cJSON_CreateString(tag.c_str()));
    if (f.option_value && *f.option_value != 0)
        cJSON_AddItemToObject(root, service_keys::kOptionValue, cJSON_CreateNumber(*f.option_value));
    cJSON_AddItemToObject(root, service_keys::kRequestFlag, cJSON_CreateBool(request_flag_enabled()));
    cJSON_AddItemToObject(root, service_keys::kTicket, cJSON_CreateString(base64_encode(f.ticket).c_str()));
    if (!f.display_name.empty())
        cJSON_AddItemToObject(root, service_keys::kDisplayName, cJSON_CreateString(f.display_name.c_str()));
    if (f.send_connection_name && *f.send_connection_name)
        cJSON_AddItemToObject(root, service_keys::kTicket, cJSON_CreateString(f.connection_name.c_str()));
    return print(root);
}

std::string build_text_body(const std::string& text) {
    cJSON* root = cJSON_CreateObject();
    cJSON_AddItemToObject(root, service_keys::kText, cJSON_CreateString(text.c_str()));
    return print(root);
}

bool read_text_reply(const std::string& reply, ServiceReply* out, int64_t now) {
    JsonPtr root = parse_object(reply);
    if (!root) return false;
    read_pairs(root.get(), out, now);
    return true;
}

bool read_sign_in_reply(const std::string& reply, SignInReply* out, int64_t now) {
    JsonPtr root = parse_object(reply);
    if (!root) return false;
    const cJSON* r = root.get();
    read_pairs(r, out, now);
    out->marker = read_int(member(r, service_keys::kMarker), -1);
    const cJSON* client = member(r, service_keys::kClient);
    if (client && !cJSON_IsNull(client)) {
        const cJSON* tag = member(client, service_keys::kClientTag);
        if (tag) out->client_tag = read_text(tag);
    }
    read_summary(r, &out->summary);
    if (const cJSON* limits = member(r, service_keys::kLimits)) {
        out->limit_a = read_int(member(limits, service_keys::kClientTag), -1);
        out->limit_b = read_int(member(limits, service_keys::kLimitB), -1);
    }
    out->account_number = read_root_int64(reply, r, member(r, service_keys::kAccountNumber));
    if (const cJSON* name = member(r, service_keys::kDisplayName)) out->display_name = read_text(name);
    return true;
}

int64_t unix_seconds_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}
