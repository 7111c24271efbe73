/*
 * Looks up objects by key: a miss in a dictionary's own map walks its merged list in order, and
 * each merged dictionary searches its own merged list before the next is tried.
 */
#include "objects/core/fw_resources.h"

#include "objects/core/fw_type.h"

FwPtr<FwResourceDictionary> g_app_resources;

FwType* FwResourceDictionary::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwResourceDictionary", fw_type_factory_class, fw_type_init_base_object);
}
FwType* FwResourceDictionary::get_type() const { return type(); }

void FwResourceDictionary::add(const char* key, FwObject* value) { entries_[key].assign(value); }

FwObject* FwResourceDictionary::find(const char* key) const {
    auto it = entries_.find(key);
    // An own key ends the search even when its stored pointer is null, hiding that key in merged
    // dictionaries.
    if (it != entries_.end()) return it->second.get();
    for (const auto& d : merged_)
        if (FwObject* o = d->find(key)) return o;
    return nullptr;
}

int32_t FwResourceDictionary::merged_index_of(const FwResourceDictionary* d) const {
    for (size_t i = 0; i < merged_.size(); ++i)
        if (merged_[i].get() == d) return static_cast<int32_t>(i);
    return -1;
}

void FwResourceDictionary::merged_insert(int32_t index, FwResourceDictionary* d) {
    if (!d || d == this) return;
    if (index < 0) index = 0;
    // With two merged dictionaries, index 9 becomes 2 and appends.
    if (index > merged_count()) index = merged_count();
    merged_.insert(merged_.begin() + index, FwPtr<FwResourceDictionary>(d));
}

void FwResourceDictionary::merged_remove_at(int32_t index) {
    // Ignoring -1 lets a failed merged_index_of result be passed straight in.
    if (index < 0 || index >= merged_count()) return;
    merged_.erase(merged_.begin() + index);
}

namespace {
const FwTypeRegistration s_resources_type([] { FwResourceDictionary::type(); });
}  // namespace
