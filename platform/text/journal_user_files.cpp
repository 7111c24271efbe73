#include "platform/text/journal_user_files.h"

#include <cstring>

#include "platform/files/user_file_store.h"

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
    std::memset(buffer, 0, capacity);
    *size = capacity;
    return store_->read_async(static_cast<UserFileUser*>(owner), d, buffer, capacity, false);
}

AsyncOperation* UserFileJournalStore::write_async(void* owner, const JournalFileSpec& target, const uint8_t* data,
                                                  uint32_t size) {
    UserFileDescriptor d;
    fill_descriptor(target, &d);
    return store_->write_async(static_cast<UserFileUser*>(owner), d, UserFileBytes{data, size}, nullptr,
                               UserFileBytes{nullptr, 0}, true);
}
