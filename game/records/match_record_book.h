#pragma once
// The match record book: the 20 save slots of a record store and the working record list with
// its two id maps, and the queries by team and player and the refresh against the team data that
// scripts run on it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/records/match_record.h"
#include "platform/services/file_system_service.h"
#include "script/binding/lua_class.h"

class FileSystemService;
struct ServiceRegistry;
struct GraphSlot;
struct MatchState;
class UserFileRequestHandle;
class VectorScene;
class UserFileStore;
class UserFileUser;
struct UserFileDescriptor;
struct UserFileBytes;

using IntHashMap1288 = IntHashMap<1288>;  // 161 slots of {id, value}, limit 121

// The save slots and the mask of the slots that hold a loaded record (bit n: slot n).
struct MatchRecordStore {
    static constexpr int32_t kSlots = 20;
    MatchRecord slots[kSlots];
    uint32_t loaded_mask;

    MatchRecordStore() : loaded_mask(0) {}
    static constexpr int32_t kNoSlot = -1;
    static constexpr int32_t kScratchSlot = 21;
    bool is_loaded(int32_t n) const { return n >= 0 && n < kSlots && (loaded_mask >> n) & 1u; }
    // Slot n when it is loaded, else null.
    MatchRecord* loaded_slot(int32_t n) { return is_loaded(n) ? &slots[n] : nullptr; }
    // Copies the record into slot n (keeping the slot's own slot value) and marks it loaded;
    // slot numbers outside 0 to 19 store nothing.
    void store_slot(int32_t n, const MatchRecord& record);
    // Reads the all-slots file: entry i into slot i, at most 20 entries (more are reported and
    // left out). Every entry below the count marks its slot loaded and loads what of it arrived
    // (a cut file, reported), except an empty entry, which is how save_slots writes a slot that
    // holds no record; a blob without a readable record leaves the slot's values as they were
    // (reported). False, reported, when the file is absent.
    bool load_slots(FileSystemService& fs);
    // Appends every loaded slot in slot order when the flag is set.
    void list_loaded_slots(std::vector<MatchRecord*>& out, bool flag);
    // Writes the all-slots file that load_slots reads (one entry per slot up to the last loaded
    // one, an empty entry for a slot that holds no record), every loaded slot's slot file (of its
    // slot number, whatever slot value the record holds) and the time stamp. Each is written
    // whole before any replaces its file, the all-slots file first, so a save that fails leaves
    // every file as it was; one whose files cannot all take their old ones' place says which
    // already did. False when a file could not be written or replaced.
    bool save_slots(FileSystemService& fs) const;
    // The all-slots file of the loaded slots as bytes (header word 1, the count, the entries).
    std::vector<uint8_t> all_slots_file() const;
};

// The body of the working list's remove_unresolved script method (list, save context): the team
// lookup it needs belongs to the match set-up module, which installs it at start-up.
extern lua_CFunction g_match_record_list_remove_unresolved;

// The file-system service of the slot files, found in a service registry under its name; null,
// reported once by name, when the registry has none.
FileSystemService* match_slot_file_service(const ServiceRegistry* registry);

// The working records: constructed only when they are added.
struct MatchRecordList {
    static constexpr int32_t kCapacity = 101;
    static constexpr int32_t kIdLimit = 121;
    // Flag bits of an id's entry in the first id map.
    static constexpr int32_t kFlag1 = 1;
    static constexpr int32_t kFlag2 = 2;

    UserFileRequestHandle* pending_task;  // the save in progress, owned
    int32_t count;
    int32_t capacity;
    alignas(MatchRecord) unsigned char storage[kCapacity][sizeof(MatchRecord)];
    IntHashMap1288 slot_ids;   // slot value -> flag byte
    IntHashMap1288 other_ids;  // kept empty here
    void* buffer;
    int64_t buffer_size;
    uint8_t owns_buffer;
    // The result of the last save that finished (0: it succeeded, or none finished yet).
    uint64_t last_save_result;

    void construct();
    // Frees the buffer when owned, empties both id maps and the list, drops the pending task.
    void destroy();

    MatchRecord& at(int32_t i) { return *reinterpret_cast<MatchRecord*>(storage[i]); }
    const MatchRecord& at(int32_t i) const { return *reinterpret_cast<const MatchRecord*>(storage[i]); }
    // Appends a copy of the record under a slot value; null when the list is full.
    MatchRecord* add(const MatchRecord& src, int32_t slot);
    static constexpr int32_t kFirstCopySlot = 100;
    // Appends a working copy under the lowest copy slot value (100 up) no record holds; -1 when
    // the list or its slot map is full, else the copy's slot value.
    int32_t add_copy(const MatchRecord& src);
    bool contains_slot(int32_t slot) { return find_by_slot(slot) != nullptr; }
    // The first record whose link is in force with that document id (not the slot-21 record).
    MatchRecord* find_by_link_id(int32_t id);
    // The slot value of the first record whose link carries the document id (in force or not), else -1.
    int32_t slot_of_link_id(int32_t id);
    // The slot-21 record, added when missing (-1 on a full list); becomes a copy of src when given.
    int32_t get_or_add_slot21(const MatchRecord* src);
    // Resets every record; the maps and a pending save stay.
    void reset_all();
    // Every record whose slot value is not 21, in list order.
    void collect_pointers(std::vector<MatchRecord*>& out);
    MatchRecord* find_by_slot(int32_t slot);
    // Removes the record of a slot value (nothing for -1) / at a zero-based index below the
    // count: its slot key leaves the first id map and the last record moves into its place.
    void remove_by_slot(int32_t slot);
    void remove_at(int32_t index);

    // The saved form: the records and the raw images of both id maps (1,312 bytes each, this
    // machine's byte order). write_blob starts the save through the user file store: false while
    // one is pending or without a store, else true once the request is queued. What became of it
    // arrives through the request, which poll_task ends: a refusal or a failed write is reported
    // by the store with the file's path and kept as last_save_result; a blob equal to the one
    // last loaded is not written again, and counts as saved, when the file written holds it
    // already (saved as another file, or after its file was deleted, it is written).
    static constexpr uint32_t kMapImageBytes = 1312;
    bool save_blob(ByteBuffer& out) const;
    bool write_blob(UserFileUser* user, const UserFileDescriptor& file, UserFileBytes extra, int32_t unused,
                    UserFileStore* store);
    // Replaces the records and maps with those of the blob (keeps a copy of its bytes); a blob
    // without a list layout changes nothing else. A map image is taken only when its header is
    // {-1, 161, 121, n <= 121, 0, 8} and n keys are present; otherwise the map is emptied and the
    // keys of the copies (slot values 100 up) are entered again. False when the blob holds no list;
    // one that ends before the list's record its table states is refused whole (nothing changes).
    bool read_blob(const uint8_t* data, uint32_t size);
    // Ends a finished save, keeping its result in last_save_result.
    void poll_task(float dt);
    // Cancels and drops a pending save.
    void abandon_save();
    // The record at an index, or null outside the list.
    MatchRecord* record_at(int32_t index) { return (index >= 0 && index < count) ? &at(index) : nullptr; }
    // The raw image of a map (for tests and the saved form).
    static void map_image(const IntHashMap1288& map, uint8_t out[kMapImageBytes]);

    // The flag byte of an id's entry in the first id map.
    uint8_t flags_of(int32_t id) const;
    void set_flags(int32_t id, uint8_t flags);
};

// The refresh of one working record, the part of the book's refresh that needs the match set-up
// (the save context's team tables, the full set-up of the state and its setup graphs): the match
// set-up module installs it at start-up, with the body of the refresh's script method.
struct SaveContext;
using MatchRecordRefresh = void (*)(MatchRecord& record, MatchState& state, const SaveContext& context);
extern MatchRecordRefresh g_match_record_refresh;
extern lua_CFunction g_match_record_book_refresh_records;

struct MatchRecordBookParts {
    MatchRecordStore store;
    MatchRecordList list;
};

// The registered size of a book; the record layout here is a little smaller than the one that
// size was set for, and the book keeps the difference as a reserved tail.
constexpr size_t kMatchRecordBookSize = 3832088;

struct MatchRecordBook : MatchRecordBookParts {
    static constexpr size_t kSize = kMatchRecordBookSize;
    static constexpr int32_t kCurrentSlot = 21;

    unsigned char reserved[kSize - sizeof(MatchRecordBookParts)];

    static void construct(MatchRecordBook* book);
    static void destruct(MatchRecordBook* book);

    // The working record with the slot value, else the loaded save slot, else null (null for -1).
    MatchRecord* find_by_slot(int32_t slot);
    MatchRecord* current();
    void assign_slots(const MatchRecordStore& src);
    // Loaded save slots filtered by the record flag that follows the two sides.
    void loaded_slots(std::vector<MatchRecord*>& out, bool flagged);

    bool has_team(int32_t team_id);
    void slots_with_team(int32_t team_id, std::vector<int32_t>& out);
    bool has_player(int32_t player_id);
    void slots_with_player(int32_t player_id, std::vector<int32_t>& out);
    // Refreshes every working record but the scratch record against the save context's team
    // data, in list order, through g_match_record_refresh: a side listing fewer than twelve
    // players takes its team's default line-up for the record's format, the state is set up from
    // the record (teams loaded), bowling orders that start like the batting order are filled from
    // the fielding side, and a record of the setup-graph scene gives the state its graph's graphic
    // ids. Without the installed refresh nothing is refreshed (reported once). False then.
    bool refresh_records(MatchState& state, const SaveContext& context);
};

static_assert(sizeof(MatchRecordBook) == MatchRecordBook::kSize && offsetof(MatchRecordBook, list) == 632168);

// The file of save slot n.
void match_slot_file_name(int32_t n, char out[32]);
// The time-stamp file written after every slot file (local time text, no terminator) and the
// all-slots file the store loads.
constexpr const char* kMatchSlotStampFile = "match_slots.stamp";
constexpr const char* kMatchAllSlotsFile = "match_slots.all";
// The all-slots file's version word: its header is this word and the record count.
constexpr uint32_t kAllSlotsVersion = 1;
// The registry name of the file-system service that holds the slot files: the save files.
constexpr const char* kMatchSlotFileServiceName = kSaveFileSystemName;
// The local time as the stamp file holds it: "YYYY-MM-DD HH:MM:SS".
void format_slot_time_stamp(char out[32]);
