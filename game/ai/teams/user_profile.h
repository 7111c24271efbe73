#pragma once
// What the game stores per user: the profile record (team ids, a rules preset, three profile
// entries and many small settings), four short tables, a set of nine progress flags and the
// blob the data was last loaded from, in one script-bound object.
#include <cstddef>
#include <cstdint>

#include "game/ai/teams/persisted_object.h"
#include "game/bindings/rules_preset.h"
#include "game/records/saves/script_state_blob.h"
#include "script/binding/name_handle.h"

// One 264-byte item of the profile's largest list.
struct ProfileItem264 {
    uint8_t bytes[264];
};

// A counted list: signed count and capacity before the inline items.
template <typename T, int32_t N>
struct ProfileList {
    int32_t count;
    int32_t capacity;
    T items[N];

    void init() {
        count = 0;
        capacity = N;
        for (T& t : items) t = T{};
    }
    void assign(const ProfileList& src) {
        count = src.count < 0 ? 0 : src.count > N ? N : src.count;
        for (int32_t i = 0; i < count; ++i) items[i] = src.items[i];
    }
};

#pragma pack(push, 4)
struct ProfileEntry {
    uint8_t byte_a;
    uint8_t block_a[16];
    NameHandle* name_a;
    int32_t int_a;
    uint8_t block_b[16];
    NameHandle* name_b;
    int32_t int_b;  // -1
    uint8_t block_c[16];
    NameHandle* name_c;
    uint8_t block_d[16];
    NameHandle* name_d;
    int32_t int_c;
    int32_t int_d;
    uint8_t byte_b;  // 255
    uint8_t byte_c;  // 255
    uint8_t mode_byte;  // 255
    NameHandle* name_e;
    uint8_t block_e[1536];
    int32_t int_e;   // 1
    uint8_t byte_d;  // 20
    uint16_t word_a;
    uint8_t option_byte;     // 255
    uint8_t option_tail[3];  // 255, 1, 2
    uint8_t bytes_f[3];      // 255
    uint8_t bytes_g[2];      // 0

    ProfileEntry();
    ~ProfileEntry();
    ProfileEntry(const ProfileEntry&) = delete;
    ProfileEntry& operator=(const ProfileEntry&) = delete;
    // Field by field; names by reference.
    ProfileEntry& assign(const ProfileEntry& src);
};
#pragma pack(pop)
static_assert(sizeof(ProfileEntry) == 1684 && alignof(ProfileEntry) == 4);
static_assert(offsetof(ProfileEntry, mode_byte) == 118 && offsetof(ProfileEntry, block_e) == 128 &&
              offsetof(ProfileEntry, option_byte) == 1672);

// Packed to four bytes, as the record's 27,108 bytes are; its 64-bit members still fall on
// multiples of eight (asserted below).
#pragma pack(push, 4)
struct ProfileRecord {
    static constexpr size_t kPresetAreaTailBytes = 312;
    // Header fields.
    uint8_t header_field[9];
    uint8_t header_bytes[3];
    int32_t own_team_id;
    int32_t home_team_id;
    int32_t header_ints[4];
    uint8_t home_team_set;
    uint8_t nation_not_a;  // the nation's team text is not text A
    uint8_t nation_not_b;  // ... not text B
    uint8_t header_flags[5];
    uint8_t small_a[12];
    uint8_t small_b[16];
    uint8_t small_c[11];
    uint8_t small_d[11];
    uint8_t small_e[13];
    uint8_t pad_a[1];
    ProfileList<int32_t, 5> recent_ids;
    ProfileEntry entries[3];
    uint8_t bytes14[14];
    uint8_t bytes10[10];
    RulesPreset preset;          // its entries are the record's one counted array of 3,080-byte records
    // The rest of the preset area after the preset: bytes no operation reads, zero at
    // construction and copied with the record. They make the record its 27,108 bytes.
    uint8_t preset_area[kPresetAreaTailBytes];
    int32_t first_defaults[2];   // first-side default for team set 0, then 1
    int32_t second_defaults[2];  // second-side default for team set 0, then 1
    ProfileList<int32_t, 2> list_a;
    ProfileList<int32_t, 2> list_b;
    uint8_t singles[26];
    uint8_t blocks[2][128];
    uint16_t word_257;  // 257
    uint8_t byte_1;     // 1
    int32_t quads[2][4];  // {51, 50, 96, 88} each
    ProfileList<int32_t, 18> small_items;
    ProfileList<ProfileItem264, 20> large_items;
    ProfileList<int64_t, 8> wide_items;
    int64_t tail_word;
    uint8_t tail_byte;  // 1

    ProfileRecord();
    ProfileRecord(const ProfileRecord&) = delete;
    ProfileRecord& operator=(const ProfileRecord&) = delete;
    // Every member in order; counted lists copy their count and then that many items. Assigning
    // a record to itself leaves it as it is.
    ProfileRecord& assign(const ProfileRecord& src);
};
#pragma pack(pop)

// The default team ids follow the preset area: the rules preset (which holds the counted array)
// and the area's further bytes.
static_assert(sizeof(ProfileRecord) == 27108);
static_assert(offsetof(ProfileRecord, wide_items) % 8 == 0 && offsetof(ProfileRecord, tail_word) % 8 == 0);
static_assert(offsetof(ProfileRecord, first_defaults) ==
              offsetof(ProfileRecord, preset) + sizeof(RulesPreset) + ProfileRecord::kPresetAreaTailBytes);

// A table of 21 short values.
struct Int16Block21 {
    int16_t values[21];
    static void clear(Int16Block21& block) {
        for (int16_t& v : block.values) v = 0;
    }
};

// The nine progress flags of a profile (bits 0 to 8).
constexpr int32_t kProfileFlagCount = 9;

// A value bound by name into a profile's short tables (a team's number, for instance): where it
// lives and its size.
struct BoundValue {
    NameHandle* name;
    const void* address;
    int32_t size;
};

class UserProfileData : public PersistedObjectBase {
public:
    UserProfileData();
    ~UserProfileData() override;

    // flags |= 1 << (n mod 32); only bits 0 to 15 are held.
    void set_flag(int32_t n);
    bool has_flag(int32_t n) const;
    // Each of bits 0 to 8 set.
    bool all_flags_set() const;
    uint16_t flags() const { return saved_.flags; }

    // Keeps a copy of the blob and reads the record, the short tables and the flags by field name;
    // false when the blob holds no profile record or is cut short before its end (then refused
    // whole, the profile as it was).
    bool load(const RecordBlob& blob);
    // The saved form of the persisted parts; false when the buffer could not be had.
    bool save(ByteBuffer& out) const { return saved_.save(out); }
    ByteBuffer& saved_blob() override { return saved_.kept; }

    NameHandle* name;
    ProfileRecord record;
    Int16Block21 short_tables[4];
    uint8_t block[140];
    uint8_t byte_a;
    int32_t word_a;  // 0
    int32_t word_b;  // 5
    int64_t quad;

    // Binds a value under a name into the short tables (a name bound again is replaced); false
    // when all eight places are taken.
    bool bind_value(const char* name, const void* address, int32_t size);
    const BoundValue* find_bound(const char* name) const;

private:
    BoundValue bound_[8] = {};
    ScriptStateBlob saved_;  // the saved blob and the flags, and the parts it reads
};
// The record keeps its 64-bit members on multiples of eight inside the object too.
static_assert(offsetof(UserProfileData, record) % 8 == 0);

// The identity of a signed-in user: display name, 16-byte key, an integer and four vectors.
class UserIdentity {
public:
    virtual ~UserIdentity() = default;
    virtual const char* display_name() const = 0;
    virtual void identity_key(uint8_t out[16]) const = 0;
    virtual int32_t identity_index() const = 0;
    uint8_t vectors[64] = {};
};

// The engine object of a user: his profile data and, when signed in, his identity. It owns its
// data; the identity belongs to the platform layer.
struct UserProfile {
    // The name under which the user's profile is registered with the named services.
    static constexpr const char* kServiceName = "UserProfile";

    UserProfileData* data;
    UserIdentity* identity;

    UserProfile();
    ~UserProfile();
    UserProfile(const UserProfile&) = delete;
    UserProfile& operator=(const UserProfile&) = delete;
};

extern struct LuaBoundClass g_user_profile_data_class;
extern struct LuaBoundClass g_user_profile_class;
extern struct LuaBoundClass g_profile_flag_enum;
