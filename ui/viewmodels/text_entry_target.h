#pragma once
// Delivers typed text (an on-screen keyboard, a text input event) into one text-entry control:
// into a text box it inserts at the caret or replaces the selection, within the box's maximum
// length; into the simpler entry control it appends.
#include <cstdint>

#include "objects/core/fw_core.h"
#include "objects/program/fw_text_box.h"
#include "script/binding/lua_class.h"

struct TextEntryTarget {
    FwTextBox* text_box = nullptr;
    FwTextEntryBox* entry_box = nullptr;
    bool bound = false;
    // The work buffer, owned by the target's owner: `buffer_capacity` characters and a terminator.
    char* buffer = nullptr;
    int32_t length = 0;
    int32_t buffer_capacity = 0;

    // Binds to a text box, else to an entry control; any other object binds to neither.
    void bind(FwObject* control);
    void insert_text(const char* chars);

private:
    // Appends as much of the text as fits; false when it was cut.
    bool append(const char* chars, int32_t n);
};

// The script class of targets (native code pushes them; scripts call insert_text(text)).
extern LuaBoundClass g_text_entry_target_class;
int push_text_entry_target(lua_State* L, TextEntryTarget* target);
