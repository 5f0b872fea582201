// Every road by which the platform reads a file that a scene names refuses a pipe, a device or a
// folder in the file's place, at once, instead of waiting on it or reading without end.
#include "platform/shell/regular_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/shell/files.h"
#include "platform/shell/path_map.h"
#include "platform/tests/hostile_file.h"
#include "platform/win/font.h"
#include "platform/win/sound.h"

namespace {

using test::HostileFile;
using test::HostileKind;

// A WAVE image of two silent 16-bit samples: what the pipe serves, so that a road which read it
// would be seen to succeed.
std::string SilentWave() {
    // Builds a 48-byte WAVE image. The RIFF size 40 counts "WAVE" (4), the fmt chunk (8 + 16) and
    // the data chunk (8 + 4).
    std::string w = "RIFF";
    // Appends v in little-endian order, low byte first, for the given number of bytes.
    const auto put = [&w](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            w += char(v >> (8 * i));
    };
    put(40, 4);
    w += "WAVEfmt ";
    put(16, 4);
    put(1, 2);     // PCM
    put(1, 2);     // mono
    put(8000, 4);  // samples a second
    put(16000, 4); // bytes a second
    // Block align 2 and 16 bits per sample make each mono sample two bytes.
    put(2, 2);
    put(16, 2);
    w += "data";
    // The data chunk holds 4 bytes, the two samples, written as zeros by the next call.
    put(4, 4);
    put(0, 4);
    return w;
}

class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("tandu-regular-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string folder;
};

TEST_F(RegularFileTest, EveryRoadRefusesWhatIsNotARegularFile) {
    struct Road {
        const char* name;
        // Each road returns true only when it refused. It is given both the host path and the
        // device path made from it.
        std::function<bool(const std::string& host, const std::u16string& device)> refuses;
    } const roads[] = {
        {"CreateFileW to read",
         [](const std::string&, const std::u16string& device) {
             const HANDLE h = CreateFileW(device.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
             // A handle that opened anyway is closed, so a failing run does not leave it open for
             // the next one.
             if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
             return h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED;
         }},
        {"CreateFileW to write",
         [](const std::string&, const std::u16string& device) {
             const HANDLE h = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
             if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
             return h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED;
         }},
        {"CopyFileW",
         [this](const std::string&, const std::u16string& device) {
             const std::u16string copy = platform::DevicePathFromHost(folder + "/copy");
             return !CopyFileW(device.c_str(), copy.c_str(), FALSE) && GetLastError() == ERROR_ACCESS_DENIED;
         }},
        {"ReadRegularFile",
         [](const std::string& host, const std::u16string&) {
             std::string bytes;
             // The 1 MiB limit is far above the 48-byte wave. Refusal needs a false return with
             // the buffer left empty.
             return !platform::ReadRegularFile(host, 1 << 20, &bytes) && bytes.empty();
         }},
        {"PlaySoundW",
         [](const std::string&, const std::u16string& device) {
             return !PlaySoundW(device.c_str(), nullptr, SND_FILENAME | SND_SYNC | SND_NODEFAULT);
         }},
        {"AddFontResourceW",
         [](const std::string&, const std::u16string& device) { return AddFontResourceW(device.c_str()) == 0; }},
    };
    // Three kinds times six roads make 18 runs, each on a fresh hostile file serving the silent
    // wave.
    for (HostileKind kind : {HostileKind::kPipe, HostileKind::kDevice, HostileKind::kFolder})
        for (const Road& road : roads) {
            SCOPED_TRACE(std::string(road.name) + " on " + test::NameOf(kind));
            HostileFile file(folder + "/hostile.box", kind, SilentWave());
            ASSERT_TRUE(file.Made());
            const std::u16string device = platform::DevicePathFromHost(file.Path());
            // An empty device path means the host path could not be mapped, and the road would
            // prove nothing.
            ASSERT_FALSE(device.empty());
            EXPECT_TRUE(road.refuses(file.Path(), device));
        }
}

TEST_F(RegularFileTest, RegularFilesOpenAndReadWithinTheirLimit) {
    const std::string path = folder + "/scene.box";
    std::string bytes;
    EXPECT_FALSE(platform::ReadRegularFile(path, 100, &bytes)) << "missing";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("<box/>", f);
    std::fclose(f);
    // tooLarge starts true, so the success below shows that the call clears it.
    bool tooLarge = true;
    // "<box/>" is 6 bytes, so a limit of 6 reads it all, while a limit of 5 fails and sets
    // tooLarge.
    ASSERT_TRUE(platform::ReadRegularFile(path, 6, &bytes, &tooLarge));
    EXPECT_EQ(bytes, "<box/>");
    EXPECT_FALSE(tooLarge);
    EXPECT_FALSE(platform::ReadRegularFile(path, 5, &bytes, &tooLarge));
    EXPECT_TRUE(tooLarge);
    const int fd = platform::OpenRegularFile(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The descriptor returned for a regular file must not be left non-blocking.
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "a file opened reads as usual";
    close(fd);
}

} // namespace
