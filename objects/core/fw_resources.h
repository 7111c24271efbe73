#pragma once
// Resource dictionaries: named framework objects, plus an ordered list of merged dictionaries that
// lookups fall back to (first in the list first). The visual theme is the application dictionary
// `g_app_resources` with the theme's dictionaries merged in.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "objects/core/fw_object.h"

class FwResourceDictionary final : public FwObject {
public:
    static FwType* type();
    FwType* get_type() const override;

    // Takes a reference; replaces an existing entry.
    void add(const char* key, FwObject* value);
    bool contains(const char* key) const { return entries_.count(key) != 0; }
    bool remove(const char* key) { return entries_.erase(key) != 0; }
    // This dictionary's own entry, else the first merged dictionary's that has one (borrowed).
    FwObject* find(const char* key) const;
    // Visits every key of this dictionary (not of the merged ones), in key order.
    template <typename Visit>
    void for_each_key(Visit visit) const {
        for (const auto& [k, v] : entries_) visit(k.c_str());
    }
    uint32_t size() const { return static_cast<uint32_t>(entries_.size()); }

    // The merged list.
    int32_t merged_count() const { return static_cast<int32_t>(merged_.size()); }
    FwResourceDictionary* merged_at(int32_t i) const { return merged_[static_cast<size_t>(i)].get(); }
    // -1 when absent.
    int32_t merged_index_of(const FwResourceDictionary* d) const;
    // Null is ignored; index clamped to 0..count.
    void merged_insert(int32_t index, FwResourceDictionary* d);
    void merged_remove_at(int32_t index);

private:
    std::map<std::string, FwPtr<FwObject>> entries_;
    std::vector<FwPtr<FwResourceDictionary>> merged_;
};

// The application dictionary (one reference held here), null until a theme is set.
extern FwPtr<FwResourceDictionary> g_app_resources;
