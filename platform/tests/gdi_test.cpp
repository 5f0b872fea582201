/*
 * Tests the GDI layer's DIB sections, pixel access, blits, stretches, screen formats, argument
 * checks and window clipping against exact pixel values. DibInfo builds a header with room for
 * masks or a colour table. MemorySection turns that into a section selected into a fresh memory
 * DC, and undoes it in reverse order. The fixture puts a 64 by 48, 32-bit screen in place before
 * each test and restores the environment's screen afterwards, so tests that reconfigure the screen
 * do not leak into later ones.
 */
#include "platform/win/gdi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win/screen.h"

namespace {

// A DIB description with room for three masks or a small colour table.
struct DibInfo {
    BITMAPINFOHEADER header{};
    // Sits directly after the header, so through get() it becomes the BITMAPINFO colour table, or
    // the three BI_BITFIELDS masks in extra[0..2].
    DWORD extra[256]{};

    // A negative height makes the DIB top-down and a positive one bottom-up. biCompression stays
    // zero (BI_RGB) unless the caller sets it.
    DibInfo(int width, int height, int bpp) {
        header.biSize = sizeof header;
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = WORD(bpp);
    }
    // Relies on header being the first member, so the object's address is the header's address.
    const BITMAPINFO* get() const { return reinterpret_cast<const BITMAPINFO*>(this); }
};

// A memory DC with a fresh section selected; cleans up after itself.
struct MemorySection {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    void* bits = nullptr;

    // previous keeps the DC's original bitmap. The destructor selects it back before deleting the
    // bitmap, because a bitmap still selected cannot be deleted (see
    // CompatibleBitmapsTakeTheScreenFormat).
    explicit MemorySection(const DibInfo& info) {
        bitmap = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        previous = SelectObject(dc, bitmap);
    }
    ~MemorySection() {
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    uint32_t* Pixels32() const { return static_cast<uint32_t*>(bits); }
    uint16_t* Pixels16() const { return static_cast<uint16_t*>(bits); }
};

class GdiTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ConfigureScreen(ScreenConfig{64, 48, 32, false, 96})); }
    void TearDown() override { ConfigureScreen(ScreenConfigFromEnvironment()); }
};

TEST_F(GdiTest, SectionBitsAndDcSeeTheSamePixels) {
    MemorySection top(DibInfo(4, -3, 32)); // top-down
    ASSERT_NE(top.bits, nullptr);
    ASSERT_NE(top.previous, nullptr);
    EXPECT_EQ(SetPixel(top.dc, 1, 2, RGB(0x10, 0x20, 0x30)), RGB(0x10, 0x20, 0x30));
    // COLORREF is 0x00BBGGRR but a 32-bit DIB pixel is 0x00RRGGBB. Point (1,2) in a 4-wide
    // top-down section is index 2*4+1 = 9.
    EXPECT_EQ(top.Pixels32()[2 * 4 + 1], 0x00102030u);
    top.Pixels32()[0] = 0x80AABBCC;
    // The top byte 0x80 is not part of the colour GetPixel reports.
    EXPECT_EQ(GetPixel(top.dc, 0, 0), RGB(0xAA, 0xBB, 0xCC));

    MemorySection bottom(DibInfo(4, 3, 32)); // bottom-up: row 0 is last in memory
    SetPixel(bottom.dc, 1, 0, RGB(1, 2, 3));
    // With a height of 3, picture row 0 is memory row 2, so the pixel lands at index 2*4+1.
    EXPECT_EQ(bottom.Pixels32()[2 * 4 + 1], 0x00010203u);
    // x = 4 is one past the width of 4, so the read is out of range.
    EXPECT_EQ(GetPixel(bottom.dc, 4, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(bottom.dc, -1, 0), CLR_INVALID);
}

TEST_F(GdiTest, SixteenBitSectionsHonourTheirMasks) {
    DibInfo rgb565(2, -1, 16);
    rgb565.header.biCompression = BI_BITFIELDS;
    rgb565.extra[0] = 0xF800, rgb565.extra[1] = 0x07E0, rgb565.extra[2] = 0x001F;
    MemorySection s565(rgb565);
    MemorySection s555(DibInfo(2, -1, 16)); // BI_RGB 16 bpp is 5-5-5
    SetPixel(s565.dc, 0, 0, RGB(0xFF, 0x84, 0x08));
    SetPixel(s555.dc, 0, 0, RGB(0xFF, 0x84, 0x08));
    // For 5-6-5: red 0xFF>>3 = 31, green 0x84>>2 = 33, blue 0x08>>3 = 1.
    EXPECT_EQ(s565.Pixels16()[0], (31 << 11) | (33 << 5) | 1);
    // For 5-5-5, green keeps only five bits: 0x84>>3 = 16.
    EXPECT_EQ(s555.Pixels16()[0], (31 << 10) | (16 << 5) | 1);
    // Reading back expands the top bits into the low ones.
    EXPECT_EQ(GetPixel(s565.dc, 0, 0), RGB(0xFF, 0x86, 0x08));
}

TEST_F(GdiTest, BitBltBetweenMemoryDcs) {
    MemorySection a(DibInfo(4, -4, 32)), b(DibInfo(4, -4, 32));
    for (int i = 0; i < 16; ++i)
        a.Pixels32()[i] = 0xFF000000u | uint32_t(i);
    ASSERT_TRUE(BitBlt(b.dc, 1, 1, 2, 2, a.dc, 0, 0, SRCCOPY));
    // Destination (1,1) receives source (0,0), whose value is 0 with alpha 0xFF.
    EXPECT_EQ(b.Pixels32()[1 * 4 + 1], 0xFF000000u); // all four bytes travel between equal formats
    EXPECT_EQ(b.Pixels32()[1 * 4 + 2], 0xFF000001u);
    // Destination (2,2) receives source (1,1), which is index 1*4+1 = 5.
    EXPECT_EQ(b.Pixels32()[2 * 4 + 2], 0xFF000005u);
    // Pixels outside the 2x2 destination rectangle keep the fresh section's zero.
    EXPECT_EQ(b.Pixels32()[0], 0u);
    EXPECT_EQ(b.Pixels32()[3 * 4 + 3], 0u);

    // Into another format the colour is converted without dithering.
    DibInfo rgb565(4, -4, 16);
    rgb565.header.biCompression = BI_BITFIELDS;
    rgb565.extra[0] = 0xF800, rgb565.extra[1] = 0x07E0, rgb565.extra[2] = 0x001F;
    MemorySection c(rgb565);
    a.Pixels32()[0] = 0x00FF8000;
    ASSERT_TRUE(BitBlt(c.dc, 0, 0, 4, 4, a.dc, 0, 0, SRCCOPY));
    // Converting 0x00FF8000 to 5-6-5 gives red 31, green 0x80>>2 = 32 and blue 0.
    EXPECT_EQ(c.Pixels16()[0], (31 << 11) | (32 << 5));

    // Overlapping copy within one bitmap moves the content intact.
    ASSERT_TRUE(BitBlt(a.dc, 1, 0, 3, 4, a.dc, 0, 0, SRCCOPY));
    // The copy shifts each row right by one. Each destination pixel must get the source value from
    // before the copy began, so x=1 gets x=0's value and x=3 gets the old x=2.
    EXPECT_EQ(a.Pixels32()[1], 0x00FF8000u);
    EXPECT_EQ(a.Pixels32()[2], 0xFF000001u);
    EXPECT_EQ(a.Pixels32()[3], 0xFF000002u);
}

// Copies between 16- and 32-bit formats give, pixel for pixel, what reading each source pixel and
// setting it on the destination gives, unscaled and stretched, for common and odd channel layouts.
TEST_F(GdiTest, CopiesBetweenFormatsConvertEachPixelAsSetPixelDoes) {
    struct Format {
        int bpp;
        DWORD masks[3]; // all zero: the depth's default layout
    };
    const Format formats[] = {
        {16, {0xF800, 0x07E0, 0x001F}},
        {16, {}}, // 5-6-5, 5-5-5
        {16, {0x0F00, 0x00F0, 0x000F}},
        {16, {0x001F, 0x07E0, 0xF800}}, // 4-4-4, blue first
        {16, {0xE000, 0x1C00, 0x0300}},
        {16, {0xFF00, 0x0000, 0x00FF}}, // 3-3-2 high, no green
        {32, {}},
        {32, {0x3FF00000, 0x000FFC00, 0x3FF}},      // 8-8-8, 10-10-10
        {32, {0x000000FF, 0x0000FF00, 0x00FF0000}}, // blue and red swapped
        {16, {0x5400, 0x03E0, 0x001F}},             // a red mask with gaps
    };
    constexpr int kW = 13, kH = 7; // past the size below which copies take the per-pixel road
    auto info = [](const Format& f, int w, int h) {
        DibInfo i(w, -h, f.bpp);
        // If all masks are zero, the header stays BI_RGB and the depth's default layout is used.
        if (f.masks[0] | f.masks[1] | f.masks[2]) {
            i.header.biCompression = BI_BITFIELDS;
            std::memcpy(i.extra, f.masks, sizeof f.masks);
        }
        return i;
    };
    // A fixed seed gives the same pseudo-random bytes on every run, so a failing pair can be
    // reproduced.
    uint32_t seed = 12345;
    for (const Format& from : formats) {
        for (const Format& to : formats) {
            // Only pairs of two different formats are tested.
            if (&from == &to) continue;
            SCOPED_TRACE(testing::Message() << from.bpp << "-bit " << std::hex << from.masks[0] << " to " << std::dec
                                            << to.bpp << "-bit " << std::hex << to.masks[0]);
            MemorySection source(info(from, kW, kH));
            auto* bytes = static_cast<uint8_t*>(source.bits);
            // DIB rows are padded to four bytes. At 16 bpp, 13 pixels take (208+31)/32*4 = 28
            // bytes. The random fill covers the padding as well.
            const int stride = (kW * from.bpp + 31) / 32 * 4;
            for (int i = 0; i < stride * kH; ++i) {
                seed = seed * 1103515245u + 12345u;
                bytes[i] = uint8_t(seed >> 16);
            }
            for (const bool stretched : {false, true}) {
                // The stretched case grows 13x7 to 25x21, which is not a whole multiple in x.
                const int w = stretched ? kW * 2 - 1 : kW, h = stretched ? kH * 3 : kH;
                MemorySection copy(info(to, w, h)), expected(info(to, w, h));
                ASSERT_TRUE(StretchBlt(copy.dc, 0, 0, w, h, source.dc, 0, 0, kW, kH, SRCCOPY));
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        SetPixel(expected.dc, x, y, GetPixel(source.dc, x * kW / w, y * kH / h));
                const int toStride = (w * to.bpp + 31) / 32 * 4;
                // The comparison covers the row padding too, so the copy must leave padding as a
                // fresh section has it, just as SetPixel does.
                EXPECT_EQ(std::memcmp(copy.bits, expected.bits, size_t(toStride) * h), 0) << "stretched " << stretched;
            }
        }
    }
}

TEST_F(GdiTest, StretchScalesByNearestPixel) {
    MemorySection a(DibInfo(2, -2, 32)), b(DibInfo(4, -4, 32));
    const uint32_t src[4] = {1, 2, 3, 4};
    std::memcpy(a.bits, src, sizeof src);
    ASSERT_TRUE(StretchBlt(b.dc, 0, 0, 4, 4, a.dc, 0, 0, 2, 2, SRCCOPY));
    // Each source pixel becomes a 2x2 block, for example 1 fills (0..1, 0..1).
    const uint32_t expected[16] = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4};
    EXPECT_EQ(std::memcmp(b.bits, expected, sizeof expected), 0);
}

TEST_F(GdiTest, StretchDIBitsCountsBottomUpSourceRowsFromTheBottom) {
    MemorySection target(DibInfo(2, -2, 32));
    DibInfo info(2, 3, 32); // bottom-up: memory row 0 is picture row 2
    const uint32_t bits[6] = {20, 21, 10, 11, 0, 1};
    // Source y 1 from the bottom with height 1 is the middle row.
    EXPECT_EQ(StretchDIBits(target.dc, 0, 0, 2, 1, 0, 1, 2, 1, bits, info.get(), DIB_RGB_COLORS, SRCCOPY), 1);
    EXPECT_EQ(target.Pixels32()[0], 10u);
    EXPECT_EQ(target.Pixels32()[1], 11u);

    DibInfo grey(2, -1, 8); // top-down with a two-entry table
    grey.header.biClrUsed = 2;
    grey.extra[0] = 0x00FFFFFF, grey.extra[1] = 0x00000000;
    // Each 8-bit row is padded to four bytes, so only the first two indexes are used.
    const uint8_t indexes[4] = {1, 0, 0, 0};
    EXPECT_EQ(StretchDIBits(target.dc, 0, 1, 2, 1, 0, 0, 2, 1, indexes, grey.get(), DIB_RGB_COLORS, SRCCOPY), 1);
    EXPECT_EQ(target.Pixels32()[2] & 0xFFFFFF, 0u);
    // Index 0 is the table's white. Writing destination row 1 touches Pixels32 indices 2 and 3.
    EXPECT_EQ(target.Pixels32()[3] & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(GdiTest, ScreenPixelsQuantiseToTheScreenFormat) {
    struct Case {
        int bpp;
        bool rgb555;
        // The colour expected back after quantising to the screen depth. In 5-6-5, red 0x87 keeps
        // 16 and is widened to (16<<3)|(16>>2) = 0x84.
        COLORREF stored;
    } cases[] = {
        {32, false, RGB(0x87, 0x45, 0x23)},
        {16, false, RGB(0x84, 0x45, 0x21)},
        {16, true, RGB(0x84, 0x42, 0x21)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ConfigureScreen(ScreenConfig{64, 48, c.bpp, c.rgb555, 96}));
        HDC screen = GetDC(nullptr);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), c.bpp);
        EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 64);
        EXPECT_EQ(SetPixel(screen, 5, 7, RGB(0x87, 0x45, 0x23)), c.stored) << c.bpp;
        EXPECT_EQ(GetPixel(screen, 5, 7), c.stored);
        // ReadScreenPixel reports 0x00RRGGBB.
        EXPECT_EQ(ReadScreenPixel(5, 7),
                  (uint32_t(GetRValue(c.stored)) << 16) | (GetGValue(c.stored) << 8) | GetBValue(c.stored));
        // x = 64 is one past HORZRES.
        EXPECT_EQ(SetPixel(screen, 64, 0, 0), CLR_INVALID);
        EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    }
}

TEST_F(GdiTest, CompatibleBitmapsTakeTheScreenFormat) {
    // A 16-bit screen without the 5-5-5 flag, so the format is 5-6-5.
    ASSERT_TRUE(ConfigureScreen(ScreenConfig{64, 48, 16, false, 96}));
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 32, 32);
    // The compatible DC and bitmap are used after the screen DC is released, and keep its 16-bit
    // format.
    ReleaseDC(nullptr, screen);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // Green 0x0C>>2 = 3 widens back to (3<<2)|(3>>4) = 0x0C.
    EXPECT_EQ(SetPixel(memory, 0, 0, RGB(0, 0x0C, 0)), RGB(0, 0x0C, 0)); // green keeps six bits
    // Red 0x0C>>3 = 1 widens to (1<<3)|(1>>2) = 0x08.
    EXPECT_EQ(SetPixel(memory, 0, 0, RGB(0x0C, 0, 0)), RGB(0x08, 0, 0)); // red keeps five
    EXPECT_FALSE(DeleteObject(bitmap)) << "a selected bitmap stays alive";
    SelectObject(memory, old);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(memory));
}

TEST_F(GdiTest, BadArgumentsFailCleanly) {
    // Each size must be rejected both as the width and as the height.
    for (int size : {0, -0x7FFFFFFF, 0x7FFFFFFF, 100000}) {
        DibInfo info(size, 4, 32);
        // Preset to a non-null value so the test can see that a failed call clears the out
        // pointer.
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << size;
        EXPECT_EQ(bits, nullptr);
        DibInfo tall(4, size, 32);
        EXPECT_EQ(CreateDIBSection(nullptr, tall.get(), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << size;
    }
    // 7 is not a valid bit depth, and a null bits pointer must not stop the call from rejecting
    // the header.
    DibInfo odd(4, 4, 7);
    EXPECT_EQ(CreateDIBSection(nullptr, odd.get(), DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);

    MemorySection a(DibInfo(2, 2, 32));
    EXPECT_FALSE(BitBlt(a.dc, 0, 0, -1, 1, a.dc, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(a.dc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
    // An empty rectangle succeeds and draws nothing.
    EXPECT_TRUE(BitBlt(a.dc, 0, 0, 0, 0, a.dc, 0, 0, SRCCOPY));
    // Huge rectangles are clipped, not walked.
    EXPECT_TRUE(BitBlt(a.dc, -0x40000000, 0, 0x7FFFFFFF, 1, a.dc, 0x7FFF0000, 0, SRCCOPY));
    EXPECT_TRUE(StretchBlt(a.dc, -0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, a.dc, 0, 0, 2, 2, SRCCOPY));
    // Sources far outside the surface read nothing (run under the sanitizers to see a stray read).
    a.Pixels32()[0] = 0x00ABCDEF;
    EXPECT_TRUE(BitBlt(a.dc, 0, 0, 2, 2, a.dc, INT32_MIN, INT32_MIN, SRCCOPY));
    EXPECT_TRUE(BitBlt(a.dc, 0, 0, 2, 2, a.dc, INT32_MAX, 0, SRCCOPY));
    EXPECT_EQ(a.Pixels32()[0], 0x00ABCDEFu);
    DibInfo upInfo(2, 2, 32);
    const uint32_t up[4] = {1, 2, 3, 4};
    // A source y of INT32_MIN is refused outright, and the check that follows shows nothing was
    // written.
    EXPECT_EQ(StretchDIBits(a.dc, 0, 0, 2, 2, 0, INT32_MIN, 2, 2, up, upInfo.get(), DIB_RGB_COLORS, SRCCOPY),
              GDI_ERROR);
    EXPECT_EQ(a.Pixels32()[0], 0x00ABCDEFu);
    EXPECT_EQ(StretchDIBits(a.dc, 0, 0, 1, 1, 0, 0, 1, 1, a.bits, nullptr, DIB_RGB_COLORS, SRCCOPY), GDI_ERROR);
    EXPECT_EQ(SelectObject(nullptr, a.bitmap), nullptr);
    // A section is selected into one DC at a time.
    HDC other = CreateCompatibleDC(nullptr);
    // a.bitmap is already selected into a.dc, so selecting it into another DC fails.
    EXPECT_EQ(SelectObject(other, a.bitmap), nullptr);
    EXPECT_TRUE(DeleteDC(other));
    EXPECT_FALSE(DeleteDC(other)) << "a deleted DC is no longer known";
    EXPECT_EQ(ReleaseDC(nullptr, a.dc), 0) << "memory DCs are deleted, not released";
}

TEST_F(GdiTest, WindowDcDrawsIntoTheScreenClippedToTheWindow) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"GdiTestWindow";
    RegisterClassW(&wc);
    // The window's client origin is screen (10,20) and its size is 8x6, so it covers screen x
    // 10..17 and y 20..25.
    HWND hwnd = CreateWindowExW(0, u"GdiTestWindow", u"", WS_POPUP | WS_VISIBLE, 10, 20, 8, 6, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    HDC dc = GetDC(hwnd);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(SetPixel(dc, 0, 0, RGB(255, 0, 0)), RGB(255, 0, 0));
    EXPECT_EQ(ReadScreenPixel(10, 20), 0xFF0000u);
    // x = 8 is one past the window's width.
    EXPECT_EQ(SetPixel(dc, 8, 0, RGB(255, 0, 0)), CLR_INVALID) << "outside the window";
    EXPECT_EQ(ReadScreenPixel(18, 20), 0u);
    // Coordinates at the ends of the range stay outside once the window's origin is added.
    EXPECT_EQ(SetPixel(dc, INT32_MAX, INT32_MAX, RGB(255, 0, 0)), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc, INT32_MAX, 0), CLR_INVALID);
    MemorySection dot(DibInfo(4, 4, 32));
    // Adding the window origin to coordinates near INT32_MAX must not wrap back onto the screen.
    // The blit succeeds with nothing drawn.
    EXPECT_TRUE(BitBlt(dc, INT32_MAX - 1, INT32_MAX - 1, 4, 4, dot.dc, 0, 0, SRCCOPY));

    // A blit from a memory DC is clipped to the window as well.
    MemorySection src(DibInfo(16, -16, 32));
    for (int i = 0; i < 256; ++i)
        src.Pixels32()[i] = 0x00123456;
    // Starting at (-4,-4), the 16x16 source covers the whole window. The checks below probe its
    // last column and row on screen (17,25) and the pixels just outside them.
    ASSERT_TRUE(BitBlt(dc, -4, -4, 16, 16, src.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(ReadScreenPixel(10, 20), 0x123456u);
    EXPECT_EQ(ReadScreenPixel(17, 25), 0x123456u);
    EXPECT_EQ(ReadScreenPixel(18, 25), 0u);
    EXPECT_EQ(ReadScreenPixel(17, 26), 0u);
    EXPECT_EQ(ReadScreenPixel(9, 20), 0u);
    // ReleaseDC returns 1 for a DC obtained with GetDC.
    EXPECT_EQ(ReleaseDC(hwnd, dc), 1);
    DestroyWindow(hwnd);
}

} // namespace
