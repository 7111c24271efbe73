/*
 * Delivers pictures asked for by name and runs the loader behind them as an engine service.
 * start_request only records the name and slot; the first update of the request opens, reads and
 * decodes the file, writes the image to the slot and raises a counter in the loader. The service
 * makes the loader at start, hands it to scripts as "image_loader", and deletes it at stop after
 * saving its counters. Requests keep a plain pointer to the loader, so a pending one must not be
 * polled once the loader is gone.
 */
#include "vector/image/data_image_loader.h"

#include <cstdio>
#include <string>

#include "platform/services/engine_registry.h"
#include "platform/services/file_system_service.h"
#include "script/binding/file_system.h"
#include "script/binding/heap.h"
#include "script/binding/engine_services.h"
#include "vector/image/image.h"

namespace {

// Without a file system service to locate the file, the message goes straight to the engine's
// error report with the bare name.
void report(const FileSystemService* reports, const char* name, const char* problem) {
    if (reports) report_file_problem(*reports, name, DataImageLoader::kUser, problem);
    else engine_report_error("%s: '%s' %s", DataImageLoader::kUser, name, problem);
}

}  // namespace

// Pending moves once to complete or cancelled, and both are final. The loader and the slot are
// borrowed and must outlive the poll that loads.
class DataImageRequest final : public AsyncRequestInterface {
public:
    // The name is kept as a string of its own for the later poll. A null name becomes empty, since
    // a std::string cannot be built from null, and load() then refuses it as unreadable.
    DataImageRequest(DataImageLoader* loader, const NameArg& name, Image** out) : loader_(loader), out_(out) {
        name_ = name.c_str() ? name.c_str() : "";
    }
    // The whole read and decode happens inside this call, so the poll that finds the request
    // pending blocks until it has ended.
    bool update(float) override {
        if (state_ == kAsyncRequestPending) load();
        return state_ != kAsyncRequestPending;
    }
    int32_t state() const override { return state_; }
    // status_ starts as unreadable, so the code means something only once state() is complete.
    AsyncRequestStatus result() const override {
        if (state_ == kAsyncRequestCancelled) return kCancelledRequestStatus;
        return AsyncRequestStatus{status_, 0};
    }
    // A pending request is cancelled and delivers nothing; an ended one stays as it ended.
    bool cancel() override {
        if (state_ != kAsyncRequestPending) return false;
        state_ = kAsyncRequestCancelled;
        return true;
    }

private:
    void load() {
        // Set before any work so that each return below leaves the request ended; failure shows in
        // status_, not in the state.
        state_ = kAsyncRequestComplete;
        FileSystem* files = loader_->files_;
        // Image::load returns null for unreadable and undecodable files alike, so this separate
        // open tells the two statuses apart.
        FileHandle* probe = files && !name_.empty() ? files->open_for_reading(name_.c_str(), kImageLargestFile) : nullptr;
        if (!probe) {
            status_ = kDataImageUnreadable;
            ++loader_->refused_;
            // The data files have said why when they found something other than a file to read.
            if (!files || !files->open_failure_reported())
                report(loader_->reports_, name_.c_str(), "cannot be read; no picture is delivered");
            return;
        }
        // Image::load opens the file again itself.
        files->close(probe);
        std::string problem;
        Image* image = Image::load(files, NameArg(name_.c_str()), &problem);
        if (!image) {
            status_ = kDataImageNotAPicture;
            ++loader_->refused_;
            if (problem.empty()) problem = "is not a picture (damaged or of another kind)";
            report(loader_->reports_, name_.c_str(), (problem + "; no picture is delivered").c_str());
            return;
        }
        status_ = kDataImageDelivered;
        ++loader_->delivered_;
        *out_ = image;
    }

    DataImageLoader* loader_;
    Image** out_;
    std::string name_;
    int32_t state_ = kAsyncRequestPending;
    int32_t status_ = kDataImageUnreadable;
};

AsyncRequestInterface* DataImageLoader::start_request(const NameArg& name, Image** out) {
    // Without a slot there is nowhere to deliver. Clearing the slot here means a refused or
    // cancelled request leaves it null.
    if (!out) return nullptr;
    *out = nullptr;
    return new DataImageRequest(this, name, out);
}

// ---- the engine's loader ----

extern LuaBoundClass g_image_loader_class;

namespace {

DataImageLoader* g_loader = nullptr;
// Counts saved at stop, so that images_describe can still give them when no loader exists.
int32_t g_delivered_at_stop = 0;
int32_t g_refused_at_stop = 0;

// Starts with the 3-D scene, after the file systems, and reads through the data files.
ServiceStart images_start(EngineRun&) {
    const ServiceRegistry* registry = engine_service_registry();
    auto* files = require_service<FileSystem>(registry, kFileLayerName, DataImageLoader::kUser);
    if (!files) return ServiceStart::failed;
    g_loader = new DataImageLoader(files, registry->get<FileSystemService>(kDataFileSystemName));
    return ServiceStart::running;
}

// Uses g_loader unchecked, so a start that returned running must have come first.
void images_stop(EngineRun&) {
    g_delivered_at_stop = g_loader->delivered();
    g_refused_at_stop = g_loader->refused();
    delete g_loader;
    g_loader = nullptr;
}

void images_publish(EngineRun&, lua_State* L, int table) {
    // The cast makes the pointer match the base class that the descriptor stands for. The push
    // moves the stack top, so `table` must be an absolute index.
    LuaBinding::push_object(L, &g_image_loader_class.descriptor, static_cast<ImageLoader*>(g_loader));
    lua_setfield(L, table, "image_loader");
}

void images_describe(char* out, size_t capacity) {
    std::snprintf(out, capacity, "%d pictures delivered, %d refused", g_loader ? g_loader->delivered() : g_delivered_at_stop,
                  g_loader ? g_loader->refused() : g_refused_at_stop);
}

// No frame functions are needed because requests do their work when polled.
constinit const EngineService kImageService{.name = "images",
                                            .boot = BootStage::scene,
                                            .frame_stage = FrameStage::none,
                                            .start = images_start,
                                            .frame = nullptr,
                                            .begin_frame = nullptr,
                                            .stop = images_stop,
                                            .publish = images_publish,
                                            .describe = images_describe};
EngineServiceRegistration s_image_service(kImageService);

}  // namespace

DataImageLoader* engine_image_loader() { return g_loader; }
