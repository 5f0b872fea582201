// The frame's window procedure: window messages turned into toolkit events.
#include "graphics/paint/canvas.h"
#include "platform/win/gdi.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/timer.h"
#include "platform/win/window_paint.h"
#include "toolkit/core/box.h"
#include "toolkit/core/dom_event.h"
#include "toolkit/scene/runtime.h"
#include "toolkit/scene/scene.h"
#include "toolkit/style/ui_scale.h"
#include "toolkit/widgets/frame.h"
#include "toolkit/widgets/frame_input.h"
#include "toolkit/widgets/frame_site.h"
#include "toolkit/widgets/input_box.h"

namespace {

// Id of the timer that polls for the cursor leaving the window. WM_TIMER ignores any other id, and
// it kills this timer once the cursor is found outside.
constexpr UINT kMouseLeaveTimer = 100;

// Button number for the event. Left is 1, right is 2, middle is 3. The X buttons give 4 when bit
// 16 of wParam is set, else 5: 0x10000 gives 4 and 0x20000 gives 5. Moves and any other message
// give 0.
int32_t MouseButton(UINT message, WPARAM wParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
        return 1;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        return 2;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        return 3;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
        return (wParam & 0x10000) ? 4 : 5;
    default:
        return 0;
    }
}

// Each word is cast through int16_t so points left of or above the origin stay negative: a low
// word of 0xFFF6 gives x = -10.
oxPoint PointOf(LPARAM lParam) {
    return {int16_t(LOWORD(ULONG_PTR(lParam))), int16_t(HIWORD(ULONG_PTR(lParam)))};
}

// Tests the high bit of GetKeyState, which reflects the key as of the message being handled.
// Callers pass 16, 17 and 18 for shift, ctrl and alt.
bool KeyDown(int vk) {
    return (GetKeyState(vk) & 0x8000) != 0;
}

} // namespace

// Cases that return skip DefWindowProcW. Cases that break, such as WM_ACTIVATE and most key and
// button messages, also get the default processing at the end.
LRESULT oxFrame::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND hwnd = window_;
    oxFrameSite* site = Site();
    switch (message) {
    case WM_DESTROY:
        OnWindowDestroyed();
        return 0;
    case WM_MOVE: {
        // The position is stored before "moved" is dispatched, so listeners already see the new
        // place.
        StoreWindowPosition();
        oxNotificationEvent moved(kAtomMoved, owner_);
        Dispatch(&moved);
        return 0;
    }
    case WM_SIZE: {
        // Only restored and maximized sizes are stored, so a minimized window's size never
        // replaces the last real one.
        if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED) {
            StoreWindowSize();
            StoreWindowPosition();
            // The frame is not updated here before its first update, nor when the site is
            // embedded.
            if (!firstUpdate_ && !(site && site->IsEmbedded())) Update(false);
            if (owner_) {
                owner_->SetMaximized(wParam == SIZE_MAXIMIZED);
                owner_->SetMinimized(false);
            }
        } else if (wParam == SIZE_MINIMIZED && owner_) {
            owner_->SetMinimized(true);
            owner_->SetMaximized(false);
        }
        // "resized" goes out for every WM_SIZE, including minimizing and the other size kinds.
        oxNotificationEvent resized(kAtomResized, owner_);
        Dispatch(&resized);
        return 0;
    }
    case WM_ACTIVATE: {
        // Any activation other than WA_INACTIVE counts as active, including activation by a click.
        const bool on = LOWORD(wParam) != WA_INACTIVE;
        if (owner_) owner_->SetActive(on);
        oxNotificationEvent event(on ? kAtomActivated : kAtomDeactivated, owner_);
        Dispatch(&event);
        break;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc && canvas_ && canvas_->HasTarget()) {
            // The painting DC keeps to the update region; the canvas is copied as it is.
            canvas_->SetClipRect(nullptr);
            canvas_->ResetClip();
            canvas_->CopyToDC(dc);
        }
        // EndPaint runs even when nothing was copied, so the update region is always validated.
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        // The background is not erased. The DC's clip box is invalidated on the frame instead, and
        // returning 1 reports the erase as done.
        StoreWindowPosition();
        RECT box;
        if (wParam && GetClipBox(reinterpret_cast<HDC>(wParam), &box) != ERROR) {
            oxRect r;
            r.FromRECT(box);
            Invalidate(&r, false);
        }
        return 1;
    }
    case WM_GETDLGCODE:
        return 1;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
        const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        const bool system = message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
        if (down) {
            // The owner that gets a key-down is remembered only if none is held, so held or
            // repeated keys keep the first one. A release clears it. Example: pressed in frame A
            // and released in frame B, B drops the key-up, but DefWindowProcW still sees it.
            if (!keyDownOwner) keyDownOwner = owner_;
        } else {
            oxBox* previous = keyDownOwner;
            keyDownOwner = nullptr;
            if (previous && previous != owner_) break; // its key-down went to another frame
        }
        // Tab and F4 as system keys belong to the platform.
        if (system && (wParam == 9 || wParam == 115)) break;
        // Pending change notifications go out ahead of the key event.
        if (site) site->FlushChangeNotifications();
        // HandleKeyMessage writes into keyDefaultAllowed_ whether the key events kept propagating,
        // and the WM_CHAR case below reads it.
        HandleKeyMessage(oxInputBox::MessageToEventAtom(message), UINT(wParam), lParam, &keyDefaultAllowed_);
        break;
    }
    case WM_CHAR:
    case WM_SYSCHAR:
        // If a key handler stopped its key, the next character message is returned unhandled. The
        // flag is then reset, so only that one character is dropped.
        if (keyDefaultAllowed_) break;
        keyDefaultAllowed_ = true; // swallowed once
        return 0;
    case WM_COMMAND:
        // The low word of wParam is the command id.
        return HandleMenuCommand(kAtomMenuCommand, LOWORD(wParam));
    case WM_CONTEXTMENU:
        HandleContextMenu(lParam);
        return 0;
    case WM_TIMER:
        // Timers other than the leave timer, or this one once tracking has stopped, do nothing.
        if (wParam != kMouseLeaveTimer || !trackingMouseLeave_) return 0;
        {
            POINT cursor;
            GetCursorPos(&cursor);
            const oxRect r = GetWindowRect();
            // The cursor is still over the window rect, so polling goes on.
            if (r.Contains(oxPoint{cursor.x, cursor.y})) return 0;
            trackingMouseLeave_ = false;
            KillTimer(hwnd, kMouseLeaveTimer);
            HWND under = WindowFromPoint(cursor);
            // Only windows of this thread have their user data read as an oxFrame; a window of
            // another thread counts as no frame.
            auto* other = under && GetWindowThreadProcessId(under, nullptr) == GetWindowThreadProcessId(hwnd, nullptr)
                              ? reinterpret_cast<oxFrame*>(GetWindowLongPtrW(under, GWL_USERDATA))
                              : nullptr;
            // The pointer moved into another frame under the same root part, so no leave is
            // reported.
            if (other && other->GetOwnerBox() && owner_ &&
                other->GetOwnerBox()->FindPart(kAtom_root) == owner_->FindPart(kAtom_root))
                return 0;
            ScreenToClient(hwnd, &cursor);
            // A synthetic move with outside set, which HandleMouseMessage dispatches with no
            // target.
            HandleMouseMessage(kAtomMouseMove, 0, oxPoint{cursor.x, cursor.y}, true);
        }
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
        if (site) site->FlushChangeNotifications();
        HandleMouseMessage(oxInputBox::MessageToEventAtom(message), MouseButton(message, wParam), PointOf(lParam),
                           false);
        break;
    case WM_MOUSEWHEEL: {
        // The point comes on the screen; the delta (120 a notch, positive away from the user) is the
        // event's detail.
        if (site) site->FlushChangeNotifications();
        // The wheel point is in screen coordinates, so it is mapped to the client area. The delta
        // is read as signed: a high word of 0xFF88 gives -120.
        POINT client{PointOf(lParam).x, PointOf(lParam).y};
        ScreenToClient(hwnd, &client);
        HandleMouseMessage(kAtomMouseWheel, 0, oxPoint{client.x, client.y}, false, int16_t(HIWORD(wParam)));
        return 0;
    }
    case kMsgForwardedMouse: {
        const UINT forwarded = UINT(wParam);
        // The forwarded message comes without its button state, so both X buttons report 5.
        int32_t button = MouseButton(forwarded, 0);
        if (forwarded == WM_XBUTTONDOWN || forwarded == WM_XBUTTONUP) button = 5;
        // Only the pointer's moves, presses and releases are forwarded.
        const bool pointer = forwarded >= WM_MOUSEFIRST && forwarded <= WM_MOUSELAST && forwarded != WM_MOUSEWHEEL;
        // Messages that MessageToEventAtom does not name, such as a right double click, give atom
        // 0 and dispatch nothing.
        if (oxAtom atom = pointer ? oxInputBox::MessageToEventAtom(forwarded) : 0)
            HandleMouseMessage(atom, button, PointOf(lParam), false);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Once capture is lost, both kinds of capture are forgotten. A later mouse-up then takes
        // the SetMouseCapture(false) path rather than EndBoxCapture.
        boxCaptured_ = false;
        if (capturedBox) capturedBox->SetCaptured(false);
        capturedBox = nullptr;
        return 0;
    case kMsgFrameUpdate:
        // The flag is cleared before the update runs, so an update requested during it can be
        // posted again.
        updatePosted_ = false;
        if (site) site->UpdateWindowFrames();
        return 0;
    case kMsgFrameDestroy:
        DestroyWindow(hwnd);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void oxFrame::HandleContextMenu(LPARAM lParam) {
    oxFrameSite* site = Site();
    if (!site || !owner_ || !window_) return;
    oxBox* target = nullptr;
    oxPoint point{};
    // An lParam of -1 means the menu came from the keyboard rather than from a click.
    const bool byKeyboard = lParam == LPARAM(-1);
    if (byKeyboard) {
        // From the keyboard: the focused box, at its centre.
        oxInputScene* scene = GetInputScene(owner_);
        target = scene ? scene->GetFocusedBox() : nullptr;
        if (!target) return;
        const oxPoint at = site->GetFramePosition(target);
        const oxRect r = site->GetBoxRect(target);
        // Example: a box at (40,10) of size 100x20 gives the point (90,20).
        point = {at.x + r.width / 2, at.y + r.height / 2};
    } else {
        POINT client = {PointOf(lParam).x, PointOf(lParam).y};
        ScreenToClient(window_, &client);
        point = {client.x, client.y};
        // Bit 0 of flags_ is held for the hit test, as HandleMouseMessage holds it around its own
        // hit test.
        flags_ |= 1;
        target = site->HitTest(owner_, point);
        flags_ &= ~1;
    }
    if (!target) return;
    const oxPoint at = site->GetFramePosition(target);
    // The event carries the point in frame coordinates and also relative to the target. With the
    // example above that is (90,20) and (50,10). The modifiers are passed as ctrl, alt, shift, in
    // that order.
    oxContextMenuEvent event(kAtomContextMenu, target, byKeyboard, KeyDown(17), KeyDown(18), KeyDown(16), point,
                             oxPoint{point.x - at.x, point.y - at.y});
    DispatchGuard guard(this);
    site->DispatchEvent(&event);
}

// Does a hit test, takes or releases capture, filters double clicks and redirects the wheel, then
// dispatches one mouse event. Bit 0 of flags_ stays set until dispatch ends, or stays set if the
// frame is gone.
LRESULT oxFrame::HandleMouseMessage(oxAtom atom, int32_t button, const oxPoint& point, bool outside, int32_t detail) {
    oxFrameSite* site = Site();
    if (!site || !owner_ || !window_) return 0;
    flags_ |= 1;
    POINT screen{point.x, point.y};
    ClientToScreen(window_, &screen);
    oxBox* target = site->HitTest(owner_, point);
    // A press captures the pointer: drag-mode boxes through box capture, others through mouse
    // capture. The box is remembered so WM_CAPTURECHANGED can release it.
    if (atom == kAtomMouseDown && target) {
        if (target->GetDragMode())
            BeginBoxCapture();
        else
            SetMouseCapture(true);
        capturedBox = target;
        target->SetCaptured(true);
    } else if (atom == kAtomMouseUp) {
        // A release of any button ends whichever capture is active.
        if (boxCaptured_)
            EndBoxCapture();
        else
            SetMouseCapture(false);
        capturedBox = nullptr;
    }
    if (button == 1) {
        if (atom == kAtomMouseDown) lastLeftDownBox = target;
        // A double click goes out only if the left press before it hit the same box. A press on A
        // followed by a double click landing on B is dropped.
        if (atom == kAtomDoubleClick && target != lastLeftDownBox) {
            flags_ &= ~1;
            return 0;
        }
    }
    // The wheel turns the focused box, when there is one; the box under the point is the related box.
    oxBox* related = nullptr;
    if (atom == kAtomMouseWheel) {
        oxInputScene* scene = GetInputScene(owner_);
        if (oxBox* focused = scene ? scene->GetFocusedBox() : nullptr) related = target, target = focused;
    }
    // With outside set there is no target. The frame is passed as the capturing object only while
    // it holds capture.
    oxMouseEvent event(atom, outside ? nullptr : target, related, button, HasCapture() ? this : nullptr, detail, point,
                       oxPoint{screen.x, screen.y}, KeyDown(16), KeyDown(17), KeyDown(18));
    DispatchGuard guard(this);
    site->DispatchEvent(&event);
    if (guard.gone) return 0; // a handler closed the scene and its frame
    flags_ &= ~1;
    return 0;
}

namespace {

// The toolkit's own keys under Ctrl+Shift+Alt: the add and subtract keys scale the interface up and
// down by a tenth, the digits set it.
bool ScaleShortcut(UINT keyCode, float* scale) {
    // Digits index this table: '0' gives 1.0, '1' gives 0.5 and '3' gives 1.25.
    static constexpr float kByDigit[10] = {1.0f, 0.5f, 0.75f, 1.25f, 1.5f, 1.75f, 2.0f, 2.25f, 2.5f, 2.75f};
    // The steps compound: 1.0 becomes 1.1 and then 1.21, and each subtract divides by 1.1.
    if (keyCode == 107)
        *scale = GetUiScale() * 1.1f;
    else if (keyCode == 109)
        *scale = GetUiScale() / 1.1f;
    else if (keyCode >= '0' && keyCode <= '9')
        *scale = kByDigit[keyCode - '0'];
    else
        return false;
    return true;
}

} // namespace

// All open roots are invalidated in a first pass before any scene lays out in the second. The
// scene count is read again on every iteration.
void oxFrame::RelayoutAllScenes(oxRuntime* runtime) {
    if (!runtime) return;
    auto openRoot = [runtime](int i) -> oxBox* {
        oxScene* scene = runtime->GetSceneAt(i);
        // Only scenes whose state has the kOpen bit take part.
        return scene && (scene->GetState() & oxScene::kOpen) ? scene->GetRootBox() : nullptr;
    };
    for (int i = 0; i < runtime->GetSceneCount(); ++i)
        if (oxBox* root = openRoot(i)) root->InvalidateUpToPopup();
    for (int i = 0; i < runtime->GetSceneCount(); ++i) {
        oxBox* root = openRoot(i);
        if (!root) continue;
        // A layout handler may close the scene: it stays until its layout is over.
        oxScene* scene = runtime->GetSceneAt(i);
        scene->AddRef();
        scene->QueueLayout(root);
        scene->Layout();
        // If layout replaced or removed the root, the old root is not repainted.
        if (scene->GetRootBox() == root) root->RequestRepaint();
        scene->Release();
    }
}

int32_t oxFrame::HandleKeyMessage(oxAtom atom, UINT keyCode, LPARAM lParam, bool* allowed) {
    oxFrameSite* site = Site();
    if (!site || !owner_) return 0;
    const bool shift = KeyDown(16), ctrl = KeyDown(17), alt = KeyDown(18);
    if (atom == kAtomSysKeyUp && keyCode == 18) keyCode = 136;
    const bool down = atom == kAtomKeyDown || atom == kAtomSysKeyDown;
    // Only down messages carry a character; up messages pass 0.
    const WCHAR ch = down ? GetKeyCharacter(keyCode) : 0;
    oxInputScene* scene = GetInputScene(owner_);
    oxFrameInput* input = scene ? scene->GetFrameInput() : nullptr;
    // The key goes to the frame input's key target, falling back to the owner box.
    oxBox* target = input ? input->GetKeyTarget(scene) : owner_;
    if (!target) target = owner_;
    bool ok = true;
    // A handler may close the scene and with it this frame: nothing of it is touched afterwards.
    DispatchGuard guard(this);
    if (down) {
        oxBox* focusBefore = scene ? scene->GetFocusedBox() : nullptr;
        // The key-down event is sent only when the repeat count in lParam is exactly 1. A message
        // with a coalesced count skips it but still gets a key press.
        if (LOWORD(ULONG_PTR(lParam)) == 1) {
            oxKeyEvent keyDown(kAtomKeyDown, target, nullptr, ch, shift, ctrl, alt, uint16_t(keyCode));
            site->DispatchEvent(&keyDown);
            if (guard.gone) return 0;
            ok = (keyDown.GetFlags() & kEventPropagating) != 0;
        }
        float scale = 0;
        // With shift, ctrl and alt all held, a scale key sets the UI scale and lays out every
        // scene of this runtime again.
        if (shift && ctrl && alt && ScaleShortcut(keyCode, &scale)) {
            SetScale(scale);
            oxScene* own = dynamic_cast<oxScene*>(owner_->GetScene());
            RelayoutAllScenes(own ? own->GetSceneRuntime() : nullptr);
            if (guard.gone) return 0;
        }
        // A key-down that moved the focus has been acted on: no key press follows.
        const bool focusMoved = scene && scene->GetFocusedBox() != focusBefore;
        // When all three modifiers are held, no key press is sent, whether or not the key was a
        // scale key.
        if (!(shift && ctrl && alt) && !focusMoved) {
            oxKeyEvent keyPress(kAtomKeyPress, target, nullptr, ch, shift, ctrl, alt, uint16_t(keyCode));
            site->DispatchEvent(&keyPress);
            if (guard.gone) return 0;
            if (!(keyPress.GetFlags() & kEventPropagating)) ok = false;
        }
    } else {
        oxKeyEvent keyUp(kAtomKeyUp, target, nullptr, ch, shift, ctrl, alt, uint16_t(keyCode));
        site->DispatchEvent(&keyUp);
        if (guard.gone) return 0;
    }
    // allowed becomes false if either the key-down or the key press stopped propagating. Key-ups
    // always leave it true.
    if (allowed) *allowed = ok;
    return 0;
}

int32_t oxFrame::HandleMenuCommand(oxAtom atom, int32_t id) {
    oxFrameSite* site = Site();
    if (atom != kAtomMenuCommand || !site) return 0;
    // The event targets the owner of the site's window-box frame, which need not be this frame.
    oxFrame* host = site->GetWindowBoxFrame();
    oxBox* owner = host ? host->GetOwnerBox() : nullptr;
    if (!owner) return 0;
    // A handler may close the scene: it stays until the event has let go of its box, whose
    // destruction still tells the scene.
    oxScene* scene = dynamic_cast<oxScene*>(owner->GetScene());
    if (scene) scene->AddRef();
    {
        oxMenuEvent event(kAtomMenuCommand, owner, id);
        // Bubbling, it reaches the scene's own listeners before the window box.
        event.AddFlags(kEventBubbles);
        site->DispatchEvent(&event);
    }
    if (scene) scene->Release();
    return 0;
}
