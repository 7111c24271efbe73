// The request that posts four names and a number as one document.
#include <cjson/cJSON.h>

#include <cstdio>

#include "online/service_request.h"

// Keys 0 to 3 of kFourNameKeys take the names, key 4 the number; a null name goes out as an empty
// string.
void ServiceJsonRequest::send_with_four_names(const char* name_1, const char* name_2, const char* name_3,
                                              const char* name_4, int64_t number) {
    cJSON* document = cJSON_CreateObject();
    const char* names[4] = {name_1, name_2, name_3, name_4};
    for (int i = 0; i < 4; ++i) cJSON_AddStringToObject(document, kFourNameKeys[i], names[i] ? names[i] : "");
    // Text keeps all 64 bits, where a cJSON number, a double, is exact only to 2^53;
    // -9223372036854775808 needs 21 bytes with its terminator.
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(number));
    cJSON_AddStringToObject(document, kFourNameKeys[4], text);
    char* body = cJSON_PrintUnformatted(document);
    cJSON_Delete(document);
    WebSubmission s;
    s.kind = WebSubmitKind::kPlain;
    s.path = kFourNamesPath;
    s.text = body ? body : "{}";
    submit(s);
    // Freed only after submit, since s.text points into it.
    cJSON_free(body);
}
