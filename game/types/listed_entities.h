#pragma once
// The listed-entity kernel: carries a table forward and, for every entity on each side's list,
// gathers that entity's data from the kernel's inputs into a ListedEntityContext and hands it to
// the match world's evaluation routine, which fills the entity's element of the output table.
#include <cstddef>
#include <cstdint>

#include "script/hosting/component_table.h"

struct ListedEntityContext {
    uint8_t entity;
    uint8_t side;  // 1 or 2
    const EntityList* side_list;   // element side - 1 of input 5
    const void* side_record_a;     // element side - 1 of input 30
    const void* side_record_b;     // element side - 1 of input 31
    const void* side_record_c;     // element side - 1 of input 38
    int64_t reserved;              // 0
    // Bit e of the six masks of inputs 16, 21, 17, 18, 19 and 20; all 0 for no entity.
    uint8_t flags[6];
    uint8_t element_bytes[2];      // bytes 8 and 9 of e's element of input 22
    uint8_t single_byte;           // input 34
    uint8_t first_byte;            // first byte of e's element of input 14
    const void* records_a[9];      // inputs 2, 3, 4, 6, 7, 8, 9, 10, 11
    const void* elements_a[2];     // e's elements of inputs 12 and 13
    const void* records_b[5];      // inputs 23 to 27
    const void* records_c[2];      // inputs 32 and 33
    const void* records_d[2];      // inputs 28 and 29
    const void* element_b;         // e's element of input 15
    const void* record_e;          // input 35
    const void* record_f;          // input 0
    const void* element_c_tail;    // e's element of input 36, 176 bytes in
    const void* element_c;         // e's element of input 36
    const void* element_d;         // e's element of input 37
};

// Inputs 0 to 39 (see the header of listed_entities.cpp for their sizes); input 39 is the table
// carried forward into output 0.
void listed_entities_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
extern const JobTypeDescriptor g_listed_entities_job_type;

namespace listed_entity_inputs {
inline constexpr int32_t kCount = 40;
}
