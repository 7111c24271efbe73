// The keyed text tables as a service of the engine program: the markup handlers are registered,
// then every text-table file of <data>/text is merged in name order (a later file overrides per
// key). A missing or damaged file is reported with its path; lookups of keys it would have held
// show the key. The fixed keys the modules register (TextKeyList) are checked against the loaded
// tables, and each one they lack is reported.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/os/files.h"
#include "platform/text/text_markup.h"
#include "platform/text/text_table.h"
#include "script/binding/engine_services.h"

namespace {

constexpr const char* kTextFolder = "text";
constexpr const char* kTextTableExtension = ".bin";

int32_t g_files_loaded = 0;
int32_t g_files_refused = 0;

bool has_extension(const char* name, const char* extension) {
    const size_t n = std::strlen(name), e = std::strlen(extension);
    return n > e && std::strcmp(name + n - e, extension) == 0;
}

ServiceStart text_start(EngineRun& run) {
    g_files_loaded = g_files_refused = 0;
    markup_handlers_register_builtin();
    char folder[PathString::kCapacity + 1];
    std::snprintf(folder, sizeof folder, "%s/%s", run.data_folder, kTextFolder);
    std::vector<std::string> names;
    host::FindItem item;
    if (host::FindHandle* find = host::find_first(folder, "", &item)) {
        do {
            if (!item.is_directory && has_extension(item.name, kTextTableExtension)) names.emplace_back(item.name);
        } while (host::find_next(find, &item));
        host::find_close(find);
    }
    if (names.empty()) {
        engine_report_error("no text tables in '%s': texts show their keys", folder);
        return ServiceStart::degraded;
    }
    std::sort(names.begin(), names.end());
    FolderTextFileReader reader(folder);
    for (const std::string& name : names) {
        if (TextTable::load(reader, name.c_str(), false)) {
            ++g_files_loaded;
        } else {
            ++g_files_refused;
            if (*reader.problem())
                engine_report_error("text table '%s/%s' %s; it was not loaded", folder, name.c_str(), reader.problem());
            else
                engine_report_error("text table '%s/%s' is damaged or unreadable and was not loaded", folder,
                                    name.c_str());
        }
    }
    // Every fixed key the engine's modules look up should have its text in the shipped tables.
    const int32_t missing = report_missing_text_keys();
    return g_files_refused || missing ? ServiceStart::degraded : ServiceStart::running;
}

void text_stop(EngineRun&) { TextTable::unload(); }

void text_describe(char* out, size_t capacity) {
    std::snprintf(out, capacity, "%d files, %d texts", g_files_loaded, TextTable::map().count);
}

constinit const EngineService kTextService{.name = "text tables",
                                           .boot = BootStage::text,
                                           .frame_stage = FrameStage::none,
                                           .start = text_start,
                                           .frame = nullptr,
                                           .stop = text_stop,
                                           .publish = nullptr,
                                           .describe = text_describe};
EngineServiceRegistration s_text_service(kTextService);

}  // namespace
