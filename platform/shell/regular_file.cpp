/*
 * Opens and reads files only when they are regular. OpenRegularFile is the gate, ReadRegularFile
 * builds a bounded whole-file read on it, and NamesIrregularFile is a stat check for code that
 * opens a path by name itself.
 */
#include "platform/shell/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int OpenRegularFile(const char* path, int flags, unsigned mode) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    // O_NONBLOCK lets the open of a FIFO with no writer return at once; the caller's own blocking
    // flag is put back below once the descriptor is known to be a regular file.
    const int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, mode_t(mode));
    if (fd < 0) return -1;
    struct stat st {};
    const int status = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || status < 0 ||
        fcntl(fd, F_SETFL, (status & ~O_NONBLOCK) | (flags & O_NONBLOCK)) != 0) {
        // Only a folder gives EISDIR; every other refusal reports EINVAL.
        const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool ReadRegularFile(const std::string& path, size_t limit, std::string* out, bool* tooLarge) {
    if (tooLarge) *tooLarge = false;
    const int fd = OpenRegularFile(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    std::string bytes;
    char chunk[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // The bound is checked before each append, so a file of exactly `limit` bytes reads whole;
        // a read error leaves `tooLarge` false.
        if (n < 0 || bytes.size() + size_t(n) > limit) {
            if (n > 0 && tooLarge) *tooLarge = true;
            ok = false;
            break;
        }
        if (n == 0) break;
        bytes.append(chunk, size_t(n));
    }
    close(fd);
    if (ok) out->swap(bytes);
    return ok;
}

bool NamesIrregularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

} // namespace platform
