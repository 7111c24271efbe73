#pragma once
// State behind the window stand-in, driven by host/testing/window_control.h.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "host/window/window.h"

namespace host::window_hooks {

struct WindowInfo {
    WindowHandle handle;
    WindowHandle parent;
    Rect rect;
    Point client_origin;
};
struct BoxRecord {
    std::string text, caption;
    uint32_t style, language;
};
struct FileDialogRecord {
    std::u16string filter_list;  // the texts with their NULs, ended by the empty text
    uintptr_t owner;
    bool save;
    uint32_t flags;
    uint32_t filter_index;
};
struct State {
    std::deque<WindowMessage> queue;
    bool cursor_known = false;
    Point cursor{0, 0};
    std::vector<WindowInfo> windows;
    WindowHandle foreground = 0;
    std::string layout = "00000409";
    std::vector<RawInputDevice> raw_devices{{1, kRawInputKeyboard, 0}};
    bool raw_list_fails = false;
    std::deque<int32_t> answers;
    std::vector<BoxRecord> boxes;
    std::deque<std::string> dialog_paths;  // "" cancels
    bool dialogs_held = false;             // dialogs wait until released
    std::u16string dialog_directory;       // where answered dialogs leave the process ("" stays)
    std::vector<FileDialogRecord> dialogs;
};

std::mutex& mutex();
State& state();
// Signalled when held dialogs are released.
std::condition_variable& dialog_released();

}  // namespace host::window_hooks
