#pragma once
// A position in a container of the framework-hosted interface, with the input context that moves
// it: scripts read the container, set the input context and a small code, and read the position
// counted from 1.
#include <cstdint>

#include "script/binding/lua_class.h"

class UiContainer;
class InteractionContext;

struct UiContainerCursor {
    UiContainer* container = nullptr;           // read-only for scripts
    InteractionContext* input_context = nullptr;
    int32_t index = 0;                          // zero-based
    uint8_t code = 0;
};

extern LuaBoundClass g_ui_container_cursor_class;
// Pushes a new script-owned cursor holding a copy of `cursor`.
void push_container_cursor(lua_State* L, const UiContainerCursor& cursor);
