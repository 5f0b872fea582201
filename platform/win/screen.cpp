/*
 * Keeps one process-wide screen buffer, created on the first GetScreen call and replaced wholesale
 * by ConfigureScreen. Pixels read back as 0xRRGGBB whether the buffer holds 16 or 32 bits per
 * pixel. Writers report what they touched through NoteScreenWrite, which grows one damage
 * rectangle and a pixel count, and TakeScreenDamage hands that rectangle out once and then clears
 * it.
 */
#include "platform/win/screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/win/virtual_memory.h"

namespace {

ScreenBuffer g_screen;
bool g_ready = false;
uint64_t g_pixelsWritten = 0;
RECT g_damage{0, 0, 0, 0};

// Accepts only a whole decimal number from 1 to 100000; an unset or empty variable, trailing text
// or any other value gives fallback.
int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end;
    long n = std::strtol(v, &end, 10);
    return *end == 0 && n > 0 && n <= 100000 ? int(n) : fallback;
}

bool Allocate(const ScreenConfig& config) {
    if (config.width <= 0 || config.height <= 0 || config.width > 16384 || config.height > 16384 ||
        (config.bpp != 16 && config.bpp != 32) || config.dpi <= 0)
        return false;
    // Rows are padded to a multiple of 4 bytes: 3 pixels at 16 bpp take 6 bytes and become 8.
    const int stride = (config.width * config.bpp / 8 + 3) & ~3;
    auto* bits = static_cast<uint8_t*>(AllocPixelMemory(size_t(stride) * config.height));
    if (!bits) return false;
    // The old block goes back only after the new one exists, so a failed reconfigure keeps the old
    // screen.
    FreePixelMemory(g_screen.bits, size_t(g_screen.stride) * g_screen.config.height);
    g_screen.config = config;
    g_screen.stride = stride;
    g_screen.bits = bits;
    g_ready = true;
    g_pixelsWritten = 0;
    // A freshly allocated buffer counts as damaged over its whole area.
    g_damage = RECT{0, 0, config.width, config.height};
    return true;
}

} // namespace

ScreenConfig ScreenConfigFromEnvironment() {
    ScreenConfig config;
    if (const char* size = std::getenv("TANDU_SCREEN")) {
        int w, h;
        char tail;
        // A trailing character makes sscanf return 3, so only an exact form such as 800x600 is
        // taken.
        if (std::sscanf(size, "%dx%d%c", &w, &h, &tail) == 2 && w > 0 && h > 0 && w <= 16384 && h <= 16384) {
            config.width = w;
            config.height = h;
        }
    }
    if (EnvInt("TANDU_SCREEN_BPP", 32) == 16) config.bpp = 16;
    config.dpi = EnvInt("TANDU_DPI", 192);
    return config;
}

ScreenBuffer& GetScreen() {
    // The environment's settings are tried first, then a default ScreenConfig; allocation is
    // attempted again on later calls only while none has succeeded.
    if (!g_ready && !Allocate(ScreenConfigFromEnvironment())) Allocate(ScreenConfig{});
    return g_screen;
}

bool ConfigureScreen(const ScreenConfig& config) {
    return Allocate(config);
}

uint32_t ReadScreenPixel(int x, int y) {
    ScreenBuffer& s = GetScreen();
    // Coordinates outside the buffer read as 0.
    if (x < 0 || y < 0 || x >= s.config.width || y >= s.config.height) return 0;
    const uint8_t* row = s.bits + size_t(y) * s.stride;
    if (s.config.bpp == 32) {
        uint32_t p;
        std::memcpy(&p, row + x * 4, 4);
        return p & 0xFFFFFF;
    }
    uint16_t p;
    std::memcpy(&p, row + x * 2, 2);
    const int gBits = s.config.rgb555 ? 5 : 6;
    uint32_t r = p >> (5 + gBits), g = (p >> 5) & ((1u << gBits) - 1), b = p & 31;
    // Each field is widened to 8 bits by repeating its top bits: a 5-bit 31 becomes 248 | 7 = 255,
    // and 0 stays 0.
    r = (r << 3) | (r >> 2);
    g = gBits == 6 ? (g << 2) | (g >> 4) : (g << 3) | (g >> 2);
    b = (b << 3) | (b >> 2);
    return (r << 16) | (g << 8) | b;
}

void NoteScreenWrite(const RECT& bounds, uint64_t pixels) {
    // Empty bounds add neither damage nor pixels.
    if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) return;
    g_pixelsWritten += pixels;
    if (g_damage.left >= g_damage.right) {
        g_damage = bounds;
        return;
    }
    g_damage.left = std::min(g_damage.left, bounds.left);
    g_damage.top = std::min(g_damage.top, bounds.top);
    g_damage.right = std::max(g_damage.right, bounds.right);
    g_damage.bottom = std::max(g_damage.bottom, bounds.bottom);
}

uint64_t ScreenPixelsWritten() {
    return g_pixelsWritten;
}

bool TakeScreenDamage(RECT* bounds) {
    // The accumulated damage is returned only once; bounds may be null to discard it.
    if (g_damage.left >= g_damage.right || g_damage.top >= g_damage.bottom) return false;
    if (bounds) *bounds = g_damage;
    g_damage = RECT{0, 0, 0, 0};
    return true;
}
