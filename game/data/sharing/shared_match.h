#pragma once
// Shared matches: a match record as it travels to and from the match-sharing web service, its
// descriptive fields, the record's text encoding, and the JSON documents that carry them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "game/records/match_record.h"
#include "host/os/time.h"
#include "script/binding/name_handle.h"

struct cJSON;
class ServiceJsonRequest;

using CalendarTime = host::SystemTime;

// The record's image on the wire, and the whole shared value (image plus its kind).
constexpr int32_t kSharedRecordBytes = 31648;
constexpr int32_t kSharedMatchBytes = 31656;
// Every encoding: 10,549 groups of four characters, the last byte's two and two padding marks.
constexpr int32_t kMatchTextLength = 42200;
constexpr char kMatchTextPadding = '.';
extern const char kMatchTextAlphabet[65];

// JSON keys of the documents (the same spelling serves the upload body and the replies).
namespace shared_keys {
constexpr const char* kId = "id";
constexpr const char* kData = "data";
constexpr const char* kTitle = "title";
constexpr const char* kSummary = "summary";
constexpr const char* kTimeA = "created";
constexpr const char* kTimeB = "played";
constexpr const char* kMode = "mode";
constexpr const char* kLabel = "label";
constexpr const char* kCode = "code";
constexpr const char* kFlag = "visibility";
constexpr const char* kFlagOn = "public";
constexpr const char* kFlagOff = "private";
}  // namespace shared_keys

struct SharedMatch {
    MatchRecord record;
    // The wire image of a record is 31,648 bytes; this record's own layout is shorter, and the
    // rest of the image travels as zero bytes.
    uint8_t record_tail[kSharedRecordBytes - sizeof(MatchRecord)];
    int32_t kind;
    uint8_t pad[4];

    // Zero-filled storage, then the empty record.
    static SharedMatch* construct_in(void* storage);
    ~SharedMatch() { record.reset(); }
    SharedMatch& assign(const SharedMatch& src) {
        record.assign(src.record);
        kind = src.kind;
        return *this;
    }

    // Decodes an encoded record from a text into an existing record and renews its document
    // header; false (record untouched) when the text cannot hold a record or does not decode
    // into a sound one.
    static bool import_text(const NameArg& text, MatchRecord& record);

private:
    SharedMatch() = default;
};
static_assert(offsetof(SharedMatch, kind) == kSharedRecordBytes && sizeof(SharedMatch) == kSharedMatchBytes &&
              alignof(SharedMatch) == 8);

struct SharedMatchDeleter {
    void operator()(SharedMatch* m) const;
};
using SharedMatchPtr = std::unique_ptr<SharedMatch, SharedMatchDeleter>;
// A fresh shared match on the heap (zero fill, empty record, kind 0).
SharedMatchPtr make_shared_match();

struct SharedMatchInfo {
    NameHandle* title;
    NameHandle* summary;
    uint32_t value_a;
    CalendarTime time_a;
    CalendarTime time_b;
    uint32_t value_b;
    uint32_t value_c;
    int32_t mode;
    NameHandle* owner;
    uint8_t code;
    uint8_t pad[15];

    // Zero fill, empty names, both times the local calendar time of Unix time 0, code 6.
    SharedMatchInfo();
    SharedMatchInfo(const SharedMatchInfo& src);
    SharedMatchInfo& operator=(const SharedMatchInfo&) = delete;
    ~SharedMatchInfo();
};
static_assert(sizeof(SharedMatchInfo) == 88 && offsetof(SharedMatchInfo, time_a) == 20 &&
              offsetof(SharedMatchInfo, mode) == 60 && offsetof(SharedMatchInfo, owner) == 64 &&
              offsetof(SharedMatchInfo, code) == 72);
constexpr uint8_t kSharedMatchDefaultCode = 6;

// The record's 31,648-byte wire image: its bytes with every storage address cleared, then zeros.
void match_record_image(const MatchRecord& record, uint8_t* image);
// Checks a received image against the record's layout (every map's and list's count and
// capacity) and copies it into the record with its storage rebuilt locally; false, record
// untouched, when any of them is out of bounds.
bool restore_match_record(const uint8_t* image, MatchRecord& record);

std::string encode_match_text(const MatchRecord& record);
std::string encode_match_bytes(const uint8_t* bytes, size_t size);
// Writes at most `limit` bytes; the count written, or -1 when the text is not an encoding.
int32_t decode_match_text(const char* text, size_t length, uint8_t* destination, int32_t limit);

// A new document header: both texts cleared, the other fields as constructed, both times now.
void renew_document_info(MatchRecord& record);

// Calendar times as text ("2026-12-27 0 13:05:09.250": date, day of week, time) and back.
std::string calendar_time_text(const CalendarTime& t);
bool calendar_time_from_text(const char* text, CalendarTime* out);
CalendarTime local_calendar_time_of_unix(int64_t seconds);
CalendarTime local_calendar_time_now();

// The upload body; the optional times only when given.
struct SharedMatchUpload {
    const char* title = "";
    const char* summary = "";
    const CalendarTime* time_a = nullptr;
    const CalendarTime* time_b = nullptr;
    bool has_flag = false;
    bool flag = false;
    int32_t mode = 0;
    const char* label = "";
    int32_t code = 0;
    const SharedMatch* match = nullptr;
};
std::string build_upload_body(const SharedMatchUpload& upload);

// Reply readers. A reply that does not parse, or that lacks the items, reports false with the
// outputs at their constructed values.
bool read_upload_reply(const char* reply, int32_t* id);
bool read_info_reply(const char* reply, SharedMatch& shared, SharedMatchInfo& info);
// Decodes the data item into the shared match (at most 31,656 bytes); false when it is missing,
// does not decode or holds a record that is not sound; the match is then as constructed.
bool read_data_reply(const char* reply, SharedMatch& shared);

// The integer value of an item: a number's value, a numeric string converted; else the default.
int32_t json_int_item(const cJSON* object, const char* key, int32_t fallback);
