#pragma once
// Weighted lists: a bounded list of candidate blob entries narrowed by the conditions stored in
// their parameter lists, by script predicates and by how recently and how often each group of
// entries was used, then picked uniformly or by weight. A selection context carries the
// quantities the entry conditions are tested against.
#include <cstdint>

#include "platform/text/name_value_map.h"
#include "script/hosting/data_blob.h"
#include "script/hosting/selector_kind.h"

// The clip-variant suffix the animation controller appends to a clip name; usage groups strip it.
inline constexpr char kVariantSuffix[] = "_v";

// The two selector and variant values of entry conditions (script enumerations of one byte).
enum SelectorKind : uint8_t { kSelectorPrimary = 0, kSelectorSecondary = 1 };
enum VariantKind : uint8_t { kVariantBase = 0, kVariantAlternate = 1 };
// The names the `variant` parameter holds for the two variant values.
inline constexpr const char* kVariantNames[2] = {"base", "alternate"};

struct WeightedListItem {
    const BlobEntry* entry;
    float weight;
};

struct WeightedList {
    static constexpr int32_t kCapacity = 128;
    int32_t count = 0;
    int32_t capacity = kCapacity;
    WeightedListItem items[kCapacity];
    bool weighted = false;
    NameHandle* name = nullptr;

    // Takes over the caller's reference to the name.
    explicit WeightedList(NameHandle* list_name = nullptr) : name(list_name) {}
    ~WeightedList();
    WeightedList(const WeightedList&) = delete;
    WeightedList& operator=(const WeightedList&) = delete;

    // Appends with weight 0; false (the item dropped) when the list is full.
    bool add(const BlobEntry* entry);
    void remove_at(int32_t i);

    const BlobEntry* find_by_id(uint32_t id) const;
    const BlobEntry* find_by_name(const char* name) const;
    bool contains(const char* name) const { return find_by_name(name) != nullptr; }

    // Script-driven; the function lies at `function_index` of the calling state (script_calling_state).
    void filter(int function_index);
    bool filter_or_keep(int function_index);
    void weigh(int function_index);

    void keep_selector(uint8_t value);
    void keep_variant(uint8_t value);

    // Removes every group used within the window; `usage` holds every candidate's name.
    void aggregate_max_by_id(const NameValueMap& usage, int64_t now, float window_seconds);
    // Keeps only the items of the least-used groups.
    void aggregate_count_by_id(const NameValueMap& usage);

    // The chosen entry, or null for an empty list; seeds the generator from the clock.
    const BlobEntry* pick() const { return pick_with_seed(lcg31_seed_now()); }
    const BlobEntry* pick_with_seed(int32_t seed) const;
    static int32_t lcg31_seed_now();
};

// The group id of an entry name: the signed FNV-1a of the name without a trailing kVariantSuffix.
uint32_t weighted_group_id(const char* name);

struct SelectionProfile {
    float quantity[4] = {0, 0, 0, 0};
};

struct SelectionContext {
    int32_t subject_ref = -1;
    int32_t vector_ref = -1;
    SelectionProfile* profile = nullptr;
    int32_t profile_ref = -1;  // keeps the profile's script value alive
    int32_t extra_ref = -1;
    float magnitude = 0.0f;
    float tolerance = 0.0f;

    ~SelectionContext();
    // The profile quantity a name index of the list's directory names; 0 for any other name.
    float quantity_named(const BlobParamList* params, int32_t name_index) const;
    bool passes_range_conditions(const BlobParamList* params) const;
    static bool in_bounds(const BlobParamList* params, float x);
    static bool selector_is(const BlobParamList* params, uint8_t value);
    static bool variant_is(const BlobParamList* params, uint8_t value);
    static bool has_marker(const BlobParamList* params);
};

extern LuaBoundClass g_weighted_list_class;
extern LuaBoundClass g_selection_context_class;
extern LuaBoundClass g_selection_profile_class;
extern LuaBoundClass g_variant_kind_class;
