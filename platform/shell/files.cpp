/*
 * Implements Win32 file calls over POSIX calls on host paths. Device paths arrive as wide strings
 * and are mapped to host paths; host errno values are turned into device error codes by
 * ErrorFromErrno, and failures set the last error through Fail. Open files and searches are kernel
 * objects registered as handles: FileObject owns a descriptor and the requested access that each
 * read, write, truncate and flush checks, and FindObject holds a listing taken and sorted by
 * FindFirstFileW, which FindNextFileW steps through until FindClose destroys it.
 */
#include "platform/shell/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/crt/wide.h"
#include "platform/shell/path_map.h"
#include "platform/shell/regular_file.h"

namespace {

using platform::HostPathFromDevice;

// Owns its descriptor, closing it when the object is destroyed. access holds the GENERIC_READ and
// GENERIC_WRITE bits asked for at CreateFileW, which the calls on the handle check rather than the
// descriptor's own mode.
class FileObject final : public platform::KernelObject {
public:
    FileObject(int descriptor, DWORD rights) : fd(descriptor), access(rights) {}
    ~FileObject() override { close(fd); }
    const int fd;
    const DWORD access;
};

// The stat record is taken at listing time, so FindNextFileW reports sizes and times as they were
// then, not as they are now.
struct FoundEntry {
    std::u16string name;
    struct stat info;
};

class FindObject final : public platform::KernelObject {
public:
    // Unlike FileObject, answers false here; FindClose is the call that destroys a search in this
    // file.
    bool ClosedByCloseHandle() const override { return false; }
    std::string folder;
    std::vector<FoundEntry> entries;
    // Index of the entry FindNextFileW returns next; FindFirstFileW hands out entry 0 and sets
    // this to 1.
    size_t next = 0;
};

FileObject* FileFromHandle(HANDLE handle) {
    FileObject* file = platform::HandleAs<FileObject>(handle);
    if (!file) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

// Tests whether the parent of path is a folder: "a/b" checks "a", "b" checks ".", "/b" checks "/".
// ErrorFromErrno uses it to tell a missing file from a missing folder.
bool FolderExists(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st;
    return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The device's error for a failed host call on `path`.
DWORD ErrorFromErrno(int error, const std::string& path) {
    switch (error) {
    case ENOENT:
        // ENOENT under an existing folder is a missing file; otherwise a segment on the way is
        // missing.
        return FolderExists(path) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_GEN_FAILURE;
    }
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Reads errno at once, so it has to be called before any other call that may change errno.
BOOL FailErrno(const std::string& path) {
    return Fail(ErrorFromErrno(errno, path));
}

// The host path of a device path argument; empty (with the error set) when there is no path.
std::string MapArgument(LPCWSTR path) {
    // A null or empty argument fails here with ERROR_PATH_NOT_FOUND; callers treat any empty
    // result as failure.
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return {};
    }
    return HostPathFromDevice(path);
}

FILETIME FileTimeFromTimespec(const timespec& ts) {
    // FILETIME counts 100 ns ticks: seconds times 10,000,000 plus nanoseconds divided by 100,
    // shifted by FILETIME_UNIX_EPOCH. {1 s, 500 ns} gives 10,000,005 ticks past that offset, then
    // split into low and high halves.
    ULONGLONG ticks = ULONGLONG(int64_t(ts.tv_sec)) * 10000000ULL + ULONGLONG(ts.tv_nsec / 100) + FILETIME_UNIX_EPOCH;
    return FILETIME{DWORD(ticks), DWORD(ticks >> 32)};
}

// Read-only means the owner's write bit is clear. Hidden needs a leading dot and more than one
// unit, so neither "." nor ".." is hidden. FILE_ATTRIBUTE_NORMAL is given only when no other bit
// is set.
DWORD AttributesOf(const struct stat& st, const std::u16string& name) {
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
    if (name.size() > 1 && name[0] == u'.' && name != u"..") attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// Trailing slashes are skipped: "/a/b//" gives "b". For "/" the result is empty.
std::u16string LastSegment(const std::string& hostPath) {
    size_t end = hostPath.size();
    while (end > 1 && hostPath[end - 1] == '/')
        --end;
    size_t slash = hostPath.rfind('/', end - 1);
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    return platform::WideFromUtf8(hostPath.substr(start, end - start));
}

// '*' matches any run of units, '?' exactly one; case is ignored.
bool MatchesPattern(const WCHAR* name, const WCHAR* pattern) {
    const WCHAR* star = nullptr;
    const WCHAR* resume = nullptr;
    while (*name) {
        if (*pattern == u'*') {
            star = pattern++;
            resume = name;
        } else if (*pattern && (*pattern == u'?' || towlower(*pattern) == towlower(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    // Stars left at the pattern's end match the empty rest, so "a*" matches "a".
    while (*pattern == u'*')
        ++pattern;
    return *pattern == 0;
}

void FillFindData(const FoundEntry& entry, WIN32_FIND_DATAW* data) {
    *data = WIN32_FIND_DATAW{};
    data->dwFileAttributes = AttributesOf(entry.info, entry.name);
    data->ftCreationTime = FileTimeFromTimespec(entry.info.st_mtim);
    data->ftLastAccessTime = FileTimeFromTimespec(entry.info.st_atim);
    data->ftLastWriteTime = FileTimeFromTimespec(entry.info.st_mtim);
    if (!S_ISDIR(entry.info.st_mode)) {
        ULONGLONG size = ULONGLONG(entry.info.st_size);
        data->nFileSizeHigh = DWORD(size >> 32);
        data->nFileSizeLow = DWORD(size);
    }
    // Names longer than MAX_PATH - 1 units are cut and still terminated.
    size_t n = std::min(entry.name.size(), size_t(MAX_PATH - 1));
    std::copy_n(entry.name.data(), n, data->cFileName);
    data->cFileName[n] = 0;
}

// The device's error for a failed OpenRegularFile: a pipe or a device in a file's place is refused
// as a folder is.
DWORD OpenError(int error, const std::string& path) {
    // EEXIST here comes from O_EXCL and is reported as ERROR_FILE_EXISTS, not
    // ERROR_ALREADY_EXISTS.
    return error == EEXIST                      ? ERROR_FILE_EXISTS
           : error == EINVAL || error == EISDIR ? ERROR_ACCESS_DENIED
                                                : ErrorFromErrno(error, path);
}

// Retries after EINTR and stops at an error or a zero-byte write; done tells how much was written
// either way.
bool WriteAll(int fd, const char* data, size_t size, size_t* done) {
    *done = 0;
    while (*done < size) {
        ssize_t n = write(fd, data + *done, size - *done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        *done += size_t(n);
    }
    return true;
}

} // namespace

HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD /*shareMode*/, LPSECURITY_ATTRIBUTES /*security*/,
                   DWORD disposition, DWORD /*flagsAndAttributes*/, HANDLE /*templateFile*/) {
    std::string path = MapArgument(fileName);
    if (path.empty()) return INVALID_HANDLE_VALUE;

    bool canRead = access & GENERIC_READ, canWrite = access & GENERIC_WRITE;
    // Read and write gives O_RDWR, write alone O_WRONLY; read alone or neither bit gives O_RDONLY.
    int flags = O_CLOEXEC | (canRead && canWrite ? O_RDWR : canWrite ? O_WRONLY : O_RDONLY);
    switch (disposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case OPEN_EXISTING:
        break;
    // Any other disposition, TRUNCATE_EXISTING among them, is refused.
    default:
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }

    struct stat st;
    // The stat before opening tells whether the file existed, for the ERROR_ALREADY_EXISTS report
    // below, and keeps folders from being opened.
    bool existed = stat(path.c_str(), &st) == 0;
    if (existed && S_ISDIR(st.st_mode)) {
        Fail(ERROR_ACCESS_DENIED); // folders are not opened as files
        return INVALID_HANDLE_VALUE;
    }
    int fd = platform::OpenRegularFile(path.c_str(), flags);
    if (fd < 0) {
        Fail(OpenError(errno, path));
        return INVALID_HANDLE_VALUE;
    }
    auto* file = new (std::nothrow) FileObject(fd, access);
    if (!file) {
        close(fd);
        Fail(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    bool reportsExisting = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    // CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing file but leave ERROR_ALREADY_EXISTS as
    // the last error; every other success sets ERROR_SUCCESS.
    SetLastError(existed && reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return platform::RegisterHandle(file);
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD toRead, DWORD* read, void* /*overlapped*/) {
    if (read) *read = 0;
    FileObject* file = FileFromHandle(handle);
    if (!file) return FALSE;
    if (!(file->access & GENERIC_READ)) return Fail(ERROR_ACCESS_DENIED);
    if (!buffer && toRead) return Fail(ERROR_INVALID_PARAMETER);
    size_t done = 0;
    // Loops until toRead bytes arrive or the end of the file; a short count at the end is success.
    // On an error read still reports the bytes read so far.
    while (done < toRead) {
        ssize_t n = ::read(file->fd, static_cast<char*>(buffer) + done, toRead - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (read) *read = DWORD(done);
            return Fail(ErrorFromErrno(errno, {}));
        }
        if (n == 0) break;
        done += size_t(n);
    }
    if (read) *read = DWORD(done);
    return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD toWrite, DWORD* written, void* /*overlapped*/) {
    if (written) *written = 0;
    FileObject* file = FileFromHandle(handle);
    if (!file) return FALSE;
    if (!(file->access & GENERIC_WRITE)) return Fail(ERROR_ACCESS_DENIED);
    if (!buffer && toWrite) return Fail(ERROR_INVALID_PARAMETER);
    size_t done = 0;
    bool ok = WriteAll(file->fd, static_cast<const char*>(buffer), toWrite, &done);
    // errno is saved before anything else can change it; when it is 0 after a zero-byte write, the
    // failure is reported as a full disk.
    int error = errno;
    if (written) *written = DWORD(done);
    return ok ? TRUE : Fail(ErrorFromErrno(error ? error : ENOSPC, {}));
}

DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD moveMethod) {
    FileObject* file = FileFromHandle(handle);
    if (!file) return INVALID_SET_FILE_POINTER;
    // With distanceHigh the move is the 64-bit value high:low, with the low half taken unsigned so
    // it does not spread its sign: high -1 and low -2 give -2. Without it the 32-bit distance is
    // sign-extended.
    int64_t move = distanceHigh ? int64_t((ULONGLONG(ULONG(*distanceHigh)) << 32) | ULONG(distance)) : distance;
    int64_t base = 0;
    if (moveMethod == FILE_CURRENT) {
        // A failed lseek or fstat leaves base at -1, which the next check refuses.
        base = lseek(file->fd, 0, SEEK_CUR);
    } else if (moveMethod == FILE_END) {
        struct stat st;
        base = fstat(file->fd, &st) == 0 ? int64_t(st.st_size) : -1;
    } else if (moveMethod != FILE_BEGIN) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    int64_t position;
    if (base < 0 || __builtin_add_overflow(base, move, &position)) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (position < 0) {
        Fail(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    // Without a high part the result must fit 32 bits, so a position past 0xFFFFFFFF is refused.
    if (!distanceHigh && position > int64_t(0xFFFFFFFF)) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (lseek(file->fd, position, SEEK_SET) < 0) {
        Fail(ErrorFromErrno(errno, {}));
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh) *distanceHigh = LONG(ULONG(ULONGLONG(position) >> 32));
    SetLastError(ERROR_SUCCESS); // a position of 0xFFFFFFFF is told from failure by this
    return DWORD(position);
}

// Without sizeHigh only the low 32 bits come back. The last error is set to ERROR_SUCCESS so a
// size whose low half is INVALID_FILE_SIZE can be told from failure.
DWORD GetFileSize(HANDLE handle, DWORD* sizeHigh) {
    FileObject* file = FileFromHandle(handle);
    struct stat st;
    if (!file || fstat(file->fd, &st) != 0) {
        if (file) Fail(ErrorFromErrno(errno, {}));
        return INVALID_FILE_SIZE;
    }
    ULONGLONG size = ULONGLONG(st.st_size);
    if (sizeHigh) *sizeHigh = DWORD(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return DWORD(size);
}

BOOL SetEndOfFile(HANDLE handle) {
    FileObject* file = FileFromHandle(handle);
    if (!file) return FALSE;
    if (!(file->access & GENERIC_WRITE)) return Fail(ERROR_ACCESS_DENIED);
    // Cuts or extends the file to the current position.
    off_t position = lseek(file->fd, 0, SEEK_CUR);
    if (position < 0 || ftruncate(file->fd, position) != 0) return Fail(ErrorFromErrno(errno, {}));
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle) {
    FileObject* file = FileFromHandle(handle);
    if (!file) return FALSE;
    if (!(file->access & GENERIC_WRITE)) return Fail(ERROR_ACCESS_DENIED);
    return fsync(file->fd) == 0 ? TRUE : Fail(ErrorFromErrno(errno, {}));
}

BOOL DeleteFileW(LPCWSTR fileName) {
    std::string path = MapArgument(fileName);
    if (path.empty()) return FALSE;
    struct stat st;
    // lstat, so a link is removed itself even when it points at a folder; only a real folder is
    // refused.
    if (lstat(path.c_str(), &st) != 0) return FailErrno(path);
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    return unlink(path.c_str()) == 0 ? TRUE : FailErrno(path);
}

BOOL MoveFileW(LPCWSTR existing, LPCWSTR newName) {
    std::string from = MapArgument(existing);
    if (from.empty()) return FALSE;
    std::string to = MapArgument(newName);
    if (to.empty()) return FALSE;
    struct stat src, dst;
    if (lstat(from.c_str(), &src) != 0) return FailErrno(from);
    if (lstat(to.c_str(), &dst) == 0) {
        // A different file already holds the new name: the move fails and nothing is replaced.
        if (src.st_dev != dst.st_dev || src.st_ino != dst.st_ino) return Fail(ERROR_ALREADY_EXISTS);
        // The new name differs only in case: the lookup found the file itself. Rename to the
        // name as written.
        std::string written = platform::Utf8FromWide(newName, wcslen(newName));
        for (char& c : written)
            if (c == '\\') c = '/';
        size_t slash = to.rfind('/'), writtenSlash = written.rfind('/');
        // Keeps the folder of the mapped target and takes the last segment as written: with target
        // /r/docs/a.txt and new name \Docs\A.TXT, the rename goes to /r/docs/A.TXT.
        to = (slash == std::string::npos ? std::string() : to.substr(0, slash + 1)) +
             (writtenSlash == std::string::npos ? written : written.substr(writtenSlash + 1));
        return rename(from.c_str(), to.c_str()) == 0 ? TRUE : FailErrno(to);
    }
    // RENAME_NOREPLACE makes the check and the rename one step; EINVAL or ENOSYS means the file
    // system or kernel lacks it, and the fallback below checks and renames in two steps.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return TRUE;
    if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    if (errno != EINVAL && errno != ENOSYS) return FailErrno(to);
    // The file system cannot refuse to replace: check first.
    if (lstat(to.c_str(), &dst) == 0) return Fail(ERROR_ALREADY_EXISTS);
    return rename(from.c_str(), to.c_str()) == 0 ? TRUE : FailErrno(to);
}

BOOL CopyFileW(LPCWSTR existing, LPCWSTR newName, BOOL failIfExists) {
    std::string from = MapArgument(existing);
    if (from.empty()) return FALSE;
    std::string to = MapArgument(newName);
    if (to.empty()) return FALSE;
    int in = platform::OpenRegularFile(from.c_str(), O_RDONLY);
    if (in < 0) return Fail(OpenError(errno, from));
    struct stat src, dst;
    if (fstat(in, &src) != 0) {
        close(in);
        return Fail(ERROR_ACCESS_DENIED);
    }
    // stat follows links, so a target that links to the source is caught as the same file.
    if (stat(to.c_str(), &dst) == 0) {
        DWORD error = 0;
        if (src.st_dev == dst.st_dev && src.st_ino == dst.st_ino)
            error = ERROR_SHARING_VIOLATION; // truncating the target would destroy the source
        else if (failIfExists)
            error = ERROR_FILE_EXISTS;
        else if (S_ISDIR(dst.st_mode))
            error = ERROR_ACCESS_DENIED;
        if (error) {
            close(in);
            return Fail(error);
        }
    }
    // O_EXCL under failIfExists closes the gap between the check above and this open. The source's
    // permission bits apply only when the copy is created.
    int out = platform::OpenRegularFile(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | (failIfExists ? O_EXCL : 0),
                                        src.st_mode & 0777);
    if (out < 0) {
        int error = errno;
        close(in);
        return Fail(OpenError(error, to));
    }
    char buffer[65536];
    bool ok = true;
    int error = 0;
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        size_t done;
        // Copies in 64 KiB chunks until read returns 0; an errno of 0 after a zero-byte write
        // counts as a full disk.
        if (n < 0 || (n > 0 && !WriteAll(out, buffer, size_t(n), &done))) {
            ok = false;
            error = errno ? errno : ENOSPC;
            break;
        }
        if (n == 0) break;
    }
    if (ok) {
        const timespec times[2] = {src.st_atim, src.st_mtim};
        futimens(out, times); // the copy keeps the source's write time, as on the device
    }
    close(in);
    // A failing close also fails the copy, but only when nothing failed before, so the first error
    // is the one reported.
    if (close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(to.c_str()); // leave no half-written copy
        return Fail(ErrorFromErrno(error, to));
    }
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES /*security*/) {
    std::string host = MapArgument(path);
    if (host.empty()) return FALSE;
    // An existing folder gives EEXIST and so ERROR_ALREADY_EXISTS; the 0777 mode is reduced by the
    // process umask.
    return mkdir(host.c_str(), 0777) == 0 ? TRUE : FailErrno(host);
}

BOOL RemoveDirectoryW(LPCWSTR path) {
    std::string host = MapArgument(path);
    if (host.empty()) return FALSE;
    if (rmdir(host.c_str()) == 0) return TRUE;
    // POSIX lets rmdir report a non-empty folder with EEXIST as well as ENOTEMPTY.
    if (errno == EEXIST) return Fail(ERROR_DIR_NOT_EMPTY);
    if (errno == ENOTDIR) {
        struct stat st;
        // When lstat finds the path, the last segment exists but is not a folder; otherwise a
        // segment on the way is not a folder and the errno mapping applies.
        if (lstat(host.c_str(), &st) == 0) return Fail(ERROR_DIRECTORY); // names a file
    }
    return FailErrno(host);
}

DWORD GetFileAttributesW(LPCWSTR path) {
    std::string host = MapArgument(path);
    struct stat st;
    if (host.empty()) return INVALID_FILE_ATTRIBUTES;
    if (stat(host.c_str(), &st) != 0) {
        FailErrno(host);
        return INVALID_FILE_ATTRIBUTES;
    }
    // stat follows links; the name for the hidden flag is the last segment of the host path.
    return AttributesOf(st, LastSegment(host));
}

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
    if (!pattern || !data) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string text(pattern);
    size_t split = text.find_last_of(u"\\/");
    // Wildcards are taken only from the last segment: "dir\*.txt" lists "dir" for "*.txt". A
    // pattern ending in a separator has no name part and finds nothing.
    std::u16string namePattern = split == std::u16string::npos ? text : text.substr(split + 1);
    if (namePattern.empty()) {
        Fail(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (namePattern == u"*.*") namePattern = u"*"; // the device's spelling of "everything", names without a dot too
    // No folder part means the host's current folder; a lone leading separator means the device
    // root.
    std::string folder = split == std::u16string::npos ? std::string(".")
                         : split == 0                  ? HostPathFromDevice(u"\\")
                                                       : HostPathFromDevice(text.substr(0, split));

    DIR* dir = opendir(folder.c_str());
    // Every opendir failure is reported as ERROR_PATH_NOT_FOUND, whatever the errno.
    if (!dir) {
        Fail(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto* find = new (std::nothrow) FindObject;
    if (!find) {
        closedir(dir);
        Fail(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    while (dirent* entry = readdir(dir)) {
        FoundEntry found;
        found.name = platform::WideFromUtf8(entry->d_name);
        if (!MatchesPattern(found.name.c_str(), namePattern.c_str())) continue;
        std::string full = folder + "/" + entry->d_name;
        // stat reports what a link points at; lstat keeps a link whose target is gone.
        if (stat(full.c_str(), &found.info) != 0 && lstat(full.c_str(), &found.info) != 0)
            continue; // vanished while listed
        find->entries.push_back(std::move(found));
    }
    closedir(dir);
    // Listing order of the host is arbitrary: give the dot entries first, then names in order.
    std::sort(find->entries.begin(), find->entries.end(), [](const FoundEntry& a, const FoundEntry& b) {
        // Dot entries come first, "." before "..", then names ignoring case, with ties broken by
        // exact UTF-16 order so "A" comes before "a".
        bool dotA = a.name == u"." || a.name == u"..", dotB = b.name == u"." || b.name == u"..";
        if (dotA != dotB) return dotA;
        int order = _wcsicmp(a.name.c_str(), b.name.c_str());
        return order != 0 ? order < 0 : a.name < b.name;
    });
    // No match frees the object and fails rather than returning an empty search.
    if (find->entries.empty()) {
        delete find;
        Fail(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    FillFindData(find->entries[0], data);
    find->next = 1;
    SetLastError(ERROR_SUCCESS);
    return platform::RegisterHandle(find);
}

BOOL FindNextFileW(HANDLE handle, WIN32_FIND_DATAW* data) {
    auto* find = platform::HandleAs<FindObject>(handle);
    if (!find) return Fail(ERROR_INVALID_HANDLE);
    if (!data) return Fail(ERROR_INVALID_PARAMETER);
    // Past the last entry next stays put, so later calls keep failing the same way.
    if (find->next >= find->entries.size()) return Fail(ERROR_NO_MORE_FILES);
    FillFindData(find->entries[find->next++], data);
    return TRUE;
}

BOOL FindClose(HANDLE handle) {
    // Only search handles are accepted; a file handle here fails with ERROR_INVALID_HANDLE.
    if (!platform::HandleAs<FindObject>(handle)) return Fail(ERROR_INVALID_HANDLE);
    platform::DestroyHandle(handle);
    return TRUE;
}

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
    const char* tmpdir = getenv("TMPDIR");
    std::string host = tmpdir && *tmpdir ? tmpdir : "/tmp";
    // Trailing slashes are trimmed but "/" itself is kept.
    while (host.size() > 1 && host.back() == '/')
        host.pop_back();
    std::u16string device = platform::DevicePathFromHost(host);
    if (device.empty()) {
        // The host's temporary folder lies outside the device root: use the device's own.
        device = u"\\Temp";
        CreateDirectoryW(device.c_str(), nullptr);
    }
    if (device.back() != u'\\') device += u'\\';
    // Too small a buffer returns the length needed including the terminator; success returns the
    // length without it. For "\Temp\", six units, a length of 6 returns 7, and 7 copies the path
    // and returns 6.
    if (!buffer || bufferLength <= device.size()) return DWORD(device.size() + 1);
    std::copy(device.begin(), device.end(), buffer);
    buffer[device.size()] = 0;
    return DWORD(device.size());
}

DWORD GetModuleFileNameW(HMODULE /*module*/, LPWSTR fileName, DWORD size) {
    // The module argument is not read: the program's own path is always returned.
    std::u16string path = platform::DevicePathFromHost(platform::ProgramHostPath());
    if (!fileName || size == 0) {
        Fail(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A path that does not fit is cut to size - 1 units and terminated, and size is returned with
    // ERROR_INSUFFICIENT_BUFFER: a 10-unit path with size 8 copies 7 units and returns 8.
    if (path.size() >= size) {
        std::copy_n(path.begin(), size - 1, fileName);
        fileName[size - 1] = 0;
        Fail(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::copy(path.begin(), path.end(), fileName);
    fileName[path.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return DWORD(path.size());
}
