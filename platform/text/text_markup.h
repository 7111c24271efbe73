#pragma once
// The markup handlers of the text expansion: «[name,arg,arg]» groups are replaced by the output
// of the handler registered under the name.
#include <cstdint>

#include "platform/text/text_table.h"

// The built-in handlers, in registration order: name, class.
#define TEXT_MARKUP_HANDLERS(X)           \
    X("player_button", MarkupPlayerButton)  \
    X("keyboard_input", MarkupKeyboardInput) \
    X("controller_key", MarkupControllerKey) \
    X("ordinal_text", MarkupOrdinal)        \
    X("upr", MarkupUpper)                   \
    X("lwr", MarkupLower)                   \
    X("num", MarkupNumber)                  \
    X("pct", MarkupPercent)                 \
    X("sel", MarkupSelect)                  \
    X("plur", MarkupPlural)                 \
    X("icon", MarkupIcon)                   \
    X("thousands", MarkupThousands)

// Creates the built-in handlers and registers each under its name (replacing older ones).
void markup_handlers_register_builtin();
// Registers a handler (the map takes ownership; an older handler of the name is deleted).
void markup_handler_register(const char* name, TextMarkupHandler* handler);
// The handler of a name of `length` characters, or null.
TextMarkupHandler* markup_handler_find(const char* chars, uint32_t length);
// Deletes every handler and frees the map.
void markup_handlers_destroy();
