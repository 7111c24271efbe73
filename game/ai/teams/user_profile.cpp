// The user's profile data: its record, entries and flags, its saved form and its script class.
#include "game/ai/teams/user_profile.h"

#include <cstring>
#include <new>

#include "records/layouts/record_fields.h"
#include "script/binding/heap.h"

// Builds, copies and saves the settings kept for one user. Constructors fill in defaults, and the
// assign methods copy member by member, counting name references and clamping list counts. Only a
// small part of the record goes into the saved form, together with the four short tables: each
// part has a declare, a write and a read function that share field names and counts. The
// constructor of UserProfileData hands both parts to saved_, which load and save go through and
// which also holds the flags. UserProfile owns one such object and deletes it.
ProfileEntry::ProfileEntry() {
    // The fill must come first, since it would wipe the defaults set below. It also leaves the
    // five names null, so a fresh entry holds no references.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    int_b = -1;
    byte_b = byte_c = 255;
    mode_byte = 255;
    int_e = 1;
    byte_d = 20;
    option_byte = 255;
    option_tail[0] = 255;
    option_tail[1] = 1;
    option_tail[2] = 2;
    bytes_f[0] = bytes_f[1] = bytes_f[2] = 255;
}

// The names lie at 4-byte boundaries of the packed entry: they are read and written as members,
// never through pointers to them.
ProfileEntry::~ProfileEntry() {
    name_release(name_a);
    name_release(name_b);
    name_release(name_c);
    name_release(name_d);
    name_release(name_e);
    name_a = name_b = name_c = name_d = name_e = nullptr;
}

namespace {
// A new reference to src, after the old name's reference is dropped.
NameHandle* shared_name(NameHandle* old, NameHandle* src) {
    // The new reference is taken before the old one is dropped. If both are the same handle with a
    // single reference, its count goes 1, 2, 1 and never touches 0.
    NameHandle* n = name_add_ref(src);
    name_release(old);
    return n;
}
}  // namespace

// A memcpy of the whole entry would duplicate five handles without counting them, and two
// destructors would then release the same reference. The plain blocks between the names can be
// copied as bytes.
ProfileEntry& ProfileEntry::assign(const ProfileEntry& s) {
    if (&s == this) return *this;
    byte_a = s.byte_a;
    std::memcpy(block_a, s.block_a, sizeof block_a);
    name_a = shared_name(name_a, s.name_a);
    int_a = s.int_a;
    std::memcpy(block_b, s.block_b, sizeof block_b);
    name_b = shared_name(name_b, s.name_b);
    int_b = s.int_b;
    std::memcpy(block_c, s.block_c, sizeof block_c);
    name_c = shared_name(name_c, s.name_c);
    std::memcpy(block_d, s.block_d, sizeof block_d);
    name_d = shared_name(name_d, s.name_d);
    int_c = s.int_c;
    int_d = s.int_d;
    byte_b = s.byte_b;
    byte_c = s.byte_c;
    mode_byte = s.mode_byte;
    name_e = shared_name(name_e, s.name_e);
    std::memcpy(block_e, s.block_e, sizeof block_e);
    int_e = s.int_e;
    byte_d = s.byte_d;
    word_a = s.word_a;
    option_byte = s.option_byte;
    std::memcpy(option_tail, s.option_tail, sizeof option_tail);
    std::memcpy(bytes_f, s.bytes_f, sizeof bytes_f);
    std::memcpy(bytes_g, s.bytes_g, sizeof bytes_g);
    return *this;
}

// Members are cleared one by one, not with a single fill over the record, because entries and
// preset have already run their own constructors and their defaults would be lost.
ProfileRecord::ProfileRecord() {
    std::memset(header_field, 0, sizeof header_field);
    std::memset(header_bytes, 0, sizeof header_bytes);
    own_team_id = 0;
    home_team_id = 0;
    std::memset(header_ints, 0, sizeof header_ints);
    home_team_set = nation_not_a = nation_not_b = 0;
    std::memset(header_flags, 0, sizeof header_flags);
    std::memset(small_a, 0, sizeof small_a);
    std::memset(small_b, 0, sizeof small_b);
    std::memset(small_c, 0, sizeof small_c);
    std::memset(small_d, 0, sizeof small_d);
    std::memset(small_e, 0, sizeof small_e);
    pad_a[0] = 0;
    recent_ids.init();
    std::memset(bytes14, 0, sizeof bytes14);
    std::memset(bytes10, 0, sizeof bytes10);
    std::memset(preset_area, 0, sizeof preset_area);
    first_defaults[0] = first_defaults[1] = 0;
    second_defaults[0] = second_defaults[1] = 0;
    list_a.init();
    list_b.init();
    std::memset(singles, 0, sizeof singles);
    std::memset(blocks, 0, sizeof blocks);
    word_257 = 257;
    byte_1 = 1;
    for (auto& q : quads) {
        q[0] = 51;
        q[1] = 50;
        q[2] = 96;
        q[3] = 88;
    }
    small_items.init();
    // Unlike the other lists, this one leaves its 20 * 264 = 5280 item bytes unset. The count of 0
    // keeps assign from reading them, so an item must be written before it is counted.
    large_items.count = 0;
    large_items.capacity = 20;
    wide_items.init();
    tail_word = 0;
    tail_byte = 1;
}

ProfileRecord& ProfileRecord::assign(const ProfileRecord& s) {
    if (&s == this) return *this;
    std::memcpy(header_field, s.header_field, sizeof header_field);
    std::memcpy(header_bytes, s.header_bytes, sizeof header_bytes);
    own_team_id = s.own_team_id;
    home_team_id = s.home_team_id;
    std::memcpy(header_ints, s.header_ints, sizeof header_ints);
    home_team_set = s.home_team_set;
    nation_not_a = s.nation_not_a;
    nation_not_b = s.nation_not_b;
    std::memcpy(header_flags, s.header_flags, sizeof header_flags);
    std::memcpy(small_a, s.small_a, sizeof small_a);
    std::memcpy(small_b, s.small_b, sizeof small_b);
    std::memcpy(small_c, s.small_c, sizeof small_c);
    std::memcpy(small_d, s.small_d, sizeof small_d);
    std::memcpy(small_e, s.small_e, sizeof small_e);
    // List assignment clamps the count and leaves the capacity and the items past the count alone:
    // for this list of five, a source count of 7 copies 5 items and a count of -2 copies none.
    recent_ids.assign(s.recent_ids);
    for (int i = 0; i < 3; ++i) entries[i].assign(s.entries[i]);
    std::memcpy(bytes14, s.bytes14, sizeof bytes14);
    std::memcpy(bytes10, s.bytes10, sizeof bytes10);
    preset.assign(s.preset);
    std::memcpy(preset_area, s.preset_area, sizeof preset_area);
    std::memcpy(first_defaults, s.first_defaults, sizeof first_defaults);
    std::memcpy(second_defaults, s.second_defaults, sizeof second_defaults);
    list_a.assign(s.list_a);
    list_b.assign(s.list_b);
    std::memcpy(singles, s.singles, sizeof singles);
    std::memcpy(blocks, s.blocks, sizeof blocks);
    word_257 = s.word_257;
    byte_1 = s.byte_1;
    std::memcpy(quads, s.quads, sizeof quads);
    small_items.assign(s.small_items);
    large_items.assign(s.large_items);
    wide_items.assign(s.wide_items);
    tail_word = s.tail_word;
    tail_byte = s.tail_byte;
    return *this;
}

// ---------------------------------------------------------------------------------------------
// The saved form: the record's team fields and the four short tables, by field name.

namespace {

// These names are the keys of the saved form. The declare, write and read functions must use the
// same name with the same element count, and a renamed field no longer matches bytes saved under
// its old name.
constexpr const char* kOwnTeam = "ownTeamId";
constexpr const char* kHomeTeam = "homeTeamId";
constexpr const char* kHomeSet = "homeTeamSet";
constexpr const char* kNationBytes = "nationBytes";
constexpr const char* kFirstDefaults = "firstDefaults";
constexpr const char* kSecondDefaults = "secondDefaults";
constexpr const char* kShortValues = "values";
// 84 values: four tables of 21. It is also the size of the buffer in write_i32s, and so the
// largest n that function can take.
constexpr int32_t kShortCount = 4 * 21;

void declare_record(SchemaContext& ctx) {
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kOwnTeam, 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kHomeTeam, 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, kHomeSet, 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, kNationBytes, 2);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kFirstDefaults, 2);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kSecondDefaults, 2);
}
// n is not checked against the buffer. The cast keeps the bit pattern, so -1 is stored as
// 0xFFFFFFFF and comes back as -1 when read as signed.
void write_i32s(SchemaContext& ctx, const int32_t* v, const char* name, int32_t n) {
    uint32_t words[kShortCount];
    for (int32_t i = 0; i < n; ++i) words[i] = static_cast<uint32_t>(v[i]);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, words, name, n);
}
void write_record(SchemaContext& ctx) {
    const auto& r = *static_cast<const ProfileRecord*>(ctx.object);
    write_i32s(ctx, &r.own_team_id, kOwnTeam, 1);
    write_i32s(ctx, &r.home_team_id, kHomeTeam, 1);
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &r.home_team_set, kHomeSet, 1);
    // The two flags travel as one field of two bytes, not_a first. read_record unpacks them in the
    // same order.
    const uint8_t nation[2] = {r.nation_not_a, r.nation_not_b};
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, nation, kNationBytes, 2);
    write_i32s(ctx, r.first_defaults, kFirstDefaults, 2);
    write_i32s(ctx, r.second_defaults, kSecondDefaults, 2);
}
void read_record(SchemaContext& ctx) {
    // Without a layout there is nothing to look fields up in, so the record keeps the values it
    // has.
    if (!ctx.layout) return;
    auto& r = *static_cast<ProfileRecord*>(ctx.object);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &r.own_team_id, kOwnTeam);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &r.home_team_id, kHomeTeam);
    RecordField::read_u8(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &r.home_team_set, kHomeSet);
    // Seeded with the current flags, so a byte that the read leaves untouched is put back
    // unchanged.
    uint8_t nation[2] = {r.nation_not_a, r.nation_not_b};
    RecordField::read_bytes_b(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, nation, kNationBytes, 2);
    r.nation_not_a = nation[0];
    r.nation_not_b = nation[1];
    RecordField::read_i32_array(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, r.first_defaults, kFirstDefaults, 2);
    RecordField::read_i32_array(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, r.second_defaults, kSecondDefaults, 2);
}
const SchemaRecordType kRecordType{"ProfileRecord", declare_record, write_record, read_record};

void declare_tables(SchemaContext& ctx) { RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kShortValues, kShortCount); }
void write_tables(SchemaContext& ctx) {
    const auto* t = static_cast<const Int16Block21*>(ctx.object);
    int32_t v[kShortCount];
    // The tables are flattened one after another: i = 45 is table 45 / 21 = 2, value 45 % 21 = 3.
    // read_tables must use the same split.
    for (int32_t i = 0; i < kShortCount; ++i) v[i] = t[i / 21].values[i % 21];
    write_i32s(ctx, v, kShortValues, kShortCount);
}
void read_tables(SchemaContext& ctx) {
    if (!ctx.layout) return;
    auto* t = static_cast<Int16Block21*>(ctx.object);
    int32_t v[kShortCount];
    // The values land in a local array first, so a failed read leaves all four tables as they
    // were.
    if (!RecordField::read_i32_array(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, v, kShortValues, kShortCount)) return;
    // Written values come from 16-bit members and fit again. A larger number in the blob would
    // wrap: 70000 becomes 4464.
    for (int32_t i = 0; i < kShortCount; ++i) t[i / 21].values[i % 21] = static_cast<int16_t>(v[i]);
}
const SchemaRecordType kTablesType{"ProfileShortTables", declare_tables, write_tables, read_tables};

}  // namespace

// Takes a counted reference to g_empty_name, which balances the release of name in the destructor.
UserProfileData::UserProfileData() : PersistedObjectBase(this), name(name_add_ref(g_empty_name)) {
    for (Int16Block21& t : short_tables) Int16Block21::clear(t);
    std::memset(block, 0, sizeof block);
    byte_a = 0;
    word_a = 0;
    word_b = 5;
    quad = 0;
    // saved_ now points at members of this very object, so the object must stay at its address.
    // short_tables decays to its first table, from which the table functions index the other
    // three.
    saved_.part_a = {&kRecordType, &record};
    saved_.part_b = {&kTablesType, short_tables};
}

UserProfileData::~UserProfileData() {
    // Only the names of bound values are owned here. The addresses belong to whoever bound them
    // and are not freed.
    for (BoundValue& b : bound_) name_release_and_clear(b.name);
    saved_.kept.release();
    name_release_and_clear(name);
    LuaBinding::detach(this);
}

void UserProfileData::set_flag(int32_t n) {
    // The unsigned cast makes negative numbers wrap too: 33 gives bit 1 and -1 gives bit 31. Bits
    // 16 to 31 are lost in the cast back to 16 bits, so set_flag(20) changes nothing.
    const uint32_t bit = static_cast<uint32_t>(n) % 32u;
    saved_.flags = static_cast<uint16_t>(saved_.flags | (1u << bit));
}

bool UserProfileData::has_flag(int32_t n) const {
    // Reduced just as in set_flag, so both agree on the bit. Bits 16 to 31 read as false.
    const uint32_t bit = static_cast<uint32_t>(n) % 32u;
    return (static_cast<uint32_t>(saved_.flags) >> bit) & 1u;
}

bool UserProfileData::all_flags_set() const {
    // Bits 0 to 8 must all be set, that is flags & 0x1FF == 0x1FF. Bits 9 to 15 have no say.
    for (int32_t bit = 0; bit < kProfileFlagCount; ++bit)
        if (!has_flag(bit)) return false;
    return true;
}

bool UserProfileData::load(const RecordBlob& blob) { return saved_.load_blob(blob); }

// The address is stored, not the value behind it, so the value must live as long as the binding
// can be found. bound_name is passed to strcmp and must not be null.
bool UserProfileData::bind_value(const char* bound_name, const void* address, int32_t size) {
    BoundValue* free_slot = nullptr;
    for (BoundValue& b : bound_) {
        if (b.name && std::strcmp(b.name->c_str(), bound_name) == 0) {
            b.address = address;
            b.size = size;
            return true;
        }
        // The first free place is only remembered. The search runs on, so that a name already
        // bound further along is replaced and not entered twice.
        if (!b.name && !free_slot) free_slot = &b;
    }
    // The name is interned only after this check, so a refused binding takes no reference.
    if (!free_slot) return false;
    free_slot->name = StringPool::instance().intern(bound_name);
    free_slot->address = address;
    free_slot->size = size;
    return true;
}

// The result points at the place itself: binding the same name again changes what it shows. Null
// when the name is not bound.
const BoundValue* UserProfileData::find_bound(const char* bound_name) const {
    for (const BoundValue& b : bound_)
        if (b.name && std::strcmp(b.name->c_str(), bound_name) == 0) return &b;
    return nullptr;
}

UserProfile::UserProfile() : data(new UserProfileData()), identity(nullptr) {
    // The profile owns its data: the data's script values never free it.
    LuaBinding::pin(data);
}

UserProfile::~UserProfile() { delete data; }
