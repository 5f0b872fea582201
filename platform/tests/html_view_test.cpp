#include "platform/win/html_view.h"

#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/html_page_check.h"

namespace fs = std::filesystem;

namespace {

const std::string kPages = std::string(TEST_DATA_DIR) + "/html";

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// A view drawing into a small 32-bit canvas of its own.
struct Canvas {
    static constexpr int kW = 64, kH = 48;
    platform::HtmlView view;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* bits = nullptr;
    Canvas() {
        void* p = nullptr;
        bitmap = platform::CreateHtmlCanvas(dc, kW, kH, &p);
        bits = static_cast<uint32_t*>(p);
        old = SelectObject(dc, bitmap);
        platform::SetHTMLResourceFolder(kPages);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        platform::SetHTMLResourceFolder("");
    }
    // Loads, lays out at the canvas's width and paints from page point (x, y).
    bool Show(const std::string& page, int x = 0, int y = 0) {
        const bool loaded = view.Load(page);
        view.Layout(kW);
        view.Draw(dc, x, y, RECT{0, 0, kW, kH});
        return loaded;
    }
    uint32_t At(int x, int y) const { return bits[y * kW + x] & 0xFFFFFF; }
    int Count(uint32_t rgb) const {
        int n = 0;
        for (int i = 0; i < kW * kH; ++i)
            n += (bits[i] & 0xFFFFFF) == rgb;
        return n;
    }
};

constexpr uint32_t kGreen = 0x00C000, kRed = 0xFF0000, kWhite = 0xFFFFFF;
const std::string kGreenBlock = "<div style='background:#00c000;width:16px;height:8px'></div>";

// Pages whose cost grows far faster than their size, one per road into the parser, the style
// engine and the table layout: each is refused before litehtml lays it out, so the box is blank.
TEST(HtmlViewBounds, CostlyPagesAreRefusedBeforeLayout) {
    using V = platform::HtmlPageVerdict;
    const std::string deepDivs = Repeat("<div>", 200);
    const struct {
        const char* name;
        std::string page;
        V verdict;
    } cases[] = {
        // Stray closing tags close nothing: the parser nests every div, and copies its open
        // elements into an error record for each stray tag.
        {"stray closers", Repeat("<div></x>", 300) + kGreenBlock, V::kTooDeep},
        {"stray closers, many", Repeat("<div></x>", 4000), V::kParserBudget},
        {"list items nest", Repeat("<ul><li>", 200) + kGreenBlock, V::kTooDeep},
        {"table cells nest", Repeat("<table><tr><td>", 70) + kGreenBlock, V::kTooDeep},
        {"formatting clones", Repeat("<b><div></b>", 300) + kGreenBlock, V::kTooDeep},
        {"tags", Repeat("<br>", 9000) + kGreenBlock, V::kTooManyTags},
        {"elements", Repeat("<p>", 5000) + kGreenBlock, V::kTooManyElements},
        {"words", "<p>" + Repeat("w ", 9000) + kGreenBlock, V::kTooMuchText},
        // Descendant combinators try every choice of ancestors.
        {"descendants", "<style>q * * * * {color:red}</style>" + deepDivs + kGreenBlock, V::kStyleTooCostly},
        {"three parts",
         "<style>q * * {color:red}" + Repeat("q * * {color:red}", 3) + "</style>" + deepDivs + kGreenBlock,
         V::kStyleTooCostly},
        {"too many combinators", "<style>a b c d e f {color:red}</style>" + kGreenBlock, V::kStyleTooCostly},
        {"sibling walks", "<style>a ~ b ~ c ~ d {color:red}</style>" + Repeat("<i></i>", 3000) + kGreenBlock,
         V::kStyleTooCostly},
        {"selectors", "<style>" + Repeat("a,", 5000) + "a{color:red}</style>" + kGreenBlock, V::kStyleTooCostly},
        // litehtml keeps a dense grid: rows times the widest row.
        {"wide rows", "<table>" + Repeat("<tr><td colspan=1000>", 100) + "</table>" + kGreenBlock, V::kGridTooLarge},
        {"rowspans", "<table>" + Repeat("<tr><td rowspan=65534>", 1000) + "</table>" + kGreenBlock, V::kGridTooLarge},
        {"styled grid",
         "<div style='display:table'>" + Repeat("<p>", 300) + Repeat("<i></i>", 300) + "</div>" + kGreenBlock,
         V::kGridTooLarge},
    };
    for (const auto& c : cases) {
        platform::HtmlPageFacts facts;
        EXPECT_EQ(platform::MeasureHtmlPage(c.page, "", facts), c.verdict) << c.name;
        Canvas canvas;
        EXPECT_FALSE(canvas.Show(c.page)) << c.name;
        EXPECT_EQ(canvas.Count(kWhite), Canvas::kW * Canvas::kH) << c.name;
    }
}

// Tables nest by the display the styles give, which only the parsed tree knows; each level lays its
// content out again.
TEST(HtmlViewBounds, NestedTablesAreCountedByTheirDisplay) {
    const struct {
        const char* name;
        std::string page;
        bool shown;
    } cases[] = {
        {"three tables", Repeat("<table><tr><td>", 3) + kGreenBlock, true},
        {"twenty tables", Repeat("<table><tr><td>", 20) + kGreenBlock, false},
        {"styled tables", "<style>div{display:table}</style>" + Repeat("<div>", 20) + kGreenBlock, false},
        {"words in five tables", Repeat("<table><tr><td>", 5) + Repeat("word ", 2000) + kGreenBlock, false},
    };
    for (const auto& c : cases) {
        Canvas canvas;
        EXPECT_EQ(canvas.Show(c.page), c.shown) << c.name;
        EXPECT_EQ(canvas.Count(kGreen) > 0, c.shown) << c.name;
    }
}

// Pages near the bounds, and the ordinary ones they guard, still show.
TEST(HtmlViewBounds, PagesWithinTheBoundsShow) {
    const struct {
        const char* name;
        std::string page;
    } cases[] = {
        {"nested spans", Repeat("<span>", 200) + kGreenBlock},
        {"paragraphs", kGreenBlock + Repeat("<p>a", 1500)},
        {"selectors", "<style>ul li a, div p b, td > i, p + p, h1 ~ h2, li:nth-child(2n) {color:red}</style>" +
                          Repeat("<div>", 20) + kGreenBlock},
        {"styled table", "<div style='display:table'><p style='display:table-row'><i style='display:table-cell'>" +
                             kGreenBlock + "</i></p></div>"},
        {"self-importing sheet", "<link rel='stylesheet' href='loop.css'>" + kGreenBlock},
    };
    for (const auto& c : cases) {
        Canvas canvas;
        EXPECT_TRUE(canvas.Show(c.page)) << c.name;
        EXPECT_GT(canvas.Count(kGreen), 0) << c.name;
    }
}

// Every sheet a page links is read and priced: past a count they are no longer read.
TEST(HtmlViewBounds, LinkedSheetsAreCounted) {
    const std::string filler = "<link rel='stylesheet' href='page.css'>";
    const std::string green = "<link rel='stylesheet' href='green.css'>";
    for (int before : {platform::HtmlLimits::kMaxStyleSheets - 1, platform::HtmlLimits::kMaxStyleSheets}) {
        Canvas canvas;
        EXPECT_TRUE(canvas.Show("<head>" + Repeat(filler, before) + green + "</head><body>x</body>"));
        EXPECT_EQ(canvas.Count(kGreen) > 0, before < platform::HtmlLimits::kMaxStyleSheets) << before;
    }
}

// Spans are clamped as browsers clamp them, in the text litehtml parses.
TEST(HtmlViewBounds, SpansAreClamped) {
    const std::string page = "<table><tr><td colspan=10000000 rowspan='99999999999'>" + kGreenBlock +
                             "</td><td colspan=-5 rowspan=3>x</td></tr></table>";
    platform::HtmlPageFacts facts;
    ASSERT_EQ(platform::MeasureHtmlPage(page, "", facts), platform::HtmlPageVerdict::kFits);
    EXPECT_NE(facts.text.find("colspan=1000 rowspan=65534>"), std::string::npos) << facts.text;
    EXPECT_NE(facts.text.find("colspan=1 rowspan=3>"), std::string::npos) << facts.text;
    Canvas canvas;
    EXPECT_TRUE(canvas.Show(page));
    EXPECT_GT(canvas.Count(kGreen), 0);
}

// A PNG of one colour in a folder of this process's own.
struct PictureFolder {
    fs::path root = fs::temp_directory_path() / ("tandu-html-pictures-" + std::to_string(getpid()));
    PictureFolder() { fs::create_directories(root); }
    ~PictureFolder() { fs::remove_all(root); }
    void Write(const std::string& name, int side, uint32_t bgra) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = image.height = side;
        image.format = PNG_FORMAT_BGRA;
        std::vector<uint32_t> pixels(size_t(side) * side, bgra);
        ASSERT_TRUE(png_image_write_to_file(&image, (root / name).c_str(), 0, pixels.data(), 0, nullptr));
    }
};

// A page's pictures are decoded once per file, whatever follows the path, and stop at a budget of
// pixels for the page.
TEST(HtmlViewBounds, PicturesAreDecodedOncePerFileWithinAPageBudget) {
    PictureFolder folder;
    const int side = 1500; // more than half the page's budget
    folder.Write("big.png", side, 0xFF00C000);
    folder.Write("big2.png", side, 0xFFFF0000);
    Canvas canvas;
    platform::SetHTMLResourceFolder(folder.root.string());
    std::string page = "<body style='margin:0'>";
    for (int i = 0; i < 30; ++i)
        page += "<img src='big.png?" + std::to_string(i) + "' style='width:2px;height:2px'>";
    page += "<img src='big2.png' style='width:8px;height:8px'></body>";
    ASSERT_TRUE(canvas.Show(page));
    EXPECT_EQ(canvas.Count(kGreen), 30 * 2 * 2);
    EXPECT_EQ(canvas.Count(kRed), 0);
}

// List markers and boxes at lengths near 2^31 paint only what the clip shows, without overflow.
TEST(HtmlViewBounds, HugeMarkersAndLengthsPaintClipped) {
    const struct {
        const char* name;
        std::string page;
        int x, y; // page point at the canvas's origin
    } cases[] = {
        {"huge marker", "<ul style='margin:0'><li style='font-size:1000000px;color:#00c000'>x</li></ul>", 0, 0},
        {"huge marker, far", "<ul style='margin:0'><li style='font-size:1000000px;color:#00c000'>x</li></ul>", 0,
         300000},
        {"far borders",
         "<div style='margin-left:2147483000px;width:1000px;height:10px;border:9px solid #00c000'></div>", 2147483000,
         0},
        {"far background",
         "<div style='position:absolute;left:2147483600px;top:2147483600px;width:100px;height:100px;"
         "background:#00c000'></div>",
         2147483600, 2147483600},
        {"long underline", "<u style='margin-left:2147483640px;color:#00c000'>xxxxxxxx</u>", 2147483600, 0},
    };
    for (const auto& c : cases) {
        Canvas canvas;
        ASSERT_TRUE(canvas.Show(c.page, c.x, c.y)) << c.name;
        EXPECT_EQ(canvas.Count(kRed), 0) << c.name;
    }
}

// A disc marker covers exactly the pixels whose centres lie inside its circle.
TEST(HtmlViewBounds, DiscMarkersCoverThePixelsInsideTheirCircle) {
    for (int size : {13, 20, 31, 47}) {
        Canvas canvas;
        ASSERT_TRUE(canvas.Show("<ul style='margin:0;padding-left:40px;color:#00c000'><li style='font-size:" +
                                std::to_string(size) + "px'>x</li></ul>"));
        int left = Canvas::kW, top = Canvas::kH, right = -1, bottom = -1;
        for (int y = 0; y < Canvas::kH; ++y)
            for (int x = 0; x < 40; ++x)
                if (canvas.At(x, y) != kWhite) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, left) << size;
        const int d = std::max(right - left, bottom - top) + 1;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                const int dx = 2 * (x - left) + 1 - d, dy = 2 * (y - top) + 1 - d;
                EXPECT_EQ(canvas.At(x, y) != kWhite, dx * dx + dy * dy <= d * d) << size << " at " << x << "," << y;
            }
    }
}

} // namespace
