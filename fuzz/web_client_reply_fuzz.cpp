// The web-service client's own reading of a finished call's body: the body as a JSON object, then
// its error code, as the client reads them before a call's completion runs.
#include <json/json.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "online/web/web_messages.h"
#include "online/web/web_service_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    Json::Value reply;
    if (!parse_reply_object(data, size, &reply)) return 0;
    fuzz::expect(reply.isObject(), "an accepted reply is not an object");
    const Json::Value& code = json_member(reply, web_keys::kErrorCode);
    if (!code.isNull()) fuzz::consume(static_cast<uint32_t>(json_get_int(code)));
    fuzz::consume(reply.size());
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    auto seed = [](const char* name, const std::string& text) {
        return FuzzSeed{name, std::vector<uint8_t>(text.begin(), text.end())};
    };
    return {seed("ok.json", R"({"session":"s-1","members":[1,2,3]})"),
            seed("error_code.json", R"({"error_code":409,"message":"taken"})"),
            seed("error_code_text.json", R"({"error_code":"12x"})"),
            seed("deep.json", std::string(40, '[') + std::string(40, ']')),
            seed("not_object.json", "[1,2]")};
}
