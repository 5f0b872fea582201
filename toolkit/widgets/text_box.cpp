/*
 * Measures and paints plain and rich text boxes with GDI on a canvas's pixel buffer. Fonts come
 * from the computed text style group and are kept in a process-wide cache keyed by face, height,
 * bold, italic, underline, angle and quality, while measuring goes through one shared 1x1 memory
 * DC. Plain painting measures the value inside the content box, places it by alignment, then runs
 * an optional shadow pass and a main pass into a temporary DIB section. That section either
 * mirrors the target's pixels, which are copied in and back out, or, on 32-bit canvases that keep
 * alpha, records black-on-white coverage that is blended into the target. Rich text is laid out by
 * oxRichText, placed line by line by PlaceRichItems, drawn run by run with each run's own cached
 * font, and followed by its embedded boxes. Value, attribute and style changes reach layout
 * through SetValue, UpdateRichDocument and RequestLayout, and RequestLayout is ignored while a
 * rich layout is running.
 */
#include "toolkit/widgets/text_box.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "graphics/paint/canvas.h"
#include "graphics/pixels/dib_bitmap.h"
#include "graphics/pixels/pixel_buffer.h"
#include "platform/crt/wide.h"
#include "platform/win/sys_color.h"
#include "platform/win/text_draw.h"
#include "toolkit/base/atoms.h"
#include "toolkit/core/box_factory.h"
#include "toolkit/core/box_flags.h"
#include "toolkit/core/box_scene.h"
#include "toolkit/core/placement_record.h"
#include "toolkit/paint/box_painter.h"
#include "toolkit/style/attribute_value.h"
#include "toolkit/style/box_style.h"
#include "toolkit/style/color.h"
#include "toolkit/style/style_group.h"
#include "toolkit/style/style_tables.h"
#include "toolkit/style/ui_scale.h"
#include "toolkit/widgets/input_box.h"
#include "toolkit/widgets/rich_text.h"
#include "toolkit/widgets/text_crop_internal.h"
#include "toolkit/widgets/text_style_internal.h"
#include "toolkit/widgets/vector_text_box.h"

namespace {

// The DrawTextW flags MeasureText passes for every measure; the rectangle it starts at (0, 0, 0,
// 0) is read back afterwards as the size.
constexpr UINT kMeasureSingleLine = 0xD20;

// The start of a line is its right edge in right-to-left reading: an alignment left at the start
// (none, or `start`) goes right there.
int ResolveStartAlignment(int align, bool rightToLeft) {
    // Only an absent (negative) or `start` alignment changes: with rightToLeft true, -1 becomes
    // kKeywordRight, while kKeywordCenter stays as it is; with rightToLeft false every value
    // passes through.
    return rightToLeft && (align < 0 || align == kKeywordStart) ? kKeywordRight : align;
}

// Fonts by face, height, bold, italic, underline, angle and quality, kept until the cache is
// cleared.
using FontKey = std::tuple<std::u16string, int, bool, bool, bool, int, int>;
// A function-local static, so the map is built on first use; entries are added only by CachedFont
// and removed only by ClearFontCache, which also deletes each HFONT.
std::map<FontKey, HFONT>& FontCache() {
    static std::map<FontKey, HFONT> cache;
    return cache;
}

// What the text group of a computed style says about the font.
struct FontLook {
    // Empty when the style has no family or the family has no text.
    std::u16string face;
    // In screen pixels, already scaled by ReadFont or ScaledFontHeight.
    int height = 0;
    bool bold = false, italic = false, underline = false;
    int angle = 0; // tenths of a degree
};

// A font size of a style in pixels of the screen.
int ScaledFontHeight(int32_t size) {
    // The style size times the UI scale, clamped by oxClampLength: for example, size 12 at scale
    // 1.5 gives 18.
    return oxClampLength(int64_t(double(size) * GetUiScale()));
}

// Turns the font members of a text style group into a FontLook; absent members keep FontLook's
// defaults.
FontLook ReadFont(const oxStyleGroup* text) {
    FontLook f;
    if (const oxStyleValue* v = Member(text, kStyle_fontFamily); v && v->GetText()) f.face = v->GetText();
    // A kStyleScaled size is taken as pixels already; any other size goes through
    // ScaledFontHeight, so it is not scaled twice.
    if (const oxStyleValue* v = Member(text, kStyle_fontSize))
        f.height = v->GetType() == kStyleScaled ? oxClampLength(v->GetInt()) : ScaledFontHeight(v->GetInt());
    f.bold = StyleBool(text, kStyle_fontBold);
    f.italic = StyleBool(text, kStyle_fontItalics);
    f.underline = StyleBool(text, kStyle_fontUnderline);
    const int orientation = Keyword(text, kStyle_textOrientation);
    // Orientation becomes a GDI escapement in tenths of a degree: down 2700, left 1800, up 900,
    // and 0 for any other keyword or none.
    f.angle = orientation == kKeywordDown   ? 2700
              : orientation == kKeywordLeft ? 1800
              : orientation == kKeywordUp   ? 900
                                            : 0;
    return f;
}

// Returns the cached font for this look and quality, or creates one and caches it; a failed
// CreateFontIndirectW returns null and is not cached, so the next call with the same key tries
// again.
HFONT CachedFont(const FontLook& f, BYTE quality) {
    const FontKey key{f.face, f.height, f.bold, f.italic, f.underline, f.angle, quality};
    auto& cache = FontCache();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    LOGFONTW lf{};
    // A negative lfHeight asks GDI for a character height rather than a cell height, so `height`
    // is the glyph size in pixels.
    lf.lfHeight = -f.height;
    // Both escapement and orientation take the angle, so the baseline and each glyph turn
    // together.
    lf.lfEscapement = lf.lfOrientation = f.angle;
    lf.lfWeight = f.bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = f.italic;
    lf.lfUnderline = f.underline;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = quality;
    // copy does not write a terminator, but lf was zero-initialised and at most LF_FACESIZE - 1
    // characters are copied, so the name stays terminated.
    f.face.copy(lf.lfFaceName, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&lf);
    if (font) cache[key] = font;
    return font;
}

// Everything painting reads from the computed style, once per paint.
struct TextLook {
    // Read by PaintContent once per paint, so a paint never looks the style up twice.
    FontLook font;
    // -1 until set from the style; Vertical() is true only for up and down.
    int orientation = -1;
    // 0 stands for "not set"; PaintContent then falls back to the system window-text colour.
    uint32_t color = 0;
    bool hasShadow = false;
    uint32_t shadow = 0;
    int shadowX = 0, shadowY = 0;
    // -1 when no alignment keyword was given; hAlign then goes through ResolveStartAlignment.
    int hAlign = -1, vAlign = -1;
    // Set when the layout group's crop keyword is `right`; adds an end ellipsis to the draw flags.
    bool cropRight = false;
    bool Vertical() const { return orientation == kKeywordUp || orientation == kKeywordDown; }
};

// Drops the alpha byte: an ARGB value keeps red in bits 16-23, green in 8-15 and blue in 0-7,
// which RGB() reorders for GDI.
COLORREF ToColorRef(uint32_t argb) {
    return RGB(BYTE(argb >> 16), BYTE(argb >> 8), BYTE(argb));
}

// Collapses a negative width or height to zero at the left or top edge, so Empty reports true and
// row and column loops over the result run zero times.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// True for zero or negative extents.
bool Empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// A memory DC drawing into a fresh top-down section in the depth and 16-bit layout of a pixel
// buffer (32 bits without one), released on every path.
class TextDC {
public:
    // The section matches the target's bit depth so CopyPixels can copy rows byte for byte; with
    // no buffer it is 32 bits, which the coverage path and the measuring DC both use.
    TextDC(const oxPixelBuffer* like, int width, int height, HFONT font) {
        struct {
            BITMAPINFOHEADER header{};
            DWORD masks[3] = {};
        } info;
        info.header.biSize = sizeof info.header;
        info.header.biWidth = width;
        // A negative height gives a top-down section, so Row(0) is the top row, as in the target
        // buffer.
        info.header.biHeight = -height;
        info.header.biPlanes = 1;
        info.header.biBitCount = WORD(like ? like->bpp : 32);
        // 16-bit sections need BI_BITFIELDS with red, green and blue masks matching the buffer's
        // layout; any layout not listed gets the default masks.
        if (like && like->bpp == 16) {
            info.header.biCompression = BI_BITFIELDS;
            switch (like->layout) {
            case kLayoutRgb565:
                info.masks[0] = 0xF800, info.masks[1] = 0x07E0, info.masks[2] = 0x001F;
                break;
            case kLayoutRgb655:
                info.masks[0] = 0xFC00, info.masks[1] = 0x03E0, info.masks[2] = 0x001F;
                break;
            case kLayoutRgb556:
                info.masks[0] = 0xF800, info.masks[1] = 0x07C0, info.masks[2] = 0x003F;
                break;
            default:
                info.masks[0] = 0x7C00, info.masks[1] = 0x03E0, info.masks[2] = 0x001F;
                break;
            }
        }
        // Created without a reference DC; on failure dc_ stays null, dc() returns null, and every
        // caller checks that before drawing.
        section_ = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits_, nullptr, 0);
        dc_ = section_ ? CreateCompatibleDC(nullptr) : nullptr;
        if (!dc_) return;
        // Rows are padded to a multiple of 4 bytes: width 3 at 16 bits is (48 + 31) / 32 = 2
        // DWORDs, so 8 bytes.
        stride_ = ((width * info.header.biBitCount + 31) / 32) * 4;
        // The previous bitmap and font are kept so the destructor can select them back before
        // deleting the DC.
        oldBitmap_ = SelectObject(dc_, section_);
        oldFont_ = SelectObject(dc_, font);
        // A transparent background makes DrawTextW touch only glyph pixels, leaving the copied-in
        // canvas or the white coverage ground around them.
        SetBkMode(dc_, TRANSPARENT);
    }
    // The originals go back in first so the section is no longer selected when DeleteDC and
    // DeleteObject run; GDI does not delete a bitmap that is still selected into a DC.
    ~TextDC() {
        if (dc_) {
            SelectObject(dc_, oldFont_);
            SelectObject(dc_, oldBitmap_);
            DeleteDC(dc_);
        }
        if (section_) DeleteObject(section_);
    }
    TextDC(const TextDC&) = delete;
    TextDC& operator=(const TextDC&) = delete;
    HDC dc() const { return dc_; }
    // The offset is computed in size_t so large sections cannot overflow int.
    uint8_t* Row(int y) const { return static_cast<uint8_t*>(bits_) + size_t(y) * size_t(stride_); }

private:
    // Owns the DIB; bits_ points into it and is valid only while it lives.
    HBITMAP section_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr, oldFont_ = nullptr;
    void* bits_ = nullptr;
    int stride_ = 0;
};

// Copies `area` (target pixels) between the target and a section whose (0, 0) is `at`.
void CopyPixels(const oxPixelBuffer& target, const TextDC& t, POINT at, const RECT& area, bool toTarget) {
    // Bytes per pixel come from the target; the section has the same depth whenever it was built
    // from this buffer.
    const int bytes = target.bpp / 8;
    const size_t n = size_t(area.right - area.left) * size_t(bytes);
    for (int y = area.top; y < area.bottom; ++y) {
        uint8_t* canvasRow = target.GetRow8(y) + area.left * bytes;
        // Converts a target row and column to section coordinates by subtracting the section's
        // origin on the target.
        uint8_t* sectionRow = t.Row(y - at.y) + (area.left - at.x) * bytes;
        if (toTarget)
            std::memcpy(canvasRow, sectionRow, n);
        else
            std::memcpy(sectionRow, canvasRow, n);
    }
}

// Blends black-on-white coverage drawn in `t` (whose (0, 0) is `at`) into `dirty` of a 32-bit
// target: the red byte 255 keeps the canvas pixel, 0 writes the colour premultiplied by its alpha,
// between them each channel moves toward the colour.
void BlendCoverage(const oxPixelBuffer& target, const TextDC& t, POINT at, const RECT& dirty, uint32_t color) {
    const uint32_t a = color >> 24;
    // Premultiplies the colour: alpha 128 with red 255 gives red 255 * 128 / 255 = 128.
    const uint32_t premul = (a << 24) | ((((color >> 16) & 0xFF) * a / 255) << 16) |
                            ((((color >> 8) & 0xFF) * a / 255) << 8) | ((color & 0xFF) * a / 255);
    for (int py = dirty.top; py < dirty.bottom; ++py) {
        uint8_t* row = target.GetRow8(py);
        const uint8_t* cov = t.Row(py - at.y);
        for (int px = dirty.left; px < dirty.right; ++px) {
            // Byte 2 of a little-endian 32-bit pixel is red; black text on white makes red the
            // coverage, and every channel holds the same value there.
            const uint32_t c = cov[(px - at.x) * 4 + 2];
            // Untouched white leaves the canvas pixel as it was.
            if (c == 255) continue;
            uint32_t pixel;
            std::memcpy(&pixel, row + px * 4, 4);
            // Full coverage writes the premultiplied colour outright.
            if (c == 0) {
                pixel = premul;
            } else {
                // Partial coverage moves each of the four bytes toward the colour by (255 - c) /
                // 256: from 0 to 200 with c = 128 gives 0 + 200 * 127 / 256 = 99.
                uint32_t out = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    const int from = int((pixel >> shift) & 0xFF), to = int((premul >> shift) & 0xFF);
                    out |= uint32_t(from + (to - from) * int(255 - c) / 256) << shift;
                }
                pixel = out;
            }
            std::memcpy(row + px * 4, &pixel, 4);
        }
    }
}

// A span along the text (from `along` for `length`) and across it (from `a0` to `a1`, from the
// line's top) of text placed at (x, y) with extent (w, h), turned to the content box.
RECT TurnSpan(int orientation, int x, int y, int w, int h, int along, int length, int a0, int a1) {
    // Up reads from bottom to top, so along is measured up from the bottom edge.
    if (orientation == kKeywordUp) return RECT{x + a0, y + h - along - length, x + a1, y + h - along};
    if (orientation == kKeywordDown) return RECT{x + w - a1, y + along, x + w - a0, y + along + length};
    if (orientation == kKeywordLeft) return RECT{x + w - along - length, y + h - a1, x + w - along, y + h - a0};
    // Unturned text: along is x and across is y, so the same inputs give {10, 0, 40, 20}.
    return RECT{x + along, y + a0, x + along + length, y + a1};
}

// Fills a content-box rectangle through the canvas (its matrix, clip and colour transform).
void FillSpan(oxCanvas* canvas, const RECT& r, POINT content, uint32_t argb) {
    if (Empty(r)) return;
    // The colour transform may change alpha as well as colour, so alpha is split off afterwards.
    const uint32_t c = canvas->ApplyColorTransform(argb);
    // The canvas's own alpha is saved and set back after the fill, so the fill's alpha does not
    // linger for later drawing.
    const int32_t alpha = canvas->Alpha();
    canvas->SetAlpha(int32_t(c >> 24));
    canvas->SetColor(c & 0xFFFFFF);
    canvas->Rect(float(content.x + r.left), float(content.y + r.top), float(content.x + r.right),
                 float(content.y + r.bottom), 0);
    canvas->SetAlpha(alpha);
}

// One drawing of `count` units of text (-1: all) into `r` of the content box whose top-left is `at`
// on the target, changing only the target pixels within `clip`.
void DrawPass(oxCanvas* canvas, const TextDC& t, POINT at, const RECT& clip, const WCHAR* text, int count,
              const RECT& r, UINT flags, uint32_t argb, bool hasAlpha) {
    const oxPixelBuffer& target = canvas->Target();
    // The colour transform is applied here, because GDI knows nothing of the canvas's colour
    // transform.
    const uint32_t passColor = canvas->ApplyColorTransform(argb);
    // The part of the canvas this pass may change, in target pixels.
    const RECT dirty = Intersect(RECT{r.left + at.x, r.top + at.y, r.right + at.x, r.bottom + at.y}, clip);
    if (Empty(dirty)) return;
    // DrawTextW takes a non-const rectangle, so a copy is passed and `r` itself is left alone.
    RECT drawn = r;
    // Opaque path: the target's pixels are copied into the section so GDI's anti-aliasing blends
    // against the real background, then the result is copied back.
    if (!hasAlpha) {
        CopyPixels(target, t, at, dirty, false);
        SetTextColor(t.dc(), ToColorRef(passColor));
        DrawTextW(t.dc(), text, count, &drawn, flags | DT_NOCLIP | DT_NOPREFIX);
        CopyPixels(target, t, at, dirty, true);
        return;
    }
    // Black on white gives the coverage: the red byte 255 keeps the canvas, 0 is the colour. The
    // white is opaque, as on an opaque canvas, since glyphs blend by the pixels' alpha too.
    for (int py = dirty.top; py < dirty.bottom; ++py)
        std::memset(t.Row(py - at.y) + (dirty.left - at.x) * 4, 0xFF, size_t(dirty.right - dirty.left) * 4);
    // Coverage is drawn in black on the white just laid down; the real colour is applied only by
    // BlendCoverage.
    SetTextColor(t.dc(), RGB(0, 0, 0));
    DrawTextW(t.dc(), text, count, &drawn, flags | DT_NOCLIP | DT_NOPREFIX);
    // Blending uses the transformed colour, alpha included, which the opaque path cannot carry.
    BlendCoverage(target, t, at, dirty, passColor);
}

// GDI drawing leaves the alpha byte meaningless: a canvas whose bitmap keeps alpha gets the
// text's area opaque again.
void MakeOpaque(oxCanvas* canvas, const RECT& area) {
    const oxPixelBuffer& target = canvas->Target();
    const oxDibBitmap* bitmap = canvas->OwnedBitmap();
    // 16-bit targets have no alpha byte to restore.
    if (target.bpp != 32 || !bitmap || !bitmap->premultiplied) return;
    for (int py = area.top; py < area.bottom; ++py)
        for (int px = area.left; px < area.right; ++px)
            target.GetRow8(py)[px * 4 + 3] = 0xFF;
}

// Where a text box's content lands on a canvas's target: GDI text is not turned or scaled, so the
// box is placed by the translation of the matrix alone.
struct PaintArea {
    // Copied from GetContentRect, in box coordinates.
    oxRect box;   // the content rectangle in the box
    RECT content; // in target pixels
    RECT clip;    // the part of it that may change
};

// False when the canvas has no target of 16 or 32 bits.
bool TargetArea(oxCanvas* canvas, const oxRect& box, PaintArea* out) {
    if (!canvas || !canvas->HasTarget()) return false;
    const oxPixelBuffer& target = canvas->Target();
    if (target.bpp != 32 && target.bpp != 16) return false;
    const POINT origin = canvas->GetOrigin();
    out->box = box;
    out->content =
        RECT{origin.x + box.x, origin.y + box.y, origin.x + box.x + box.width, origin.y + box.y + box.height};
    // The clip may come out empty; callers check it before drawing.
    out->clip = Intersect(Intersect(canvas->ClipBounds(), out->content), RECT{0, 0, target.width, target.height});
    return true;
}

// Factory for the box factory; nothrow new returns null when allocation fails instead of throwing.
oxBox* MakeTextBox(oxAtom tag) {
    return new (std::nothrow) oxTextBox(tag);
}

oxBox* MakeInputBox(oxAtom tag) {
    return new (std::nothrow) oxInputBox(tag);
}

} // namespace

// Two tags make oxTextBox, two make oxInputBox, and the vector text kind registers itself.
void oxRegisterTextBoxKinds() {
    oxBoxFactory::RegisterKind(kAtomText, &MakeTextBox);
    oxBoxFactory::RegisterKind(kAtomSimpleText, &MakeTextBox);
    oxBoxFactory::RegisterKind(kAtomInput, &MakeInputBox);
    oxBoxFactory::RegisterKind(kAtomNativeText, &MakeInputBox);
    oxRegisterVectorTextBoxKind();
}

oxTextBox::oxTextBox(oxAtom tag) : oxTextBoxBase(tag) {
    SetEngaged(false, false);
}

oxTextBox::~oxTextBox() = default;

bool oxTextBox::AttributeIsTrue(oxAtom attribute) {
    return ParseBool(oxBox::GetAttribute(attribute));
}

// Returns 0 for the value attribute without passing it on to oxBox; every other attribute goes
// through oxBox::SetAttribute.
int32_t oxTextBox::SetAttribute(oxAtom attribute, const WCHAR* value, bool notify, bool forced) {
    // SetValue stores and announces `value` itself: storing it again would announce one change twice.
    if (attribute == kAtomValue) {
        SetValue(value);
        return 0;
    }
    // An HTML value also becomes the box's value, and is still stored under its own attribute
    // below.
    if (attribute == kAtomHtmlValue) SetValue(value);
    const int32_t result = oxBox::SetAttribute(attribute, value, notify, forced);
    // Plaintext is read back after it has been stored, so the rich document is built or dropped to
    // match the new setting.
    if (attribute == kAtomPlaintext) UpdateRichDocument();
    return result;
}

// A null text removes the value; only a non-null text refreshes the rich document.
void oxTextBox::SetValue(const WCHAR* text) {
    StoreValue(text);
    if (text) UpdateRichDocument();
}

// Null removes the value and announces the change itself, asking for repaint and layout.
void oxTextBoxBase::StoreValue(const WCHAR* text) {
    if (!text) {
        RemoveAttribute(kAtomValue);
        NotifyAttributeChange(kAtomValue, true);
        RequestRepaint();
        RequestLayout();
        return;
    }
    // Bounds and layout are refreshed only when StoreAttribute returns true.
    if (StoreAttribute(kAtomValue, text, true)) {
        UpdateFrameBounds(false);
        RequestLayout();
    }
}

// With plaintext set, the rich document is dropped, so every check on richDocument_ falls back to
// the plain paths for painting, measuring and hit testing.
void oxTextBox::UpdateRichDocument() {
    if (AttributeIsTrue(kAtomPlaintext)) {
        richDocument_.reset();
        return;
    }
    // Created on first use and then reused; each call feeds it the current value again.
    if (!richDocument_) richDocument_ = std::make_unique<oxRichText>(this);
    richDocument_->SetSource(GetValue());
    // False when the box has no scene.
    richDocument_->SetRightToLeftEnabled(GetScene() && GetScene()->GetRtlFormatting());
}

// A plaintext box drops its rich document before base ordering runs.
void oxTextBox::ApplyRtlOrder() {
    if (AttributeIsTrue(kAtomPlaintext)) richDocument_.reset();
    oxBox::ApplyRtlOrder();
}

// Mode 1 is an animation step: the layout and repaint requests below are skipped, but the value
// still reaches oxBox.
void oxTextBox::SetStyleValue(int propertyId, const oxStyleValue& value, int mode) {
    // Turned text is never rich.
    if (propertyId == kStyle_textOrientation && value.GetType() == kStyleKeyword && value.GetValue() != kKeywordFixed) {
        oxBox::SetAttribute(kAtomPlaintext, u"true", true, false);
        richDocument_.reset();
    }
    // An animation step changes no layout.
    if (mode != 1) {
        // Font members change the text's size, so they ask for layout.
        switch (propertyId) {
        case kStyle_fontFamily:
        case kStyle_fontSize:
        case kStyle_fontItalics:
        case kStyle_fontBold:
        case kStyle_fontUnderline:
            RequestLayout();
            break;
        case kStyle_textColor:
            if (richDocument_) RequestLayout();
            RequestRepaint();
            break;
        default:
            break;
        }
    }
    oxBox::SetStyleValue(propertyId, value, mode);
}

// The stroke changes only when the focused flag really flips, and only for a box placed inline by
// PlaceRichItems.
void oxTextBox::SetFocused(bool value, bool keepFrameFocus, bool quiet) {
    // A link laid out inside another text box's rich text shows its focus as a stroke.
    if (placedInline_ && ((GetStateFlags() & kStateFocused) != 0) != value)
        SetStylePropertyText(kStyle_stroke, value ? u"#336a6a6a" : u"none", 0);
    // Base focus handling runs after the stroke is set, in both directions.
    oxBox::SetFocused(value, keepFrameFocus, quiet);
}

// A null or unknown smoothing value gives DEFAULT_QUALITY.
BYTE oxTextBox::TextQuality(const WCHAR* smoothing, bool richRun) {
    const oxAtom atom = smoothing ? oxAtoms::Find(smoothing) : 0;
    if (atom == kAtomNone) return NONANTIALIASED_QUALITY;
    if (atom == kAtomAntiAlias) return ANTIALIASED_QUALITY;
    // Rich runs get the ClearType compatible quality instead of plain ClearType.
    if (atom == kAtomClearType) return richRun ? CLEARTYPE_COMPAT_QUALITY : CLEARTYPE_QUALITY;
    return DEFAULT_QUALITY;
}

// Null when the box has no style or font creation fails; the quality comes from the box's
// text-smoothing attribute.
HFONT oxTextBox::GetFont() {
    oxBoxStyle* style = GetStyle();
    if (!style) return nullptr;
    return CachedFont(ReadFont(style->GetTextGroup()), TextQuality(oxBox::GetAttribute(kAtomTextSmoothing), false));
}

// Unlike ReadFont, `size` always goes through the UI scale, so callers pass unscaled style sizes
// such as oxRichStyle::size.
HFONT oxTextBox::GetCachedFont(const WCHAR* face, int size, bool bold, bool italic, bool underline, int angle,
                               BYTE quality) {
    FontLook f;
    if (face) f.face = face;
    f.height = ScaledFontHeight(size);
    f.bold = bold;
    f.italic = italic;
    f.underline = underline;
    f.angle = angle;
    return CachedFont(f, quality);
}

// Every cached HFONT is deleted, so any handle obtained from GetFont or GetCachedFont is invalid
// afterwards.
void oxTextBox::ClearFontCache() {
    // The measuring context lets go of the font it holds before the fonts go.
    if (HDC dc = MeasuringDC(nullptr)) SelectObject(dc, GetStockObject(SYSTEM_FONT));
    // Safe to delete once the measuring DC holds the stock font; a font still selected into a DC
    // is not freed by GDI.
    for (auto& [key, font] : FontCache())
        DeleteObject(font);
    FontCache().clear();
}

// One 32-bit 1x1 section built on first call; a font passed in stays selected until a later call
// selects another, and null keeps whatever is selected.
HDC oxTextBox::MeasuringDC(HFONT font) {
    // One context serves every measure: making one per measure would cost more than the measure.
    static TextDC measuring(nullptr, 1, 1, static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    // Null when the static section or DC could not be made; callers then measure as zero.
    if (!measuring.dc()) return nullptr;
    if (font) SelectObject(measuring.dc(), font);
    return measuring.dc();
}

// Returns {0, 0} for null text, null font or no measuring DC; a negative count measures up to the
// terminator.
SIZE oxTextBox::MeasureText(const WCHAR* text, int count, HFONT font) {
    if (!text || !font) return SIZE{0, 0};
    const int n = count < 0 ? int(wcslen(text)) : count;
    HDC dc = MeasuringDC(font);
    if (!dc) return SIZE{0, 0};
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, text, n, &r, kMeasureSingleLine);
    SIZE size{r.right - r.left, r.bottom - r.top};
    // An italic last character leans past its advance.
    ABC abc{};
    // A negative C width means the last glyph reaches past its advance; subtracting it widens the
    // size, so width 40 with abcC -3 becomes 43.
    if (n >= 1 && GetCharABCWidthsW(dc, text[n - 1], text[n - 1], &abc) && abc.abcC < 0) size.cx -= abc.abcC;
    return size;
}

// Measures with the style's font at default quality.
SIZE oxTextBox::MeasureText(const WCHAR* text, int count, oxStyleGroup* textGroup) {
    if (!textGroup) return SIZE{0, 0};
    return MeasureText(text, count, CachedFont(ReadFont(textGroup), DEFAULT_QUALITY));
}

// Returns 0 when the box has no logical parent; otherwise the parent's inner width less this box's
// offset, margins and padding, capped by a positive max-width.
int32_t oxTextBoxBase::AvailableWidth() {
    oxBox* parent = GetLogicalParent();
    if (!parent) return 0;
    // These oxRects hold left, top, right and bottom edges, so x and width are the left and right
    // amounts.
    const oxRect margins = GetMargins(), padding = GetPadding(); // {left, top, right, bottom}
    // The offset from the parent's edge is clamped at 0 so a box placed before that edge does not
    // gain width.
    const int32_t left = std::max(0, GetPacked(0).x - parent->GetPacked(2).x);
    // Example: parent width 200, offset 10, margins 4 + 4, padding 2 + 2 gives 178.
    int32_t width = parent->GetPacked(3).x - left - margins.x - margins.width - padding.x - padding.width;
    oxBoxStyle* style = GetStyle();
    const oxStyleValue* max = style ? Member(style->GetMetricsGroup(), kStyle_maxWidth) : nullptr;
    // A positive, non-keyword max-width replaces the width when it is smaller or when the width
    // came out zero or negative: 150 against 178 gives 150.
    if (max && max->GetType() != kStyleKeyword && max->GetInt() > 0 && (max->GetInt() < width || width <= 0))
        width = max->GetInt();
    return width;
}

// With `within`, the value is wrapped inside the laid-out content size; without it, the natural
// size is measured and, for wrapping boxes of automatic height, measured again at AvailableWidth
// when it is wider.
SIZE oxTextBox::MeasureValue(bool within) {
    oxBoxStyle* style = GetStyle();
    if (!style) return SIZE{0, 0};
    const WCHAR* value = GetValue();
    // An empty value is measured as one space so the box keeps the height of a line.
    if (!value || !*value) value = u" ";
    const oxStyleGroup* layout = style->GetLayoutGroup();
    const bool charWrap = AttributeIsTrue(kAtomCharacterWrap);
    const bool wordBreak = AttributeIsTrue(kAtomWordwrap) || charWrap;
    const bool cropRight = Keyword(layout, kStyle_crop) == kKeywordRight;
    // A 1x1 section is enough, because DrawTextW here only measures into `r`.
    TextDC t(nullptr, 1, 1, GetFont());
    if (!t.dc()) return SIZE{0, 0};
    RECT r{0, 0, 0, 0};
    if (within) {
        const oxPoint content = GetPacked(3);
        r = RECT{0, 0, content.x, content.y};
        // The flag set is chosen by wrap mode: word or character wrap, multiline, or single line.
        const UINT lines = wordBreak ? 0x410 : AttributeIsTrue(kAtomMultiline) ? 0x400 : 0x420;
        DrawTextW(t.dc(), value, -1, &r, 0x400 | lines | (charWrap ? 0x2010 : 0) | DT_NOPREFIX);
    } else {
        DrawTextW(t.dc(), value, -1, &r, 0xC20);
        const oxStyleValue* height = Member(style->GetMetricsGroup(), kStyle_height);
        const bool autoHeight = !height || (height->GetType() == kStyleKeyword ? height->GetValue() == kKeywordAuto
                                                                               : height->GetInt() == 0);
        // Only wrapping boxes whose height is automatic take the narrower width; a fixed height
        // keeps the natural size.
        if (wordBreak && autoHeight) {
            const int32_t width = AvailableWidth();
            // The second measure runs only when the text is wider than the width available: a
            // 300-wide value with 178 available is measured again at 178.
            if (width > 0 && r.right - r.left > width) {
                r = RECT{0, 0, width, 0};
                DrawTextW(t.dc(), value, -1, &r,
                          (charWrap ? 0x2410 : 0x410) | (cropRight ? DT_END_ELLIPSIS : 0) | DT_NOPREFIX);
            }
        }
    }
    SIZE size{r.right - r.left, r.bottom - r.top};
    const int orientation = Keyword(style->GetTextGroup(), kStyle_textOrientation);
    // Turned text has its width and height swapped so the size is in the box's axes.
    if (orientation == kKeywordUp || orientation == kKeywordDown) std::swap(size.cx, size.cy);
    return size;
}

// True when no height is set, the height is the auto keyword, or a number of 0.
bool oxTextBoxBase::HasAutoHeight() {
    oxBoxStyle* style = GetStyle();
    const oxStyleValue* height = style ? Member(style->GetMetricsGroup(), kStyle_height) : nullptr;
    return !height || (height->GetType() == kStyleKeyword ? height->GetValue() == kKeywordAuto : height->GetInt() == 0);
}

// Only font members are filled in; with no style the default oxRichStyle is returned.
oxRichStyle oxTextBox::RichBaseStyle() {
    oxRichStyle base;
    oxBoxStyle* style = GetStyle();
    if (!style) return base;
    const FontLook f = ReadFont(style->GetTextGroup());
    // The face is cut to 31 characters.
    base.face = f.face.substr(0, 31);
    // The size as the style gives it: runs and link boxes scale it as the box's own text does.
    const oxStyleValue* size = Member(style->GetTextGroup(), kStyle_fontSize);
    // The raw style value is passed, with no UI scale applied here.
    base.size = size ? size->GetValue() : 0;
    base.bold = f.bold;
    base.italic = f.italic;
    base.underline = f.underline;
    return base;
}

// Does nothing without a rich document; callers pass -1 when no wrap width applies.
void oxTextBox::LayoutRich(int32_t wrapWidth) {
    if (!richDocument_) return;
    richDocument_->SetBaseStyle(RichBaseStyle());
    richDocument_->SetRightToLeftEnabled(GetScene() && GetScene()->GetRtlFormatting());
    // Link boxes are made anew by every layout; their coming and going must not queue another.
    layingOutRich_ = true;
    // layingOutRich_ is true only for this call, and RequestLayout checks it.
    richDocument_->Layout(wrapWidth);
    layingOutRich_ = false;
}

// Ignored while LayoutRich runs, so link boxes made during a rich layout do not queue another
// layout.
void oxTextBox::RequestLayout() {
    if (!layingOutRich_) oxTextBoxBase::RequestLayout();
}

// Rich boxes report the laid-out size of their document; plain boxes report MeasureValue(false).
oxPoint oxTextBox::GetIntrinsicSize() {
    if (richDocument_ && GetStyle()) {
        // An empty rich source takes the size of one space in the box's font.
        if (!richDocument_->HasSource()) {
            const SIZE space = MeasureText(u" ", 1, GetFont());
            return oxPoint{space.cx, space.cy};
        }
        // An unwrapped layout first; wrapping boxes of automatic height are laid out again at
        // AvailableWidth whenever it is positive, even if the text was narrower.
        LayoutRich(-1);
        oxPoint size = richDocument_->GetSize();
        if ((AttributeIsTrue(kAtomWordwrap) || AttributeIsTrue(kAtomCharacterWrap)) && HasAutoHeight()) {
            const int32_t width = AvailableWidth();
            if (width > 0) {
                LayoutRich(width);
                size = richDocument_->GetSize();
            }
        }
        return size;
    }
    const SIZE size = MeasureValue(false);
    return oxPoint{size.cx, size.cy};
}

// Runs before oxBox::Arrange when a flowed change hits a word-wrapping box, so the placement's
// height can follow the wrapped text.
void oxTextBox::Arrange(oxPlacementRecord* placement) {
    if (richDocument_) {
        // Only word wrap counts here, not character wrap or multiline.
        if (placement && TestChangeFlags(kChangeFlowed) && AttributeIsTrue(kAtomWordwrap) && placement->width > 0) {
            LayoutRich(placement->width);
            int32_t f = richDocument_->GetSize().y;
            oxBoxStyle* richStyle = GetStyle();
            const oxStyleValue* height = richStyle ? Member(richStyle->GetMetricsGroup(), kStyle_height) : nullptr;
            // A positive fixed height caps the wrapped height: 120 wrapped against a height of 80
            // gives 80.
            if (height && height->GetType() != kStyleKeyword && height->GetInt() > 0) f = std::min(f, height->GetInt());
            // The placement is changed only when the height really differs.
            if (f != placement->height) placement->SetExtra(true, false, placement->width, f, 0, 0);
        }
        // After base arrangement, the document is laid out at the final content width when it
        // wraps, then its items are placed for painting and hit testing.
        oxBox::Arrange(placement);
        const bool wraps = AttributeIsTrue(kAtomWordwrap) || AttributeIsTrue(kAtomMultiline);
        LayoutRich(wraps && GetPacked(3).x > 0 ? GetPacked(3).x : -1);
        PlaceRichItems();
        return;
    }
    // style stays null unless this is a flowed, word-wrapping arrangement with a placement, which
    // turns the whole block off; Member is reached with a null group in that case.
    oxBoxStyle* style =
        placement && TestChangeFlags(kChangeFlowed) && AttributeIsTrue(kAtomWordwrap) ? GetStyle() : nullptr;
    const oxStyleGroup* metrics = style ? style->GetMetricsGroup() : nullptr;
    const oxStyleValue* height = Member(metrics, kStyle_height);
    const bool autoHeight =
        !height || (height->GetType() == kStyleKeyword ? height->GetValue() == kKeywordAuto : height->GetInt() == 0);
    // Boxes with a fixed height keep their placement height.
    if (style && autoHeight) {
        const WCHAR* value = GetValue();
        if (!value || !*value) value = u" ";
        // Character wrap adds its flag to both measures below.
        const UINT charWrap = AttributeIsTrue(kAtomCharacterWrap) ? 0x2000 : 0;
        TextDC t(nullptr, 1, 1, GetFont());
        if (t.dc()) {
            const oxStyleValue* widthValue = Member(metrics, kStyle_width);
            const int32_t width = widthValue ? widthValue->GetInt() : 0;
            RECT r{0, 0, width, 0};
            // A style width below 1 measures unwrapped; otherwise the text is wrapped at that
            // width.
            DrawTextW(t.dc(), value, -1, &r, width < 1 ? 0x420 : 0x410 | charWrap);
            // Wrapped at the width the layout gives when that is narrower than the text.
            if (placement->width < r.right - r.left) {
                // The layout width is narrower than the text, so the text is measured again
                // wrapped at that width and the placement takes the resulting height.
                r = RECT{0, 0, placement->width, 0};
                DrawTextW(t.dc(), value, -1, &r, 0xC10 | charWrap);
                const int32_t h = r.bottom - r.top;
                if (h != placement->height) placement->SetExtra(true, false, placement->width, h, 0, 0);
            }
        }
    }
    oxBox::Arrange(placement);
}

// Word wrap, multiline or a single line, with character wrap adding edit-control wrapping; with
// none of them set the text is one line.
UINT oxTextBox::DrawFlags() {
    const bool wrap = AttributeIsTrue(kAtomWordwrap), charWrap = AttributeIsTrue(kAtomCharacterWrap);
    const bool multiline = AttributeIsTrue(kAtomMultiline);
    UINT flags = wrap ? DT_WORDBREAK : multiline ? 0 : DT_SINGLELINE;
    if (charWrap) flags |= DT_EDITCONTROL | DT_WORDBREAK;
    const WCHAR* dir = oxBox::GetAttribute(kAtomDir);
    // A dir attribute decides reading order when present; otherwise the scene's direction does,
    // and without a scene the order is left to right.
    const bool rtl = dir ? oxAtoms::Find(dir) == kAtomRtl : GetScene() && GetScene()->IsRightToLeft();
    if (rtl) flags |= DT_RTLREADING;
    return flags;
}

// Rich boxes are painted by PaintRich; plain boxes need a style, a value and a 16 or 32-bit
// target.
void oxTextBox::PaintContent(oxCanvas* canvas) {
    if (richDocument_) {
        PaintRich(canvas);
        return;
    }
    oxBoxStyle* style = GetStyle();
    const WCHAR* value = GetValue();
    PaintArea where;
    if (!style || !value || !TargetArea(canvas, GetContentRect(), &where)) return;
    const oxPixelBuffer& target = canvas->Target();
    const oxRect& box = where.box;
    const RECT& content = where.content;
    const RECT& clip = where.clip;
    const int cw = box.width, ch = box.height;
    // Nothing is drawn when the content box has no area or none of it is visible.
    if (cw <= 0 || ch <= 0 || Empty(clip)) return;

    const oxStyleGroup* text = style->GetTextGroup();
    const oxStyleGroup* layout = style->GetLayoutGroup();
    oxStyleLibrary* library = GetScene() ? GetScene()->GetStyleLibrary() : nullptr;
    // All the style reads for this paint go into `look` before any drawing starts.
    TextLook look;
    look.orientation = Keyword(text, kStyle_textOrientation);
    // Colour members hold 0 until a rule sets them.
    auto colorOf = [&](int id) {
        const oxStyleValue* v = Member(text, id);
        return v ? ResolveColorValue(*v, library) : 0u;
    };
    // ResolveColorValue is given the scene's style library, or null when the box has no scene.
    look.color = colorOf(kStyle_textColor);
    // A colour of 0 falls back to the system window-text colour made opaque.
    if (!look.color) look.color = 0xFF000000u | GetSysColor(COLOR_WINDOWTEXT);
    look.shadow = colorOf(kStyle_textShadowColor);
    // A shadow colour of 0 means no shadow pass.
    look.hasShadow = look.shadow != 0;
    if (look.hasShadow) {
        // Offsets default to 0 when a shadow colour is set without them.
        look.shadowX = Member(text, kStyle_textShadowOffsetX) ? text->Member(kStyle_textShadowOffsetX)->GetInt() : 0;
        look.shadowY = Member(text, kStyle_textShadowOffsetY) ? text->Member(kStyle_textShadowOffsetY)->GetInt() : 0;
    }
    look.vAlign = Keyword(layout, kStyle_vAlign);
    look.cropRight = Keyword(layout, kStyle_crop) == kKeywordRight;

    HFONT font = GetFont();
    const bool wrap = AttributeIsTrue(kAtomWordwrap), multiline = AttributeIsTrue(kAtomMultiline);
    // hAlign is resolved only after the flags, because right-to-left comes from DT_RTLREADING.
    UINT flags = DrawFlags();
    const bool rightToLeft = (flags & DT_RTLREADING) != 0;
    look.hAlign = ResolveStartAlignment(Keyword(layout, kStyle_hAlign), rightToLeft);
    // Right-to-left lines of a block kept to its right keep to that edge each.
    if (rightToLeft && look.hAlign == kKeywordRight && (wrap || multiline || (flags & DT_EDITCONTROL)))
        flags |= DT_RIGHT;
    // Cropping at the right adds an end ellipsis; wrapping or multiline text also gets
    // edit-control behaviour.
    if (look.cropRight) {
        flags |= DT_END_ELLIPSIS;
        if (flags & (DT_WORDBREAK | DT_EDITCONTROL) || multiline) flags |= DT_EDITCONTROL;
    }
    // Coverage is blended only into 32-bit canvases that keep alpha: box layers.
    const bool hasAlpha = target.bpp == 32 && (canvas->flags & 1);
    // The section is the size of the content box, and for the opaque path it also copies the
    // target's depth and 16-bit layout.
    TextDC t(hasAlpha ? nullptr : &target, cw, ch, font);
    if (!t.dc()) return;

    // Measured within the content box; the baseline runs up or down the box for turned text.
    RECT measured{0, 0, cw, ch};
    // DT_CALCRECT measures within the content width without drawing anything.
    DrawTextW(t.dc(), value, -1, &measured, flags | DT_CALCRECT | DT_NOPREFIX);
    int tw = measured.right - measured.left, th = measured.bottom - measured.top;
    // The measure follows the baseline, so for up or down text it is swapped into the box's axes.
    if (look.Vertical()) std::swap(tw, th);
    const bool over = look.Vertical() ? th > ch : tw > cw;
    // Bit 0 of textFlags_ records whether the text overflows the box along its height or width;
    // the other bits are kept.
    textFlags_ = uint8_t((textFlags_ & ~1) | (over ? 1 : 0));
    // Text that fits is drawn without clipping; text that overflows is clipped to its rectangle.
    if (!over) flags |= DT_NOCLIP;

    // Returns the offset of a span within `room` and clamps `size` to `room` when it does not fit.
    // Example: room 100 with size 30 gives 35 centred, 70 at the far edge, 0 otherwise; size 120
    // becomes 100 at offset 0.
    auto place = [](int align, int far, int room, int* size) {
        if (*size >= room) return *size = room, 0;
        return align == kKeywordCenter ? (room - *size) / 2 : align == far ? room - *size : 0;
    };
    // tw and th may be clamped by `place`, and later passes and marks use the clamped sizes.
    const int y = place(look.vAlign, kKeywordBottom, ch, &th);
    const int x = place(look.hAlign, kKeywordRight, cw, &tw);

    // The highlight and the access-key bar go under the text, on one line only.
    UnderMarks marks;
    // Marks are painted first so the text lands on top of them; the across extent is th for
    // horizontal text and tw for turned text.
    if (!wrap && !multiline && ReadUnderMarks(canvas, look.color, &marks))
        PaintUnderMarks(canvas, marks, value, std::char_traits<char16_t>::length(value), font,
                        look.Vertical() ? tw : th, [&](int along, int length, int a0, int a1) {
                            return TurnSpan(look.orientation, x, y, tw, th, along, length, a0, a1);
                        });

    // At most two passes: the shadow first, so the main text is drawn over it.
    struct Pass {
        int dx, dy;
        uint32_t color;
    } passes[2];
    int count = 0;
    if (look.hasShadow) passes[count++] = Pass{look.shadowX, look.shadowY, look.shadow};
    passes[count++] = Pass{0, 0, look.color};

    // The content box's top-left on the target is the section's (0, 0).
    const POINT at{content.left, content.top};
    for (int p = 0; p < count; ++p) {
        // Each pass moves the placed rectangle by its offset; the main pass has none.
        const RECT r{x + passes[p].dx, y + passes[p].dy, x + passes[p].dx + tw, y + passes[p].dy + th};
        DrawPass(canvas, t, at, clip, value, -1, r, flags, passes[p].color, hasAlpha);
    }
    // Alpha is restored over the main pass's rectangle within the clip; the coverage path wrote
    // alpha itself.
    if (!hasAlpha) MakeOpaque(canvas, Intersect(RECT{at.x + x, at.y + y, at.x + x + tw, at.y + y + th}, clip));
}

// Fills `out` from the text style and the canvas; a highlight is recorded only when the style has
// one and the canvas has a non-empty search string. Returns whether a search string or an access
// key is to be marked.
bool oxTextBox::ReadUnderMarks(oxCanvas* canvas, uint32_t color, UnderMarks* out) {
    oxBoxStyle* style = GetStyle();
    const oxStyleGroup* text = style ? style->GetTextGroup() : nullptr;
    if (!text) return false;
    const oxStyleValue* highlight = Member(text, kStyle_textHighlight);
    // The search string is read from the canvas.
    const char16_t* find = canvas->PeekStyleString();
    if (highlight && find && *find) {
        out->highlight = highlight;
        out->find = find;
        out->findLength = std::char_traits<char16_t>::length(find);
    }
    const WCHAR* accel = oxBox::GetAttribute(kAtomAccelChar);
    // Only the first character of the access-key attribute is used.
    out->accel = accel ? accel[0] : 0;
    out->color = color;
    // The bar is a tenth of the font height and at least 1 pixel: height 25 gives 2.
    out->thickness = std::max(1, ReadFont(text).height / 10);
    return out->findLength || out->accel;
}

// Finds matches case-insensitively, without overlap, and measures each one's offset and width with
// `font`; `place` turns (along, length, a0, a1) into content-box rectangles, which are clipped to
// the box.
void oxTextBox::PaintUnderMarks(oxCanvas* canvas, UnderMarks& marks, const WCHAR* text, size_t length, HFONT font,
                                int across, const std::function<RECT(int, int, int, int)>& place) {
    const oxRect box = GetContentRect();
    const POINT local{box.x, box.y};
    const RECT inside{0, 0, box.width, box.height};
    // Example: "abcabc" with "bc" matches at 1 and 4; after a match the scan jumps past it.
    for (size_t at = 0; marks.findLength && at + marks.findLength <= length;) {
        if (_wcsnicmp(text + at, marks.find, marks.findLength) != 0) {
            ++at;
            continue;
        }
        // The offset is the width of everything before the match, so kerning and font widths carry
        // into the position.
        const int along = MeasureText(text, int(at), font).cx;
        const int span = MeasureText(text + at, int(marks.findLength), font).cx;
        // The highlight spans the whole line's height, from 0 to `across`.
        const RECT r = Intersect(place(along, span, 0, across), inside);
        // The scan moves past the match before an empty rectangle can skip it.
        at += marks.findLength;
        if (Empty(r)) continue;
        // A URL highlight is painted as a brush; any other value is resolved to a colour and
        // filled, unless it resolves to 0.
        if (marks.highlight->GetType() == kStyleUrl) {
            // A gradient or picture brush, laid over the span.
            oxBoxFillValuePainter brush(GetScene(), GetStyle());
            brush.PaintBrush(canvas, *marks.highlight,
                             oxCanvasRect{local.x + r.left, local.y + r.top, r.right - r.left, r.bottom - r.top});
        } else if (const uint32_t c =
                       ResolveColorValue(*marks.highlight, GetScene() ? GetScene()->GetStyleLibrary() : nullptr)) {
            FillSpan(canvas, r, local, c);
        }
    }
    // The access key is matched exactly, not case-insensitively.
    if (!marks.accel) return;
    // Only the first occurrence gets the bar.
    for (size_t at = 0; at < length; ++at) {
        if (text[at] != marks.accel) continue;
        const int along = MeasureText(text, int(at), font).cx;
        const SIZE glyph = MeasureText(text + at, 1, font);
        // The bar sits at the bottom of the glyph's cell, from glyph height minus thickness to
        // glyph height.
        FillSpan(canvas, Intersect(place(along, glyph.cx, glyph.cy - marks.thickness, glyph.cy), inside), local,
                 marks.color);
        // `marks` is shared across calls: clearing accel here means a rich document's later runs
        // draw no second bar.
        marks.accel = 0;
        return;
    }
}

// Draws one unwrapped line at (x, y) in content-box coordinates in one pass; a count of 0 or a
// missing canvas, target, font or text draws nothing.
void oxTextBox::DrawTextLine(oxCanvas* canvas, HFONT font, const WCHAR* text, int count, int x, int y, uint32_t argb) {
    if (!canvas || !canvas->HasTarget() || !font || !text || count == 0) return;
    const oxPixelBuffer& target = canvas->Target();
    if (target.bpp != 32 && target.bpp != 16) return;
    const POINT origin = canvas->GetOrigin();
    const oxRect box = GetContentRect();
    const RECT content{origin.x + box.x, origin.y + box.y, origin.x + box.x + box.width, origin.y + box.y + box.height};
    // Clipped the same way TargetArea clips.
    const RECT clip = Intersect(Intersect(canvas->ClipBounds(), content), RECT{0, 0, target.width, target.height});
    if (box.width <= 0 || box.height <= 0 || Empty(clip)) return;
    // The same rule for choosing the coverage path as PaintContent.
    const bool hasAlpha = target.bpp == 32 && (canvas->flags & 1);
    TextDC t(hasAlpha ? nullptr : &target, box.width, box.height, font);
    if (!t.dc()) return;
    // The pass rectangle is the measured line size, with an italic overhang included by
    // MeasureText.
    const SIZE size = MeasureText(text, count, font);
    const RECT r{x, y, x + size.cx, y + size.cy};
    // A negative count reaches DrawTextW as "up to the terminator", matching MeasureText.
    DrawPass(canvas, t, POINT{content.left, content.top}, clip, text, count, r, DT_SINGLELINE, argb, hasAlpha);
    // Alpha is restored only over the line's rectangle within the clip.
    if (!hasAlpha)
        MakeOpaque(canvas, Intersect(RECT{content.left + r.left, content.top + r.top, content.left + r.right,
                                          content.top + r.bottom},
                                     clip));
}

// Coordinates are in the content box; an empty size or a missing canvas draws nothing.
void oxTextBox::FillContentRect(oxCanvas* canvas, int x, int y, int width, int height, uint32_t argb) {
    if (!canvas || width <= 0 || height <= 0) return;
    const oxRect box = GetContentRect();
    FillSpan(canvas, RECT{x, y, x + width, y + height}, POINT{box.x, box.y}, argb);
}

// Returns 0 when no text colour is set; unlike painting, there is no fallback to the system
// colour.
uint32_t oxTextBox::GetTextColor() {
    oxBoxStyle* style = GetStyle();
    const oxStyleValue* v = style ? Member(style->GetTextGroup(), kStyle_textColor) : nullptr;
    oxStyleLibrary* library = GetScene() ? GetScene()->GetStyleLibrary() : nullptr;
    return v ? ResolveColorValue(*v, library) : 0u;
}

// In screen pixels, as ReadFont computes it; 0 without a style.
int oxTextBox::GetFontHeight() {
    oxBoxStyle* style = GetStyle();
    return style ? ReadFont(style->GetTextGroup()).height : 0;
}

// Set by the parent's PlaceRichItems; SetFocused then shows focus as a stroke.
void oxTextBox::SetPlacedInline(const oxRect& rect) {
    placedInline_ = true;
    placedRect_ = rect;
}

// Places the items of every line for painting and hit testing, and moves the embedded boxes along
// with them.
void oxTextBox::PlaceRichItems() {
    oxRichText* doc = richDocument_.get();
    oxBoxStyle* style = GetStyle();
    if (!doc || !style) return;
    const oxRect content = GetContentRect();
    const oxStyleGroup* layout = style->GetLayoutGroup();
    const WCHAR* dir = oxBox::GetAttribute(kAtomDir);
    const bool rtl = dir ? oxAtoms::Find(dir) == kAtomRtl : GetScene() && GetScene()->IsRightToLeft();
    const bool flowing = AttributeIsTrue(kAtomWordwrap) || AttributeIsTrue(kAtomMultiline);
    const WCHAR* justifyText = oxBox::GetAttribute(kAtomJustify);
    const int justify = justifyText ? StyleKeywordIdFromName(justifyText) : -1;
    const int hAlign = Keyword(layout, kStyle_hAlign), vAlign = Keyword(layout, kStyle_vAlign);
    const oxPoint total = doc->GetSize();
    int32_t y = 0;
    // Vertical alignment applies only to non-flowing text shorter than the box; flowing text
    // starts at the top.
    if (!flowing && total.y < content.height)
        y = vAlign == kKeywordCenter   ? (content.height - total.y) / 2
            : vAlign == kKeywordBottom ? content.height - total.y
                                       : 0;
    // Lines stack downward, each line's height added after its items are placed.
    for (int l = 0; l < doc->GetLineCount(); ++l) {
        oxRichLine* line = doc->GetLine(l);
        const int32_t spare = content.width - line->width;
        // Flowing text aligns by the justify attribute, other text by the style's hAlign; both go
        // through ResolveStartAlignment.
        const int align = ResolveStartAlignment(flowing ? justify : hAlign, rtl);
        int32_t x = 0;
        // Spare room is shared only when positive: spare 40 gives 20 centred, 40 right, 0
        // otherwise.
        if (spare > 0) x = align == kKeywordCenter ? spare / 2 : align == kKeywordRight ? spare : 0;
        // Drawn from the paragraph's starting edge: the right end of the line for a right-to-left base.
        int32_t along = 0;
        for (int k = 0;; ++k) {
            // Items are fetched in visual order for a right-to-left base, and in logical order
            // otherwise.
            oxRichItem* item = doc->GetItem(l, k, rtl ? 1 : 0);
            if (!item) break;
            // Right-to-left items are laid from the right end: line width 100 at x 0 puts a
            // 30-wide first item at 70 and a 20-wide second item at 50.
            const int32_t ix = rtl ? x + line->width - along - item->width : x + along;
            // Items sit on the line's bottom, so shorter items are pushed down to the tallest.
            item->placed = oxRect{ix, y + line->height - item->height, item->width, item->height};
            along += item->width;
            // Only items with a box have one to move.
            if (!item->box) continue;
            const oxRect& r = item->placed;
            // The box takes content-box coordinates, so it moves with the text box's content
            // rectangle.
            item->box->SetBoxPosition({content.x + r.x, content.y + r.y});
            item->box->SetBoxSize({r.width, r.height});
            item->box->SetContentSize({r.width, r.height});
            // Only link items that are text boxes are marked as placed inline.
            if (item->kind == oxRichItem::kLink)
                if (auto* link = dynamic_cast<oxTextBox*>(item->box))
                    link->SetPlacedInline(oxRect{content.x + r.x, content.y + r.y, r.width, r.height});
        }
        // The next line starts below the full height of this one.
        y += line->height;
    }
}

// Keeps the flip style in step with the scene's direction, changing it only when the direction
// changes.
void oxTextBoxBase::Paint(oxCanvas* canvas) {
    const bool mirror = GetScene() && GetScene()->IsRightToLeft();
    // mirrored_ also drives ToShownPosition, so hit tests follow the same mirror.
    if (mirror != mirrored_) {
        mirrored_ = mirror;
        // Its own layer, mirrored again as it is put down, undoes the window's mirror.
        if (mirror)
            SetStyle(u"flip", u"x");
        else
            RemoveStyleValue(kStyle_flip);
    }
    oxBox::Paint(canvas);
}

// Maps an x within the box to the x shown after mirroring: with GetPacked(1).x of 100, x 10
// becomes 89; without mirroring the point is returned as it is.
oxPoint oxTextBoxBase::ToShownPosition(const oxPoint& inBox) const {
    if (!mirrored_) return inBox;
    // The subtraction is done in 64 bits before narrowing back.
    return {int32_t(int64_t(GetPacked(1).x) - 1 - inBox.x), inBox.y};
}

// Embedded boxes of a rich document are tested first; otherwise the base hit test decides.
oxBox* oxTextBox::HitTest(const oxPoint& point) {
    if (richDocument_ && GetBoxRect().Contains(point)) {
        const oxPoint at = GetPacked(0);
        const oxRect content = GetContentRect();
        // The point is made box-relative, then mirrored, then content-relative below, as the items
        // were placed.
        const oxPoint inBox = ToShownPosition({point.x - at.x, point.y - at.y});
        if (oxBox* hit = richDocument_->HitTestEmbedded({inBox.x - content.x, inBox.y - content.y})) return hit;
    }
    return oxBox::HitTest(point);
}

// Draws every text run of the rich document, then its embedded boxes, into the content box; runs
// are single lines placed by PlaceRichItems.
void oxTextBox::PaintRich(oxCanvas* canvas) {
    oxBoxStyle* style = GetStyle();
    oxRichText* doc = richDocument_.get();
    PaintArea where;
    if (!style || !doc || !TargetArea(canvas, GetContentRect(), &where)) return;
    const oxPixelBuffer& target = canvas->Target();
    const RECT& content = where.content;
    const RECT& clip = where.clip;
    const int cw = where.box.width, ch = where.box.height;
    // The overflow bit is cleared first and set again below when the document is taller than the
    // box.
    textFlags_ &= ~1;
    if (cw <= 0 || ch <= 0) return;
    // A document with no lines yet is laid out here, at the content width when it wraps.
    if (doc->GetLineCount() == 0) {
        const bool wraps = AttributeIsTrue(kAtomWordwrap) || AttributeIsTrue(kAtomMultiline);
        LayoutRich(wraps ? cw : -1);
    }
    PlaceRichItems();
    // Overflow is recorded even when the clip is empty.
    if (doc->GetSize().y > ch) textFlags_ |= 1;
    if (Empty(clip)) return;

    oxStyleLibrary* library = GetScene() ? GetScene()->GetStyleLibrary() : nullptr;
    const oxStyleValue* colorValue = Member(style->GetTextGroup(), kStyle_textColor);
    uint32_t boxColor = colorValue ? ResolveColorValue(*colorValue, library) : 0u;
    // As in PaintContent, a box colour of 0 falls back to the opaque system window-text colour.
    if (!boxColor) boxColor = 0xFF000000u | GetSysColor(COLOR_WINDOWTEXT);
    const bool hasAlpha = target.bpp == 32 && (canvas->flags & 1);
    // Runs on a layered target are grey-scale anti-aliased whatever the attribute says.
    const BYTE quality = hasAlpha ? ANTIALIASED_QUALITY : TextQuality(oxBox::GetAttribute(kAtomTextSmoothing), true);
    const bool flowing = AttributeIsTrue(kAtomWordwrap) || AttributeIsTrue(kAtomMultiline);
    // The highlight and the access-key bar go on the canvas under every run, before the runs are drawn.
    UnderMarks marks;
    // Marks go only on non-flowing text and are painted before the runs, so the runs land on top
    // of them.
    if (!flowing && ReadUnderMarks(canvas, boxColor, &marks))
        for (int l = 0; l < doc->GetLineCount(); ++l) {
            oxRichLine* line = doc->GetLine(l);
            for (int k = 0; k < line->GetItemCount(); ++k) {
                const oxRichItem* item = line->GetItemAt(k);
                if (item->kind != oxRichItem::kText || item->text.empty()) continue;
                const oxRichStyle& look = item->style;
                HFONT font =
                    GetCachedFont(look.face.c_str(), look.size, look.bold, look.italic, look.underline, 0, quality);
                // Runs whose font cannot be made are skipped, both here and when drawing.
                if (!font) continue;
                // Matches are searched in the shown text, the same text that is drawn.
                const std::u16string& text = item->GetShownText();
                const oxRect& p = item->placed;
                // Each run gets a content-box mapping from its placed rectangle; the across extent
                // is the run's height.
                PaintUnderMarks(canvas, marks, text.c_str(), text.size(), font, p.height,
                                [&p](int along, int length, int a0, int a1) {
                                    return RECT{p.x + along, p.y + a0, p.x + along + length, p.y + a1};
                                });
            }
        }
    // No font is selected at first; each run selects its own before drawing.
    TextDC t(hasAlpha ? nullptr : &target, cw, ch, nullptr);
    if (!t.dc()) return;
    const POINT at{content.left, content.top};
    // The whole visible content is copied in once, so every run blends against the real
    // background; the clip lies inside it.
    const RECT copyable = Intersect(content, RECT{0, 0, target.width, target.height});
    if (!hasAlpha) CopyPixels(target, t, at, copyable, false);
    // Each run's rectangle on the target, used later to restore alpha.
    std::vector<RECT> drawn;
    const bool cropRight = Keyword(style->GetLayoutGroup(), kStyle_crop) == kKeywordRight;
    // The bottom of the current line, built up as lines are walked.
    int32_t lineTop = 0;
    for (int l = 0; l < doc->GetLineCount(); ++l) {
        oxRichLine* line = doc->GetLine(l);
        // A line too wide for a box cropped at the right, or the last line before the text passes
        // the bottom of a wrapping box, ends its last run in "...".
        lineTop += line->height;
        const bool lastShown = l + 1 < doc->GetLineCount() && lineTop + doc->GetLine(l + 1)->height > ch;
        // Flowing text is cut at the last shown line; other text is cut when cropped at the right
        // and the line is wider than the box.
        const bool cut = flowing ? lastShown : cropRight && line->width > cw;
        // Stays -1 when the line is not cut, so no run is cropped.
        int lastRun = -1;
        // The last non-empty text run takes the dots.
        for (int k = 0; cut && k < line->GetItemCount(); ++k)
            if (line->GetItemAt(k)->kind == oxRichItem::kText && !line->GetItemAt(k)->text.empty()) lastRun = k;
        for (int k = 0; k < line->GetItemCount(); ++k) {
            oxRichItem* item = line->GetItemAt(k);
            if (item->kind != oxRichItem::kText || item->text.empty()) continue;
            const oxRichStyle& look = item->style;
            HFONT font =
                GetCachedFont(look.face.c_str(), look.size, look.bold, look.italic, look.underline, 0, quality);
            if (!font) continue;
            SelectObject(t.dc(), font);
            std::u16string cropped;
            // Only the cut run is shortened; every other run draws its shown text.
            if (k == lastRun) {
                // The longest start of the run that fits the content width with the dots.
                const int32_t room = cw - (line->width - item->width) - MeasureText(u"...", 3, font).cx;
                const size_t keep = LongestFittingStart(
                    item->text.c_str(), item->text.size(), room,
                    [&](const char16_t* start, size_t n) { return MeasureText(start, int(n), font).cx; });
                // The cropped text keeps the start of the run's source text and adds the three
                // dots.
                cropped = item->text.substr(0, keep) + u"...";
            }
            // The cropped run draws its cropped text; every other run draws its shown text.
            const std::u16string& text = k == lastRun ? cropped : item->GetShownText();
            RECT r{item->placed.x, item->placed.y, item->placed.x + item->placed.width,
                   item->placed.y + item->placed.height};
            // The cropped run's rectangle shrinks to the width of the cropped text.
            if (k == lastRun) r.right = r.left + MeasureText(cropped.c_str(), int(cropped.size()), font).cx;
            // A run colour of 0 falls back to the box colour; the canvas colour transform applies
            // either way.
            const uint32_t color = canvas->ApplyColorTransform(look.color ? look.color : boxColor);
            if (!hasAlpha) {
                // Opaque path: runs are drawn into the copied pixels and recorded, and the whole
                // clip is copied back after the last run.
                drawn.push_back(Intersect(RECT{r.left + at.x, r.top + at.y, r.right + at.x, r.bottom + at.y}, clip));
                SetTextColor(t.dc(), ToColorRef(color));
                DrawTextW(t.dc(), text.c_str(), int(text.size()), &r, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
                continue;
            }
            // Coverage path: each run is blended on its own, over its own clipped rectangle.
            const RECT dirty = Intersect(RECT{r.left + at.x, r.top + at.y, r.right + at.x, r.bottom + at.y}, clip);
            if (Empty(dirty)) continue;
            // The white ground is reset under each run, so earlier coverage does not carry into
            // it.
            for (int py = dirty.top; py < dirty.bottom; ++py)
                std::memset(t.Row(py - at.y) + (dirty.left - at.x) * 4, 0xFF, size_t(dirty.right - dirty.left) * 4);
            SetTextColor(t.dc(), RGB(0, 0, 0));
            DrawTextW(t.dc(), text.c_str(), int(text.size()), &r, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
            BlendCoverage(target, t, at, dirty, color);
        }
        // A cut flowing line ends painting, so later lines below the box are not drawn.
        if (flowing && cut) break;
    }
    if (!hasAlpha) {
        // The clip lies inside what was copied in, so unchanged pixels go back as they were.
        CopyPixels(target, t, at, clip, true);
        // As MakeOpaque does, alpha is restored only on owned premultiplied 32-bit bitmaps.
        const oxDibBitmap* bitmap = canvas->OwnedBitmap();
        // GDI leaves the alpha byte meaningless: the runs' areas are made opaque again.
        if (target.bpp == 32 && bitmap && bitmap->premultiplied)
            for (const RECT& area : drawn)
                for (int py = area.top; py < area.bottom; ++py)
                    for (int px = area.left; px < area.right; ++px)
                        target.GetRow8(py)[px * 4 + 3] = 0xFF;
    }
    // The link and image boxes have no layout to paint them: each is painted at its item's place.
    for (int l = 0; l < doc->GetLineCount(); ++l) {
        // Boxes are painted after all the text, in line and item order.
        oxRichLine* line = doc->GetLine(l);
        for (int k = 0; k < line->GetItemCount(); ++k)
            if (oxBox* child = line->GetItemAt(k)->box) PaintChild(canvas, child);
    }
}
