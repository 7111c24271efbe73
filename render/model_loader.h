#pragma once
// The service that turns a model name into a model instance. The instance comes back at once;
// it reports through its load state whether it has loaded yet.
#include <cstdint>

#include "script/binding/name_handle.h"

class ModelInstance;
struct FileLoadRecord;

// The loader's service for whole files that travel with its models (instance files and the like).
class ModelFileService {
public:
    virtual ~ModelFileService() = default;
    // Starts loading the named file asynchronously; the returned record carries the request and is
    // moved to its owner, which passes it back to load_state and end_load.
    virtual FileLoadRecord load_file(const NameArg& name) = 0;
    // 0 while loading, 1 once the file's bytes are in the record's second buffer (allocated from
    // the engine heap and owned by the record), 2 when the file could not be loaded.
    virtual int32_t load_state(FileLoadRecord& record) = 0;
    // Gives the record's request back (the record's buffers stay with the record).
    virtual void end_load(FileLoadRecord& record) = 0;
};

class ModelLoader {
public:
    virtual ~ModelLoader() = default;
    // The loader's file service; null for loaders that load models only.
    virtual ModelFileService* file_service() { return nullptr; }
    // `ticket` (of `ticket_size` bytes) travels with the request; `flag` marks panel parts.
    virtual ModelInstance* load(const NameArg& name, void* model_context, const uint8_t* ticket, int32_t ticket_size,
                                uint8_t fixed, bool flag) = 0;
};

struct LuaBoundClass;
// Model loaders as scripts hold them (handed out by the engine; no methods of their own).
extern LuaBoundClass g_model_loader_class;
