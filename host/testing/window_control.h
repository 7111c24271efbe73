#pragma once
// Control face of host/window: queue messages, place windows and the cursor, script message-box
// answers and the raw keyboard list.
#include <cstdint>
#include <string>
#include <vector>

#include "host/window/window.h"

namespace host::testing {

void reset_window();
void post_message(const WindowMessage& m);
void post_key(uint32_t message, uint32_t virtual_key, bool repeat = false);
void post_char(char16_t unit);
void add_window(WindowHandle handle, WindowHandle parent, Rect screen_rect, Point client_origin);
void set_foreground_window(WindowHandle handle);
void set_cursor(int32_t x, int32_t y);
void set_keyboard_layout(const char* name);  // "" makes the query fail
void set_keyboards(int32_t count, bool list_fails = false);
void push_message_box_answer(int32_t button);
struct MessageBoxCall {
    std::string text, caption;
    uint32_t style, language;
};
std::vector<MessageBoxCall> message_box_calls();
// reset_window also clears the application window (handle 0, dialog flag 1); tests set its handle
// through host::application_window().
// The path the next file dialog answers with ("" cancels it).
void push_file_dialog_path(const std::string& path);
// While held, dialogs wait (their callers stay pending); releasing lets them answer.
void hold_file_dialogs(bool held);
// Answered dialogs leave the process in `directory` ("" leaves it alone), as real ones may.
void set_file_dialog_directory(const std::string& directory);
struct FileDialogCall {
    std::string filter;          // the first text of the filter list
    std::u16string filter_list;  // the whole list with its NULs, ended by the empty text
    bool save;
    uint32_t flags;
    uint32_t filter_index;
    uintptr_t owner;  // the owner window handle the dialog was shown with
};
std::vector<FileDialogCall> file_dialog_calls();

}  // namespace host::testing
