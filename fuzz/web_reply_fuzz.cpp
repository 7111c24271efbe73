// The web-service reply readers of the session calls and the board rows. Input: a reply text as
// the server would send it; it is read as every session and job reply record and as a rows
// reply of a small schema, so the member conversions and the row writer all run on it.
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "online/web/board_requests.h"
#include "online/web/web_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = 200;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    bool parsed = false;
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    } catch (const Json::Exception&) {
        parsed = false;  // the library's own refusal of a document
    }
    if (parsed) {
        WebSessionReply session;
        session.read(root);
        WebJobReply job;
        job.read(root);
        WebAdvertiseRequest advertise;
        advertise.read(root);
        WebJobFallbackRequest fallback;
        fallback.read(root);
        (void)fallback.write();
    }
    RecordSchema schema;
    schema.name = "runs";
    schema.fields = {{"a", 0, 0}, {"b", 2, 1}, {"c", 4, 2}, {"d", 8, 3}, {"e", 16, 4}};
    QueryResults block;
    block.setup(&schema, 4);
    read_rows_into_block(text.c_str(), &block, schema);
    std::vector<uint8_t> record(schema.record_size());
    (void)strip_variant_suffix(text.substr(0, 64));
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    auto seed = [](const char* name, const std::string& text) {
        return FuzzSeed{name, std::vector<uint8_t>(text.begin(), text.end())};
    };
    return {
        seed("session.json", R"({"status":"ok","ticket":"t","tokens":["a",null],"entries":[{"payload_block":)"
                             R"({"payload":{"identity":"h","public_address":"1.2.3.4:5"}},"pair":{"pair_first":"p"}}]})"),
        seed("job.json", R"({"text":"x","name_block":{"is_set":true,"pair":{"pair_first":"a"}},"detail_block":{"detail":"d"}})"),
        seed("rows.json", R"({"board":"runs","entries":[{"position":3,"member":"-12","name":"n",)"
                          R"("fields":{"a":"Q","b":70000,"c":-1,"d":9000000000,"e":1e30}}]})"),
    };
}
