#pragma once
// The modal open and save file dialogs. Headless here: the chosen path comes from the control
// face's script (host/testing/window_control.h); without one the dialog is cancelled.
#include <cstddef>
#include <cstdint>

namespace host {

constexpr int32_t kFileDialogChosen = 0;
constexpr int32_t kFileDialogCancelled = 1;

constexpr uint32_t kFileDialogOverwritePrompt = 0x2;
constexpr uint32_t kFileDialogPathMustExist = 0x800;
constexpr uint32_t kFileDialogFileMustExist = 0x1000;

// What a dialog is shown with: the owner window, the filter list (pairs of NUL-terminated UTF-16
// texts, the list ended by an empty text), the 1-based filter index, the result buffer and flags.
struct FileDialogDesc {
    void* owner;
    const char16_t* filters;
    uint32_t filter_index;
    char16_t* path;       // receives the chosen path, NUL-terminated
    uint32_t path_units;  // capacity of `path` in units
    uint32_t flags;
};

// Block until answered. kFileDialogChosen with the path written; kFileDialogCancelled when
// cancelled, failed, or the path does not fit the buffer (nothing is cut).
int32_t show_open_dialog(const FileDialogDesc& desc);
int32_t show_save_dialog(const FileDialogDesc& desc);

}  // namespace host
