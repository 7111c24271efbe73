/*
 * Finds the best assignment by dynamic programming over sets of used columns, one row at a time. A
 * matrix is laid out by init in the caller's memory, gets its costs and perhaps a limit, and is
 * then read by solve, which leaves it unchanged. The forward pass records the choice made for each
 * row and set, and a backward walk turns those choices into results.
 */
#include "game/types/services/assignment_solver.h"

#include <cstring>
#include <new>

namespace AssignmentSolver {

Matrix* init(void* memory, size_t size, int32_t rows, int32_t columns) {
    // The memory must hold a whole Matrix and be aligned for it, however few rows and columns are
    // asked for.
    if (!memory || size < sizeof(Matrix) || reinterpret_cast<uintptr_t>(memory) % alignof(Matrix) != 0) return nullptr;
    auto* m = new (memory) Matrix;
    m->rows = rows < 0 ? 0 : (rows > kMaxRows ? kMaxRows : rows);
    m->columns = columns < 0 ? 0 : (columns > kMaxColumns ? kMaxColumns : columns);
    m->row_stride = m->columns;
    m->limit = 3.0e38f;
    for (int32_t& c : m->cells) c = -1;
    return m;
}

void set_limit(Matrix* m, float limit) { m->limit = limit; }

void solve(const Matrix* m, int32_t* results) {
    for (int32_t r = 0; r < m->rows; ++r) results[r] = -1;
    const int32_t cols = m->columns;
    if (m->rows == 0 || cols == 0) return;
    // Non-negative floats sort like their bits read as integers, so cells compare with the limit
    // as integers: 2.0f becomes 1073741824. A negative limit becomes -1, which refuses every cell.
    int32_t limit_bits;
    std::memcpy(&limit_bits, &m->limit, 4);
    if (m->limit < 0.0f) limit_bits = -1;

    // Best over the rows so far for each set of used columns: most rows assigned, then least cost.
    struct Best {
        int32_t count;  // -1: unreachable
        // Ten large 32-bit cells can add up to more than 32 bits hold.
        int64_t cost;
    };
    const int32_t masks = 1 << cols;
    // Two layers of the table (rows r and r + 1) and every row's choice, about 43 KB of stack.
    Best layers[2][1 << kMaxColumns];
    int8_t choice[kMaxRows + 1][1 << kMaxColumns];
    for (int32_t k = 0; k < masks; ++k) layers[0][k] = {-1, 0};
    layers[0][0] = {0, 0};
    auto better = [](const Best& a, const Best& b) {
        return a.count > b.count || (a.count == b.count && a.cost < b.cost);
    };
    for (int32_t r = 0; r < m->rows; ++r) {
        Best* cur = layers[r & 1];
        Best* next = layers[(r + 1) & 1];
        for (int32_t k = 0; k < masks; ++k) next[k] = {-1, 0};
        const int32_t* row = m->cells + static_cast<size_t>(r) * static_cast<size_t>(m->row_stride);
        for (int32_t k = 0; k < masks; ++k) {
            const Best from = cur[k];
            if (from.count < 0) continue;
            // Leaves row r unassigned, so the set of used columns stays the same.
            if (next[k].count < 0 || better(from, next[k])) {
                next[k] = from;
                choice[r + 1][k] = -1;
            }
            for (int32_t c = 0; c < cols; ++c) {
                if (k & (1 << c)) continue;
                const int32_t cell = row[c];
                if (cell < 0 || cell > limit_bits) continue;
                const int32_t to = k | (1 << c);
                const Best cand{from.count + 1, from.cost + cell};
                if (next[to].count < 0 || better(cand, next[to])) {
                    next[to] = cand;
                    choice[r + 1][to] = static_cast<int8_t>(c);
                }
            }
        }
    }
    const Best* last = layers[m->rows & 1];
    // The empty set is always reachable, by leaving out every row, so it is a valid start.
    int32_t at = 0;
    for (int32_t k = 1; k < masks; ++k)
        if (last[k].count >= 0 && better(last[k], last[at])) at = k;
    // Walks back from the best set, removing each row's column. With rows {1, 4} and {2, -1}, set
    // 3 wins with two rows at cost 6: row 1 gives up column 0, then row 0 column 1.
    for (int32_t r = m->rows; r > 0; --r) {
        const int8_t c = choice[r][at];
        if (c >= 0) {
            results[r - 1] = c;
            at &= ~(1 << c);
        }
    }
}

}  // namespace AssignmentSolver
