// The id-list request: one text per id, a JSON array under a fixed key, sent through the web layer.
#include "script/modules/id_list_request.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "script/binding/transport_mode.h"
#include "script/modules/utf8_text.h"

namespace {

// The text cut at 64 characters, never inside one.
size_t cut_characters(const char* text, size_t length, int32_t characters) {
    int32_t seen = 0;
    for (size_t i = 0; i < length; ++i) {
        // Continuation bytes are not counted, so the cut falls on the first byte of a character:
        // for "aéb" and a limit of 2, characters start at bytes 0, 1 and 3, and 3 is returned.
        if (!utf8_continuation(static_cast<unsigned char>(text[i])) && seen++ == characters) return i;
    }
    return length;
}

}  // namespace

const ServiceDescriptor IdListRequest::kIdListService{id_list::kServicePath};

bool ServicePairTask::update(float) {
    // The pointers are judged once; a finished state stays through later polls until reset.
    if (state_ == kStarted) state_ = source_ && context_ ? kDone : kFailed;
    return state_ == kDone || state_ == kFailed;
}

void IdListRequest::send_ids(IdListSource& source) {
    auto ids = std::make_unique<PlatformId[]>(kIdListCapacity);
    // The clamp keeps a negative or too large answer from the source from leading the loop outside
    // the array.
    const int32_t count = std::clamp(source.fill_ids(ids.get(), kIdListCapacity, address_), 0, kIdListCapacity);
    if (count == 0) {
        send_body(id_list::kEmptyBody, id_list::kHeaderA, id_list::kHeaderB);
        return;
    }
    std::vector<Name> texts;
    texts.reserve(static_cast<size_t>(count));
    // The id 255 becomes "255" in the first format and "xu-00000000000000ff" in the second.
    const char* format = g_transport_mode == kTransportTaskPlatform ? id_list::kSecondFormat : id_list::kFirstFormat;
    for (int32_t i = 0; i < count; ++i) {
        // A UTF-8 character takes at most four bytes, so 64 characters and the terminator need
        // 257.
        char text[id_list::kIdTextCharacters * 4 + 1];
        // An invalid id still takes its place as "0", so the array has as many texts as the source
        // gave ids.
        if (ids[i].valid)
            std::snprintf(text, sizeof text, format, static_cast<unsigned long long>(ids[i].numeric()));
        else
            std::snprintf(text, sizeof text, "%s", id_list::kDefaultId);
        const size_t n = cut_characters(text, std::strlen(text), id_list::kIdTextCharacters);
        texts.emplace_back(text, static_cast<uint32_t>(n));
    }
    cJSON* root = cJSON_CreateObject();
    cJSON* array = cJSON_CreateArray();
    for (const Name& t : texts) cJSON_AddItemToArray(array, cJSON_CreateString(t.c_str()));
    // From here root owns the array and its strings, and the one cJSON_Delete frees them all.
    cJSON_AddItemToObject(root, id_list::kKey, array);
    char* printed = cJSON_PrintUnformatted(root);
    // The printed text is a separate allocation that must live until send_body returns; if
    // printing fails, the empty list is sent instead.
    send_body(printed ? printed : id_list::kEmptyBody, id_list::kHeaderA, id_list::kHeaderB);
    cJSON_free(printed);
    cJSON_Delete(root);
    while (!texts.empty()) texts.pop_back();  // names released in reverse order
}
