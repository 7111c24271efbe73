#pragma once
// A document of a document store as scripts hand it to the interface lists: the catalogue entry
// it describes (id, name, second name, link id, flags and an optional detail record) and the
// script table that holds the document's values. A copy shares the table (it takes its own
// registry reference) and deep-copies the detail record.
#include <cstdint>

#include "game/bindings/graph_slot.h"
#include "script/binding/lua_class.h"

struct StoredDocument {
    StoredDocument();
    StoredDocument(const StoredDocument& other);
    StoredDocument& operator=(const StoredDocument& other);
    ~StoredDocument();

    // Gives the entry a detail record holding the two numbers (made on first use).
    void set_details(int32_t a, int32_t b);
    bool has_details() const { return entry.graph != nullptr; }
    // Replaces the document's script table with the value at `index` (nil drops it).
    void set_object(lua_State* L, int index);
    // Pushes the document's script table, or nil without one.
    void push_object(lua_State* L) const;

    GraphSlot entry;
    int32_t object_ref = -1;  // registry reference of the script table, -1 none

private:
    void copy_from(const StoredDocument& other);
    void release();
};

// The document at `arg`, or null when the value is not one.
StoredDocument* stored_document_test(lua_State* L, int arg);

extern LuaBoundClass g_stored_document_class;
