#pragma once
// The container class of the framework-hosted interface: what a hosted list keeps its items in.
// Scripts reach containers only from engine code (UiContainerCursor names a position in one); the
// class holds its item count and nothing else yet.
#include <cstdint>

#include "script/binding/lua_class.h"

class UiContainer {
public:
    virtual ~UiContainer() = default;
    virtual int32_t item_count() const { return 0; }
};

extern LuaBoundClass g_ui_container_class;
