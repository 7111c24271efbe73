// Choice tables, value tables and named rows: any bytes either fail the checks made when a table
// is opened or are read wholly inside the blob by every lookup, the candidate filter and the
// grid copies.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/bindings/choice_grid.h"
#include "game/bindings/choice_tables.h"
#include "tests/support/choice_blob_writer.h"

namespace {

// The context must be the address of a size_t, as the call in the candidate filter passes it.
// Taking the length reads the name up to its terminator.
void emit(void* context, const ChoiceCandidate& c) {
    *static_cast<size_t*>(context) += std::strlen(c.name);
}

// A null name is skipped; any other is read up to its terminator, so one that ran out of the blob
// would be caught here.
void walk_list(const ChoiceNameList& list) {
    for (int32_t i = 0; i < list.count; ++i)
        if (const char* n = list.name(i)) (void)std::strlen(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    BlobStore store;
    // The same bytes are stored once and opened below as all three table types, so one input
    // exercises each set of checks.
    if (!store.put("t", 1, data, size)) return 0;
    const char* error = nullptr;
    ChoiceTable table;
    ChoiceValueTable values;
    NamedRowTable rows;
    // validate runs only on a table that opened, and each result stands alone: a blob refused as
    // one type is still tried as the others.
    const bool table_ok = table.open(&store, "t", 1, &error) && table.validate();
    const bool values_ok = values.open(&store, "t", 1, &error) && values.validate();
    const bool rows_ok = rows.open(&store, "t", 1, &error) && rows.validate();
    const char* names[] = {"a", "b_rare", "c_special", "", "base"};
    if (table_ok) {
        for (const char* n : names) {
            // The index goes on unchecked, so kind, side and record must also cope with what
            // index_of returns for a name the table lacks.
            const int32_t e = table.index_of(n, std::strlen(n));
            table.kind(e);
            table.side(e);
            for (int32_t c : {0, 1, 36, 37})
                if (const ChoiceRecord* r = table.record(e, c)) (void)r->values[5];
        }
        for (int32_t i = 0; i < kChoiceColumns; ++i) {
            walk_list(table.list_at(i));
            // list_in takes the group first and the column second, while list_at takes the column
            // alone.
            for (int32_t g = 0; g < kChoiceGroups; ++g) walk_list(table.list_in(g, i));
        }
        // The filter reads both tables, so it runs only when the same blob passes as a choice
        // table and as a value table.
        if (values_ok) {
            ChoiceFilterInput in{};
            in.p = 0.8f, in.q = 0.5f, in.o = 0.9f, in.side = 'B', in.spread = 0.5f, in.mode = 2;
            in.range_k2[1] = in.range_k3[1] = in.range_other[1] = in.range_k4[1] = 1.0f;
            int32_t state = 1;
            size_t total = 0;
            // emit adds to total through the context pointer, so the sum runs on over the three
            // groups.
            for (int32_t g = 0; g < 3; ++g) choice_collect_candidates(table, values, table.list_in(g, 1), 1, in, state, emit, &total);
        }
    }
    if (values_ok)
        for (const char* n : names) {
            float v;
            values.value(values.index_of(n, std::strlen(n)), 36, &v);
        }
    if (rows_ok)
        for (const char* n : names)
            if (const float* r = rows.row(rows.index_of(n, std::strlen(n)))) (void)r[35];
    // The grid is built only if at least one table was accepted, and each copy is guarded by its
    // own table's result.
    if (table_ok || values_ok || rows_ok) {
        auto grid = std::make_unique<ChoiceGrid>();
        // The one choice table serves as both arguments.
        if (table_ok) grid->copy_choice_grids(table, table);
        if (values_ok) grid->copy_value_grid(values);
        if (rows_ok) grid->copy_named_rows(rows);
    }
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<choice_blob::ChoiceEntry> entries(2);
    entries[0].name = "a", entries[0].kind = 2;
    entries[1].name = "b_rare", entries[1].kind = 3, entries[1].side = 1;
    // Each pair is a list's index and its names, which match the entries above: list 283 holds
    // both, list 246 only "a".
    const std::string choice = choice_blob::choice_table(entries, {{246, {"a"}}, {282 + 1, {"a", "b_rare"}}});
    const std::string value = choice_blob::value_table({{"a", {1, 2}}, {"b_rare", {0.5f, 3}}});
    const std::string row = choice_blob::row_table({{"base", {1}}, {"a", {2}}});
    auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    // Each seed is valid as one table type, so between them they start the fuzzer off in all
    // three.
    return {{"choice.bin", bytes(choice)}, {"values.bin", bytes(value)}, {"rows.bin", bytes(row)}};
}
