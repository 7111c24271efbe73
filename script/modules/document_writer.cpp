#include "script/modules/document_writer.h"

#include <cjson/cJSON.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "script/modules/utf8_text.h"

bool DocumentWriter::add_pair(const char* format, ...) {
    if (!document) return false;
    char formatted[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(formatted, sizeof formatted, format, args);
    va_end(args);
    if (n < 0) return false;
    const size_t length = std::strlen(formatted);
    char text[kPairCharacters + 1];
    copy_utf8_bounded(text, sizeof text, formatted, length);
    char* colon = std::strchr(text, ':');
    if (!colon || colon == text) return false;
    const std::string name(text, static_cast<size_t>(colon - text));
    cJSON* value = cJSON_CreateString(colon + 1);
    if (!value) return false;
    if (cJSON_GetObjectItemCaseSensitive(document, name.c_str()))
        cJSON_ReplaceItemInObjectCaseSensitive(document, name.c_str(), value);
    else
        cJSON_AddItemToObject(document, name.c_str(), value);
    return true;
}
