#pragma once
// The running engine's event journal as other modules reach it.
class JournalSender;

// Hands the journal's texts to `sender` from now on (the web-service sender, once the web side of
// online play runs); null gives them back to the journal's own sender, which only counts them.
void engine_journal_attach_sender(JournalSender* sender);
