#pragma once
// Interned name constants that modules declare as globals. Each form interns its literals when
// its static initialiser runs (the pool is fetched anew for every intern) and gives its
// references back in its destructor, the form's exit action. Slots are null until then.
//
//   NameConstant              one name                        NameConstant kClick{"click"};
//   NameSet<N>                N names in slot order; a slot may copy an earlier constant
//                                                             NameSet<3> kAxes{"x", "y", kClick};
//   InternedNameTable<N>      a table built from a list: interned into temporaries, copied into
//                             default-constructed slots, temporaries released last to first;
//                             also built as a copy of a NameSet<N>
//   NameQuadTable             two blocks of two NameQuads built level by level from 16 names
//   OneNameArray              {count, capacity 1, one slot} holding the empty literal
//   PinnedName / PinnedNameSet<N> / pinned_name(...)
//                             names marked pinned (bit 31 of the length word): never released,
//                             copied without counting, no exit action
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scene/objects/name_handles_copy.h"
#include "script/binding/name_handle.h"
#include "ui/controls/name_quad.h"

// A literal with its length, fixed at compile time.
struct NameLiteral {
    const char* chars;
    uint32_t length;
    template <size_t N>
    constexpr NameLiteral(const char (&text)[N]) : chars(text), length(static_cast<uint32_t>(N - 1)) {}
    // A module's named text constant (a `constexpr const char*`).
    explicit NameLiteral(const char* text) : chars(text), length(static_cast<uint32_t>(std::strlen(text))) {}
    NameHandle* intern() const { return StringPool::instance().intern(chars, length); }
};

struct NameConstant {
    NameHandle* name;

    explicit NameConstant(NameLiteral literal) : name(literal.intern()) {}
    ~NameConstant() { name_release_and_clear(name); }
    NameConstant(const NameConstant&) = delete;
    NameConstant& operator=(const NameConstant&) = delete;

    NameHandle* get() const { return name; }
};

// One slot of a set: a literal to intern, or an earlier constant whose name is copied.
struct NameSetItem {
    NameLiteral literal{""};
    NameHandle* const* copy_of = nullptr;
    template <size_t N>
    constexpr NameSetItem(const char (&text)[N]) : literal(text) {}
    NameSetItem(const NameConstant& constant) : copy_of(&constant.name) {}
};

template <size_t N>
struct NameSet {
    NameHandle* slots[N];

    NameSet(const NameSetItem (&items)[N]) {
        for (size_t k = 0; k < N; ++k) {
            slots[k] = nullptr;
            slots[k] = items[k].copy_of ? name_add_ref(*items[k].copy_of) : items[k].literal.intern();
        }
    }
    ~NameSet() {
        for (NameHandle*& slot : slots) name_release_and_clear(slot);
    }
    NameSet(const NameSet&) = delete;
    NameSet& operator=(const NameSet&) = delete;

    NameHandle* operator[](size_t k) const { return slots[k]; }
    static constexpr size_t size() { return N; }
};

template <size_t N>
struct InternedNameTable {
    NameHandle* slots[N];

    InternedNameTable(const NameLiteral (&list)[N]) {
        NameHandle* temporaries[N];
        for (size_t k = 0; k < N; ++k) temporaries[k] = list[k].intern();
        for (NameHandle*& slot : slots) name_init_default(&slot);
        name_handles_copy(temporaries, temporaries + N, slots);
        for (size_t k = N; k-- > 0;) name_release_and_clear(temporaries[k]);
    }
    // A table that copies a set of the same module, each slot taking a reference of its own.
    explicit InternedNameTable(const NameSet<N>& set) {
        for (NameHandle*& slot : slots) name_init_default(&slot);
        name_handles_copy(set.slots, set.slots + N, slots);
    }
    ~InternedNameTable() {
        for (NameHandle*& slot : slots) name_release_and_clear(slot);
    }
    InternedNameTable(const InternedNameTable&) = delete;
    InternedNameTable& operator=(const InternedNameTable&) = delete;

    NameHandle* operator[](size_t k) const { return slots[k]; }
};

// Two blocks of two rows of four names.
struct NameQuadTable {
    NameQuad blocks[2][2];

    explicit NameQuadTable(const NameLiteral (&rows)[4][4]);
    ~NameQuadTable();
    NameQuadTable(const NameQuadTable&) = delete;
    NameQuadTable& operator=(const NameQuadTable&) = delete;

    NameHandle* at(int block, int row, int column) const { return blocks[block][row].names[column]; }
};

struct OneNameArray {
    int32_t count;
    int32_t capacity;
    NameHandle* slots[1];

    OneNameArray();
    ~OneNameArray();
    OneNameArray(const OneNameArray&) = delete;
    OneNameArray& operator=(const OneNameArray&) = delete;
};
static_assert(offsetof(OneNameArray, slots) == 8);

// Interns the literal and marks the name pinned; the reference is kept for the process.
NameHandle* pinned_name(NameLiteral literal);

struct PinnedName {
    NameHandle* name;
    explicit PinnedName(NameLiteral literal) : name(pinned_name(literal)) {}
    // A plain copy of a pinned name (a function-local static), without counting.
    explicit PinnedName(NameHandle* pinned) : name(pinned) {}
    NameHandle* get() const { return name; }
};

template <size_t N>
struct PinnedNameSet {
    NameHandle* slots[N];
    PinnedNameSet(const NameLiteral (&list)[N]) {
        for (size_t k = 0; k < N; ++k) slots[k] = pinned_name(list[k]);
    }
    NameHandle* operator[](size_t k) const { return slots[k]; }
};

// A pinned name in a function-local static, built once under the runtime's guard:
//     NameHandle* s_shadow_name() { return PINNED_NAME_STATIC("shadow"); }
#define PINNED_NAME_STATIC(literal)                         \
    ([]() -> NameHandle* {                                  \
        static NameHandle* const s_name = pinned_name(literal); \
        return s_name;                                      \
    }())
