/*
 * Checks the renderer's cached subpixel glyph bitmaps against reference filters written here.
 * ref::Raw fills an outline into a cell with three bytes per pixel. ref::Filtered then clears
 * faint edge rows, sets the ink flags, and applies the smoothing, darkening and gain tables.
 * ref::Darkness measures the font's 'm' the way the renders are expected to. The tests check the
 * helpers on worked values, compare whole bitmaps byte for byte, check cache keys on size and
 * quarter-pixel phase, bound bitmaps and the shared cache for outsized fonts, and check
 * face-prefix lookup in the registry.
 */
#include "graphics/text/glyph_render.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/paint/graphics_context.h"
#include "graphics/paint/path.h"
#include "graphics/tests/font_test_util.h"

namespace {

// The glyph filters as this test reads them, written apart from the renderer.
namespace ref {

// Rounds halves up, e.g. 2.5 to 3 and -2.5 to -2. The 1.5e-8 nudge lets a value that float error
// leaves a hair below a half still round up.
int Round(double v) {
    return int(std::floor(v + 1.5e-8 + 0.5));
}
// Each byte becomes (9·left + 2·self + 9·right)/20 in integer division, with an edge repeating its
// own byte. For {0,200,0} that gives (0+0+1800)/20 = 90, then (0+400+0)/20 = 20, then 90. Writing
// to a new vector means neighbours are always read unfiltered.
std::vector<uint8_t> Smooth(const std::vector<uint8_t>& row) {
    std::vector<uint8_t> out(row.size());
    const int n = int(row.size());
    for (int i = 0; i < n; ++i) {
        const int l = row[size_t(std::max(i - 1, 0))], r = row[size_t(std::min(i + 1, n - 1))];
        out[size_t(i)] = uint8_t((9 * l + 2 * row[size_t(i)] + 9 * r) / 20);
    }
    return out;
}
// With g = 0.5 the factor 1/g − 2 is zero and x comes back unchanged.
float BiasF(float x, float g) {
    return x / ((1.0f / g - 2.0f) * (1.0f - x) + 1.0f);
}
// Applies the bias to each half, mirrored, so 0.5 maps to 0.5 for any g and the curve is symmetric
// about the middle.
float Gain(float x, float g) {
    return x < 0.5f ? BiasF(2.0f * x, g) / 2.0f : 1.0f - BiasF(2.0f - 2.0f * x, g) / 2.0f;
}
// Entries 0 and 255 stay exact, so blank and full coverage pass unchanged. Every other entry is
// rounded and clamped to a byte.
uint8_t Table(int i, double value) {
    if (i == 0 || i == 255) return uint8_t(i);
    return uint8_t(std::clamp(Round(value), 0, 255));
}

// A bitmap of w pixels by h rows with three subpixel bytes per pixel, stored row after row. At
// takes a subpixel column.
struct Cell {
    int w = 0, h = 0;
    std::vector<uint8_t> bytes; // 3w x h
    uint8_t At(int x, int y) const { return bytes[size_t(y * 3 * w + x)]; }
};

// Raw coverage: the outline filled at `size` and `phase` into a cell of the font's height.
Cell Raw(oxFont& font, int code, int size, int phase) {
    const oxGlyph* g = font.GetGlyph(code);
    // Vertical metrics are scaled by size/2048 into pixels.
    const float s = float(size) / 2048.0f;
    Cell c;
    // The width is size times the right extent, floored, plus two pixels.
    c.w = int(std::floor(double(size) * g->RightExtent())) + 2;
    const double height =
        (double(font.GetVerticalMetric1()) + font.GetVerticalMetric2() + font.GetVerticalMetric3()) * s;
    // Height rounds up, except within 1e-6 above a whole number, where the float error is dropped:
    // 14.0000004 gives 14, while 14.2 gives 15.
    c.h = height - std::floor(height) < 1e-6 ? int(std::floor(height)) : int(std::ceil(height));
    c.bytes.assign(size_t(3 * c.w * c.h), 0);
    oxPixelBuffer b;
    // The buffer wraps c.bytes itself, so the fill below writes straight into the cell.
    b.InitExternal(c.bytes.data(), 3 * c.w, 3 * c.w, c.h, 8, 1, true);
    oxGraphicsContext gc;
    gc.AttachTarget(b);
    gc.SetOption(kOptionSnapVertical, 1);
    gc.Scale(float(size), float(size));
    // The baseline offset is the scaled second vertical metric, rounded to a whole number.
    gc.Translate(0, float(Round(double(s) * font.GetVerticalMetric2())));
    gc.Translate(phase / 4.0f, 0);
    gc.SetFillColorF(1, 1, 1);
    // The threefold horizontal scale after the phase shift gives one byte per subpixel.
    gc.Scale(3, 1);
    // Below size 11 the coverage curve rises 0.05 per size step, capped at 0.7. Size 9 gives 0.6,
    // and sizes 7 and under give 0.7; larger sizes use 0.5.
    gc.SetFloatOption(kOptionCoverageCurve, size < 11 ? std::min(0.5f + 0.05f * (11 - size), 0.7f) : 0.5f);
    gc.FillPath(g->PointCount(), g->Points(), 2, g->Commands());
    return c;
}

// Takes the mean coverage of 'm' at size 12, phase 0, over every subpixel byte, divided by 188.
// The result is floored at 0.125, so a light font never yields less.
double Darkness(oxFont& font) {
    const Cell m = Raw(font, 'm', 12, 0);
    double sum = 0;
    for (uint8_t v : m.bytes)
        sum += v;
    return std::max(sum / (3.0 * m.w * m.h * 188.0), 0.125);
}

// The finished bitmap and its ink flags.
Cell Filtered(oxFont& font, int code, int size, int phase, float darkness, uint8_t& ink) {
    Cell c = Raw(font, code, size, phase);
    const oxGlyph* g = font.GetGlyph(code);
    const double s = size / 2048.0;
    ink = 0;
    // The advance column is the subpixel under the advance or under the right extent, whichever is
    // nearer, floored.
    const int advanceColumn = int(std::floor(std::min(3 * s * g->Advance()[0], 3.0 * size * g->RightExtent())));
    for (int y = 0; y < c.h; ++y) {
        // Bit 2 marks coverage above 31 in subpixel column 4 in any row, and bit 1 the same at the
        // advance column. Each check is skipped when its column lies outside the cell.
        if (3 * c.w > 4 && c.At(4, y) > 31) ink |= 2;
        if (advanceColumn < 3 * c.w && c.At(advanceColumn, y) > 31) ink |= 1;
    }
    // Edge rows: the first inked row from each end goes when it is faint throughout.
    for (int dir : {1, -1})
        for (int y = dir > 0 ? 0 : c.h - 1; y >= 0 && y < c.h; y += dir) {
            auto first = c.bytes.begin() + y * 3 * c.w, last = first + 3 * c.w;
            const int peak = *std::max_element(first, last);
            // Rows peaking below 5 count as blank and are passed over. The first row with more is
            // cleared if its peak is below 65, and the scan stops there either way, so at most one
            // row goes from each end.
            if (peak < 5) continue;
            if (peak < 65) std::fill(first, last, 0);
            break;
        }
    // Size 7 gives 0.35 and size 5 gives 0.45. Size 12 and up give 0.25 after clamping.
    float w0 = std::clamp(0.35f + 0.05f * (7 - size), 0.25f, 0.45f);
    // A font with darkness under 2/9 gets 1 − 4.5·darkness added: at the 0.125 floor that adds
    // 0.4375.
    w0 = std::max(w0, w0 + 1.0f - 4.5f * darkness);
    // w0 = 0.5 gives v = 0, which makes c2 the identity. w0 = 0.25 gives v = 1 and c2 = 255·x²,
    // which lowers middle values.
    const double v = -4.0 * (double(w0) - 0.5);
    uint8_t c1[256], c2[256];
    for (int i = 0; i < 256; ++i) {
        const double x = i / 255.0;
        // c1 is the gain curve with g 0.45, and c2 is the quadratic x·(v·x + 1 − v) set by v.
        c1[i] = Table(i, 255.0 * Gain(float(i) / 255.0f, 0.45f));
        c2[i] = Table(i, 255.0 * x * (v * x + 1 - v));
    }
    for (int y = 0; y < c.h; ++y) {
        std::vector<uint8_t> row(c.bytes.begin() + y * 3 * c.w, c.bytes.begin() + (y + 1) * 3 * c.w);
        // Smoothing runs on the raw coverage, before either table.
        row = Smooth(row);
        for (auto& b : row)
            b = c2[b];
        for (int p = 0; p < c.w; ++p) {
            int t[3] = {row[size_t(3 * p)], row[size_t(3 * p + 1)], row[size_t(3 * p + 2)]};
            const int d[3] = {std::abs(t[1] - t[0]), std::abs(t[2] - t[1]), std::abs(t[0] - t[2])};
            // mean3 is three times the floored subpixel average, so it is at most 765. That keeps
            // both blends below within the 0..255 table indices: (765 + 5·255)/8 = 255.
            const int mean3 = (t[0] + t[1] + t[2]) / 3 * 3;
            // A pixel is even when its largest pairwise difference is under twice the smallest.
            // Three equal bytes have all differences zero and so are not even: {30,30,30} takes
            // the other branch, (2·(30+90))/8 = 30.
            const bool even = *std::max_element(d, d + 3) < 2 * *std::min_element(d, d + 3);
            for (int k = 0; k < 3; ++k)
                row[size_t(3 * p + k)] = c1[even ? (mean3 + 5 * t[k]) / 8 : (2 * (t[k] + mean3)) / 8];
        }
        std::copy(row.begin(), row.end(), c.bytes.begin() + y * 3 * c.w);
    }
    return c;
}

} // namespace ref

// Runs SmoothRow and ref::Smooth on the same hand-worked rows, then checks the curves' fixed
// points and symmetry and half-up rounding.
TEST(GlyphRender, SmoothRowAndCurves) {
    struct Case {
        std::vector<uint8_t> in, out;
    };
    // At the last byte the right neighbour repeats it: (9·255 + 0 + 0)/20 = 114. The third byte
    // gives (2295 + 510 + 0)/20 = 140.
    const Case cases[] = {
        {{100}, {100}},
        {{0, 200, 0}, {90, 20, 90}},
        {{10, 20}, {14, 15}},
        {{255, 255, 255, 0}, {255, 255, 140, 114}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> row = c.in;
        SmoothRow(row.data(), int32_t(row.size()));
        EXPECT_EQ(row, c.out);
        EXPECT_EQ(ref::Smooth(c.in), c.out);
    }
    for (float g : {0.3f, 0.45f, 0.7f}) {
        EXPECT_NEAR(GainCurve(0.5f, g), 0.5f, 1e-6);
        EXPECT_EQ(GainCurve(0.0f, g), 0.0f);
        EXPECT_NEAR(GainCurve(1.0f, g), 1.0f, 1e-6);
        for (float x : {0.1f, 0.25f, 0.4f}) {
            EXPECT_NEAR(GainCurve(1.0f - x, g), 1.0f - GainCurve(x, g), 1e-6); // symmetric about the middle
            EXPECT_EQ(GainCurve(x, g) < x, g < 0.5f);                          // below 0.5 it steepens
            EXPECT_NEAR(Bias(x, 0.5f), x, 1e-6);
        }
    }
    EXPECT_EQ(RoundHalfUp(2.5), 3.0);
    EXPECT_EQ(RoundHalfUp(3.5), 4.0);
    // −0.4 + 0.5 floors to zero, and −0.0 compares equal to 0.0.
    EXPECT_EQ(RoundHalfUp(-0.4), -0.0);
}

TEST(GlyphRender, BitmapsFollowTheFiltersOnComputedCases) {
    EnsureFontGraphicsContext();
    auto font = LoadTestFont();
    ASSERT_TRUE(font);
    // Darkness is computed once from the reference before any render, and each render must leave
    // the font holding that same value.
    const float darkness = float(ref::Darkness(*font));
    struct Case {
        int code, size;
        float x;
    };
    const Case cases[] = {{'A', 12, 0.0f}, {'g', 20, 10.3f}, {'m', 12, 0.6f}, {'1', 7, 3.75f},
                          {'W', 32, 0.5f}, {'e', 9, 0.2f},   {0xE9, 16, 1.8f}};
    for (const Case& c : cases) {
        const oxGlyphBitmap* b = RenderGlyph(font.get(), c.code, c.size, c.x);
        ASSERT_TRUE(b) << c.code;
        EXPECT_NEAR(font->Darkness(), darkness, 1e-6);
        // The phase is the quarter-pixel step of the position. 10.3 gives floor(41.2) = 41, and 41
        // & 3 = 1; 3.75 gives 15 & 3 = 3.
        const int phase = int(std::floor(4.0 * c.x)) & 3;
        EXPECT_EQ(b->phase, phase);
        uint8_t ink = 0;
        const ref::Cell want = ref::Filtered(*font, c.code, c.size, phase, darkness, ink);
        ASSERT_EQ(b->pixels.width, 3 * want.w) << c.code;
        ASSERT_EQ(b->pixels.height, want.h) << c.code;
        EXPECT_EQ(b->ink, ink) << c.code << " at " << c.size;
        // Counts every differing byte, so a failure reports how many differ rather than only the
        // first.
        int differing = 0;
        for (int y = 0; y < want.h; ++y)
            for (int x = 0; x < 3 * want.w; ++x)
                differing += b->pixels.GetRow8(y)[x] != want.At(x, y);
        EXPECT_EQ(differing, 0) << c.code << " at " << c.size;
    }
}

TEST(GlyphRender, CacheKeysOnSizeAndQuarterPixelPhase) {
    EnsureFontGraphicsContext();
    auto font = LoadTestFont();
    ASSERT_TRUE(font);
    // Size 33 gets no bitmap while size 32 does.
    EXPECT_EQ(RenderGlyph(font.get(), 'A', 33, 0), nullptr);
    EXPECT_EQ(RenderGlyph(font.get(), ' ', 12, 0), nullptr); // no outline
    EXPECT_EQ(RenderGlyph(font.get(), 300, 12, 0), nullptr); // no glyph
    ASSERT_NE(RenderGlyph(font.get(), 'A', 32, 0), nullptr);

    // 10.3 and 10.6 fall in phases 1 and 2, so they get separate bitmaps.
    const oxGlyphBitmap* a = RenderGlyph(font.get(), 'B', 14, 10.3f);
    const oxGlyphBitmap* b = RenderGlyph(font.get(), 'B', 14, 10.6f);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->phase, 1);
    EXPECT_EQ(b->phase, 2);
    EXPECT_NE(a, b);
    const oxGlyphBitmap* c = RenderGlyph(font.get(), 'B', 14, 10.1f);
    EXPECT_EQ(c->phase, 0);
    // 11.1 gives floor(44.4) = 44, which is phase 0, so the whole-pixel part is not in the key and
    // c comes back again.
    EXPECT_EQ(RenderGlyph(font.get(), 'B', 14, 11.1f), c);
    EXPECT_EQ(RenderGlyph(font.get(), 'B', 14, 10.3f), a);
    int chain = 0;
    for (const oxGlyphBitmap* e = font->GetGlyph('B')->FirstBitmap(); e; e = e->next)
        ++chain;
    // Size 14 at phases 0, 1 and 2 makes three bitmaps; the repeated calls added none.
    EXPECT_EQ(chain, 3);
    // The quarter-pixel phases shift the ink right by three quarters of a subpixel each.
    EXPECT_GT(font->GlyphCacheBytes(), 0u);
}

TEST(GlyphRender, DarknessIsMeasuredOnTheFontsM) {
    EnsureFontGraphicsContext();
    auto font = LoadTestFont();
    ASSERT_TRUE(font);
    // −1 marks a font whose darkness no render has measured yet.
    EXPECT_EQ(font->Darkness(), -1.0f);
    ASSERT_TRUE(RenderGlyph(font.get(), 'A', 20, 0));
    EXPECT_GE(font->Darkness(), 0.125f);
    // Measuring renders 'm' at size 12, phase 0, into the font's own cache, so that bitmap is left
    // behind.
    const oxGlyphBitmap* m = font->GetGlyph('m')->FirstBitmap();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->size, 12);
    EXPECT_EQ(m->phase, 0);

    // Without an outline for 'm' the font stays unmeasured, and tries again next time.
    auto plain = LoadTestFont();
    // The empty glyph has no outline, so there is nothing to measure.
    plain->SetGlyph('m', new oxGlyph);
    ASSERT_TRUE(RenderGlyph(plain.get(), 'A', 20, 0));
    EXPECT_EQ(plain->Darkness(), -1.0f);
    // A render at a new size tries again and still finds nothing to measure.
    ASSERT_TRUE(RenderGlyph(plain.get(), 'A', 21, 0));
    EXPECT_EQ(plain->Darkness(), -1.0f);
}

// A square outline from the origin to `ems` right and up, as a hostile font cache file may hold.
oxGlyph* SquareGlyph(float ems) {
    auto* g = new oxGlyph;
    g->Resize(4);
    // ComputeExtents takes −y as the top, so these points reach ems right of the origin and ems
    // up.
    const float points[8] = {0, 0, ems, 0, ems, -ems, 0, -ems};
    std::copy(points, points + 8, g->Points());
    const uint8_t commands[4] = {kPathMove, kPathLine, kPathLine, uint8_t(kPathLine | kPathClose)};
    std::copy(commands, commands + 4, g->Commands());
    g->Advance()[0] = 2048.0f;
    g->ComputeExtents();
    return g;
}

TEST(GlyphRender, AGlyphsBitmapHoldsWhatItsSizeCanShow) {
    EnsureFontGraphicsContext();
    struct Case {
        const char* what;
        float ems;   // the outline's reach
        float lines; // the font's line in ems (the three vertical metrics together)
    } const cases[] = {
        {"outline far right", 127.0f, 1.2f},
        {"line of thousands of pixels", 1.0f, 127.0f},
        {"both", 127.0f, 127.0f},
        {"at the limit", 4.0f, 4.0f},
    };
    for (const Case& c : cases) {
        auto font = LoadTestFont();
        ASSERT_TRUE(font);
        // The three metrics together come to lines·2048.
        font->SetVerticalMetric(0, (c.lines - 1.0f) * 2048.0f);
        font->SetVerticalMetric(1, 2048.0f); // the baseline an em down
        font->SetVerticalMetric(2, 0);
        font->SetGlyph('A', SquareGlyph(c.ems));
        // Every size must still render when the outline or the line is far larger than a bitmap
        // may be. Width and height stay within kGlyphEms ems at that size.
        for (int size : {1, 12, 32}) {
            const oxGlyphBitmap* b = RenderGlyph(font.get(), 'A', size, 0);
            ASSERT_TRUE(b) << c.what;
            EXPECT_LE(b->pixels.width / 3, kGlyphEms * size + 2) << c.what << " at " << size;
            EXPECT_LE(b->pixels.height, kGlyphEms * size) << c.what << " at " << size;
            EXPECT_GT(b->inkRight, 0) << c.what; // what fits is still drawn
        }
    }
}

TEST(GlyphRender, TheCacheOfAllFontsStopsAtItsTotal) {
    EnsureFontGraphicsContext();
    const size_t before = CachedGlyphBytes();
    auto font = LoadTestFont();
    ASSERT_TRUE(font);
    // A vertical metric of 127 ems makes each bitmap tall, so the shared total is reached quickly.
    font->SetVerticalMetric(1, 127.0f * 2048.0f);
    for (int code = 33; code < 127; ++code)
        font->SetGlyph(code, SquareGlyph(127.0f));
    int made = 0, refused = 0;
    // 16 sizes × 94 codes × 4 phases make 6016 requests, each counted as made or refused.
    for (int size = 32; size > 16; --size)
        for (int code = 33; code < 127; ++code)
            for (int phase = 0; phase < 4; ++phase)
                (RenderGlyph(font.get(), code, size, float(phase) / 4.0f) ? made : refused) += 1;
    EXPECT_GT(made, 0);
    EXPECT_GT(refused, 0);
    EXPECT_LE(CachedGlyphBytes(), kMaxGlyphCacheBytes);
    // Every byte added since the start belongs to this font.
    EXPECT_EQ(CachedGlyphBytes() - before, font->GlyphCacheBytes());
    // A font let go gives its bitmaps' room back.
    font.reset();
    EXPECT_EQ(CachedGlyphBytes(), before);
    auto fresh = LoadTestFont();
    EXPECT_TRUE(RenderGlyph(fresh.get(), 'B', 14, 0));
}

// Registers two fonts and checks FindFont's prefix matching, its fallback and its results before
// and after registration.
TEST(GlyphRender, FindFontMatchesFacePrefixes) {
    oxFont arial, sans;
    ASSERT_TRUE(arial.SetFaceName("Arial", 5));
    ASSERT_TRUE(sans.SetFaceName("DejaVu Sans", 11));
    // With an empty registry nothing is found, with or without the fallback.
    EXPECT_EQ(FindFont("Arial", 0, 0.4f, 0, true), nullptr);
    EXPECT_EQ(FindFont(nullptr, 0, 0.4f, 0, true), nullptr);
    oxFontRegistry::Register(&sans);
    oxFontRegistry::Register(&arial);
    struct Case {
        const char* face;
        bool fallback;
        oxFont* want;
    };
    // Matching is a case-sensitive prefix test. "arial" finds nothing alone, but the fallback
    // looks up "Arial". A null face matches nothing, and the fallback again finds Arial. The empty
    // face prefixes every name, so the first registered font, sans, is returned. A name longer
    // than the face never matches.
    const Case cases[] = {
        {"Ari", false, &arial},
        {"arial", false, nullptr},
        {"arial", true, &arial},
        {"DejaVu", false, &sans},
        {"DejaVu Sans Bold", false, nullptr},
        {nullptr, true, &arial},
        {"", false, &sans},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindFont(c.face, 0, 0.4f, 0, c.fallback), c.want) << (c.face ? c.face : "(null)");
    oxFontRegistry::Unregister(&arial);
    oxFontRegistry::Unregister(&sans);
    // Once both fonts are unregistered, even the fallback finds nothing.
    EXPECT_EQ(FindFont("Ari", 0, 0.4f, 0, true), nullptr);
}

} // namespace
