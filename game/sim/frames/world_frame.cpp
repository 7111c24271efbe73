/*
 * Saves the components of a list of entities into a byte buffer and plays two saved frames back
 * into the world. One table, kRows, drives both directions: writer and reader walk it from top to
 * bottom, so its order is the layout of a frame. Palette sections store equal values once and
 * refer to them by index; raw blocks and pose pairs are copied without sharing. FrameOut carries
 * write errors, after which the buffer is cut back to its old length, while the reader moves two
 * cursors in step through the same sections. Candidate maps hold a pointer, so they are repacked
 * when stored and repointed when loaded.
 */
#include "game/sim/frames/world_frame.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "anim/pose_link.h"
#include "game/sim/plan/option_choice.h"
#include "game/sim/plan/owner_plan.h"
#include "game/state/path_track.h"
#include "records/record_database.h"
#include "script/hosting/pose_targets.h"

// One row of the section table: its kind, the writer's and reader's slots (1-based; the pose
// pairs also use the writer's slot + 1 for the pose links), the element size (0: the block's own),
// and the value operations.
struct FrameSectionRow {
    FrameSectionKind kind;
    int8_t writer_slot;
    int8_t reader_slot;
    int32_t element_size;
    bool (*equal)(const uint8_t* a, const uint8_t* b);  // null: never equal
    // Runs after the element's bytes have been copied to the slot, so it rewrites just the parts
    // that cannot be kept as plain bytes.
    void (*store)(uint8_t* stored, const uint8_t* element);
    // Null means that the stored bytes can be copied straight over the element.
    void (*assign)(uint8_t* element, const uint8_t* stored);
    int32_t (*own_size)(const uint8_t* block, int32_t available);  // raw rows of their own size; -1: bad
};

namespace {

template <class T>
T load(const uint8_t* p) {
    // Copying the bytes allows any offset; a cast pointer would need p to be aligned for T.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool same_bytes(const uint8_t* a, const uint8_t* b, int32_t at, int32_t n) { return std::memcmp(a + at, b + at, static_cast<size_t>(n)) == 0; }
// Floats match when equal or when either is not a number.
bool same_float(const uint8_t* a, const uint8_t* b, int32_t at) {
    // Compared as numbers, so 0.0 and -0.0 match although their bytes differ.
    const float x = load<float>(a + at), y = load<float>(b + at);
    return x == y || std::isnan(x) || std::isnan(y);
}
// Here n counts floats, not bytes: at 16 with n = 2 covers bytes 16 to 23.
bool same_floats(const uint8_t* a, const uint8_t* b, int32_t at, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (!same_float(a, b, at + 4 * i)) return false;
    return true;
}
// Bytes behind the terminating zero are ignored, so leftovers in a text buffer do not split equal
// values: "ab", 0, "x" matches "ab", 0, "y". Text that fills all n bytes without a zero is
// compared in full.
bool same_text(const uint8_t* a, const uint8_t* b, int32_t at, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        if (a[at + i] != b[at + i]) return false;
        if (a[at + i] == 0) return true;
    }
    return true;
}

bool eq_all32(const uint8_t* a, const uint8_t* b) { return same_bytes(a, b, 0, 32); }
bool eq_word(const uint8_t* a, const uint8_t* b) { return same_bytes(a, b, 0, 8); }
bool eq_text32(const uint8_t* a, const uint8_t* b) { return same_text(a, b, 0, 32); }
// The element has 16 bytes but the last six are not compared; entities that match share the bytes
// of the first one stored.
bool eq_word_two_bytes(const uint8_t* a, const uint8_t* b) { return same_bytes(a, b, 0, 10); }
bool eq_event(const uint8_t* a, const uint8_t* b) {
    if (!same_bytes(a, b, 88, 8) || !same_text(a, b, 24, 64) || !same_bytes(a, b, 0, 16) || !same_floats(a, b, 16, 2) ||
        !same_bytes(a, b, 96, 16))
        return false;
    // An optional float at 112 with its flag at 116. When both flags are clear the value bytes are
    // not looked at, so stale contents do not make two events differ.
    const bool fa = a[116] != 0, fb = b[116] != 0;
    if ((fa || fb) && (a[116] != b[116] || !same_float(a, b, 112))) return false;
    // The same pattern for the optional 8 bytes at 120, flagged at 128.
    const bool ka = a[128] != 0, kb = b[128] != 0;
    if ((ka || kb) && (a[128] != b[128] || !same_bytes(a, b, 120, 8))) return false;
    return true;
}
// Four bytes stand for the whole 1,640-byte element: entities that agree in them all get the
// complete element of the first one in the list.
bool eq_id1640(const uint8_t* a, const uint8_t* b) { return same_bytes(a, b, 1632, 4); }
bool eq_value4(const uint8_t* a, const uint8_t* b) { return same_bytes(a, b, 0, 4); }
bool eq_record32(const uint8_t* a, const uint8_t* b) {
    // Together these cover bytes 0 to 18 and 20 to 29; bytes 19, 30 and 31 do not count. A field
    // added there would need its own comparison, or differing values would be merged.
    return same_bytes(a, b, 0, 8) && same_bytes(a, b, 8, 8) && same_bytes(a, b, 20, 8) && same_bytes(a, b, 16, 3) &&
           same_bytes(a, b, 28, 2);
}
bool eq_record112(const uint8_t* a, const uint8_t* b) {
    // The floats cover 16 to 55, 60 to 71 and 76 to 83. The bytes between the compared ranges are
    // still stored, but do not keep two values apart.
    return same_bytes(a, b, 0, 8) && same_floats(a, b, 16, 10) && same_floats(a, b, 60, 3) && a[72] == b[72] &&
           same_floats(a, b, 76, 2) && a[96] == b[96] && a[97] == b[97];
}
// The plan head (time, tags, kind, optional extra), the owner key and the anchor.
bool eq_move_choice(const uint8_t* a, const uint8_t* b) {
    if (!same_bytes(a, b, 0, 8) || !same_bytes(a, b, 128, 20)) return false;
    if ((a[152] || b[152]) && (a[152] != b[152] || !same_float(a, b, 148))) return false;
    return same_bytes(a, b, 160, 8) && same_floats(a, b, 176, 4) && same_bytes(a, b, 192, 8);
}
// The counter at 11,632, the current members by their own equality (time, tags, state and the
// optional extra) and the owner word. The members are read into aligned records of their own.
bool eq_plan_state(const uint8_t* a, const uint8_t* b) {
    if (!same_bytes(a, b, 11632, 4) || !same_bytes(a, b, 38064, 8)) return false;
    constexpr size_t kCurrent = offsetof(Component38080, current_member);
    PlanMember x, y;
    std::memcpy(static_cast<void*>(&x), a + kCurrent, sizeof x);
    std::memcpy(static_cast<void*>(&y), b + kCurrent, sizeof y);
    return PlanMember::equals(x, y);
}
bool eq_all3296(const uint8_t* a, const uint8_t* b) { return same_bytes(a, b, 0, 3296); }
// The argument at is where the candidate starts inside the element. Its map and its parts take no
// part in the comparison, so candidates differing just there share one stored copy.
bool same_candidate(const uint8_t* a, const uint8_t* b, int32_t at) {
    return same_bytes(a, b, at + 24, 16) && same_bytes(a, b, at + 96, 8) && same_float(a, b, at + 120);
}
bool eq_option_choice(const uint8_t* a, const uint8_t* b) {
    // The two 2,896-byte candidates lie back to back: 48 + 2896 = 2944.
    return same_bytes(a, b, 0, 8) && same_candidate(a, b, 48) && same_candidate(a, b, 2944) && same_bytes(a, b, 16, 32);
}
bool eq_record2976(const uint8_t* a, const uint8_t* b) {
    // One candidate at 48, ending at 2944, with 32 more bytes behind it that are stored but not
    // compared.
    return same_bytes(a, b, 0, 8) && same_candidate(a, b, 48) && same_bytes(a, b, 16, 32);
}
bool eq_all624(const uint8_t* a, const uint8_t* b) { return same_bytes(a, b, 0, 624); }
bool eq_pair8(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && same_float(a, b, 4); }
bool eq_record112_b(const uint8_t* a, const uint8_t* b) {
    if (!same_floats(a, b, 0, 8)) return false;
    // Without the optional second group of eight floats on either side, the first group decides
    // alone.
    if (!a[64] && !b[64]) return true;
    return a[64] == b[64] && same_floats(a, b, 32, 8);
}

// A candidate's weight map is stored without its storage pointer: up to four live entries packed
// into the map's inline area (unused ones keyed empty), so that a stored value holds them itself.
// Loading points the map at that area; no stored pointer is ever followed.
void store_candidate(uint8_t* stored, const uint8_t* element, int32_t at) {
    // Reads the live element, not the stored copy, because the map's entries may lie outside the
    // element's own bytes.
    const auto* c = reinterpret_cast<const Component2896*>(element + at);
    CandidateCountMap m;
    std::memcpy(static_cast<void*>(&m), &c->counts, sizeof m);
    uint8_t packed[32];
    const int32_t empty = -1;
    // All four places start as empty, key -1 and value 0, so those not filled below read back as
    // unused.
    for (int32_t i = 0; i < 4; ++i) std::memcpy(packed + 8 * i, &empty, 4), std::memset(packed + 8 * i + 4, 0, 4);
    int32_t n = 0;
    // Live entries move to the front: with slots 1, 5 and 6 live in a map of eight, they land in
    // places 0, 1 and 2 and n becomes 3. A map without storage leaves n at 0.
    if (c->counts.entries)
        for (int32_t i = 0; i < c->counts.capacity() && n < 4; ++i)
            if (c->counts.is_live(i)) std::memcpy(packed + 8 * n++, c->counts.slot(i), 8);
    m.entries = nullptr;
    std::memcpy(m.inline_storage.data(), packed, sizeof packed);
    // These values pass the test in load_candidate: capacity and limit 4, a count from 0 to 4,
    // 8-byte entries and empty key -1. Changing the packed form means changing both functions.
    m.fields = IntHashMapFields{-1, 4, 4, n, c->counts.fields.grow_step, 8};
    std::memcpy(stored + at + offsetof(Component2896, counts), &m, sizeof m);
}
// Works in place, so it has to be given a private, aligned copy of the record and not the bytes of
// the frame.
void load_candidate(Component2896* c) {
    IntHashMapFields& f = c->counts.fields;
    // Only a map that fits its own inline area in the stored layout is taken; any other is empty.
    const bool fits = f.entry_size == 8 && f.capacity > 0 && f.capacity <= 4 && f.count >= 0 && f.count <= f.capacity &&
                      f.limit >= 0 && f.limit <= f.capacity && f.empty_key == -1;
    if (fits) {
        // The pointer now refers to this very record. Moving the record by a byte copy afterwards
        // would leave it pointing at the old place, which is why callers go on with the
        // component's own copy or blend.
        c->counts.entries = c->counts.inline_storage.data();
    } else {
        c->counts.entries = nullptr;
        f = IntHashMapFields{-1, 0, 0, 0, f.grow_step, 8};
    }
    // Parts beyond the record's room are never read.
    if (c->part_count < 0 || c->part_count > kCandidatePartCapacity) c->part_count = 0;
    // The stored capacity is replaced by the record's fixed room, whatever the frame says.
    c->part_capacity = kCandidatePartCapacity;
}

// Does nothing, as write_palette has already copied the bytes. It lets that function call
// row.store without testing for null.
void raw_store(uint8_t*, const uint8_t*) {}
void store_option_choice(uint8_t* s, const uint8_t* e) {
    store_candidate(s, e, 48);
    store_candidate(s, e, 2944);
}
void store_record2976(uint8_t* s, const uint8_t* e) { store_candidate(s, e, 48); }

// Reading a stored option choice into an aligned record of its own.
struct StoredChoice {
    std::unique_ptr<Component5872> record{new Component5872};
    // The record has to be initialised before the first call of from, which releases the old
    // contents before loading.
    StoredChoice() { Component5872::init(record.get()); }
    ~StoredChoice() { Component5872::release(record.get()); }
    Component5872* from(const uint8_t* stored) {
        // Must come before the byte copy, which overwrites the pointers through which the previous
        // value would be released. The returned record is reused: it holds until the next call of
        // from or the end of this object.
        Component5872::release(record.get());
        std::memcpy(static_cast<void*>(record.get()), stored, sizeof(Component5872));
        load_candidate(&record->near);
        load_candidate(&record->far);
        return record.get();
    }
};
void assign_option_choice(uint8_t* element, const uint8_t* stored) {
    StoredChoice s;
    // Component5872::copy is used rather than memcpy because the element's maps have storage
    // pointers of their own, which the stored bytes must not replace.
    Component5872::copy(reinterpret_cast<Component5872*>(element), *s.from(stored));
}
void assign_record2976(uint8_t* element, const uint8_t* stored) {
    // Values in a frame start at any byte position, so the record is copied to aligned memory
    // before it is used through a typed pointer.
    alignas(16) uint8_t temp[2976];
    std::memcpy(temp, stored, sizeof temp);
    auto* c = reinterpret_cast<Component2896*>(temp + 48);
    load_candidate(c);
    const auto* own = reinterpret_cast<Component2896*>(element + 48);
    CandidateCountMap keep;
    std::memcpy(static_cast<void*>(&keep), &own->counts, sizeof keep);
    const bool own_inline = own->counts.uses_inline_storage();
    // The plain bytes around the candidate, 0 to 47 and 2944 to 2975, are copied directly; the
    // candidate between them goes through Component2896::copy because of its map.
    std::memcpy(element, temp, 48);
    std::memcpy(element + 2944, temp + 2944, 32);
    auto* dst = reinterpret_cast<Component2896*>(element + 48);
    std::memcpy(static_cast<void*>(&dst->counts), &keep, sizeof keep);
    if (own_inline) dst->counts.entries = dst->counts.inline_storage.data();
    Component2896::copy(dst, *c);
}

// The stored track's own size; -1 unless its header matches its layout (kernels index the
// samples by the header, so a damaged one is never copied into the world).
int32_t track_size(const uint8_t* block, int32_t available) {
    // The header has to be there in full before the size at byte 52 can be read.
    if (available < PathTrack::kHeaderSize) return -1;
    const int32_t s = load<int32_t>(block + 52);
    // Bounding the size first means PathTrack::valid is given a length that lies within the
    // available bytes.
    if (s < PathTrack::kHeaderSize || s > available) return -1;
    return PathTrack::valid(block, s) ? s : -1;
}
int32_t short_block_size(const uint8_t* block, int32_t available) {
    if (available < 8) return -1;
    const int32_t a = load<int32_t>(block), c = load<int32_t>(block + 4);
    // The first word must be a power of two: 16 & 15 is 0 and passes, 12 & 11 is 8 and fails. The
    // upper limits keep the sum below well inside 32 bits.
    if (a < 1 || a > 4096 || (a & (a - 1)) != 0 || c < 0 || c > (1 << 24)) return -1;
    // An 8-byte header rounded up to the alignment a, then c items of two bytes. With a = 16 and c
    // = 10 this gives 16 + 20 = 36; with a = 4 the header stays at 8.
    const int64_t s = static_cast<int64_t>(align_up(8, static_cast<size_t>(a))) + 2 * static_cast<int64_t>(c);
    return s <= available ? static_cast<int32_t>(s) : -1;
}

using K = FrameSectionKind;
// Frames carry no section numbers, so adding, removing or moving a row changes the layout for both
// directions at once. Writer and reader slots differ where the writer's pose links take slot 13:
// the 4,064-byte rows are 14 for the writer and 13 for the reader, the 32-byte records 15 and 14.
const FrameSectionRow kRows[kFrameSectionCount] = {
    {K::kPalette, 1, 1, 32, eq_all32, raw_store, nullptr, nullptr},
    {K::kPalette, 2, 2, 8, eq_word, raw_store, nullptr, nullptr},
    {K::kPalette, 3, 3, 8, eq_word, raw_store, nullptr, nullptr},
    {K::kPalette, 4, 4, 32, eq_text32, raw_store, nullptr, nullptr},
    {K::kPalette, 5, 5, 16, eq_word_two_bytes, raw_store, nullptr, nullptr},
    {K::kPalette, 6, 6, 32, eq_text32, raw_store, nullptr, nullptr},
    {K::kPalette, 7, 7, 16, eq_word_two_bytes, raw_store, nullptr, nullptr},
    {K::kPalette, 8, 8, 144, eq_event, raw_store, nullptr, nullptr},
    {K::kPalette, 9, 9, 8, eq_word, raw_store, nullptr, nullptr},
    {K::kPalette, 10, 10, 1640, eq_id1640, raw_store, nullptr, nullptr},
    {K::kIndex4, 11, 11, 4, eq_value4, raw_store, nullptr, nullptr},
    {K::kPosePairs, 12, 12, 128, nullptr, raw_store, nullptr, nullptr},
    {K::kPalette, 15, 14, 32, eq_record32, raw_store, nullptr, nullptr},
    {K::kRaw, 16, 16, 4, nullptr, nullptr, nullptr, nullptr},
    {K::kPalette, 17, 17, 112, eq_record112, raw_store, nullptr, nullptr},
    {K::kRaw, 29, 29, 0, nullptr, nullptr, nullptr, track_size},
    {K::kPalette, 14, 13, 4064, eq_move_choice, raw_store, nullptr, nullptr},
    {K::kPalette, 18, 18, 38080, eq_plan_state, raw_store, nullptr, nullptr},
    {K::kPalette, 19, 19, 3296, eq_all3296, raw_store, nullptr, nullptr},
    {K::kPalette, 20, 20, 5872, eq_option_choice, store_option_choice, assign_option_choice, nullptr},
    {K::kPalette, 21, 21, 2976, eq_record2976, store_record2976, assign_record2976, nullptr},
    {K::kPalette, 22, 22, 3184, nullptr, raw_store, nullptr, nullptr},
    {K::kRaw, 27, 27, 32, nullptr, nullptr, nullptr, nullptr},
    {K::kRaw, 28, 28, 0, nullptr, nullptr, nullptr, short_block_size},
    {K::kPalette, 23, 23, 112, nullptr, raw_store, nullptr, nullptr},
    {K::kPalette, 24, 24, 560, nullptr, raw_store, nullptr, nullptr},
    {K::kPalette, 25, 25, 624, eq_all624, raw_store, nullptr, nullptr},
    {K::kRaw, 26, 26, 1616, nullptr, nullptr, nullptr, nullptr},
    {K::kRaw, 30, 30, 136, nullptr, nullptr, nullptr, nullptr},
    {K::kPalette, 31, 31, 8, eq_pair8, raw_store, nullptr, nullptr},
    {K::kRaw, 32, 32, 80, nullptr, nullptr, nullptr, nullptr},
    {K::kPalette, 33, 33, 112, eq_record112_b, raw_store, nullptr, nullptr},
};
// Zero-based position in kRows of the 5,872-byte row. It has to follow that row if the table
// changes, since read_frames chooses the blending path by it.
constexpr int32_t kOptionChoiceRow = 19;
constexpr int32_t kPosePairRow = 11;

// Appends to the buffer from `start`, growing it; remembers a failure.
struct FrameOut {
    // Not owned. Once ok is false, further calls of put do nothing, so callers may write several
    // fields and test once.
    ByteBuffer* buffer;
    bool ok = true;
    void put(const void* bytes, uint32_t n) {
        if (!ok) return;
        const uint32_t at = buffer->size;
        // Keeps the buffer's length within the int32_t positions of WorldFrameCursor; written as a
        // subtraction so that the sum cannot wrap around.
        if (n > 0x7FFFFFFFu - at) {
            ok = false;
            return;
        }
        // Within the capacity the bytes are copied straight in: resizing would first zero what
        // the copy overwrites.
        if (at + n <= buffer->capacity && buffer->data) {
            buffer->size = at + n;
        } else if (!buffer->resize(at + n)) {
            ok = false;
            return;
        }
        // An empty palette passes a null pointer with n = 0, which must not reach memcpy.
        if (n) std::memcpy(buffer->data + at, bytes, n);
    }
    void put8(uint32_t v) {
        // Keeps the low eight bits only, so counts and indexes written this way have to lie
        // between 0 and 255.
        const uint8_t b = static_cast<uint8_t>(v);
        put(&b, 1);
    }
    void put32(uint32_t v) { put(&v, 4); }
};

// The distinct values of a section, as stored.
struct Palette {
    // Owned and freed by the destructor. A pointer from at or add holds until the next add, which
    // may move the whole block.
    uint8_t* values = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t size;
    explicit Palette(int32_t element_size) : size(element_size) {}
    ~Palette() { std::free(values); }
    uint8_t* at(int32_t i) { return values + static_cast<size_t>(i) * size; }
    // The slot for a new value; null when it cannot grow.
    uint8_t* add() {
        if (count == capacity) {
            const int32_t grown = capacity ? capacity * 2 : 4;
            // The result goes to a local first: if realloc fails, values still points at the old
            // block and the destructor can free it.
            auto* v = static_cast<uint8_t*>(std::realloc(values, static_cast<size_t>(grown) * size));
            if (!v) return nullptr;
            values = v;
            capacity = grown;
        }
        // The slot is already counted but its bytes are not set; the caller has to fill it.
        return at(count++);
    }
};

ComponentTable* table_slot(void* const* slots, int32_t slot) { return static_cast<ComponentTable*>(slots[slot - 1]); }

uint8_t* element_of(ComponentTable* table, EntityIndex e) {
    // A list position without an entity gives null, which the callers treat like an entity without
    // this component.
    return e == kNoEntity ? nullptr : static_cast<uint8_t*>(table->element(e));
}

int32_t raw_size(const FrameSectionRow& row, const uint8_t* block) {
    // For a block in the world no length is known here, so the largest limit is passed and the
    // size comes from the block's own header.
    return row.own_size ? row.own_size(block, 0x7FFFFFFF) : row.element_size;
}

// Writes the list count, then per entity a flag and, if the flag is 1, an index, then the palette.
// For the values X, none, X the bytes are 3; 1, 0; 0; 1, 0; then palette count 1, tag, element
// size and X once.
void write_palette(FrameOut& out, const FrameSectionRow& row, ComponentTable* table, const EntityList& list) {
    const int32_t n = list.size();
    Palette palette(row.element_size);
    out.put8(static_cast<uint32_t>(list.count));
    for (int32_t j = 0; j < n && out.ok; ++j) {
        const uint8_t* element = element_of(table, list.entities[j]);
        if (!element) {
            out.put8(0);
            continue;
        }
        out.put8(1);
        int32_t index = -1;
        // A null equal skips the search, so each element present gets an index and a stored copy
        // of its own.
        if (row.equal)
            for (int32_t i = 0; i < palette.count && index < 0; ++i)
                if (row.equal(palette.at(i), element)) index = i;
        if (index < 0) {
            uint8_t* slot = palette.add();
            if (!slot) {
                out.ok = false;  // a refused palette slot fails the frame
                return;
            }
            // Bytes first, then store: the second step patches the copy and would be undone in the
            // other order.
            std::memcpy(slot, element, static_cast<size_t>(row.element_size));
            row.store(slot, element);
            index = palette.count - 1;
        }
        out.put8(static_cast<uint32_t>(index));
    }
    // The palette follows the indexes because it is complete only after the last entity has been
    // looked at.
    out.put8(static_cast<uint32_t>(palette.count));
    out.put32(kFrameSectionTag);
    out.put32(static_cast<uint32_t>(row.element_size));
    out.put(palette.values, static_cast<uint32_t>(palette.count) * static_cast<uint32_t>(row.element_size));
}

// Like write_palette but without flags, tag or size. The values 7, none, 9, 7 become 4; 0, 0, 1,
// 0; 2; then 7 and 9.
void write_index4(FrameOut& out, ComponentTable* table, const EntityList& list) {
    const int32_t n = list.size();
    Palette palette(4);
    out.put8(static_cast<uint32_t>(list.count));
    bool zero_index = false;
    for (int32_t j = 0; j < n && out.ok; ++j) {
        const uint8_t* element = element_of(table, list.entities[j]);
        if (!element) {  // no element: index 0, skipped when read
            zero_index = true;
            out.put8(0);
            continue;
        }
        int32_t index = -1;
        for (int32_t i = 0; i < palette.count && index < 0; ++i)
            if (eq_value4(palette.at(i), element)) index = i;
        if (index < 0) {
            uint8_t* slot = palette.add();
            if (!slot) {
                out.ok = false;
                return;
            }
            std::memcpy(slot, element, 4);
            index = palette.count - 1;
        }
        out.put8(static_cast<uint32_t>(index));
    }
    // If no listed entity has an element, the indexes are 0 but the palette is empty, and
    // read_palette would refuse an index not below the count. One zero value makes the section
    // readable.
    if (zero_index && palette.count == 0) {
        uint8_t* slot = palette.add();
        if (!slot) {
            out.ok = false;
            return;
        }
        std::memset(slot, 0, 4);
    }
    out.put8(static_cast<uint32_t>(palette.count));
    out.put(palette.values, static_cast<uint32_t>(palette.count) * 4);
}

void write_pose_pairs(FrameOut& out, ComponentTable* targets, ComponentTable* links, const EntityList& list) {
    const int32_t n = list.size();
    out.put8(static_cast<uint32_t>(list.count));
    for (int32_t j = 0; j < n && out.ok; ++j) {
        // Each entity takes 128 bytes, two groups of 64: position at 0, live flag at 16, the two
        // vectors at 32 and 48. Clearing first also gives the unused bytes 17 to 31 a fixed value.
        uint8_t entry[128] = {};
        const auto* t = reinterpret_cast<const PoseTargets*>(element_of(targets, list.entities[j]));
        const auto* link = reinterpret_cast<const PoseLinkElement*>(element_of(links, list.entities[j]));
        // The link's object is a pointer to a pointer, and either level may be null.
        const PosedTargetVectors* posed = link && link->object ? *link->object : nullptr;
        if (t && posed) {  // an entity without either writes zeros
            for (int32_t k = 0; k < 2; ++k) {
                uint8_t* group = entry + 64 * k;
                std::memcpy(group, t->targets[k].position, 16);
                group[16] = t->targets[k].live() ? 1 : 0;
                std::memcpy(group + 32, posed->first_of(k), 16);
                std::memcpy(group + 48, posed->second_of(k), 16);
            }
        }
        out.put(entry, sizeof entry);
    }
}

// A palette section as read: per list position the index or -1, and the values.
struct ReadPalette {
    int32_t n = 0;
    // Wider than the stored byte, so that -1 for no value stays apart from the index 255.
    int16_t index[kMaxEntities];
    int32_t m = 0;
    // Points into the frame's data and is not aligned or owned; the frame has to outlive it.
    const uint8_t* values = nullptr;
};

bool read_palette(WorldFrameCursor* in, const FrameSectionRow& row, ReadPalette* p, bool tagged) {
    uint8_t n;
    // The bound on n protects the index array filled below.
    if (!in->take(&n, 1) || n > kMaxEntities) return false;
    p->n = n;
    for (int32_t j = 0; j < n; ++j) {
        // The flag starts at 1 so that an untagged section, which stores none, reads an index for
        // every position.
        uint8_t flag = 1, index;
        if (tagged && (!in->take(&flag, 1) || flag > 1)) return false;
        p->index[j] = -1;
        if (flag == 1) {
            if (!in->take(&index, 1)) return false;
            p->index[j] = index;
        }
    }
    uint8_t m;
    if (!in->take(&m, 1) || m > kMaxEntities) return false;
    p->m = m;
    if (tagged) {
        uint32_t tag, size;
        if (!in->take(&tag, 4) || !in->take(&size, 4) || tag != kFrameSectionTag ||
            size != static_cast<uint32_t>(row.element_size))
            return false;
    }
    // Indexes can be checked only now, as the count m comes after them. A missing value, -1,
    // passes.
    for (int32_t j = 0; j < n; ++j)
        if (p->index[j] >= m) return false;
    // Worked out in 64 bits and compared with what is left before the cursor moves over the
    // values.
    const int64_t bytes = static_cast<int64_t>(m) * row.element_size;
    if (bytes > in->left()) return false;
    p->values = in->data + in->position;
    in->position += static_cast<int32_t>(bytes);
    return true;
}

void apply_palette(const FrameSectionRow& row, const ReadPalette& p, ComponentTable* table, const EntityList& list) {
    const int32_t n = list.size();
    // If the list differs in length from the stored one, only the positions both have are applied.
    for (int32_t j = 0; j < n && j < p.n; ++j) {
        uint8_t* element = element_of(table, list.entities[j]);
        // Where the frame has no value, the element keeps what it holds.
        if (!element || p.index[j] < 0) continue;
        const uint8_t* value = p.values + static_cast<size_t>(p.index[j]) * row.element_size;
        if (row.assign)
            row.assign(element, value);
        else
            std::memcpy(element, value, static_cast<size_t>(row.element_size));
    }
}

void blend_palette(const ReadPalette& p, ComponentTable* table, const EntityList& list, float t) {
    StoredChoice a;
    std::unique_ptr<Component5872> out(new Component5872);
    Component5872::init(out.get());
    const int32_t n = list.size();
    for (int32_t j = 0; j < n && j < p.n; ++j) {
        auto* element = reinterpret_cast<Component5872*>(element_of(table, list.entities[j]));
        if (!element || p.index[j] < 0) continue;
        Component5872* value = a.from(p.values + static_cast<size_t>(p.index[j]) * sizeof(Component5872));
        // The element already holds frame B's value, applied just before by read_frames, and value
        // is frame A's. The result goes to a separate record because the element is itself an
        // input.
        Component5872::blend(out.get(), element, value, t);
        Component5872::copy(element, *out);
    }
    Component5872::release(out.get());
}

bool read_pose_pairs(WorldFrameCursor* in, ComponentTable* targets, const EntityList& list, bool apply) {
    uint8_t n;
    if (!in->take(&n, 1) || n > kMaxEntities || static_cast<int64_t>(n) * 128 > in->left()) return false;
    const uint8_t* entries = in->data + in->position;
    // The cursor passes the entries even when they are not applied; otherwise the next section
    // would be read from the wrong place.
    in->position += n * 128;
    if (!apply) return true;
    for (int32_t j = 0; j < list.size() && j < n; ++j) {
        auto* t = reinterpret_cast<PoseTargets*>(element_of(targets, list.entities[j]));
        if (!t) continue;
        for (int32_t k = 0; k < 2; ++k) {
            const uint8_t* group = entries + 128 * j + 64 * k;
            PoseTarget& target = t->targets[k];
            target.replayed_active = group[16];
            // A position is taken over only with the flag at 1; otherwise the earlier replayed
            // position stays, while flag and vectors are replaced in both cases.
            if (group[16] == 1) std::memcpy(target.replayed_position, group, 16);
            std::memcpy(target.replayed_vectors[0], group + 32, 16);
            std::memcpy(target.replayed_vectors[1], group + 48, 16);
        }
    }
    return true;
}

// A raw block: the stored block's own size decides how far the cursor moves; it is copied only
// when it fits the world's block.
bool read_raw(WorldFrameCursor* in, const FrameSectionRow& row, uint8_t* block) {
    const uint8_t* stored = in->data + in->position;
    const int32_t size = row.own_size ? row.own_size(stored, in->left()) : row.element_size;
    if (size < 0 || size > in->left()) return false;
    in->position += size;
    // A stored block too large for the world's block is passed over without failing the frame, as
    // the cursor has already moved on.
    if (size <= raw_size(row, block)) std::memcpy(block, stored, static_cast<size_t>(size));
    return true;
}

bool slots_set(void* const* slots, bool writer) {
    for (const FrameSectionRow& row : kRows) {
        void* slot = slots[(writer ? row.writer_slot : row.reader_slot) - 1];
        if (!slot) return false;
        // writer_slot counts from 1, so used as an index it names the slot after it, the pose
        // links.
        if (writer && row.kind == FrameSectionKind::kPosePairs && !slots[row.writer_slot]) return false;
        // A table of other elements than the section's would be read or written past its own.
        const bool table = row.kind == FrameSectionKind::kPalette || row.kind == FrameSectionKind::kIndex4;
        if (table && static_cast<const ComponentTable*>(slot)->stride != row.element_size) return false;
    }
    return true;
}

}  // namespace

bool WorldFrameCursor::take(void* out, int32_t n) {
    // Comparing n with the room left avoids adding to position, which could overflow. On failure
    // neither the cursor nor out is changed.
    if (!data || n < 0 || position < 0 || n > end - position) return false;
    std::memcpy(out, data + position, static_cast<size_t>(n));
    position += n;
    return true;
}

const FrameSectionRow* frame_section_rows() { return kRows; }

bool WorldFrameWriter::check() const { return slots_set(slots, true); }
bool WorldFrameReader::check() const { return slots_set(slots, false); }

bool WorldFrameWriter::write_frame(ByteBuffer* buffer, void*, const EntityList* const* list_cell) {
    if (!buffer || !list_cell || !*list_cell || !check()) return false;
    const EntityList& list = **list_cell;
    const uint32_t start = buffer->size;
    FrameOut out{buffer};
    for (const FrameSectionRow& row : kRows) {
        switch (row.kind) {
        case FrameSectionKind::kPalette:
            write_palette(out, row, table_slot(slots, row.writer_slot), list);
            break;
        case FrameSectionKind::kIndex4:
            write_index4(out, table_slot(slots, row.writer_slot), list);
            break;
        case FrameSectionKind::kPosePairs:
            write_pose_pairs(out, table_slot(slots, row.writer_slot), table_slot(slots, row.writer_slot + 1), list);
            break;
        case FrameSectionKind::kRaw: {
            const auto* block = static_cast<const uint8_t*>(slots[row.writer_slot - 1]);
            const int32_t size = raw_size(row, block);
            if (size < 0)
                out.ok = false;  // a block whose header does not describe it
            else
                out.put(block, static_cast<uint32_t>(size));
            break;
        }
        }
        if (!out.ok) break;
    }
    // Drops the sections written before the failure, so the buffer never ends in part of a frame;
    // capacity gained on the way is kept.
    if (!out.ok) buffer->size = start;
    return out.ok;
}

bool WorldFrameReader::read_frames(WorldFrameCursor* b, void*, WorldFrameCursor* a, float t, const EntityList* const* list_cell) {
    if (!a || !b || !list_cell || !*list_cell || !check()) return false;
    const EntityList& list = **list_cell;
    for (int32_t r = 0; r < kFrameSectionCount; ++r) {
        const FrameSectionRow& row = kRows[r];
        void* slot = slots[row.reader_slot - 1];
        auto* table = static_cast<ComponentTable*>(slot);
        switch (row.kind) {
        case FrameSectionKind::kPalette:
        case FrameSectionKind::kIndex4: {
            const bool tagged = row.kind == FrameSectionKind::kPalette;
            ReadPalette pa, pb;
            if (r == kOptionChoiceRow) {
                // The order is turned round here: B has to be in the elements before A is blended
                // with it. Each frame has its own cursor, so reading B first does not disturb A.
                if (!read_palette(b, row, &pb, tagged)) return false;
                apply_palette(row, pb, table, list);
                if (!read_palette(a, row, &pa, tagged)) return false;
                blend_palette(pa, table, list, t);
                break;
            }
            // B is written over A, so an entity with a value in both ends with B's, and one with a
            // value only in A keeps A's.
            if (!read_palette(a, row, &pa, tagged)) return false;
            apply_palette(row, pa, table, list);
            if (!read_palette(b, row, &pb, tagged)) return false;
            apply_palette(row, pb, table, list);
            break;
        }
        case FrameSectionKind::kPosePairs:
            if (!read_pose_pairs(a, table, list, true)) return false;
            // B's section is read for any t, to move its cursor, but applied only at exactly 1.
            if (!read_pose_pairs(b, table, list, t == 1.0f)) return false;
            break;
        case FrameSectionKind::kRaw:
            if (!read_raw(a, row, static_cast<uint8_t*>(slot)) || !read_raw(b, row, static_cast<uint8_t*>(slot))) return false;
            break;
        }
    }
    (void)kPosePairRow;
    return true;
}
