#include "game/data/tags/byte_sheet.h"

#include <cstring>

#include "game/data/tags/chunk_reader.h"

void ByteGrid::copy_row(int32_t index, const ByteRow39& source) {
    if (&rows[index] == &source) return;
    std::memmove(&rows[index], &source, sizeof source);
}

void ByteSheet::load(const NameHashMap* devices) {
    DataFile file(devices, kDataMount, kByteSheetPath);
    if (!file.opened()) return;
    ChunkReader& r = file.reader();
    r.read_value<uint32_t>();
    auto read_row = [&](ByteRow39& row, int32_t columns) {
        uint8_t raw[39];
        r.read(raw, columns);
        if (!r.damaged()) std::memcpy(row.bytes, raw, static_cast<size_t>(columns));
    };
    for (ByteGrid* g : {&grid_1, &grid_2})
        for (ByteRow39& row : g->rows) read_row(row, 39);
    for (ByteRow39& row : grid_3.rows) read_row(row, kByteSheetGrid3Columns);
    file.finish();
}
