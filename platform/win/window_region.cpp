// Visible regions, exposure and update regions of windows, and the painting calls over them.
#include <algorithm>
#include <vector>

#include "platform/win/gdi_internal.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/screen.h"
#include "platform/win/window_internal.h"
#include "platform/win/window_paint.h"

namespace platform::detail {
namespace {

RectSet ScreenSet() {
    const ScreenConfig& c = GetScreen().config;
    // The whole screen from the current configuration, so a pass after a resize clips to the new
    // size.
    return RectSet(RECT{0, 0, c.width, c.height});
}

// The pixels a window covers on the screen (its rectangle within its shape), ignoring what lies
// above it.
RectSet AreaLocked(const Window* w) {
    const RECT r = ScreenRectLocked(w);
    RectSet area(r);
    if (w->hasShape) {
        // A right-to-left window's shape is given in its mirrored coordinates, as its client is.
        RectSet shape = ClientToPhysicalLocked(w, w->shape);
        // The shape is in window coordinates, so it moves by the window's screen top-left before
        // the intersection.
        shape.Offset(r.left, r.top);
        area &= shape;
    }
    return area;
}

bool Shows(const Window* w) {
    // Looks at the window's own flags only. A shown child of a hidden parent still passes, so
    // callers walk the ancestors themselves.
    return w && (w->style & WS_VISIBLE) && !w->destroying && !w->messageOnly;
}

// Stacking: the topmost band above the rest, then the higher value.
bool Above(const Window* a, const Window* b) {
    const bool ta = (a->exStyle & WS_EX_TOPMOST) != 0, tb = (b->exStyle & WS_EX_TOPMOST) != 0;
    // Any topmost window is above any other window whatever its z. Within the same band the higher
    // z wins, and equal z counts as not above.
    if (ta != tb) return ta;
    return a->z > b->z;
}

void AddOwnUpdateLocked(Window* w, const RectSet& screenPixels, bool erase) {
    const RECT r = ScreenRectLocked(w);
    RectSet local = screenPixels;
    // The update is kept as physical pixels relative to the window's top-left corner. Readers
    // mirror it back through ClientToPhysicalLocked to get client coordinates for a right-to-left
    // window.
    local.Offset(-r.left, -r.top);
    local &= RectSet(RECT{0, 0, r.right - r.left, r.bottom - r.top});
    // Pixels outside the window's rectangle are dropped. If nothing remains, the pending flags
    // stay untouched.
    if (local.Empty()) return;
    w->update |= local;
    // A requested erase sticks until the update is validated or painted.
    w->erasePending = w->erasePending || erase;
    w->updatePending = true;
}

} // namespace

RectSet ClientToPhysicalLocked(const Window* w, const RectSet& client) {
    if (!(w->exStyle & WS_EX_LAYOUTRTL)) return client;
    // Mirrors across the window's width, clamped to 0..INT32_MAX so that an inverted rectangle
    // gives width 0.
    return client.MirroredX(int(std::clamp<int64_t>(int64_t(w->rect.right) - w->rect.left, 0, INT32_MAX)));
}

namespace {

struct WideRect {
    // 64-bit edges let offsets summed over many nested levels exceed LONG before the single clamp
    // at the end.
    int64_t left, top, right, bottom;
};

// A child's place is in its parent's client coordinates; a right-to-left parent counts them from its
// right edge, so the child's left is its distance from there to the child's right edge. Worked out
// from the top-level window down.
WideRect ScreenRectWide(const Window* w) {
    // A parent no longer in the table ends the chain, and the window reached last is treated as
    // top-level.
    std::vector<const Window*> chain{w};
    for (const Window* p = Find(w->parent); p; p = Find(p->parent))
        chain.push_back(p);
    const Window* top = chain.back();
    WideRect r{top->rect.left, top->rect.top, top->rect.right, top->rect.bottom};
    // Runs from the child of the top-level window down to w. Writing i-- > 0 keeps the unsigned
    // index from wrapping.
    for (size_t i = chain.size() - 1; i-- > 0;) {
        const Window* parent = chain[i + 1];
        const RECT& c = chain[i]->rect;
        const int64_t t = r.top + c.top, b = r.top + c.bottom;
        // Example: a parent at screen x 100..300 with a child rect of 10..50 places the child at
        // 110..150. If the parent is mirrored, the child lands at 250..290, 10 pixels in from the
        // right edge.
        if (parent->exStyle & WS_EX_LAYOUTRTL)
            r = WideRect{r.right - c.right, t, r.right - c.left, b};
        else
            r = WideRect{r.left + c.left, t, r.left + c.right, b};
    }
    return r;
}

} // namespace

RECT ScreenRectLocked(const Window* w) {
    const WideRect r = ScreenRectWide(w);
    auto clamp = [](int64_t v) { return LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    // Each edge saturates separately, so a rectangle pushed past the LONG range keeps its edges in
    // order.
    return RECT{clamp(r.left), clamp(r.top), clamp(r.right), clamp(r.bottom)};
}

bool IsDescendantLocked(const Window* w, HWND ancestor) {
    // Strict: a window is not its own descendant, and a null window has none.
    for (const Window* p = w ? Find(w->parent) : nullptr; p; p = Find(p->parent))
        if (ToHandle(p) == ancestor) return true;
    return false;
}

namespace {

// Counts every call to VisibleWithinLocked, including calls for windows that do not show.
uint64_t computations = 0;
// Changes wait for one exposure pass: the bounds of every place a changed window left or took, and
// what windows that left the table showed.
bool passPending = false;
// A single bounding box, so two changes far apart make the pass recheck everything between them.
RECT dirty{0, 0, 0, 0};
// Screen pixels that windows removed from the table showed at their last pass.
RectSet vacatedByGone;
// The screen the kept regions were worked out for.
int keptWidth = -1, keptHeight = -1;

bool EmptyRect(const RECT& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

bool Meet(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Grows dirty to the bounding box. Example: {0,0,10,10} plus {20,0,30,5} gives {0,0,30,10}; empty
// rectangles are ignored.
void AddDirty(const RECT& r) {
    if (EmptyRect(r)) return;
    if (EmptyRect(dirty)) {
        dirty = r;
        return;
    }
    // Only the bounding box is kept, so the gap between the two rectangles is also rechecked.
    dirty = RECT{std::min(dirty.left, r.left), std::min(dirty.top, r.top), std::max(dirty.right, r.right),
                 std::max(dirty.bottom, r.bottom)};
}

// The window's visible pixels, within `part` when given. Windows whose rectangle misses what is
// left are passed over without working out their shapes.
RectSet VisibleWithinLocked(const Window* w, const RECT* part) {
    // Counted before the Shows test, so windows that are not shown count too.
    ++computations;
    if (!Shows(w)) return RectSet();
    RectSet visible = AreaLocked(w);
    visible &= ScreenSet();
    if (part) visible &= RectSet(*part);
    // reach is fixed here and does not shrink as cut removes pixels. Windows whose rectangle
    // misses it are skipped without working out their shapes.
    const RECT reach = visible.Bounds();
    auto cut = [&](const Window* o) {
        if (!visible.Empty() && Meet(ScreenRectLocked(o), reach)) visible -= AreaLocked(o);
    };
    // top climbs with p and ends as the window's top-level ancestor, which the loop after this one
    // compares with the other top-level windows.
    const Window* top = w;
    for (const Window* p = Find(w->parent); p; top = p, p = Find(p->parent)) {
        // A hidden ancestor hides the whole window.
        if (!Shows(p)) return RectSet();
        // Once nothing is left, only the rest of the ancestors' visibility is checked, and the
        // area and sibling work is skipped.
        if (visible.Empty()) continue;
        // Clipped to the parent's whole area, not only its client.
        visible &= AreaLocked(p);
        // Siblings overlap freely unless the window clips them.
        if (top->style & WS_CLIPSIBLINGS)
            for (auto& [h, o] : windows)
                if (o.get() != top && o->parent == top->parent && Shows(o.get()) && Above(o.get(), top)) cut(o.get());
    }
    if (visible.Empty()) return visible;
    // Top-level windows above the window's top-level ancestor cover it, and owned windows are
    // among them.
    for (auto& [h, o] : windows)
        if (o.get() != top && !o->parent && Shows(o.get()) && Above(o.get(), top)) cut(o.get());
    // Shown children are cut out whatever their z.
    if (w->style & WS_CLIPCHILDREN)
        for (auto& [h, o] : windows)
            if (o->parent == ToHandle(w) && Shows(o.get())) cut(o.get());
    return visible;
}

// One exposure pass over the changes since the last: windows in a changed subtree are worked out
// whole, other windows only where the changes reached. `silent` keeps the regions without
// invalidating anything.
void ExposeLocked(bool silent) {
    const ScreenConfig& c = GetScreen().config;
    // A screen of a new size sends every window through a full recomputation.
    const bool screenChanged = c.width != keptWidth || c.height != keptHeight;
    if (!passPending && !screenChanged) return;
    keptWidth = c.width;
    keptHeight = c.height;
    struct Entry {
        Window* w;
        bool changed;
        bool repaint;
        RectSet now;
    };
    std::vector<Entry> affected;
    std::vector<Window*> others;
    for (auto& [h, o] : windows) {
        bool changed = false, repaint = false;
        // A window counts as changed if it or any ancestor was marked. repaint is set if any
        // marked ancestor asked for it.
        for (const Window* p = o.get(); p; p = Find(p->parent))
            if (p->exposeChanged) changed = true, repaint = repaint || p->exposeRepaint;
        if (changed || screenChanged) {
            affected.push_back(Entry{o.get(), changed, repaint, RectSet()});
            // Only a window that was marked itself adds its current rectangle; ChangingLocked
            // already added where it stood before.
            if (o->exposeChanged) AddDirty(ScreenRectLocked(o.get()));
        } else {
            others.push_back(o.get());
        }
    }
    // An unchanged window joins when its rectangle meets dirty and it shows now or showed
    // something at the last pass.
    for (Window* o : others)
        if ((Shows(o) || !o->exposed.Empty()) && !EmptyRect(dirty) && Meet(ScreenRectLocked(o), dirty))
            affected.push_back(Entry{o, false, false, RectSet()});
    RectSet vacated = vacatedByGone;
    for (Entry& e : affected) {
        if (e.changed || screenChanged) {
            e.now = VisibleWithinLocked(e.w, nullptr);
        } else {
            // The old exposure outside dirty is kept, and the part inside dirty is recomputed.
            e.now = RectSet::Combine(e.w->exposed, RectSet(dirty), RectSet::kDiff);
            e.now |= VisibleWithinLocked(e.w, &dirty);
        }
        // Pixels a changed window no longer shows become vacated, to be repainted by the windows
        // below.
        if (e.changed) vacated |= RectSet::Combine(e.w->exposed, e.now, RectSet::kDiff);
    }
    for (Entry& e : affected) {
        if (!silent && !e.now.Empty()) {
            // A repaint takes everything the window now shows; otherwise only the pixels it did
            // not show before are taken.
            RectSet gained = e.repaint ? e.now : RectSet::Combine(e.now, e.w->exposed, RectSet::kDiff);
            // Any vacated pixels a window now shows are invalidated for it, even if it showed them
            // before.
            if (!vacated.Empty()) gained |= RectSet::Combine(vacated, e.now, RectSet::kAnd);
            if (!gained.Empty()) AddOwnUpdateLocked(e.w, gained, true);
        }
        // A silent pass still stores the new regions.
        e.w->exposed = std::move(e.now);
        e.w->exposeChanged = e.w->exposeRepaint = false;
    }
    passPending = false;
    dirty = RECT{0, 0, 0, 0};
    vacatedByGone.Clear();
}

} // namespace

RectSet VisibleRegionLocked(const Window* w) {
    return VisibleWithinLocked(w, nullptr);
}

void ChangingLocked(Window* w) {
    AddDirty(ScreenRectLocked(w));
    // Call this before the change, so the old rectangle goes into dirty; the new one is added when
    // the pass runs.
    w->exposeChanged = true;
    passPending = true;
}

void ChangedLocked(Window* w, bool repaint) {
    w->exposeChanged = true;
    // repaint accumulates until the pass clears it.
    w->exposeRepaint = w->exposeRepaint || repaint;
    passPending = true;
}

void ExposePendingLocked() {
    ExposeLocked(false);
}

void RestyledLocked(Window* w) {
    ChangingLocked(w);
    // Runs a silent pass at once. Any other changes still pending are folded into the same pass
    // and invalidate nothing.
    ExposeLocked(true);
}

void ForgetExposedLocked(Window* w) {
    // The gone window's pixels join vacatedByGone, so the windows below repaint them at the next
    // pass.
    vacatedByGone |= w->exposed;
    w->exposed.Clear();
    passPending = true;
}

uint64_t VisibleRegionComputations() {
    std::lock_guard lock(tableMutex);
    return computations;
}

void AddUpdateLocked(Window* w, const RectSet& screenPixels, bool erase) {
    if (!w || w->destroying || w->messageOnly) return;
    AddOwnUpdateLocked(w, screenPixels, erase);
    // A parent that draws over its children leaves them to paint again.
    if (w->style & WS_CLIPCHILDREN) return;
    for (auto& [h, o] : windows)
        if (o->parent == ToHandle(w) && Shows(o.get()))
            AddUpdateLocked(o.get(), RectSet::Combine(screenPixels, AreaLocked(o.get()), RectSet::kAnd), erase);
}

RectSet VisibleRegion(HWND hwnd) {
    std::lock_guard lock(tableMutex);
    // Returns what the pass stored, after any pending pass has run.
    ExposePendingLocked();
    const Window* w = Find(hwnd);
    return w ? w->exposed : RectSet();
}

} // namespace platform::detail

using namespace platform::detail;

namespace {

// The window's client area in screen pixels, for a client rectangle or the whole area.
bool ClientPixels(HWND hwnd, const RECT* rect, RectSet* out, Window** window) {
    // The caller holds tableMutex.
    Window* w = Find(hwnd);
    if (!w || w->destroying) return false;
    const RECT r = ScreenRectLocked(w);
    RectSet pixels(r);
    if (rect) {
        RECT c = *rect;
        c = RECT{std::clamp<LONG>(c.left, -0x3FFFFFFF, 0x3FFFFFFF), std::clamp<LONG>(c.top, -0x3FFFFFFF, 0x3FFFFFFF),
                 std::clamp<LONG>(c.right, -0x3FFFFFFF, 0x3FFFFFFF),
                 std::clamp<LONG>(c.bottom, -0x3FFFFFFF, 0x3FFFFFFF)};
        // The client rectangle is mirrored for a right-to-left window and then moved to screen
        // pixels.
        RectSet part = ClientToPhysicalLocked(w, RectSet(c));
        part.Offset(r.left, r.top);
        pixels &= part;
    }
    *out = pixels;
    *window = w;
    return true;
}

// clientPixels are in the stored, window-relative form. Only an update emptied completely clears
// both flags; a partial validation keeps any pending erase.
void Validate(Window* w, const RectSet* clientPixels) {
    if (clientPixels)
        w->update -= *clientPixels;
    else
        w->update.Clear();
    if (w->update.Empty()) {
        w->updatePending = false;
        w->erasePending = false;
    }
}

} // namespace

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    std::lock_guard lock(tableMutex);
    RectSet pixels;
    Window* w;
    if (!ClientPixels(hwnd, rect, &pixels, &w)) return FALSE;
    // A null rect invalidates the whole window rectangle.
    AddUpdateLocked(w, pixels, erase != 0);
    return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
    const RectSet* region = RegionPixels(rgn);
    // A null region means the whole window; a handle that is not a region fails.
    if (rgn && !region) return FALSE;
    std::lock_guard lock(tableMutex);
    RectSet pixels;
    Window* w;
    if (!ClientPixels(hwnd, nullptr, &pixels, &w)) return FALSE;
    if (region) {
        RectSet part = ClientToPhysicalLocked(w, *region);
        const RECT r = ScreenRectLocked(w);
        part.Offset(r.left, r.top);
        pixels &= part;
    }
    AddUpdateLocked(w, pixels, erase != 0);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    std::lock_guard lock(tableMutex);
    // The pending pass runs first, so exposures it would add are not left to reappear after the
    // validation.
    ExposePendingLocked();
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    if (!rect) {
        Validate(w, nullptr);
        return TRUE;
    }
    // The rectangle is mirrored into the stored form and not offset, since the update is
    // window-relative.
    RectSet part = ClientToPhysicalLocked(w, RectSet(*rect));
    Validate(w, &part);
    return TRUE;
}

BOOL ValidateRgn(HWND hwnd, HRGN rgn) {
    const RectSet* region = RegionPixels(rgn);
    if (rgn && !region) return FALSE;
    std::lock_guard lock(tableMutex);
    ExposePendingLocked();
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    if (!region) {
        Validate(w, nullptr);
        return TRUE;
    }
    const RectSet part = ClientToPhysicalLocked(w, *region);
    Validate(w, &part);
    return TRUE;
}

namespace {

// Sends WM_ERASEBKGND for a pending erase; the answer tells whether it was done.
bool EraseNow(HWND hwnd) {
    // Returns true when no erase is pending, and false when no DC could be had.
    RectSet pixels;
    {
        std::lock_guard lock(tableMutex);
        ExposePendingLocked();
        Window* w = Find(hwnd);
        if (!w || !w->erasePending) return true;
        // Cleared before sending, so a handler that calls back does not erase again.
        w->erasePending = false;
        pixels = w->update;
        // Converted to screen pixels to clip the DC to the update.
        pixels.Offset(ScreenRectLocked(w).left, ScreenRectLocked(w).top);
    }
    HDC dc = GetClippedWindowDC(hwnd, pixels);
    if (!dc) return false;
    const bool erased = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0;
    ReleaseDC(hwnd, dc);
    return erased;
}

} // namespace

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase) {
    // The erase runs before the lock is taken, because it sends a message.
    if (erase) EraseNow(hwnd);
    std::lock_guard lock(tableMutex);
    ExposePendingLocked();
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    // Given in client coordinates; for an empty update it is the bounds of an empty set.
    if (rect) *rect = ClientToPhysicalLocked(w, w->update).Bounds();
    return !w->update.Empty();
}

int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
    // Only a region handle can receive the result.
    if (!RegionPixels(rgn)) return ERROR;
    if (erase) EraseNow(hwnd);
    RectSet update;
    {
        std::lock_guard lock(tableMutex);
        ExposePendingLocked();
        Window* w = Find(hwnd);
        if (!w) return ERROR;
        update = ClientToPhysicalLocked(w, w->update);
    }
    return SetRegionPixels(rgn, update);
}

BOOL UpdateWindow(HWND hwnd) {
    bool pending;
    {
        std::lock_guard lock(tableMutex);
        ExposePendingLocked();
        Window* w = Find(hwnd);
        if (!w) return FALSE;
        // A hidden window gets no WM_PAINT but keeps its update.
        pending = w->updatePending && (w->style & WS_VISIBLE);
    }
    // Sent straight to the procedure, not posted to the queue.
    if (pending) SendMessageW(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    if (!ps) return nullptr;
    *ps = PAINTSTRUCT{};
    RectSet update;
    bool erase;
    RECT origin;
    {
        std::lock_guard lock(tableMutex);
        ExposePendingLocked();
        Window* w = Find(hwnd);
        if (!w) return nullptr;
        // The whole update is taken and cleared under the lock, so invalidations made while
        // painting start a fresh update.
        update = w->update;
        erase = w->erasePending;
        origin = ScreenRectLocked(w);
        // rcPaint holds client-coordinate bounds, mirrored back for a right-to-left window.
        ps->rcPaint = ClientToPhysicalLocked(w, update).Bounds();
        w->update.Clear();
        w->updatePending = false;
        w->erasePending = false;
    }
    update.Offset(origin.left, origin.top);
    HDC dc = GetClippedWindowDC(hwnd, update);
    if (!dc) return nullptr;
    ps->hdc = dc;
    // fErase is true when an erase was pending and the procedure answered 0 to WM_ERASEBKGND,
    // leaving the erase to the painter.
    ps->fErase = erase && SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps || !ps->hdc) return FALSE;
    ReleaseDC(hwnd, ps->hdc);
    return TRUE;
}

// The third argument is ignored, and a null region removes the shape.
int SetWindowRgn(HWND hwnd, HRGN rgn, BOOL) {
    const RectSet* region = RegionPixels(rgn);
    if (rgn && !region) return 0;
    {
        std::lock_guard lock(tableMutex);
        Window* w = Find(hwnd);
        if (!w) return 0;
        ChangingLocked(w);
        w->hasShape = region != nullptr;
        w->shape = region ? *region : RectSet();
        ChangedLocked(w, false);
    }
    if (rgn) DeleteObject(rgn); // the window keeps its own copy of the pixels
    return 1;
}

int GetWindowRgn(HWND hwnd, HRGN rgn) {
    if (!RegionPixels(rgn)) return ERROR;
    RectSet shape;
    {
        std::lock_guard lock(tableMutex);
        Window* w = Find(hwnd);
        // A window without a shape gives ERROR.
        if (!w || !w->hasShape) return ERROR;
        shape = w->shape;
    }
    return SetRegionPixels(rgn, shape);
}

HWND WindowFromPoint(POINT point) {
    std::lock_guard lock(tableMutex);
    // The topmost top-level window whose visible pixels hold the point, then its deepest child.
    Window* best = nullptr;
    for (auto& [h, w] : windows)
        if (!w->parent && Shows(w.get()) && AreaLocked(w.get()).Contains(point.x, point.y) &&
            (!best || Above(w.get(), best)))
            best = w.get();
    // Descends through children whose area holds the point, taking the highest z at each level,
    // until none does. Children are tested by their own area, not clipped to their parent.
    for (bool deeper = best != nullptr; deeper;) {
        deeper = false;
        Window* child = nullptr;
        for (auto& [h, w] : windows)
            if (w->parent == ToHandle(best) && Shows(w.get()) && AreaLocked(w.get()).Contains(point.x, point.y) &&
                (!child || w->z > child->z))
                child = w.get();
        if (child) best = child, deeper = true;
    }
    return best ? ToHandle(best) : nullptr;
}
