#pragma once
// The one way the platform opens a file that a scene names: a pipe, a device, a socket or a folder
// put where a file is expected is refused, never opened to wait on (a pipe with no writer would
// block the message loop for ever).
#include <cstddef>
#include <string>

namespace platform {

// open(2) of a regular file: the open never waits, and anything else is closed again with errno
// EINVAL (EISDIR for a folder). `flags` as open's; the descriptor is blocking as usual. -1 on failure.
int OpenRegularFile(const char* path, int flags, unsigned mode = 0666);
// A whole regular file of at most `limit` bytes; false when it is none, is larger (then `tooLarge`
// is set, where given) or cannot be read.
bool ReadRegularFile(const std::string& path, size_t limit, std::string* out, bool* tooLarge = nullptr);

// True when a pipe, a device, a socket or a folder stands at `path` (a missing file is not one): for
// the libraries that open files by name themselves, asked just before they do.
bool NamesIrregularFile(const std::string& path);

} // namespace platform
