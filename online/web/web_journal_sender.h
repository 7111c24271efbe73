#pragma once
// The event journal's sender over the web service: every text the journal hands over (one JSON
// object of a category and its pairs) is POSTed to the journal path through the shared
// web-service client; its outcome is not reported back, as the journal expects none, but it is
// counted. At most kJournalPostsInFlight texts wait for the service at a time, so a service that
// stops answering neither fills the HTTP queue the other web calls share nor holds more than
// those texts; a text that cannot be posted (no client, that many waiting, a full HTTP queue) is
// dropped and counted as dropped.
#include <cstdint>

#include "platform/text/event_journal.h"

constexpr int32_t kJournalPostsInFlight = 256;

class WebJournalSender final : public JournalSender {
public:
    ~WebJournalSender() override;
    void send(const NameArg& text) override;
    // Texts posted to the service so far, and of them those it took, those that failed (an HTTP
    // failure, a time-out) and those still waiting; texts dropped without being posted.
    int32_t posted() const { return posted_; }
    int32_t delivered() const { return delivered_; }
    int32_t failed() const { return failed_; }
    int32_t waiting() const { return posted_ - delivered_ - failed_; }
    int32_t dropped() const { return dropped_; }

private:
    int32_t posted_ = 0;
    int32_t delivered_ = 0;
    int32_t failed_ = 0;
    int32_t dropped_ = 0;
};
