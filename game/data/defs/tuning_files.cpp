// The tuning record and name table files, and the tuning record's script class.
#include "game/data/defs/tuning_files.h"

#include <cstring>

#include "game/data/tags/chunk_reader.h"
#include "script/binding/lua_class.h"

// Loads two small data files and gives scripts read access to the tuning words. Both loaders keep
// what they held when the file cannot be opened, and both read into locals first, so a truncated
// read never leaves a half-written record. The name table needs init before load and release at
// the end, because its two maps hold references to the interned names that serve as keys. Lookups
// then go through either map by name.
void TuningRecord::load(const NameHashMap* devices) {
    DataFile file(devices, kDataMount, kPath);
    if (!file.opened()) return;
    ChunkReader& r = file.reader();
    r.read_value<uint8_t>();
    uint32_t words[16];
    r.read(words, sizeof words);
    if (!r.damaged()) std::memcpy(w, words, sizeof w);
    file.finish();
}

void NameTable::init() {
    // With 8-byte pointers an entry takes 8 + 20 + 4 = 32 bytes; the extra 4 bring its size to a
    // multiple of the pointer's. A text entry takes 8 + 32 = 40.
    values.init(static_cast<int32_t>(sizeof(NameHandle*) + sizeof(NameValue)) + 4, -1);
    texts.init(static_cast<int32_t>(sizeof(NameHandle*)) + kNameBytes, -1);
}

void NameTable::release() {
    values.release_all();
    texts.release_all();
}

namespace {

// The slot of the name in the map, inserted (with a reference of its own) when new.
int32_t slot_for(NameHashMap& map, NameHandle* name) {
    bool found = false;
    const int32_t slot = map.find_or_insert(NameArg(name), &found);
    // A repeated name finds its slot with a reference already held, so taking another would leave
    // one that release_all does not balance.
    if (slot >= 0 && !found) map.key_at(slot) = name_add_ref(name);
    return slot;
}

}  // namespace

void NameTable::load(const NameHashMap* devices) {
    DataFile file(devices, kDataMount, kPath);
    if (!file.opened()) return;
    ChunkReader& r = file.reader();
    r.read_value<uint8_t>();
    const uint32_t n = r.read_value<uint32_t>();
    // The count comes from the file: only a bounded part of it is reserved ahead.
    const int32_t reserve = static_cast<int32_t>(n < static_cast<uint32_t>(kMaxReserve) ? n : kMaxReserve);
    // Growing ahead saves repeated rehashes. A count of 100,000 reserves 4,096 entries, and a map
    // that already has the room is left as it is.
    if (reserve > values.limit) values.rehash(reserve);
    if (reserve > texts.limit) texts.rehash(reserve);
    for (uint32_t k = 0; k < n; ++k) {
        char raw[kNameBytes];
        r.read(raw, sizeof raw);
        // Zeroed first so that the pad byte, which the file does not supply, is defined when the
        // whole struct is copied.
        NameValue v{};
        v.a = r.read_value<uint8_t>();
        v.b = r.read_value<uint8_t>();
        v.c = r.read_value<uint8_t>();
        v.d = r.read_value<int32_t>();
        v.e = r.read_value<int32_t>();
        v.f = r.read_value<int32_t>();
        v.g = r.read_value<int32_t>();
        // Tested once the full 51-byte record is read, so a cut record enters neither map. This
        // also ends the loop when the count exceeds what the file holds.
        if (r.damaged()) break;
        const uint32_t length = static_cast<uint32_t>(strnlen(raw, kNameBytes));
        NameHandle* name = StringPool::instance().intern(raw, length);
        const int32_t vs = slot_for(values, name);
        if (vs >= 0) std::memcpy(values.value_at(vs), &v, sizeof v);
        const int32_t ts = slot_for(texts, name);
        if (ts >= 0) {
            // Clearing first leaves zeros behind the copied characters. A name of 32 characters
            // fills the text and has no terminating zero, so readers must bound its length.
            std::memset(texts.value_at(ts), 0, kNameBytes);
            std::memcpy(texts.value_at(ts), raw, length);
        }
        // Drops the reference from intern; each map keeps its own.
        name_release(name);
    }
    file.finish();
}

const NameValue* NameTable::find_value(const NameArg& name) const {
    if (!values.entries) return nullptr;
    const int32_t slot = values.find(name);
    // A miss is reported as a slot at or past the capacity, not as a negative one.
    return slot < values.capacity ? reinterpret_cast<const NameValue*>(values.value_at(slot)) : nullptr;
}

const char* NameTable::find_text(const NameArg& name) const {
    if (!texts.entries) return nullptr;
    const int32_t slot = texts.find(name);
    return slot < texts.capacity ? reinterpret_cast<const char*>(texts.value_at(slot)) : nullptr;
}

LuaBoundClass g_tuning_record_class;

namespace {

constexpr const char* kTuningMembers[14] = {"pace_scale", "spin_scale", "swing_scale", "bounce_scale", "drag",
                                            "wind",       "pitch_wear", "light",       "fatigue",      "reaction",
                                            "timing",     "reach",      "throw_speed", "catch_margin"};
void tuning_members(LuaClassBuilder& b) {
    b.add_float_field_readonly(kTuningMembers[0], 0);
    // Words 1 and 2 have no script field, so names and words drift apart by two: word 3 at byte 12
    // takes name 1, and word 15 at byte 60 takes name 13.
    for (int32_t k = 3; k < 16; ++k) b.add_float_field_readonly(kTuningMembers[k - 2], k * 4);
}
const LuaClassSpec kTuningRecordSpec{.name = "TuningRecord",
                                     .bound = &g_tuning_record_class,
                                     .alignment = 4,
                                     .members = tuning_members};
LUA_REGISTER_CLASS(kTuningRecordSpec);

}  // namespace
