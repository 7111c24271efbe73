#pragma once
// Scored cells of the field and the choices scripts make from them. A Component728 holds 36 cells,
// each an (area, band) combination of a ChoiceConfig, with the weights that turn valid cells into
// the weighted entries of a ChoiceList; a script draws one entry from it.
#include <cstddef>
#include <cstdint>

#include "script/hosting/component_table.h"

struct CellScore {
    int32_t score;
    uint8_t valid;  // 1 once the score is set
    uint8_t reserved[11];
};
static_assert(sizeof(CellScore) == 16);

struct Component728 {
    static constexpr int32_t kCells = 36;
    int32_t count;
    int32_t capacity;
    int64_t word;
    CellScore cells[kCells];
    int32_t columns;            // cells per row
    float area_weights[9];      // per area code
    float band_weights[4];      // per band code
    float style_weights[4][5];  // per band code, in reverse style order (style s at 4 - s)

    void init();
};
static_assert(sizeof(Component728) == 728 && offsetof(Component728, columns) == 592 &&
              offsetof(Component728, area_weights) == 596 && offsetof(Component728, band_weights) == 632 &&
              offsetof(Component728, style_weights) == 648);

struct ChoiceConfig {
    float area_ranges[9][2];           // per area code: the cross coordinates of its two corners
    float band_intervals[2][4][2];     // per variant and band code: (start, end) along the first axis
    uint8_t band_list[8];              // band code of each row of cells
    int32_t area_list[8];              // area code of each column of cells
    float style_values[30];            // five per row, one per style code
};
static_assert(sizeof(ChoiceConfig) == 296 && offsetof(ChoiceConfig, band_list) == 136 &&
              offsetof(ChoiceConfig, area_list) == 144 && offsetof(ChoiceConfig, style_values) == 176);

struct Choice {
    int32_t area;
    uint8_t band;
    uint8_t style;
    uint8_t reserved[2];
    float weight;
};
static_assert(sizeof(Choice) == 12);

struct ChoiceList {
    static constexpr int32_t kCapacity = 36;
    int32_t count;
    int32_t capacity;
    int64_t word;
    Choice entries[kCapacity];

    void init() { count = 0, capacity = kCapacity, word = 0; }
    int32_t size() const { return count < 0 ? 0 : (count > kCapacity ? kCapacity : count); }
    bool append(const Choice& c);
    // Removes entry i (later entries move down).
    void remove_at(int32_t i);
    // Entries with the band (and area, for remove_choice) removed from the last to the first,
    // never the last remaining one.
    void remove_band(uint8_t band);
    void remove_choice(int32_t area, uint8_t band);
    void sort_by_weight();
    float max_weight() const;
    // The entry drawn in proportion to the weights (the generator steps once, twice on the
    // fallback); null on an empty list.
    const Choice* pick(int32_t& state) const;
};
static_assert(sizeof(ChoiceList) == 448);

struct List36x12;
// Thins the list by the pair list's items (item 3 x area + band): from the last entry to the
// first, the generator steps once per entry, and an entry goes (never the last remaining one)
// when its item has a positive third field, its ratio b / a beats both ratios with a draw above
// the half, or its weight is below min_weight. A missing pair list removes nothing.
void prune_by_pairs(ChoiceList& list, const List36x12* pairs, int32_t& state, float min_weight, float ratio_a,
                    float ratio_b);

struct QuantizedGrid;
// Adds to each entry the capped mean of the grid over its area's cross range and its band's
// interval (of the variant, scaled by scale): weight += mean x (kUnitFactor / cap) x factor. The
// cross coordinates are negated when the entity's element in `entities` has a zero second byte;
// an entity without an element (or no table) mirrors nothing. Entries with an area outside 0 to 8
// or a band outside 0 to 3, and a variant outside 0 and 1, add nothing.
void accumulate_choices(ChoiceList& list, const ChoiceConfig& config, const QuantizedGrid& grid,
                        const ComponentTable* entities, int32_t variant, int32_t scale, uint32_t entity, float factor,
                        float cap);

// The floor of max_weight.
inline constexpr float kWeightFloor = 0.0f;

// The choices of the valid cells, in cell order, each with a style drawn from a fresh clock seed.
void build_choices(const Component728& table, const ChoiceConfig& config, ChoiceList& out);

// Inputs: 0 Component224, 1 entity table (flag at byte 1, code at byte 83, row at byte 88), 2 pair
// of FieldGrid, 3 match context, 4 the 450,008-byte sector table, 5 current Component728.
// Output 0: the Component728; the running entity's index is the cell written.
void cell_score_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
extern const JobTypeDescriptor g_cell_score_job_type;
