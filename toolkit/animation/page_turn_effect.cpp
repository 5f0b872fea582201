/*
 * Renders a page curling away. Each frame places a fold line that starts from a corner chosen by
 * foldAngle_ and moves with progress, then measures every pixel's signed distance F from it.
 * Pixels more than the radius behind the line show the target. Those within the curl sample the
 * source at depths read from the constructor's arcsine table, lightening the back side. Pixels
 * ahead show the source with the turned flap reflected over it.
 */
#include "toolkit/animation/page_turn_effect.h"

#include <cmath>
#include <cstring>

#include "graphics/pixels/number_utils.h"
#include "graphics/pixels/pixel_format.h"
#include "toolkit/animation/effect_pixels_internal.h"

namespace {

float FloatOf(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

struct Fold {
    // fx, fy is a point on the fold line; sa and ca are the sine and cosine of its angle; hc is
    // radius x pi, qc half that, and k is -1 / radius.
    float fx, fy, sa, ca, hc, qc, k, radius;
};

template <typename Pixel>
void Turn(const oxPageTurnEffect& e, const oxPixelBuffer& surface, const oxPixelBuffer& source,
          const oxPixelBuffer& target, const Fold& f) {
    const int32_t w = surface.width, h = surface.height;
    const float sfx = f.sa * f.fx;
    const float twoSa = 2.0f * f.sa;
    auto inside = [w, h](int32_t x, int32_t y) { return uint32_t(x) < uint32_t(w) && uint32_t(y) < uint32_t(h); };
    for (int32_t y = 0; y < h; ++y) {
        Pixel* out = RowOf<Pixel>(surface, y);
        const Pixel* flat = RowOf<Pixel>(source, y);
        const Pixel* under = RowOf<Pixel>(target, y);
        // F is sa x (x - fx) - ca x (y - fy), the signed distance from the fold line since sa² +
        // ca² = 1, and it grows by sa per column.
        float F = (float(y) - f.fy) * -f.ca - sfx;
        bool onFlat = false;
        float d = 0.0f;
        for (int32_t x = 0; x < w; ++x, F += f.sa) {
            if (F < -f.radius) {
                out[x] = under[x];
            } else if (F < 0.0f) {
                // Here F x k lies in (0, 1], so the table gives the arcsine of how deep into the
                // curl the pixel is.
                const float t = e.TableLookup(F * f.k) * 0.63661975f;
                const float first = t * f.qc + F;
                const float second = (2.0f * F + f.hc) - first;
                int32_t px = x - RoundToInt(double(second * f.sa)), py = y - RoundToInt(double(second * -f.ca));
                if (inside(px, py)) {
                    Pixel c = RowOf<Pixel>(source, py)[px];
                    // Back-side pixels below a cut-off of t are lightened by a weight that peaks
                    // at one t and falls off with the square of the distance from it; weights of 1
                    // or less leave the pixel as it is.
                    if (t < FloatOf(0x3F1BEDFAu)) {
                        const float s = (t - FloatOf(0x3ECCCCCDu)) * 4.0f;
                        const int32_t j = RoundToInt(double((FloatOf(0x3F333333u) - s * s) * 256.0f));
                        if (j > 1) {
                            if constexpr (sizeof(Pixel) == 4)
                                c = oxPageTurnEffect::Highlight32(c, j);
                            else
                                c = oxPageTurnEffect::Highlight16(c, j);
                        }
                    }
                    out[x] = c;
                    continue;
                }
                // Where the back side falls off the page, the front side at depth first shows, or
                // else the target.
                px = x - RoundToInt(double(first * f.sa)), py = y - RoundToInt(double(first * -f.ca));
                out[x] = inside(px, py) ? RowOf<Pixel>(source, py)[px] : under[x];
            } else {
                // The flat page with the flap turned over onto it; the distance back is carried along.
                d = onFlat ? d + twoSa : 2.0f * F + f.hc;
                onFlat = true;
                const int32_t px = x - RoundToInt(double(d * f.sa)), py = y - RoundToInt(double(d * -f.ca));
                out[x] = inside(px, py) ? RowOf<Pixel>(source, py)[px] : flat[x];
            }
        }
    }
}

} // namespace

uint32_t oxPageTurnEffect::Highlight32(uint32_t c, int32_t j) {
    // Each channel keeps (256 - j) / 256 of itself and gains j - 1, with alpha kept: with j = 129,
    // a channel of 255 becomes 126 + 128 = 254 and one of 0 becomes 128.
    const uint32_t keep = uint32_t(256 - j), add = uint32_t(j - 1);
    const uint32_t b = add + (((c & 0xFF) * keep) >> 8), g = add + ((((c >> 8) & 0xFF) * keep) >> 8),
                   r = add + ((((c >> 16) & 0xFF) * keep) >> 8);
    return (c & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

uint16_t oxPageTurnEffect::Highlight16(uint16_t c, int32_t big) {
    // j comes in on a 256 scale; shifting by 3 brings it to the 32 steps of a 5-bit channel.
    const int32_t j = big >> 3;
    if (j <= 1) return c;
    auto lift = [j](uint32_t c5) { return uint32_t(j - 1) + ((c5 * uint32_t(32 - j)) >> 5); };
    const uint32_t r = lift((c >> g_pixelFormat.redShift) & 31), g = lift((c >> g_pixelFormat.greenShift) & 31),
                   b = lift((c >> g_pixelFormat.blueShift) & 31);
    // Blue goes back at bit 0, as in the other 16-bit lightening.
    return uint16_t((r << g_pixelFormat.redShift) | (g << g_pixelFormat.greenShift) | b);
}

oxPageTurnEffect::oxPageTurnEffect() {
    for (int i = 0; i < 1024; ++i)
        curl_[i] = float(std::asin(double(float(i)) * (1.0 / 1023.0)));
}

int32_t oxPageTurnEffect::TableIndex(float x) {
    // Between 8192 and 16384 a float steps by 1/1024, so the low ten mantissa bits hold the sum's
    // fraction in 1024ths: x = 0.5 gives 8193.5 and index 512, while x = 1 wraps to 0.
    const float sum = float(double(x) + 8193.0);
    uint32_t bits;
    std::memcpy(&bits, &sum, sizeof bits);
    return int32_t(bits & 1023);
}

float oxPageTurnEffect::TableLookup(float x) const {
    return curl_[TableIndex(x)];
}

bool oxPageTurnEffect::RenderFrame(float p) {
    surface_.BeginBatch();
    // Progress outside (0, 1] draws nothing but still closes the batch.
    if (p <= 0.0f || p > 1.0f) {
        surface_.EndBatch();
        return false;
    }
    const int32_t w = source_.width, h = source_.height;
    const oxEffectViews v(surface_.Target(), source_, target_);
    const float radius = curlRadius_;
    // The fold travels 50 pixels past the width by the end: for w = 400 and p = 1, u = 1.125 and
    // x0 = radius + 390.
    const float u = (float(w + 50) / float(w)) * p;
    const float x0 = (radius - 60.0f) + u * float(w), y1 = (radius - 60.0f) + u * float(h);
    Fold f{};
    // Angles above 270 or below 0 fall to the last case.
    if (foldAngle_ >= 0.0f && foldAngle_ <= 90.0f)
        f.fx = x0, f.fy = float(h) - y1;
    else if (foldAngle_ > 90.0f && foldAngle_ <= 180.0f)
        f.fx = x0, f.fy = y1;
    else if (foldAngle_ > 180.0f && foldAngle_ <= 270.0f)
        f.fx = float(w) - x0, f.fy = y1;
    else
        f.fx = float(w) - x0, f.fy = float(h) - y1;
    // Degrees to radians.
    const float a = float(double(foldAngle_) * 0.017453292519943295);
    f.sa = float(std::sin(double(a)));
    f.ca = float(std::cos(double(a)));
    f.hc = float(double(radius) * M_PI);
    f.qc = f.hc * 0.5f;
    f.k = -1.0f / radius;
    f.radius = radius;
    // When the views do not fit, nothing is drawn, yet progress is still reported.
    if (v.Fit()) {
        if (v.surface.bpp == 32) {
            Turn<uint32_t>(*this, v.surface, v.source, v.target, f);
        } else {
            SetPixelFormatForLayout(v.surface.layout);
            Turn<uint16_t>(*this, v.surface, v.source, v.target, f);
        }
    }
    const bool done = DrawProgress(p, false);
    surface_.EndBatch();
    return done;
}
