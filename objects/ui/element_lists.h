#pragma once
// Filling element lists from a screen's element tree for scripts, and the module of script
// functions over them: collect by type name, collect the named elements that are shown, and act
// on one record. Records keep a reference to their element (installed as the record hooks).
#include <cstdint>

#include "objects/program/fw_element.h"
#include "objects/ui/ui_screen.h"
#include "script/binding/modules/element_record.h"

constexpr uint32_t kFwElementAlwaysListed = 1u << 15;
// Set on elements whose layout integer scripts may read (Elements.measure).
constexpr uint32_t kFwElementReportsLayout = 1u << 23;

// 32-bit FNV-1a over the characters, sign-extended.
uint32_t fw_element_type_hash(const char* text);
// Depth first in child order, the starting element excluded.
void element_list_collect_by_type_hash(FwElement* element, uint32_t hash, ElementList* list);
void element_list_collect_by_type_name(UiScreen* screen, const char* type_name, ElementList* list);
// Named elements that are shown (or always listed); hidden ones are skipped but their children
// are still visited.
void element_list_collect_named_under(FwElement* element, ElementList* list);
void element_list_collect_named(UiScreen* screen, ElementList* list);
// Whether scripts see the element as shown.
bool element_list_visible(const FwElement* element);
// What the module does with one record's element: the core activation; the layout integer after a
// pending layout pass when the element reports it (bit 23), else 0; the element's integer
// property (its selected index) set through the framework's setter.
void element_list_activate(FwElement* element);
int32_t element_list_measure(FwElement* element);
void element_list_set_int(FwElement* element, int32_t value);
