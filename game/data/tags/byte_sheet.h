#pragma once
// The byte sheet: three grids of 8 rows by 39 unsigned bytes, read from one data file. The cells
// have no meaning here; panels and scripts give them one.
#include <cstdint>

struct NameHashMap;

struct ByteRow39 {
    uint8_t bytes[39];
};
struct ByteGrid {
    ByteRow39 rows[8];

    // Copies the source row over row index (nothing when it is that very row).
    void copy_row(int32_t index, const ByteRow39& source);
};
struct ByteSheet {
    ByteGrid grid_1;
    ByteGrid grid_2;
    ByteGrid grid_3;

    // Reads the sheet file: a 4-byte head (ignored), grids 1 and 2 whole, then columns 1 to 18 of
    // each row of grid 3 (columns 19 to 39 keep their values). A missing file leaves the sheet as
    // it was; a file cut short leaves the cells past its end as they were.
    void load(const NameHashMap* devices);
};
static_assert(sizeof(ByteRow39) == 39 && sizeof(ByteGrid) == 312 && sizeof(ByteSheet) == 936);
static_assert(alignof(ByteSheet) == 1);

constexpr const char* kByteSheetPath = "tables/byte_sheet.bin";
// The name of the running engine's sheet among the data-table records (the interface's skill
// cards read their category gates from it).
constexpr const char* kSkillCategoryTableName = "SKCT";
constexpr int32_t kByteSheetGrid3Columns = 18;

// buffer[index] = *character (no bounds check; callers pass a valid index).
inline void buffer_put_char(uint8_t* buffer, int32_t index, const char* character) {
    buffer[index] = static_cast<uint8_t>(*character);
}
