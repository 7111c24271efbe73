// Saved controllers: a blob read into the type-56 controller, under its own layout or the older
// one whose base part and dual lists lie in fields of their own. Whatever is read stays inside
// the saved bounds, and a controller read from the bytes saves and reads back to the same values.
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/data/tags/variant56.h"
#include "records/layouts/schema_blob.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the held bytes into a vector so that two arrays compare by content and not by pointer. A
// count of 0 gives an empty vector without using the data pointer.
Bytes bytes_of(const DynArray<1>& a) {
    return a.count ? Bytes(static_cast<const uint8_t*>(a.data), static_cast<const uint8_t*>(a.data) + a.count) : Bytes{};
}
void put(DynArray<1>& a, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) a.push(b);
}

// Runs one save from start to end: declare registers the layouts in a fresh database, the table of
// layouts goes out first, then write adds the record. The order matters because the sizes and the
// table come from the layouts that declare has registered. The result is empty when the buffer
// can't be reserved.
template <class Declare, class Write>
Bytes save(Declare declare, Write write) {
    RecordDatabase db;
    db.init();
    declare(db);
    ByteBuffer out;
    out.init();
    Bytes bytes;
    if (out.reserve(db.serialized_size() + db.largest_layout_size())) {
        // The value returned for the table is handed to write, which needs it to tie the record to
        // its layouts.
        const uint32_t table = db.write_table(out, 0);
        write(db, out, table);
        // The bytes are copied out before the release below, which ends the buffer's hold on them.
        bytes.assign(out.data, out.data + out.size);
    }
    out.release();
    db.destroy();
    return bytes;
}

// Reads a controller in place. The blob only points into bytes, so the vector has to outlive the
// read. Without a readable table v keeps the values it came with, so a rejected input leaves a
// freshly constructed controller that still goes through the checks and the second save.
void read_into(Variant56& v, const Bytes& bytes) {
    RecordDatabase db;
    db.init();
    const RecordBlob blob{bytes.data(), static_cast<uint32_t>(bytes.size())};
    RecordTableStatus status{};
    const uint32_t table = db.read_table(blob, 0, &status);
    // Both tests are needed before the record is read: a table value of 0 means there is none, and
    // the status has to be Ok as well.
    if (table != 0 && status == RecordTableStatus::Ok) v.read(db, blob, table);
    db.destroy();
}

// Tests the counts from both sides, since they are signed and a negative one would pass a test of
// the upper bound alone.
void check(const Variant56& v) {
    fuzz::expect(v.core.buffer.count >= 0 && v.core.buffer.count <= Variant56Core::kSavedBytes, "core buffer past its bound");
    for (const DualList192& l : v.lists) {
        fuzz::expect(l.first.count >= 0 && l.first.count <= DualList192::kSavedBytes, "first list past its bound");
        fuzz::expect(l.second.count >= 0 && l.second.count <= DualList192::kSavedBytes, "second list past its bound");
    }
}

}  // namespace

// Reads the input, checks the bounds, saves the result and reads it into a second controller. The
// bounds come first because the save and the comparisons walk the same counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    Variant56 v;
    read_into(v, Bytes(data, data + size));
    check(v);
    // The save uses the controller's own layout whichever one the input had, so an input in the
    // older layout is also converted here.
    const Bytes again = save([&](RecordDatabase& db) { v.declare_layout(db); },
                             [&](RecordDatabase& db, ByteBuffer& out, uint32_t at) { v.write(db, out, at); });
    Variant56 back;
    read_into(back, again);
    fuzz::expect(back.core.word == v.core.word && back.level == v.level, "core fields differ after a save");
    fuzz::expect(bytes_of(back.core.buffer) == bytes_of(v.core.buffer), "core buffer differs after a save");
    for (int k = 0; k < 5; ++k)
        fuzz::expect(bytes_of(back.lists[k].first) == bytes_of(v.lists[k].first) &&
                         bytes_of(back.lists[k].second) == bytes_of(v.lists[k].second),
                     "a dual list differs after a save");
    return 0;
}

// Seeds: a controller under its own layout and under the older one.
std::vector<FuzzSeed> fuzz_seeds() {
    // Each list gets different bytes, so lists that were swapped or read twice would show. For k =
    // 4 the first list holds 4 and the second holds 5 and 6.
    Variant56 v;
    v.core.word = 9;
    put(v.core.buffer, {1, 2, 3});
    v.level = 14;
    for (uint8_t k = 0; k < 5; ++k) {
        put(v.lists[k].first, {k});
        put(v.lists[k].second, {static_cast<uint8_t>(k + 1), static_cast<uint8_t>(k + 2)});
    }
    std::vector<FuzzSeed> seeds;
    seeds.push_back({"own_layout.bin", save([&](RecordDatabase& db) { v.declare_layout(db); },
                                            [&](RecordDatabase& db, ByteBuffer& out, uint32_t at) { v.write(db, out, at); })});
    // Builds the field and layout names of list k. The buffers are taken as references to arrays
    // so that sizeof gives 16 and 80 and not the size of a pointer; snprintf cuts a longer name to
    // fit. Declaring and writing both call this, so their names agree.
    auto list_names = [](int k, char (&field)[16], char (&layout)[80]) {
        std::snprintf(field, sizeof field, Variant56::kListFieldFormat, k);
        std::snprintf(layout, sizeof layout, Variant56::kListLayoutFormat, Variant56::kOlderLayoutName, k);
    };
    seeds.push_back({"older_layout.bin",
                     save(
                         [&](RecordDatabase& db) {
                             bool existed = false;
                             RecordLayout* l = db.find_or_create_layout(NameArg(Variant56::kOlderLayoutName), &existed);
                             // While declaring there is no object or output yet, so those places
                             // are null; the write step below fills them with v and out.
                             SchemaContext ctx{l, &db, nullptr, nullptr, nullptr, 0, 0};
                             SchemaBlob::declare_nested(ctx, NameArg(Variant56::kBaseField), "ControllerPart",
                                                        CalendarControllerBase::declare_part);
                             for (int k = 0; k < 5; ++k) {
                                 char field[16], layout[80];
                                 list_names(k, field, layout);
                                 SchemaBlob::declare_nested(ctx, NameArg(field), layout, DualList192::declare);
                             }
                         },
                         [&](RecordDatabase& db, ByteBuffer& out, uint32_t at) {
                             // Finds the layout by name, which works only because save has already
                             // run the declare step on this same database.
                             SchemaContext ctx{db.find_layout(NameArg(Variant56::kOlderLayoutName)), &db, &v, &out,
                                               nullptr, at, 0};
                             SchemaBlob::write_nested(ctx, NameArg(Variant56::kBaseField), "ControllerPart",
                                                      CalendarControllerBase::write_part, &v, 0, 1);
                             for (int k = 0; k < 5; ++k) {
                                 char field[16], layout[80];
                                 list_names(k, field, layout);
                                 // Each list is written from its own element of v.lists, under the
                                 // names it was declared with.
                                 SchemaBlob::write_nested(ctx, NameArg(field), layout, DualList192::write, &v.lists[k],
                                                          sizeof(DualList192), 1);
                             }
                         })});
    return seeds;
}
