/*
 * Implements PlaySoundW. A request names a sound file or points at a WAV image in memory, and the
 * bytes are cut to the length its RIFF header gives. The image is then played on an SDL audio
 * device or, when no real device exists, appended to a recording that Recorded, StopCount and
 * GetLastSound expose. A null sound stops playback and is counted. All shared state sits behind
 * g_lock, and the device probe runs once, on the first sound or Recording call.
 */
#include "platform/win/sound.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/shell/path_map.h"
#include "platform/shell/regular_file.h"

#if TANDU_HAVE_SDL
#include "platform/backend/sdl_library.h"
#endif

namespace {

// Held across the whole of PlaySoundW, so a synchronous sound blocks the other functions here
// until it has played.
std::mutex g_lock;
std::vector<platform::sound::Played> g_recorded;
int g_stops = 0;
// The last name asked for, <memory> for an in-memory image, empty after a stop.
std::u16string g_lastAsked;

#if TANDU_HAVE_SDL
// 0: not tried; 1: a device plays; -1: none (the sink records).
int g_audio = 0;
SDL_AudioDeviceID g_device = 0;
const platform::sdl::Library* sdl = nullptr; // opened by the first sound

bool AudioDevice() {
    if (g_audio == 0) {
        // Set before probing, so a failed probe is final and never retried.
        g_audio = -1;
        sdl = platform::sdl::OpenLibrary();
        if (sdl && sdl->SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            const char* driver = sdl->SDL_GetCurrentAudioDriver();
            // The dummy and disk drivers play to nobody.
            if (driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "disk") != 0)
                g_audio = 1;
            else
                sdl->SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    return g_audio == 1;
}

void StopDevice() {
    if (g_device) sdl->SDL_CloseAudioDevice(g_device);
    g_device = 0;
}

// Queues the WAV image on a fresh device; a synchronous sound waits until it has played.
bool PlayOnDevice(const std::vector<uint8_t>& image, bool async) {
    SDL_AudioSpec spec{};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    SDL_RWops* in = sdl->SDL_RWFromConstMem(image.data(), int(image.size()));
    if (!in || !sdl->SDL_LoadWAV_RW(in, 1, &spec, &samples, &length)) return false;
    // One sound plays at a time: a new one closes the previous device, but an image that fails to
    // decode leaves the current sound playing.
    StopDevice();
    // Opened with the file's own format and no allowed changes, so SDL converts if the hardware
    // differs.
    g_device = sdl->SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
    const bool ok = g_device && sdl->SDL_QueueAudio(g_device, samples, length) == 0;
    // SDL_QueueAudio keeps its own copy, so the decoded samples are freed whether or not queueing
    // worked.
    sdl->SDL_FreeWAV(samples);
    if (!ok) return false;
    sdl->SDL_PauseAudioDevice(g_device, 0);
    // A synchronous sound polls every 5 ms until SDL has drained the queue.
    while (!async && sdl->SDL_GetQueuedAudioSize(g_device) > 0)
        sdl->SDL_Delay(5);
    return true;
}
#else
bool AudioDevice() {
    return false;
}
void StopDevice() {}
bool PlayOnDevice(const std::vector<uint8_t>&, bool) {
    return false;
}
#endif

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The length of a RIFF/WAVE image from its header; 0 when it is none.
size_t WaveLength(const uint8_t* image) {
    // Reads 12 bytes without a size check, so callers must have that many. The RIFF size field
    // counts the bytes after the first 8: a field of 36 gives 44.
    if (std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0) return 0;
    return size_t(Le32(image + 4)) + 8;
}

} // namespace

BOOL PlaySoundW(const void* sound, HINSTANCE__*, DWORD flags) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!sound)
        g_lastAsked.clear();
    else
        g_lastAsked =
            (flags & SND_MEMORY) ? std::u16string(u"<memory>") : std::u16string(static_cast<const WCHAR*>(sound));
    if (!sound) {
        ++g_stops;
        StopDevice();
        return TRUE;
    }
    std::vector<uint8_t> image;
    if (flags & SND_MEMORY) {
        const auto* bytes = static_cast<const uint8_t*>(sound);
        const size_t length = WaveLength(bytes);
        // With no buffer size given, the header's length is taken as stated; the caller's block
        // must hold that many bytes.
        if (length < 12) return FALSE;
        image.assign(bytes, bytes + length);
    } else {
        std::string bytes;
        if (!platform::ReadRegularFile(platform::HostPathFromDevice(static_cast<const WCHAR*>(sound)), SIZE_MAX,
                                       &bytes))
            return FALSE;
        image.assign(bytes.begin(), bytes.end());
        // Rejects a file shorter than its header says and trims any bytes past the declared
        // length.
        const size_t length = platform::sound::WaveImageLength(image.data(), image.size());
        if (length == 0) return FALSE;
        image.resize(length);
    }
    const bool async = (flags & SND_ASYNC) != 0;
    // With a device present, a playback failure returns FALSE rather than falling back to
    // recording.
    if (AudioDevice()) return PlayOnDevice(image, async) ? TRUE : FALSE;
    // The image is kept together with whether it was asked to play asynchronously.
    g_recorded.push_back(platform::sound::Played{std::move(image), async});
    return TRUE;
}

namespace platform::sound {

size_t WaveImageLength(const void* bytes, size_t size) {
    if (!bytes || size < 12) return 0;
    const size_t length = WaveLength(static_cast<const uint8_t*>(bytes));
    // For a 100-byte buffer, a header length of 92 gives 92 and one of 200 gives 0.
    return length >= 12 && length <= size ? length : 0;
}

std::vector<Played> Recorded() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_recorded;
}

int StopCount() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_stops;
}

void ResetRecording() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_lastAsked.clear();
    g_recorded.clear();
    g_stops = 0;
}

bool Recording() {
    std::lock_guard<std::mutex> hold(g_lock);
    // May run the one-time device probe.
    return !AudioDevice();
}

} // namespace platform::sound

namespace platform {

std::u16string GetLastSound() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_lastAsked;
}

} // namespace platform
