// The shared match values, the record's text encoding and the JSON documents of match sharing.
#include "game/data/sharing/shared_match.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// A character's position is its six-bit value: 'A' is 0, 'a' 26, '0' 52, '-' 62 and '_' 63. The
// encoder indexes this array and alphabet_index inverts it, so a change of order would make texts
// already written decode to other bytes.
const char kMatchTextAlphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

namespace {

// The inverse table is built once, on the first call. Characters outside the alphabet give -1,
// which the decoder takes as an error; the unsigned argument keeps the index within the 256
// entries.
int8_t alphabet_index(unsigned char c) {
    static const auto table = [] {
        struct T {
            int8_t v[256];
        } t{};
        for (int8_t& v : t.v) v = -1;
        for (int i = 0; i < 64; ++i) t.v[static_cast<unsigned char>(kMatchTextAlphabet[i])] = static_cast<int8_t>(i);
        return t;
    }();
    return table.v[c];
}

// Owns a parsed reply until the end of the scope, so items and strings taken from it must be used
// or copied before then. A null or malformed text leaves a null root, which item_of accepts.
struct JsonTree {
    cJSON* root;
    explicit JsonTree(const char* text) : root(text ? cJSON_Parse(text) : nullptr) {}
    ~JsonTree() { cJSON_Delete(root); }
};

// Passing null through lets lookups be nested without a test at each level, as read_data_reply
// does.
const cJSON* item_of(const cJSON* object, const char* key) {
    return object && cJSON_IsObject(object) ? cJSON_GetObjectItem(object, key) : nullptr;
}

void set_name(NameHandle** slot, const char* text) { name_handle_from_text(NameArg(text), slot); }

// Validates one inline map of a received image: its header fits its slot area and its count
// is the number of live slots.
template <size_t N, size_t A>
bool restore_map(const InlineIntHashMap<N, A>& map, int32_t entry_size) {
    const IntHashMapFields& f = map.fields;
    if (f.entry_size != entry_size || f.capacity < 0 || f.count < 0 || f.limit < 0) return false;
    // The product is taken in 64 bits: a capacity of 0x40000000 with entries of 8 bytes would wrap
    // to 0 in 32 bits and pass.
    if (static_cast<int64_t>(f.capacity) * entry_size > static_cast<int64_t>(N)) return false;
    if (f.capacity == 0) return f.count == 0;
    // Together these tests give count <= limit < capacity, so an accepted map has at least one
    // free slot.
    if (f.empty_key != -1 || f.count > f.limit || f.limit >= f.capacity) return false;
    int32_t live = 0;
    for (int32_t i = 0; i < f.capacity; ++i) live += map.is_live(i) ? 1 : 0;
    return live == f.count;
}

// The capacity comes from the image too, so it must equal the room compiled into the record; a
// full list, with count equal to capacity, is accepted.
bool counted_ok(int32_t count, int32_t capacity, int32_t room) {
    return count >= 0 && capacity == room && count <= capacity;
}

}  // namespace

// Zeroing the block first gives the fields outside the record their starting value, since only the
// record's constructor is run. The storage must have the size and alignment of SharedMatch.
SharedMatch* SharedMatch::construct_in(void* storage) {
    std::memset(storage, 0, sizeof(SharedMatch));
    auto* m = static_cast<SharedMatch*>(storage);
    new (&m->record) MatchRecord();
    return m;
}

// The block comes from the aligned operator new in make_shared_match, so the destructor is called
// by hand and the memory returned with the same alignment.
void SharedMatchDeleter::operator()(SharedMatch* m) const {
    if (!m) return;
    m->~SharedMatch();
    ::operator delete(m, std::align_val_t{alignof(SharedMatch)});
}

SharedMatchPtr make_shared_match() {
    void* storage = ::operator new(sizeof(SharedMatch), std::align_val_t{alignof(SharedMatch)});
    return SharedMatchPtr(SharedMatch::construct_in(storage));
}

// Goes from UTC seconds to file time, to local file time, to calendar fields. If either conversion
// fails the result is all zeros, whatever the second one may have written.
CalendarTime local_calendar_time_of_unix(int64_t seconds) {
    CalendarTime t{};
    int64_t local = 0;
    if (!host::file_time_utc_to_local(host::unix_seconds_to_file_time(seconds), &local) ||
        !host::file_time_to_system_time(local, &t))
        t = CalendarTime{};
    return t;
}

CalendarTime local_calendar_time_now() {
    CalendarTime t{};
    int64_t local = 0;
    if (host::file_time_utc_to_local(host::file_time_now(), &local)) host::file_time_to_system_time(local, &t);
    return t;
}

// The name slots must be null before set_name fills them, hence the zeroing. Both times start as
// Unix second 0 in local time, not as zeros.
SharedMatchInfo::SharedMatchInfo() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    set_name(&title, "");
    set_name(&summary, "");
    time_a = local_calendar_time_of_unix(0);
    time_b = time_a;
    set_name(&owner, "");
    code = kSharedMatchDefaultCode;
}

// The byte copy duplicates the three name handles, so each needs one more reference to balance the
// release in the destructor. A name field added to this struct must be handled in the constructor,
// here and in the destructor.
SharedMatchInfo::SharedMatchInfo(const SharedMatchInfo& src) {
    std::memcpy(static_cast<void*>(this), &src, sizeof *this);
    name_add_ref(title);
    name_add_ref(summary);
    name_add_ref(owner);
}

SharedMatchInfo::~SharedMatchInfo() {
    name_release(owner);
    name_release(summary);
    name_release(title);
}

// The caller's image must have room for kSharedRecordBytes, not just for the record.
void match_record_image(const MatchRecord& record, uint8_t* image) {
    // The record holds no storage address (every map and list keeps its slots inline), so its
    // bytes are its image.
    std::memcpy(image, &record, sizeof(MatchRecord));
    // The tail is cleared so that nothing left in the caller's buffer gets into the encoded text.
    std::memset(image + sizeof(MatchRecord), 0, kSharedRecordBytes - sizeof(MatchRecord));
}

// The image must hold at least sizeof(MatchRecord) bytes. The record is assigned only after every
// check has passed, so a refused image leaves it as it was.
bool restore_match_record(const uint8_t* image, MatchRecord& record) {
    // A private copy (the image's bytes in a record-shaped, aligned block) whose maps and lists
    // are checked before anything reads through them.
    std::vector<uint64_t> block((sizeof(MatchRecord) + 7) / 8);
    std::memcpy(block.data(), image, sizeof(MatchRecord));
    auto* r = reinterpret_cast<MatchRecord*>(block.data());
    for (Innings& in : r->innings) {
        if (!restore_map(in.batting_lines, sizeof(BattingLineEntry)) ||
            !restore_map(in.bowling_lines, sizeof(BowlingLineEntry)))
            return false;
    }
    if (!restore_map(r->setup.ids, 8)) return false;
    if (!counted_ok(r->side1.sheet.count, r->side1.sheet.capacity, TeamSheet::kCapacity) ||
        !counted_ok(r->side2.sheet.count, r->side2.sheet.capacity, TeamSheet::kCapacity) ||
        !counted_ok(r->setup.texts.count, r->setup.texts.capacity, TextEntryList::kCapacity) ||
        !counted_ok(r->setup.config.entries.count, r->setup.config.entries.capacity,
                    CountedArray3080::kStorage))
        return false;
    const auto& codes = r->setup.config.rules.codes;
    if (codes.count < 0 || codes.count > codes.capacity ||
        codes.capacity != static_cast<int32_t>(sizeof codes.codes / sizeof codes.codes[0]))
        return false;
    for (const EntryRecord& e : r->setup.texts.entries)
        for (const PropertyBlob* b : {&e.main_values, &e.more_values})
            if (b->byte_count < 0 || b->byte_count > PropertyBlob::kCapacity) return false;
    record.assign(*r);
    return true;
}

// Every three bytes become four characters of six bits each: 01 02 03 splits into 0, 16, 8 and 3,
// giving "AQID". A remainder is padded to a full group, so the length is always a multiple of 4,
// which decode_match_text requires.
std::string encode_match_bytes(const uint8_t* b, size_t size) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        out += kMatchTextAlphabet[b[i] >> 2];
        out += kMatchTextAlphabet[((b[i] & 3) << 4) | (b[i + 1] >> 4)];
        out += kMatchTextAlphabet[((b[i + 1] & 15) << 2) | (b[i + 2] >> 6)];
        out += kMatchTextAlphabet[b[i + 2] & 63];
    }
    // One byte left over fills two characters: FF gives 63 and 48, "_w", followed by two paddings.
    if (size - i == 1) {
        out += kMatchTextAlphabet[b[i] >> 2];
        out += kMatchTextAlphabet[(b[i] & 3) << 4];
        out += kMatchTextPadding;
        out += kMatchTextPadding;
    } else if (size - i == 2) {
        out += kMatchTextAlphabet[b[i] >> 2];
        out += kMatchTextAlphabet[((b[i] & 3) << 4) | (b[i + 1] >> 4)];
        out += kMatchTextAlphabet[(b[i + 1] & 15) << 2];
        out += kMatchTextPadding;
    }
    return out;
}

std::string encode_match_text(const MatchRecord& record) {
    std::vector<uint8_t> image(kSharedRecordBytes);
    match_record_image(record, image.data());
    return encode_match_bytes(image.data(), image.size());
}

// Returns the number of bytes written, or -1 for a malformed text. Reaching the limit is no error:
// the rest of the text is still checked but no longer stored. On failure the destination may
// already hold the groups decoded so far, so callers pass a scratch buffer.
int32_t decode_match_text(const char* text, size_t length, uint8_t* destination, int32_t limit) {
    if (!text || length % 4 != 0 || limit < 0) return -1;
    int32_t written = 0;
    for (size_t g = 0; g < length; g += 4) {
        const bool last = g + 4 == length;
        int v[4];
        int bytes = 3;
        for (int k = 0; k < 4; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[g + k]);
            // Padding counts only as the third or fourth character of the last group; anywhere
            // else it goes through the alphabet lookup like any other character.
            if (c == kMatchTextPadding && last && k >= 2) {
                // A padded third character needs a padded fourth, since a group cannot resume
                // after padding.
                if (k == 2 && static_cast<unsigned char>(text[g + 3]) != kMatchTextPadding) return -1;
                // Two paddings leave one byte in the group, a single one leaves two.
                bytes = k == 2 ? 1 : 2;
                v[k] = 0;
                if (k == 2) v[3] = 0;
                break;
            }
            v[k] = alphabet_index(c);
            if (v[k] < 0) return -1;
        }
        const uint8_t out[3] = {static_cast<uint8_t>((v[0] << 2) | (v[1] >> 4)),
                                static_cast<uint8_t>(((v[1] & 15) << 4) | (v[2] >> 2)),
                                static_cast<uint8_t>(((v[2] & 3) << 6) | v[3])};
        for (int k = 0; k < bytes && written < limit; ++k) destination[written++] = out[k];
    }
    return written;
}

// Replaces the document info that came with an imported record by a default one, so the import
// does not carry over the info stored in the text.
void renew_document_info(MatchRecord& record) {
    const DocumentInfo fresh;
    std::memcpy(static_cast<void*>(&record.document), &fresh, sizeof fresh);
}

// Decodes into a scratch image, checks it, and only then touches the record; each false return
// leaves the record unchanged.
bool SharedMatch::import_text(const NameArg& text, MatchRecord& record) {
    const char* chars = text.c_str();
    if (!chars) return false;
    const size_t length = text.handle ? text.handle->length() : std::strlen(chars);
    // Refuses a text too short for a whole record before decoding it. Final padding can make the
    // result up to two bytes shorter than this estimate; those bytes keep the zeros the image
    // starts with. A longer text is cut at the limit.
    if ((length + 3) / 4 * 3 < static_cast<size_t>(kSharedRecordBytes)) return false;
    std::vector<uint8_t> image(kSharedRecordBytes, 0);
    if (decode_match_text(chars, length, image.data(), kSharedRecordBytes) < 0) return false;
    if (!restore_match_record(image.data(), record)) return false;
    renew_document_info(record);
    return true;
}

// The weekday stands as a bare number between date and time, and calendar_time_from_text expects
// the same order, so the two formats must change together.
std::string calendar_time_text(const CalendarTime& t) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %u %02u:%02u:%02u.%03u", t.year, t.month, t.day,
                  t.day_of_week, t.hour, t.minute, t.second, t.milliseconds);
    return buffer;
}

// All eight numbers must be present, otherwise the output is left untouched. The text has the day
// before the weekday but CalendarTime takes the weekday first, which is why v[3] is passed ahead
// of v[2].
bool calendar_time_from_text(const char* text, CalendarTime* out) {
    unsigned v[8];
    if (!text || std::sscanf(text, "%u-%u-%u %u %u:%u:%u.%u", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                             &v[7]) != 8)
        return false;
    // Tested before the narrowing casts, so 65537 is refused instead of turning into 1.
    for (unsigned x : v)
        if (x > 0xFFFF) return false;
    *out = CalendarTime{static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]), static_cast<uint16_t>(v[3]),
                        static_cast<uint16_t>(v[2]), static_cast<uint16_t>(v[4]), static_cast<uint16_t>(v[5]),
                        static_cast<uint16_t>(v[6]), static_cast<uint16_t>(v[7])};
    return true;
}

// Null texts are sent as empty strings, while a null time leaves its item out altogether.
std::string build_upload_body(const SharedMatchUpload& u) {
    namespace k = shared_keys;
    cJSON* root = cJSON_CreateObject();
    cJSON_AddStringToObject(root, k::kTitle, u.title ? u.title : "");
    cJSON_AddStringToObject(root, k::kSummary, u.summary ? u.summary : "");
    if (u.time_a) cJSON_AddStringToObject(root, k::kTimeA, calendar_time_text(*u.time_a).c_str());
    if (u.time_b) cJSON_AddStringToObject(root, k::kTimeB, calendar_time_text(*u.time_b).c_str());
    cJSON_AddNumberToObject(root, k::kMode, static_cast<uint8_t>(u.mode));
    cJSON_AddStringToObject(root, k::kLabel, u.label ? u.label : "");
    cJSON_AddNumberToObject(root, k::kCode, u.code);
    {
        std::string text;
        // Without a match, the record of a newly constructed one is sent, so the data item is
        // present and of full length either way.
        if (u.match) {
            text = encode_match_text(u.match->record);
        } else {
            SharedMatchPtr empty = make_shared_match();
            text = encode_match_text(empty->record);
        }
        cJSON_AddStringToObject(root, k::kData, text.c_str());
    }
    // The flag is sent as off only when it was given and is false; one not given counts as on.
    cJSON_AddStringToObject(root, k::kFlag, (!u.has_flag || u.flag) ? k::kFlagOn : k::kFlagOff);
    char* printed = cJSON_Print(root);
    std::string body = printed ? printed : "";
    // The printed text is a separate allocation from the tree and is freed on its own, after the
    // copy into the body.
    cJSON_free(printed);
    cJSON_Delete(root);
    return body;
}

// The fallback is for a missing item or one that is neither number nor string. A string goes
// through strtol, so "12abc" gives 12 and "abc" gives 0, not the fallback.
int32_t json_int_item(const cJSON* object, const char* key, int32_t fallback) {
    const cJSON* item = item_of(object, key);
    if (cJSON_IsNumber(item)) return item->valueint;
    if (cJSON_IsString(item) && item->valuestring) return static_cast<int32_t>(std::strtol(item->valuestring, nullptr, 10));
    return fallback;
}

// The id is written only when true is returned.
bool read_upload_reply(const char* reply, int32_t* id) {
    JsonTree tree(reply);
    const cJSON* item = item_of(tree.root, shared_keys::kId);
    if (!item) return false;
    *id = item->valueint;
    return true;
}

// Title, summary, times and mode keep the caller's values when their items are missing or, for
// texts and times, of another type; the code instead goes back to its default.
bool read_info_reply(const char* reply, SharedMatch&, SharedMatchInfo& info) {
    namespace k = shared_keys;
    JsonTree tree(reply);
    const cJSON* data = item_of(tree.root, k::kData);
    if (!cJSON_IsObject(data)) return false;
    if (const cJSON* t = item_of(data, k::kTitle); cJSON_IsString(t)) set_name(&info.title, t->valuestring);
    if (const cJSON* t = item_of(data, k::kSummary); cJSON_IsString(t)) set_name(&info.summary, t->valuestring);
    if (const cJSON* t = item_of(data, k::kTimeA); cJSON_IsString(t)) calendar_time_from_text(t->valuestring, &info.time_a);
    if (const cJSON* t = item_of(data, k::kTimeB); cJSON_IsString(t)) calendar_time_from_text(t->valuestring, &info.time_b);
    // Items of another type are read as cJSON holds them (a string's integer value is 0).
    if (const cJSON* m = item_of(data, k::kMode); m) {
        // Only the low byte of the mode is replaced: 0x1234 with a received 7 becomes 0x1207.
        const uint32_t low = static_cast<uint8_t>(m->valueint);
        info.mode = static_cast<int32_t>((static_cast<uint32_t>(info.mode) & ~0xFFu) | low);
    }
    const cJSON* code = item_of(data, k::kCode);
    info.code = cJSON_IsNumber(code) ? static_cast<uint8_t>(code->valueint) : kSharedMatchDefaultCode;
    return true;
}

// The payload sits two levels deep, in a data item inside the data object. It is the record image,
// optionally followed by the kind.
bool read_data_reply(const char* reply, SharedMatch& shared) {
    namespace k = shared_keys;
    JsonTree tree(reply);
    const cJSON* data = item_of(item_of(tree.root, k::kData), k::kData);
    if (!cJSON_IsString(data) || !data->valuestring) return false;
    // A shorter payload fills only the start: the rest keeps the constructed value's bytes.
    std::vector<uint8_t> bytes(kSharedMatchBytes, 0);
    match_record_image(shared.record, bytes.data());
    const int32_t n = decode_match_text(data->valuestring, std::strlen(data->valuestring), bytes.data(),
                                        kSharedMatchBytes);
    if (n < 0) return false;
    // An empty payload decodes to 0 bytes and succeeds with the record as it was.
    if (n > 0 && !restore_match_record(bytes.data(), shared.record)) return false;
    // The kind is taken only if the payload reaches four bytes past the record image; otherwise
    // the present one stays.
    if (n >= kSharedRecordBytes + 4) std::memcpy(&shared.kind, bytes.data() + kSharedRecordBytes, sizeof shared.kind);
    return true;
}
