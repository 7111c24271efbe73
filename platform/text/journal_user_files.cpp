#include "platform/text/journal_user_files.h"

#include <cstring>

#include "platform/files/user_file_store.h"

void UserFileJournalStore::fill_descriptor(const JournalFileSpec& spec, UserFileDescriptor* d) {
    UserFileDescriptor::set_name(d->data_file_name, spec.data_file_name);
    UserFileDescriptor::set_name(d->entry_folder_name, spec.entry_folder_name);
    UserFileDescriptor::set_name(d->text1, spec.texts[0].c_str());
    UserFileDescriptor::set_name(d->text2, spec.texts[1].c_str());
    UserFileDescriptor::set_name(d->text3, spec.texts[2].c_str());
    d->format_tag = spec.format_tag;
    d->spare[0] = spec.spare[0];
    d->spare[1] = spec.spare[1];
    d->max_data_size = spec.max_data_size;
    d->write_info = spec.write_info;
    d->stamp = spec.stamp;
}

AsyncOperation* UserFileJournalStore::read_async(void* owner, const JournalFileSpec& spec, uint8_t* buffer,
                                                 uint32_t capacity, uint32_t* size) {
    UserFileDescriptor d;
    fill_descriptor(spec, &d);
    std::memset(buffer, 0, capacity);
    *size = capacity;
    return store_->read_async(static_cast<UserFileUser*>(owner), d, buffer, capacity, false);
}

AsyncOperation* UserFileJournalStore::write_async(void* owner, const JournalFileSpec& spec, const uint8_t* data,
                                                  uint32_t size) {
    UserFileDescriptor d;
    fill_descriptor(spec, &d);
    return store_->write_async(static_cast<UserFileUser*>(owner), d, UserFileBytes{data, size}, nullptr,
                               UserFileBytes{nullptr, 0}, true);
}
