#pragma once
// Platform dialogs: the modal message box whose buttons depend on a mode and whose answer comes
// back as a small number. The engine program keeps one, which scripts reach as `engine.dialogs`
// through the PlatformDialogs class; its one script method converts its argument and does
// nothing else.
#include <cstdint>

#include "script/binding/name_handle.h"

// Answers of show_message.
enum MessageAnswer : int32_t {
    kAnswerYes = 0,
    kAnswerNo = 1,
    kAnswerOk = 2,
    kAnswerOther = 3,  // Cancel, or the box was closed
};

class PlatformDialogs {
public:
    virtual ~PlatformDialogs() = default;
    // Mode 0: Yes/No; 1: OK/Cancel; any other: OK. Nothing is shown (and *answer is left alone)
    // when enabled is false. Blocks until answered; returns 0.
    virtual int32_t show_message(const NameArg& ignored, const NameArg& text, int32_t mode, int32_t* answer, bool enabled);

    static constexpr char kCaption[] = "Cricket";
};

// The platform button style of a mode, and the answer of a pressed button.
uint32_t message_box_style(int32_t mode);
int32_t message_box_answer(int32_t button);

struct LuaBoundClass;
extern LuaBoundClass g_platform_dialogs_class;
