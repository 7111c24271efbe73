#pragma once
// The modal message box. Headless here: the answer comes from the control face's script
// (host/testing/window_control.h), else the box's first button.
#include <cstdint>

namespace host {

constexpr uint32_t kMbOk = 0;
constexpr uint32_t kMbOkCancel = 1;
constexpr uint32_t kMbYesNo = 4;

constexpr int32_t kIdOk = 1;
constexpr int32_t kIdCancel = 2;
constexpr int32_t kIdYes = 6;
constexpr int32_t kIdNo = 7;

// Blocks until answered; returns the pressed button's id.
int32_t message_box(const char* text, const char* caption, uint32_t style, uint32_t language);

}  // namespace host
