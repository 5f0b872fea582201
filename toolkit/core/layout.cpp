/*
 * Turns a box's children into a flat list of layout items read from their styles, and applies
 * layout results back to the boxes. BuildLayoutItems allocates one oxLayoutItem per child, and
 * FillLayoutItem fills each entry from the metrics, layout and transform style groups while
 * recording the child's old position and size. Once the children have been arranged,
 * CommitLayoutItems compares those records against the new values and invalidates only the boxes
 * that changed. Around this sit helpers for scrollbars (their attributes and corner margins), hit
 * testing, scrolling a span into view, measuring a natural size, and arranging a root or
 * re-arranging a box with its last placement record.
 */
#include "toolkit/core/layout.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/crt/wide.h"
#include "toolkit/core/box.h"
#include "toolkit/core/placement_record.h"
#include "toolkit/style/box_style.h"
#include "toolkit/style/style_group.h"
#include "toolkit/style/style_tables.h"

namespace {

// Every number a layout reads from a style (lengths, spaces, flex) counts at most kMaxLength.
int32_t MemberInt(const oxStyleGroup* group, int id) {
    const oxStyleValue* v = group ? group->Member(id) : nullptr;
    return v ? oxClampLength(v->GetInt()) : 0;
}

// There are three outcomes: `absent` when the group or member is missing, the keyword's value when
// the member is a keyword, and -1 for any other type. So a length given where a keyword is
// expected reads as no keyword.
int32_t KeywordOf(const oxStyleGroup* group, int id, int32_t absent) {
    const oxStyleValue* v = group ? group->Member(id) : nullptr;
    if (!v) return absent;
    return v->GetType() == kStyleKeyword ? v->GetValue() : -1;
}

bool IsKeyword(const oxStyleValue* v, int keyword) {
    return v && v->GetType() == kStyleKeyword && v->GetValue() == keyword;
}

// A length of the box for layout; a percentage is of the content size of the box's logical parent,
// as that parent was last arranged (0 for a box without one).
int32_t Length(const oxStyleGroup* metrics, int id, const oxBox* box) {
    const oxStyleValue* v = metrics->Member(id);
    if (v->GetType() != kStylePercent) return oxClampLength(v->GetInt());
    const oxBox* parent = box->GetLogicalParent();
    int32_t n = 0;
    oxMetricsGroup::ResolveEdge(id, *v, box->GetPacked(3), parent ? parent->GetPacked(3) : oxPoint{}, &n);
    return oxClampLength(n);
}

// A preferred size: the style value unless it is "aspect", the intrinsic size when that gives 0.
int32_t Preferred(const oxStyleGroup* metrics, int id, int32_t intrinsic, const oxBox* box) {
    int32_t n = IsKeyword(metrics->Member(id), kKeywordAspect) ? 0 : Length(metrics, id, box);
    return n ? n : oxClampLength(intrinsic);
}

// An "auto" maximum gives -1, which Clamp treats as no maximum because it only applies a max above
// 0. A maximum of 0 is ignored the same way.
int32_t Maximum(const oxStyleGroup* metrics, int id, const oxBox* box) {
    return IsKeyword(metrics->Member(id), kKeywordAuto) ? -1 : Length(metrics, id, box);
}

} // namespace

namespace {

// Raises a size to the minimum, else lowers it to a positive maximum; true when it changed.
bool Clamp(int32_t& size, int32_t min, int32_t max) {
    int32_t was = size;
    // The minimum is tested first, so it wins when min exceeds max: size 5, min 10, max 8 gives
    // 10, while size 50, min 10, max 40 gives 40.
    if (size < min)
        size = min;
    else if (max > 0 && max < size)
        size = max;
    return size != was;
}

} // namespace

bool oxLayoutItem::ClampWidth() {
    return Clamp(width, minWidth, maxWidth);
}

bool oxLayoutItem::ClampHeight() {
    return Clamp(height, minHeight, maxHeight);
}

oxLayoutItemList::~oxLayoutItemList() {
    Free();
}

// Resets count along with the pointer, so the list can be rebuilt or destroyed again without a
// second delete.
void oxLayoutItemList::Free() {
    delete[] items;
    items = nullptr;
    count = 0;
}

// Fills list with one item per accepted child of box. A null box or list, or a childless box,
// leaves the list as it was, and a failed allocation leaves items null and count unchanged.
// Orientation, alignment and spacing are stored first because FillLayoutItem reads them for each
// child.
void BuildLayoutItems(oxBox* box, oxLayoutItemList* list, bool includeCollapsed) {
    if (!box || !list) return;
    int children = box->GetChildCount();
    if (children == 0) return;
    oxBoxStyle* style = box->ResolveStyle();
    oxStyleGroup* layout = style ? style->GetLayoutGroup() : nullptr;
    // A vbox tag forces vertical. Otherwise the orient keyword decides, and with no layout group
    // the earlier value of vertical stays.
    if (box->GetTag() == kAtomVbox)
        list->vertical = 1;
    else if (layout)
        list->vertical = KeywordOf(layout, kStyle_orient, -1) == kKeywordVertical;
    // Without a layout group both alignments default to stretch. With one, a missing align member
    // reads as -1, which is not stretch.
    list->hAlign = layout ? KeywordOf(layout, kStyle_hAlign, -1) : kKeywordStretch;
    list->vAlign = layout ? KeywordOf(layout, kStyle_vAlign, -1) : kKeywordStretch;
    list->hSpace = MemberInt(layout, kStyle_hSpace);
    list->vSpace = MemberInt(layout, kStyle_vSpace);
    // Room is made for every child, but count grows only for children FillLayoutItem accepts, so a
    // refused child's slot is reused by the next child.
    list->items = new (std::nothrow) oxLayoutItem[size_t(children)];
    if (!list->items) return;
    for (int i = 0; i < children; ++i) {
        if (FillLayoutItem(box->GetChildAt(i, false), &list->items[list->count], list, includeCollapsed)) ++list->count;
    }
}

// Returns 1 and fills item when child takes part in flow, else 0. Popups, boxes without the flowed
// flag, excluded boxes and (unless includeCollapsed) collapsed boxes are refused before item is
// reset, so a refused child leaves the slot untouched.
int FillLayoutItem(oxBox* child, oxLayoutItem* item, oxLayoutItemList* list, bool includeCollapsed) {
    if (!child || child->GetBoxType() == kAtomPopup || !child->TestChangeFlags(kChangeFlowed)) return 0;
    if (child->IsCollapsed() && !includeCollapsed) return 0;
    if (child->GetStateFlags() & kStateExcluded) return 0;
    oxBoxStyle* style = child->ResolveStyle();
    *item = oxLayoutItem{};
    item->box = child;
    // Only a layout the child already has: the pass must not make layouts for leaves.
    if (oxLayout* own = child->GetLayoutIfMade()) own->ClearValidity();
    // The old position and size let CommitLayoutItem tell, after arranging, whether the child
    // moved or resized.
    oxPoint pos = child->GetPacked(0), size = child->GetPacked(1);
    item->oldX = pos.x;
    item->oldY = pos.y;
    item->oldWidth = uint32_t(size.x);
    item->oldHeight = uint32_t(size.y);
    oxPoint intrinsic = child->GetIntrinsicSize();
    oxStyleGroup* metrics = style ? style->GetMetricsGroup() : nullptr;
    if (metrics) {
        item->marginTop = MemberInt(metrics, kStyle_marginTop);
        item->marginRight = MemberInt(metrics, kStyle_marginRight);
        item->marginBottom = MemberInt(metrics, kStyle_marginBottom);
        item->marginLeft = MemberInt(metrics, kStyle_marginLeft);
        item->paddingLeft = MemberInt(metrics, kStyle_paddingLeft);
        item->paddingTop = MemberInt(metrics, kStyle_paddingTop);
        item->paddingWidth = MemberInt(metrics, kStyle_paddingRight) + item->paddingLeft;
        item->paddingHeight = MemberInt(metrics, kStyle_paddingBottom) + item->paddingTop;
        item->prefWidth = Preferred(metrics, kStyle_width, intrinsic.x, child);
        item->prefHeight = Preferred(metrics, kStyle_height, intrinsic.y, child);
        item->minWidth = Length(metrics, kStyle_minWidth, child);
        item->minHeight = Length(metrics, kStyle_minHeight, child);
        item->maxWidth = Maximum(metrics, kStyle_maxWidth, child);
        item->maxHeight = Maximum(metrics, kStyle_maxHeight, child);
    } else {
        // With no metrics group, margins, padding and limits keep their reset values, and the
        // preferred size is the intrinsic one.
        item->prefWidth = oxClampLength(intrinsic.x);
        item->prefHeight = oxClampLength(intrinsic.y);
    }
    item->intrinsicWidth = oxClampLength(intrinsic.x);
    item->intrinsicHeight = oxClampLength(intrinsic.y);
    // _wtoi reads a non-numeric colspan as 0.
    if (const WCHAR* colspan = child->GetAttributeText(kAtomColspan)) item->colspan = _wtoi(colspan);
    oxStyleGroup* layout = style ? style->GetLayoutGroup() : nullptr;
    item->flex = MemberInt(layout, kStyle_flex);
    // A flexible child stretches along the list's axis, and its flex counts toward totalFlex only
    // while it is not collapsed. firstFlexIndex takes list->count, which is this item's index
    // because count is raised only after this returns.
    if (item->flex != 0) {
        if (list->vertical)
            item->stretchY = 1;
        else
            item->stretchX = 1;
        if (!child->IsCollapsed()) list->totalFlex = oxLengthSum(int64_t(list->totalFlex) + item->flex);
        if (list->firstFlexIndex == -1) list->firstFlexIndex = list->count;
    }
    // Across the axis, a child stretches under stretch alignment only when it has no preferred
    // size there: in a vertical list, prefWidth 0 with hAlign stretch sets stretchX.
    if (list->vertical && list->hAlign == kKeywordStretch && item->prefWidth == 0) item->stretchX = 1;
    if (!list->vertical && list->vAlign == kKeywordStretch && item->prefHeight == 0) item->stretchY = 1;
    // Flexible children are never transformed, so their margins stay as the style gives them.
    if (item->flex == 0) ApplyTransformToLayoutItem(style, item);
    return 1;
}

// Grows the item's margins so its box holds the bounds of the rotated and scaled rectangle.
// Returns 1 when it changed them, and 0 for no transform, an identity transform, an empty size or
// bounds that are too large.
int ApplyTransformToLayoutItem(oxBoxStyle* style, oxLayoutItem* item) {
    oxTransformGroup* transform = style ? style->GetTransformGroup() : nullptr;
    if (!transform || !item) return 0;
    // Angles and scales are no lengths: they are read whole, and a scale too large is refused below.
    const double r = transform->IsSet(kStyle_rotation) ? double(transform->Member(kStyle_rotation)->GetInt()) : 0.0;
    const double s = transform->IsSet(kStyle_scale) ? double(transform->Member(kStyle_scale)->GetInt()) * 0.01 : 1.0;
    if (r == 0.0 && s == 1.0) return 0;
    int32_t w = item->prefWidth, h = item->prefHeight;
    // With no preferred width, the item's current width clamped to its limits stands in; the clamp
    // writes that width back into the item.
    if (w == 0) {
        item->ClampWidth();
        w = item->width;
    }
    if (h == 0) {
        item->ClampHeight();
        h = item->height;
    }
    if (w <= 0 || h <= 0) return 0;
    // The bounds of the centred rectangle turned and scaled, as the painter draws it.
    const double a = r * 3.14159265358979 / 180.0, c = std::fabs(std::cos(a) * s), n = std::fabs(std::sin(a) * s);
    const double mw = c * w + n * h, mh = n * w + c * h;
    // Huge scales would overflow the margins; such a box keeps its plain bounds.
    if (!std::isfinite(mw) || !std::isfinite(mh) || mw > 1e7 || mh > 1e7) return 0;
    const int32_t W = int32_t(std::lround(mw)), H = int32_t(std::lround(mh));
    const double gx = double(W) / w, gy = double(H) / h;
    const int32_t dw = W - w, dh = H - h;
    auto grown = [](int32_t margin, double g) { return int64_t(std::clamp(margin * g, -1e9, 1e9)); };
    // Existing margins scale by the same growth, and the size change is split across the two
    // sides, with integer division putting the odd unit on the left or top. dw 5 gives left 3 and
    // right 2. In the example above dw is -50, so each side loses 25, and gy of 2 doubles the
    // vertical margins.
    item->marginLeft = oxClampLength(grown(item->marginLeft, gx) + dw - dw / 2);
    item->marginRight = oxClampLength(dw / 2 + grown(item->marginRight, gx));
    item->marginTop = oxClampLength(grown(item->marginTop, gy) + dh - dh / 2);
    item->marginBottom = oxClampLength(dh / 2 + grown(item->marginBottom, gy));
    // Stretch is cleared so the layout does not resize a box whose bounds were just fitted to its
    // transform.
    item->stretchX = 0;
    item->stretchY = 0;
    return 1;
}

// Runs after the child has been arranged, with item->box still alive. An unchanged child costs
// nothing, a moved one invalidates its whole subtree, and any change invalidates its measure and
// updates its frame bounds.
void CommitLayoutItem(oxLayoutItem* item) {
    oxBox* child = item->box;
    oxPoint pos = child->GetPacked(0), size = child->GetPacked(1);
    bool moved = pos.x != item->oldX || pos.y != item->oldY;
    bool resized = uint32_t(size.x) != item->oldWidth || uint32_t(size.y) != item->oldHeight;
    if (!moved && !resized) return;
    if (moved) child->InvalidateSubtree(true, true);
    child->InvalidateMeasure();
    child->UpdateFrameBounds(false);
}

void CommitLayoutItems(oxLayoutItemList* list) {
    for (int i = 0; i < list->count; ++i)
        CommitLayoutItem(&list->items[i]);
}

// Unhides or creates the scrollbar for box, then writes max, scale and value into it as decimal
// text. When box has dir rtl, the value written is max instead of value.
void UpdateScrollbarBox(oxPlacementRecord* placement, oxBox* box, oxBox* scrollbar, int32_t max, int32_t scale,
                        int32_t value, int orientation) {
    if (!box) return;
    bool existed = scrollbar != nullptr;
    bool wasVisible = existed && !scrollbar->IsEffectivelyHidden();
    if (scrollbar && scrollbar->IsEffectivelyHidden()) scrollbar->SetHidden(false);
    if (!scrollbar) scrollbar = box->CreateScrollbar(orientation == 1);
    if (!scrollbar) return;
    // Sixteen characters hold any int32_t in decimal, with its sign and terminator.
    WCHAR text[16];
    swprintf(text, 16, u"%d", max);
    scrollbar->SetAttribute(kAtomMax, text, true, false);
    swprintf(text, 16, u"%d", scale);
    scrollbar->SetAttribute(kAtomScale, text, true, false);
    const WCHAR* dir = box->GetAttributeText(kAtomDir);
    swprintf(text, 16, u"%d", dir && _wcsicmp(dir, u"rtl") == 0 ? max : value);
    scrollbar->SetAttribute(kAtomValue, text, true, false);
    // Only a bar that was already visible before this call grows the box's height by the bar's
    // height, and only for orientation 0 with a placement whose outerHeight is 0. A newly created
    // or just unhidden bar does not.
    if (existed && wasVisible && orientation == 0 && placement && placement->outerHeight == 0) {
        oxPoint size = box->GetPacked(1);
        size.y += scrollbar->GetPacked(1).y;
        box->SetBoxSize(size);
    }
}

namespace {

// A keyword style value reads as 0.
int32_t StyleInt(oxBox* box, int propertyId) {
    oxStyleValue v;
    box->GetStyleValue(propertyId, &v);
    return v.GetType() == kStyleKeyword ? 0 : v.GetInt();
}

// Each call starts from the margin's current value, adding the scrollBoth attribute when both bars
// are shown and subtracting it otherwise. Calling it twice with the same flag therefore shifts
// twice. The result is written back in pixels.
void ShiftMargin(oxBox* bar, int propertyId, bool bothShown) {
    const WCHAR* text = bar->GetAttributeText(kAtomScrollBoth);
    int32_t n = text ? _wtoi(text) : 0;
    int32_t margin = oxClampLength(int64_t(StyleInt(bar, propertyId)) + (bothShown ? n : -int64_t(n)));
    bar->SetStyleValue(propertyId, oxStyleValue(margin, kStylePx), 0);
}

} // namespace

// Shifts the vertical bar's bottom margin, and the horizontal bar's right margin, or its left
// margin when box has dir rtl.
void UpdateScrollbarCornerMargins(oxBox* vertical, oxBox* horizontal, bool bothShown, oxBox* box) {
    if (vertical) ShiftMargin(vertical, kStyle_marginBottom, bothShown);
    if (!horizontal) return;
    const WCHAR* dir = box ? box->GetAttributeText(kAtomDir) : nullptr;
    bool rtl = dir && _wcsicmp(dir, u"rtl") == 0;
    ShiftMargin(horizontal, rtl ? kStyle_marginLeft : kStyle_marginRight, bothShown);
}

// Children are tried from last to first, skipping layered ones, and the first hit wins. With no
// hit, the box itself is returned without testing point against it.
oxBox* HitTestChildrenLastFirst(const oxPoint& point, oxBox* box) {
    for (int i = box->GetChildCount() - 1; i >= 0; --i) {
        oxBox* child = box->GetChildAt(i, false);
        if (child->TestChangeFlags(kChangeLayered)) continue;
        if (oxBox* hit = child->HitTest(point)) return hit;
    }
    return box;
}

// Returns a scroll offset that shows the span. A span starting before the view scrolls to its
// start, and one already inside keeps scroll. A span past the end aligns its end with the view's
// end, unless it is at least as large as the view, in which case its start wins. Example: start
// 120, size 30, view 100, scroll 0 gives 150 - 100 = 50.
int32_t oxScrollSpanIntoView(int64_t start, int64_t size, int64_t view, int32_t scroll) {
    if (start < scroll) return oxLengthSum(start);
    if (start + size <= int64_t(scroll) + view) return scroll;
    return oxLengthSum(size >= view ? start : start + size - view);
}

// Each item counts as the larger of its preferred and minimum size (not below 0), plus padding and
// margins. Items add up along the axis with the list's spacing between neighbours, and the largest
// one sets the size across. Example: a vertical list with outer heights 20 and 30 and vSpace 5
// gives along 55. Maximums are not applied, and collapsed children are left out.
oxPoint MeasureNaturalSize(oxBox* box) {
    if (!box) return {};
    oxLayoutItemList list;
    BuildLayoutItems(box, &list, false);
    int64_t along = 0, across = 0;
    for (int i = 0; i < list.count; ++i) {
        const oxLayoutItem& it = list.items[i];
        const int64_t w =
            int64_t(std::max({it.prefWidth, it.minWidth, 0})) + it.paddingWidth + it.marginLeft + it.marginRight;
        const int64_t h =
            int64_t(std::max({it.prefHeight, it.minHeight, 0})) + it.paddingHeight + it.marginTop + it.marginBottom;
        along += (list.vertical ? h : w) + (i > 0 ? (list.vertical ? list.vSpace : list.hSpace) : 0);
        across = std::max(across, list.vertical ? w : h);
    }
    const oxRect padding = box->GetPadding();
    oxPoint size{oxClampLength((list.vertical ? across : along) + padding.x + padding.width),
                 oxClampLength((list.vertical ? along : across) + padding.y + padding.height)};
    // The box's own width and height, where its style gives them, win over its content's.
    oxBoxStyle* style = box->ResolveStyle();
    if (oxStyleGroup* metrics = style ? style->GetMetricsGroup() : nullptr) {
        if (int32_t w = Preferred(metrics, kStyle_width, 0, box); w > 0) size.x = w;
        if (int32_t h = Preferred(metrics, kStyle_height, 0, box); h > 0) size.y = h;
    }
    return size;
}

// The content size is the given size less padding, clamped. The root is placed at the origin
// before it is arranged.
void ArrangeLayoutRoot(oxBox* box, int32_t width, int32_t height) {
    if (!box) return;
    oxRect padding = box->GetPadding();
    oxPlacementRecord record;
    int32_t w = oxClampLength(int64_t(width) - padding.x - padding.width);
    int32_t h = oxClampLength(int64_t(height) - padding.y - padding.height);
    // The root never grows: its maximum is its size even when that is 0.
    record.Construct(true, width, height, width, height, padding.x, padding.y, w, h, w, h, true, true, 0);
    box->SetBoxPosition({0, 0});
    box->Arrange(&record);
}

// Returns false and arranges nothing when box is null or has no stored placement.
bool ArrangeInLastPlacement(oxBox* box) {
    const oxPlacementRecord* last = box ? box->GetPlacement() : nullptr;
    if (!last) return false;
    // The box answers afresh: the copy keeps what it was given and drops what it said last time.
    oxPlacementRecord record = *last;
    record.SetExtra(false, false, 0, 0, 0, 0);
    record.nesting = 0;
    box->Arrange(&record);
    return true;
}

// Uses packed slot 3, the same size that Length resolves percentages against, with slot 2 as the
// origin.
oxContentArea oxContentArea::Of(const oxBox* box) {
    const oxPoint size = box->GetPacked(3), origin = box->GetPacked(2);
    return {size.x, size.y, origin.x, origin.y};
}
