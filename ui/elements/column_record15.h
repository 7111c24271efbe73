#pragma once
// The row record of the tile lists: fifteen cell texts and fifteen second texts by column id,
// fifteen cell values, the catalogue entry the row shows, two pictures, two texts, two numbers
// and two integers from documents, a group code (54 by default), a mark and a lock flag.
// A copy takes its own reference on every name and on both pictures; a move hands them over;
// destruction releases them. The layout is fixed: the entry pointer lies where older callers
// read "a 32-bit header followed by the name's characters", which is how a catalogue entry
// starts.
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"

struct GraphSlot;
class NamedResourceHandle;

struct ColumnRecord15 {
    static constexpr int32_t kCells = 15;
    static constexpr uint8_t kDefaultCode = 54;

    NameHandle* cell_text[kCells];
    NameHandle* cell_text_b[kCells];
    int32_t cell_value[kCells] = {};
    const GraphSlot* entry = nullptr;       // not owned; null for a row of a group code only
    NamedResourceHandle* image = nullptr;   // owned reference
    NameHandle* name_a;
    NameHandle* name_b;
    float stars_a = 0.0f;
    float number_c = 0.0f;
    int32_t number_a = 0;
    int32_t number_b = 0;
    uint8_t code = kDefaultCode;
    NamedResourceHandle* picture = nullptr;  // owned reference
    uint8_t mark = 0;
    bool locked = false;

    ColumnRecord15();
    ColumnRecord15(const ColumnRecord15& other);
    ColumnRecord15(ColumnRecord15&& other) noexcept;
    ColumnRecord15& operator=(const ColumnRecord15& other);
    ColumnRecord15& operator=(ColumnRecord15&& other) noexcept;
    ~ColumnRecord15();

    // Releases both pictures (through their services) and forgets them.
    void release_pictures();
    // The id of the row's entry, or -1 without one.
    int32_t entry_id() const;
    // Replaces cell text `id` (0-14; other ids change nothing), taking a reference.
    void set_cell_text(int32_t id, NameHandle* text);

private:
    void copy_fields(const ColumnRecord15& o);
    void take_fields(ColumnRecord15& o) noexcept;
    void release_all();
};
static_assert(offsetof(ColumnRecord15, cell_text_b) == 120 && offsetof(ColumnRecord15, cell_value) == 240 &&
              offsetof(ColumnRecord15, entry) == 304 && offsetof(ColumnRecord15, image) == 312 &&
              offsetof(ColumnRecord15, name_a) == 320 && offsetof(ColumnRecord15, stars_a) == 336 &&
              offsetof(ColumnRecord15, number_b) == 348 && offsetof(ColumnRecord15, code) == 352 &&
              offsetof(ColumnRecord15, picture) == 360 && offsetof(ColumnRecord15, mark) == 368 &&
              offsetof(ColumnRecord15, locked) == 369 && sizeof(ColumnRecord15) == 376);

// Pushes a copy of a row as a ColumnRecord15 value; takes a row argument (a script error names
// the class when the value is not one).
int column_record15_push(lua_State* L, const ColumnRecord15& row);
const ColumnRecord15& column_record15_arg(lua_State* L, int arg);

extern LuaBoundClass g_column_record15_class;
