#include "online/web/service_text_helpers.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "script/binding/number_range.h"

void DynArray32::release_names() {
    for (int32_t i = count; i-- > 0;) {
        for (int w = 1; w <= 3; ++w) {
            NameHandle* name;
            std::memcpy(&name, at(i) + 8 * w, sizeof name);
            if (name) name_release(name);
            std::memset(at(i) + 8 * w, 0, sizeof name);
        }
    }
    count = 0;
}

int64_t cjson_integer(const cJSON* item, int64_t lo, int64_t hi) {
    int64_t v = 0;
    return cJSON_IsNumber(item) && number_in_range(item->valuedouble, lo, hi, &v) ? v : 0;
}

bool name_is_empty(const NameHandle* name) { return !name || name->length() == 0; }

namespace {
const cJSON* member(const cJSON* object, const NameArg& key) {
    const char* k = key.c_str();
    return object && k && cJSON_IsObject(object) ? cJSON_GetObjectItem(object, k) : nullptr;
}
std::string cut(const char* text) {
    const size_t n = strnlen(text, kJsonTextLimit);
    return std::string(text, n);
}
}  // namespace

float cjson_get_float(const cJSON* object, const NameArg& key) {
    const cJSON* item = member(object, key);
    if (cJSON_IsNumber(item)) return static_cast<float>(item->valuedouble);
    if (cJSON_IsString(item) && item->valuestring) return static_cast<float>(std::atof(cut(item->valuestring).c_str()));
    return kJsonFloatDefault;
}

NameHandle* cjson_get_name(const cJSON* object, const NameArg& key, NameHandle* fallback) {
    const cJSON* item = member(object, key);
    if (!cJSON_IsString(item) || !item->valuestring) return name_add_ref(fallback ? fallback : g_empty_name);
    std::string text = cut(item->valuestring);
    for (size_t at = text.find(kJsonNameEscape); at != std::string::npos; at = text.find(kJsonNameEscape, at + 1))
        text.replace(at, 2, 1, kJsonNameEscaped);
    return StringPool::instance().intern(text.c_str(), static_cast<uint32_t>(text.size()));
}
