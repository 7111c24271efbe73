/*
 * Builds and tears down the larger interned name holders, and pins names. The constructors share
 * one ownership pattern: interning yields a reference, the destination takes one of its own, and
 * the temporary is then released, so a finished slot is left holding a single reference. The
 * destructors give those references back.
 */
#include "startup/name_constants.h"

NameQuadTable::NameQuadTable(const NameLiteral (&rows)[4][4]) {
    // Each row is interned into temporaries and copied into a temporary quad; the rows go into two
    // temporary blocks, which are copied block by block into the table.
    NameQuad temporary_blocks[2][2];
    for (int block = 0; block < 2; ++block) {
        NameQuad temporary_rows[2];
        for (int row = 0; row < 2; ++row) {
            NameHandle* names[4];
            // Rows are numbered across the blocks: block 1, row 0 reads rows[2], so at(1, 0, 3)
            // later returns the name of rows[2][3].
            for (int column = 0; column < 4; ++column) names[column] = rows[block * 2 + row][column].intern();
            NameQuad::init(&temporary_rows[row]);
            name_handles_copy(names, names + 4, temporary_rows[row].names);
            // The quad holds its own references by now, so dropping these leaves its names alive.
            for (int column = 3; column >= 0; --column) name_release_and_clear(names[column]);
        }
        for (int row = 0; row < 2; ++row) {
            NameQuad::init(&temporary_blocks[block][row]);
            name_handles_copy(temporary_rows[row].names, temporary_rows[row].names + 4,
                              temporary_blocks[block][row].names);
        }
        NameQuad::release(&temporary_rows[1]);
        NameQuad::release(&temporary_rows[0]);
    }
    for (auto& block : blocks)
        for (NameQuad& row : block) NameQuad::init(&row);
    for (int block = 0; block < 2; ++block)
        for (int row = 0; row < 2; ++row)
            name_handles_copy(temporary_blocks[block][row].names, temporary_blocks[block][row].names + 4,
                              blocks[block][row].names);
    for (int block = 1; block >= 0; --block) {
        NameQuad::release(&temporary_blocks[block][1]);
        NameQuad::release(&temporary_blocks[block][0]);
    }
}

NameQuadTable::~NameQuadTable() {
    for (int block = 1; block >= 0; --block) {
        NameQuad::release(&blocks[block][1]);
        NameQuad::release(&blocks[block][0]);
    }
}

OneNameArray::OneNameArray() {
    NameHandle* temporary = NameLiteral("").intern();
    count = 0;
    capacity = 1;
    slots[0] = nullptr;
    count = 1;
    // Interning gave one reference and this adds a second; the release below takes one back,
    // leaving the slot's own.
    slots[0] = name_add_ref(temporary);
    name_release_and_clear(temporary);
}

OneNameArray::~OneNameArray() {
    for (int32_t i = 0; i < count; ++i) name_release_and_clear(slots[i]);
    count = 0;
}

NameHandle* pinned_name(NameLiteral literal) {
    NameHandle* name = literal.intern();
    // Setting the flag with an OR keeps the length bits, and repeating it on a pinned name changes
    // nothing.
    name->length_word |= kNamePinnedFlag;
    return name;
}
