// Activation, keyboard focus, mouse capture, enabling, re-parenting and coordinates of windows.
#include <algorithm>

#include "platform/shell/menu_bar.h"
#include "platform/shell/single_instance.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/window_internal.h"

using namespace platform::detail;

namespace {

// One UI thread holds these, as on the device.
HWND active = nullptr;
// The foreground handle is set only by SetForegroundWindow, as a top-level window or the desktop
// handle, and ForgetWindowState hands it over to whatever became active.
HWND foreground = nullptr;
// Focus may rest on a child window as well as a top-level one; null means no window has it.
HWND focus = nullptr;
HWND capture = nullptr;
// Only SetCursorPos moves this point, and GetCursorPos reads it back unchanged.
POINT cursor{0, 0};

// Only the address of this variable is used, as the handle that GetDesktopWindow returns.
char desktopAnchor;

// Follows parent links only, not owners, so an owned window is its own top. It gives null for an
// unknown handle, or when a parent along the way is no longer in the table.
HWND TopLevelOf(HWND hwnd) {
    std::lock_guard lock(tableMutex);
    Window* w = Find(hwnd);
    while (w && w->parent)
        w = Find(w->parent);
    return w ? ToHandle(w) : nullptr;
}

// A shown, enabled top-level window of the thread that does not refuse activation.
bool CanTakeActivationLocked(const Window* w, DWORD thread) {
    return !w->parent && !w->messageOnly && !w->destroying && w->thread == thread && (w->style & WS_VISIBLE) &&
           !(w->style & WS_DISABLED) && !(w->exStyle & WS_EX_NOACTIVATE);
}

// False for a handle not in the table and for a window already being destroyed.
bool Alive(HWND hwnd) {
    std::lock_guard lock(tableMutex);
    Window* w = Find(hwnd);
    return w && !w->destroying;
}

} // namespace

HWND GetDesktopWindow() {
    return reinterpret_cast<HWND>(&desktopAnchor);
}

HWND SetActiveWindow(HWND hwnd) {
    // The desktop handle deactivates everything. Any other handle is replaced by its top-level
    // window, so activating a child activates the window that holds it.
    HWND top = hwnd == GetDesktopWindow() ? nullptr : TopLevelOf(hwnd);
    // A non-null handle that is not in the table fails and changes nothing; null passes through
    // and deactivates.
    if (hwnd && hwnd != GetDesktopWindow() && !top) return nullptr;
    HWND old = active;
    // Activating the window that is already active sends no messages.
    if (top == old) return old;
    active = top;
    // The state changes before any message goes out, so the losing window's WA_INACTIVE handler
    // already sees the new active window.
    if (old && IsWindow(old)) SendMessageW(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(top));
    // The check against active skips WA_ACTIVE when the old window's handler has meanwhile moved
    // activation elsewhere.
    if (top && active == top) SendMessageW(top, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    platform::shell::OnActiveWindowChanged(active); // the active window's menu bar shows
    return old;
}

HWND GetActiveWindow() {
    return active;
}

BOOL SetForegroundWindow(HWND hwnd) {
    // A window of another process (as FindWindowW found it) comes forward through its owner.
    if (platform::IsWindowOfOtherProcess(hwnd)) return platform::ActivateWindowOfOtherProcess(hwnd);
    // The desktop becomes foreground and no window stays active.
    if (hwnd == GetDesktopWindow()) {
        foreground = hwnd;
        SetActiveWindow(nullptr);
        return TRUE;
    }
    // A child brings its top-level window forward; an unknown handle fails.
    HWND top = TopLevelOf(hwnd);
    if (!top) return FALSE;
    foreground = top;
    SetActiveWindow(top);
    return TRUE;
}

HWND GetForegroundWindow() {
    return foreground;
}

// Only an on/off flag is kept: every dwFlags value except FLASHW_STOP turns it on. The return is
// whether the window was flashing before the call.
BOOL FlashWindowEx(const FLASHWINFO* info) {
    if (!info || info->cbSize != sizeof(FLASHWINFO)) return FALSE;
    std::lock_guard lock(tableMutex);
    Window* w = Find(info->hwnd);
    if (!w || w->destroying) return FALSE;
    const bool was = w->flashing;
    w->flashing = info->dwFlags != FLASHW_STOP;
    return was;
}

bool platform::IsWindowFlashing(HWND hwnd) {
    std::lock_guard lock(tableMutex);
    Window* w = Find(hwnd);
    return w && !w->destroying && w->flashing;
}

bool platform::IsAnyWindowFlashing() {
    std::lock_guard lock(tableMutex);
    for (const auto& [handle, w] : windows)
        if (w->flashing && !w->destroying) return true;
    return false;
}

HWND SetFocus(HWND hwnd) {
    // Null clears the focus. An unknown or dying window fails with null and leaves the focus where
    // it was.
    if (hwnd && !Alive(hwnd)) return nullptr;
    HWND old = focus;
    // Focusing the window that already has focus sends nothing.
    if (hwnd == old) return old;
    focus = hwnd;
    if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // Skipped if the WM_KILLFOCUS handler already moved the focus somewhere else.
    if (hwnd && focus == hwnd) SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() {
    return focus;
}

HWND SetCapture(HWND hwnd) {
    // Null is refused here, since Alive(nullptr) is false; dropping the capture goes through
    // ReleaseCapture.
    if (!Alive(hwnd)) return nullptr;
    HWND old = capture;
    capture = hwnd;
    // Only the window that loses capture is told, with the new holder in lParam. Taking the
    // capture again for the same window sends nothing.
    if (old && old != hwnd && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

BOOL ReleaseCapture() {
    HWND old = capture;
    capture = nullptr;
    // lParam 0 tells the old holder that no window took over.
    if (old && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    return capture;
}

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    *point = cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    cursor = POINT{x, y};
    return TRUE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    bool wasDisabled;
    {
        std::lock_guard lock(tableMutex);
        Window* w = Find(hwnd);
        if (!w) return FALSE;
        wasDisabled = (w->style & WS_DISABLED) != 0;
        // When the window already has the requested state, the call returns early without
        // WM_ENABLE. The result is always the previous disabled state.
        if (wasDisabled == !enable) return wasDisabled;
        if (enable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
    }
    // Only capture and focus held by this exact window are dropped; a focused child of it keeps
    // the focus.
    if (!enable && (focus == hwnd || capture == hwnd)) {
        if (capture == hwnd) ReleaseCapture();
        if (focus == hwnd) SetFocus(nullptr);
    }
    // Sent after the lock is released, so the procedure can call back into the table.
    SendMessageW(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    std::lock_guard lock(tableMutex);
    Window* w = Find(hwnd);
    return w && !(w->style & WS_DISABLED);
}

HWND SetParent(HWND hwnd, HWND parent) {
    std::lock_guard lock(tableMutex);
    Window* w = Find(hwnd);
    Window* p = parent ? Find(parent) : nullptr;
    // Fails for an unknown window, an unknown new parent, the window as its own parent, or a
    // parent inside the window's own subtree. That last case would make a cycle that the parent
    // walks elsewhere in this code would never leave.
    if (!w || (parent && !p) || p == w || (p && IsDescendantLocked(p, hwnd))) return nullptr;
    // Records where the window stood before its rect starts being read in the new parent's client
    // coordinates.
    ChangingLocked(w);
    // Returns the previous parent, or the owner for a top-level window, and the desktop handle
    // when there was neither.
    HWND old = w->parent ? w->parent : w->owner;
    w->parent = parent;
    // A window with a parent has no owner.
    w->owner = nullptr;
    // The window goes above all its new siblings.
    w->z = nextZ++;
    // With repaint set, the whole moved subtree is invalidated at the next exposure pass.
    ChangedLocked(w, true);
    return old ? old : GetDesktopWindow();
}

namespace {

// The client origin on the screen; a right-to-left window's client x runs leftwards from its
// right edge, so that its origin is its top-right pixel.
struct ClientFrame {
    POINT origin{0, 0};
    bool mirrored = false;
    // Example: a mirrored frame with origin.x 299 maps client x 10 to screen 289, and
    // ToClientX(289) gives 10 back.
    int64_t ToScreenX(int64_t x) const { return mirrored ? origin.x - x : origin.x + x; }
    int64_t ToClientX(int64_t x) const { return mirrored ? origin.x - x : x - origin.x; }
};

bool FrameOf(HWND hwnd, ClientFrame* frame) {
    std::lock_guard lock(tableMutex);
    Window* w = Find(hwnd);
    if (!w) return false;
    const RECT r = ScreenRectLocked(w);
    frame->mirrored = (w->exStyle & WS_EX_LAYOUTRTL) != 0;
    // r.right - 1 is the rightmost pixel column, so mirrored client x 0 falls on it.
    frame->origin = POINT{frame->mirrored ? r.right - 1 : r.left, r.top};
    return true;
}

LONG Narrow(int64_t v) {
    // Sums done in 64 bits saturate at the LONG limits instead of wrapping.
    return LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

BOOL ClientToScreen(HWND hwnd, POINT* point) {
    ClientFrame f;
    if (!point || !FrameOf(hwnd, &f)) return FALSE;
    point->x = Narrow(f.ToScreenX(point->x));
    point->y = Narrow(int64_t(point->y) + f.origin.y);
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    ClientFrame f;
    if (!point || !FrameOf(hwnd, &f)) return FALSE;
    point->x = Narrow(f.ToClientX(point->x));
    point->y = Narrow(int64_t(point->y) - f.origin.y);
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    ClientFrame a, b;
    // A null from or to stands for the screen, whose frame keeps origin 0,0 and is not mirrored.
    // The call fails for an unknown window, or for a null array with a nonzero count.
    if ((from && !FrameOf(from, &a)) || (to && !FrameOf(to, &b)) || (!points && count)) return 0;
    for (UINT i = 0; i < count; ++i) {
        // Each x goes to the screen through the source frame and back through the target frame, so
        // either side may be mirrored.
        points[i].x = Narrow(b.ToClientX(a.ToScreenX(points[i].x)));
        points[i].y = Narrow(int64_t(points[i].y) + a.origin.y - b.origin.y);
    }
    // The origin offsets are packed into 16-bit halves, x low and y high. Example: dx 100 and dy
    // -5 give 0xFFFB0064. A result of 0 comes both from failure and from equal origins.
    const int dx = a.origin.x - b.origin.x, dy = a.origin.y - b.origin.y;
    return int(uint32_t(uint16_t(dx)) | uint32_t(uint16_t(dy)) << 16);
}

namespace platform::detail {

void ForgetWindowState(HWND hwnd) {
    // Matches the window itself or any window below it. The lock is taken per test, because
    // ReleaseCapture and SetFocus below send messages and run without it.
    auto inTree = [hwnd](HWND h) {
        if (!h) return false;
        if (h == hwnd) return true;
        std::lock_guard lock(tableMutex);
        return IsDescendantLocked(Find(h), hwnd);
    };
    // Capture and focus are dropped when the window or any of its descendants holds them.
    if (inTree(capture)) ReleaseCapture();
    if (inTree(focus)) SetFocus(nullptr);
    // Only the window itself is compared, since active only ever holds a top-level handle or null.
    if (active == hwnd) {
        // Activation goes back to the owner when it can take it, else to the topmost window of the
        // thread that can: keys would otherwise reach no window at all.
        HWND next = nullptr;
        {
            std::lock_guard lock(tableMutex);
            Window* w = Find(hwnd);
            // A window without an owner gives Find(nullptr), which is null, so the scan below
            // runs.
            Window* o = w ? Find(w->owner) : nullptr;
            if (o && (o->style & WS_VISIBLE) && !o->destroying) {
                next = ToHandle(o);
            } else if (w) {
                const Window* top = nullptr;
                // Keeps the highest z among the thread's other windows that could take activation.
                for (const auto& [handle, other] : windows)
                    if (other.get() != w && CanTakeActivationLocked(other.get(), w->thread) &&
                        (!top || other->z > top->z))
                        top = other.get();
                if (top) next = ToHandle(top);
            }
        }
        // next may be null, which leaves no window active.
        SetActiveWindow(next);
    }
    // The foreground follows whatever activation settled on, possibly null.
    if (foreground == hwnd) foreground = active;
}

} // namespace platform::detail
