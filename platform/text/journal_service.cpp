// The event journal as a service of the engine program: one process-wide journal whose saved file
// is an entry of the user file store. The first frames load the previous runs' file and open
// this run (a missing or damaged file is reported and the journal starts fresh; a file that could
// not be read for any other reason is reported and left as it is, and this run's journal is not
// saved over it); the stop saves the journal and waits for the write before the store stops.
#include <cstdio>

#include "host/os/files.h"
#include "host/thread/thread.h"
#include "platform/files/file_services.h"
#include "platform/files/user_file_format.h"
#include "platform/files/worker_thread.h"
#include "platform/text/event_journal.h"
#include "platform/text/journal_service.h"
#include "platform/text/journal_user_files.h"
#include "script/binding/engine_services.h"


namespace {

// Receives the texts of reported events while no other sender is attached: texts are counted, not
// delivered.
class CountingSender : public JournalSender {
public:
    void send(const NameArg&) override { ++sent; }
    int32_t sent = 0;
};

CountingSender g_sender;
constexpr const char* kSenderName = "engine";
UserFileJournalStore* g_journal_store = nullptr;
JournalHost g_host{0};
char g_file_path[PathString::kCapacity + 64] = "";
bool g_saved = false;
bool g_save_tried = false;
// The saved file is there but could not be read (no memory for it, larger than the journal, a read
// error): the earlier runs may be in it, so it is left alone and this run's journal is not saved.
// A read that failed where no file is has nothing to keep: the journal starts fresh.
bool g_keep_saved_file = false;

// One step of the journal; reports how the saved file was found when this step opens the run.
void journal_step() {
    const bool was_started = g_event_journal->started();
    const AsyncOperation* read = g_event_journal->file_job();
    const bool read_final = read && async_state_is_final(read->state());
    const bool read_ok = read_final && read->state() == kAsyncSucceeded;
    const uint64_t read_result = read_final ? read->result() : 0;
    g_event_journal->update(&g_host, engine_local_user(), g_journal_store);
    if (was_started || !g_event_journal->started()) return;
    if (g_event_journal->run_counter() > 1) return;  // an earlier run's file was loaded
    const host::PathKind kind = host::path_kind(g_file_path);
    // Nothing is at the path: there are no earlier runs to keep, whatever the read met first (a
    // read that had no memory for its worker or its buffer fails before it opens the file).
    const bool missing = kind == host::PathKind::none &&
                         (static_cast<uint32_t>(read_result) == kUserFileCannotOpen ||
                          host::open_failure_is_missing(host::OpenFailure{host::last_error()}));
    if (kind == host::PathKind::directory)
        engine_report_error("the saved journal '%s' is a folder, not a journal file: the journal starts fresh and "
                            "cannot be saved there",
                            g_file_path);
    else if (read_ok || static_cast<uint32_t>(read_result) == kUserFileBadChecksum ||
             static_cast<uint32_t>(read_result) == kUserFileBadTag)
        engine_report_error("saved journal '%s' is damaged: the journal starts fresh", g_file_path);
    else if (missing)
        engine_report("no saved journal at '%s' yet: the journal starts fresh", g_file_path);
    else {
        g_keep_saved_file = true;
        engine_report_error("saved journal '%s' cannot be read (result 0x%llx): it is left as it is, and this "
                            "run's journal will not be saved over it",
                            g_file_path, static_cast<unsigned long long>(read_result));
    }
}

// Runs the store and the journal until `done` holds, for at most about five seconds.
// A pass lets the store finish and start requests both before and after the journal's step, so
// a request the step makes starts at once, and waits only when the pass did not end the pump.
void pump_store_until(bool (*done)()) {
    for (int i = 0; i < 5000 && !done(); ++i) {
        const uint64_t seen = worker_finish_count();
        engine_user_file_store()->update(0.0f);
        journal_step();
        engine_user_file_store()->update(0.0f);
        if (done()) break;
        wait_for_worker_finish(seen, 1);
    }
}

ServiceStart journal_start(EngineRun&) {
    UserFileStore* store = engine_user_file_store();
    if (!store) {
        engine_report_error("the event journal needs the user file store");
        return ServiceStart::failed;
    }
    std::snprintf(g_file_path, sizeof g_file_path, "%s/%s/%s%s", engine_user_file_folder(), kJournalFileName,
                  kJournalFileName, kUserFileExtension);
    g_keep_saved_file = false;
    g_save_tried = false;
    g_event_journal = new EventJournal;
    g_event_journal->attach_sender(&g_sender, StringPool::instance().intern(kSenderName));
    g_event_journal->set_enabled2(true);
    g_journal_store = new UserFileJournalStore(store);
    return ServiceStart::running;
}

void journal_frame(EngineRun&) { journal_step(); }

// Saves the journal and waits for the write, once (a run ended without the script saves before
// any service stops).
void journal_save(EngineRun& run) {
    if (g_save_tried) return;
    g_save_tried = true;
    // A start that ran out of memory made no journal: there is nothing to save, and the run
    // failed already.
    if (!g_event_journal || !g_journal_store) return;
    // Without the script the texts go to the journal's own counting sender: another sender (the
    // web's) hands them to a client whose queue the held script's thread may hold.
    if (run.script_held) g_event_journal->attach_sender(&g_sender, StringPool::instance().intern(kSenderName));
    // A run shorter than the load still opens its run record, so what it recorded is saved.
    pump_store_until([] { return g_event_journal->started(); });
    if (g_keep_saved_file) {
        engine_report_error("the saved journal '%s' was not read, so it is kept as it was: %d events of this run "
                            "not saved",
                            g_file_path, g_event_journal->event_count());
    } else if (g_event_journal->started()) {
        pump_store_until([] { return g_event_journal->file_job() == nullptr; });
        if (g_event_journal->start_save(g_journal_store, engine_local_user())) {
            const AsyncOperation* job = g_event_journal->file_job();
            for (int i = 0; i < 5000 && !async_state_is_final(job->state()); ++i) {
                const uint64_t seen = worker_finish_count();
                engine_user_file_store()->update(0.0f);
                if (async_state_is_final(job->state())) break;
                wait_for_worker_finish(seen, 1);
            }
            g_saved = job->state() == kAsyncSucceeded;
            if (!g_saved)
                engine_report_error("the journal could not be saved to '%s' (result 0x%llx): %d runs, %d events "
                                    "not saved",
                                    g_file_path, static_cast<unsigned long long>(job->result()),
                                    g_event_journal->run_count(), g_event_journal->event_count());
        } else {
            engine_report_error("the journal's save to '%s' could not start: %d runs, %d events not saved",
                                g_file_path, g_event_journal->run_count(), g_event_journal->event_count());
        }
    } else {
        engine_report_error("the saved journal '%s' did not load in time; this run's events are not saved",
                            g_file_path);
    }
    // A run whose journal is lost does not end as a clean one.
    if (!g_saved) run.failed = true;
    if (g_saved)
        engine_report("journal saved: %d runs, %d events in '%s'", g_event_journal->run_count(),
                      g_event_journal->event_count(), g_file_path);
}

void journal_stop(EngineRun& run) {
    journal_save(run);
    delete g_event_journal;
    g_event_journal = nullptr;
    delete g_journal_store;
    g_journal_store = nullptr;
}

void journal_describe(char* out, size_t capacity) {
    if (!g_event_journal) return;
    std::snprintf(out, capacity, "run %d, %d runs, %d events, %d texts for the sender", g_event_journal->run_counter(),
                  g_event_journal->run_count(), g_event_journal->event_count() + g_event_journal->pending_count(),
                  g_sender.sent);
}

constinit const EngineService kJournalService{.name = "event journal",
                                              .boot = BootStage::journal,
                                              .frame_stage = FrameStage::journal,
                                              .start = journal_start,
                                              .frame = journal_frame,
                                              .stop = journal_stop,
                                              .save = journal_save,
                                              .publish = nullptr,
                                              .describe = journal_describe};
EngineServiceRegistration s_journal_service(kJournalService);

}  // namespace

void engine_journal_attach_sender(JournalSender* sender) {
    if (!g_event_journal) return;
    g_event_journal->attach_sender(sender ? sender : &g_sender, StringPool::instance().intern(kSenderName));
}
