#pragma once
// The stored description of one match: its name and slot, a document link, four innings, the
// set-up (configuration, scene header, an id map and up to two text entries), three value pairs,
// the two sides with their team sheets, a date, the document header and the override block. A
// plain value with every list and map in an inline area.
#include <cstddef>
#include <cstdint>

#include "game/bindings/entry_record.h"
#include "game/records/graphic_header.h"
#include "game/records/match_config.h"
#include "game/records/saves/override_block.h"
#include "game/records/team_sheet.h"
#include "game/state/scorecards/innings.h"

class FileSystemService;

struct IdValuePair {
    int32_t id;
    uint16_t value;
    uint8_t pad[2];
    void clear() { id = 0, value = 0, pad[0] = pad[1] = 0; }
};
static_assert(sizeof(IdValuePair) == 8);

struct PackedDate {
    int16_t year;
    uint8_t month, day, hour, minute;
    void init() { year = 2077, month = 1, day = 1, hour = 12, minute = 0; }
};
static_assert(sizeof(PackedDate) == 6);

// The saved form of a date: year (16 bits), month, day, hour, minute; missing members keep theirs.
namespace packed_date_schema {
constexpr const char* kLayout = "PackedDate";
void declare(SchemaContext& ctx);
void write(SchemaContext& ctx);
void read(SchemaContext& ctx);
extern const SchemaRecordType kType;
}  // namespace packed_date_schema

struct DocumentInfo {
    char text_a[128];
    char text_b[128];
    uint8_t byte_a;
    uint8_t byte_b;
    uint8_t pad0[2];
    int32_t number;
    uint8_t option_a;
    uint8_t option_b;
    char short_a[32];
    char short_b[32];
    uint8_t pad1[6];
    int64_t created;   // Unix seconds
    int64_t modified;  // Unix seconds

    // Zeroed texts, options 1, both times the current time.
    DocumentInfo();
};
static_assert(offsetof(DocumentInfo, number) == 260 && offsetof(DocumentInfo, short_a) == 266 &&
              offsetof(DocumentInfo, created) == 336 && sizeof(DocumentInfo) == 352);

// The current system time in whole Unix seconds (file time minus the 1970 epoch, in seconds).
int64_t document_time_now();

// The two-slot entry list of a record's set-up (and of a match state's buffer block): a count, a
// capacity (always 2), a reserved word, then two entry slots. Slots from count up hold stale
// bytes and are never read as entries.
struct TextEntryList {
    static constexpr int32_t kCapacity = 2;
    int32_t count;
    int32_t capacity;
    uint32_t reserved[2];
    EntryRecord entries[kCapacity];

    // Count 0, capacity 2, reserved word 0, both slots reset to the entry defaults.
    void init();
    // Both slots' blob byte counts 0 (last slot first), then count 0.
    void clear();
    void release() { clear(); }
    // Nothing for the same list; else emptied, then a copy of each source entry and its count.
    void assign(const TextEntryList& src);
    // Opens a slot at index (0 to count; later entries move up); null when the list is full or
    // the index is outside 0 to count. The slot keeps its bytes: callers reset or fill it.
    EntryRecord* insert_at(int32_t index);
    // Assigns an entry into a slot field by field (header as EntryHeader::assign; blob type words,
    // byte counts and bytes; trailing fields); the count does not change. False for an index
    // outside 0 to count - 1.
    bool set_at(int32_t index, const EntryRecord& e);
    // A copy of the entry at the end; false when the list is full.
    bool append_copy(const EntryRecord& e);
    // A copy of the entry at index (later entries move up); null when full or out of range.
    EntryRecord* insert_copy(const EntryRecord& e, int32_t index);
    EntryRecord* at(int32_t index) { return index >= 0 && index < count ? &entries[index] : nullptr; }
};
static_assert(sizeof(TextEntryList) == 4496 && offsetof(TextEntryList, reserved) == 8 &&
              offsetof(TextEntryList, entries) == 16 && offsetof(TextEntryList, entries[1]) == 2256);

// The id map of the set-up: 886 inline slots of {int32 key, int32 value} and the map header, at
// 8-byte alignment; reserved for 665 ids, grow step 0. It holds no storage address.
using IdMap7088 = InlineIntHashMap<7088, 8>;
constexpr int32_t kIdMapLimit = 665;
static_assert(sizeof(IdMap7088) == 7112 && offsetof(IdMap7088, fields) == 7088);

// The leading part of a buffer-set record: scene name, a second text, the setup-graph id, five
// setting bytes, a 64-bit and a 32-bit value.
struct BufferSetHeader {
    char scene_name[32];
    char text_b[32];
    int32_t graph_id;
    uint8_t settings[5];
    uint8_t pad0[7];
    int64_t value64;
    int32_t value32;
    uint8_t pad1[4];

    void init();
    void assign(const BufferSetHeader& src);
};
static_assert(sizeof(BufferSetHeader) == 96 && offsetof(BufferSetHeader, value64) == 80);

// The set-up's named block (it begins with its 32-character scene name) is the buffer-set header.
using NamedSetupBlock = BufferSetHeader;

struct MatchSetupBlock {
    MatchConfig config;
    BufferSetHeader scene;
    IdMap7088 ids;
    TextEntryList texts;
};

struct MatchRecord {
    static constexpr int32_t kInnings = 4;
    static constexpr int32_t kPairs = 3;

    char name[32];
    int32_t slot;
    GraphicHeader link;
    uint8_t flags;
    Innings innings[kInnings];
    MatchSetupBlock setup;
    IdValuePair pairs[kPairs];
    MatchSide side1;
    MatchSide side2;
    uint8_t record_flag;
    int32_t script_value;
    uint8_t script_switch;
    PackedDate date;
    DocumentInfo document;
    OverrideBlock overrides;

    MatchRecord();
    MatchRecord(const MatchRecord&) = delete;
    MatchRecord& operator=(const MatchRecord&) = delete;

    MatchRecord& assign(const MatchRecord& src);
    MatchRecord& assign_keep_slot(const MatchRecord& src);
    // Empties the record in place; its maps take no entries until it is built or copied again.
    void reset();
    bool same_identity(const MatchRecord& other) const;
    // Writes the record to the file named after its slot value (a save slot, the scratch record or
    // a working copy) and then the time-stamp file; false for a record without a slot (negative
    // values, reported) or when a file could not be written (the file layer reports it).
    bool save_to_slot_file(FileSystemService& fs) const { return save_to_slot_file(fs, slot); }
    // The same under the file of another slot value: a save slot's record keeps its own slot
    // value (-1 when it was stored into the slot), so the store names its files by slot number.
    bool save_to_slot_file(FileSystemService& fs, int32_t slot_value) const;
    void set_slot(int32_t v) { slot = v; }
    void set_record_flag(bool v) { record_flag = v; }
    MatchSide& side(uint8_t which) { return which == 1 ? side1 : side2; }
};

// The record is its own wire image (no storage address inside): the offsets below are part of
// that format, and the record must fit the image's 31,648 bytes.
static_assert(offsetof(MatchRecord, innings) == 64 && offsetof(MatchRecord, setup) == 3264 &&
              offsetof(MatchRecord, setup) + offsetof(MatchSetupBlock, ids) == 19136 &&
              offsetof(MatchRecord, setup) + offsetof(MatchSetupBlock, texts) == 26248 &&
              offsetof(MatchRecord, pairs) == 30744 && offsetof(MatchRecord, side2) == 30872 &&
              offsetof(MatchRecord, date) == 30986 && offsetof(MatchRecord, document) == 30992 &&
              offsetof(MatchRecord, overrides) == 31344 && sizeof(MatchRecord) == 31608);

// The index of the first element equal to value in a counted int32 list, or -1.
int32_t find_in_counted_ids(const int32_t* list, int32_t value);

// The saved forms of a scene header and of a team sheet, shared by the record and the live state.
namespace buffer_set_header_schema {
constexpr const char* kLayout = "BufferSetHeader";
void declare(SchemaContext& ctx);
void write(SchemaContext& ctx);
void read(SchemaContext& ctx);
}  // namespace buffer_set_header_schema
namespace team_sheet_schema {
constexpr const char* kLayout = "TeamSheet";
void declare(SchemaContext& ctx);
void write(SchemaContext& ctx);
void read(SchemaContext& ctx);
}  // namespace team_sheet_schema

namespace match_record_schema {
constexpr const char* kLayout = "MatchRecord";
void declare(SchemaContext& ctx);
void write(SchemaContext& ctx);
void read(SchemaContext& ctx);
extern const SchemaRecordType kType;
// Stored name of the record's root member i (0 to 12, in stored order); null past the end.
const char* root_member_name(int32_t i);
}  // namespace match_record_schema
