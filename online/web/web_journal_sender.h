#pragma once
// The event journal's sender over the web service: every text the journal hands over (one JSON
// object of a category and its pairs) is POSTed to the journal path through the shared
// web-service client; its outcome is not reported back, as the journal expects none.
#include "platform/text/event_journal.h"

class WebJournalSender final : public JournalSender {
public:
    ~WebJournalSender() override;
    void send(const NameArg& text) override;
    // Texts handed over so far (sent or dropped for want of a client).
    int32_t sent() const { return sent_; }

private:
    int32_t sent_ = 0;
};
