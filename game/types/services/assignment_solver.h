#pragma once
// The assignment solver behind the side assignment: a matrix of integer costs (rows = entities,
// columns = targets; a negative cell may not be chosen) and an exact solver for at most ten rows
// and ten columns that assigns as many rows as possible to distinct columns, and among those
// choices the one of least total cost.
#include <cstddef>
#include <cstdint>

namespace AssignmentSolver {

inline constexpr int32_t kMaxRows = 10;
inline constexpr int32_t kMaxColumns = 10;

struct Matrix {
    int32_t rows;
    int32_t columns;
    int32_t row_stride;  // cells per row
    float limit;         // cells above it (as float bits of a non-negative cost) are not chosen
    int32_t cells[kMaxRows * kMaxColumns];

    int32_t* row(int32_t r) { return cells + static_cast<size_t>(r) * static_cast<size_t>(row_stride); }
};

// Lays out a rows x columns matrix (both clamped to 0..10) in the memory, every cell -1; null
// when the memory is too small.
Matrix* init(void* memory, size_t size, int32_t rows, int32_t columns);
void set_limit(Matrix* m, float limit);
// For each row, the column chosen for it, or -1 (results hold `rows` entries).
void solve(const Matrix* m, int32_t* results);

}  // namespace AssignmentSolver
