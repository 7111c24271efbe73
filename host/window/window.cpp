/*
 * Answers window queries, messages, message boxes and file dialogs from one shared State in place
 * of a real window system. Functions here that touch that State hold mutex() while they do, so
 * another thread can script them. Posted messages leave the queue in the order they came, and
 * scripted answers and dialog paths are used up one per call. A file dialog can also block, on
 * dialog_released(), while dialogs_held is set.
 */
#include "host/window/window.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "host/os/files.h"
#include "host/os/utf16.h"
#include "host/window/file_dialog.h"
#include "host/window/message_box.h"
#include "host/window/window_hooks.h"

namespace host {

namespace window_hooks {

std::mutex& mutex() {
    static std::mutex m;
    return m;
}
// The reference is handed out unlocked: take mutex() before touching it. Being a function-local
// static, the State exists from its first use, even from another file's static initialiser.
State& state() {
    static State s;
    return s;
}
std::condition_variable& dialog_released() {
    static std::condition_variable c;
    return c;
}

}  // namespace window_hooks

using window_hooks::mutex;
using window_hooks::state;

bool window_peek_message(WindowMessage* out) {
    std::lock_guard<std::mutex> l(mutex());
    if (state().queue.empty()) return false;
    *out = state().queue.front();
    state().queue.pop_front();
    return true;
}

void window_post_message(const WindowMessage& message) {
    std::lock_guard<std::mutex> l(mutex());
    state().queue.push_back(message);
}

bool cursor_screen_position(Point* out) {
    std::lock_guard<std::mutex> l(mutex());
    if (!state().cursor_known) return false;
    *out = state().cursor;
    return true;
}

// Screen point (130, 90) with a client origin of (100, 50) becomes (30, 40). An unknown handle
// returns false and leaves the point as it was.
bool screen_to_client(WindowHandle window, Point* p) {
    std::lock_guard<std::mutex> l(mutex());
    for (const auto& w : state().windows) {
        if (w.handle == window) {
            p->x -= w.client_origin.x;
            p->y -= w.client_origin.y;
            return true;
        }
    }
    return false;
}

bool window_rect(WindowHandle window, Rect* out) {
    std::lock_guard<std::mutex> l(mutex());
    for (const auto& w : state().windows) {
        if (w.handle == window) {
            *out = w.rect;
            return true;
        }
    }
    return false;
}

WindowHandle foreground_window() {
    std::lock_guard<std::mutex> l(mutex());
    return state().foreground;
}

WindowHandle window_parent(WindowHandle window) {
    std::lock_guard<std::mutex> l(mutex());
    for (const auto& w : state().windows)
        if (w.handle == window) return w.parent;
    return 0;
}

bool keyboard_layout_name(char out[9]) {
    std::lock_guard<std::mutex> l(mutex());
    if (state().layout.size() != 8) return false;
    // Nine bytes are the 8 digits and the NUL that c_str() guarantees; the size check above keeps
    // the copy inside both buffers.
    std::memcpy(out, state().layout.c_str(), 9);
    return true;
}

int32_t raw_input_device_list(RawInputDevice* list, uint32_t* count) {
    std::lock_guard<std::mutex> l(mutex());
    if (state().raw_list_fails) return -1;
    const auto& devices = state().raw_devices;
    if (!list) {
        *count = static_cast<uint32_t>(devices.size());
        return 0;
    }
    // With a list given, *count is only read: a capacity of 4 and one device copies 1 entry,
    // returns 1 and leaves *count at 4.
    uint32_t n = *count < devices.size() ? *count : static_cast<uint32_t>(devices.size());
    for (uint32_t i = 0; i < n; ++i) list[i] = devices[i];
    return static_cast<int32_t>(n);
}

int32_t message_box(const char* text, const char* caption, uint32_t style, uint32_t language) {
    std::lock_guard<std::mutex> l(mutex());
    state().boxes.push_back({text ? text : "", caption ? caption : "", style, language});
    if (!state().answers.empty()) {
        int32_t a = state().answers.front();
        state().answers.pop_front();
        return a;
    }
    // The low four bits of the style choose the buttons: 4 answers Yes, while OK and OK/Cancel
    // both answer OK.
    return (style & 0xF) == kMbYesNo ? kIdYes : kIdOk;
}

namespace {

int32_t show_dialog(const FileDialogDesc& desc, bool save) {
    std::string path;
    std::u16string directory;
    window_hooks::FileDialogRecord record{{}, reinterpret_cast<uintptr_t>(desc.owner), save, desc.flags, desc.filter_index};
    // The list runs to the first empty text; the record keeps it with its NULs.
    for (const char16_t* f = desc.filters; f && *f; f += std::char_traits<char16_t>::length(f) + 1)
        record.filter_list.append(f, std::char_traits<char16_t>::length(f) + 1);
    // Adds the closing empty text; null filters record just this one NUL.
    record.filter_list.push_back(0);
    {
        std::unique_lock<std::mutex> l(mutex());
        // Recorded before the wait, so a held dialog can be seen while it is open. The wait gives
        // the mutex up meanwhile, and its predicate covers spurious wakes.
        state().dialogs.push_back(record);
        window_hooks::dialog_released().wait(l, [] { return !state().dialogs_held; });
        if (!state().dialog_paths.empty()) {
            path = state().dialog_paths.front();
            state().dialog_paths.pop_front();
        }
        directory = state().dialog_directory;
    }
    // Real dialogs may leave the process in the directory they browsed.
    if (!directory.empty()) set_current_directory(directory.c_str());
    if (path.empty() || !desc.path || desc.path_units == 0) return kFileDialogCancelled;
    const size_t units = utf8_to_utf16(path.data(), path.size(), desc.path, desc.path_units);
    // One unit must stay free for the NUL: with path_units 4, a 3-unit path is chosen, and a
    // 4-unit one is cancelled with the buffer emptied.
    if (units >= desc.path_units) {
        desc.path[0] = 0;
        return kFileDialogCancelled;
    }
    return kFileDialogChosen;
}

}  // namespace

ApplicationWindow& application_window() {
    static ApplicationWindow window;
    return window;
}

int32_t show_open_dialog(const FileDialogDesc& desc) { return show_dialog(desc, false); }
int32_t show_save_dialog(const FileDialogDesc& desc) { return show_dialog(desc, true); }

}  // namespace host
