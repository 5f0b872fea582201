/*
 * Implements a software subset of GDI: device contexts for the screen, windows and memory bitmaps,
 * with pixel reads and writes, block copies with nearest-pixel scaling and format conversion,
 * solid fills, and coverage blending for text. Every DC and bitmap handed out goes into one live
 * set, and each entry point checks its handle against that set before use. A drawing call first
 * resolves its DC into a Target (surface, device origin, clip rectangles, mirroring), then maps
 * its coordinates and walks the clip rectangles, reporting writes into the screen buffer through
 * NoteScreenWrite. Colours move between formats as 0x00RRGGBB through ReadRgb and Encode, with
 * faster roads when formats match or for common 16- and 32-bit layouts. A memory DC always holds a
 * selected bitmap, a 1 x 1 stock one from creation, and a bitmap is selected into at most one DC
 * and cannot be deleted while selected.
 */
#include "platform/win/gdi.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

#include "platform/win/font_internal.h"
#include "platform/win/gdi_internal.h"
#include "platform/win/region.h"
#include "platform/win/screen.h"
#include "platform/win/virtual_memory.h"
#include "platform/win/window_internal.h"

namespace {

// Stored in the kind field of objects made by NewBitmap, so CheckBitmap can tell them from the
// other live handles that share the same registry.
constexpr int kBitmapKind = 1;

// A view of pixels in one format; y counts from the top row whatever the storage order.
struct Surface {
    uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    bool topDown = true;
    int bpp = 0;
    uint32_t masks[3] = {0, 0, 0}; // red, green, blue for 16 and 32 bpp
    // Read only when bpp is 8 or less; ReadRgb maps an index at or past paletteCount to black.
    const RGBQUAD* palette = nullptr;
    int paletteCount = 0;

    // Maps a y counted from the top to storage order: in a bottom-up surface 10 rows high, y = 0
    // reads storage row 9. Nothing is range-checked here, so y must lie in 0..height-1 and callers
    // clip first.
    uint8_t* Row(int y) const { return bits + size_t(topDown ? y : height - 1 - y) * stride; }
};

// The pixel store behind a memory DC. Its bits come from AllocPixelMemory and go back through
// FreeBitmap with the same stride times height. selectedInto is the DC holding it, null when free;
// SelectObject, DeleteDC and DeleteObject keep that link.
struct Bitmap : HBITMAP__ {
    int width = 0;
    int height = 0; // rows, positive
    bool topDown = true;
    int bpp = 0;
    int stride = 0;
    uint32_t masks[3] = {0, 0, 0};
    // Empty for 16, 24 and 32 bpp; NewBitmap leaves it empty and the creating call fills it.
    std::vector<RGBQUAD> palette;
    uint8_t* bits = nullptr; // owned
    HDC selectedInto = nullptr;

    // Hands out a Surface over the same pixel memory rather than a copy, so writes through the
    // view change the bitmap. The palette pointer stays good only while the palette vector is not
    // resized.
    Surface View() const {
        Surface s;
        s.bits = bits;
        s.width = width;
        s.height = height;
        s.stride = stride;
        s.topDown = topDown;
        s.bpp = bpp;
        std::memcpy(s.masks, masks, sizeof masks);
        s.palette = palette.empty() ? nullptr : palette.data();
        s.paletteCount = int(palette.size());
        return s;
    }
};

} // namespace

// One is made for each GetDC or CreateCompatibleDC call and freed by ReleaseDC or DeleteDC. hwnd
// is null for screen and memory DCs, and selected is never null for a memory DC.
struct HDC__ {
    enum Kind { kScreen, kWindow, kMemory } kind = kScreen;
    HWND hwnd = nullptr;
    Bitmap* selected = nullptr;
    // DeleteDC frees this bitmap whether or not it is still selected.
    Bitmap* stock = nullptr; // the 1 x 1 monochrome bitmap of a new memory DC
    // Only stored and returned by the stretch-mode calls; the copying code here always samples the
    // nearest pixel.
    int stretchMode = BLACKONWHITE;
    POINT brushOrigin{0, 0};
    // Holds only LAYOUT_RTL and LAYOUT_BITMAPORIENTATIONPRESERVED: SetLayout masks to these, and
    // GetDC sets LAYOUT_RTL for windows laid out right to left.
    DWORD layout = 0;
    // A painting DC keeps inside its own clip too (screen coordinates).
    bool clipped = false;
    platform::detail::RectSet clip;
    // Reached from other files through TextStateOf; SelectObject keeps its selected font here.
    platform::detail::DcTextState text;
};

namespace {

// The registry of every DC and bitmap created here. Entries are added on creation and erased
// before the object is deleted, so a released handle fails CheckDC and CheckBitmap afterwards. A
// function-local static, so it exists on first use.
std::unordered_set<const void*>& Live() {
    static std::unordered_set<const void*> live;
    return live;
}

// Returns the DC only when the pointer is currently registered, otherwise null, so every public
// call can reject stale or foreign handles before touching fields.
HDC__* CheckDC(HDC dc) {
    return dc && Live().count(dc) ? dc : nullptr;
}
// Registered and marked with kBitmapKind, so regions, fonts and DCs are not taken for bitmaps.
Bitmap* CheckBitmap(HGDIOBJ object) {
    return object && Live().count(object) && object->kind == kBitmapKind ? static_cast<Bitmap*>(object) : nullptr;
}

// The screen buffer is always top-down with no palette. Its masks follow the configuration: at 16
// bpp either the 5-5-5 or the 5-6-5 layout, and the 8-8-8 layout at any other depth.
Surface ScreenSurface() {
    ScreenBuffer& screen = GetScreen();
    Surface s;
    s.bits = screen.bits;
    s.width = screen.config.width;
    s.height = screen.config.height;
    s.stride = screen.stride;
    s.bpp = screen.config.bpp;
    if (s.bpp == 16) {
        if (screen.config.rgb555) {
            s.masks[0] = 0x7C00, s.masks[1] = 0x03E0, s.masks[2] = 0x001F;
        } else {
            s.masks[0] = 0xF800, s.masks[1] = 0x07E0, s.masks[2] = 0x001F;
        }
    } else {
        s.masks[0] = 0xFF0000, s.masks[1] = 0xFF00, s.masks[2] = 0xFF;
    }
    return s;
}

// Where a DC draws: its surface, the device origin of its coordinates and its clip in surface
// coordinates, as rectangles (a window's visible region may take several).
struct Target {
    // The screen buffer for screen and window DCs, the selected bitmap's view for memory DCs.
    Surface surface;
    // Added to DC coordinates to reach surface coordinates: the window's screen position for a
    // window DC, zero otherwise.
    int originX = 0;
    int originY = 0;
    // May be empty, for a window with no visible area; every drawing loop then writes nothing.
    std::vector<RECT> clips;
    // True when the surface is the screen buffer, so writes must be reported through
    // NoteScreenWrite.
    bool screen = false;
    // A right-to-left DC: x counts from the right edge of a surface area `mirrorWidth` wide.
    bool mirrored = false;
    bool preserveBitmaps = false;
    int64_t mirrorWidth = 0;

    // The left edge, unmirrored, of a span of `width` starting at logical `left`.
    int64_t SpanLeft(int64_t left, int64_t width) const { return mirrored ? mirrorWidth - left - width : left; }
};

// Fills t from the DC's kind: a memory DC draws on its whole selected bitmap, a screen DC on the
// whole screen, a window DC on the screen inside the window's visible region. Returns false only
// when a window DC's window is gone or its rectangle cannot be read.
bool GetTarget(HDC__* dc, Target* t) {
    t->mirrored = (dc->layout & LAYOUT_RTL) != 0;
    t->preserveBitmaps = (dc->layout & LAYOUT_BITMAPORIENTATIONPRESERVED) != 0;
    if (dc->kind == HDC__::kMemory) {
        t->surface = dc->selected->View();
        t->clips = {RECT{0, 0, t->surface.width, t->surface.height}};
        t->mirrorWidth = t->surface.width;
        return true;
    }
    t->surface = ScreenSurface();
    t->screen = true;
    if (dc->kind == HDC__::kWindow) {
        RECT w;
        if (!IsWindow(dc->hwnd) || !GetWindowRect(dc->hwnd, &w)) return false;
        t->originX = w.left;
        t->originY = w.top;
        t->mirrorWidth = int64_t(w.right) - w.left;
        // No backing store: the window draws only where it shows.
        platform::detail::RectSet visible = platform::detail::VisibleRegion(dc->hwnd);
        // A painting DC made by GetClippedWindowDC narrows the visible region further to its own
        // clip.
        if (dc->clipped) visible &= dc->clip;
        t->clips = visible.Rects();
        return true;
    }
    t->clips = {RECT{0, 0, t->surface.width, t->surface.height}};
    t->mirrorWidth = t->surface.width;
    return true;
}

// Moves DC coordinates to surface coordinates; false when the point lies outside the clip.
bool ToSurface(const Target& t, int* x, int* y) {
    // A single pixel mirrors with width 1: with mirrorWidth 100, x = 0 maps to 99. Sums run in 64
    // bits, so adding the origin cannot overflow. x and y are written back only on success.
    const int64_t sx = t.SpanLeft(*x, 1) + t.originX, sy = int64_t(*y) + t.originY;
    for (const RECT& c : t.clips) {
        if (sx < c.left || sx >= c.right || sy < c.top || sy >= c.bottom) continue;
        *x = int(sx);
        *y = int(sy);
        return true;
    }
    return false;
}

// 16 bpp defaults to the 5-5-5 layout, other depths to 8-8-8; at 24 bpp and at palette depths the
// masks are never read.
void DefaultMasks(int bpp, uint32_t* masks) {
    if (bpp == 16)
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    else
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
}

// Returns the stored value unconverted: a palette index at 8 bpp or less, the packed pixel
// otherwise. At 1 bpp x = 0 is the top bit of byte 0; at 4 bpp an even x is the high nibble. The
// default case serves 32 bpp, and memcpy avoids unaligned reads.
uint32_t LoadRaw(const Surface& s, int x, int y) {
    const uint8_t* row = s.Row(y);
    switch (s.bpp) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    case 8:
        return row[x];
    case 16: {
        uint16_t p;
        std::memcpy(&p, row + x * 2, 2);
        return p;
    }
    case 24:
        return row[x * 3] | (row[x * 3 + 1] << 8) | (uint32_t(row[x * 3 + 2]) << 16);
    default: {
        uint32_t p;
        std::memcpy(&p, row + x * 4, 4);
        return p;
    }
    }
}

// The inverse of LoadRaw: at 1 bpp any nonzero v sets the bit, at 4 bpp the neighbouring nibble is
// kept, and only the bits that fit the depth are stored.
void StoreRaw(const Surface& s, int x, int y, uint32_t v) {
    uint8_t* row = s.Row(y);
    switch (s.bpp) {
    case 1: {
        const uint8_t bit = uint8_t(0x80 >> (x & 7));
        row[x >> 3] = v ? row[x >> 3] | bit : row[x >> 3] & ~bit;
        break;
    }
    case 4: {
        const int shift = (x & 1) ? 0 : 4;
        row[x >> 1] = uint8_t((row[x >> 1] & ~(15 << shift)) | ((v & 15) << shift));
        break;
    }
    case 8:
        row[x] = uint8_t(v);
        break;
    case 16: {
        const uint16_t p = uint16_t(v);
        std::memcpy(row + x * 2, &p, 2);
        break;
    }
    case 24:
        row[x * 3] = uint8_t(v), row[x * 3 + 1] = uint8_t(v >> 8), row[x * 3 + 2] = uint8_t(v >> 16);
        break;
    default:
        std::memcpy(row + x * 4, &v, 4);
        break;
    }
}

// Widens one channel to 8 bits. Example with mask 0x001F (5 bits): raw 31 gives 248 | 7 = 255, raw
// 16 gives 128 | 4 = 132. Masks of 8 bits or more keep their top 8 bits; an empty mask gives 0.
uint32_t Expand(uint32_t raw, uint32_t mask) {
    if (!mask) return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    uint32_t v = (raw & mask) >> shift;
    if (bits >= 8) return v >> (bits - 8);
    // Repeat the top bits into the low ones so that full scale stays full scale.
    uint32_t out = v << (8 - bits);
    // Each pass copies the channel's top bits into the next lower free bits, shifting right when
    // fewer than `bits` places are left.
    for (int fill = 8 - bits; fill > 0; fill -= bits)
        out |= fill >= bits ? v << (fill - bits) : v >> (bits - fill);
    return out & 0xFF;
}

// The inverse of Expand by truncation. Example: 255 into mask 0xF800 (5 bits at 11) gives 255 >> 3
// = 31, shifted to 0xF800; 7 into the same mask gives 0. The final & drops bits that a wide shift
// pushes past the mask.
uint32_t Quantise(uint32_t c8, uint32_t mask) {
    if (!mask) return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const uint32_t v = bits >= 8 ? c8 << (bits - 8) : c8 >> (8 - bits);
    return (v << shift) & mask;
}

// Colours between surfaces travel as 0x00RRGGBB.
uint32_t ReadRgb(const Surface& s, int x, int y) {
    const uint32_t raw = LoadRaw(s, x, y);
    if (s.bpp <= 8) {
        // An index past the palette, or any index when there is no palette, reads as black.
        if (int(raw) >= s.paletteCount) return 0;
        const RGBQUAD& q = s.palette[raw];
        return (uint32_t(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
    }
    // A 24-bit pixel is stored as blue, green, red bytes, so LoadRaw already gives 0xRRGGBB.
    if (s.bpp == 24) return raw;
    return (Expand(raw, s.masks[0]) << 16) | (Expand(raw, s.masks[1]) << 8) | Expand(raw, s.masks[2]);
}

// The reverse of ReadRgb. At palette depths it picks the entry with the least squared distance,
// the first on ties, and 0 when the palette is empty. Example with a black and white palette:
// 0x808080 is 3 * 128 * 128 = 49152 from black and 3 * 127 * 127 = 48387 from white, so it encodes
// as 1.
uint32_t Encode(const Surface& s, uint32_t rgb) {
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    if (s.bpp <= 8) {
        uint32_t best = 0, bestDistance = UINT32_MAX;
        for (int i = 0; i < s.paletteCount; ++i) {
            const RGBQUAD& q = s.palette[i];
            const int dr = int(q.rgbRed) - int(r), dg = int(q.rgbGreen) - int(g), db = int(q.rgbBlue) - int(b);
            const uint32_t d = uint32_t(dr * dr + dg * dg + db * db);
            if (d < bestDistance) best = uint32_t(i), bestDistance = d;
        }
        return best;
    }
    if (s.bpp == 24) return rgb & 0xFFFFFF;
    return Quantise(r, s.masks[0]) | Quantise(g, s.masks[1]) | Quantise(b, s.masks[2]);
}

// Converts pixels between two surfaces of 16 or 32 bits whose masks differ, giving what ReadRgb and
// Encode give, with each channel's shifts worked out once instead of for every pixel.
class MaskConverter {
public:
    // False when a surface has another depth or a channel whose mask has gaps.
    bool Set(const Surface& src, const Surface& dst) {
        if ((src.bpp != 16 && src.bpp != 32) || (dst.bpp != 16 && dst.bpp != 32)) return false;
        from16_ = src.bpp == 16;
        to16_ = dst.bpp == 16;
        for (int c = 0; c < 3; ++c) {
            In& in = in_[c];
            Out& out = out_[c];
            in.mask = src.masks[c];
            out.mask = dst.masks[c];
            if (!Contiguous(in.mask) || !Contiguous(out.mask)) return false;
            if (in.mask) {
                in.shift = std::countr_zero(in.mask);
                const int bits = std::popcount(in.mask);
                // Sources wider than 8 bits keep their top 8; narrower ones are widened through
                // the table.
                in.drop = bits >= 8 ? bits - 8 : 0;
                in.widen = bits < 8;
                // Built only for channels under 8 bits, so at most 128 entries, which is what
                // table holds.
                for (uint32_t v = 0; in.widen && v < (1u << bits); ++v)
                    in.table[v] = uint8_t(Expand(v << in.shift, in.mask));
            }
            if (out.mask) {
                const int bits = std::popcount(out.mask);
                // A destination channel wider than 8 bits shifts the 8-bit value up, a narrower
                // one shifts it down; 5-6-5 green, 6 bits, has down = 2.
                out.up = bits >= 8 ? bits - 8 : 0;
                out.down = bits >= 8 ? 0 : 8 - bits;
                out.shift = std::countr_zero(out.mask);
            }
        }
        // The common road, a 32-bit picture onto a 16-bit screen, drops bits only.
        narrow_ = !from16_ && to16_;
        // Every source channel exactly 8 bits and every destination channel at most 8 bits: the
        // only case whose loop in Row may take a channel with a plain 0xFF mask.
        for (int c = 0; c < 3; ++c)
            narrow_ = narrow_ && in_[c].mask && !in_[c].widen && !in_[c].drop && out_[c].mask && !out_[c].up;
        return true;
    }

    // Converts n pixels at consecutive positions. Example on the narrow road, 32-bit 0x00FF8040
    // onto 5-6-5: red 255 >> 3 = 31 at 11, green 128 >> 2 = 32 at 5, blue 64 >> 3 = 8, giving
    // 0xFC08.
    void Row(const uint8_t* from, uint8_t* to, int n) const {
        if (narrow_) {
            const int r = in_[0].shift, g = in_[1].shift, b = in_[2].shift;
            const int rd = out_[0].down, gd = out_[1].down, bd = out_[2].down;
            const int ro = out_[0].shift, go = out_[1].shift, bo = out_[2].shift;
            for (int i = 0; i < n; ++i) {
                uint32_t p;
                std::memcpy(&p, from + size_t(i) * 4, 4);
                const uint16_t v = uint16_t(((((p >> r) & 0xFF) >> rd) << ro) | ((((p >> g) & 0xFF) >> gd) << go) |
                                            ((((p >> b) & 0xFF) >> bd) << bo));
                std::memcpy(to + size_t(i) * 2, &v, 2);
            }
            return;
        }
        for (int i = 0; i < n; ++i)
            Store(to, i, Pixel(Load(from, i)));
    }
    // One pixel at separate source and destination indices, for the scaled copy, which samples
    // columns out of order.
    void Pixel(const uint8_t* from, int fromIndex, uint8_t* to, int toIndex) const {
        Store(to, toIndex, Pixel(Load(from, fromIndex)));
    }

private:
    struct In {
        uint32_t mask = 0;
        int shift = 0, drop = 0;
        bool widen = false;
        uint8_t table[128] = {};
    };
    struct Out {
        uint32_t mask = 0;
        int up = 0, down = 0, shift = 0;
    };

    // Moves the mask down to bit 0; a run of ones then has no bit in common with itself plus one.
    // 0x07E0 gives 0x3F, and 0x3F & 0x40 = 0; 0x5 & 0x6 = 4, so a gapped mask is refused. An empty
    // mask passes.
    static bool Contiguous(uint32_t mask) {
        return !mask || ((mask >> std::countr_zero(mask)) & ((mask >> std::countr_zero(mask)) + 1)) == 0;
    }
    uint32_t Load(const uint8_t* row, int i) const {
        if (from16_) {
            uint16_t p;
            std::memcpy(&p, row + size_t(i) * 2, 2);
            return p;
        }
        uint32_t p;
        std::memcpy(&p, row + size_t(i) * 4, 4);
        return p;
    }
    void Store(uint8_t* row, int i, uint32_t v) const {
        if (to16_) {
            const uint16_t p = uint16_t(v);
            std::memcpy(row + size_t(i) * 2, &p, 2);
        } else {
            std::memcpy(row + size_t(i) * 4, &v, 4);
        }
    }
    uint32_t Pixel(uint32_t raw) const {
        uint32_t v = 0;
        for (int c = 0; c < 3; ++c) {
            const In& in = in_[c];
            const Out& out = out_[c];
            // A channel missing on either side contributes nothing, leaving those destination bits
            // zero.
            if (!in.mask || !out.mask) continue;
            const uint32_t part = (raw & in.mask) >> in.shift;
            const uint32_t c8 = in.widen ? in.table[part] : part >> in.drop;
            v |= (((c8 << out.up) >> out.down) << out.shift) & out.mask;
        }
        return v;
    }

    In in_[3];
    Out out_[3];
    bool from16_ = false, to16_ = false, narrow_ = false;
};

// True when raw pixels can be copied unchanged: equal depth and, at palette depths, identical
// palettes; at 16 and 32 bpp the masks must match, and 24 bpp has only one layout. Equal 1- and
// 4-bpp surfaces also match, though StretchClipped copies bytes only from 8 bpp up.
bool SameFormat(const Surface& a, const Surface& b) {
    if (a.bpp != b.bpp) return false;
    if (a.bpp <= 8)
        return a.paletteCount == b.paletteCount &&
               (a.paletteCount == 0 || std::memcmp(a.palette, b.palette, a.paletteCount * sizeof(RGBQUAD)) == 0);
    return a.bpp == 24 || std::memcmp(a.masks, b.masks, sizeof a.masks) == 0;
}

// COLORREF keeps red in its low byte, the reverse of the 0x00RRGGBB order used between surfaces.
COLORREF ToColorRef(uint32_t rgb) {
    return RGB(BYTE(rgb >> 16), BYTE(rgb >> 8), BYTE(rgb));
}
uint32_t FromColorRef(COLORREF c) {
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

// Nearest-pixel copy of (sx, sy, sw, sh) of `source` onto (x, y, w, h) in the target's coordinates,
// inside one clip rectangle of the target. Source pixels outside `sourceClip` leave the destination
// as it was. Returns the pixels written.
uint64_t StretchClipped(const Target& dst, const RECT& clip, int x, int y, int w, int h, const Surface& source,
                        const RECT& sourceClip, int sx, int sy, int sw, int sh, bool flip) {
    uint64_t written = 0;
    const Surface& src = source;
    // Whole-byte pixels of one format copy as bytes; 1- and 4-bpp pixels share bytes with
    // neighbours and go through ReadRgb and Encode.
    const bool same = SameFormat(src, dst.surface) && src.bpp >= 8;
    const int bytes = src.bpp / 8;
    // The destination pixels inside the clip, as offsets into the (x, y, w, h) rectangle.
    const int64_t ox = int64_t(dst.originX) + x, oy = int64_t(dst.originY) + y;
    // Clamped before narrowing, so far-off coordinates give an empty range rather than a wrapped one.
    const int i0 = int(std::clamp<int64_t>(clip.left - ox, 0, w));
    // Example: ox = 100, w = 50 and a clip from 120 to 200 give i0 = 20 and i1 = 50. Clamping i1
    // to at least i0 keeps an area left of the clip empty rather than negative.
    const int i1 = int(std::clamp<int64_t>(clip.right - ox, i0, w));
    const int j0 = int(std::clamp<int64_t>(clip.top - oy, 0, h));
    const int j1 = int(std::clamp<int64_t>(clip.bottom - oy, j0, h));
    // Setting a converter up costs about what a few dozen pixels of the general road cost.
    MaskConverter converter;
    // Only for areas of 64 pixels or more, and only when Set accepts both formats; otherwise each
    // pixel goes through ReadRgb and Encode.
    const bool convert = !same && int64_t(i1 - i0) * (j1 - j0) >= 64 && converter.Set(src, dst.surface);
    if (w == sw && h == sh && !flip) {
        // Unscaled: each row is one span, clipped on both sides, copied whole when formats agree.
        const int left = int(std::clamp<int64_t>(int64_t(sourceClip.left) - sx, i0, i1));
        // Example: sx = 5, sourceClip 0..40 and i0..i1 = 0..50 give left 0 and right 35, since
        // columns past 40 of the source cannot be read.
        const int right = int(std::clamp<int64_t>(int64_t(sourceClip.right) - sx, left, i1));
        for (int j = j0; j < j1 && left < right; ++j) {
            const int dy = int(oy + j);
            const int64_t py = int64_t(sy) + j;
            // Rows whose source row lies outside sourceClip keep their destination pixels.
            if (py < sourceClip.top || py >= sourceClip.bottom) continue;
            const int dx = int(ox + left), px = sx + left;
            if (same) {
                std::memcpy(dst.surface.Row(dy) + dx * bytes, src.Row(int(py)) + px * bytes,
                            size_t(right - left) * bytes);
            } else if (convert) {
                converter.Row(src.Row(int(py)) + size_t(px) * bytes,
                              dst.surface.Row(dy) + size_t(dx) * (dst.surface.bpp / 8), right - left);
            } else {
                for (int i = 0; i < right - left; ++i)
                    StoreRaw(dst.surface, dx + i, dy, Encode(dst.surface, ReadRgb(src, px + i, int(py))));
            }
            written += uint64_t(right - left);
        }
        return written;
    }
    for (int j = j0; j < j1; ++j) {
        const int dy = int(oy + j);
        // Nearest-row sampling: with h = 4 and sh = 2, rows j = 0..3 read source rows sy + 0, 0,
        // 1, 1; with h = 2 and sh = 4 they read sy + 0 and sy + 2.
        const int64_t py = sy + int64_t(j) * sh / h;
        if (py < sourceClip.top || py >= sourceClip.bottom) continue;
        const uint8_t* srcRow = src.Row(int(py));
        uint8_t* dstRow = dst.surface.Row(dy);
        for (int i = i0; i < i1; ++i) {
            const int dx = int(ox + i);
            // A flipped copy reads columns from the right: with w = sw = 3, i = 0 reads sx + 2.
            const int64_t px = sx + int64_t(flip ? w - 1 - i : i) * sw / w;
            if (px < sourceClip.left || px >= sourceClip.right) continue;
            if (same)
                std::memcpy(dstRow + dx * bytes, srcRow + px * bytes, bytes);
            else if (convert)
                converter.Pixel(srcRow, int(px), dstRow, dx);
            else
                StoreRaw(dst.surface, dx, dy, Encode(dst.surface, ReadRgb(src, int(px), int(py))));
            ++written;
        }
    }
    return written;
}

// The copy over every clip rectangle; writes into the screen are noted for presenting.
void Stretch(const Target& dst, int x, int y, int w, int h, const Surface& source, const RECT& sourceClip, int sx,
             int sy, int sw, int sh, DWORD rop) {
    // A right-to-left destination takes the picture mirrored, unless told to keep its orientation.
    const bool flip = dst.mirrored && !dst.preserveBitmaps && !(rop & NOMIRRORBITMAP);
    // The destination's unmirrored left edge; a span whose mirrored left does not fit an int is
    // dropped whole.
    const int64_t left = dst.SpanLeft(x, w);
    if (left != int(left)) return;
    x = int(left);
    // A copy within one surface reads a snapshot, so overlapping areas move intact.
    Surface src = source;
    std::vector<uint8_t> snapshot;
    // Source and destination share pixel memory for a screen-to-screen copy or a bitmap copied
    // onto itself; the whole surface is copied once before any clip is drawn.
    if (src.bits == dst.surface.bits) {
        snapshot.assign(src.bits, src.bits + size_t(src.stride) * src.height);
        src.bits = snapshot.data();
    }
    for (const RECT& clip : dst.clips) {
        const uint64_t written = StretchClipped(dst, clip, x, y, w, h, src, sourceClip, sx, sy, sw, sh, flip);
        if (!dst.screen || !written) continue;
        // The written area is the clip rectangle cut to the destination rectangle, reported with
        // the count of pixels actually written.
        const int64_t ox = int64_t(dst.originX) + x, oy = int64_t(dst.originY) + y;
        const RECT area{LONG(std::max<int64_t>(clip.left, ox)), LONG(std::max<int64_t>(clip.top, oy)),
                        LONG(std::min<int64_t>(clip.right, ox + w)), LONG(std::min<int64_t>(clip.bottom, oy + h))};
        NoteScreenWrite(area, written);
    }
}

// Rows are padded to whole 32-bit words: width 3 at 24 bpp gives (72 + 31) / 32 * 4 = 12 bytes,
// width 1 at 1 bpp gives 4.
int Stride(int width, int bpp) {
    return int((int64_t(width) * bpp + 31) / 32 * 4);
}

// Refuses sizes out of range, other depths and images over 0x40000000 bytes. The new bitmap gets
// default masks and no palette, which the caller sets. It is registered only after both
// allocations succeed, so a failure leaves nothing in Live.
Bitmap* NewBitmap(int width, int height, bool topDown, int bpp) {
    if (width <= 0 || height <= 0 || width > 0x8000 || height > 0x8000) return nullptr;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
    const size_t size = size_t(Stride(width, bpp)) * size_t(height);
    if (size > 0x40000000) return nullptr;
    auto* b = new (std::nothrow) Bitmap;
    if (!b) return nullptr;
    b->bits = static_cast<uint8_t*>(AllocPixelMemory(size));
    if (!b->bits) {
        delete b;
        return nullptr;
    }
    b->kind = kBitmapKind;
    b->width = width;
    b->height = height;
    b->topDown = topDown;
    b->bpp = bpp;
    b->stride = Stride(width, bpp);
    DefaultMasks(bpp, b->masks);
    Live().insert(static_cast<HGDIOBJ>(b));
    return b;
}

// Frees the pixel memory with the size it was allocated with. The caller must already have ruled
// out a DC still holding the bitmap; DeleteObject refuses selected bitmaps.
void FreeBitmap(Bitmap* b) {
    Live().erase(static_cast<HGDIOBJ>(b));
    FreePixelMemory(b->bits, size_t(b->stride) * size_t(b->height));
    delete b;
}

// Reads a DIB header into a surface description; false for what no device draws.
bool DescribeDib(const BITMAPINFO* info, const void* bits, Surface* s) {
    // Longer headers are accepted; masks and palette are read after biSize bytes.
    if (!info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int bpp = h.biBitCount;
    // INT32_MIN is refused because std::abs of it overflows.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN || h.biWidth > 0x8000 ||
        std::abs(h.biHeight) > 0x8000)
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    // bits may be null: CreateDIBSection passes none and only needs the layout.
    s->bits = static_cast<uint8_t*>(const_cast<void*>(bits));
    s->width = h.biWidth;
    s->height = std::abs(h.biHeight);
    s->topDown = h.biHeight < 0;
    s->bpp = bpp;
    s->stride = Stride(h.biWidth, bpp);
    const auto* after = reinterpret_cast<const uint8_t*>(info) + h.biSize;
    DefaultMasks(bpp, s->masks);
    // BI_BITFIELDS places three 32-bit masks, red, green, blue, right after the header, and is
    // accepted only at 16 and 32 bpp.
    if (h.biCompression == BI_BITFIELDS) {
        if (bpp != 16 && bpp != 32) return false;
        std::memcpy(s->masks, after, sizeof s->masks);
    } else if (h.biCompression != BI_RGB) {
        return false;
    }
    if (bpp <= 8) {
        // A zero biClrUsed means a full table: 256 entries at 8 bpp, 2 at 1 bpp. The palette
        // pointer borrows memory from info, so info must outlive the surface.
        const uint32_t count = h.biClrUsed ? h.biClrUsed : 1u << bpp;
        if (count > (1u << bpp)) return false;
        s->palette = reinterpret_cast<const RGBQUAD*>(after);
        s->paletteCount = int(count);
    }
    return true;
}

} // namespace

// Makes a new DC on each call, a screen DC for a null hwnd. A window laid out right to left starts
// with LAYOUT_RTL. The caller frees it with ReleaseDC passing the same hwnd.
HDC GetDC(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    auto* dc = new (std::nothrow) HDC__;
    if (!dc) return nullptr;
    dc->kind = hwnd ? HDC__::kWindow : HDC__::kScreen;
    dc->hwnd = hwnd;
    if (hwnd && (DWORD(GetWindowLongW(hwnd, GWL_EXSTYLE)) & WS_EX_LAYOUTRTL)) dc->layout = LAYOUT_RTL;
    Live().insert(dc);
    return dc;
}

// Gives the same kind of DC as GetDC, drawing from the window rectangle's corner.
HDC GetWindowDC(HWND hwnd) {
    return GetDC(hwnd);
}

// Returns 0 for an unknown handle, a memory DC (freed by DeleteDC instead) or a hwnd other than
// the DC's own. The DC is unregistered before it is deleted.
int ReleaseDC(HWND hwnd, HDC dc) {
    HDC__* d = CheckDC(dc);
    if (!d || d->kind == HDC__::kMemory || d->hwnd != hwnd) return 0;
    Live().erase(d);
    delete d;
    return 1;
}

// The dc argument is only checked, and may be null. The stock bitmap is a 1 x 1 bottom-up
// monochrome with a black and white palette, so a new memory DC always has something to draw on.
HDC CreateCompatibleDC(HDC dc) {
    if (dc && !CheckDC(dc)) return nullptr;
    Bitmap* stock = NewBitmap(1, 1, false, 1);
    if (!stock) return nullptr;
    stock->palette = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    auto* m = new (std::nothrow) HDC__;
    if (!m) {
        FreeBitmap(stock);
        return nullptr;
    }
    m->kind = HDC__::kMemory;
    m->stock = stock;
    m->selected = stock;
    stock->selectedInto = m;
    Live().insert(m);
    return m;
}

// A bitmap still selected is detached so DeleteObject can free it later; the stock bitmap is freed
// here whether selected or not.
BOOL DeleteDC(HDC dc) {
    HDC__* d = CheckDC(dc);
    if (!d || d->kind != HDC__::kMemory) return FALSE;
    if (d->selected) d->selected->selectedInto = nullptr;
    FreeBitmap(d->stock);
    Live().erase(d);
    delete d;
    return TRUE;
}

// Fonts are taken first, on any kind of DC, returning the previous font or the default one.
// Bitmaps go only into memory DCs and are refused while selected into another DC. The previous
// bitmap's link is cleared before the new one is set, so reselecting the current bitmap keeps it
// linked. Returns null on failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    HDC__* d = CheckDC(dc);
    if (d && platform::detail::IsFont(object)) {
        HGDIOBJ previous = d->text.font ? d->text.font : platform::detail::DefaultFont();
        d->text.font = object;
        return previous;
    }
    Bitmap* b = CheckBitmap(object);
    if (!d || !b || d->kind != HDC__::kMemory) return nullptr;
    if (b->selectedInto && b->selectedInto != d) return nullptr;
    Bitmap* previous = d->selected;
    previous->selectedInto = nullptr;
    d->selected = b;
    b->selectedInto = d;
    return previous;
}

// Tries regions, then fonts, then bitmaps; a bitmap still selected into a DC is refused and stays
// alive.
BOOL DeleteObject(HGDIOBJ object) {
    if (platform::detail::DeleteRegionObject(object)) return TRUE;
    if (platform::detail::DeleteFont(object)) return TRUE;
    Bitmap* b = CheckBitmap(object);
    if (!b || b->selectedInto) return FALSE;
    FreeBitmap(b);
    return TRUE;
}

// Accepts only DIB_RGB_COLORS and no file mapping section. *bits is cleared first, so a caller
// sees null on any failure. The header's row order, masks and palette carry over to the bitmap.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset) {
    if (bits) *bits = nullptr;
    Surface s;
    if ((dc && !CheckDC(dc)) || usage != DIB_RGB_COLORS || section || offset || !DescribeDib(info, nullptr, &s))
        return nullptr;
    Bitmap* b = NewBitmap(s.width, s.height, s.topDown, s.bpp);
    if (!b) return nullptr;
    std::memcpy(b->masks, s.masks, sizeof b->masks);
    if (s.paletteCount) b->palette.assign(s.palette, s.palette + s.paletteCount);
    if (bits) *bits = b->bits;
    return b;
}

// The format is the screen's whatever DC is passed, so a 16-bit screen gives 16-bit bitmaps with
// its masks; rows are top-down.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    if (!CheckDC(dc)) return nullptr;
    const Surface screen = ScreenSurface();
    Bitmap* b = NewBitmap(width, height, true, screen.bpp);
    if (b) std::memcpy(b->masks, screen.masks, sizeof b->masks);
    return b;
}

// Writes into the palette of the memory DC's selected bitmap, clipping the count to the table.
// Example: a 16-entry palette with start 14 and count 5 writes 2 entries and returns 2. Bitmaps
// above 8 bpp have empty palettes, so it returns 0.
UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colors) {
    HDC__* d = CheckDC(dc);
    if (!d || d->kind != HDC__::kMemory || !colors) return 0;
    std::vector<RGBQUAD>& palette = d->selected->palette;
    if (start >= palette.size()) return 0;
    count = std::min<UINT>(count, UINT(palette.size()) - start);
    std::copy(colors, colors + count, palette.begin() + start);
    return count;
}

// Every live DC, memory DCs included, reports the screen configuration; other indices give 0.
int GetDeviceCaps(HDC dc, int index) {
    if (!CheckDC(dc)) return 0;
    const ScreenConfig& config = GetScreen().config;
    switch (index) {
    case HORZRES:
        return config.width;
    case VERTRES:
        return config.height;
    case BITSPIXEL:
        return config.bpp;
    case PLANES:
        return 1;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return config.dpi;
    default:
        return 0;
    }
}

// Gives CLR_INVALID for an unknown DC, a vanished window or a point outside the clip.
COLORREF GetPixel(HDC dc, int x, int y) {
    HDC__* d = CheckDC(dc);
    Target t;
    if (!d || !GetTarget(d, &t)) return CLR_INVALID;
    if (!ToSurface(t, &x, &y)) return CLR_INVALID;
    return ToColorRef(ReadRgb(t.surface, x, y));
}

// Returns the colour actually stored. Example on a 5-6-5 surface: red 0x0A quantises to 1 and
// reads back as 1 << 3 | 1 >> 2 = 8, so the result has red 8.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
    HDC__* d = CheckDC(dc);
    Target t;
    if (!d || !GetTarget(d, &t)) return CLR_INVALID;
    if (!ToSurface(t, &x, &y)) return CLR_INVALID;
    StoreRaw(t.surface, x, y, Encode(t.surface, FromColorRef(color)));
    if (t.screen) NoteScreenWrite(RECT{x, y, x + 1, y + 1}, 1);
    return ToColorRef(ReadRgb(t.surface, x, y));
}

// Accepts only a plain copy, optionally with NOMIRRORBITMAP. Negative extents fail; zero extents
// succeed without drawing once both targets resolve. Source coordinates move by the source's own
// origin and must still fit an int.
BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth, int srcHeight,
                DWORD rop) {
    HDC__* d = CheckDC(dst);
    HDC__* s = CheckDC(src);
    Target to, from;
    if (!d || !s || (rop & ~NOMIRRORBITMAP) != SRCCOPY || width < 0 || height < 0 || srcWidth < 0 || srcHeight < 0)
        return FALSE;
    if (!GetTarget(d, &to) || !GetTarget(s, &from)) return FALSE;
    if (width == 0 || height == 0 || srcWidth == 0 || srcHeight == 0) return TRUE;
    const int64_t sx = int64_t(srcX) + from.originX, sy = int64_t(srcY) + from.originY;
    if (sx != int(sx) || sy != int(sy)) return FALSE;
    // The source is read within its own clip: a window DC sees only its window.
    platform::detail::RectSet sourceArea;
    // The union's bounding rectangle limits the source: for a window with several visible
    // rectangles, reads are confined to their bounds.
    for (const RECT& r : from.clips)
        sourceArea |= platform::detail::RectSet(r);
    // The source is read as it lies on its surface, also from a right-to-left DC.
    Stretch(to, x, y, width, height, from.surface, sourceArea.Bounds(), int(sx), int(sy), srcWidth, srcHeight, rop);
    return TRUE;
}

// Only WHITENESS and BLACKNESS are drawn. y takes the origin first while x is mirrored in DC
// coordinates and only then moved. Example: x = 10 with width -4 spans 6..10; with mirrorWidth 100
// it becomes 90..94 before originX.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    HDC__* d = CheckDC(dc);
    Target t;
    if (!d || (rop != WHITENESS && rop != BLACKNESS) || !GetTarget(d, &t)) return FALSE;
    // Negative extents count from the other edge, as the platform has them.
    int64_t left = int64_t(x), top = int64_t(y) + t.originY;
    int64_t right = left + width, bottom = top + height;
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    const int64_t span = right - left;
    left = t.SpanLeft(left, span) + t.originX;
    right = left + span;
    // Encoded once per call; on a palette surface this is the nearest entry to white or black.
    const uint32_t value = Encode(t.surface, rop == WHITENESS ? 0xFFFFFF : 0);
    for (const RECT& c : t.clips) {
        const int64_t x0 = std::max<int64_t>(left, c.left), x1 = std::min<int64_t>(right, c.right);
        const int64_t y0 = std::max<int64_t>(top, c.top), y1 = std::min<int64_t>(bottom, c.bottom);
        if (x0 >= x1 || y0 >= y1) continue;
        // White and black are one byte repeated at 16 and 32 bits: the library's fill writes wide.
        const bool bytewise = (t.surface.bpp == 16 && (value & 0xFF) == (value >> 8 & 0xFF)) ||
                              (t.surface.bpp == 32 && value == (value & 0xFF) * 0x01010101u);
        // Rows run inside one clip rectangle, so Row always receives an in-range y.
        for (int64_t py = y0; py < y1; ++py) {
            uint8_t* row = t.surface.Row(int(py));
            if (bytewise)
                std::memset(row + x0 * (t.surface.bpp / 8), int(value & 0xFF), size_t(x1 - x0) * (t.surface.bpp / 8));
            else if (t.surface.bpp == 32)
                std::fill(reinterpret_cast<uint32_t*>(row) + x0, reinterpret_cast<uint32_t*>(row) + x1, value);
            else if (t.surface.bpp == 16)
                std::fill(reinterpret_cast<uint16_t*>(row) + x0, reinterpret_cast<uint16_t*>(row) + x1,
                          uint16_t(value));
            else
                for (int64_t px = x0; px < x1; ++px)
                    StoreRaw(t.surface, int(px), int(py), value);
        }
        // The filled part of this clip rectangle is reported with its pixel count.
        if (t.screen) NoteScreenWrite(RECT{LONG(x0), LONG(y0), LONG(x1), LONG(y1)}, uint64_t((x1 - x0) * (y1 - y0)));
    }
    return TRUE;
}

// Equal extents take the unscaled road in StretchClipped unless the destination mirrors the
// picture.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
    return StretchBlt(dst, x, y, width, height, src, srcX, srcY, width, height, rop);
}

// The DIB is read in place, not copied. Returns srcHeight after drawing, 0 when an extent is zero
// and GDI_ERROR for bad arguments or an unresolvable target.
int StretchDIBits(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    HDC__* d = CheckDC(dc);
    Surface source;
    Target to;
    if (!d || !bits || usage != DIB_RGB_COLORS || (rop & ~NOMIRRORBITMAP) != SRCCOPY ||
        !DescribeDib(info, bits, &source))
        return GDI_ERROR;
    if (width < 0 || height < 0 || srcWidth < 0 || srcHeight < 0 || !GetTarget(d, &to)) return GDI_ERROR;
    if (width == 0 || height == 0 || srcWidth == 0 || srcHeight == 0) return 0;
    // A bottom-up DIB counts source rows from its bottom row.
    const int64_t top = source.topDown ? int64_t(srcY) : int64_t(source.height) - srcY - srcHeight;
    if (top != int(top)) return GDI_ERROR;
    // The whole DIB is the source clip.
    Stretch(to, x, y, width, height, source, RECT{0, 0, source.width, source.height}, srcX, int(top), srcWidth,
            srcHeight, rop);
    return srcHeight;
}

int GetStretchBltMode(HDC dc) {
    HDC__* d = CheckDC(dc);
    return d ? d->stretchMode : 0;
}

// Modes BLACKONWHITE through HALFTONE are accepted and stored; the copies here sample the nearest
// pixel in every mode.
int SetStretchBltMode(HDC dc, int mode) {
    HDC__* d = CheckDC(dc);
    if (!d || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    const int previous = d->stretchMode;
    d->stretchMode = mode;
    return previous;
}

// Flags other than right-to-left and bitmap-orientation preservation are dropped. Returns the
// previous layout, or GDI_ERROR for an unknown DC.
DWORD SetLayout(HDC dc, DWORD layout) {
    HDC__* d = CheckDC(dc);
    if (!d) return DWORD(GDI_ERROR);
    const DWORD previous = d->layout;
    d->layout = layout & (LAYOUT_RTL | LAYOUT_BITMAPORIENTATIONPRESERVED);
    return previous;
}

DWORD GetLayout(HDC dc) {
    HDC__* d = CheckDC(dc);
    return d ? d->layout : DWORD(GDI_ERROR);
}

// The origin is only stored here.
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous) {
    HDC__* d = CheckDC(dc);
    if (!d) return FALSE;
    if (previous) *previous = d->brushOrigin;
    d->brushOrigin = POINT{x, y};
    return TRUE;
}

namespace platform::detail {

// The clip is in screen coordinates and narrows the window's visible region in GetTarget. The DC
// is freed with ReleaseDC like any from GetDC.
HDC GetClippedWindowDC(HWND hwnd, const RectSet& clip) {
    HDC dc = GetDC(hwnd);
    if (!dc) return nullptr;
    dc->clipped = true;
    dc->clip = clip;
    return dc;
}

} // namespace platform::detail

// Gives the bounds of every clip rectangle back in DC coordinates, mirrored for a right-to-left
// DC: with mirrorWidth 100, bounds 10..30 become 70..90. The result kind follows the rectangle
// count of the union.
int GetClipBox(HDC dc, RECT* rect) {
    HDC__* d = CheckDC(dc);
    Target t;
    if (!d || !rect || !GetTarget(d, &t)) return ERROR;
    platform::detail::RectSet clip;
    for (const RECT& r : t.clips)
        clip |= platform::detail::RectSet(r);
    clip.Offset(-t.originX, -t.originY);
    *rect = clip.Bounds();
    if (t.mirrored && !clip.Empty()) {
        const RECT b = *rect;
        rect->left = LONG(t.mirrorWidth - b.right);
        rect->right = LONG(t.mirrorWidth - b.left);
    }
    if (clip.Empty()) return NULLREGION;
    return clip.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

namespace platform::detail {

// The pointer lives inside the DC and goes stale once the DC is released.
DcTextState* TextStateOf(HDC dc) {
    HDC__* d = CheckDC(dc);
    return d ? &d->text : nullptr;
}

// Blends the items inside one rectangle of the surface.
void BlendWithin(const Target& t, const RECT& bounds, const CoverageItem* items, size_t count, COLORREF color);

// Items and the optional clip are in DC coordinates. Returns false for an unknown DC, an
// unresolvable target or a moved item that no longer fits an int. Each drawn area is reported in
// full to NoteScreenWrite for the screen.
bool BlendCoverage(HDC dc, const CoverageItem* items, size_t count, COLORREF color, const RECT* clip) {
    HDC__* d = CheckDC(dc);
    Target t;
    if (!d || !GetTarget(d, &t)) return false;
    // On a right-to-left DC the text keeps its reading order: the run as a whole moves to the
    // mirrored place, its glyphs unmirrored.
    std::vector<CoverageItem> moved;
    RECT mirroredClip;
    if (t.mirrored && count) {
        int64_t lo = items[0].x, hi = int64_t(items[0].x) + items[0].width;
        for (size_t i = 1; i < count; ++i) {
            lo = std::min<int64_t>(lo, items[i].x);
            hi = std::max<int64_t>(hi, int64_t(items[i].x) + items[i].width);
        }
        // Example: items spanning 10..40 on a 100-wide mirrored DC have SpanLeft 60, so each item
        // moves right by 50 and keeps its order within the run.
        const int64_t shift = t.SpanLeft(lo, hi - lo) - lo;
        moved.assign(items, items + count);
        for (CoverageItem& it : moved) {
            const int64_t x = it.x + shift;
            if (x != int(x)) return false;
            it.x = int(x);
        }
        items = moved.data();
        if (clip) {
            mirroredClip = *clip;
            mirroredClip.left = LONG(
                std::clamp<int64_t>(t.SpanLeft(clip->left, int64_t(clip->right) - clip->left), INT32_MIN, INT32_MAX));
            mirroredClip.right =
                LONG(std::clamp<int64_t>(int64_t(mirroredClip.left) + clip->right - clip->left, INT32_MIN, INT32_MAX));
            clip = &mirroredClip;
        }
    }
    for (const RECT& c : t.clips) {
        RECT bounds = c;
        if (clip) {
            // The clip moves to surface coordinates by the origin and is intersected with the
            // current clip rectangle.
            bounds.left = LONG(std::max<int64_t>(bounds.left, int64_t(clip->left) + t.originX));
            bounds.top = LONG(std::max<int64_t>(bounds.top, int64_t(clip->top) + t.originY));
            bounds.right = LONG(std::min<int64_t>(bounds.right, int64_t(clip->right) + t.originX));
            bounds.bottom = LONG(std::min<int64_t>(bounds.bottom, int64_t(clip->bottom) + t.originY));
        }
        if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) continue;
        BlendWithin(t, bounds, items, count, color);
        if (t.screen)
            NoteScreenWrite(bounds, uint64_t(bounds.right - bounds.left) * uint64_t(bounds.bottom - bounds.top));
    }
    return true;
}

namespace {

// Calls `blend(row, y, mask, x0, x1)` for each row of each item inside `bounds`; `mask` points at
// the coverage of x0 (null for a solid item).
template <class BlendRow>
void ForEachCoverageRow(const Target& t, const RECT& bounds, const CoverageItem* items, size_t count, BlendRow&& blend) {
    // Items are cut to bounds column- and row-wise; mask moves down pitch bytes per row and right
    // by the columns cut away. Example: an item at surface x 5 with bounds starting at 8 begins
    // its mask at byte 3.
    for (size_t n = 0; n < count; ++n) {
        const CoverageItem& it = items[n];
        const int64_t ox = int64_t(it.x) + t.originX, oy = int64_t(it.y) + t.originY;
        const int64_t x0 = std::max<int64_t>(ox, bounds.left), x1 = std::min<int64_t>(ox + it.width, bounds.right);
        const int64_t y0 = std::max<int64_t>(oy, bounds.top), y1 = std::min<int64_t>(oy + it.height, bounds.bottom);
        if (x0 >= x1) continue;
        for (int64_t y = y0; y < y1; ++y) {
            const uint8_t* mask = it.mask ? it.mask + size_t(y - oy) * it.pitch + size_t(x0 - ox) : nullptr;
            blend(t.surface.Row(int(y)), int(y), mask, int(x0), int(x1));
        }
    }
}

// The three channels of a 16-bit pixel widened to 8 bits by repeating their top bits, in lanes 20
// bits apart so that one multiply weighs all three. A channel's bits lie in one byte or straddle two
// without carries between them, so the widened pixel is the sum of what each of its bytes gives.
constexpr int kLane = 20;
// Keeps the low 8 bits of each lane after the weighted sum is shifted down by 8. The sum per lane
// is at most 255 * 256 = 65280, under 16 bits, so lanes 20 bits apart never carry into one
// another.
constexpr uint64_t kLaneBytes = 0xFFull | 0xFFull << kLane | 0xFFull << (2 * kLane);

struct Spread16 {
    // low is indexed by a pixel's low byte, high by its high byte.
    uint64_t low[256], high[256];
};

// For a channel of `bits` bits the value v widens to (v << (8 - bits)) | (v >> (2 * bits - 8)):
// 5-bit 31 gives 248 | 7 = 255, 4-bit 15 gives 240 | 15 = 255, and 8 bits stay as they are.
template <class Layout>
void MakeSpread(const Layout& l, Spread16* s) {
    for (uint32_t b = 0; b < 256; ++b) {
        s->low[b] = s->high[b] = 0;
        for (int c = 0; c < 3; ++c) {
            const int bits = l.Bits(c);
            auto widen = [&](uint32_t p) {
                const uint32_t v = (p >> l.Shift(c)) & ((1u << bits) - 1);
                return uint64_t((v << (8 - bits)) | (v >> (2 * bits - 8))) << (kLane * c);
            };
            s->low[b] += widen(b);
            s->high[b] += widen(b << 8);
        }
    }
}

// A row of 16-bit pixels; `Layout` gives the channels' shifts and widths, `to` the colour in lanes.
// A pixel moves w/256 of the way to the colour per channel, as from + ((to - from) * w >> 8), which
// is (from * (256 - w) + to * w) >> 8 with no negative terms, then narrows again. Glyph coverage is
// mostly zero, so eight clear bytes are skipped at once.
template <class Layout>
void BlendRow16(uint8_t* row, const uint8_t* mask, int x0, int x1, const Layout& l, const Spread16& spread,
                uint64_t to, uint16_t solid) {
    // An item with no mask is solid and fills its span with the encoded colour.
    uint8_t* out = row + size_t(x0) * 2;
    const int n = x1 - x0;
    if (!mask) {
        for (int i = 0; i < n; ++i)
            std::memcpy(out + i * 2, &solid, 2);
        return;
    }
    auto blend = [&](int i) {
        const uint32_t a = mask[i];
        if (a == 255) {
            std::memcpy(out + i * 2, &solid, 2);
        } else if (a) {
            // 0..127 stay as they are and 128..255 become 129..256, so full coverage weighs
            // exactly 256.
            const uint64_t w = a + (a >> 7); // 0..256
            uint16_t p;
            std::memcpy(&p, out + i * 2, 2);
            const uint64_t from = spread.low[p & 0xFF] + spread.high[p >> 8];
            const uint64_t m = ((from * (256 - w) + to * w) >> 8) & kLaneBytes;
            // Each lane's top Bits(c) bits are its narrowed channel: 5-bit red is lane 0 shifted
            // down by 3.
            p = uint16_t(((m >> (8 - l.Bits(0))) & ((1u << l.Bits(0)) - 1)) << l.Shift(0) |
                         ((m >> (kLane + 8 - l.Bits(1))) & ((1u << l.Bits(1)) - 1)) << l.Shift(1) |
                         ((m >> (2 * kLane + 8 - l.Bits(2))) & ((1u << l.Bits(2)) - 1)) << l.Shift(2));
            std::memcpy(out + i * 2, &p, 2);
        }
    };
    int i = 0;
    // A zero group of eight coverage bytes leaves those pixels untouched; the tail of fewer than
    // eight goes one by one.
    for (; i + 8 <= n; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, mask + i, 8);
        if (!eight) continue;
        for (int k = i; k < i + 8; ++k)
            blend(k);
    }
    for (; i < n; ++i)
        blend(i);
}

// The common layouts, fixed at compile time so that the shifts are constants.
template <int RS, int RB, int GS, int GB, int BS, int BB>
struct FixedLayout16 {
    static constexpr int Shift(int c) { return c == 0 ? RS : c == 1 ? GS : BS; }
    static constexpr int Bits(int c) { return c == 0 ? RB : c == 1 ? GB : BB; }
    // Made once: the layout alone decides it.
    static const Spread16& Spread() {
        static const Spread16 spread = [] {
            Spread16 s;
            MakeSpread(FixedLayout16{}, &s);
            return s;
        }();
        return spread;
    }
};
using Layout565 = FixedLayout16<11, 5, 5, 6, 0, 5>;
using Layout555 = FixedLayout16<10, 5, 5, 5, 0, 5>;

// For 16-bit masks other than 5-6-5 and 5-5-5; its table is built on each call.
struct RuntimeLayout16 {
    int shift[3], bits[3];
    int Shift(int c) const { return shift[c]; }
    int Bits(int c) const { return bits[c]; }
};

} // namespace

// Picks a road by format: 32-bit 8-8-8 words, 16-bit layouts with channels of four to eight
// contiguous bits, and any other format through ReadRgb and Encode.
void BlendWithin(const Target& t, const RECT& bounds, const CoverageItem* items, size_t count, COLORREF color) {
    const Surface& s = t.surface;
    const uint32_t rgb = FromColorRef(color);
    const uint32_t solid = Encode(s, rgb);
    // Only exactly 8-8-8 masks at 32 bpp; the top byte of each pixel is kept as it was.
    if (s.bpp == 32 && s.masks[0] == 0xFF0000 && s.masks[1] == 0xFF00 && s.masks[2] == 0xFF) {
        // 0x00RRGGBB words blend two channels at a time.
        const uint32_t rb = rgb & 0xFF00FF, g = rgb & 0x00FF00;
        ForEachCoverageRow(t, bounds, items, count, [&](uint8_t* row, int, const uint8_t* mask, int x0, int x1) {
            for (int x = x0; x < x1; ++x) {
                const uint32_t a = mask ? mask[x - x0] : 255;
                if (a == 0) continue;
                uint32_t p;
                std::memcpy(&p, row + size_t(x) * 4, 4);
                if (a == 255) {
                    p = (p & 0xFF000000) | solid;
                } else {
                    const uint32_t w = a + (a >> 7); // 0..256
                    const uint32_t prb = p & 0xFF00FF, pg = p & 0x00FF00;
                    const uint32_t orb = (prb + (((rb - prb) * w) >> 8)) & 0xFF00FF;
                    const uint32_t og = (pg + (((g - pg) * w) >> 8)) & 0x00FF00;
                    p = (p & 0xFF000000) | orb | og;
                }
                std::memcpy(row + size_t(x) * 4, &p, 4);
            }
        });
        return;
    }
    if (s.bpp == 16) {
        // Channels of four to eight bits, widened by repeating their top bits.
        RuntimeLayout16 l;
        uint64_t to = 0;
        bool fits = true;
        // Stops at the first channel that is not one run of four to eight bits, sending the
        // surface down the general road.
        for (int c = 0; c < 3 && fits; ++c) {
            l.shift[c] = std::countr_zero(s.masks[c]);
            l.bits[c] = std::popcount(s.masks[c]);
            // c = 0 takes red from bits 16..23 of rgb, c = 2 blue from bits 0..7, each into its
            // own lane.
            to |= uint64_t((rgb >> (16 - 8 * c)) & 0xFF) << (kLane * c);
            fits = l.bits[c] >= 4 && l.bits[c] <= 8 && (s.masks[c] >> l.shift[c]) == (1u << l.bits[c]) - 1;
        }
        if (fits) {
            const uint16_t solid16 = uint16_t(solid);
            auto blendAs = [&](const auto& layout, const Spread16& spread) {
                ForEachCoverageRow(t, bounds, items, count,
                                   [&](uint8_t* row, int, const uint8_t* mask, int x0, int x1) {
                                       BlendRow16(row, mask, x0, x1, layout, spread, to, solid16);
                                   });
            };
            // The two common layouts use their shared tables; any other layout builds its table on
            // the stack for this call.
            if (s.masks[0] == 0xF800 && s.masks[1] == 0x07E0 && s.masks[2] == 0x001F) {
                blendAs(Layout565{}, Layout565::Spread());
            } else if (s.masks[0] == 0x7C00 && s.masks[1] == 0x03E0 && s.masks[2] == 0x001F) {
                blendAs(Layout555{}, Layout555::Spread());
            } else {
                Spread16 spread;
                MakeSpread(l, &spread);
                blendAs(l, spread);
            }
            return;
        }
    }
    // Other formats go through their colours.
    ForEachCoverageRow(t, bounds, items, count, [&](uint8_t*, int y, const uint8_t* mask, int x0, int x1) {
        for (int x = x0; x < x1; ++x) {
            const uint32_t a = mask ? mask[x - x0] : 255;
            if (a == 0) continue;
            if (a == 255) {
                StoreRaw(s, x, y, solid);
                continue;
            }
            const uint32_t w = a + (a >> 7); // 0..256
            const uint32_t p = ReadRgb(s, x, y);
            uint32_t out = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const int from = int((p >> shift) & 0xFF), to = int((rgb >> shift) & 0xFF);
                out |= uint32_t(from + (((to - from) * int(w)) >> 8)) << shift;
            }
            StoreRaw(s, x, y, Encode(s, out));
        }
    });
}

} // namespace platform::detail
