#pragma once
// The files of a folder that several processes share (the peer SDK's lobbies and peer files, the
// session service's documents): input of other processes, read as the one file-open primitive
// opens them (a regular file, never waiting, within a bound of its kind). What is left out is
// noted once for each path and cause, for the engine to say (take_shared_folder_problem).
#include <cstdint>
#include <string>

namespace host::gamesdk {

// Bounds of the shared documents by kind: a lobby or session document holds a few hundred bytes,
// a peer's port or name file one line.
constexpr int64_t kSharedDocumentBytes = 64 * 1024;
constexpr int64_t kSharedLineBytes = 1024;

// The file whole into `out`; false when it cannot be read. A file that is missing is no problem
// (another process removed it); one that is no regular file or larger than `max_bytes` is left
// out and noted, naming `what` ("lobby", "session document", ...).
bool read_shared_file(const std::string& path, int64_t max_bytes, const char* what, std::string* out);
// Writes the file whole as a new file at `side` renamed over `path`, so a reader in another
// process never sees half of it, and nothing standing at either name is written through: every
// name of the folder follows from files in it, so another process may have put a symbolic link,
// a second name of one of its files (a hard link) or a FIFO there. What stands at the side name is
// removed first and the side file made anew (it fails when something is made there again before
// it); at `path` it is replaced by the rename. What stood at either, but for a lone regular file
// (a writer's leftover, the file's old text), is noted, naming `what`; false when the file could
// not be written (noted when the folder refused it for what stands there).
bool replace_shared_file(const std::string& path, const std::string& side, const std::string& text, const char* what);
// Notes a problem of a shared folder, once for each text.
void note_shared_folder_problem(const std::string& text);
// The oldest noted problem not taken yet; false when there is none.
bool take_shared_folder_problem(std::string* out);

}  // namespace host::gamesdk
