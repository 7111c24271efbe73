// The web service's reply readers. Input: a reply text as the server would send it; it is read
// as a text reply and as a sign-in reply, so the lookup, number and entry rules all run on it.
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "online/web/service_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ServiceReply reply;
    read_text_reply(text, &reply, 4'102'444'800);
    SignInReply sign_in;
    read_sign_in_reply(text, &sign_in, 0);
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    auto seed = [](const char* name, const std::string& text) {
        return FuzzSeed{name, std::vector<uint8_t>(text.begin(), text.end())};
    };
    SignInFields f;
    f.platform = "desktop";
    f.user_name = "amy";
    f.ticket = "ticket";
    return {seed("text_body.json", build_text_body("hello")), seed("sign_in_body.json", build_sign_in_body(f)),
            seed("pairs.json", R"({"primary":{"text":"a","time":1},"secondary":{"text":"b","time":"2"},"server_time":3})")};
}
