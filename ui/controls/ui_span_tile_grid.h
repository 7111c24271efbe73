#pragma once
// The span tile grid: tiles on a regular grid of rows and columns, each covering a rectangle of
// cells, with a selected cell that moves by navigation (optionally wrapping), by the pointer, or
// when focus enters from a neighbouring grid. Tiles take their colours from the player's colour
// variant; scripts hear of every new tile through `on_new_tile`.
#include <cstdint>

#include "script/binding/dyn_array.h"
#include "script/binding/name_handle.h"
#include "ui/core/ui_node.h"

class PlayerService;
class UiSpanTileGrid;

// The lattice a grid's cells lie in: a tile's row and column are taken from -65536 to 65535 and its
// spans from -65536 to 65536, and a grid counts at most 65536 rows and columns (as the pointer finds
// cells), so no sum of them passes the int32 range and no walk over them passes the lattice.
constexpr int32_t kUiSpanGridLattice = 65536;

// One tile: not a node; the grid keeps it in a fixed list and draws it.
struct UiSpanTile {
    NameHandle** tags = nullptr;  // each one reference
    int32_t tag_count = 0;
    int32_t tag_capacity = 0;
    UiSpanTileGrid* owner = nullptr;
    NameHandle* label = nullptr;  // one reference (the empty name at creation)
    int32_t frame_colour = -1, edge_colour = -1, inner_colour = -1;
    int32_t created_us = 0;
    int32_t row = -1, column = -1;
    int32_t row_span = -1, column_span = -1;  // negative: covers nothing
    uint8_t navigable = 1;
    uint8_t blocked = 0;
    uint8_t user_flag_a = 0;
    uint8_t alternate_frame = 0;
    uint8_t inner_frame = 0;
    uint8_t visible = 1;
    uint8_t filled = 0;
    uint8_t user_flag_b = 1;
    uint8_t user_flag_c = 0;
    uint8_t show_badge = 1;
    uint8_t always_selected = 0;

    // A fresh tile of `grid` (previous names and tags released).
    void reset(UiSpanTileGrid* grid);
    void release_names();
    void add_tag(const char* text);
    // Releases the names of the first `count` tiles of `list` and detaches their script values.
    static void drop(UiSpanTile* list, int32_t count);
    bool covers(int32_t r, int32_t c) const {
        return r >= row && r < row + row_span && c >= column && c < column + column_span;
    }
    // Draws the tile into the list; always true.
    bool draw(DrawList2D* list, UiContext* ctx, bool selected, int32_t variant, float alpha);
};

class UiSpanTileGrid : public UiNode {
public:
    static constexpr int32_t kMaxTiles = 16;

    UiSpanTileGrid() = default;
    explicit UiSpanTileGrid(UiEnvironment* environment);
    ~UiSpanTileGrid() override;

    // Null (nothing written) when the list holds 16 tiles. add_tile calls `on_new_tile`.
    UiSpanTile* add_tile(lua_State* L);
    UiSpanTile* add_back_tile();
    void clear_back_tiles();
    UiSpanTile* find_tile(int32_t r, int32_t c);
    bool is_navigable(const UiSpanTile* t) const { return t && !t->blocked && t->navigable; }
    bool select(int32_t r, int32_t c, bool force);
    bool move(bool left, bool right, bool up, bool down, bool wrap_h, bool wrap_v);
    void ensure_selection();
    void enter_from(const UiSpanTileGrid* other, bool from_right, bool apply);
    int32_t rows();
    int32_t columns();
    // False (outputs untouched) for a tile of neither list.
    bool tile_rect(const UiSpanTile* t, float* x, float* y, float* w, float* h);
    // The player's colour variant now (-1 without a player service or record).
    int32_t current_variant() const;

    void update(float dt) override;
    float width() override;
    float height() override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;
    int32_t on_pointer(lua_State* L, const PointerEventState* event) override;
    void dispose() override;

    UiSpanTile tiles[kMaxTiles];
    int32_t tile_count = 0;
    UiSpanTile back_tiles[kMaxTiles];
    int32_t back_tile_count = 0;
    // 1 while the grid's script value keeps a handler in its own table, else -1.
    int32_t on_new_tile = -1;
    lua_State* handler_state = nullptr;
    int32_t shown_variant = -1;
    uint8_t repeat_selected = 0;
    uint8_t flag_b = 0;
    int32_t min_rows = 0;
    int32_t min_columns = 0;
    PlayerService* data_source = nullptr;
    float value_a = 10.0f;
    float value_b = 0;
    float column_width = 280.0f;
    float row_height = 50.0f;
    float row_gap = 0;
    float column_gap = 10.0f;
    int32_t selected_row = -1, selected_column = -1;
    uint8_t flag_a = 0;
    uint8_t highlight_all = 0;

    void release_handler();

private:
    void clear_lists();
    bool owns(const UiSpanTile* t) const {
        return (t >= tiles && t < tiles + tile_count) || (t >= back_tiles && t < back_tiles + back_tile_count);
    }
};

extern LuaBoundClass g_ui_span_tile_class;
extern LuaBoundClass g_ui_span_tile_grid_class;
