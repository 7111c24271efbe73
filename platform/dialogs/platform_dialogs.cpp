#include "platform/dialogs/platform_dialogs.h"

#include "host/window/message_box.h"

uint32_t message_box_style(int32_t mode) {
    return mode == 0 ? host::kMbYesNo : mode == 1 ? host::kMbOkCancel : host::kMbOk;
}

int32_t message_box_answer(int32_t button) {
    switch (button) {
        case host::kIdYes: return kAnswerYes;
        case host::kIdNo: return kAnswerNo;
        case host::kIdOk: return kAnswerOk;
        default: return kAnswerOther;
    }
}

int32_t PlatformDialogs::show_message(const NameArg&, const NameArg& text, int32_t mode, int32_t* answer, bool enabled) {
    if (!enabled) return 0;
    const char* chars = text.c_str() ? text.c_str() : "";
    int32_t button = host::message_box(chars, kCaption, message_box_style(mode), 0);
    *answer = message_box_answer(button);
    return 0;
}
