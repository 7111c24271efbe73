#pragma once
// The platform's text-verification request as the match documents use it: created with a fixed
// request name and the service values, given the texts to verify, then started and updated until
// it reports a finished state (2 failed, 3 done, 4 cancelled) and a count of findings.
// Header-only until the platform service exists; tests install a fake.
#include <cstdint>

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
