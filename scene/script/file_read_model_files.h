#pragma once
// The model loader's whole-file service over the engine's asynchronous file reads: each load is
// one read request, polled from the caller's thread; the file's bytes arrive in an engine-heap
// buffer that the load record owns.
#include "render/file_read_contract.h"
#include "render/model_loader.h"

class FileReadModelFiles final : public ModelFileService {
public:
    explicit FileReadModelFiles(FileReadService* files) : files_(files) {}

    // A read that cannot start gives a record that reports 2 (not loadable) when polled.
    FileLoadRecord load_file(const NameArg& name) override;
    int32_t load_state(FileLoadRecord& record) override;
    // Closes the read; bytes that arrived stay with the record.
    void end_load(FileLoadRecord& record) override;

    // Reads started and not yet given back.
    int32_t open_loads() const { return open_; }

private:
    FileReadService* files_;
    int32_t open_ = 0;
};
