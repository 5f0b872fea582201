/*
 * Draws one frame of a straight wipe whose direction is drawn at random when progress is 0 and
 * kept in a shared matrix for the rest of the run. For each row, Wipe finds the columns on the
 * positive side of a line through a point that crosses the picture as progress grows. Those
 * columns take the source read a bounded distance past the line, or the target where that read
 * falls off the source; all other columns are left untouched. Positions step in 16.16 fixed point,
 * produced by LowWord's double rounding.
 */
#include "toolkit/animation/scale_wipe_effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/pixels/matrix.h"
#include "graphics/pixels/number_utils.h"
#include "toolkit/animation/effect_pixels_internal.h"

namespace {

// The rotation part of a process-wide matrix: every scale wipe shares one direction, and the
// identity's (1, 0) stands until the first angle is drawn.
oxMatrix& WipeMatrix() {
    static oxMatrix m;
    return m;
}

// The low 32 bits of v + magic, the double's rounding doing the work.
int32_t LowWord(double v, double magic) {
    const double sum = v + magic;
    uint64_t bits;
    std::memcpy(&bits, &sum, sizeof bits);
    return int32_t(uint32_t(bits));
}

// v in 16.16 fixed point, rounded to nearest.
int32_t Fixed(double v) {
    // Example: Fixed(1.5) is 98304 and Fixed(-0.25) is -16384.
    return LowWord(v, 103079215104.0);
}

template <typename Pixel>
void Wipe(const oxPixelBuffer& surface, const oxPixelBuffer& source, const oxPixelBuffer& target, float a, float c,
          float s) {
    const int32_t w = surface.width, h = surface.height;
    // r is half the diagonal, so q never exceeds r / 10. Example: 100 by 60 gives r about 58.3 and
    // k about 0.17.
    const float r = float(std::sqrt(double(float(w * w + h * h))) * 0.5);
    const float k = 10.0f / r;
    // The point starts at the far edge for a positive direction and travels 1.1 widths and 1.25
    // heights, so it has left the picture before progress reaches 1.
    const float x0 = c >= 0 ? float(w) - float(w) * a * 1.1f : float(w) * a * 1.1f;
    const float y0 = s >= 0 ? float(h) - float(h) * a * 1.25f : float(h) * a * 1.25f;
    // The limits are in 16.16, so the unsigned compares below reject both negative and
    // past-the-edge reads.
    const uint32_t limitX = uint32_t(w) << 16, limitY = uint32_t(h) << 16;
    for (int32_t i = 0; i < h; ++i) {
        const float dy = float(i) - y0;
        // At column 0, u is the distance along the direction from the line and v the distance
        // across it; (fx, fy) is the pixel's foot on the line.
        float u = s * dy - c * x0;
        const float v = c * dy + s * x0;
        float fx = x0 - s * v, fy = y0 + c * v;
        int32_t xs = 0, xe = w;
        if (c == 0.0f) {
            // A horizontal line: a row is wholly passed or not at all.
            if (u <= 0) continue;
        } else {
            // Columns still behind the line are skipped: step is the column count until u turns
            // positive, and the foot advances with it.
            if (u <= 0) {
                const float step = float(oxScaleWipeEffect::NextIntAbove(double(-(u / c))));
                u += step * c;
                fx += step * (s * s);
                fy += step * (-s * c);
                xs = RoundToInt(double(step));
            }
            xs = std::max(xs, 0);
            // e is u at the row's end; when it is not positive, the row stops where u does.
            const float e = float(w - xs) * c + u;
            // Kept inside the row: at angles near the vertical the closed forms run far past it.
            if (e <= 0)
                xe = int32_t(std::clamp(double(w) - oxScaleWipeEffect::NextIntAbove(double(e / c)), 0.0, double(w)));
        }
        int32_t fxq = Fixed(fx), fyq = Fixed(fy);
        const int32_t dxq = Fixed(s * s), dyq = Fixed(-s * c);
        Pixel* out = RowOf<Pixel>(surface, i);
        const Pixel* behind = RowOf<Pixel>(target, i);
        for (int32_t x = xs; x < xe; ++x) {
            // q = u / (u k + 1) grows more slowly than u. Example: u 10 and k 0.17 give q about
            // 3.7.
            const float q = u / (u * k + 1.0f);
            const int32_t sx = fxq + Fixed(q * c), sy = fyq + Fixed(q * s);
            out[x] =
                uint32_t(sx) < limitX && uint32_t(sy) < limitY ? RowOf<Pixel>(source, sy >> 16)[sx >> 16] : behind[x];
            u += c;
            fxq += dxq;
            fyq += dyq;
        }
    }
}

} // namespace

// Adds just over a half to x and rounds to nearest: 2.3 gives 3, and an exact 3 gives 4.
double oxScaleWipeEffect::NextIntAbove(double x) {
    return double(LowWord(x + 0.500000014986, 6755399441055744.0));
}

void oxScaleWipeEffect::Direction(float* c, float* s) {
    *c = WipeMatrix().m[0];
    *s = WipeMatrix().m[3];
}

bool oxScaleWipeEffect::RenderFrame(float a) {
    surface_.BeginBatch();
    const oxEffectViews v(surface_.Target(), source_, target_);
    oxMatrix& m = WipeMatrix();
    if (a == 0.0f) {
        const float degrees = float(Random()) * 360.0f * 3.0518509e-5f;
        const float theta = float(double(degrees) * 0.017453292519943295);
        const float c = float(std::cos(double(theta))), s = float(std::sin(double(theta)));
        // Later frames of the run, and Direction, read the angle back from these entries.
        m.m[0] = c, m.m[1] = -s, m.m[3] = s, m.m[4] = c;
    }
    // Only frames strictly between 0 and 1 are drawn.
    if (a != 1.0f && a > 0.0f && v.Fit()) {
        if (v.surface.bpp == 32)
            Wipe<uint32_t>(v.surface, v.source, v.target, a, m.m[0], m.m[3]);
        else
            Wipe<uint16_t>(v.surface, v.source, v.target, a, m.m[0], m.m[3]);
    }
    const bool done = DrawProgress(a, false);
    surface_.EndBatch();
    return done;
}
