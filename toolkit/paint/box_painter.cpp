/*
 * Paints a styled box's shadow, fill, stroke and bevel onto a canvas, then composites box layers
 * and snapshots back onto their destination. Style values are read from style groups through small
 * helpers that clamp lengths. Url values become paint elements through a replaceable resolver, and
 * each element kind (image, image brush, gradient, solid brush, pen, relief pen) takes its own
 * path. BeginBoxPaint and EndBoxPaint must be paired, since each pop matches a push made under the
 * same condition. PainterServices forwards the box paint pass's calls to these painters; the only
 * shared mutable state is the resolver pointer and the set of pictures already reported.
 */
#include "toolkit/paint/box_painter.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <unordered_set>

#include "graphics/paint/shadow_style.h"
#include "graphics/pixels/dib_bitmap.h"
#include "platform/win/debug_output.h"
#include "toolkit/core/box.h"
#include "toolkit/core/box_flags.h"
#include "toolkit/core/box_frame.h"
#include "toolkit/core/box_paint_services.h"
#include "toolkit/core/box_scene.h"
#include "toolkit/style/attribute_value.h"
#include "toolkit/style/box_style.h"
#include "toolkit/style/color.h"
#include "toolkit/style/color_transform.h"
#include "toolkit/style/style_tables.h"

namespace {

// Pens and brushes may name further pens and brushes; a ring of them stops here.
constexpr int kMaxElementDepth = 4;

// The default lookup goes through the scene's style library, or a null library when there is no
// scene. A resource that is not a paint element yields null.
class DefaultResolver : public oxPaintResolver {
public:
    oxPaintElement* Resolve(oxBoxScene* scene, const oxStyleValue& value) override {
        oxStyleLibrary* library = scene ? scene->GetStyleLibrary() : nullptr;
        return dynamic_cast<oxPaintElement*>(value.ResolveResource(library));
    }
};

// g_resolver starts at this object and SetResolver falls back to it when given null, so g_resolver
// is never null.
DefaultResolver g_defaultResolver;
oxPaintResolver* g_resolver = &g_defaultResolver;
// The painter otherwise keeps no state; a picture that cannot be had is reported once, not at every
// repaint.
std::unordered_set<std::u16string> g_reported;

// Keyed on the value's text, so every value without text shares the one empty key. A duplicate
// insert returns false and writes nothing; ResetReports empties the set so each picture can be
// reported again.
void ReportMissingImage(const oxStyleValue& value) {
    const WCHAR* text = value.GetText();
    std::u16string key = text ? text : u"";
    if (!g_reported.insert(key).second) return;
    std::u16string message = u"Cannot paint the picture \"" + key + u"\"";
    OutputDebugStringW(message.c_str());
}

oxStyleLibrary* LibraryOf(oxBoxScene* scene) {
    return scene ? scene->GetStyleLibrary() : nullptr;
}

// Lengths, offsets, radii and percentages count at most kMaxLength, so the drawing's sums stay in range.
int32_t IntOf(const oxStyleGroup* group, int id) {
    // A null group or a missing member reads as 0.
    const oxStyleValue* v = group ? group->Member(id) : nullptr;
    return v ? oxClampLength(v->GetInt()) : 0;
}

// Gives -1 for a missing group or member, or for a value that is not a keyword, so comparisons
// with any keyword constant fail and AxisOf maps it to kFillAxisUnset.
int KeywordOf(const oxStyleGroup* group, int id) {
    const oxStyleValue* v = group ? group->Member(id) : nullptr;
    return v && v->GetType() == kStyleKeyword ? v->GetValue() : -1;
}

// Literal and system colours both count; ResolveColorValue turns either into a packed colour.
bool IsColorValue(const oxStyleValue& v) {
    return v.GetType() == kStyleColor || v.GetType() == kStyleSysColor;
}

// Any other keyword, including the -1 that KeywordOf returns for nothing, becomes kFillAxisUnset.
oxFillAxis AxisOf(int keyword) {
    switch (keyword) {
    case kKeywordNone:
        return kFillAxisNone;
    case kKeywordX:
        return kFillAxisX;
    case kKeywordY:
        return kFillAxisY;
    case kKeywordBoth:
        return kFillAxisBoth;
    case kKeywordCenter:
        return kFillAxisCenter;
    default:
        return kFillAxisUnset;
    }
}

// Four corner members from `first` on: top-left, top-right, bottom-right, bottom-left.
void CornersOf(const oxStyleGroup* group, int first, float radii[4]) {
    // Missing members read as 0, so a null group gives four square corners.
    for (int i = 0; i < 4; ++i)
        radii[i] = float(IntOf(group, first + i));
}

// True as soon as any one of the four corner members is set in the group; a null group gives
// false.
bool AnyCornerSet(const oxStyleGroup* group, int first) {
    for (int i = 0; i < 4; ++i)
        if (group && group->IsSet(first + i)) return true;
    return false;
}

// A fill group's image: nine-sliced when a slice is set, else tiled or stretched.
void PaintImageOfGroup(oxCanvas* canvas, const oxCanvasRect& rect, const oxDibBitmap* image, const oxFillGroup* fill) {
    // The size axis is read once and applies both to a nine-slice and to a plain image fill.
    const oxFillAxis size = AxisOf(KeywordOf(fill, kStyle_fillSize));
    if (fill->HasSlice()) {
        // The four slice insets are packed into a RECT in left, top, right, bottom order, each
        // clamped by IntOf.
        const RECT slices{IntOf(fill, kStyle_fillSliceLeft), IntOf(fill, kStyle_fillSliceTop),
                          IntOf(fill, kStyle_fillSliceRight), IntOf(fill, kStyle_fillSliceBottom)};
        PaintNineSlice(canvas, rect, image, slices, size);
    } else {
        // Without a slice, the image repeats along the axis named by the repeat keyword, starting
        // from the group's repeat origin.
        const POINT origin{IntOf(fill, kStyle_fillRepeatOriginX), IntOf(fill, kStyle_fillRepeatOriginY)};
        PaintImageFill(canvas, rect, image, size, AxisOf(KeywordOf(fill, kStyle_fillRepeat)), origin);
    }
}

// The image that a fill group's `fill` names; reports a picture that cannot be had. A reference
// that names no element is a picture's own URI: the group makes and keeps its bitmap.
const oxDibBitmap* ImageOfGroup(oxBoxScene* scene, oxFillGroup* fill, oxPaintElement** element) {
    // *element is cleared before any early return, so callers see null both for a missing fill and
    // for a fill that is not a url.
    const oxStyleValue* v = fill ? fill->Member(kStyle_fill) : nullptr;
    *element = nullptr;
    if (!v || v->GetType() != kStyleUrl) return nullptr;
    *element = g_resolver->Resolve(scene, *v);
    // Falls back to the group's own resource only when the resolver finds nothing.
    if (!*element) *element = dynamic_cast<oxPaintElement*>(fill->GetFillResource(LibraryOf(scene)));
    // Reported only when neither lookup gives an element.
    if (!*element) {
        ReportMissingImage(*v);
        return nullptr;
    }
    // A non-image element leaves *element set and returns no bitmap, so PaintFillGroup can hand it
    // to PaintBrushElement.
    if ((*element)->GetPaintKind() != oxPaintElement::kImage) return nullptr;
    // The current frame: a fill of several frames steps through them on the box's timer.
    const oxDibBitmap* image = (*element)->GetImage(-1);
    // An image element without a valid bitmap is reported (once per text) and yields null.
    if (!image || !image->valid) ReportMissingImage(*v);
    return image && image->valid ? image : nullptr;
}

// `boxCorners`: the corners of the box the brush fills; when the box sets any, they replace the
// brush's own.
void FillColorOfGroup(oxCanvas* canvas, oxBoxScene* scene, const oxCanvasRect& rect, const oxFillGroup* fill,
                      const oxFillGroup* boxCorners = nullptr) {
    // Paints nothing for a value that is not a colour, such as a url, or for a colour that
    // resolves to 0.
    const oxStyleValue* v = fill->Member(kStyle_fill);
    if (!v || !IsColorValue(*v)) return;
    const uint32_t c = ResolveColorValue(*v, LibraryOf(scene));
    if (c == 0) return;
    float radii[4];
    // Example: the brush sets 4 on every corner and the box sets only its top-left to 6. The box's
    // group wins and gives 6,0,0,0, because unset members read 0.
    const bool boxSetsCorners = boxCorners && AnyCornerSet(boxCorners, kStyle_fillCornerRadiusTop);
    CornersOf(boxSetsCorners ? boxCorners : fill, kStyle_fillCornerRadiusTop, radii);
    FillRoundRectRadii(canvas, rect, c, radii);
}

// `radii` null: the box's fill corners are the gradient's unless the brush has its own; else they
// replace the brush's own (a cross-fade that sets corners).
void PaintBrushElement(oxCanvas* canvas, oxBoxScene* scene, const oxCanvasRect& rect, oxPaintElement* element,
                       const oxFillGroup* context, const float* forced, int depth) {
    // Each kind draws in `rect`; `context` is the box's fill group, which supplies layout and
    // corners where a kind uses them.
    switch (element->GetPaintKind()) {
    // A bare image paints frame 0, and only with a context group, whose slice, size and repeat
    // members lay it out.
    case oxPaintElement::kImage: {
        const oxDibBitmap* image = element->GetImage(0);
        if (image && image->valid && context) PaintImageOfGroup(canvas, rect, image, context);
        break;
    }
    // An image brush takes both its image and its layout from its own fill group; the context is
    // not used.
    case oxPaintElement::kImageBrush: {
        oxFillGroup* own = element->GetFillGroup();
        oxPaintElement* inner = nullptr;
        if (const oxDibBitmap* image = own ? ImageOfGroup(scene, own, &inner) : nullptr)
            PaintImageOfGroup(canvas, rect, image, own);
        break;
    }
    case oxPaintElement::kLinearGradientBrush:
    case oxPaintElement::kRadialGradientBrush: {
        oxGradientFill gradient;
        // A gradient that cannot be computed for this rect paints nothing.
        if (!element->GetGradient(rect, &gradient)) break;
        float radii[4] = {0, 0, 0, 0};
        // Forced radii replace the corners and clear hasRadii; with no forced radii the context's
        // corners are used, and with neither all four stay 0.
        if (forced) {
            for (int i = 0; i < 4; ++i)
                radii[i] = forced[i];
            gradient.hasRadii = false;
        } else if (context) {
            CornersOf(context, kStyle_fillCornerRadiusTop, radii);
        }
        PaintGradient(canvas, rect, gradient, radii);
        break;
    }
    case oxPaintElement::kSolidBrush:
        // The context is passed as boxCorners, so the box's fill corners override the brush's
        // whenever the box sets any.
        if (oxFillGroup* own = element->GetFillGroup()) FillColorOfGroup(canvas, scene, rect, own, context);
        break;
    // Pens, relief pens and other kinds paint nothing as a fill.
    default:
        break;
    }
    (void)depth;
}

void PaintStrokeGroup(oxCanvas* canvas, oxBoxScene* scene, const oxCanvasRect& rect, oxStrokeGroup* stroke, int depth);

// One side of a four-side stroke: a colour, or a reference to a colour resource.
bool SideColor(oxBoxScene* scene, const oxStyleValue& v, uint32_t* out) {
    // A colour counts as set even when it resolves to 0.
    if (IsColorValue(v)) {
        *out = ResolveColorValue(v, LibraryOf(scene));
        return true;
    }
    // A url naming a solid brush takes the brush's fill colour, or 0 when the brush has no fill
    // member. Otherwise the url itself is tried as a colour, and only a nonzero result counts.
    if (v.GetType() == kStyleUrl) {
        oxPaintElement* e = g_resolver->Resolve(scene, v);
        if (e && e->GetPaintKind() == oxPaintElement::kSolidBrush && e->GetFillGroup()) {
            const oxStyleValue* c = e->GetFillGroup()->Member(kStyle_fill);
            *out = c ? ResolveColorValue(*c, LibraryOf(scene)) : 0;
            return true;
        }
        if (uint32_t c = ResolveColorValue(v, LibraryOf(scene))) {
            *out = c;
            return true;
        }
    }
    // A side that yields no colour is left unset and is not drawn.
    return false;
}

void PaintFourSides(oxCanvas* canvas, oxBoxScene* scene, const oxCanvasRect& rect, oxStrokeGroup* stroke,
                    const oxStyleRectValue& sides) {
    // The width is clamped by IntOf and then used as a float.
    const float width = float(IntOf(stroke, kStyle_strokeWidth));
    // Side order {left, top, right, bottom}; the value holds top, right, bottom, left.
    static const int kFromValue[4] = {3, 0, 1, 2};
    uint32_t colors[4] = {0, 0, 0, 0};
    uint8_t set[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        set[i] = SideColor(scene, sides.sides[kFromValue[i]], &colors[i]) ? 1 : 0;
    // Nothing is drawn when the width is not positive or when no side resolved a colour.
    if (!(width > 0.0f) || !(set[0] | set[1] | set[2] | set[3])) return;
    enum { L = 0, T = 1, R = 2, B = 3 };
    float radii[4] = {0, 0, 0, 0};
    // A corner is rounded only when both of its sides are set. With only top and left set,
    // radii[0] takes the top radius and the other three stay 0.
    if (set[T] && set[L]) radii[0] = float(IntOf(stroke, kStyle_strokeCornerRadiusTop));
    if (set[T] && set[R]) radii[1] = float(IntOf(stroke, kStyle_strokeCornerRadiusRight));
    if (set[B] && set[R]) radii[2] = float(IntOf(stroke, kStyle_strokeCornerRadiusBottom));
    if (set[B] && set[L]) radii[3] = float(IntOf(stroke, kStyle_strokeCornerRadiusLeft));
    const oxStyleValue* pattern = stroke->Member(kStyle_strokePattern);
    // With no pattern member, every bit of the mask is set.
    const uint32_t mask = pattern ? oxBoxPainter::StrokeMask(*pattern) : 0xFFFFFFFFu;
    bool uniform = true;
    // The stroke counts as one colour unless two adjacent set sides differ; a pair where either
    // side is unset is not compared.
    for (int i = 0; i < 4; ++i) {
        const int next = (i + 1) % 4;
        if (set[i] && set[next] && colors[i] != colors[next]) uniform = false;
    }
    if (!uniform) {
        // Sides of different colours go to StrokeMultiColor, together with their per-side set
        // flags.
        StrokeMultiColor(canvas, rect, colors, set, width, radii, mask);
        return;
    }
    uint32_t color = 0;
    // A single-colour stroke takes the colour of the first set side, checked in the order left,
    // top, right, bottom.
    for (int i = 0; i < 4; ++i)
        if (set[i]) {
            color = colors[i];
            break;
        }
    // Differs from growing the box by twice the half width: for an even width that put the right and
    // bottom sides one pixel further out than the left and top ones.
    StrokeRoundRect(canvas, StrokePathRect(rect, int32_t(width)), color, width, radii, mask, set);
}

void PaintStrokeGroup(oxCanvas* canvas, oxBoxScene* scene, const oxCanvasRect& rect, oxStrokeGroup* stroke, int depth) {
    // A null stroke group or a missing stroke member paints nothing.
    const oxStyleValue* v = stroke ? stroke->Member(kStyle_stroke) : nullptr;
    if (!v) return;
    // A plain colour takes all four corner radii from the stroke group and passes a null set
    // array. A colour of 0 or a width of 0 or less paints nothing.
    if (IsColorValue(*v)) {
        const uint32_t color = ResolveColorValue(*v, LibraryOf(scene));
        const int32_t width = IntOf(stroke, kStyle_strokeWidth);
        if (color == 0 || width <= 0) return;
        const oxStyleValue* pattern = stroke->Member(kStyle_strokePattern);
        const uint32_t mask = pattern ? oxBoxPainter::StrokeMask(*pattern) : 0xFFFFFFFFu;
        float radii[4];
        CornersOf(stroke, kStyle_strokeCornerRadiusTop, radii);
        StrokeRoundRect(canvas, StrokePathRect(rect, width), color, float(width), radii, mask, nullptr);
    } else if (v->GetType() == kStyleRect && v->GetRect()) {
        PaintFourSides(canvas, scene, rect, stroke, *v->GetRect());
    } else if (v->GetType() == kStyleUrl && depth < kMaxElementDepth) {
        oxPaintElement* e = g_resolver->Resolve(scene, *v);
        if (!e) return;
        if (e->GetPaintKind() == oxPaintElement::kPen) {
            // A pen recurses into its own stroke group, which may be null; the check at the top of
            // this function handles that.
            PaintStrokeGroup(canvas, scene, rect, e->GetStrokeGroup(), depth + 1);
        } else if (e->GetPaintKind() == oxPaintElement::kReliefPen) {
            // A relief pen paints itself and is handed the box's stroke group.
            e->PaintRelief(canvas, rect, stroke);
        }
    }
}

// The shadow or bevel of a group, as its resolved shadow record would hold it.
void ShadowOf(const oxStyleGroup* group, bool bevel, oxShadowStyle* out) {
    // One routine serves both records; only the member ids and the kind differ.
    const int color = bevel ? kStyle_bevelColor : kStyle_shadowColor;
    out->kind = bevel ? oxShadowStyle::kBevel : oxShadowStyle::kShadow;
    const oxStyleValue* c = group->Member(color);
    // A missing colour member gives 0xFF000000.
    out->color = c ? c->GetColor() : 0xFF000000u;
    out->radius = IntOf(group, bevel ? kStyle_bevelRadius : kStyle_shadowRadius);
    // Opacity is a percentage, so 50 becomes 0.5.
    out->opacity = float(IntOf(group, bevel ? kStyle_bevelOpacity : kStyle_shadowOpacity)) * 0.01f;
    out->offset = POINT{IntOf(group, bevel ? kStyle_bevelLeft : kStyle_shadowLeft),
                        IntOf(group, bevel ? kStyle_bevelTop : kStyle_shadowTop)};
    // Keying and centre fill exist only for shadows. fillCenter is written only when its member is
    // set, and otherwise keeps the record's initial value.
    if (!bevel) {
        out->keyedOnAlpha = KeywordOf(group, kStyle_shadowKeying) == kKeywordAlpha ? 1 : 0;
        if (group->IsSet(kStyle_shadowFillCenter))
            out->fillCenter = ParseBool(group->Member(kStyle_shadowFillCenter)->GetText()) ? 1 : 0;
    }
}

// A layer mask: the value painted as a fill with the box's fill group.
class FillMask : public oxLayerMaskSource {
public:
    // `value` belongs to the fill group, which outlives the mask.
    FillMask(oxBoxScene* scene, oxFillGroup* fill, const oxStyleValue* value)
        : scene_(scene), fill_(fill), value_(value) {}
    // A null value paints no mask. A colour fills the rect with square corners unless it resolves
    // to 0, and a resolved element is painted as a brush with the box's fill group as its context.
    void PaintMask(oxCanvas* canvas, const oxCanvasRect& rect) override {
        if (!value_) return;
        if (IsColorValue(*value_)) {
            if (uint32_t c = ResolveColorValue(*value_, LibraryOf(scene_))) FillRoundRect(canvas, rect, c, 0.0f);
        } else if (oxPaintElement* e = g_resolver->Resolve(scene_, *value_)) {
            PaintBrushElement(canvas, scene_, rect, e, fill_, nullptr, 0);
        }
    }

private:
    // None of the three pointers is owned; the mask lives only as long as the CompositeBoxLayer
    // call that creates it.
    oxBoxScene* scene_;
    oxFillGroup* fill_;
    const oxStyleValue* value_;
};

} // namespace

// Null restores the default resolver. The object passed is not owned and is used by every later
// lookup.
void oxBoxPainter::SetResolver(oxPaintResolver* resolver) {
    g_resolver = resolver ? resolver : &g_defaultResolver;
}

// After this call, every missing picture is reported again the next time it is painted.
void oxBoxPainter::ResetReports() {
    g_reported.clear();
}

// A colour-typed pattern's integer value is used directly as the mask. Any other non-keyword type,
// and any keyword not listed here, gives a mask with every bit set.
uint32_t oxBoxPainter::StrokeMask(const oxStyleValue& pattern) {
    if (pattern.GetType() == kStyleColor) return uint32_t(pattern.GetValue());
    if (pattern.GetType() != kStyleKeyword) return 0xFFFFFFFFu;
    switch (pattern.GetValue()) {
    case kKeywordDotted:
        return 0xAAAAAAAAu;
    case kKeywordMediumDotted:
        return 0xCCCCCCCCu;
    case kKeywordLargeDotted:
        return 0xF0F0F0F0u;
    case kKeywordDotDash:
        return 0x18FF18FFu;
    default:
        return 0xFFFFFFFFu;
    }
}

// Walks from the box through each parent when withAncestors is set; `continue` still runs the step
// to the parent. The transform is allocated only when the first active colour group is found, so
// null means no active group or a failed allocation. Each colorAdd is accumulated in order from
// the box outward, and the caller receives the allocated object.
oxColorTransform* oxBoxPainter::BuildBoxColorTransform(oxBox* box, bool withAncestors) {
    oxColorTransform* result = nullptr;
    for (oxBox* b = box; b; b = withAncestors ? b->GetParent() : nullptr) {
        oxBoxStyle* style = b->GetStyle();
        oxColorGroup* group = style ? style->GetColorGroup() : nullptr;
        if (!group || !group->IsActive()) continue;
        if (!result && !(result = new (std::nothrow) oxColorTransform)) return nullptr;
        result->Accumulate(LibraryOf(b->GetScene()), group->Member(kStyle_colorAdd));
    }
    return result;
}

// Each push here is popped by EndBoxPaint under the same test. If the box's colour group activity
// or its highlight string changes between the two calls, the stacks become unbalanced.
void oxBoxPainter::BeginBoxPaint(oxCanvas* canvas, oxBox* box, const oxPoint& offset, const oxPoint& size) {
    if (!canvas || !box) return;
    oxBoxStyle* style = box->GetStyle();
    oxColorGroup* color = style ? style->GetColorGroup() : nullptr;
    if (color && color->IsActive()) {
        // The canvas composes the new transform with the one already on its stack.
        canvas->PushColorTransform(new (std::nothrow)
                                       oxColorTransform(LibraryOf(box->GetScene()), color->Member(kStyle_colorAdd)));
    }
    // The matrix and clip are pushed unconditionally and popped unconditionally in EndBoxPaint.
    canvas->PushMatrix();
    canvas->PushClip();
    // The origin moves to the box's offset before any rotation or scale, so the box turns about
    // its own centre.
    canvas->OffsetOrigin(float(offset.x), float(offset.y));
    oxTextGroup* text = style ? style->GetTextGroup() : nullptr;
    if (text && text->IsSet(kStyle_textHighlightString))
        canvas->PushStyleString(text->Member(kStyle_textHighlightString)->GetText());
    oxTransformGroup* transform = style ? style->GetTransformGroup() : nullptr;
    if (!transform) return;
    // Rotation is in degrees and is converted to radians below. Scale is a percentage, so 150
    // gives 1.5. When both are unset or at identity, the matrix is left alone.
    const float rotation = transform->IsSet(kStyle_rotation) ? float(IntOf(transform, kStyle_rotation)) : 0.0f;
    const float scale = transform->IsSet(kStyle_scale) ? float(IntOf(transform, kStyle_scale)) * 0.01f : 1.0f;
    if (rotation == 0.0f && scale == 1.0f) return;
    // Rotation and scale turn about the box's centre; the current translation is kept.
    const float cx = float(size.x / 2), cy = float(size.y / 2);
    canvas->OffsetOrigin(cx, cy);
    oxMatrix local;
    if (scale != 1.0f) local.Scale(scale, scale, 1.0f);
    if (rotation != 0.0f) local.RotateZ(rotation * 3.14159265f / 180.0f);
    oxMatrix combined;
    oxMatrix::Multiply(combined, local, canvas->GetTransform());
    canvas->SetTransform(combined);
    // Moving back by the centre makes the box's own coordinates start at its top-left again under
    // the new matrix.
    canvas->OffsetOrigin(-cx, -cy);
}

// Pops in the same order as BeginBoxPaint's conditional pushes, then the matrix and the clip.
void oxBoxPainter::EndBoxPaint(oxCanvas* canvas, oxBox* box) {
    if (!canvas || !box) return;
    oxBoxStyle* style = box->GetStyle();
    oxColorGroup* color = style ? style->GetColorGroup() : nullptr;
    if (color && color->IsActive()) canvas->PopColorTransform();
    oxTextGroup* text = style ? style->GetTextGroup() : nullptr;
    if (text && text->IsSet(kStyle_textHighlightString)) canvas->PopStyleString();
    canvas->PopMatrix();
    canvas->PopClip();
}

// A null box gives an empty rectangle at the origin.
oxRect oxBoxPainter::GetVisibleBoxRect(oxBox* box) {
    return box ? box->GetVisibleRect() : oxRect{0, 0, 0, 0};
}

// A shadow keyed on alpha is skipped here; CompositeBoxLayer passes it to the layer composite
// instead.
void oxBoxPainter::PaintBoxShadow(oxCanvas* canvas, const oxCanvasRect& rect, oxBoxStyle* style) {
    oxShadowGroup* group = style ? style->GetShadowGroup() : nullptr;
    if (!canvas || !canvas->HasTarget() || !group) return;
    oxShadowStyle shadow;
    ShadowOf(group, false, &shadow);
    // The fill's corners: where they are round, the shadow shows past them.
    float radii[4];
    // A null fill group gives square corners.
    CornersOf(style->GetFillGroup(), kStyle_fillCornerRadiusTop, radii);
    if (!shadow.keyedOnAlpha) shadow.Paint(canvas, rect, radii);
}

// The bevel sits inside the stroke. For example, rect 0,0,100,40 with stroke width 3 becomes
// 3,3,94,34. The bevel uses its own corner radii, not the fill's.
void oxBoxPainter::PaintBoxBevel(oxCanvas* canvas, const oxCanvasRect& rect, oxBoxStyle* style) {
    oxBevelGroup* group = style ? style->GetBevelGroup() : nullptr;
    if (!canvas || !canvas->HasTarget() || !group) return;
    oxShadowStyle bevel;
    ShadowOf(group, true, &bevel);
    oxCanvasRect inner = rect;
    if (oxStrokeGroup* stroke = style->GetStrokeGroup()) {
        // A negative width would grow the rectangle past the box, where its paint outsets do not reach.
        const int32_t w = std::max(0, IntOf(stroke, kStyle_strokeWidth));
        inner = oxCanvasRect{rect.x + w, rect.y + w, rect.width - 2 * w, rect.height - 2 * w};
    }
    float radii[4];
    CornersOf(group, kStyle_bevelCornerRadiusTop, radii);
    bevel.Paint(canvas, inner, radii);
}

void oxBoxPainter::PaintFillGroup(oxCanvas* canvas, oxBoxScene* scene, const oxCanvasRect& rect, oxFillGroup* fill) {
    // Paints nothing without a target, without a fill group, or when the rect is empty in either
    // direction.
    if (!canvas || !canvas->HasTarget() || !fill || rect.width <= 0 || rect.height <= 0) return;
    const oxStyleValue* v = fill->Member(kStyle_fill);
    if (!v) return;
    if (v->GetType() == kStyleUrl) {
        oxPaintElement* element = nullptr;
        // An image is laid out by this group. Any other element is painted as a brush with this
        // group as its context. An image element without a valid bitmap paints nothing.
        if (const oxDibBitmap* image = ImageOfGroup(scene, fill, &element)) {
            PaintImageOfGroup(canvas, rect, image, fill);
        } else if (element && element->GetPaintKind() != oxPaintElement::kImage) {
            PaintBrushElement(canvas, scene, rect, element, fill, nullptr, 0);
        }
    } else {
        // Values that are not urls go to the colour path, which ignores anything that is not a
        // colour.
        FillColorOfGroup(canvas, scene, rect, fill);
    }
}

void oxBoxPainter::PaintBoxFill(oxCanvas* canvas, oxBoxScene* scene, const oxCanvasRect& rect, oxBoxStyle* style) {
    if (style) PaintFillGroup(canvas, scene, rect, style->GetFillGroup());
}

// Stroke resolution starts at depth 0, which bounds the chain of pens.
void oxBoxPainter::PaintBoxStroke(oxCanvas* canvas, oxBoxScene* scene, const oxCanvasRect& rect, oxBoxStyle* style) {
    if (!canvas || !canvas->HasTarget() || !style) return;
    PaintStrokeGroup(canvas, scene, rect, style->GetStrokeGroup(), 0);
}

// Gives the current frame's bitmap, or null. Like a paint, it reports a picture that cannot be
// had.
const oxDibBitmap* oxBoxPainter::GetBoxFillBitmap(oxBoxStyle* style, oxBoxScene* scene) {
    oxPaintElement* element = nullptr;
    return style ? ImageOfGroup(scene, style->GetFillGroup(), &element) : nullptr;
}

oxCanvas* oxBoxPainter::CreateBoxLayer(const oxPoint& size) {
    return ::CreateBoxLayer(size.x, size.y);
}

// Without a style, the layer is composited with a default-built composite record.
void oxBoxPainter::CompositeBoxLayer(oxCanvas* layer, oxCanvas* destination, oxBoxScene* scene, oxBoxStyle* style) {
    oxLayerComposite how;
    if (!style) {
        ::CompositeBoxLayer(layer, destination, how);
        return;
    }
    if (oxColorGroup* color = style->GetColorGroup()) {
        how.flip = AxisOf(KeywordOf(color, kStyle_flip));
        how.blur = color->GetBlurLevel();
        // Opacity is copied only when it is set, so otherwise the record keeps its initial value.
        if (color->IsSet(kStyle_opacity)) how.opacity = IntOf(color, kStyle_opacity);
    }
    oxFillGroup* fill = style->GetFillGroup();
    const oxStyleValue* mask = fill ? fill->Member(kStyle_mask) : nullptr;
    // The keyword auto makes the fill value itself serve as the mask.
    if (mask && mask->GetType() == kStyleKeyword && mask->GetValue() == kKeywordAuto) mask = fill->Member(kStyle_fill);
    FillMask maskSource(scene, fill, mask);
    // The mask applies only when the mask member is set explicitly and is not a null value.
    // maskSource and shadow are locals whose addresses go into `how`, and they are used only
    // within the call below.
    if (mask && fill->IsSet(kStyle_mask) && !mask->IsNull()) how.mask = &maskSource;
    oxShadowStyle shadow;
    if (oxShadowGroup* group = style->GetShadowGroup()) {
        ShadowOf(group, false, &shadow);
        if (shadow.keyedOnAlpha) how.alphaShadow = &shadow;
    }
    ::CompositeBoxLayer(layer, destination, how);
}

// Takes ownership of the layer: after compositing and ending its batch, the layer is deleted, so
// callers must not use it afterwards. A null layer does nothing.
void oxBoxPainter::FinishBoxLayer(oxCanvas* layer, oxCanvas* destination, oxBoxScene* scene, oxBoxStyle* style) {
    if (!layer) return;
    CompositeBoxLayer(layer, destination, scene, style);
    layer->EndBatch();
    delete layer;
}

// A colour gives its value together with the box's fill corners. A url returns true only when it
// names a solid brush that has a fill group; anything else returns false and leaves the outputs
// alone.
bool oxBoxFillValuePainter::GetSolidBrush(const oxStyleValue& value, uint32_t* argb, float radii[4]) {
    oxFillGroup* fill = style_ ? style_->GetFillGroup() : nullptr;
    if (IsColorValue(value)) {
        *argb = ResolveColorValue(value, LibraryOf(scene_));
        CornersOf(fill, kStyle_fillCornerRadiusTop, radii);
        return true;
    }
    if (value.GetType() != kStyleUrl) return false;
    oxPaintElement* e = g_resolver->Resolve(scene_, value);
    if (!e || e->GetPaintKind() != oxPaintElement::kSolidBrush || !e->GetFillGroup()) return false;
    const oxStyleValue* c = e->GetFillGroup()->Member(kStyle_fill);
    *argb = c ? ResolveColorValue(*c, LibraryOf(scene_)) : 0;
    // The box's own corners, when it sets any, round the brush as they round a colour.
    const bool boxSetsCorners = AnyCornerSet(fill, kStyle_fillCornerRadiusTop);
    // Example: the box sets none of its corners and the brush sets 8 on each, so the brush's
    // 8,8,8,8 is used.
    CornersOf(boxSetsCorners ? fill : e->GetFillGroup(), kStyle_fillCornerRadiusTop, radii);
    return true;
}

// Only urls are painted; an unresolved url is reported as a missing picture.
void oxBoxFillValuePainter::PaintBrush(oxCanvas* canvas, const oxStyleValue& value, const oxCanvasRect& rect) {
    if (value.GetType() != kStyleUrl) return;
    oxPaintElement* e = g_resolver->Resolve(scene_, value);
    if (!e) {
        ReportMissingImage(value);
        return;
    }
    oxFillGroup* fill = style_ ? style_->GetFillGroup() : nullptr;
    // A gradient takes the box's corners when the fill group sets any, else none.
    float corners[4] = {0, 0, 0, 0};
    // Forced corners are always passed, so a gradient never falls back to the context's corners: a
    // box with no corner set draws the gradient square.
    if (AnyCornerSet(fill, kStyle_fillCornerRadiusTop)) CornersOf(fill, kStyle_fillCornerRadiusTop, corners);
    PaintBrushElement(canvas, scene_, rect, e, fill, corners, 0);
}

namespace {

// Copies the fields one to one.
oxCanvasRect ToCanvasRect(const oxRect& r) {
    return oxCanvasRect{r.x, r.y, r.width, r.height};
}

// The box paint pass's canvas and painter steps.
class PainterServices : public oxBoxPaintServices {
public:
    // Converts clip edges to a position and size; left 10 and right 50 give width 40. Without a
    // canvas or target it returns false and leaves *out untouched.
    bool GetClipRect(oxCanvas* canvas, oxRect* out) override {
        if (!canvas || !canvas->HasTarget()) return false;
        const RECT c = canvas->GetLocalClipBounds();
        *out = oxRect{c.left, c.top, c.right - c.left, c.bottom - c.top};
        return true;
    }
    // These stack and origin calls do nothing on a null canvas.
    void OffsetOrigin(oxCanvas* canvas, int32_t dx, int32_t dy) override {
        if (canvas) canvas->OffsetOrigin(float(dx), float(dy));
    }
    void PushClip(oxCanvas* canvas) override {
        if (canvas) canvas->PushClip();
    }
    void PopClip(oxCanvas* canvas) override {
        if (canvas) canvas->PopClip();
    }
    void IntersectClip(oxCanvas* canvas, const oxRect& rect) override {
        if (canvas) canvas->IntersectClip(ToCanvasRect(rect));
    }
    void PushMatrix(oxCanvas* canvas) override {
        if (canvas) canvas->PushMatrix();
    }
    void PopMatrix(oxCanvas* canvas) override {
        if (canvas) canvas->PopMatrix();
    }
    // The box is painted at its own rect's position, and its width and height give the centre for
    // rotation and scale.
    void BeginBoxPaint(oxCanvas* canvas, oxBox* box) override {
        if (!box) return;
        const oxRect r = box->GetBoxRect();
        oxPoint offset{r.x, r.y};
        // A window's or popup's box stands at its frame's origin; a box with a frame of its own is
        // painted, like any other, on a canvas that stands at its parent.
        if (box->TestChangeFlags(kChangeFramed) && !box->HasSideTableEntry(kHasFrame)) {
            // A frame at (30,20) gives the offset (-30,-20), which cancels the frame's position.
            const oxPoint p = box->GetFramePosition();
            offset = oxPoint{-p.x, -p.y};
        }
        oxBoxPainter::BeginBoxPaint(canvas, box, offset, oxPoint{r.width, r.height});
    }
    void EndBoxPaint(oxCanvas* canvas, oxBox* box) override { oxBoxPainter::EndBoxPaint(canvas, box); }
    // Fills the outsets in left, top, right, bottom order. Without a shadow group it returns false
    // and leaves `out` untouched.
    bool GetShadowExtents(oxBoxStyle* style, int32_t out[4]) override {
        oxShadowGroup* group = style ? style->GetShadowGroup() : nullptr;
        if (!group) return false;
        oxShadowStyle shadow;
        ShadowOf(group, false, &shadow);
        const RECT o = shadow.GetOutsets();
        out[0] = o.left, out[1] = o.top, out[2] = o.right, out[3] = o.bottom;
        return true;
    }
    void PaintBoxShadow(oxCanvas* canvas, oxBox*, const oxRect& rect, oxBoxStyle* style) override {
        oxBoxPainter::PaintBoxShadow(canvas, ToCanvasRect(rect), style);
    }
    void PaintBoxFill(oxCanvas* canvas, oxBoxScene* scene, const oxRect& rect, oxBoxStyle* style) override {
        oxBoxPainter::PaintBoxFill(canvas, scene, ToCanvasRect(rect), style);
    }
    void PaintBoxFillCrossFade(oxCanvas* canvas, oxBoxScene* scene, const oxRect& rect, oxBoxStyle* style,
                               oxFillCrossFade* fade) override {
        // Nothing is painted without a style. The value painter exists only for the duration of
        // this call.
        if (!style) return;
        oxBoxFillValuePainter painter(scene, style);
        fade->Paint(canvas, &painter, ToCanvasRect(rect));
    }
    // Returns -1 when there is no style, no valid current image, or no element. The frame advances
    // only when its delay is not -1, and the delay returned is read after that step.
    int32_t StepFillAnimation(oxBoxScene* scene, oxBoxStyle* style, bool advance) override {
        oxPaintElement* element = nullptr;
        if (!style || !ImageOfGroup(scene, style->GetFillGroup(), &element) || !element) return -1;
        if (advance && element->GetAnimationDelay() != -1) element->AdvanceAnimation();
        return element->GetAnimationDelay();
    }
    void PaintBoxStroke(oxCanvas* canvas, oxBoxScene* scene, const oxRect& rect, oxBoxStyle* style) override {
        oxBoxPainter::PaintBoxStroke(canvas, scene, ToCanvasRect(rect), style);
    }
    void PaintBoxBevel(oxCanvas* canvas, const oxRect& rect, oxBoxStyle* style) override {
        oxBoxPainter::PaintBoxBevel(canvas, ToCanvasRect(rect), style);
    }
    // The box plays no part in the layer's size.
    oxCanvas* CreateBoxLayerCanvas(oxBox*, int32_t width, int32_t height) override {
        return ::CreateBoxLayer(width, height);
    }
    // FinishBoxLayer deletes the layer. A null box composites with no scene and no style, which
    // means the default composite record.
    void CompositeBoxLayerCanvas(oxCanvas* outer, oxCanvas* layer, oxBox* box) override {
        oxBoxPainter::FinishBoxLayer(layer, outer, box ? box->GetScene() : nullptr, box ? box->GetStyle() : nullptr);
    }
    // The size is set before the target is checked, so the size can give the canvas its target.
    // True is returned only after the batch begins, which pairs it with the EndBatch in
    // FinishSnapshotCanvas.
    bool PrepareSnapshotCanvas(oxCanvas* snapshot, int32_t width, int32_t height, bool transparent) override {
        if (!snapshot) return false;
        snapshot->SetSize(width, height);
        if (!snapshot->HasTarget()) return false;
        snapshot->BeginBatch();
        ClearCanvas(snapshot);
        // A transparent snapshot sets bit 0 of the canvas flags.
        if (transparent) snapshot->flags |= 1;
        return true;
    }
    // The snapshot is composited first and mirrored afterwards, and only for a flip along x; the
    // batch ends last.
    void FinishSnapshotCanvas(oxCanvas* outer, oxCanvas* snapshot, oxBox* box, bool composite) override {
        if (!snapshot || !box) return;
        oxBoxStyle* style = box->GetStyle();
        if (composite) oxBoxPainter::CompositeBoxLayer(snapshot, outer, box->GetScene(), style);
        oxColorGroup* color = style ? style->GetColorGroup() : nullptr;
        if (color && KeywordOf(color, kStyle_flip) == kKeywordX) {
            oxPixelBuffer pixels = snapshot->Target();
            MirrorPixelBufferHorizontally(pixels);
        }
        snapshot->EndBatch();
    }
    // A null fromRect passes a null source rectangle on; `source` is used only when fromRect is
    // given.
    void DrawCanvas(oxCanvas* into, oxCanvas* from, const oxRect& to, const oxRect* fromRect) override {
        if (!into) return;
        const oxCanvasRect d = ToCanvasRect(to);
        const oxCanvasRect source = fromRect ? ToCanvasRect(*fromRect) : oxCanvasRect{};
        into->DrawCanvas(from, &d, fromRect ? &source : nullptr);
    }
};

// The single services object that InstallPaintServices registers.
PainterServices g_services;

} // namespace

// Each call registers the same static object.
void oxBoxPainter::InstallPaintServices() {
    oxSetBoxPaintServices(&g_services);
}
