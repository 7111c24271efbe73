#pragma once
// The paged tile grid: image tiles shown `columns` by `rows` a page at a time, each cell drawn from
// a four-layer frame around its tile image. A cursor moves by tiles, rows and pages, wrapping from
// the last page to the first; pointer events report the tile under the pointer.
#include <cstdint>
#include <vector>

#include "script/binding/named_resource_service.h"
#include "ui/core/ui_node.h"

class TextureResource;

struct UiTileFrame {
    NamedResourceHandle* layers[4] = {};  // owned; 0 and 1 under the tile image, 2 and 3 over it
    float border = 10.0f;
};

struct UiTile {
    NamedResourceHandle* handle = nullptr;  // looked up by the grid (owned)
    TextureResource* texture = nullptr;     // handed over by a script (a reference of the tile's own)
    uint8_t owned = 0;
};

class UiTileGrid : public UiNode {
public:
    UiTileGrid() = default;
    explicit UiTileGrid(UiEnvironment* environment);
    ~UiTileGrid() override;

    float width() override;
    float height() override;
    void draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) override;
    int32_t on_pointer(lua_State* L, const PointerEventState* event) override;
    void dispose() override;

    // Layers of the highlight frame (names 0-3) and of the normal frame (4-7); a replaced layer
    // is released. Without a resource service nothing gets a texture.
    void set_frame_textures(const char* const names[8]);
    void add_item(const char* name);
    void add_tile_texture(TextureResource* texture);
    void clear_items();
    void refresh_selection();
    bool move_rows(int32_t direction);
    bool move_columns(int32_t direction);
    bool page_back();
    bool page_forward();
    bool page_back_wrap();
    bool page_forward_wrap();
    void set_marked(int32_t index);
    int32_t selected_index() const;
    void select(int32_t index);
    bool can_page_back() const { return first_row > 0; }
    bool can_page_forward() const { return first_row < last_page_start(); }

    // --- derived quantities (C columns, R rows, n tiles)
    int32_t tile_count() const { return static_cast<int32_t>(tiles.size()); }
    // The page size is usable: at least one column and one row.
    bool has_pages() const { return columns >= 1 && rows >= 1; }
    int32_t total_rows() const;
    int32_t last_page_start() const;
    int32_t last_cursor(int32_t first) const;
    int32_t rows_on_page(int32_t first) const;

    NamedResourceService* resource_service = nullptr;
    UiTileFrame highlight_frame;
    UiTileFrame normal_frame;
    int32_t first_row = 0;
    int32_t cursor = -1;
    int32_t marked = -1;
    float cell_width = 0.0f, cell_height = 0.0f;
    float icon_anchor = 0.9f;
    int32_t columns = 3, rows = 3;
    float column_gap = 0.0f, row_gap = 0.0f;
    std::vector<UiTile> tiles;

private:
    bool set_page(int32_t first);
    void release_tiles();
    void release_frames();
};

extern LuaBoundClass g_ui_tile_grid_class;
