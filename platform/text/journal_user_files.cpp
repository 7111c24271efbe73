#include "platform/text/journal_user_files.h"

#include <cstring>

#include "platform/files/user_file_store.h"
#include "platform/text/zero_blocks.h"

namespace {

// Sets bytes[0, size) to 0, writing only the 4 KiB blocks that are not 0 already: the untouched
// pages of a freshly mapped buffer read as 0 without being given memory, and stay so.
void clear_bytes(uint8_t* bytes, size_t size) {
    size_t at = 0;
    for (; at + kZeroBlockBytes <= size; at += kZeroBlockBytes)
        if (!zero_block(bytes + at)) std::memset(bytes + at, 0, kZeroBlockBytes);
    std::memset(bytes + at, 0, size - at);
}

}  // namespace

void UserFileJournalStore::fill_descriptor(const JournalFileSpec& target, UserFileDescriptor* d) {
    UserFileDescriptor::set_name(d->data_file_name, target.data_file_name);
    UserFileDescriptor::set_name(d->entry_folder_name, target.entry_folder_name);
    UserFileDescriptor::set_name(d->text1, target.texts[0].c_str());
    UserFileDescriptor::set_name(d->text2, target.texts[1].c_str());
    UserFileDescriptor::set_name(d->text3, target.texts[2].c_str());
    d->format_tag = target.format_tag;
    d->spare[0] = target.spare[0];
    d->spare[1] = target.spare[1];
    d->max_data_size = target.max_data_size;
    d->write_info = target.write_info;
    d->stamp = target.stamp;
}

AsyncOperation* UserFileJournalStore::read_async(void* owner, const JournalFileSpec& target, uint8_t* buffer,
                                                 uint32_t capacity, uint32_t* size) {
    UserFileDescriptor d;
    fill_descriptor(target, &d);
    if (!target.buffer_zeroed) clear_bytes(buffer, capacity);
    *size = capacity;
    // The journal is the engine's own: its requests take the room scripts cannot fill.
    return store_->read_async(static_cast<UserFileUser*>(owner), d, buffer, capacity, false, UserFileRoom::engine);
}

AsyncOperation* UserFileJournalStore::write_async(void* owner, const JournalFileSpec& target, const uint8_t* data,
                                                  uint32_t size) {
    UserFileDescriptor d;
    fill_descriptor(target, &d);
    return store_->write_async(static_cast<UserFileUser*>(owner), d, UserFileBytes{data, size}, nullptr,
                               UserFileBytes{nullptr, 0}, true, UserFileRoom::engine);
}
