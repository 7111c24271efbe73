#pragma once
// The word filter: sets of word hashes built from fixed word lists, a filter that removes the
// short list's words from a text, and a test of a text against two fixed phrase lists.
#include <cstdint>

#include <cstring>

#include "script/binding/name_handle.h"

// The hash of a word: signed FNV-1a with A-Z folded to a-z.
uint32_t word_hash(const char* word, uint32_t length);

// {count, capacity, reserved word, capacity hashes sorted ascending (unsigned), duplicates kept}.
template <int32_t Capacity>
struct WordHashSet {
    int32_t count;
    int32_t capacity;
    uint64_t reserved;
    uint32_t hashes[Capacity];

    void init() {
        count = 0;
        capacity = Capacity;
        reserved = 0;
    }
    // Inserts before the first hash not below it; false (nothing written) when the set is full.
    bool insert(const char* word, uint32_t length);
    bool contains(uint32_t hash) const;
};

template <int32_t Capacity>
bool WordHashSet<Capacity>::insert(const char* word, uint32_t length) {
    if (count >= capacity || count >= Capacity) return false;
    const uint32_t h = word_hash(word, length);
    int32_t lo = 0, hi = count;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (hashes[mid] < h) lo = mid + 1;
        else hi = mid;
    }
    std::memmove(hashes + lo + 1, hashes + lo, static_cast<size_t>(count - lo) * sizeof(uint32_t));
    hashes[lo] = h;
    count += 1;
    return true;
}

template <int32_t Capacity>
bool WordHashSet<Capacity>::contains(uint32_t h) const {
    int32_t lo = 0, hi = count;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (hashes[mid] < h) lo = mid + 1;
        else hi = mid;
    }
    return lo < count && hashes[lo] == h;
}


struct WordFilter {
    static constexpr int32_t kLargeCapacity = 1024;
    static constexpr int32_t kSmallCapacity = 256;
    WordHashSet<kLargeCapacity> large;
    WordHashSet<kSmallCapacity> small;

    // Both sets filled from the fixed lists.
    void construct();
    void destruct();
    // The text without the short list's words, at most 261 bytes.
    NameHandle* filter_text(const char* text) const;
    // Whole-word test against the first phrase list, then substring test against the second; the
    // first hit is stored in *word.
    bool match_phrase(const char* text, NameArg* word) const;
};
static_assert(sizeof(WordHashSet<1024>) == 16 + 4096);

int32_t word_filter_large_list_size();
int32_t word_filter_small_list_size();
