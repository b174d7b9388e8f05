#pragma once

#include <stdexcept>
#include <string>

#include <sys/types.h>

namespace lumaret::internal {

// A file that could not be written, with the system's reason ("No space left on
// device") apart from the message.
struct file_error : std::runtime_error {
    file_error(const std::string& message, const std::string& reason);
    std::string reason;
};

// A file written in full under a temporary name beside its target and moved over
// the target only by commit(); removed when it was not. The temporary name starts
// with a dot and ends ".lumaret-XXXXXX", within the file system's name length, and
// is removed should the process be interrupted (see remove_temporary_files_on_signals).
// Its mode is the target's when that exists, else 0666 less the umask.
class staged_file {
public:
    // Throws file_error "Unable to create file "TARGET": <the system's reason>".
    explicit staged_file(const std::string& target);
    staged_file(const staged_file&) = delete;
    staged_file& operator=(const staged_file&) = delete;
    ~staged_file();

    // The temporary file, open for reading and writing until commit(); it stays
    // ours to close. Never reopen it by name: a signal may have removed it.
    int file_descriptor() const { return descriptor; }
    const std::string& name() const { return temporary; }
    // Writes `bytes` and flushes them to disk; throws naming the target and the reason.
    void write(const std::string& bytes);
    // Moves the file over the target; throws naming the target and the reason.
    void commit();

private:
    std::string target;
    std::string temporary;
    int slot = -1;
    int descriptor = -1;
    bool committed = false;
};

// Writes `bytes` to a new file beside `path` and renames it over `path`, keeping the
// old file's permissions (0666 less the umask for a new file). On any failure the
// old file stays as it was, nothing new is left behind, and the result is false,
// with the system's reason ("File too large") in `reason` when given.
// A path that is a symbolic link replaces the file the link names, never the link.
bool replace_file(const std::string& path, const std::string& bytes, std::string* reason = nullptr);

// The file that replacing `path` changes: symbolic links followed to the file they
// name, which need not exist yet. Throws std::runtime_error naming `path` when that
// file exists and is not a regular file (a device, a FIFO, a folder) or the links
// do not end.
std::string replacement_target(const std::string& path);

// The mode of a new file: 0666 less the process's umask.
mode_t new_file_mode();

// On SIGINT, SIGTERM and SIGHUP the temporary files being written are removed before
// the signal takes its usual course; SIGXFSZ is ignored, so that a write past the
// file size limit fails (and is reported) rather than killing the process.
void remove_temporary_files_on_signals();

// Whether a file name is one of ours left by a process that could not clean up
// (the current form, or "NAME.tif.XXXXXX" / "NAME.tiff.XXXXXX" of older versions).
bool is_temporary_leftover(const std::string& file_name);

}  // namespace lumaret::internal
