#pragma once
// Parsing documents back: the (key, JSON type) sequence of an object, item lookups and the
// decoded bytes of a Base64 item.
#include <cjson/cJSON.h>

#include <string>
#include <utility>
#include <vector>

#include "game/records/documents/doc_codec.h"

namespace doc_test {

enum class J { Str, Num, Bool, Other };
using Shape = std::vector<std::pair<std::string, J>>;

inline Shape shape_of(const std::string& text) {
    Shape out;
    cJSON* root = cJSON_Parse(text.c_str());
    for (cJSON* c = root ? root->child : nullptr; c; c = c->next) {
        J t = cJSON_IsString(c) ? J::Str : cJSON_IsNumber(c) ? J::Num : cJSON_IsBool(c) ? J::Bool : J::Other;
        out.emplace_back(c->string, t);
    }
    cJSON_Delete(root);
    return out;
}

// The item's text, number (as text) or "true"/"false"; "<missing>" when absent.
inline std::string item(const std::string& text, const char* key) {
    cJSON* root = cJSON_Parse(text.c_str());
    const cJSON* c = cJSON_GetObjectItemCaseSensitive(root, key);
    std::string out = "<missing>";
    if (cJSON_IsString(c)) out = c->valuestring;
    else if (cJSON_IsNumber(c)) out = std::to_string(c->valueint);
    else if (cJSON_IsBool(c)) out = cJSON_IsTrue(c) ? "true" : "false";
    cJSON_Delete(root);
    return out;
}

inline std::vector<uint8_t> decoded(const std::string& text, const char* key) {
    const std::string b = item(text, key);
    std::vector<uint8_t> out(b.size());
    const int32_t n = Base64::decode(b.c_str(), out.data(), static_cast<uint32_t>(out.size()));
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}

}  // namespace doc_test
