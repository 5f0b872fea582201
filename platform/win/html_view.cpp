/*
 * Lays out and paints HTML pages with litehtml into a Windows device context, and resolves the
 * pictures and style sheets a page names to files under one resources folder. HtmlView forwards
 * every call to its Container, which is litehtml's document container. Load first measures the
 * page with MeasureHtmlPage and parses only text that fits; it then checks table nesting by the
 * display the styles gave each element. Layout renders at a width and reuses that layout until the
 * width changes. Draw paints into a fresh 32-bit DIB through the container callbacks and copies it
 * out. Pictures are decoded once per file, within one pixel budget per page.
 */
#include "platform/win/html_view.h"

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

#include <litehtml/litehtml.h>

#include "platform/crt/wide.h"
#include "platform/shell/path_map.h"
#include "platform/shell/regular_file.h"
#include "platform/win/font.h"
#include "platform/win/html_page_check.h"
#include "platform/win/text_draw.h"

namespace platform {

namespace {

// What every page starts from: block elements, headings, lists and links as a reader expects.
constexpr const char* kMasterCss = R"(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset, h1, h2, h3, h4,
h5, h6, noframes, ol, p, ul, center, dir, hr, menu, pre, header, footer, nav, section, article,
aside, main, figure, figcaption { display: block; }
li { display: list-item; }
head, script, style, title, link, meta, template, noscript { display: none; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
tr { display: table-row; } thead { display: table-header-group; } tbody { display: table-row-group; }
tfoot { display: table-footer-group; } td, th { display: table-cell; padding: 1px; }
th { font-weight: bold; text-align: center; } caption { display: table-caption; text-align: center; }
body { margin: 8px; color: black; }
h1 { font-size: 2em; margin: .67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: .75em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: .83em 0; font-weight: bold; }
h4, p, blockquote, ul, ol, dl { margin: 1.12em 0; }
h4, h5, h6 { font-weight: bold; } h5 { font-size: .83em; margin: 1.5em 0; }
h6 { font-size: .75em; margin: 1.67em 0; }
b, strong { font-weight: bold; } i, em, cite, var, address { font-style: italic; }
pre, tt, code, kbd, samp { font-family: monospace; } pre { white-space: pre; margin: 1em 0; }
big { font-size: 1.17em; } small, sub, sup { font-size: .83em; }
sub { vertical-align: sub; } sup { vertical-align: super; }
s, strike, del { text-decoration: line-through; } u, ins { text-decoration: underline; }
center { text-align: center; }
ol, ul, dir, menu { padding-left: 40px; } dd { margin-left: 40px; }
ul { list-style-type: disc; } ol { list-style-type: decimal; }
ol ul, ul ol, ul ul, ol ol { margin-top: 0; margin-bottom: 0; }
hr { border: 1px inset; margin: .5em auto; }
a:link, a { color: #0000cc; text-decoration: underline; }
img { display: inline-block; }
br { display: block; }
)";

// A function-local static, so the setting exists on first use whatever the order of static
// initialisation; it stays empty until set or until HTMLResourceFolder derives a default.
std::string& ResourceFolderSetting() {
    static std::string folder;
    return folder;
}

// The real path of `path`, or empty when it does not exist.
std::string RealPath(const std::string& path) {
    // realpath with a null buffer allocates the result with malloc, so it is released with free
    // once copied; it also resolves symbolic links and '..', which the containment checks below
    // depend on.
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return std::string();
    std::string out(real);
    free(real);
    return out;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

// Turns each %XY with two hex digits into one byte: "a%20b" gives "a b". A '%' without two hex
// digits after it, as in "100%" or "%zz", is kept as it stands.
std::string DecodePercents(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        auto hex = [](char c) {
            return c >= '0' && c <= '9'   ? c - '0'
                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
        };
        // i + 2 < size keeps both digits inside the text: for "%20", size 3 and i 0 pass.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Drops '.' and empty segments and lets '..' take back one; false when it climbs above the top.
bool SettlePath(const std::string& path, std::vector<std::string>& segments) {
    // Splits on both '/' and '\\'. The loop runs while at <= size so the last segment is read too;
    // it ends when at reaches size + 1. For "a/./b/../c" the segments become a, c; for "../x" the
    // result is false.
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find_first_of("/\\", at);
        if (end == std::string::npos) end = path.size();
        std::string segment = path.substr(at, end - at);
        at = end + 1;
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            // A '..' with nothing left to take back would leave the top folder, so the whole path
            // fails rather than being clamped.
            if (segments.empty()) return false;
            segments.pop_back();
            continue;
        }
        segments.push_back(segment);
    }
    return true;
}

// Reads a whole file of at most `limit` bytes.
bool ReadLimited(const std::string& path, size_t limit, std::string& out) {
    // Stays false for anything ReadRegularFile refuses, which includes a file over `limit` bytes.
    return ReadRegularFile(path, limit, &out);
}

// A decoded picture, row by row from the top, width * height pixels.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0xAARRGGBB, not premultiplied
};

// PNG files only, at most 4096 pixels on a side and `budget` pixels in all.
bool DecodePng(const std::string& bytes, int64_t budget, Image& out) {
    // libpng's simplified API: the struct must be zeroed with its version set before reading
    // begins.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    // Size is checked from the header alone, before any pixel memory is allocated; a 4096 by 4096
    // picture fits only when the remaining budget holds about 16.8 million pixels.
    if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096 ||
        int64_t(image.width) * image.height > budget) {
        png_image_free(&image);
        return false;
    }
    // BGRA bytes read as little-endian 32-bit words give 0xAARRGGBB, the layout Image keeps.
    image.format = PNG_FORMAT_BGRA;
    out.width = int(image.width);
    out.height = int(image.height);
    out.pixels.assign(size_t(out.width) * out.height, 0);
    // A row stride of 0 lets libpng take rows as tightly packed, which matches the vector's width
    // * height words.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

// What create_font hands litehtml as an opaque handle: the GDI font, the CSS text decorations to
// draw by hand, and the metrics those decorations are placed by.
struct Font {
    HFONT font = nullptr;
    unsigned decoration = 0;
    int ascent = 0;
    int height = 0;
};

// Mixes each of the three colour bytes as s * a + d * (255 - a), rounded to nearest: s 255, d 0, a
// 128 gives (32640 + 127) / 255 = 128. The top byte of the result is left zero.
uint32_t Blend(uint32_t dst, uint32_t rgb, unsigned alpha) {
    if (alpha >= 255) return rgb;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const unsigned d = (dst >> shift) & 0xFF, s = (rgb >> shift) & 0xFF;
        out |= ((s * alpha + d * (255 - alpha) + 127) / 255) << shift;
    }
    return out;
}

// Page coordinates come from CSS lengths of any size: sums of them saturate instead of overflowing.
int Saturate(int64_t v) {
    return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

// The largest m with m * m <= v.
int64_t SquareRootFloor(int64_t v) {
    // The floating root may be off by one for large values; the two loops correct it so m * m <= v
    // < (m + 1) * (m + 1) holds exactly.
    int64_t m = int64_t(std::sqrt(static_cast<long double>(v)));
    while (m > 0 && m * m > v)
        --m;
    while ((m + 1) * (m + 1) <= v)
        ++m;
    return m;
}

// Whether tables nest within bounds in a parsed tree, by the display its styles gave each element:
// every level lays out what it holds again.
bool TablesFit(const litehtml::element::ptr& root) {
    // Walks the tree with an explicit stack, so a deep page cannot overflow the call stack; each
    // entry carries how many tables enclose the element.
    double work = 0;
    std::vector<std::pair<litehtml::element::ptr, int>> stack;
    if (root) stack.emplace_back(root, 0);
    while (!stack.empty()) {
        auto [el, tables] = std::move(stack.back());
        stack.pop_back();
        const litehtml::style_display display = el->get_display();
        if (display == litehtml::display_table || display == litehtml::display_inline_table) ++tables;
        if (tables > HtmlLimits::kMaxTableNesting) return false;
        // Every element costs 4^t for the t tables around it: an element inside 3 tables adds 64,
        // and at the nesting limit of 8 one element adds 65536.
        work += double(int64_t(1) << (2 * tables));
        if (work > HtmlLimits::kMaxTableWork) return false;
        for (size_t i = 0, n = el->get_children_count(); i < n; ++i)
            stack.emplace_back(el->get_child(int(i)), tables);
    }
    return true;
}

// Where the rectangles do not overlap, right and bottom are pulled back to left and top, so the
// result is empty, never inverted.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

} // namespace

void SetHTMLResourceFolder(const std::string& hostPath) {
    ResourceFolderSetting() = hostPath;
}

const std::string& HTMLResourceFolder() {
    std::string& folder = ResourceFolderSetting();
    // Derived lazily from the program's own folder; when the program path holds no '/', the folder
    // stays empty and ResolveHTMLReference then resolves nothing.
    if (folder.empty()) {
        const std::string& program = ProgramHostPath();
        const size_t slash = program.rfind('/');
        if (slash != std::string::npos) folder = program.substr(0, slash) + "/resources";
    }
    return folder;
}

HBITMAP CreateHtmlCanvas(HDC dc, int width, int height, void** bits) {
    // A negative height makes the DIB top-down, so row 0 is the top line and pixel (x, y) sits at
    // bits[y * width + x], as 0x00RRGGBB words under BI_RGB.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

std::string ResolveHTMLReference(const std::string& reference, const std::string& base) {
    const std::string root = RealPath(HTMLResourceFolder());
    if (root.empty() || reference.empty()) return std::string();
    std::string path;
    if (StartsWithNoCase(reference, "box://")) {
        path = reference.substr(6);
    } else if (StartsWithNoCase(reference, "file://")) {
        // A file URI counts only when it names a file inside the resources folder.
        std::string host = DecodePercents(reference.substr(7));
        if (host.size() > 2 && host[0] == '/' && host[2] == ':') host.erase(0, 1);
        const std::string real = RealPath(host);
        // The character after the root must be '/', so a sibling folder whose name merely starts
        // with the root's name, or the root itself, does not count.
        if (real.size() > root.size() && real.compare(0, root.size(), root) == 0 && real[root.size()] == '/')
            return real;
        return std::string();
    } else if (reference.find(':') != std::string::npos || reference[0] == '/' || reference[0] == '\\') {
        return std::string(); // another scheme, or a path rooted outside the folder
    } else {
        std::string folder;
        if (StartsWithNoCase(base, "box://")) {
            folder = base.substr(6);
            const size_t slash = folder.find_last_of('/');
            folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
        }
        path = folder + reference;
    }
    const size_t query = path.find_first_of("?#");
    // A query or fragment names no part of the file, so both are dropped before the path is
    // settled.
    if (query != std::string::npos) path.erase(query);
    std::vector<std::string> segments;
    // Percents are decoded before settling, so an encoded "%2e%2e" is settled as '..' too. A
    // reference that settles to no segments names the folder itself and is refused.
    if (!SettlePath(DecodePercents(path), segments) || segments.empty()) return std::string();
    std::string full = root;
    for (const std::string& s : segments)
        full += "/" + s;
    // A link inside the folder may still lead out of it: judge the real path.
    const std::string real = RealPath(full);
    if (real.size() > root.size() && real.compare(0, root.size(), root) == 0 && real[root.size()] == '/') return real;
    return std::string();
}

// Implements litehtml's callbacks: fonts and text go through GDI on a memory DC, while boxes,
// borders, markers and pictures are written straight into the pixels of the canvas that Draw sets
// up for each paint.
class HtmlView::Container : public litehtml::document_container {
public:
    explicit Container(HtmlView& view) : view_(view) {
        // The same stylesheet text is given to MeasureHtmlPage in Load, so the measured styling
        // matches the one litehtml applies.
        context_.load_master_stylesheet(kMasterCss);
        HDC screen = GetDC(nullptr);
        dpi_ = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
        // The measuring DC outlives every paint; text widths and metrics are taken on it even when
        // no canvas exists.
        measure_ = CreateCompatibleDC(screen);
        if (screen) ReleaseDC(nullptr, screen);
        // Falls back to 96 when there is no screen DC or it reports no resolution, so pt_to_px
        // never multiplies by zero or less.
        if (dpi_ <= 0) dpi_ = 96;
    }
    ~Container() {
        document_.reset();
        if (measure_) DeleteDC(measure_);
    }

    bool Load(const std::string& utf8, const std::string& baseUrl) {
        Clear();
        // A page that does not fit is never handed to litehtml; after Clear the view then shows
        // nothing.
        if (MeasureHtmlPage(utf8, kMasterCss, facts_) != HtmlPageVerdict::kFits) return false;
        base_ = baseUrl;
        // facts_ stays filled after this call so import_css can price each sheet against the
        // measured page.
        document_ = litehtml::document::createFromUTF8(facts_.text.c_str(), this, &context_);
        // Swapping with an empty string releases the page text's memory, which clear() alone may
        // keep.
        std::string().swap(facts_.text);
        // Table display is known only once styles apply, so this check can only run after parsing;
        // a page that fails it is dropped whole.
        if (document_ && !TablesFit(document_->root())) Clear();
        // Forces the next Layout to render, even at the width of the previous page.
        laidOutWidth_ = -1;
        return bool(document_);
    }
    void Clear() {
        document_.reset();
        images_.clear();
        references_.clear();
        picturePixels_ = 0;
        // Resets the import count, so each page gets its own allowance of style sheets.
        sheets_ = 0;
        base_.clear();
        laidOutWidth_ = -1;
    }
    int Layout(int width) {
        if (!document_) return 0;
        // Widths below 1 are raised to 1; a repeated call at the same width returns the height
        // without rendering again.
        width_ = std::max(1, width);
        if (laidOutWidth_ != width_) {
            document_->render(width_);
            laidOutWidth_ = width_;
        }
        return document_->height();
    }

    // The canvas that drawing goes to: a 32-bit DIB whose (0, 0) is page point (originX, originY).
    void Draw(HDC dc, int x, int y, const RECT& clip) {
        // Only the clip rectangle is painted: the canvas is its size, and its pixels are cleared
        // to the view's background first.
        const int w = clip.right - clip.left, h = clip.bottom - clip.top;
        if (w <= 0 || h <= 0) return;
        void* bits = nullptr;
        HBITMAP bitmap = CreateHtmlCanvas(dc, w, h, &bits);
        if (!bitmap) return;
        canvasDc_ = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(canvasDc_, bitmap);
        pixels_ = static_cast<uint32_t*>(bits);
        canvasW_ = w;
        canvasH_ = h;
        const COLORREF bg = view_.background_;
        // COLORREF keeps red in the low byte; the canvas wants 0x00RRGGBB, so the bytes are
        // swapped into place.
        const uint32_t fill = (uint32_t(GetRValue(bg)) << 16) | (uint32_t(GetGValue(bg)) << 8) | GetBValue(bg);
        std::fill(pixels_, pixels_ + size_t(w) * h, fill);
        // Page point p lands on canvas point p - shift.
        shiftX_ = clip.left - x;
        // For example, drawing the page at x = 10 with clip.left = 50 gives shiftX_ = 40: page x
        // 40 lands on canvas column 0.
        shiftY_ = clip.top - y;
        clips_.clear();
        if (document_) {
            litehtml::position pageClip(shiftX_, shiftY_, w, h);
            // The draw origin is moved by -shift so litehtml emits page coordinates shifted onto
            // the canvas, and the clip passed here, in page coordinates, lets it skip what lies
            // outside.
            document_->draw(0, -shiftX_, -shiftY_, &pageClip);
        }
        BitBlt(dc, clip.left, clip.top, w, h, canvasDc_, 0, 0, SRCCOPY);
        SelectObject(canvasDc_, old);
        DeleteDC(canvasDc_);
        DeleteObject(bitmap);
        // Cleared so that callbacks arriving outside a paint find no canvas and draw nothing.
        canvasDc_ = nullptr;
        pixels_ = nullptr;
    }

    void Pointer(bool down, int x, int y) {
        if (!document_) return;
        litehtml::position::vector redraw;
        const bool changed =
            down ? document_->on_lbutton_down(x, y, x, y, redraw) : document_->on_lbutton_up(x, y, x, y, redraw);
        if (changed && view_.onRedraw) view_.onRedraw();
    }

    bool HasPage() const { return bool(document_); }
    int Height() const { return document_ ? document_->height() : 0; }

    // -- fonts and text ----------------------------------------------------------------------------
    litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override {
        LOGFONTW lf{};
        // Negative lfHeight asks GDI for that character height in pixels rather than the cell
        // height; the size is clamped to 1 through 400 first.
        lf.lfHeight = -std::clamp(size, 1, 400);
        lf.lfWeight = weight;
        lf.lfItalic = italic == litehtml::fontStyleItalic;
        lf.lfQuality = ANTIALIASED_QUALITY;
        const std::u16string face = WideFromUtf8(FirstFamily(faceName ? faceName : ""));
        // lf is zero-initialised, so copying at most LF_FACESIZE - 1 characters keeps the name
        // NUL-terminated.
        std::copy_n(face.begin(), std::min<size_t>(face.size(), LF_FACESIZE - 1), lf.lfFaceName);
        // Owned by litehtml through the returned handle until it calls delete_font.
        auto* font = new Font;
        font->font = CreateFontIndirectW(&lf);
        font->decoration = decoration;
        TEXTMETRICW tm{};
        HGDIOBJ old = SelectObject(measure_, font->font);
        GetTextMetricsW(measure_, &tm);
        SIZE x{};
        GetTextExtentPoint32W(measure_, u"x", 1, &x);
        SelectObject(measure_, old);
        font->ascent = tm.tmAscent;
        font->height = tm.tmHeight;
        if (fm) {
            fm->height = tm.tmHeight;
            fm->ascent = tm.tmAscent;
            fm->descent = tm.tmDescent;
            // Taken as 11/20 of the ascent: an ascent of 20 gives 11, never less than 1.
            fm->x_height = std::max(1, int(tm.tmAscent * 11 / 20));
            fm->draw_spaces = italic == litehtml::fontStyleItalic || decoration;
        }
        return reinterpret_cast<litehtml::uint_ptr>(font);
    }
    void delete_font(litehtml::uint_ptr hFont) override {
        auto* font = reinterpret_cast<Font*>(hFont);
        if (!font) return;
        if (font->font) DeleteObject(font->font);
        delete font;
    }
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override {
        auto* font = reinterpret_cast<Font*>(hFont);
        const std::u16string wide = WideFromUtf8(text ? text : "");
        // Empty or null text and a null handle measure 0 without touching GDI.
        if (!font || wide.empty()) return 0;
        HGDIOBJ old = SelectObject(measure_, font->font);
        SIZE size{};
        GetTextExtentPoint32W(measure_, wide.c_str(), int(wide.size()), &size);
        SelectObject(measure_, old);
        return size.cx;
    }
    void draw_text(litehtml::uint_ptr, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                   litehtml::web_color color, const litehtml::position& pos) override {
        auto* font = reinterpret_cast<Font*>(hFont);
        // Text arriving when no paint is in progress is dropped.
        if (!font || !canvasDc_) return;
        const std::u16string wide = WideFromUtf8(text ? text : "");
        const RECT clip = ClipRect();
        HGDIOBJ old = SelectObject(canvasDc_, font->font);
        SetTextColor(canvasDc_, RGB(color.red, color.green, color.blue));
        SetBkMode(canvasDc_, TRANSPARENT);
        const RECT at = CanvasRect(pos.x, pos.y, 0, 0);
        // ETO_CLIPPED confines the glyphs to the intersection of all pushed clips, the same
        // rectangle FillPage uses for the decoration lines.
        ExtTextOutW(canvasDc_, at.left, at.top, ETO_CLIPPED, &clip, wide.c_str(), UINT(wide.size()), nullptr);
        SIZE size{};
        GetTextExtentPoint32W(canvasDc_, wide.c_str(), int(wide.size()), &size);
        SelectObject(canvasDc_, old);
        // Decoration lines are one sixteenth of the font height thick, at least 1: a height of 32
        // gives 2. The underline sits just below the baseline and the line-through at two thirds
        // of the ascent.
        const int thick = std::max(1, font->height / 16);
        const int64_t x = pos.x, y = pos.y;
        if (font->decoration & litehtml::font_decoration_underline)
            FillPage(x, y + font->ascent + thick, size.cx, thick, color);
        if (font->decoration & litehtml::font_decoration_linethrough)
            FillPage(x, y + font->ascent * 2 / 3, size.cx, thick, color);
        if (font->decoration & litehtml::font_decoration_overline) FillPage(x, y, size.cx, thick, color);
    }
    // Rounds to nearest: 9 pt at 96 dpi is (864 + 36) / 72 = 12 pixels.
    int pt_to_px(int pt) const override { return int((int64_t(pt) * dpi_ + 36) / 72); }
    int get_default_font_size() const override { return pt_to_px(9); }
    const litehtml::tchar_t* get_default_font_name() const override { return "DejaVu Sans"; }
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
        if (tt == litehtml::text_transform_none) return;
        std::u16string wide = WideFromUtf8(text);
        for (size_t i = 0; i < wide.size(); ++i) {
            // Capitalize raises only index 0 of the text passed in, and lower-casing is applied to
            // every character.
            const bool upper =
                tt == litehtml::text_transform_uppercase || (tt == litehtml::text_transform_capitalize && i == 0);
            if (tt == litehtml::text_transform_lowercase) wide[i] = towlower(wide[i]);
            if (upper) wide[i] = towupper(wide[i]);
        }
        text = Utf8FromWide(wide.c_str(), wide.size());
    }

    // -- boxes, borders, markers and images --------------------------------------------------------
    void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker& marker) override {
        // A marker picture replaces the drawn shape entirely, even when the picture cannot be
        // resolved.
        if (!marker.image.empty()) {
            DrawImage(Resolve(marker.image, marker.baseurl), marker.pos, false);
            return;
        }
        const litehtml::position& p = marker.pos;
        switch (marker.marker_type) {
        case litehtml::list_style_type_none:
            return;
        case litehtml::list_style_type_circle: {
            const int64_t x = p.x, y = p.y;
            // The circle marker is drawn as a one-pixel square outline, four edges of the marker
            // box.
            FillPage(x, y, p.width, 1, marker.color);
            FillPage(x, y + p.height - 1, p.width, 1, marker.color);
            FillPage(x, y, 1, p.height, marker.color);
            FillPage(x + p.width - 1, y, 1, p.height, marker.color);
            return;
        }
        case litehtml::list_style_type_square:
            FillPage(p.x, p.y, p.width, p.height, marker.color);
            return;
        default:
            // Disc and every other marker type, numbered ones included, are drawn as a filled
            // disc.
            FillDisc(p, marker.color);
            return;
        }
    }
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) override {
        // Only warms the reference and picture caches; the decoded picture is kept for
        // get_image_size and drawing.
        Resolve(src ? src : "", baseurl);
    }
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override {
        const Image* image = Resolve(src ? src : "", baseurl);
        sz.width = image ? image->width : 0;
        sz.height = image ? image->height : 0;
        // With picture fitting on, a picture wider than the layout width is scaled down keeping
        // its proportions: 800 by 600 at a width of 400 becomes 400 by 300.
        if (image && view_.fitImages_ && width_ > 0 && sz.width > width_) {
            sz.height = int(int64_t(sz.height) * width_ / sz.width);
            sz.width = width_;
        }
    }
    void draw_background(litehtml::uint_ptr, const litehtml::background_paint& bg) override {
        const litehtml::position& c = bg.clip_box;
        // A fully transparent colour paints nothing.
        if (bg.color.alpha) FillPage(c.x, c.y, c.width, c.height, bg.color);
        if (bg.image.empty()) return;
        const Image* image = Resolve(bg.image, bg.baseurl.c_str());
        if (!image) return;
        PushClip(c);
        litehtml::position at(bg.position_x, bg.position_y, bg.image_size.width, bg.image_size.height);
        // When litehtml gives no picture size, the picture's own pixel size is used.
        if (at.width <= 0 || at.height <= 0) at.width = image->width, at.height = image->height;
        // Any repeat mode other than no-repeat tiles the whole clip box, in both directions.
        DrawImage(image, at, bg.repeat != litehtml::background_repeat_no_repeat);
        del_clip();
    }
    void draw_borders(litehtml::uint_ptr, const litehtml::borders& b, const litehtml::position& p, bool) override {
        // Only width and style decide; every other style, dashed or double, is drawn as a solid
        // band.
        auto visible = [](const litehtml::border& e) {
            return e.width > 0 && e.style != litehtml::border_style_none && e.style != litehtml::border_style_hidden;
        };
        const int64_t x = p.x, y = p.y;
        if (visible(b.top)) FillPage(x, y, p.width, b.top.width, b.top.color);
        if (visible(b.bottom)) FillPage(x, y + p.height - b.bottom.width, p.width, b.bottom.width, b.bottom.color);
        if (visible(b.left)) FillPage(x, y, b.left.width, p.height, b.left.color);
        if (visible(b.right)) FillPage(x + p.width - b.right.width, y, b.right.width, p.height, b.right.color);
    }

    // -- document services -------------------------------------------------------------------------
    void set_caption(const litehtml::tchar_t*) override {}
    void set_base_url(const litehtml::tchar_t* base) override {
        if (base) base_ = base;
    }
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&) override {
        if (url && view_.onLink) view_.onLink(url);
    }
    void set_cursor(const litehtml::tchar_t*) override {}
    void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override {
        // Starting from an empty text means every refusal below hands litehtml an empty sheet
        // rather than failing the page.
        text.clear();
        // Sheets are priced like the page's own; one over the budget, or importing without end, is dropped.
        if (++sheets_ > HtmlLimits::kMaxStyleSheets) return;
        const std::string path = ResolveHTMLReference(url, baseurl.empty() ? base_ : baseurl);
        if (path.empty() || !ReadLimited(path, kMaxSourceBytes, text)) return text.clear();
        // StyleWork also adds the sheet's selectors to facts_.selectors, even when the sheet is
        // then dropped.
        const double work = StyleWork(text, facts_, facts_.selectors);
        if (work < 0 || facts_.styleWork + work > HtmlLimits::kMaxStyleWork) return text.clear();
        // A sheet that may turn elements into table parts is dropped when the grids styles could
        // make are already over the cell limit.
        if (StylesTables(text) && facts_.styledGridCells > HtmlLimits::kMaxGridCells) return text.clear();
        facts_.styleWork += work;
    }
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) override {
        // Border radii are ignored; clips are plain rectangles, kept on the canvas and intersected
        // by ClipRect.
        PushClip(pos);
    }
    void del_clip() override {
        if (!clips_.empty()) clips_.pop_back();
    }
    void get_client_rect(litehtml::position& client) const override {
        // The client height of 1, like the media height below, leaves vertical room to the page's
        // own content.
        client = litehtml::position(0, 0, std::max(1, width_), 1);
    }
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>&) override {
        // Returning null leaves every element to litehtml's own types.
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override {
        media.type = litehtml::media_type_screen;
        media.width = media.device_width = std::max(1, width_);
        media.height = media.device_height = 1;
        media.color = 8;
        media.color_index = 0;
        media.monochrome = 0;
        media.resolution = dpi_;
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = "en";
        culture.clear();
    }

private:
    // The first family of a CSS font-family list, with the generic families mapped to faces we ship.
    static std::string FirstFamily(const std::string& list) {
        // Keeps the text before the first comma, drops quotes, trims spaces: "'Times New Roman',
        // serif" gives "Times New Roman". An empty list gives the default sans face.
        std::string name = list.substr(0, list.find(','));
        name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == '"' || c == '\''; }), name.end());
        while (!name.empty() && name.front() == ' ')
            name.erase(0, 1);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        if (name == "serif") return "DejaVu Serif";
        if (name == "monospace") return "DejaVu Sans Mono";
        if (name.empty() || name == "sans-serif") return "DejaVu Sans";
        return name;
    }

    // Each picture file is decoded once whatever its address says after the path, and a page's
    // pictures together stay within a budget of pixels.
    const Image* Resolve(const std::string& src, const char* baseurl) {
        // An empty or null base URL falls back to the page's base.
        const std::string base = baseurl && *baseurl ? std::string(baseurl) : base_;
        // A newline cannot occur in either part, so base and address join into one key without
        // clashing.
        auto reference = references_.find(base + '\n' + src);
        if (reference == references_.end())
            reference = references_.emplace(base + '\n' + src, ResolveHTMLReference(src, base)).first;
        const std::string& path = reference->second;
        if (path.empty()) return nullptr;
        auto found = images_.find(path);
        // Failures are cached as zero-width entries, so a missing or undecodable picture is read
        // only once per page.
        if (found != images_.end()) return found->second.width ? &found->second : nullptr;
        Image& image = images_[path];
        std::string bytes;
        // What earlier pictures of this page have not used; when it falls short of the picture's
        // pixel count, decoding fails and the picture is treated as missing.
        const int64_t left = HtmlLimits::kMaxPicturePixels - picturePixels_;
        // Up to 16 MiB of file is read; the pixel budget, not the file size, limits what is
        // decoded.
        if (!ReadLimited(path, 16u << 20, bytes) || !DecodePng(bytes, left, image)) image = Image();
        picturePixels_ += int64_t(image.width) * image.height;
        return image.width ? &image : nullptr;
    }

    RECT ClipRect() const {
        // Starts from the whole canvas, so with no clips pushed the result is the canvas itself.
        RECT r{0, 0, canvasW_, canvasH_};
        for (const RECT& c : clips_)
            r = Intersect(r, c);
        return r;
    }
    // A rectangle of page coordinates on the canvas.
    RECT CanvasRect(int64_t x, int64_t y, int64_t w, int64_t h) const {
        const int64_t left = x - shiftX_, top = y - shiftY_;
        // Offsets are taken in 64 bits and saturated, so huge CSS positions pin to the int range
        // instead of wrapping; negative sizes become empty rectangles.
        return RECT{Saturate(left), Saturate(top), Saturate(left + std::max<int64_t>(w, 0)),
                    Saturate(top + std::max<int64_t>(h, 0))};
    }
    void PushClip(const litehtml::position& p) { clips_.push_back(CanvasRect(p.x, p.y, p.width, p.height)); }

    // Fills a rectangle given in page coordinates, blending by the colour's alpha.
    void FillPage(int64_t x, int64_t y, int64_t w, int64_t h, const litehtml::web_color& color) {
        // Nothing is drawn outside a paint, for empty sizes, or for a fully transparent colour.
        if (!pixels_ || w <= 0 || h <= 0 || !color.alpha) return;
        const RECT r = Intersect(CanvasRect(x, y, w, h), ClipRect());
        const uint32_t rgb = (uint32_t(color.red) << 16) | (uint32_t(color.green) << 8) | color.blue;
        for (int row = r.top; row < r.bottom; ++row) {
            uint32_t* line = pixels_ + size_t(row) * canvasW_;
            for (int col = r.left; col < r.right; ++col)
                line[col] = Blend(line[col], rgb, color.alpha);
        }
    }
    // Whole pixels whose centres lie inside the circle, row by row, for the rows the clip shows.
    void FillDisc(const litehtml::position& p, const litehtml::web_color& color) {
        // The disc fills a d by d square at the box's top-left, d being the box's smaller side.
        const int64_t d = std::min(p.width, p.height);
        if (d <= 0) return;
        const RECT clip = ClipRect();
        const int64_t top = int64_t(p.y) - shiftY_;
        // Only rows the clip can show are computed, so a huge marker costs no more than the
        // visible lines.
        const int64_t first = std::max<int64_t>(0, clip.top - top), last = std::min<int64_t>(d, clip.bottom - top);
        for (int64_t row = first; row < last; ++row) {
            // Columns with (2 col + 1 - d)^2 + (2 row + 1 - d)^2 <= d^2.
            const int64_t dy = 2 * row + 1 - d;
            const int64_t m = SquareRootFloor(d * d - dy * dy);
            // For d = 4, row 0 gives dy = -3, m = floor(sqrt(16 - 9)) = 2, so columns 1 to 2; row
            // 1 gives dy = -1, m = 3, so columns 0 to 3.
            const int64_t from = (d - 1 - m + 1) / 2, to = (d - 1 + m) / 2;
            if (from <= to) FillPage(int64_t(p.x) + from, int64_t(p.y) + row, to - from + 1, 1, color);
        }
    }

    // Draws `image` scaled to `at` (page coordinates), or tiled over the clip when `tile`.
    void DrawImage(const Image* image, const litehtml::position& at, bool tile) {
        if (!image || !pixels_ || at.width <= 0 || at.height <= 0) return;
        const RECT clip = ClipRect();
        const int64_t left = int64_t(at.x) - shiftX_, top = int64_t(at.y) - shiftY_;
        // When tiling, every pixel of the clip is drawn; otherwise only the part of the target
        // rectangle inside the clip.
        const RECT r = tile ? clip : Intersect(CanvasRect(at.x, at.y, at.width, at.height), clip);
        for (int row = r.top; row < r.bottom; ++row) {
            int64_t sy = row - top;
            // The double modulo keeps the offset in 0 through height - 1 even for rows above the
            // picture's origin, which is what makes tiling repeat upwards and leftwards.
            sy = ((sy % at.height) + at.height) % at.height;
            // Nearest-neighbour sampling: target row sy maps to picture row sy * image height /
            // target height.
            const int iy = int(sy * image->height / at.height);
            uint32_t* line = pixels_ + size_t(row) * canvasW_;
            for (int col = r.left; col < r.right; ++col) {
                int64_t sx = col - left;
                sx = ((sx % at.width) + at.width) % at.width;
                const uint32_t px = image->pixels[size_t(iy) * image->width + size_t(sx * image->width / at.width)];
                // The picture's alpha drives the blend; its alpha byte is not written to the
                // canvas.
                line[col] = Blend(line[col], px & 0xFFFFFF, px >> 24);
            }
        }
    }
    const Image* Resolve(const std::string& src, const std::string& base) { return Resolve(src, base.c_str()); }

    HtmlView& view_;
    litehtml::context context_;
    litehtml::document::ptr document_;
    // Besides pricing imports, facts_.text briefly holds the checked page text between measuring
    // and parsing in Load.
    HtmlPageFacts facts_; // of the page being read, for pricing the sheets it imports
    int sheets_ = 0;
    std::map<std::string, std::string> references_; // base and address to file
    std::map<std::string, Image> images_;           // by file
    int64_t picturePixels_ = 0;
    std::string base_;
    HDC measure_ = nullptr;
    int dpi_ = 96;
    int width_ = 0;
    // -1 never equals a real width, so it marks that no layout has been made for the current page.
    int laidOutWidth_ = -1;
    // The canvas of the paint in progress.
    HDC canvasDc_ = nullptr;
    uint32_t* pixels_ = nullptr;
    int canvasW_ = 0, canvasH_ = 0, shiftX_ = 0, shiftY_ = 0;
    std::vector<RECT> clips_;
};

// The container refers back to this view for its background, picture fitting and callbacks, so it
// is created here with the view and destroyed with it.
HtmlView::HtmlView() : container_(std::make_unique<Container>(*this)) {}
HtmlView::~HtmlView() = default;

bool HtmlView::Load(const std::string& utf8, const std::string& baseUrl) {
    return container_->Load(utf8, baseUrl);
}
void HtmlView::Clear() {
    container_->Clear();
}
bool HtmlView::HasPage() const {
    return container_->HasPage();
}
int HtmlView::Layout(int width) {
    return container_->Layout(width);
}
int HtmlView::Height() const {
    return container_->Height();
}
void HtmlView::Draw(HDC dc, int x, int y, const RECT& clip) {
    container_->Draw(dc, x, y, clip);
}
void HtmlView::PointerDown(int x, int y) {
    container_->Pointer(true, x, y);
}
void HtmlView::PointerUp(int x, int y) {
    container_->Pointer(false, x, y);
}

} // namespace platform
