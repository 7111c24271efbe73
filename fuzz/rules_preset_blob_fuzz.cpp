// Rules preset and entry record blobs: the bytes are loaded as a saved rules preset and as a
// record holding one entry record. The preset's lists stay within their capacities and its texts
// keep their terminators, an entry's blobs hold at most 1,050 bytes; what a blob yields is saved
// again and read back to the same fields.
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/bindings/entry_record.h"
#include "game/bindings/rules_preset.h"

namespace {

// The three callbacks below share this name: the field is declared under it and found again by it.
constexpr const char* kEntryMember = "entry";
// Wraps an entry record as the single member of an outer record. The object behind the void
// pointer is the EntryRecord itself, with no owner struct around it, so save and load with this
// type must be given an EntryRecord.
const SchemaRecordType kEntryOwner{
    "EntryOwner",
    [](SchemaContext& c) {
        RecordField::add_nested(*c.layout, *c.db, kEntryMember, *EntryRecord::declare_schema(*c.db), 1);
    },
    [](SchemaContext& c) {
        // The member's position is the outer base plus the field's offset: base 16 and offset 4
        // would write at 20. The lookup is used without a null test, so it relies on the declaring
        // callback having added the field.
        EntryRecord::write_schema(*static_cast<const EntryRecord*>(c.object), *c.db, *c.buffer,
                                  c.base + c.layout->find_field(kEntryMember)->offset);
    },
    [](SchemaContext& c) {
        // Reading tolerates a missing layout or a layout without the member. The record then keeps
        // the state it had before the load.
        if (!c.layout) return;
        const RecordField* f = c.layout->find_field(kEntryMember);
        if (f) EntryRecord::read_schema(*static_cast<EntryRecord*>(c.object), *c.db, *c.blob, c.base + f->offset);
    }};

// The bytes are copied into the vector before the buffer is released, so the result owns its
// memory.
std::vector<uint8_t> save(const SchemaRecordType& type, const void* object) {
    ByteBuffer out;
    out.init();
    fuzz::expect(SchemaBlob::save(type, object, out), "saving a loaded record failed");
    std::vector<uint8_t> bytes(out.data, out.data + out.size);
    out.release();
    return bytes;
}

// Must hold for whatever the load made of the bytes, as its status is not looked at. The
// terminator of match_uid also bounds the strcmp in the later comparison.
void check_preset(const RulesPreset& p) {
    fuzz::expect(p.entries.count >= 0 && p.entries.count <= CountedArray3080::kStorage, "entries past five");
    fuzz::expect(p.rules.codes.count >= 0 && p.rules.codes.count <= p.rules.codes.capacity, "codes past capacity");
    fuzz::expect(p.match_uid[32] == 0 && p.text_g1[31] == 0 && p.text_g2[31] == 0, "a text lost its terminator");
}

void check_entry(const EntryRecord& e) {
    for (const PropertyBlob* b : {&e.main_values, &e.more_values})
        fuzz::expect(b->byte_count >= 0 && b->byte_count <= PropertyBlob::kCapacity, "blob bytes past 1,050");
    fuzz::expect(e.header.label_a[19] == 0 && e.header.label_b[19] == 0, "a label lost its terminator");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    // The blob's size is 32 bits wide; a longer input would be cut by the cast, 4 GiB plus one
    // byte becoming a size of 1.
    if (size > UINT32_MAX) return 0;
    const RecordBlob blob{data, static_cast<uint32_t>(size)};

    auto preset = std::make_unique<RulesPreset>();
    SchemaBlob::load(rules_preset_schema::kType, preset.get(), blob);
    check_preset(*preset);
    const std::vector<uint8_t> again = save(rules_preset_schema::kType, preset.get());
    auto second = std::make_unique<RulesPreset>();
    SchemaBlob::load(rules_preset_schema::kType, second.get(), RecordBlob{again.data(), uint32_t(again.size())});
    fuzz::expect(second->entries.count == preset->entries.count && second->code == preset->code &&
                     second->id_1 == preset->id_1 && std::strcmp(second->match_uid, preset->match_uid) == 0 &&
                     second->rules.equals(preset->rules),
                 "the preset changed on the second read");

    auto entry = std::make_unique<EntryRecord>();
    // Both entry records are reset before loading, so fields the blob does not supply start out
    // equal in the two.
    entry->reset();
    SchemaBlob::load(kEntryOwner, entry.get(), blob);
    check_entry(*entry);
    const std::vector<uint8_t> entry_again = save(kEntryOwner, entry.get());
    auto entry2 = std::make_unique<EntryRecord>();
    entry2->reset();
    SchemaBlob::load(kEntryOwner, entry2.get(), RecordBlob{entry_again.data(), uint32_t(entry_again.size())});
    // The order matters: equal byte counts come first, and check_entry has bounded the count, so
    // memcmp stays inside both arrays. The header is compared only up to pad1; bytes from there on
    // may differ.
    fuzz::expect(entry2->main_values.byte_count == entry->main_values.byte_count &&
                     std::memcmp(entry2->main_values.data, entry->main_values.data,
                                 size_t(entry->main_values.byte_count)) == 0 &&
                     std::memcmp(&entry2->header, &entry->header, offsetof(EntryHeader, pad1)) == 0,
                 "the entry changed on the second read");
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    auto p = std::make_unique<RulesPreset>();
    p->entries.count = 2;
    p->pref_a1 = 5;
    std::vector<uint8_t> bytes = save(rules_preset_schema::kType, p.get());
    seeds.push_back({"preset.blob", bytes});
    // Keeps the first two thirds, so 900 bytes become 600. The whole preset was already copied
    // into the seeds and is not affected.
    bytes.resize(bytes.size() * 2 / 3);
    seeds.push_back({"preset_cut.blob", bytes});
    auto e = std::make_unique<EntryRecord>();
    e->reset();
    e->main_values.set_value("derived_a", 0.5f);
    std::strcpy(e->header.label_a, "label");
    seeds.push_back({"entry.blob", save(kEntryOwner, e.get())});
    return seeds;
}
