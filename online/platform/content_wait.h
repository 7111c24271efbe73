#pragma once
// Waiting for content with a percentage to show: on the task-queue platform the installation
// progress of the game's two content chunks, elsewhere a countdown whose length is a setting.
#include <cstdint>
#include <string>

#include "host/gamesdk/task_queue.h"

// Where a wait reads its settings.
class ContentWaitSource {
public:
    virtual ~ContentWaitSource() = default;
    // The setting's text; false when there is no such setting.
    virtual bool setting_text(const char* name, std::string* out) const = 0;
};

// The countdown's length in seconds.
constexpr const char* kContentWaitSetting = "content_wait_seconds";
// The percentage in which 100 means done.
constexpr double kContentPercentScale = 100.0;
// The chunks the monitor follows and how often it reports.
constexpr uint32_t kContentChunkA = 1001;
constexpr uint32_t kContentChunkB = 1002;
constexpr uint32_t kContentUpdateIntervalMs = 1000;

class ContentWaitImpl {
public:
    virtual ~ContentWaitImpl() = default;
    virtual bool start(const ContentWaitSource* source) = 0;
    virtual void stop() = 0;
    virtual int32_t percent() const = 0;
    virtual bool is_finished() const = 0;
    virtual bool poll(float dt) = 0;
};

class Countdown final : public ContentWaitImpl {
public:
    bool start(const ContentWaitSource* source) override;
    void stop() override {}
    int32_t percent() const override;
    bool is_finished() const override { return remaining_ == 0.0f; }
    bool poll(float dt) override;
    float total() const { return total_; }
    float remaining() const { return remaining_; }

private:
    float total_ = 0.0f;
    float remaining_ = 0.0f;
};

class ProgressMonitor final : public ContentWaitImpl {
public:
    ~ProgressMonitor() override;
    bool start(const ContentWaitSource* source) override;
    void stop() override;
    int32_t percent() const override { return percent_; }
    bool is_finished() const override { return !active_ || complete_; }
    bool poll(float dt) override;
    bool complete() const { return complete_; }

private:
    static void on_progress(void* context, host::gamesdk::InstallMonitorHandle monitor);
    void close_monitor();
    host::gamesdk::TaskQueueHandle queue_ = nullptr;
    host::gamesdk::InstallMonitorHandle monitor_ = nullptr;
    bool active_ = false;
    bool complete_ = false;
    int32_t percent_ = 0;
};

class ContentWait {
public:
    ContentWait() = default;
    ~ContentWait() { delete impl_; }
    ContentWait(const ContentWait&) = delete;
    ContentWait& operator=(const ContentWait&) = delete;

    bool start(const ContentWaitSource* source);
    void stop() {
        if (impl_) impl_->stop();
    }
    int32_t percent() const { return impl_ ? impl_->percent() : 0; }
    // A wait that never started has nothing to wait for.
    bool is_finished() const { return impl_ ? impl_->is_finished() : true; }
    bool poll(float dt) { return impl_ ? impl_->poll(dt) : false; }
    const ContentWaitImpl* impl() const { return impl_; }

private:
    ContentWaitImpl* impl_ = nullptr;
};
