// Shared match replies and record images from the web service. Mode 0: the input patches the
// image of an empty record ((offset low, offset high, byte) triples), which is then restored and
// must round-trip through its text form. Mode 1: the input is a reply text read by every reply
// reader and the listing-entry reader.
#include <cjson/cJSON.h>

#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/data/sharing/match_document.h"
#include "game/data/sharing/shared_match.h"

// The parity of the first byte picks the path. On the even path a valid image is damaged byte by
// byte, and what can be restored is encoded, imported again and compared by name and id-map count.
// On the odd path the remaining bytes become one string for three reply readers and, if it parses
// as JSON, each object directly under the root goes to the listing reader. Refused input is a
// normal result on both paths.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    if (size == 0) return 0;
    if (data[0] % 2 == 0) {
        SharedMatchPtr base = make_shared_match();
        std::vector<uint8_t> image(kSharedRecordBytes);
        match_record_image(base->record, image.data());
        // An incomplete triple at the end is dropped: with 8 bytes, i takes the values 1 and 4,
        // and the last byte goes unused.
        for (size_t i = 1; i + 2 < size; i += 3) {
            // Bytes 0x10 and 0x02 give offset 0x0210, or 528; the remainder then keeps it below
            // sizeof(MatchRecord). A later triple for the same offset wins.
            const size_t at = (data[i] | (static_cast<size_t>(data[i + 1]) << 8)) % sizeof(MatchRecord);
            image[at] = data[i + 2];
        }
        SharedMatchPtr out = make_shared_match();
        if (!restore_match_record(image.data(), out->record)) return 0;
        const std::string text = encode_match_text(out->record);
        fuzz::expect(text.size() == static_cast<size_t>(kMatchTextLength), "an encoding of the wrong length");
        SharedMatchPtr again = make_shared_match();
        fuzz::expect(SharedMatch::import_text(NameArg(text.c_str()), again->record), "a restored record did not import");
        // The comparison stops at a terminator or at the end of the field, so a name that fills
        // the field without one is not read beyond it.
        fuzz::expect(std::strncmp(again->record.name, out->record.name, sizeof out->record.name) == 0, "name changed");
        fuzz::expect(again->record.setup.ids.count() == out->record.setup.ids.count(), "id map changed");
        return 0;
    }
    // The readers take a C string and the input has no terminator, so it is copied; a zero byte
    // inside it ends the text early for them.
    const std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
    SharedMatchPtr shared = make_shared_match();
    SharedMatchInfo info;
    int32_t id = 0;
    fuzz::consume(read_upload_reply(reply.c_str(), &id));
    fuzz::consume(read_info_reply(reply.c_str(), *shared, info));
    fuzz::consume(read_data_reply(reply.c_str(), *shared));
    if (cJSON* tree = cJSON_Parse(reply.c_str())) {
        MatchDocumentMap store;
        std::vector<std::unique_ptr<TextCheckJob>> jobs;
        // Arrays and objects both keep their members in this list, while a plain value has none
        // and skips the loop. The entries belong to the tree, so it is deleted only after the last
        // one is read.
        for (cJSON* e = tree->child; e; e = e->next)
            if (cJSON_IsObject(e)) fuzz::consume(read_listing_entry(e, false, store, 0, jobs, nullptr)->id);
        cJSON_Delete(tree);
    }
    return 0;
}

namespace {
// The leading 1 is odd, which sends the text to the reply readers.
FuzzSeed text_seed(const char* name, const std::string& text) {
    std::vector<uint8_t> bytes{1};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return {name, bytes};
}
}  // namespace

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    // A lone zero byte holds no triples, so the untouched image makes the round trip.
    seeds.push_back({"empty_image.bin", {0}});
    // Name bytes, a team-sheet count and an id-map count patched into the image.
    const auto at = [](size_t offset) { return std::vector<uint8_t>{uint8_t(offset & 0xFF), uint8_t(offset >> 8)}; };
    std::vector<uint8_t> patched{0};
    // The offsets come from offsetof and so follow changes to the structures. The two counts are
    // set without adding entries, so they disagree with the otherwise empty record.
    for (auto [offset, value] : {std::pair<size_t, uint8_t>{0, 'A'}, {1, 'B'},
                                 {offsetof(MatchRecord, side1) + offsetof(MatchSide, sheet) + offsetof(TeamSheet, count), 3},
                                 {offsetof(MatchRecord, setup) + offsetof(MatchSetupBlock, ids) +
                                      offsetof(IdMap7088, fields) + offsetof(IntHashMapFields, count), 1}}) {
        const std::vector<uint8_t> o = at(offset);
        patched.insert(patched.end(), o.begin(), o.end());
        patched.push_back(value);
    }
    seeds.push_back({"patched_image.bin", patched});
    seeds.push_back(text_seed("info_reply.json",
                              R"({"data":{"title":"T","summary":"S","created":"2026-01-02 5 03:04:05.006","mode":258,"code":"x"}})"));
    SharedMatchPtr m = make_shared_match();
    std::strcpy(m->record.name, "seed");
    // The encoding is pasted between the quotes without escaping, so this is valid JSON only as
    // long as the encoding contains no quote or backslash.
    seeds.push_back(text_seed("data_reply.json", R"({"id":12,"data":{"data":")" + encode_match_text(m->record) + "\"}}"));
    seeds.push_back(text_seed("listing.json",
                              R"([{"id":"4","version":2,"checked":1,"approved":0,"series":[1,{"id":2}],"data":"@@"},)"
                              R"({"home_score":7,"related":null,"user_id":"-3"}])"));
    return seeds;
}
