#pragma once
// Things a hostile scene puts where a file is expected: a named pipe, a link to an endless device
// and a folder. The pipe has a writer on a thread of its own that serves `content` to whoever opens
// it to read: code that would wait on the pipe for ever gets the content instead, and the test sees
// that it was read. The writer ends with the object whether or not anything opened the pipe.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

namespace test {

enum class HostileKind { kPipe, kDevice, kFolder };

inline const char* NameOf(HostileKind kind) {
    return kind == HostileKind::kPipe ? "a pipe" : kind == HostileKind::kDevice ? "a device" : "a folder";
}

class HostileFile {
public:
    HostileFile(const std::string& path, HostileKind kind, std::string content = "x") : path_(path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        if (kind == HostileKind::kPipe) {
            made_ = mkfifo(path.c_str(), 0600) == 0;
            if (made_) writer_ = std::thread([this, content = std::move(content)] { Serve(content); });
        } else if (kind == HostileKind::kDevice) {
            made_ = symlink("/dev/zero", path.c_str()) == 0;
        } else {
            made_ = std::filesystem::create_directory(path);
        }
    }
    ~HostileFile() {
        if (writer_.joinable()) {
            // A reader of our own lets a writer still waiting go, and takes what it writes.
            const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            char sink[4096];
            while (fd >= 0 && !served_)
                if (read(fd, sink, sizeof sink) <= 0) std::this_thread::yield();
            writer_.join();
            if (fd >= 0) close(fd);
        }
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    HostileFile(const HostileFile&) = delete;
    HostileFile& operator=(const HostileFile&) = delete;

    bool Made() const { return made_; }
    const std::string& Path() const { return path_; }

private:
    void Serve(const std::string& content) {
        // A reader that went away makes the write fail, not the process end.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        const int fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        for (size_t at = 0; fd >= 0 && at < content.size();) {
            const ssize_t n = write(fd, content.data() + at, content.size() - at);
            if (n <= 0) break;
            at += size_t(n);
        }
        if (fd >= 0) close(fd);
        served_ = true;
    }

    std::string path_;
    bool made_ = false;
    std::atomic<bool> served_{false};
    std::thread writer_;
};

} // namespace test
