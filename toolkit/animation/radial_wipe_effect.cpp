/*
 * Draws one frame of a circular wipe centred on the picture. RenderFrame turns progress into a
 * circle radius s, scaled by the distance to the farthest corner, and fills a Lens with squared
 * radii and factors. Wipe then walks each row's span of the lens and calls LensPixel for each
 * pixel there. Inside the circle, the wipe in shows the target and the wipe out keeps the surface.
 * The ring between the circle and the lens edge reads the source through a radial distortion and
 * blends into the target near one edge, using LerpPixel32 or LerpPixel555.
 */
#include "toolkit/animation/radial_wipe_effect.h"

#include <algorithm>
#include <cmath>

#include "graphics/pixels/number_utils.h"
#include "toolkit/animation/effect_pixels_internal.h"

namespace {

// All distances are squared. r2 belongs to the circle, lens to the outer edge at 2.5 times r2, and
// fadeStart to the start of the blended band; fade is one over that band's width. k maps the
// distance past the circle into 0..1 across the ring.
struct Lens {
    float cx, cy, r2, lens, k, fadeStart, fade;
    bool out;
};

// One pixel of the lens ring (or the circle) at offset (dx, dy) from the centre.
template <typename Pixel>
Pixel LensPixel(const Lens& l, const oxPixelBuffer& source, Pixel current, Pixel under, float dx, float dy) {
    const float d2 = dx * dx + dy * dy;
    if (d2 <= l.r2) return l.out ? current : under;
    // g is 0 at the circle and 1 at the lens edge, since k is one over (lens - r2).
    const float g = (d2 - l.r2) * l.k;
    // m scales the offset at which the source is read. Going in it grows from 0 to 1, going out it
    // falls from 1 to 0; at g = 0.5 both give 0.75.
    const float m = l.out ? 1.0f - g * g : (2.0f - g) * g;
    const int32_t sx = RoundToInt(double(dx * m + l.cx)), sy = RoundToInt(double(dy * m + l.cy));
    // The unsigned compares also reject negative coordinates, and samples off the source are 0.
    Pixel p = uint32_t(sx) < uint32_t(source.width) && uint32_t(sy) < uint32_t(source.height)
                  ? RowOf<Pixel>(source, sy)[sx]
                  : Pixel(0);
    // Going in, the band is the 1.5 pixels just outside the circle; going out, it is the outer
    // part of the lens.
    const bool ring = l.out ? d2 > l.fadeStart : d2 < l.fadeStart;
    if (!ring) return p;
    if constexpr (sizeof(Pixel) == 2) {
        // Without alpha the ring shows the target.
        return oxRadialWipeEffect::LerpPixel555(p, under, 0);
    } else {
        // weight runs across the band: going in from 0 at the circle to 1 at fadeStart, going out
        // from 1 at fadeStart to 0 at the lens edge. Example: weight 0.5 with source alpha 255
        // gives alpha near 128, roughly half source and half target.
        const float weight = l.out ? (l.lens - d2) * l.fade : 1.0f - (l.fadeStart - d2) * l.fade;
        const uint32_t alpha = uint32_t(RoundToInt(double(weight * float(p >> 24)))) & 0xFF;
        p = (p & 0x00FFFFFFu) | (alpha << 24);
        return oxRadialWipeEffect::LerpPixel32(p, under, alpha);
    }
}

// For each row, the lens's half-width there gives the columns [from, to), clamped to the surface.
// Going out, columns beside that span take the target, and rows the lens misses take it within 4s
// of the centre. Going in, those columns keep what the surface held.
template <typename Pixel>
void Wipe(const Lens& l, const oxPixelBuffer& surface, const oxPixelBuffer& source, const oxPixelBuffer& target,
          float s) {
    const int32_t w = surface.width, h = surface.height;
    for (int32_t y = 0; y < h; ++y) {
        Pixel* out = RowOf<Pixel>(surface, y);
        const Pixel* under = RowOf<Pixel>(target, y);
        const float dy = float(y) - l.cy;
        // Example: s = 10 gives lens 250; at dy = 5, room is 225 and c is 15, so the span is cx -
        // 15 to cx + 15.
        const float room = l.lens - dy * dy;
        const bool span = room > 0.0f;
        const float c = span ? float(std::sqrt(double(room))) : s * 4.0f;
        const int32_t from = std::max(RoundToInt(double(l.cx - c)), 0);
        const int32_t to = std::min(RoundToInt(double(c + l.cx)), w);
        if (!span) {
            if (l.out)
                for (int32_t x = from; x < to; ++x)
                    out[x] = under[x];
            continue;
        }
        if (l.out)
            for (int32_t x = 0; x < std::min(from, w); ++x)
                out[x] = under[x];
        // dx steps by one per column rather than being recomputed.
        float dx = float(from) - l.cx;
        for (int32_t x = from; x < to; ++x, dx += 1.0f)
            out[x] = LensPixel<Pixel>(l, source, out[x], under[x], dx, dy);
        if (l.out)
            for (int32_t x = std::max(from, to); x < w; ++x)
                out[x] = under[x];
    }
}

} // namespace

// t runs from 0 (all b) to 255 (all a). Red with blue, and alpha with green, are blended as two
// 8-bit lanes in one word each: b + (a - b) * t / 256. Example: 200 over 100 at t 128 gives 150.
uint32_t oxRadialWipeEffect::LerpPixel32(uint32_t a, uint32_t b, uint32_t t) {
    if (t == 0) return b;
    if (t >= 255) return a;
    constexpr uint32_t M = 0x00FF00FF;
    const uint32_t rb = (b & M) + ((((a & M) - (b & M)) * t) >> 8);
    const uint32_t ag = ((b >> 8) & M) + (((((a >> 8) & M) - ((b >> 8) & M)) * t) >> 8);
    return (rb & M) | ((ag << 8) & ~M);
}

// The same blend over three 5-bit channels, with t up to 31 and weight (t + 1) / 32. Both branches
// round down. Example: channel 0 over 31 at t 15 moves by -16, giving 15.
uint16_t oxRadialWipeEffect::LerpPixel555(uint16_t a, uint16_t b, uint32_t t) {
    if (t == 0) return b;
    if (t >= 31) return a;
    const int32_t d = int32_t(t) + 1;
    auto channel = [&](int shift) {
        const int32_t ca = (a >> shift) & 31, cb = (b >> shift) & 31;
        const int32_t moved = (ca - cb) * d;
        return uint32_t(cb + (moved >= 0 ? moved / 32 : -((-moved + 31) / 32))) << shift;
    };
    return uint16_t(channel(10) | channel(5) | channel(0));
}

// Example: centre (50, 30) in 100 by 60 gives 2500 + 900 = 3400, so a radius equal to its root
// reaches every corner.
float oxRadialWipeEffect::MaxCornerDistanceSquared(float cx, float cy, int32_t w, int32_t h) {
    float most = 0.0f;
    for (float x : {0.0f, float(w)})
        for (float y : {0.0f, float(h)})
            most = std::max(most, (x - cx) * (x - cx) + (y - cy) * (y - cy));
    return most;
}

bool oxRadialWipeEffect::RenderFrame(float p) {
    surface_.BeginBatch();
    const int32_t w = source_.width, h = source_.height;
    const oxEffectViews v(surface_.Target(), source_, target_);
    // At progress 0 or below, nothing is drawn and only the progress is recorded.
    if (p > 0.0f && v.Fit()) {
        Lens l{};
        l.out = out_;
        l.cx = float(w) * 0.5f;
        l.cy = float(h) * 0.5f;
        // Going out, the circle shrinks as progress grows. Example: 100 by 60 going in at p 0.5
        // gives s about 29.2.
        const float q = out_ ? 1.0f - p : p;
        const float s = float(double(q) * std::sqrt(double(MaxCornerDistanceSquared(l.cx, l.cy, w, h))));
        l.r2 = s * s;
        l.lens = l.r2 * 2.5f;
        l.k = 1.0f / (l.r2 * 1.5f);
        if (!out_) {
            l.fadeStart = (s + 1.5f) * (s + 1.5f);
            l.fade = 1.0f / (l.fadeStart - l.r2);
        } else {
            // Going out, the band lies between scaled radius s - 1.5 and s. When s is under 1.5,
            // the negated start puts the whole lens in the band.
            const float e = s - 1.5f;
            l.fadeStart = e * e * 2.5f;
            if (e < 0) l.fadeStart = -l.fadeStart;
            l.fade = 1.0f / (l.lens - l.fadeStart);
        }
        // Any depth other than 32 is drawn as 16-bit.
        if (v.surface.bpp == 32)
            Wipe<uint32_t>(l, v.surface, v.source, v.target, s);
        else
            Wipe<uint16_t>(l, v.surface, v.source, v.target, s);
    }
    // Called without drawing, DrawProgress only records the progress and counts the frame.
    const bool done = DrawProgress(p, false);
    surface_.EndBatch();
    return done;
}
