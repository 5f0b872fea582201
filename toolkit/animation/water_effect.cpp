/*
 * Draws one frame of a water-like transition from a source image to a target image into a surface,
 * for 32-bit or 16-bit pixels. Start sizes three lookup tables by the squared distance from the
 * image centre and hands over to Begin; each RenderFrame refills them for the progress value and
 * maps every pair of output pixels through them. A table entry gives a radial scale, a swirl and a
 * blend weight, so the centre distance alone decides how far a pixel is moved and how much of the
 * target shows. Finish frees the tables before drawing the final frame, and later RenderFrame
 * calls then draw nothing.
 */
#include "toolkit/animation/water_effect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "graphics/pixels/number_utils.h"
#include "graphics/pixels/pixel_format.h"
#include "toolkit/animation/effect_pixels_internal.h"

namespace {

// Values at or past a bound become that bound, and the result is converted to T.
template <typename T> T Clamped(double v, double low, double high) {
    return T(v <= low ? low : v >= high ? high : v);
}

// source + (target - source) * b / 256 per channel, two channels a multiply.
uint32_t Blend32(uint32_t s, uint32_t t, uint32_t b) {
    // Each masked channel times at most 256 stays under 65536, so two channels share one 32-bit
    // multiply without carrying into each other. For example, with b = 128, s = 200 and t = 100 a
    // channel gives (200*128 + 100*128) >> 8 = 150.
    constexpr uint32_t M = 0x00FF00FF;
    const uint32_t rb = (((s & M) * (256 - b) + (t & M) * b) >> 8) & M;
    const uint32_t ag = ((((s >> 8) & M) * (256 - b) + ((t >> 8) & M) * b) >> 8) & M;
    return rb | (ag << 8);
}

// The same over 32 levels, red and blue in one multiply, green after a shift by 5.
uint16_t Blend16(uint32_t s, uint32_t t, uint32_t f) {
    // Green is shifted down by 5 before masking, so its products get their own multiply and do not
    // overlap the red and blue ones.
    const uint32_t group = g_pixelFormat.group, green = g_pixelFormat.green >> 5;
    const uint32_t rb = (((s & group) * (32 - f) + (t & group) * f) >> 5) & group;
    const uint32_t g = ((((s >> 5) & green) * (32 - f) + ((t >> 5) & green) * f) >> 5) & green;
    return uint16_t(rb | (g << 5));
}

// Pixels are handled in pairs that share one table entry and one source offset. With an odd width
// the loop bound stops one pixel short of the right edge.
template <typename Pixel>
void Draw(const oxPixelBuffer& surface, const oxPixelBuffer& source, const oxPixelBuffer& target, int32_t cx,
          int32_t cy, const int32_t* scale, const int16_t* swirl, const uint8_t* blend) {
    const int32_t w = surface.width, h = surface.height;
    if (w < 2) return;
    for (int32_t y = 0; y < h; ++y) {
        Pixel* out = RowOf<Pixel>(surface, y);
        const int32_t dy = y - cy;
        int32_t dx = -cx;
        // d2 is the squared distance of the pair's left pixel from the centre, and k = d2 >> 5
        // indexes the tables.
        uint32_t d2 = uint32_t(dx * dx + dy * dy);
        for (int32_t x = 0; x < w - 1; x += 2) {
            const uint32_t k = d2 >> 5;
            const int32_t S = scale[k], R = swirl[k];
            const uint32_t b = blend[k];
            // S and R are fixed point with 256 meaning 1.0, so this scales and turns the offset
            // (dx, dy) about the centre.
            int32_t sx = cx + ((dx * S) >> 8) - ((dy * R) >> 8);
            int32_t sy = cy + ((dy * S) >> 8) + ((dx * R) >> 8);
            if constexpr (sizeof(Pixel) == 4) {
                sx = std::max(sx, 0), sy = std::max(sy, 0);
            } else {
                // In 16-bit mode negative coordinates are mirrored back into the image instead of
                // being pinned to the edge.
                sx = std::abs(sx), sy = std::abs(sy);
            }
            // sx stops at w - 2 so that from[1] and to[1] stay inside the row.
            if (sx >= w - 1) sx = w - 2;
            if (sy >= h) sy = h - 1;
            const Pixel* from = RowOf<Pixel>(source, sy) + sx;
            const Pixel* to = RowOf<Pixel>(target, sy) + sx;
            // Weights near either end copy the pixels directly; the 16-bit blend uses 32 levels,
            // so b is divided by 8.
            if (b <= 5) {
                out[x] = from[0], out[x + 1] = from[1];
            } else if (b > 250) {
                out[x] = to[0], out[x + 1] = to[1];
            } else if constexpr (sizeof(Pixel) == 4) {
                out[x] = Blend32(from[0], to[0], b), out[x + 1] = Blend32(from[1], to[1], b);
            } else {
                out[x] = Blend16(from[0], to[0], b >> 3), out[x + 1] = Blend16(from[1], to[1], b >> 3);
            }
            // (dx+2)^2 - dx^2 = 4(dx+1), so the squared distance advances without a multiply. For
            // example, dx = -3 with d2 = 9 gives 9 - 8 = 1 = (-1)^2.
            d2 += uint32_t((dx + 1) * 4);
            dx += 2;
        }
    }
}

} // namespace

bool oxWaterEffect::Start(const oxPixelBuffer& source, const oxPixelBuffer& target, HWND window, bool flag) {
    width_ = source.width;
    height_ = source.height;
    cx_ = width_ / 2;
    cy_ = height_ / 2;
    r2_ = float(cx_ * cx_ + cy_ * cy_);
    r_ = float(std::sqrt(double(r2_)));
    // The tables hold one entry per 16 units of the squared radius, plus one more. Draw reads
    // index d2 >> 5, which stays within that range.
    length_ = int32_t(r2_ * 0.0625f);
    FreeTables();
    // The renderer needs all three tables: without them the run has nothing to draw with.
    try {
        scale_.assign(size_t(length_) + 1, 0);
        swirl_.assign(size_t(length_) + 1, 0);
        blend_.assign(size_t(length_) + 1, 0);
    } catch (const std::bad_alloc&) {
        FreeTables();
        return false;
    }
    // Begin runs only after all three tables exist.
    return Begin(source, target, window, flag);
}

void oxWaterEffect::FreeTables() {
    // Swapping with an empty vector releases the memory, which clear would keep.
    std::vector<int32_t>().swap(scale_);
    std::vector<int16_t>().swap(swirl_);
    std::vector<uint8_t>().swap(blend_);
}

bool oxWaterEffect::Finish() {
    FreeTables();
    return DrawFinalFrame();
}

void oxWaterEffect::FillTables(float a) {
    // m is 0 at a = 0 and a = 1 and peaks at 0.025 at a = 0.5, so the ripple in D fades out at
    // both ends of the run.
    const float m = float((0.5 - double(std::fabs(a - 0.5f))) * 0.05);
    const float smooth = (3.0f - a * 2.0f) * a * a;
    const float g = float(double(smooth) * 2.0 - 0.5);
    const float hh = float(double(smooth) - 0.5);
    const float q = float(1.0 - double(hh * hh) * 4.0);
    const int32_t n = length_;
    auto compute = [&](int32_t i) {
        // A is the normalised squared distance, and s = sqrt(A) is the normalised radius.
        const float A = n > 0 ? float(i) / float(n) : 0.0f;
        const float s = float(std::sqrt(double(A)));
        const float centred = float(double(s) - 0.5);
        const float wave = float(1.0 - double(centred) * double(centred) * 4.0);
        const double D = A == 0.0f ? 1.0 : double(m) * std::cos(double((s - a) * 20.0f)) / double(A) + 1.0;
        const float I = Clamped<float>(double(A) * 500.0, 0.0, 1.0);
        const double T = double(wave * q * hh) * 256.0;
        // At a = 0 this is at most (1 - 4) * 64 = -192, which clamps to 0 and shows the source. At
        // a = 1, where g = 1.5, it is at least 7 * 64 = 448, which clamps to 255 and shows the
        // target.
        const double L = (double(a) * 12.0 + std::cos(double(A) * 25.0 - double(g) * 10.0) - 4.0) * 64.0;
        swirl_[size_t(i)] = int16_t(Clamped<double>(T, -32768.0, 32767.0));
        blend_[size_t(i)] = uint8_t(Clamped<double>(L, 0.0, 255.0));
        scale_[size_t(i)] = int32_t(double((3.0f - I * 2.0f) * I * I * float(D)) * 256.0);
    };
    // Only every eighth entry pays for the roots and cosines; a table shorter than 8 still gets its first.
    for (int32_t i = 0; i == 0 || i < n; i += 8)
        compute(i);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = i & ~7;
        if (i == j) continue;
        // Past the last computed entry the next one lies beyond the computed part: hold the last.
        if (j + 8 >= n) {
            scale_[size_t(i)] = scale_[size_t(j)], swirl_[size_t(i)] = swirl_[size_t(j)];
            blend_[size_t(i)] = blend_[size_t(j)];
            continue;
        }
        // Between computed entries the values are linear. For example, i = 13 takes j = 8 and f =
        // 0.625 between entries 8 and 16.
        const float f = float(i - j) * 0.125f;
        auto lerp = [f](float from, float to) { return RoundToInt(double((to - from) * f + from)); };
        scale_[size_t(i)] = lerp(float(scale_[size_t(j)]), float(scale_[size_t(j + 8)]));
        swirl_[size_t(i)] = int16_t(lerp(float(swirl_[size_t(j)]), float(swirl_[size_t(j + 8)])));
        blend_[size_t(i)] = uint8_t(lerp(float(blend_[size_t(j)]), float(blend_[size_t(j + 8)])));
    }
    if (n > 0) {
        // The extra entry at index n copies n - 1, so the largest index Draw can reach still reads
        // a filled value.
        scale_[size_t(n)] = scale_[size_t(n - 1)], swirl_[size_t(n)] = swirl_[size_t(n - 1)];
        blend_[size_t(n)] = blend_[size_t(n - 1)];
    }
}

bool oxWaterEffect::RenderFrame(float a) {
    // A run that has ended (or never started) has no tables to draw with.
    if (!HoldsTables()) return false;
    // The drawing and the progress display share one batch on the surface, which ends before the
    // result is returned.
    surface_.BeginBatch();
    const oxEffectViews v(surface_.Target(), source_, target_);
    // The tables are refilled even when the size check below skips the draw.
    FillTables(a);
    // The tables were made for the size the run started with.
    if (v.Fit() && v.source.width == width_ && v.source.height == height_) {
        if (v.source.bpp == 32) {
            Draw<uint32_t>(v.surface, v.source, v.target, cx_, cy_, scale_.data(), swirl_.data(), blend_.data());
        } else {
            // Blend16 reads its masks from the global pixel format, so it is set from the surface
            // layout first.
            SetPixelFormatForLayout(v.surface.layout);
            Draw<uint16_t>(v.surface, v.source, v.target, cx_, cy_, scale_.data(), swirl_.data(), blend_.data());
        }
    }
    SetWholeItem();
    const bool done = DrawProgress(a, false);
    surface_.EndBatch();
    return done;
}
