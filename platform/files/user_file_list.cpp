/*
 * Holds a listing as a flat array of 64-byte entries, each owning a reference to its six names.
 * init must come before any other use and release at the end; release drops the entries' names
 * before the array that holds them.
 */
#include "platform/files/user_file_list.h"

#include <algorithm>
#include <cstring>

void UserFileListEntry::init() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    // Each field takes its own reference to the shared empty name, so release can drop all six
    // alike.
    for (NameHandle** n : {&folder_name, &file_name, &text1, &text2, &text3, &text4})
        *n = name_add_ref(StringPool::instance().empty());
}

void UserFileListEntry::release() {
    for (NameHandle** n : {&folder_name, &file_name, &text1, &text2, &text3, &text4}) name_release_and_clear(*n);
}

void UserFileList::init() {
    entries.init(-1);
    next_number = name_add_ref(StringPool::instance().empty());
    free_kib = 0;
    required_kib = 0;
    spare = 0;
}

void UserFileList::release() {
    for (int32_t i = 0; i < entries.count; ++i) entries.as<UserFileListEntry>(i).release();
    entries.release();
    name_release_and_clear(next_number);
}

UserFileListEntry* UserFileList::at(int32_t i) const {
    if (i < 0 || i >= entries.count) return nullptr;
    return &entries.as<UserFileListEntry>(i);
}

bool UserFileList::remove(int32_t i) {
    if (i < 0 || i >= entries.count) return false;
    entries.as<UserFileListEntry>(i).release();
    // The names travel with the raw bytes, so no reference count changes: with 5 entries and i =
    // 1, the last 3 entries (192 bytes) move down.
    std::memmove(entries.at(i), entries.at(i + 1), static_cast<size_t>(entries.count - i - 1) * 64);
    entries.count -= 1;
    return true;
}

void UserFileList::sort() {
    if (entries.count < 2) return;  // an empty list may have no storage at all
    UserFileListEntry* first = &entries.as<UserFileListEntry>(0);
    std::sort(first, first + entries.count, [](const UserFileListEntry& a, const UserFileListEntry& b) {
        if ((a.fits != 0) != (b.fits != 0)) return a.fits != 0;
        return a.stamp > b.stamp;
    });
}

int32_t UserFileList::count_without_marker(const char* marker) const {
    int32_t n = 0;
    for (int32_t i = 0; i < entries.count; ++i) {
        const NameHandle* t = entries.as<UserFileListEntry>(i).text2;
        if (!t || !std::strstr(t->c_str(), marker)) ++n;
    }
    return n;
}

int32_t UserFileList::find(const char* folder_name) const {
    // Equal texts intern to one handle, so comparing pointers is enough; the key's own reference
    // is dropped after the loop.
    NameHandle* key = StringPool::instance().intern(folder_name);
    int32_t found = -1;
    for (int32_t i = 0; i < entries.count && found < 0; ++i)
        if (entries.as<UserFileListEntry>(i).folder_name == key) found = i;
    name_release(key);
    return found;
}

bool UserFileList::append(const UserFileListEntry& entry) { return entries.push(entry); }
