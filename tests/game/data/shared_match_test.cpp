// Shared match documents: the record's text form, the reply readers and the upload body.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/data/sharing/shared_match.h"

namespace {

// Returns the member names of the top-level object in document order by walking cJSON's child/next
// chain, so callers compare order as well as presence. Text that does not parse yields an empty
// list. The root has to be an object, because array elements carry no name to copy. The names are
// copied into strings before the tree that holds them is deleted.
std::vector<std::string> keys_of(const std::string& json) {
    std::vector<std::string> out;
    cJSON* root = cJSON_Parse(json.c_str());
    for (cJSON* c = root ? root->child : nullptr; c; c = c->next) out.push_back(c->string);
    cJSON_Delete(root);
    return out;
}

TEST(SharedMatchText, EncodingVectors) {
    // Independent vectors: the alphabet's first 62 characters are the common ones.
    const uint8_t man[] = {'M', 'a', 'n'};
    // The bytes 4D 61 6E split into the six-bit values 19, 22, 5 and 46, which select T, W, F and
    // u.
    EXPECT_EQ(encode_match_bytes(man, 3), "TWFu");
    const uint8_t ff[] = {0xFF, 0xFF, 0xFF, 0xFB};
    // Three FF bytes give four times 63, written as '_'. The single byte FB left over splits into
    // 62, written as '-', and its last two bits shifted up to 48, which is 'w'. Two dots then fill
    // the group of four.
    EXPECT_EQ(encode_match_bytes(ff, 4), "____-w..");
    const std::vector<uint8_t> zeros(kSharedRecordBytes, 0);
    const std::string z = encode_match_bytes(zeros.data(), zeros.size());
    // 31,648 bytes are 10,549 groups of three plus one byte. That makes 10,550 groups of four
    // characters, and the lone last byte uses two of its four, hence 42,198 letters and two dots.
    ASSERT_EQ(z.size(), 42200u);
    EXPECT_EQ(z, std::string(42198, 'A') + "..");

    uint8_t out[8] = {};
    EXPECT_EQ(decode_match_text("____-w..", 8, out, 8), 4);
    EXPECT_EQ(std::memcmp(out, ff, 4), 0);
    EXPECT_EQ(decode_match_text("TWFu", 4, out, 2), 2);  // the limit cuts
    // In turn: a length that is no multiple of four, a character outside the alphabet, and dots
    // anywhere but at the very end of the text. The result is -1, so a refusal differs from a
    // valid decode of zero bytes.
    for (const char* bad : {"TWF", "TW=u", "T.Fu", "TW.u", "..AA"})
        EXPECT_EQ(decode_match_text(bad, std::strlen(bad), out, 8), -1) << bad;
}

// Takes a filled record through text and back. Match content has to survive, while the document
// header must not: the import clears its text and stamps a new creation time.
TEST(SharedMatchText, RecordRoundTripRenewsTheDocumentHeader) {
    SharedMatchPtr src = make_shared_match();
    std::strcpy(src->record.name, "Final at dusk");
    src->record.slot = 7;
    src->record.side1.sheet.count = 3;
    src->record.side1.sheet.players[2] = 4242;
    const int32_t key = 55;
    bool found = false;
    // find_or_insert yields a slot index, and the key is then stored in that slot here; the lookup
    // of 55 after the import depends on it.
    const int32_t s = src->record.setup.ids.find_or_insert(&key, &found);
    src->record.setup.ids.key_at(s) = key;
    std::strcpy(src->record.document.text_a, "old header");
    src->record.document.created = 5;

    const std::string text = encode_match_text(src->record);
    ASSERT_EQ(text.size(), static_cast<size_t>(kMatchTextLength));
    EXPECT_EQ(text.substr(text.size() - 2), "..");

    SharedMatchPtr dst = make_shared_match();
    // Read ahead of the import so that the new creation stamp has a lower bound. The source record
    // carried 5.
    const int64_t before = document_time_now();
    ASSERT_TRUE(SharedMatch::import_text(NameArg(text.c_str()), dst->record));
    EXPECT_STREQ(dst->record.name, "Final at dusk");
    EXPECT_EQ(dst->record.slot, 7);
    EXPECT_EQ(dst->record.side1.sheet.players[2], 4242);
    // find returns a slot index too; a value below the capacity means the key was found.
    EXPECT_LT(dst->record.setup.ids.find(55), dst->record.setup.ids.capacity());
    EXPECT_STREQ(dst->record.document.text_a, "");
    EXPECT_GE(dst->record.document.created, before);

    // One character short of a record: refused, nothing changed.
    SharedMatchPtr other = make_shared_match();
    std::strcpy(other->record.name, "keep");
    EXPECT_FALSE(SharedMatch::import_text(NameArg(text.substr(0, 42195).c_str()), other->record));
    EXPECT_STREQ(other->record.name, "keep");
}

// Each image is encoded correctly, so its text decodes and only the content of the record can
// cause the refusal. One field is damaged per round, which ties each failure message to one check.
TEST(SharedMatchText, RemoteImageWithBadCountsIsRefused) {
    SharedMatchPtr src = make_shared_match();
    std::vector<uint8_t> image(kSharedRecordBytes);
    struct Damage {
        const char* what;
        void (*apply)(MatchRecord&);
    };
    // The values break the limits of fixed storage or the fixed parameters of a map; the id map,
    // for example, has 886 slots, far below 9999 or 100000. The entry blob case damages entries[1]
    // while the list itself is still empty, so entries past the count have to be checked as well.
    const Damage damages[] = {
        {"id map count", [](MatchRecord& r) { r.setup.ids.fields.count = 9999; }},
        {"id map capacity", [](MatchRecord& r) { r.setup.ids.fields.capacity = 100000; }},
        {"line map entry size", [](MatchRecord& r) { r.innings[2].bowling_lines.fields.entry_size = 4; }},
        {"team sheet count", [](MatchRecord& r) { r.side2.sheet.count = 13; }},
        {"text entry count", [](MatchRecord& r) { r.setup.texts.count = -1; }},
        {"entry blob count", [](MatchRecord& r) { r.setup.texts.entries[1].more_values.byte_count = 1051; }},
        {"line map empty key", [](MatchRecord& r) { r.innings[0].batting_lines.fields.empty_key = 0; }},
    };
    for (const Damage& d : damages) {
        // Rebuilt from the intact source each round, so that the damage of one case does not carry
        // over into the next.
        match_record_image(src->record, image.data());
        // Writing through this cast reaches the intended bytes only while MatchRecord's layout in
        // memory equals the layout of the image.
        d.apply(*reinterpret_cast<MatchRecord*>(image.data()));
        SharedMatchPtr dst = make_shared_match();
        std::strcpy(dst->record.name, "untouched");
        EXPECT_FALSE(SharedMatch::import_text(NameArg(encode_match_bytes(image.data(), image.size()).c_str()), dst->record))
            << d.what;
        // The target keeps its old name, so validation has to finish before anything is copied
        // into it.
        EXPECT_STREQ(dst->record.name, "untouched") << d.what;
    }
}

// Sets recognisable values through the members and looks for them at absolute offsets. A round
// trip alone would not notice a moved field, since writing and reading would shift together.
TEST(SharedMatchText, ImageLayoutOfTheRecord) {
    // Byte positions of the wire image, counted from the member sizes: name 32, slot 4, link 24,
    // flags 1 (+3), four innings of 800, the set-up (configuration 15,776, scene header 96, id map
    // 7,088 + 24, entry list 16 + 2 x 2,240), pairs 3 x 8, sides 2 x 104, record flag (+3), script
    // value 4, script switch (+1), date 6, document 352, overrides 264; the rest of the 31,648
    // bytes is zero.
    SharedMatchPtr src = make_shared_match();
    MatchRecord& r = src->record;
    r.innings[3].batting_side = 2;
    int32_t key = 0x1234;
    bool found = false;
    const int32_t s = r.setup.ids.find_or_insert(&key, &found);
    // A slot spans eight bytes (7,088 / 886), and both four-byte halves are filled here.
    std::memcpy(r.setup.ids.slot(s), &key, 4);
    std::memcpy(r.setup.ids.slot(s) + 4, &key, 4);
    ASSERT_TRUE(r.setup.texts.append_copy(EntryRecord().reset()));
    // Set on the stored entry after the append, because the list holds a copy of the record passed
    // in.
    r.setup.texts.entries[0].source_id = 0xA1B2C3D4u;
    r.pairs[0].id = 0x55667788;
    r.side2.team_id = 0x0F0E0D0C;
    r.date.year = 2031;
    r.document.modified = 0x0102030405060708;
    // Filled with 0xEE so that the zero check on the tail proves match_record_image wrote those
    // bytes; a zeroed buffer would pass even if it had skipped them.
    std::vector<uint8_t> image(kSharedRecordBytes, 0xEE);
    match_record_image(r, image.data());
    // Assembles the value low byte first, which fixes the byte order of the image and needs no
    // aligned address.
    auto u32 = [&](size_t at) { return uint32_t(image[at]) | uint32_t(image[at + 1]) << 8 | uint32_t(image[at + 2]) << 16 | uint32_t(image[at + 3]) << 24; };
    EXPECT_EQ(image[64 + 3 * 800], 2);                       // innings 4
    const size_t ids = 3264 + 15776 + 96;                     // 19,136
    EXPECT_EQ(u32(ids + 7088 + 4), 886u);                     // id map capacity after its slots
    EXPECT_EQ(u32(ids + 7088 + 12), 1u);                      // id map count
    const size_t texts = ids + 7112;                          // 26,248
    EXPECT_EQ(u32(texts), 1u);                                // list count
    EXPECT_EQ(u32(texts + 4), 2u);                            // list capacity
    // 16 bytes of list header, then 2,224 bytes into the 2,240-byte entry: 26,248 + 16 + 2,224 =
    // 28,488.
    EXPECT_EQ(u32(texts + 16 + 2224), 0xA1B2C3D4u);           // first entry's source id
    EXPECT_EQ(u32(texts + 4496), 0x55667788u);                // pairs at 30,744
    EXPECT_EQ(u32(30744 + 24 + 104), 0x0F0E0D0Cu);            // second side
    EXPECT_EQ(image[30986] | image[30987] << 8, 2031);        // date
    // The field is eight bytes wide and only its low half is compared, so 0x0102030405060708 shows
    // up as 0x05060708.
    EXPECT_EQ(u32(30992 + 344), 0x05060708u);                 // document's modification time
    for (size_t i = 31608; i < image.size(); ++i) ASSERT_EQ(image[i], 0) << i;
}

TEST(SharedMatchDocuments, InfoReply) {
    SharedMatchPtr shared = make_shared_match();
    SharedMatchInfo info;
    EXPECT_EQ(info.code, 6);
    ASSERT_TRUE(read_info_reply(
        R"({"DATA":{"Title":"Cup final","summary":"close","created":"2026-12-27 0 13:05:09.250","mode":258,"code":"9"}})",
        *shared, info));
    EXPECT_STREQ(info.title->c_str(), "Cup final");  // keys are found case-insensitively
    EXPECT_STREQ(info.summary->c_str(), "close");
    // The lone 0 between date and clock is a field of its own; the day still reads 27 and the
    // minute 5.
    EXPECT_EQ(info.time_a.year, 2026);
    EXPECT_EQ(info.time_a.day, 27);
    EXPECT_EQ(info.time_a.minute, 5);
    EXPECT_EQ(info.time_a.milliseconds, 250);
    // 258 is 0x102, so its low byte is 2.
    EXPECT_EQ(info.mode & 0xFF, 2);
    EXPECT_EQ(info.code, 6);  // a string code falls back
    SharedMatchInfo numbered;
    ASSERT_TRUE(read_info_reply(R"({"data":{"code":300}})", *shared, numbered));
    EXPECT_EQ(numbered.code, 300 & 0xFF);
    EXPECT_FALSE(read_info_reply("not json", *shared, numbered));
}

TEST(SharedMatchDocuments, DataReply) {
    SharedMatchPtr src = make_shared_match();
    std::strcpy(src->record.name, "fetched");
    std::vector<uint8_t> bytes(kSharedMatchBytes, 0);
    match_record_image(src->record, bytes.data());
    const int32_t kind = 1;
    // In the longer form the kind follows directly after the record, as four bytes.
    std::memcpy(bytes.data() + kSharedRecordBytes, &kind, 4);

    const std::string record_only = encode_match_bytes(bytes.data(), kSharedRecordBytes);
    const std::string whole = encode_match_bytes(bytes.data(), kSharedMatchBytes);
    SharedMatchPtr a = make_shared_match();
    ASSERT_TRUE(read_data_reply((R"({"data":{"data":")" + record_only + "\"}}").c_str(), *a));
    EXPECT_STREQ(a->record.name, "fetched");
    // Data that ends with the record is accepted too, and the kind then reads 0.
    EXPECT_EQ(a->kind, 0);
    SharedMatchPtr b = make_shared_match();
    ASSERT_TRUE(read_data_reply((R"({"data":{"data":")" + whole + "\"}}").c_str(), *b));
    EXPECT_EQ(b->kind, 1);
    // Undecodable data: failure, the value as constructed.
    SharedMatchPtr c = make_shared_match();
    EXPECT_FALSE(read_data_reply(R"({"data":{"data":"@@@@"}})", *c));
    EXPECT_STREQ(c->record.name, "");
    EXPECT_FALSE(read_data_reply(R"({"data":{}})", *c));

    int32_t id = 0;
    EXPECT_TRUE(read_upload_reply(R"({"id":4711})", &id));
    EXPECT_EQ(id, 4711);
    EXPECT_FALSE(read_upload_reply("{}", &id));
}

// Checks the member order of the body as well as its values, first with the optional parts left
// out and then with them set.
TEST(SharedMatchDocuments, UploadBody) {
    SharedMatchPtr m = make_shared_match();
    SharedMatchUpload u;
    u.title = "T";
    u.summary = "S";
    u.mode = 0x1FF;
    u.label = "L";
    u.code = -3;
    // A plain pointer to the match that m owns, so m has to outlive both build calls.
    u.match = m.get();
    const std::string body = build_upload_body(u);
    // Without times, "created" and "played" are left out altogether, while "visibility" is written
    // even when no flag is set.
    EXPECT_EQ(keys_of(body), (std::vector<std::string>{"title", "summary", "mode", "label", "code", "data", "visibility"}));
    cJSON* root = cJSON_Parse(body.c_str());
    // 0x1FF is cut to its low byte, 255. The code below keeps its sign.
    EXPECT_EQ(cJSON_GetObjectItem(root, "mode")->valueint, 255);
    EXPECT_EQ(cJSON_GetObjectItem(root, "code")->valueint, -3);
    EXPECT_STREQ(cJSON_GetObjectItem(root, "visibility")->valuestring, "public");
    // 42,200 characters is the length of the record alone, so the kind is not part of the uploaded
    // data.
    EXPECT_EQ(std::strlen(cJSON_GetObjectItem(root, "data")->valuestring), 42200u);
    cJSON_Delete(root);

    const CalendarTime t{2025, 3, 2, 4, 10, 20, 30, 40};
    u.time_a = &t;
    u.time_b = &t;
    // has_flag separates a flag that is false from one never given: false gives "private", not
    // given gives "public".
    u.has_flag = true;
    u.flag = false;
    const std::string timed = build_upload_body(u);
    EXPECT_EQ(keys_of(timed), (std::vector<std::string>{"title", "summary", "created", "played", "mode", "label", "code",
                                                        "data", "visibility"}));
    root = cJSON_Parse(timed.c_str());
    CalendarTime back{};
    ASSERT_TRUE(calendar_time_from_text(cJSON_GetObjectItem(root, "played")->valuestring, &back));
    // Compares the whole structure, so all eight fields have to survive the text form.
    EXPECT_EQ(std::memcmp(&back, &t, sizeof t), 0);
    EXPECT_STREQ(cJSON_GetObjectItem(root, "visibility")->valuestring, "private");
    cJSON_Delete(root);
}

}  // namespace
