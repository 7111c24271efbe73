#pragma once
// The modal open or save file dialog. Headless here: the chosen path comes from the control
// face's script (host/testing/window_control.h); without one the dialog is cancelled.
#include <cstddef>
#include <cstdint>

namespace host {

constexpr int32_t kFileDialogChosen = 0;
constexpr int32_t kFileDialogCancelled = 1;

// Blocks until answered. On a choice, writes the UTF-8 path (cut to out_size - 1 bytes, at a
// character boundary) and returns kFileDialogChosen; otherwise writes "" and returns
// kFileDialogCancelled.
int32_t show_file_dialog(const char* filter, bool save, char* out, size_t out_size);

}  // namespace host
