// The reader of a session member's properties document, which arrives from other members through
// the session service. Input: the document text.
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "online/session/online_request.h"
#include "online/web/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    SessionHostInfo info;
    if (read_session_host_info(text.c_str(), &info)) {
        // What was read is whole: the origin is the constant and the texts are readable.
        if (!info.has_host || info.origin != kHostInfoOrigin) __builtin_trap();
        volatile size_t total = info.buffer.size() + info.user_name.size() + info.user_tag.size() +
                                info.member_text.size() + info.label.size() + info.blob_text.size();
        (void)total;
    }
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    auto seed = [](const char* name, const std::string& text) {
        return FuzzSeed{name, std::vector<uint8_t>(text.begin(), text.end())};
    };
    const uint8_t payload[] = {1, 2, 3};
    return {
        seed("host.json", R"({"host_id":777,"label":"L","user_name":")" + Base64::encode(payload, 0) +
                              R"(","member_text":"bWVtYmVy","payload_data":{"pd":")" + Base64::encode(payload, 3) +
                              R"("},"blob_data":{"blobkey":"YmxvYg=="}})"),
        seed("command.json", R"({"command":4,"move_to":"match-2"})"),
        seed("bad_host.json", R"({"host_id":1e30,"payload_data":{"pd":"not base64"}})"),
    };
}
