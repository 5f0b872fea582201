/*
 * Registers a box kind that draws its value with a vector font taken from the scene's style
 * library. UpdateFont reads the font from the box's style before each intrinsic size, arrangement
 * and paint, and reports a change only on the first read or when bold, italic, underline, pixel
 * size or family differ. Measure sizes text through a short-lived text context scaled by the pixel
 * size. GetIntrinsicSize caches the unwrapped size per value, and Arrange remeasures wrapped text
 * to set a flowed auto-height box's height. PaintContent measures again, crops with an ellipsis
 * when unwrapped text overflows, aligns it in the content rect, then draws an optional shadow pass
 * and a text pass, restoring the canvas state afterwards.
 */
#include "toolkit/widgets/vector_text_box.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "graphics/paint/canvas.h"
#include "graphics/pixels/matrix.h"
#include "graphics/text/font.h"
#include "graphics/text/text_context.h"
#include "platform/crt/wide.h"
#include "toolkit/base/atoms.h"
#include "toolkit/core/box_factory.h"
#include "toolkit/core/box_flags.h"
#include "toolkit/core/box_scene.h"
#include "toolkit/core/placement_record.h"
#include "toolkit/library/vector_font_element.h"
#include "toolkit/style/box_style.h"
#include "toolkit/style/color.h"
#include "toolkit/style/style_library.h"
#include "toolkit/style/style_tables.h"
#include "toolkit/style/ui_scale.h"
#include "toolkit/widgets/text_crop_internal.h"
#include "toolkit/widgets/text_style_internal.h"

namespace {

// Line advance as a multiple of the font size; LineHeight rounds the product, so size 16 gives 18.
constexpr float kLineSpacing = 1.125f;
// A quarter turn in radians, used to rotate the text for the up and down orientations.
constexpr float kQuarterTurn = 1.57079632679f;
const WCHAR kEllipsis[] = u"...";

// Allocation uses nothrow, so a failed allocation hands null to the factory instead of throwing.
oxBox* MakeVectorTextBox(oxAtom tag) {
    return new (std::nothrow) oxVectorTextBox(tag);
}

// A text context for one measure or paint, given back on every path.
struct Context {
    oxTextContext* c = nullptr;
    // Markup is applied unless the box is plaintext; callers check c before use and return early
    // when it is null.
    Context(oxFont* font, bool markup) {
        oxTextContext::Create(&c);
        oxTextContext::SetFont(c, font);
        oxTextContext::SetMarkupEnabled(c, markup ? oxTextContext::kMarkupApply : oxTextContext::kMarkupLiteral);
        oxTextContext::SetSpacesExtend(c, 1);
    }
    ~Context() { oxTextContext::Destroy(&c); }
};

// A measured coordinate cut to whole pixels; far beyond any box length it stops rather than overflows.
int64_t Whole(double v) {
    // NaN (where v == v is false) gives 0, and the clamp keeps the int64 conversion in range; 12.9
    // becomes 12 and -0.5 becomes 0.
    constexpr double kFar = 1e15;
    return v == v ? int64_t(std::clamp(v, -kFar, kFar)) : 0;
}

} // namespace

void oxRegisterVectorTextBoxKind() {
    oxBoxFactory::RegisterKind(kAtomVectorText, &MakeVectorTextBox);
}

oxVectorTextBox::oxVectorTextBox(oxAtom tag) : oxTextBoxBase(tag) {
    SetEngaged(false, false);
}

oxVectorTextBox::~oxVectorTextBox() = default;

// Only the wordwrap and plaintext bits and the justify mode are copied, and only into a vector
// text box whose type is kAtomText; the copy's other bits stay as they were, and its font bits
// come from its own style.
void oxVectorTextBox::CloneInto(oxBox* target, bool keepBindingsIdle) {
    oxControlBox::CloneInto(target, keepBindingsIdle);
    if (auto* copy = dynamic_cast<oxVectorTextBox*>(target); copy && target->GetBoxType() == kAtomText) {
        copy->textBits_ =
            uint8_t((copy->textBits_ & ~(kWordwrap | kPlaintext)) | (textBits_ & (kWordwrap | kPlaintext)));
        copy->justifyMode_ = justifyMode_;
    }
}

// The value attribute is stored directly and returns without reaching the base; every other
// attribute, including the three handled here, is passed on to oxControlBox as well.
int32_t oxVectorTextBox::SetAttribute(oxAtom attribute, const WCHAR* value, bool notify, bool forced) {
    switch (attribute) {
    case kAtomHtmlValue:
        SetValue(value);
        return 0;
    case kAtomJustify: {
        const int word = value ? StyleKeywordIdFromName(value) : -1;
        // Left maps to 1, center to 2, right to 3; a null value or any other keyword gives 0.
        justifyMode_ = word == kKeywordCenter ? 2 : word == kKeywordRight ? 3 : word == kKeywordLeft ? 1 : 0;
        break;
    }
    case kAtomPlaintext:
        // A null value or one ParseBool rejects clears the bit.
        textBits_ = uint8_t(value && ParseBool(value) ? textBits_ | kPlaintext : textBits_ & ~kPlaintext);
        break;
    case kAtomWordwrap:
        textBits_ = uint8_t(value && ParseBool(value) ? textBits_ | kWordwrap : textBits_ & ~kWordwrap);
        break;
    default:
        break;
    }
    return oxControlBox::SetAttribute(attribute, value, notify, forced);
}

void oxVectorTextBox::SetValue(const WCHAR* text) {
    StoreValue(text);
}

void oxVectorTextBox::SetStyleValue(int propertyId, const oxStyleValue& value, int mode) {
    // Mode 1 skips the refresh request. A colour change only repaints, while font properties
    // relayout because they change the measured size. The value always reaches oxBox.
    if (mode != 1) {
        switch (propertyId) {
        case kStyle_textColor:
            RequestRepaint();
            break;
        case kStyle_fontFamily:
        case kStyle_fontSize:
        case kStyle_fontItalics:
        case kStyle_fontBold:
        case kStyle_fontUnderline:
            RequestLayout();
            break;
        default:
            break;
        }
    }
    oxBox::SetStyleValue(propertyId, value, mode);
}

bool oxVectorTextBox::UpdateFont(oxBoxStyle* style) {
    if (!style) return false;
    const oxStyleGroup* text = style->GetTextGroup();
    uint8_t bits = 0;
    if (StyleBool(text, kStyle_fontBold)) bits |= kBold;
    if (StyleBool(text, kStyle_fontItalics)) bits |= kItalic;
    if (StyleBool(text, kStyle_fontUnderline)) bits |= kUnderline;
    uint16_t size = 0;
    if (const oxStyleValue* v = Member(text, kStyle_fontSize))
        size = uint16_t(std::clamp<int64_t>(
            v->GetType() == kStyleScaled ? v->GetInt() : int64_t(double(v->GetInt()) * GetUiScale()), 0, 0xFFFF));
    // A style without a family keeps the last family read.
    std::u16string family = fontFamily_;
    if (const oxStyleValue* v = Member(text, kStyle_fontFamily); v && v->GetText()) family = v->GetText();
    const bool changed = !fontRead_ || bits != (textBits_ & (kBold | kItalic | kUnderline)) || size != fontPixelSize_ ||
                         family != fontFamily_;
    if (!changed) return false;
    fontRead_ = true;
    textBits_ = uint8_t((textBits_ & ~(kBold | kItalic | kUnderline)) | bits);
    fontPixelSize_ = size;
    fontFamily_ = family;
    oxBoxScene* scene = GetScene();
    oxStyleLibrary* library = scene ? scene->GetStyleLibrary() : nullptr;
    // An empty family gives id 0, which also leaves the font unchanged.
    const oxAtom id = family.empty() ? 0 : oxAtoms::Find(family.c_str());
    // A family that names no vectorFont element leaves the font as it was.
    if (library && id)
        if (auto* element = dynamic_cast<oxVectorFontElement*>(library->FindResourceById(id, kAtomVectorFont));
            element && element->GetTag() == kAtomVectorFont)
            vectorFont_ = element->GetFont();
    return true;
}

int32_t oxVectorTextBox::LineHeight(float size) {
    // Single precision for the product, the nudge in double: an exact half always goes up.
    return int32_t(std::nearbyint(double(size * kLineSpacing) + 1.5e-8));
}

int32_t oxVectorTextBox::Alignment(bool wrapping) const {
    const int32_t code = justifyMode_ == 3   ? oxTextContext::kAlignRight
                         : justifyMode_ == 2 ? oxTextContext::kAlignCenter
                         : justifyMode_ == 1 ? oxTextContext::kAlignLeft
                                             : oxTextContext::kAlignNone;
    // Without wrapping, any nonzero alignment code becomes left alignment.
    return !wrapping && code ? oxTextContext::kAlignLeft : code;
}

oxPoint oxVectorTextBox::Measure(const WCHAR* text, int32_t count, float size, const oxRect* wrap, bool wrapFlag) {
    // Returns 0 by 0 when there is no font, no text or a size of zero or less.
    if (!vectorFont_ || !text || size <= 0) return oxPoint{0, 0};
    Context ctx(vectorFont_, !(textBits_ & kPlaintext));
    if (!ctx.c) return oxPoint{0, 0};
    oxMatrix m;
    m.Scale(size, size, size);
    const bool wrapping = wrap && wrap->width != 0 && wrapFlag;
    // The advance and wrap width are passed in font units, divided by the size, because the matrix
    // already scales by it.
    const float advance = float(LineHeight(size)) / size;
    const oxTextContext::Box box = oxTextContext::Measure(
        ctx.c, text, count, m, advance, wrapping ? float(wrap->width) / size : 0.0f, -1, Alignment(wrapping));
    // The corners of the measured box sit at v[0], v[1] and v[3], v[4]; the font's vertical
    // metric, scaled by size over 2048, is added to the height.
    const int64_t left = Whole(box.v[0]), top = Whole(box.v[1]), right = Whole(box.v[3]), bottom = Whole(box.v[4]);
    int32_t width = oxClampLength(right - left);
    int32_t height =
        oxClampLength(Whole(float(bottom - top) + float(double(size) * vectorFont_->GetVerticalMetric3() / 2048.0)));
    oxBoxStyle* style = GetStyle();
    const int orientation = style ? Keyword(style->GetTextGroup(), kStyle_textOrientation) : -1;
    // For vertical text the reported width and height swap.
    if (orientation == kKeywordUp || orientation == kKeywordDown) std::swap(width, height);
    // A nonempty wrap rect acts as a minimum size: 40 by 18 within a wrap width of 100 becomes 100
    // by 18.
    if (wrap && (wrap->width != 0 || wrap->height != 0)) {
        width = std::max(width, wrap->width);
        height = std::max(height, wrap->height);
    }
    return oxPoint{width, height};
}

oxPoint oxVectorTextBox::GetIntrinsicSize() {
    UpdateFont(GetStyle());
    const WCHAR* value = GetValue();
    if (!value) value = u"";
    // Only the unwrapped size is cached, keyed by the value text.
    if (measuredText_ != value) {
        measuredSize_ = Measure(value, -1, fontPixelSize_, nullptr, false);
        measuredText_ = value;
    }
    oxPoint size = measuredSize_;
    if ((textBits_ & kWordwrap) && HasAutoHeight()) {
        const int32_t width = AvailableWidth();
        // With no positive available width, the unwrapped size is kept.
        if (width > 0) {
            const oxRect wrap{0, 0, width, 0};
            size = Measure(value, -1, fontPixelSize_, &wrap, true);
        }
    }
    return size;
}

void oxVectorTextBox::Arrange(oxPlacementRecord* placement) {
    // Only flowed, wrapping, auto-height boxes are adjusted. The new height is the wrapped text
    // height plus the top and bottom padding, and it is set only when it differs from the
    // placement's.
    if (placement && (textBits_ & kWordwrap) && TestChangeFlags(kChangeFlowed) && HasAutoHeight()) {
        UpdateFont(GetStyle());
        const oxRect wrap{0, 0, placement->width, 0};
        const WCHAR* value = GetValue();
        const int32_t h = Measure(value ? value : u"", -1, fontPixelSize_, &wrap, true).y;
        const oxRect padding = GetPadding();
        const int32_t height = padding.y + padding.height + h;
        if (height != placement->height) placement->SetExtra(true, false, placement->width, height, 0, 0);
    }
    oxBox::Arrange(placement);
}

void oxVectorTextBox::PaintContent(oxCanvas* canvas) {
    oxBoxStyle* style = GetStyle();
    UpdateFont(style);
    const WCHAR* value = GetValue();
    // Nothing is painted for empty text, a zero font size, or a missing canvas, style or font.
    if (!canvas || !style || !vectorFont_ || !value || !*value || fontPixelSize_ == 0) return;
    const oxRect content = GetContentRect();
    if (content.width <= 0 || content.height <= 0) return;
    const float size = fontPixelSize_;
    const oxStyleGroup* text = style->GetTextGroup();
    const oxStyleGroup* layout = style->GetLayoutGroup();
    oxBoxScene* scene = GetScene();
    oxStyleLibrary* library = scene ? scene->GetStyleLibrary() : nullptr;
    auto colorOf = [&](int id) {
        const oxStyleValue* v = Member(text, id);
        return v ? ResolveColorValue(*v, library) : 0u;
    };
    uint32_t color = colorOf(kStyle_textColor);
    // A colour that is unset or resolves to 0 is drawn as opaque black.
    if (!color) color = 0xFF000000u;
    color = canvas->ApplyColorTransform(color);
    const uint32_t shadowSet = colorOf(kStyle_textShadowColor);
    // A shadow is drawn only when its colour resolves to nonzero; missing offsets count as 0.
    const uint32_t shadow = shadowSet ? canvas->ApplyColorTransform(shadowSet) : 0;
    const int32_t shadowX =
        Member(text, kStyle_textShadowOffsetX) ? text->Member(kStyle_textShadowOffsetX)->GetInt() : 0;
    const int32_t shadowY =
        Member(text, kStyle_textShadowOffsetY) ? text->Member(kStyle_textShadowOffsetY)->GetInt() : 0;
    const int orientation = Keyword(text, kStyle_textOrientation);
    const bool vertical = orientation == kKeywordUp || orientation == kKeywordDown;

    // Measured as the layout measured it: wrapped within the content width when the box wraps.
    const bool wraps = (textBits_ & kWordwrap) != 0;
    const oxRect wrapRect{0, 0, content.width, 0};
    oxPoint measured = Measure(value, -1, size, wraps ? &wrapRect : nullptr, wraps);
    std::u16string shown = value;
    // Overflow is judged along the reading direction and recorded in the kOverflowed bit.
    const bool over = vertical ? measured.y > content.height : measured.x > content.width;
    textBits_ = uint8_t(over ? textBits_ | kOverflowed : textBits_ & ~kOverflowed);
    const int crop = Keyword(layout, kStyle_crop);
    // Cropping applies only to overflowing, unwrapped text with a crop keyword other than none.
    if (over && !wraps && crop != -1 && crop != kKeywordNone) {
        // The longest start that fits with "..." after it.
        const int32_t room =
            (vertical ? content.height : content.width) - Measure(kEllipsis, 3, size, nullptr, false).x;
        // When the ellipsis leaves less than one pixel of room, only "..." is shown; the cropped
        // text is then remeasured for alignment.
        const size_t keep =
            room < 1 ? 0 : LongestFittingStart(shown.c_str(), shown.size(), room, [&](const WCHAR* t, size_t n) {
                return Measure(t, int32_t(n), size, nullptr, false).x;
            });
        shown = shown.substr(0, keep) + kEllipsis;
        measured = Measure(shown.c_str(), -1, size, nullptr, false);
    }
    const int32_t tw = vertical ? measured.y : measured.x, th = vertical ? measured.x : measured.y;
    const int hAlign = Keyword(layout, kStyle_hAlign), vAlign = Keyword(layout, kStyle_vAlign);
    int32_t x = content.x, y = content.y;
    // Alignment offsets apply only when the text is smaller; centring halves with integer
    // division, so 100 minus 41 gives 29.
    if (tw < content.width)
        x += hAlign == kKeywordCenter ? (content.width - tw) / 2 : hAlign == kKeywordRight ? content.width - tw : 0;
    if (th < content.height)
        y += vAlign == kKeywordCenter ? (content.height - th) / 2 : vAlign == kKeywordBottom ? content.height - th : 0;

    // The first line's baseline: below the measured top by the font's extent, and that extent again.
    const float extent = size * vectorFont_->GetVerticalMetric3() / 2048.0f;
    const float baseline = 2 * extent;
    Context ctx(vectorFont_, !(textBits_ & kPlaintext));
    if (!ctx.c) return;
    // The first character of the accel attribute is handed to Draw, or 0 when there is none.
    const WCHAR* accel = oxBox::GetAttribute(kAtomAccelChar);
    const char16_t access = accel && *accel ? accel[0] : 0;
    const bool wrapping = wraps && content.width != 0;

    // Clip, transform, colour and alpha are saved here and restored after both passes.
    canvas->PushClip();
    canvas->IntersectClip(oxCanvasRect{content.x, content.y, content.width, content.height});
    const oxMatrix saved = canvas->GetTransform();
    const uint32_t savedColor = canvas->FillColor();
    const int32_t savedAlpha = canvas->Alpha();
    // Pass 0 draws the shadow and runs only when a shadow colour is set; pass 1 draws the text.
    for (int pass = shadow ? 0 : 1; pass < 2; ++pass) {
        const uint32_t argb = pass == 0 ? shadow : color;
        const float dx = pass == 0 ? float(shadowX) : 0.0f, dy = pass == 0 ? float(shadowY) : 0.0f;
        oxMatrix local;
        local.Scale(size, size, 1.0f);
        // Up rotates a quarter turn back, with its origin at the text's bottom, moved right by the
        // baseline. Down rotates forward from the right edge, moved left by it.
        if (orientation == kKeywordUp) {
            local.RotateZ(-kQuarterTurn);
            local.Translate(float(x) + baseline + dx, float(y + th) + dy, 0);
        } else if (orientation == kKeywordDown) {
            local.RotateZ(kQuarterTurn);
            local.Translate(float(x + tw) - baseline + dx, float(y) + dy, 0);
        } else {
            local.Translate(float(x) + dx, float(y) + baseline + dy, 0);
        }
        oxMatrix placed;
        // The local matrix comes first, so the text is placed inside the canvas's existing
        // transform.
        oxMatrix::Multiply(placed, local, saved);
        canvas->SetTransform(placed);
        canvas->SetColor(argb & 0xFFFFFFu);
        const int32_t a = int32_t(argb >> 24);
        // An alpha of 255 counts as 256, so opaque colours keep the canvas alpha; a saved alpha of
        // 200 with a = 128 gives 100.
        canvas->SetAlpha(savedAlpha * (a == 255 ? 256 : a) / 256);
        oxTextContext::Draw(ctx.c, shown.c_str(), int32_t(shown.size()), canvas, oxTextContext::kGlyphCached,
                            float(LineHeight(size)) / size, wrapping ? float(content.width) / size : 0.0f, -1,
                            Alignment(wrapping), access);
    }
    canvas->SetTransform(saved);
    canvas->SetColor(savedColor & 0xFFFFFFu);
    canvas->SetAlpha(savedAlpha);
    canvas->PopClip();
}
