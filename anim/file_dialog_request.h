#pragma once
// An asynchronous request that shows the open or save file dialog on a worker thread (64 KiB
// stack) and keeps the chosen path. Pending (1) until the worker stores the path and the state
// 3 (done) or 4 (no file chosen, or the worker could not start); the result path is empty until
// then. Filter texts separate their entries with '|'. The process's current directory is saved
// before the dialog and restored after it.
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/files/async_file_service.h"
#include "script/binding/name_handle.h"

class WorkerThread;

class FileDialogRequest : public AsyncFileHandle {
public:
    static constexpr int32_t kPending = 1;
    static constexpr int32_t kDone = 3;
    static constexpr int32_t kFailed = 4;
    static constexpr char kFilterSeparator = '|';
    static constexpr uint32_t kDialogUnits = 520;  // the dialog's path buffer, in UTF-16 units
    // Room for the UTF-8 of any path the dialog buffer holds, so a chosen path is never cut.
    static constexpr uint32_t kPathBytes = kDialogUnits * 3 + 1;
    static constexpr uint32_t kStackBytes = 64 * 1024;

    FileDialogRequest(NameHandle* filter, bool save);
    // Waits for the worker.
    ~FileDialogRequest() override;
    FileDialogRequest(const FileDialogRequest&) = delete;
    FileDialogRequest& operator=(const FileDialogRequest&) = delete;

    bool update(float) override { return state() != kPending; }
    int32_t state() const override { return state_.load(std::memory_order_acquire); }
    uint64_t result() const override { return state() == kDone ? 0 : 1; }
    bool cancel() override { return false; }
    // A new reference to the chosen path (the empty name while pending or when none was chosen).
    NameHandle* result_path() const;

    NameHandle* filter() const { return filter_; }
    // The filter text as the dialog takes it: UTF-16, every separator a NUL, ended by two NULs.
    static std::u16string filter_list(const char* text);
    bool save() const { return save_ != 0; }

private:
    static void run(void* self);

    std::atomic<int32_t> state_{kPending};
    NameHandle* path_;  // written by the worker before the state leaves pending
    NameHandle* filter_;
    uint8_t save_;
    WorkerThread* worker_ = nullptr;
    char chosen_[kPathBytes];  // this request's result buffer, written by the worker
};
