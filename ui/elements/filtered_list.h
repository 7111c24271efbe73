#pragma once
// The filtered list: a grid of tiles, each one entry of the graph catalogue (or a group code
// without an entry) with its group picture and name, chosen through a filter of names, entry
// flags, the catalogue's two group masks and the special codes. Rows are ColumnRecord15
// records whose cells are filled by column id.
#include <cstdint>
#include <vector>

#include "game/state/catalogue/graph_choices.h"
#include "script/binding/optional_value.h"
#include "ui/elements/column_record15.h"
#include "ui/elements/tile_grid.h"
#include "ui/widgets/ui_list_view.h"

struct IdTable;
class AvailabilityFilter;

// A candidate of the catalogue: an id (when has_id) and a group code.
using FilterCandidate = GraphChoice;

// Cell text widths: the column width less this many cell paddings; ids without a column fit
// an unbounded width.
constexpr float kPaddingFactor = 4.0f;
constexpr float kUnboundedTextWidth = 2000000.0f;
// Cell 9 holds the first document number scaled by this factor.
constexpr float kStarsScale = 10000.0f;
constexpr const char* kNoNameText = "-";
constexpr const char* kIntegerFormat = "%d";
// Pictures: rows of an entry (codes 53 and 54) show the default picture, others their code's.
constexpr const char* kDefaultPictureFormat = "tile_%s";
constexpr const char* kDefaultPictureName = "custom";
constexpr const char* kCodePictureFormat = "tile_%s";
// Tile drawing.
constexpr uint32_t kTileShade = 0xFFB4B4B4u;
constexpr const char* kTileTextFormat = "%s";
constexpr float kTileTextWidthFactor = 0.9f;
constexpr float kTileTextBottomGap = 4.0f;
constexpr float kTilePictureInset = 30.0f;
constexpr int32_t kTileTextFont = 16;
constexpr int32_t kTileBoxPiece = 1;

// The special group codes, admitted only with include_special (47 is not one of them).
bool is_special_code(uint8_t code);

struct UiListFilter {
    UiListFilter();
    UiListFilter(const UiListFilter& other);
    UiListFilter& operator=(const UiListFilter& other);
    ~UiListFilter();
    // Copies both names (taking references) and the five optional flags.
    void set(const UiListFilter& other);
    static bool on(const OptionalBool& flag) { return flag.present && flag.value; }

    NameHandle* name_include;
    NameHandle* name_exclude;
    OptionalBool flagged_only{0, 0};
    OptionalBool exclude_flagged{0, 0};
    OptionalBool group_b_only{0, 0};
    OptionalBool group_a_only{0, 0};
    OptionalBool include_special{0, 0};
};

class UiFilteredList : public UiListView {
public:
    UiFilteredList() = default;
    explicit UiFilteredList(UiEnvironment* environment);
    ~UiFilteredList() override;

    int32_t item_count() override { return static_cast<int32_t>(rows.size()); }
    float column_width(int32_t column) override;
    NameHandle* cell_text(int32_t row, int32_t column_id) override;
    void sort_rows() override;
    void draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) override;
    void dispose() override;

    // Releases every row's pictures and names; the count becomes 0.
    void clear_rows();
    // The entry of a candidate (null without an id, with id -1 or for an id the catalogue lacks).
    static const GraphSlot* candidate_entry(const FilterCandidate& c, IdTable& catalogue);
    static bool passes_filter(const FilterCandidate& c, const UiListFilter& filter, IdTable& catalogue);
    // One row per admitted candidate (rows of group-B codes locked when group 0 is unavailable),
    // sorted; the row of entry `select_id` selected when one is given (-1: none).
    void load_entries(IdTable& catalogue, NamedResourceService* resources, const AvailabilityFilter* availability,
                      const UiListFilter& filter, bool include_all, int32_t select_id);
    // One row per document of the script array at `arg` (elements {document = StoredDocument,
    // number_b = integer}) whose entry passes the filter and has a detail record; the row whose
    // entry link id is `select_id` selected when one is given (-1: none). A missing key or a
    // value of the wrong type raises a script error. The rows' documents are held until the rows
    // are cleared.
    void load_from_tables(lua_State* L, int arg, const UiListFilter& filter, int32_t select_id,
                          NamedResourceService* resources, IdTable& catalogue);
    void fill_row(const std::vector<int32_t>& ids, ColumnRecord15& row, NamedResourceService* resources);
    static int32_t count_matching(IdTable& catalogue, const UiListFilter& filter, bool include_all);
    bool move_selection_grid(int32_t delta, bool within_line);
    void select_by_id(int32_t id);
    // The selected row, null when the selection is outside the rows.
    ColumnRecord15* selected_row();

    // Keeps the catalogue's script value alive while the rows point into it (-1: none).
    void pin_catalogue(lua_State* L, int arg);
    void release_catalogue();

    std::vector<ColumnRecord15> rows;
    int32_t catalogue_ref = -1;
    // Registry references of the documents whose entries rows loaded from tables point into.
    std::vector<int32_t> document_refs;
    int32_t tiles_per_row = 10;
    int32_t first_line = 0;
    int32_t tile_gap = 5;
    int32_t top_offset = 10;
    int32_t left_offset = 5;
    int32_t right_offset = 5;

private:
    static void collect_candidates(IdTable& catalogue, const UiListFilter& filter, bool include_all,
                                   DynArray12& out);
    void draw_tiles(UiContext* ctx, ScissorStack* scissor);
};

extern LuaBoundClass g_ui_list_filter_class;
extern LuaBoundClass g_column_record15_array_class;
extern LuaBoundClass g_ui_filtered_list_class;
