/*
 * Holds glyph outlines with their cached bitmaps, fonts as tables of owned glyphs, and a
 * process-wide registry that face lookups search in registration order. Each glyph keeps a singly
 * linked list of bitmaps, newest first. AddBitmap and the glyph destructor keep g_glyphBytes equal
 * to the bytes of every cached bitmap of every glyph, so replacing or dropping glyphs returns
 * their room. Fonts free their glyphs and malloc'd face and alias strings and unregister
 * themselves when destroyed. The registry is created on first use.
 */
#include "graphics/text/font.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "graphics/pixels/image_memory.h"

namespace {

float g_fontScale = 1.0f;
// The total bytes of all cached bitmaps across all fonts: AddBitmap raises it and glyph
// destruction lowers it.
size_t g_glyphBytes = 0;

// Counts stride times height, so any row padding is included.
size_t BytesOf(const oxGlyphBitmap& b) {
    return size_t(b.pixels.stride) * size_t(b.pixels.height);
}

struct Registry {
    std::vector<oxFont*> fonts;
    // Each Acquire increments this, and so does each Register.
    int uses = 0;
};
Registry* g_registry = nullptr;

// Copies length bytes and appends a NUL, returning null if allocation fails.
char* CopyText(const char* text, size_t length) {
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

} // namespace

// Glyphs.

oxGlyph::~oxGlyph() {
    while (m_bitmaps) {
        oxGlyphBitmap* next = m_bitmaps->next;
        // Each bitmap's bytes are subtracted before its pixels are freed, so the global total
        // matches what remains.
        g_glyphBytes -= BytesOf(*m_bitmaps);
        ImageFree(m_bitmaps->pixels.bits);
        delete m_bitmaps;
        m_bitmaps = next;
    }
}

bool oxGlyph::Resize(int32_t n) {
    if (n < 0) return false;
    try {
        // m_count changes only after both arrays have resized. If either throws, false is returned
        // and the count stays as it was.
        m_commands.resize(size_t(n));
        m_points.resize(size_t(n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_count = n;
    return true;
}

void oxGlyph::ComputeExtents() {
    // Both start at 0: an outline left of the origin or wholly below the baseline has no extent.
    m_right = 0;
    m_top = 0;
    for (int32_t i = 0; i < m_count; ++i) {
        m_right = std::max(m_right, m_points[size_t(i)].x);
        m_top = std::max(m_top, -m_points[size_t(i)].y);
    }
}

void oxGlyph::AddBitmap(oxGlyphBitmap* bitmap) {
    // Prepends, so the newest bitmap is found first.
    bitmap->next = m_bitmaps;
    m_bitmaps = bitmap;
    g_glyphBytes += BytesOf(*bitmap);
}

size_t oxGlyph::BitmapBytes() const {
    size_t bytes = 0;
    for (const oxGlyphBitmap* b = m_bitmaps; b; b = b->next)
        bytes += BytesOf(*b);
    return bytes;
}

size_t CachedGlyphBytes() {
    return g_glyphBytes;
}

// Fonts.

oxFont::~oxFont() {
    oxFontRegistry::Unregister(this);
    DropGlyphs();
    std::free(m_face);
    std::free(m_alias);
}

void oxFont::DropGlyphs() {
    for (oxGlyph* g : m_glyphs)
        delete g;
    m_glyphs.clear();
}

bool oxFont::ResetGlyphs(int32_t count) {
    DropGlyphs();
    // A negative count leaves the table empty and returns false. Zero returns true with no glyphs.
    if (count <= 0) return count == 0;
    try {
        m_glyphs.assign(size_t(count), nullptr);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void oxFont::SetGlyph(int32_t code, oxGlyph* glyph) {
    // Deleting the old glyph also frees its bitmaps and lowers the global total. The code must
    // already be within the table.
    delete m_glyphs[size_t(code)];
    m_glyphs[size_t(code)] = glyph;
}

int oxFont::LoadGlyph(int32_t code) {
    if (!m_loaded || code < 0) return 0;
    m_current = code;
    // A code past the table grows it with empty slots up to that code. The result is 1 only when a
    // glyph is stored there.
    if (code >= GlyphCount()) {
        try {
            m_glyphs.resize(size_t(code) + 1, nullptr);
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    return m_glyphs[size_t(code)] ? 1 : 0;
}

oxGlyph* oxFont::GetGlyph(int32_t code) {
    LoadGlyph(code);
    return GlyphAt(code);
}

bool oxFont::MatchesFont(const oxFont* other) const {
    return other && MatchesFace(other->GetFaceName(), 0, 0, 0);
}

bool oxFont::MatchesFace(const char* name, uint32_t, float, int32_t) const {
    if (!name) return false;
    const char* face = m_face ? m_face : "";
    // Only the length of name is compared, so name must be a prefix of the face: "Ari" matches
    // "Arial", and an empty name matches every font. The other three parameters play no part.
    return std::strncmp(face, name, std::strlen(name)) == 0;
}

void oxFont::SetAlias(const char* text) {
    if (!text) return;
    char* copy = CopyText(text, std::strlen(text));
    // If the copy fails, the old alias is kept.
    if (!copy) return;
    std::free(m_alias);
    m_alias = copy;
}

bool oxFont::SetFaceName(const char* name, size_t length) {
    // Stops at the first NUL within length.
    length = strnlen(name, length);
    char* copy = CopyText(name, length);
    if (!copy) return false;
    std::free(m_face);
    m_face = copy;
    return true;
}

size_t oxFont::GlyphCacheBytes() const {
    size_t bytes = 0;
    for (const oxGlyph* g : m_glyphs)
        if (g) bytes += g->BitmapBytes();
    return bytes;
}

// Registry.

int oxFontRegistry::Acquire() {
    if (!g_registry) {
        g_registry = new Registry;
        // Creating the registry also resets the font scale to 1.
        g_fontScale = 1.0f;
    }
    ++g_registry->uses;
    return 1;
}

void oxFontRegistry::Register(oxFont* font) {
    Acquire();
    // A font already listed is not added twice, and null is ignored.
    if (font && std::find(g_registry->fonts.begin(), g_registry->fonts.end(), font) == g_registry->fonts.end())
        g_registry->fonts.push_back(font);
}

void oxFontRegistry::Unregister(oxFont* font) {
    if (!g_registry) return;
    auto& fonts = g_registry->fonts;
    // Removes every entry for the font. Before the registry exists there is nothing to remove.
    fonts.erase(std::remove(fonts.begin(), fonts.end(), font), fonts.end());
}

const std::vector<oxFont*>& oxFontRegistry::Fonts() {
    if (!g_registry) Acquire();
    return g_registry->fonts;
}

float FontScale() {
    return g_fontScale;
}

void SetFontScale(float g) {
    g_fontScale = g;
}

oxFont* FindFont(const char* face, uint32_t style, float weight, int32_t extra, bool fallback) {
    for (oxFont* font : oxFontRegistry::Fonts())
        if (font->MatchesFace(face, style, weight, extra)) return font;
    // The retry passes false, so the fallback runs at most once.
    if (fallback) return FindFont("Arial", 0, 0.4f, 0, false);
    return nullptr;
}
