// Saving and loading a schema blob of a record with 200 scalar fields and 4 nested arrays of 32
// records, against a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "records/layouts/record_reader.h"
#include "records/layouts/schema_blob.h"

namespace {

// Four 4-byte, two 2-byte and two 1-byte members make 22 bytes, padded to 24, which is the stride
// passed as sizeof(Elem). write_elem and read_elem step from a to d by pointer, so these four must
// stay adjacent, of one type and in this order.
struct Elem {
    uint32_t a, b, c, d;
    uint16_t e, f;
    uint8_t g, h;
};

// The scalar counts add up to 100 + 50 + 30 + 20 = 200. They size the arrays in Big as well as the
// name lists, which keeps the two in step.
constexpr int kWords = 100, kHalves = 50, kBytes = 30, kFlags = 20, kArrays = 4, kElems = 32;

// words starts at 0, halves at 400, bytes at 500 and flags at 530. The flags end at 550 and two
// bytes of padding bring arrays to 552; with 4 * 32 * 24 = 3072 bytes of elements the record takes
// 3624.
struct Big {
    uint32_t words[kWords];
    uint16_t halves[kHalves];
    uint8_t bytes[kBytes];
    uint8_t flags[kFlags];
    Elem arrays[kArrays][kElems];
};

struct Names {
    std::vector<std::string> words, halves, bytes, flags, arrays;
    // Each name is formatted into buf, then the comma expression yields buf and push_back makes a
    // string of its own from it, so buf can be reused at once. The words run from w000 to w099,
    // the arrays from arr0 to arr3.
    Names() {
        char buf[16];
        for (int i = 0; i < kWords; ++i) words.push_back((std::snprintf(buf, sizeof buf, "w%03d", i), buf));
        for (int i = 0; i < kHalves; ++i) halves.push_back((std::snprintf(buf, sizeof buf, "h%03d", i), buf));
        for (int i = 0; i < kBytes; ++i) bytes.push_back((std::snprintf(buf, sizeof buf, "b%03d", i), buf));
        for (int i = 0; i < kFlags; ++i) flags.push_back((std::snprintf(buf, sizeof buf, "f%03d", i), buf));
        for (int i = 0; i < kArrays; ++i) arrays.push_back((std::snprintf(buf, sizeof buf, "arr%d", i), buf));
    }
};
const Names& names() {
    // Built on the first call and const from then on, so c_str() pointers taken from it stay
    // valid.
    static const Names n;
    return n;
}

const char* const kElemFields[8] = {"a", "b", "c", "d", "e", "f", "g", "h"};

void declare_elem(SchemaContext& c) {
    for (int i = 0; i < 4; ++i) RecordField::add_by_type_name_b(*c.layout, *c.db, kElemFields[i], 1);
    RecordField::add_u16(*c.layout, *c.db, "e", 1);
    RecordField::add_u16(*c.layout, *c.db, "f", 1);
    RecordField::add_u8(*c.layout, *c.db, "g", 1);
    RecordField::add_u8(*c.layout, *c.db, "h", 1);
}
// The changed element: "c" widened to 8 bytes, a field added, declared in another order.
void declare_elem_changed(SchemaContext& c) {
    RecordField::add_u8(*c.layout, *c.db, "h", 1);
    RecordField::add_u8(*c.layout, *c.db, "g", 1);
    RecordField::add_by_type_name_b(*c.layout, *c.db, "new", 1);
    RecordField::add_builtin(*c.layout, *c.db, "c", BuiltinLayout::Uint64, 1);
    // Entry 2 of kElemFields, "c", is left out here because it has just been declared as 8 bytes.
    for (int i : {3, 1, 0}) RecordField::add_by_type_name_b(*c.layout, *c.db, kElemFields[i], 1);
    RecordField::add_u16(*c.layout, *c.db, "f", 1);
    RecordField::add_u16(*c.layout, *c.db, "e", 1);
}
// Fields are addressed by name, not by position, so this one function serves both declarations of
// the element whatever their order.
void write_elem(SchemaContext& c) {
    const Elem* e = static_cast<const Elem*>(c.object);
    const uint32_t* w = &e->a;
    for (int i = 0; i < 4; ++i) RecordField::write_u32_array(*c.layout, *c.db, *c.buffer, c.base, w + i, kElemFields[i], 1);
    RecordField::write_u16_array(*c.layout, *c.db, *c.buffer, c.base, &e->e, "e", 1);
    RecordField::write_u16_array(*c.layout, *c.db, *c.buffer, c.base, &e->f, "f", 1);
    RecordField::write_bytes(*c.layout, *c.db, *c.buffer, c.base, &e->g, "g", 1);
    RecordField::write_bytes(*c.layout, *c.db, *c.buffer, c.base, &e->h, "h", 1);
}
void read_elem(SchemaContext& c) {
    Elem* e = static_cast<Elem*>(c.object);
    uint32_t* w = &e->a;
    for (int i = 0; i < 4; ++i) RecordField::read_u32_array(*c.layout, *c.db, *c.blob, c.base, w + i, kElemFields[i], 1);
    RecordField::read_u16(*c.layout, *c.db, *c.blob, c.base, &e->e, "e", e->e);
    RecordField::read_u16(*c.layout, *c.db, *c.blob, c.base, &e->f, "f", e->f);
    RecordField::read_u8(*c.layout, *c.db, *c.blob, c.base, &e->g, "g");
    RecordField::read_u8(*c.layout, *c.db, *c.blob, c.base, &e->h, "h");
}

void declare_big(SchemaContext& c) {
    const Names& n = names();
    for (auto& s : n.words) RecordField::add_by_type_name_b(*c.layout, *c.db, s.c_str(), 1);
    for (auto& s : n.halves) RecordField::add_u16(*c.layout, *c.db, s.c_str(), 1);
    for (auto& s : n.bytes) RecordField::add_u8(*c.layout, *c.db, s.c_str(), 1);
    for (auto& s : n.flags) RecordField::add_bool(*c.layout, *c.db, s.c_str(), 1);
    for (auto& s : n.arrays) SchemaBlob::declare_nested(c, s.c_str(), "Elem", declare_elem, kElems);
}
// The changed record: the halves widened to 4 bytes, one field added, the groups reordered.
void declare_big_changed(SchemaContext& c) {
    const Names& n = names();
    for (auto& s : n.arrays) SchemaBlob::declare_nested(c, s.c_str(), "Elem", declare_elem_changed, kElems);
    for (auto& s : n.flags) RecordField::add_bool(*c.layout, *c.db, s.c_str(), 1);
    // No member of Big goes with this name. Neither read_big nor the plans ask for it, so a load
    // has to get past a field nobody wants.
    RecordField::add_by_type_name_b(*c.layout, *c.db, "added", 1);
    for (auto& s : n.halves) RecordField::add_by_type_name_b(*c.layout, *c.db, s.c_str(), 1);
    for (auto& s : n.bytes) RecordField::add_u8(*c.layout, *c.db, s.c_str(), 1);
    for (auto& s : n.words) RecordField::add_by_type_name_b(*c.layout, *c.db, s.c_str(), 1);
}
void write_big(SchemaContext& c) {
    const Big* b = static_cast<const Big*>(c.object);
    const Names& n = names();
    for (int i = 0; i < kWords; ++i)
        RecordField::write_u32_array(*c.layout, *c.db, *c.buffer, c.base, &b->words[i], n.words[i].c_str(), 1);
    for (int i = 0; i < kHalves; ++i) {
        // Both record types share this function, and a half is 2 bytes wide in one and 4 in the
        // other, so the width is looked up for each field. Every half name must be declared in the
        // layout, because f is dereferenced straight away.
        const RecordField* f = c.layout->find_field(n.halves[i].c_str());
        if (record_field_width(*c.db, *f) == 2) {
            RecordField::write_u16_array(*c.layout, *c.db, *c.buffer, c.base, &b->halves[i], n.halves[i].c_str(), 1);
        } else {
            // The value is widened in a local first because write_u32_array takes 4-byte values
            // and the member has only 2 bytes. Pointing it at halves[0] = 300 would take in
            // halves[1] = 301 too and give 300 + 301 * 65536 = 19726636 on a little-endian
            // machine.
            const uint32_t wide = b->halves[i];
            RecordField::write_u32_array(*c.layout, *c.db, *c.buffer, c.base, &wide, n.halves[i].c_str(), 1);
        }
    }
    for (int i = 0; i < kBytes; ++i)
        RecordField::write_bytes(*c.layout, *c.db, *c.buffer, c.base, &b->bytes[i], n.bytes[i].c_str(), 1);
    for (int i = 0; i < kFlags; ++i)
        RecordField::write_bytes(*c.layout, *c.db, *c.buffer, c.base, &b->flags[i], n.flags[i].c_str(), 1);
    for (int i = 0; i < kArrays; ++i)
        SchemaBlob::write_nested(c, n.arrays[i].c_str(), "Elem", write_elem, const_cast<Elem*>(b->arrays[i]),
                                 sizeof(Elem), kElems);
}
void read_big(SchemaContext& c) {
    // Without a layout there is no field to look up, so the record keeps what it held.
    if (!c.layout) return;
    Big* b = static_cast<Big*>(c.object);
    const Names& n = names();
    for (int i = 0; i < kWords; ++i)
        RecordField::read_u32_array(*c.layout, *c.db, *c.blob, c.base, &b->words[i], n.words[i].c_str(), 1);
    // The 16-bit read is also used on blobs of the changed type, where the field is 4 bytes: the
    // member's type picks the call, not the stored type.
    for (int i = 0; i < kHalves; ++i)
        RecordField::read_u16(*c.layout, *c.db, *c.blob, c.base, &b->halves[i], n.halves[i].c_str(), b->halves[i]);
    for (int i = 0; i < kBytes; ++i) RecordField::read_u8(*c.layout, *c.db, *c.blob, c.base, &b->bytes[i], n.bytes[i].c_str());
    for (int i = 0; i < kFlags; ++i) RecordField::read_bool(*c.layout, *c.db, *c.blob, c.base, &b->flags[i], n.flags[i].c_str());
    for (int i = 0; i < kArrays; ++i)
        SchemaBlob::read_nested(c, n.arrays[i].c_str(), "Elem", read_elem, b->arrays[i], sizeof(Elem), kElems);
}

const SchemaRecordType kBig{"Big", declare_big, write_big, read_big};
// Same name and same write and read functions as kBig; only the declaration differs. Its blobs are
// loaded with kBig, which is how the benchmarks make a reader meet a layout it did not declare.
const SchemaRecordType kBigChanged{"Big", declare_big_changed, write_big, read_big};

// The planned reader's description of the same record.
struct Plans {
    std::vector<PlanField> big_fields;
    std::vector<PlanNested> big_nested;
    std::vector<PlanField> elem_fields;
    RecordPlanSpec elem{"Elem", {}};
    RecordPlanSpec big{"Big", {}};
    Plans() {
        const Names& n = names();
        for (int i = 0; i < 4; ++i)
            elem_fields.push_back(plan_field(kElemFields[i], uint32_t(offsetof(Elem, a) + 4 * i), PlanFieldTarget::U32));
        elem_fields.push_back(plan_field("e", offsetof(Elem, e), PlanFieldTarget::U16));
        elem_fields.push_back(plan_field("f", offsetof(Elem, f), PlanFieldTarget::U16));
        elem_fields.push_back(plan_field("g", offsetof(Elem, g), PlanFieldTarget::U8));
        elem_fields.push_back(plan_field("h", offsetof(Elem, h), PlanFieldTarget::U8));
        elem.fields = elem_fields;
        for (int i = 0; i < kWords; ++i)
            big_fields.push_back(plan_field(n.words[i].c_str(), uint32_t(offsetof(Big, words) + 4 * i), PlanFieldTarget::U32));
        for (int i = 0; i < kHalves; ++i)
            big_fields.push_back(plan_field(n.halves[i].c_str(), uint32_t(offsetof(Big, halves) + 2 * i), PlanFieldTarget::U16));
        for (int i = 0; i < kBytes; ++i)
            big_fields.push_back(plan_field(n.bytes[i].c_str(), uint32_t(offsetof(Big, bytes) + i), PlanFieldTarget::U8));
        for (int i = 0; i < kFlags; ++i)
            big_fields.push_back(plan_field(n.flags[i].c_str(), uint32_t(offsetof(Big, flags) + i), PlanFieldTarget::Bool));
        // Array i starts at 552 + 24 * 32 * i, so arr1 is at 1320 and arr3 at 2856.
        for (int i = 0; i < kArrays; ++i)
            big_nested.push_back(plan_nested(n.arrays[i].c_str(), &elem,
                                             uint32_t(offsetof(Big, arrays) + sizeof(Elem) * kElems * i), sizeof(Elem),
                                             kElems));
        big.fields = big_fields;
        big.nested = big_nested;
    }
};
const Plans& plans() {
    // The constructor calls names(), so the names are finished first and, as statics are destroyed
    // in reverse order, outlive the plans made from them.
    static const Plans p;
    return p;
}

Big sample() {
    Big b;
    std::memset(&b, 0, sizeof b);
    // The top byte is the index, 0x63 for word 99, so the product still fits in 32 bits. The
    // halves below start at 300, more than one byte can hold, so both of their bytes matter.
    for (int i = 0; i < kWords; ++i) b.words[i] = 0x01000000u * i + 7;
    for (int i = 0; i < kHalves; ++i) b.halves[i] = uint16_t(300 + i);
    for (int i = 0; i < kBytes; ++i) b.bytes[i] = uint8_t(i);
    for (int i = 0; i < kFlags; ++i) b.flags[i] = uint8_t(i & 1);
    for (int a = 0; a < kArrays; ++a)
        for (int e = 0; e < kElems; ++e) b.arrays[a][e] = {uint32_t(e), 2, 3, 4, 5, 6, 7, 8};
    return b;
}

std::vector<uint8_t> blob_of(const SchemaRecordType& type) {
    const Big b = sample();
    ByteBuffer out;
    SchemaBlob::save(type, &b, out);
    // The bytes are copied before release(), after which out.data is not to be used.
    std::vector<uint8_t> bytes(out.data, out.data + out.size);
    out.release();
    return bytes;
}

void BM_Memcpy(benchmark::State& state) {
    // Copies a whole kBig blob, not a bare Big, so its rate is over the same number of bytes as
    // the same-layout loads.
    const std::vector<uint8_t> src = blob_of(kBig);
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_Memcpy);

void BM_Save(benchmark::State& state) {
    const Big b = sample();
    uint32_t size = 0;
    for (auto _ : state) {
        // A new buffer each time keeps the cost of obtaining and releasing its memory in the
        // measurement.
        ByteBuffer out;
        SchemaBlob::save(kBig, &b, out);
        size = out.size;
        benchmark::DoNotOptimize(out.data);
        out.release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_Save);

// The reading type is kBig in both cases; only the type that wrote the blob varies.
void load_by_fields(benchmark::State& state, const SchemaRecordType& written) {
    const std::vector<uint8_t> bytes = blob_of(written);
    Big b;
    for (auto _ : state) {
        SchemaBlob::load(kBig, &b, {bytes.data(), uint32_t(bytes.size())});
        benchmark::DoNotOptimize(&b);
        benchmark::ClobberMemory();
    }
    // Counts blob bytes, and the two layouts give blobs of different size, so compare them by time
    // per iteration rather than by byte rate.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
void BM_LoadSameLayout_ByFieldName(benchmark::State& state) { load_by_fields(state, kBig); }
void BM_LoadChangedLayout_ByFieldName(benchmark::State& state) { load_by_fields(state, kBigChanged); }
BENCHMARK(BM_LoadSameLayout_ByFieldName);
BENCHMARK(BM_LoadChangedLayout_ByFieldName);

// A reader kept across loads: the steps are built once for a table and reused.
void load_planned(benchmark::State& state, const SchemaRecordType& written) {
    const std::vector<uint8_t> bytes = blob_of(written);
    // Fetched before the loop, so building the static plans is not timed.
    const Plans& p = plans();
    RecordReader reader;
    Big b;
    for (auto _ : state) {
        reader.load(p.big, &b, {bytes.data(), uint32_t(bytes.size())});
        benchmark::DoNotOptimize(&b);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
void BM_LoadSameLayout_Planned(benchmark::State& state) { load_planned(state, kBig); }
void BM_LoadChangedLayout_Planned(benchmark::State& state) { load_planned(state, kBigChanged); }
BENCHMARK(BM_LoadSameLayout_Planned);
BENCHMARK(BM_LoadChangedLayout_Planned);

// A fresh reader per load: the table is parsed and the steps built every time.
void BM_LoadChangedLayout_PlannedCold(benchmark::State& state) {
    const std::vector<uint8_t> bytes = blob_of(kBigChanged);
    // The plan description is still the shared one. Only the work kept inside the reader is
    // repeated, along with setting up and tearing down the reader itself.
    const Plans& p = plans();
    Big b;
    for (auto _ : state) {
        RecordReader reader;
        reader.load(p.big, &b, {bytes.data(), uint32_t(bytes.size())});
        benchmark::DoNotOptimize(&b);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_LoadChangedLayout_PlannedCold);

}  // namespace

BENCHMARK_MAIN();
