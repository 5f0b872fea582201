// Every effect of the factory drawn into a window the way a run draws it, with its picture at (4, 4)
// of the window instead of its corner: each frame on the screen is the frame the same run draws at
// (0, 0), moved by (4, 4); the first frame shows the source there and the last the target, pixel for
// pixel; and the window around the picture keeps what it showed before.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/pixels/display_format.h"
#include "platform/backend/headless.h"
#include "platform/win/window.h"
#include "toolkit/animation/tests/effect_pictures.h"
#include "toolkit/animation/tests/screen_depth_test.h"
#include "toolkit/animation/transition.h"
#include "toolkit/animation/transition_effect.h"

namespace {

using namespace effect_pictures;

constexpr int kOffset = 4;
// The offset window lies below the one whose picture sits at its corner.
constexpr int kOffsetTop = H + 10;
constexpr uint32_t kMarker = 0xFF8040C0u;

// Where the frame at progress 0 is the source, pixel for pixel.
enum FirstFrame { kNotSource, kSourceAt32, kSource };

struct Case {
    const WCHAR* key;
    FirstFrame first;
};

// Every key of the factory. At progress 0 the alpha mask's lowest levels are half blended, water
// and ripple have their first drop, the light wipe shows the source half lit, the roll has its
// first rows turned, black has begun to darken, and the spins show the target turned upright. The
// spins out draw the source through the turned quad, whose 16-bit texture rounds its colours.
const Case kCases[] = {
    {u"", kSource},
    {u"imageMorph", kSource},
    {u"rectSorter", kSource},
    {u"rectSorterZoom", kSource},
    {u"blur", kSource},
    {u"alpha", kNotSource},
    {u"water", kNotSource},
    {u"ripple", kNotSource},
    {u"radialWipeIn", kSource},
    {u"radialWipeOut", kSource},
    {u"pageTurn", kSource},
    {u"black", kNotSource},
    {u"lightWipe", kNotSource},
    {u"roll", kNotSource},
    {u"scaleWipe", kSource},
    {u"twist", kSource},
    {u"puzzle", kSource},
    {u"dissolve", kSource},
    {u"spiral", kSource},
    {u"spring", kSource},
    {u"super", kSource},
    {u"gizmo", kSource},
    {u"slideCoverLeft", kSource},
    {u"slideCoverUp", kSource},
    {u"slideCoverRight", kSource},
    {u"slideCoverDown", kSource},
    {u"slideUncoverLeft", kSource},
    {u"slideUncoverUp", kSource},
    {u"slideUncoverRight", kSource},
    {u"slideUncoverDown", kSource},
    {u"squashLeft", kSource},
    {u"squashRight", kSource},
    {u"squashDown", kSource},
    {u"squashUp", kSource},
    {u"pushLeft", kSource},
    {u"pushRight", kSource},
    {u"pushDown", kSource},
    {u"pushUp", kSource},
    {u"spinCW", kNotSource},
    {u"spinCCW", kNotSource},
    {u"zoomIn", kSource},
    {u"zoomOut", kSource},
    {u"spinCWIn", kSource},
    {u"spinCCWIn", kSource},
    {u"spinCWOut", kSourceAt32},
    {u"spinCCWOut", kSourceAt32},
};

// A picture's pixel as the screen reads it back: 0x00RRGGBB, 16-bit pixels widened as the screen
// widens them.
uint32_t OnScreen(const Picture& p, int x, int y) {
    const uint32_t v = p.At(x, y);
    if (p.surface->buffer.bpp == 32) return v & 0xFFFFFFu;
    uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
    r = (r << 3) | (r >> 2), g = (g << 2) | (g >> 4), b = (b << 3) | (b >> 2);
    return r << 16 | g << 8 | b;
}

class EffectOffsetTest : public ScreenDepthTest {
protected:
    void SetUp() override {
        ScreenDepthTest::SetUp();
        // A clock that stands still: the tile effects' seeds, taken from it, repeat from run to run.
        platform::headless::UseVirtualClock(5800);
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"EffectOffsetTestWindow";
        RegisterClassW(&wc);
        home = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP | WS_VISIBLE, 0, 0, W, H, nullptr, nullptr, nullptr,
                               nullptr);
        away = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP | WS_VISIBLE, 0, kOffsetTop, W + 2 * kOffset,
                               H + 2 * kOffset, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(home, nullptr);
        ASSERT_NE(away, nullptr);
        platform::headless::RunUntilIdle();
    }
    void TearDown() override {
        DestroyWindow(home);
        DestroyWindow(away);
        platform::headless::RunUntilIdle();
        platform::headless::UseRealClock();
        ScreenDepthTest::TearDown();
    }
    // The screen before a run: the source in both boxes, and the offset window's margin in a colour
    // of its own. Each window is drawn whole from its corner.
    void ShowSource(const Picture& from) {
        Picture around(
            Bpp(),
            [](int x, int y) {
                const int bx = x - kOffset, by = y - kOffset;
                return bx >= 0 && by >= 0 && bx < W && by < H ? SourceAt(bx, by) : kMarker;
            },
            W + 2 * kOffset, H + 2 * kOffset);
        const RECT all{0, 0, W + 2 * kOffset, H + 2 * kOffset}, corner{0, 0, W, H};
        HDC dc = GetDC(away);
        BlitPixelBufferToDC(dc, around.surface->buffer, all, all);
        ReleaseDC(away, dc);
        dc = GetDC(home);
        BlitPixelBufferToDC(dc, from.surface->buffer, corner, corner);
        ReleaseDC(home, dc);
        before_ = ReadScreen(kOffsetTop, W + 2 * kOffset, H + 2 * kOffset);
    }
    static std::vector<uint32_t> ReadScreen(int top, int w, int h) {
        return platform::headless::ReadScreen(RECT{0, top, w, top + h});
    }
    // What differs on the screen from the frame at the corner moved by the offset, from `want` (when
    // given) inside the box, and from what the window showed before the run outside it: the first
    // fault and their count, or empty.
    std::string Check(const Picture* want) const {
        const int ww = W + 2 * kOffset;
        const std::vector<uint32_t> corner = ReadScreen(0, W, H), moved = ReadScreen(kOffsetTop, ww, H + 2 * kOffset);
        int wrong = 0;
        std::string first;
        auto fault = [&](const char* what, int x, int y, uint32_t got, uint32_t expected) {
            if (wrong++ == 0) {
                char text[120];
                std::snprintf(text, sizeof text, "%s at (%d, %d): %06X instead of %06X", what, x, y, got, expected);
                first = text;
            }
        };
        for (int y = 0; y < H + 2 * kOffset; ++y)
            for (int x = 0; x < ww; ++x) {
                const uint32_t got = moved[size_t(y * ww + x)];
                const int bx = x - kOffset, by = y - kOffset;
                if (bx < 0 || by < 0 || bx >= W || by >= H) {
                    const uint32_t before = before_[size_t(y * ww + x)];
                    if (got != before) fault("outside the box", x, y, got, before);
                    continue;
                }
                const uint32_t there = corner[size_t(by * W + bx)];
                if (got != there) fault("unlike the corner's frame", bx, by, got, there);
                if (want && got != OnScreen(*want, bx, by))
                    fault("unlike the picture", bx, by, got, OnScreen(*want, bx, by));
            }
        return wrong ? first + " (" + std::to_string(wrong) + " faults)" : std::string();
    }

    HWND home = nullptr, away = nullptr;
    std::vector<uint32_t> before_;
};

} // namespace

TEST_P(EffectOffsetTest, EveryEffectDrawsItsFramesWhereItsBoxIs) {
    Picture from(Bpp(), SourceAt), to(Bpp(), TargetAt);
    for (const Case& c : kCases) {
        SCOPED_TRACE(Name(c.key));
        oxTransition transition;
        ASSERT_TRUE(transition.CreateEffect(c.key));
        oxTransitionEffect* e = transition.GetEffect();
        ShowSource(from);
        // As a run: started, placed at the offset, then each frame rendered and painted by its
        // update items. Each frame is painted again with the picture at the corner of the other
        // window, where the window's and the picture's coordinates agree, and put back.
        auto paint = [&] {
            e->PaintToWindow(away, 0, true);
            e->SetOrigin(0, 0);
            e->PaintToWindow(home, 0, true);
            e->SetOrigin(kOffset, kOffset);
        };
        e->Start(from.surface->buffer, to.surface->buffer, away, true);
        e->SetOrigin(kOffset, kOffset);
        for (int i = 0; i <= 8; ++i) {
            const float p = float(i) / 8.0f;
            e->RenderFrame(p);
            paint();
            const bool source = i == 0 && (c.first == kSource || (c.first == kSourceAt32 && Bpp() == 32));
            EXPECT_EQ("", Check(source ? &from : nullptr)) << "progress " << p;
        }
        e->Finish();
        paint();
        EXPECT_EQ("", Check(&to)) << "after the last frame";
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, EffectOffsetTest, ::testing::Values(32, 16),
                         [](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param) + "bit"; });
