#pragma once
// The platform's text-verification request as the match documents use it: created with a fixed
// request name and the service values, given the texts to verify, then started and updated until
// it reports a finished state (2 failed, 3 done, 4 cancelled) and a count of findings.
// The engine installs its service at boot (the "text checks" service): requests answered over
// the word filter's phrase test.
#include <cstdint>
#include <memory>

class TextCheckRequest {
public:
    virtual ~TextCheckRequest() = default;
    virtual void add_text(const char* text) = 0;
    virtual void start() = 0;
    // True when the request made progress.
    virtual bool update() = 0;
    virtual int32_t state() const = 0;
    virtual int32_t findings() const = 0;
    virtual bool cancel() = 0;
};

class TextCheckService {
public:
    virtual ~TextCheckService() = default;
    virtual TextCheckRequest* create(const char* request_name, uint64_t service) = 0;
};
inline TextCheckService* g_text_check_service = nullptr;

// The engine's service: a request reports done (state 3) at its first update after `start`,
// with one finding per added text that holds a phrase of the word filter's two phrase lists;
// texts added after `start` are not checked; only a request not yet done can be cancelled.
std::unique_ptr<TextCheckService> make_word_filter_check_service();
