#pragma once
// The validation object an entity-set description carries under kPlacementValidityKey of its
// component tables: the entity reader requires one (a script type error otherwise) and reads
// nothing from it; it marks a description as coming from a caller that checked its tables.
#include <cstdint>

struct LuaBoundClass;

inline constexpr char kPlacementValidityKey[] = "placement_validity";
static_assert(sizeof(kPlacementValidityKey) == 19);

struct PlacementValidity {
    uint32_t reserved = 0;
};

extern LuaBoundClass g_placement_validity_class;
