#pragma once
// The least form of the controller base that calendar-like controllers derive from: built with a
// type code and a version, it holds a core part (a word, a byte buffer, four inline lists), five
// dual byte lists, the dated fixtures of a period with the period's list of fixture indices, the
// scheduled entries, the two sides' teams over a player table, the period schedule, a state
// record, a pool of 32 side states and the date helper. Its virtual operations do the least a
// derived controller relies on and remember what they were asked, so overrides can be checked;
// the full controller (loaders, resources, period rebuilding) grows here in place.
#include <cstdint>

#include "script/binding/dyn_array.h"

struct ByteBuffer;
struct MatchRules;
struct RecordBlob;
struct RecordDatabase;
struct RecordLayout;
struct SchemaContext;
struct LuaBoundClass;
struct lua_State;

struct CalendarFixture {
    int16_t year;
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t round;
    uint8_t played;
};
static_assert(sizeof(CalendarFixture) == 8);

// A scheduled entry: {0, date, time, owner, state, -1, fixture, -1}; state 1 = pending.
struct ScheduledEntry {
    int32_t zero;
    int16_t year;
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t pad[6];
    void* owner;
    int32_t state;
    int32_t minus_one;
    int32_t fixture;
    int32_t pad2;
    int64_t minus_one64;
};
static_assert(sizeof(ScheduledEntry) == 48);

// One of the core part's inline lists: {count, capacity, word, room for one entry}; an entry's
// first word is a nested count.
struct ControllerInlineList {
    struct Entry {
        int32_t nested_count;
        int32_t value;
    };
    int32_t count = 0;
    int32_t capacity = 1;
    uint64_t word = 0;
    Entry entries[1] = {};

    // Each entry's nested count to 0 from the last entry to the first, then the count to 0.
    void clear() {
        for (int32_t i = (count > capacity ? capacity : count) - 1; i >= 0; --i) entries[i].nested_count = 0;
        count = 0;
    }
};

// The first part of the base: a word, a growable byte buffer and four inline lists.
struct Variant56Core {
    // Bytes of the buffer the saved form keeps.
    static constexpr uint16_t kSavedBytes = 192;

    uint32_t word = 1;
    DynArray<1> buffer;
    ControllerInlineList lists[4];

    Variant56Core() { buffer.init(-1); }
    ~Variant56Core() { destroy(); }
    Variant56Core(const Variant56Core&) = delete;
    Variant56Core& operator=(const Variant56Core&) = delete;

    // The lists from the last to the first, then the buffer emptied and freed, then the word 0.
    void destroy() {
        for (int32_t k = 3; k >= 0; --k) lists[k].clear();
        buffer.release();
        word = 0;
    }
};

// Two growable byte buffers.
struct DualList192 {
    static constexpr uint16_t kSavedBytes = 192;
    static constexpr const char* kLayoutName = "DualList192";

    DynArray<1> first;
    DynArray<1> second;

    DualList192() {
        first.init(-1);
        second.init(-1);
    }
    ~DualList192() { release(); }
    DualList192(const DualList192&) = delete;
    DualList192& operator=(const DualList192&) = delete;

    // The second buffer emptied and freed, then the first.
    void release() {
        second.release();
        first.release();
    }
    // Saved form: both buffers as counted byte arrays (at most kSavedBytes each).
    static void declare(SchemaContext& ctx);
    static void write(SchemaContext& ctx);
    static void read(SchemaContext& ctx);
};

// A player of the player table: its number and the side-marker byte the setup hook writes.
struct ControllerPlayer {
    uint16_t number;
    uint8_t side_marker;
    uint8_t flags;
};
static_assert(sizeof(ControllerPlayer) == 4);

// A side's team: the numbers of its players (positions in the player table).
struct ControllerTeam {
    static constexpr int32_t kMaxPlayers = 32;
    uint16_t count = 0;
    uint16_t players[kMaxPlayers] = {};
};

// The record the two-weight rule reads: two counts, a flag byte and the two weights it sets.
struct WeightState {
    uint16_t count_a;
    uint16_t count_b;
    uint8_t flags;
    float weight_a;
    float weight_b;
};

// One entry of the period schedule: a 16-bit code and the name periods are named after.
struct PeriodScheduleEntry {
    uint16_t code;
    char name[30];
};
static_assert(sizeof(PeriodScheduleEntry) == 32);

// The current state record: its id, 16-bit key, flag byte, rules and 64-byte name.
struct ControllerState {
    int32_t id = 0;
    uint16_t key = 0;
    uint8_t flag = 0;
    const MatchRules* rules = nullptr;
    char name[64] = {};
};

// An entry of a side's list: starts with the words 0 and 50 and a cleared 64-bit word.
struct SideEntry {
    int32_t first;
    int32_t second;
    uint64_t word;
};
static_assert(sizeof(SideEntry) == 16);

// A side state of the pool: its id and its fixed list of side entries.
struct SideState {
    static constexpr int32_t kEntryCapacity = 8;
    int32_t id = 0;
    int32_t count = 0;
    int32_t capacity = kEntryCapacity;
    uint64_t word = 0;
    SideEntry entries[kEntryCapacity] = {};
};

// What `describe` answers: a block of which the derived controllers set field 172.
struct ControllerDescription {
    static constexpr int32_t kModeField = 172;
    uint8_t bytes[176];

    int32_t mode_field() const;
    void set_mode_field(int32_t v);
};

// The four 16-byte setup values and an id list a controller copies its setup from.
struct ControllerSetup {
    uint8_t values[4][16];
    int32_t id_count;
    const int32_t* ids;
};

class CalendarControllerBase {
public:
    static constexpr int32_t kSideStateCount = 32;
    static constexpr int32_t kPeriodNameBytes = 40;
    // The name part of the layout and resource names ("<base>_<code>_<version>").
    static constexpr const char* kLayoutBaseName = "Controller";
    static constexpr const char* kNameFormat = "%s_%d_%d";
    // What the base passes on to the setup hook's implementation.
    static const int32_t kSetupGlobal;

    CalendarControllerBase(int32_t type_code, int32_t version, int32_t a = 0, int32_t b = 0, int32_t c = 0);
    virtual ~CalendarControllerBase();
    CalendarControllerBase(const CalendarControllerBase&) = delete;
    CalendarControllerBase& operator=(const CalendarControllerBase&) = delete;

    // Rebuilds the period's fixture list (the least base keeps the list as it is).
    virtual void rebuild_period() {}
    // The value the setup hook works with; the least base answers `setup_answer`.
    virtual int32_t setup_value(int32_t a, int32_t b, int32_t c);
    // The team of side 0 or 1 (null for another side).
    virtual const ControllerTeam* side_team(int32_t side);
    // The setup hook over the two teams; the base's own form applies the setup value.
    virtual void setup_sides(int32_t a, int32_t b, int32_t c, void* d, void* e, void* f, void* g, const uint16_t* v);
    // The two-weight rule; the base sets nothing.
    virtual void assign_weights(int32_t mode, WeightState& state);
    // Saved layout of the object: declared, written and read under the object's layout name.
    virtual void declare_layout(RecordDatabase& db);
    virtual void write(RecordDatabase& db, ByteBuffer& buffer, uint32_t offset) const;
    virtual void read(RecordDatabase& db, const RecordBlob& blob, uint32_t offset);
    // Period operations the overrides call.
    virtual void load_period(const char* name, const DynArray<4>& ids);
    // Takes the state record's key as the loaded one.
    virtual void key_changed();
    virtual void start_period(const DynArray<4>& ids);
    // The base's answer to `describe`: a zeroed block.
    virtual void describe(ControllerDescription& out, int32_t mode);
    // Resource operations over a bounded path.
    virtual void open_resource(const char* path);
    virtual void save_resource(const char* path);
    virtual void drop_resource(const char* path);
    // Fills a side entry handed to it (the least base: nothing).
    virtual void fill_side_entry(SideEntry& entry);

    // The base's setup implementation: remembers the value it was given.
    void setup_sides_base(int32_t a, int32_t b, int32_t c, const int32_t* global, int32_t value);
    // The base's saved form under a layout name: declared with the type code and version, the
    // core part, the level byte and the five dual lists.
    void declare_named(RecordDatabase& db, const char* name, int32_t code, int32_t version, int32_t a, int32_t b,
                       int32_t c) const;
    void write_named(RecordDatabase& db, const char* name, ByteBuffer& buffer, uint32_t offset) const;
    void read_named(RecordDatabase& db, const char* name, const RecordBlob& blob, uint32_t offset);
    // The core part and the level byte alone, as members of `ctx.layout` (the older saved form
    // keeps them in a field of their own).
    static void declare_part(SchemaContext& ctx);
    static void write_part(SchemaContext& ctx);
    static void read_part(SchemaContext& ctx);

    // The day before (year, month, day), across month and year ends.
    static void previous_day(int16_t& year, uint8_t& month, uint8_t& day) {
        if (day > 1) {
            --day;
            return;
        }
        if (month > 1) {
            --month;
        } else {
            month = 12;
            --year;
        }
        static constexpr uint8_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        day = static_cast<uint8_t>(month == 2 && leap ? 29 : kDays[month - 1]);
    }

    int32_t type_code() const { return type_code_; }
    int32_t version() const { return version_; }
    // The side state of an id among the occupied ones, or null.
    SideState* side_state_of(int32_t id);

    Variant56Core core;
    DualList192 lists[5];
    uint8_t level = 0;      // the index byte: schedule entries are picked by level - 11
    uint8_t mode_byte = 0;  // set: the schedule entry 16 is picked
    DynArray<sizeof(CalendarFixture)> fixtures;  // the base's table of fixture records
    DynArray<2> period;                           // uint16 indices into fixtures
    DynArray<sizeof(ScheduledEntry)> scheduled;
    DynArray<sizeof(ControllerPlayer)> players;
    ControllerTeam teams[2];
    DynArray<sizeof(PeriodScheduleEntry)> schedule;
    ControllerState state;
    SideState side_states[kSideStateCount];
    uint32_t side_occupancy = 0;  // bit i: side state i is in use
    uint8_t setup_values[4][16] = {};
    DynArray<4> ids;
    uint8_t markers[2] = {0, 0};

    // What the least operations were last asked (read by tests and by the full base's callers).
    int32_t setup_answer = -1;
    int32_t applied_setup_value = 0;
    int32_t setup_calls = 0;
    uint16_t loaded_key = 0;
    int32_t key_changes = 0;
    int32_t period_starts = 0;
    int32_t started_with_ids = -1;
    char loaded_period[64] = {};
    char resource_paths[3][262] = {};

private:
    int32_t type_code_;
    int32_t version_;
};

// Derived controllers are seen by this name as well.
using Variant56Base = CalendarControllerBase;

// The controller base's script class (read-only members shared by every derived class) and the
// push of a controller as its most-derived registered class.
extern LuaBoundClass g_controller_base_class;
int push_controller(lua_State* L, CalendarControllerBase* controller);
