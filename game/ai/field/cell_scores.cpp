// The cell scoring kernel and the choice-list operations.
#include "game/ai/field/cell_scores.h"

#include <cmath>
#include <cstring>

#include "game/ai/direction_records.h"
#include "game/ai/field/field_kernels.h"
#include "game/ai/match_ai/match_ai.h"
#include "game/ai/pair_stats/pair_values.h"
#include "game/state/jobs/job_record.h"
#include "geometry/random.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/modules/quantized_grid.h"
#include "vector/value_pair.h"

void Component728::init() {
    // Clearing the weights and columns too means a fresh table yields no choices: build_choices
    // skips each cell until columns is positive. count is full from the start because cells are
    // addressed by index, with valid telling which ones hold a score.
    std::memset(this, 0, sizeof *this);
    capacity = kCells;
    count = kCells;
}

bool ChoiceList::append(const Choice& c) {
    // A full list drops the new entry and reports false. The negative test keeps a damaged count
    // from indexing before the array.
    if (count < 0 || count >= kCapacity) return false;
    entries[count++] = c;
    return true;
}

void ChoiceList::remove_at(int32_t i) {
    const int32_t n = size();
    if (i < 0 || i >= n) return;
    // For the last entry the length is zero and only count changes. Order is kept, so a sorted
    // list stays sorted.
    std::memmove(&entries[i], &entries[i + 1], sizeof(Choice) * static_cast<size_t>(n - i - 1));
    count = n - 1;
}

void ChoiceList::remove_band(uint8_t band) {
    // Going downward matters: remove_at shifts only the entries after i, which were already
    // visited, so none is skipped. count is read again for each entry, so the lowest-indexed match
    // survives when all entries match.
    for (int32_t i = size() - 1; i >= 0; --i)
        if (count > 1 && entries[i].band == band) remove_at(i);
}

void ChoiceList::remove_choice(int32_t area, uint8_t band) {
    for (int32_t i = size() - 1; i >= 0; --i)
        if (count > 1 && entries[i].area == area && entries[i].band == band) remove_at(i);
}

void ChoiceList::sort_by_weight() {
    // Insertion sort: heaviest first, and safe for weights that do not compare.
    const int32_t n = size();
    for (int32_t i = 1; i < n; ++i) {
        const Choice c = entries[i];
        int32_t j = i;
        // The strict comparison leaves equal weights in their earlier order. It is false for NaN
        // as well, so the shifting stops there.
        while (j > 0 && c.weight > entries[j - 1].weight) {
            entries[j] = entries[j - 1];
            --j;
        }
        entries[j] = c;
    }
}

float ChoiceList::max_weight() const {
    // Starting from the floor means an empty list, or one with only negative weights, returns 0
    // and not its largest entry.
    float best = kWeightFloor;
    for (int32_t i = 0; i < size(); ++i)
        if (entries[i].weight > best) best = entries[i].weight;
    return best;
}

const Choice* ChoiceList::pick(int32_t& state) const {
    const int32_t n = size();
    // Prefix sums of at most 36 weights: kept on the stack.
    float prefix[kCapacity];
    // Running sums turn the weights into adjoining intervals. Weights 1, 2, 1 give 1, 3, 4; a draw
    // u of 0.5 gives x = 2, and the first sum not below 2 is the second entry's.
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i) prefix[i] = sum = sum + entries[i].weight;
    const float u = static_cast<float>(static_cast<double>(lcg31_advance(state)) * (1.0 / 2147483648.0));
    const float x = u * (n > 0 ? prefix[n - 1] : 0.0f);
    for (int32_t i = 0; i < n; ++i)
        if (x <= prefix[i]) return &entries[i];
    // Reached when no sum is at or above x, as with NaN weights, a negative total or an empty
    // list. The generator steps before the empty test, so an empty list also costs two steps.
    const int32_t s = lcg31_advance(state);
    if (n <= 0) return nullptr;
    return &entries[s % n];
}

void build_choices(const Component728& table, const ChoiceConfig& config, ChoiceList& out) {
    out.init();
    const int32_t cells = table.count < 0 ? 0 : (table.count > Component728::kCells ? Component728::kCells : table.count);
    for (int32_t k = 0; k < cells; ++k) {
        if (!table.cells[k].valid) continue;
        if (table.columns <= 0) continue;  // no row layout
        // Cells are laid out row by row. With 8 columns, cell 19 falls in row 2, column 3.
        const int32_t row = static_cast<int32_t>(std::floor(static_cast<float>(k) / static_cast<float>(table.columns)));
        const int32_t col = k - table.columns * row;
        // area_list holds 8 columns, and the 30 style values cover only 6 rows of five, so these
        // bounds keep both reads inside their arrays.
        if (col < 0 || col >= 8 || row < 0 || row >= 6) continue;  // outside the configured rows and columns
        const int32_t area = config.area_list[col];
        const uint8_t band = config.band_list[row];
        // Codes outside the weight arrays borrow the weight of area 4 or band 2, so the cell still
        // gets an entry.
        const float a = area >= 0 && area <= 8 ? table.area_weights[area] : table.area_weights[4];
        const float b = band <= 3 ? table.band_weights[band] : table.band_weights[2];
        float cumulative[5];
        float sum = 0.0f;
        for (int32_t j = 0; j < 5; ++j) {
            // The table keeps styles in reverse, so style j reads slot 4 - j, while the configured
            // values run forward. An unknown band uses the same table weight for all five styles,
            // leaving only the configured values to tell them apart.
            const float style = band <= 3 ? table.style_weights[band][4 - j] : table.style_weights[2][2];
            cumulative[j] = sum = sum + style + config.style_values[5 * row + j];
        }
        int32_t seed = lcg31_clock_seed();
        const float x = lcg31_next_unit(seed) * cumulative[4];
        uint8_t style = 0;
        for (int32_t j = 0; j < 5; ++j)
            if (x <= cumulative[j]) {
                style = static_cast<uint8_t>(j);
                break;
            }
        // The style draw has no effect on the weight, which is band times area. At most 36 cells
        // reach this point and the list holds 36, so append cannot refuse here.
        out.append(Choice{area, band, style, {}, b * a});
    }
}

void prune_by_pairs(ChoiceList& list, const List36x12* pairs, int32_t& state, float min_weight, float ratio_a,
                    float ratio_b) {
    if (!pairs) return;
    for (int32_t i = list.size() - 1; i >= 0; --i) {
        const Choice& e = list.entries[i];
        // Area 4 with band 2 looks up item 14. An index outside the list keeps the zero triple, so
        // such an entry can go only through the min_weight test.
        const int32_t item = 3 * e.area + e.band;
        Triple12 t{0, 0, 0};
        if (item >= 0 && item < List36x12::kItems) t = pairs->items[item];
        const float ratio = t.a > 0 ? static_cast<float>(t.b) / static_cast<float>(t.a) : 0.0f;
        // Drawn before the tests and even when one entry is left, so the number of generator steps
        // depends only on the list's starting size and not on what was removed.
        const float u = static_cast<float>(static_cast<double>(lcg31_advance(state)) * (1.0 / 2147483648.0));
        if (list.count > 1 &&
            ((ratio > ratio_a && u > kLengthRatioScale && ratio > ratio_b) || t.c > 0 || min_weight > e.weight))
            list.remove_at(i);
    }
}

namespace {

constexpr int32_t kFlagByte = 1, kCodeByte = 83, kRowByte = 88;

// Returns false, leaving out untouched, when the context has no such number. A negative number
// becomes kNoEntity, and others keep only their low byte, so 260 would become 4.
bool entity_number(const MatchContext* context, const char* key, EntityIndex* out) {
    double v = 0;
    if (!context_number(context, key, &v)) return false;
    const int64_t i = static_cast<int64_t>(v);
    *out = i < 0 ? kNoEntity : static_cast<EntityIndex>(i & 0xff);
    return true;
}

}  // namespace

// Each run fills the one cell given by the job's argument, so runs with different indices write
// different cells. Every early return after the cell is chosen, apart from the copy below, leaves
// that cell as it was.
void cell_score_kernel(float, EntityContext* job, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], 224);
    field_kernels::check_table(in[1]);
    field_kernels::check_pair(in[2]);
    kernel_check_size(in[3], kMatchContextSize);
    kernel_check_size(in[4], sizeof(SectorTable));
    kernel_check_size(in[5], sizeof(Component728));
    kernel_check_size(out[0], sizeof(Component728));
    auto* table = out[0].as<Component728>();
    if (!table || !job) return;
    const int32_t i = job->argument32();
    if (i < 0 || i >= Component728::kCells) return;  // only 36 cells
    CellScore& cell = table->cells[i];
    // A cell already scored in the current table is carried over unchanged, so scoring happens
    // only for cells whose valid flag is clear.
    if (const auto* current = in[5].as<const Component728>(); current && current->cells[i].valid) {
        std::memcpy(&cell, &current->cells[i], sizeof cell);
        return;
    }
    const auto* context = in[3].as<const MatchContext>();
    double group = 0;
    context_number(context, field_keys::kGroupId, &group);
    const float v = static_cast<float>(group);
    float span = 0.0f;
    if (in[0].data) std::memcpy(&span, static_cast<const uint8_t*>(in[0].data) + 44 * 4, sizeof span);
    // The origin lies on the second axis at half the span, on the side given by the sign of v, and
    // the heading points back the other way. A span of 100 with v = 1 gives origin (0, 50) and
    // heading (0, -1).
    const float origin[2] = {0.0f, span * kLengthRatioScale * v};
    const float heading[2] = {0.0f, -v};

    EntityIndex c = kNoEntity, a = kNoEntity;
    if (!entity_number(context, field_keys::kEntityC, &c) || !entity_number(context, field_keys::kEntityA, &a)) return;
    if (c == kNoEntity || a == kNoEntity) return;
    double side_number = 0;
    if (!context_number(context, field_keys::kActiveSide, &side_number)) return;
    const int32_t s = static_cast<int32_t>(side_number);
    if (s != 1 && s != 2) return;
    auto* grids = in[2].as<ValuePair>();
    const auto* sectors = in[4].as<const SectorTable>();
    if (!grids || !sectors || grids->element_size < static_cast<int32_t>(sizeof(FieldGrid))) return;
    // The pair is read crosswise: side 1 uses element 1 and side 2 uses element 0. The check above
    // admits only 1 and 2, so the index stays in range.
    const auto* grid = static_cast<const FieldGrid*>(ValuePair::element_at(grids, 2 - s));
    const auto* entities = in[1].as<const ComponentTable>();
    // Byte 88 is the highest offset read from an element, so this one test covers the flag and
    // code bytes too.
    if (entities->stride <= kRowByte) return;
    const auto* ce = static_cast<const uint8_t*>(entities->element(c));
    const auto* ae = static_cast<const uint8_t*>(entities->element(a));
    if (!ce || !ae) return;
    const bool flag = ce[kFlagByte] == 0;
    const bool alternative = ae[kCodeByte] == 3 || ae[kCodeByte] == 4;
    int32_t score = 0;
    grid->score_positions(origin, heading, flag, i, *sectors, ae[kRowByte], alternative, &score);
    cell.score = score;
    cell.valid = 1;
}

const JobTypeDescriptor g_cell_score_job_type = make_job_type(cell_score_kernel, hash_name32("cell_score_kernel"));
// Must stay below the descriptor: objects in one source file are initialised in order of
// definition, and this one takes the descriptor as its argument.
static const JobTypeRegistration s_cell_score_job(g_cell_score_job_type);

void accumulate_choices(ChoiceList& list, const ChoiceConfig& config, const QuantizedGrid& grid,
                        const ComponentTable* entities, int32_t variant, int32_t scale, uint32_t entity, float factor,
                        float cap) {
    if (variant < 0 || variant > 1) return;
    const auto* element = entities ? static_cast<const uint8_t*>(entities->element(entity)) : nullptr;
    // The flag is byte 1, so an element needs a stride of at least 2 before it can be read.
    const bool mirror = element && entities->stride >= 2 && element[1] == 0;
    const float k = kUnitFactor / cap;
    const auto n = static_cast<float>(scale);
    for (int32_t i = 0; i < list.size(); ++i) {
        Choice& c = list.entries[i];
        if (c.area < 0 || c.area > 8 || c.band > 3) continue;
        float x = config.area_ranges[c.area][0], y = config.area_ranges[c.area][1];
        // Only the signs change and the corners keep their places: a range of (10, 30) reaches
        // sum_rect as (-10, -30).
        if (mirror) x = -x, y = -y;
        const float* band = config.band_intervals[variant][c.band];
        // scale multiplies both ends of the band, so a scale of -1 turns the interval (0, 20) into
        // (0, -20) and measures on the other side of the origin.
        const float g = grid.sum_rect(Vec2f{n * band[0], x}, Vec2f{n * band[1], y}, cap);
        c.weight = c.weight + g * k * factor;
    }
}
