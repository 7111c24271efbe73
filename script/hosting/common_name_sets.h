#pragma once
// The common name sets of the hosting and binding modules, interned once at start-up for the
// whole program rather than once per module: no module reads them, so one copy of each serves.
// Set A (12 names) and set B (8 names) are the header sets; sets C (6 names) and D (5 names)
// are the behaviour modules' sets.
#include "startup/name_constants.h"

extern const NameSet<12>& g_common_names_a;
extern const NameSet<8>& g_common_names_b;
extern const NameSet<6> g_common_names_c;
extern const NameSet<5> g_common_names_d;
