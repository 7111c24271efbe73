// The engine's text verification: the requests that the match documents make to have a name
// checked before it is shown are answered over the word filter's phrase test. A request reports
// done at its first update after it was started, with one finding per text that holds a reserved
// or contact phrase; the program installs the service at boot as `g_text_check_service`.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/text/text_check.h"
#include "platform/text/word_filter.h"
#include "script/binding/engine_services.h"

namespace {

// States a request reports, as the platform numbers them.
constexpr int32_t kCheckIdle = 0;
constexpr int32_t kCheckRunning = 1;
constexpr int32_t kCheckDone = 3;
constexpr int32_t kCheckCancelled = 4;

int32_t g_checked_texts = 0;
int32_t g_flagged_texts = 0;

class WordFilterCheckRequest : public TextCheckRequest {
public:
    explicit WordFilterCheckRequest(const WordFilter& filter) : filter_(filter) {}
    void add_text(const char* text) override {
        if (state_ == kCheckIdle && text) texts_.emplace_back(text);
    }
    void start() override {
        if (state_ == kCheckIdle) state_ = kCheckRunning;
    }
    bool update() override {
        if (state_ != kCheckRunning) return false;
        for (const std::string& t : texts_) {
            NameArg word;
            if (filter_.match_phrase(t.c_str(), &word)) ++findings_;
        }
        g_checked_texts += static_cast<int32_t>(texts_.size());
        g_flagged_texts += findings_;
        state_ = kCheckDone;
        return true;
    }
    int32_t state() const override { return state_; }
    int32_t findings() const override { return findings_; }
    // Only a request still under way can be cancelled.
    bool cancel() override {
        if (state_ != kCheckRunning && state_ != kCheckIdle) return false;
        state_ = kCheckCancelled;
        return true;
    }

private:
    const WordFilter& filter_;
    std::vector<std::string> texts_;
    int32_t state_ = kCheckIdle;
    int32_t findings_ = 0;
};

class WordFilterCheckService : public TextCheckService {
public:
    WordFilterCheckService() { filter_.construct(); }
    ~WordFilterCheckService() override { filter_.destruct(); }
    TextCheckRequest* create(const char*, uint64_t) override { return new WordFilterCheckRequest(filter_); }

private:
    WordFilter filter_;
};

std::unique_ptr<TextCheckService> g_service;

ServiceStart text_checks_start(EngineRun&) {
    g_service = make_word_filter_check_service();
    g_text_check_service = g_service.get();
    return ServiceStart::running;
}

void text_checks_stop(EngineRun&) {
    if (g_text_check_service == g_service.get()) g_text_check_service = nullptr;
    g_service.reset();
}

void text_checks_describe(char* out, size_t capacity) {
    std::snprintf(out, capacity, "%d texts checked, %d flagged", g_checked_texts, g_flagged_texts);
}

}  // namespace

std::unique_ptr<TextCheckService> make_word_filter_check_service() { return std::make_unique<WordFilterCheckService>(); }

namespace {

constinit const EngineService kTextCheckService{.name = "text checks",
                                                .boot = BootStage::text,
                                                .frame_stage = FrameStage::none,
                                                .start = text_checks_start,
                                                .frame = nullptr,
                                                .begin_frame = nullptr,
                                                .stop = text_checks_stop,
                                                .publish = nullptr,
                                                .describe = text_checks_describe};
EngineServiceRegistration s_text_check_service(kTextCheckService);

}  // namespace
