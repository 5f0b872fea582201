/*
 * Gives each top-level box a native window and keeps the two in step. oxWindowFrame creates the
 * window from the owner box's window info and scene. It copies box geometry into the window
 * (PositionWindow) and window geometry back into the box (StoreWindowPosition, ApplyWorkArea), and
 * turns activation, close, settings and double-click messages into scene and focus changes. Every
 * live frame sits in a shared list that the snap groups walk: a snapping frame anchors touching
 * frames of higher snap order and drags them along when it moves. positioning_ is raised around
 * each call that moves the window or stores geometry, so the move it causes is not echoed back.
 * Move, size and settings messages are dropped until PositionWindow has set kPositioned.
 */
#include "toolkit/widgets/top_level_frame.h"

#include <algorithm>
#include <vector>

#include "platform/shell/input_panel.h"
#include "platform/shell/menu_bar.h"
#include "platform/shell/task_bar.h"
#include "platform/win/input.h"
#include "platform/win/menu.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/sync.h"
#include "platform/win/system_params.h"
#include "platform/win/window_paint.h"
#include "toolkit/core/box.h"
#include "toolkit/core/box_scene.h"
#include "toolkit/core/dom_event.h"
#include "toolkit/widgets/frame_input.h"
#include "toolkit/widgets/frame_site.h"
#include "toolkit/widgets/menu_box.h"
#include "toolkit/widgets/popup_box.h"
#include "toolkit/widgets/scene_frame.h"

namespace {

constexpr DWORD kTopLevelStyle = 0x10000 | WS_CLIPCHILDREN;
constexpr DWORD kTopLevelExStyle = 0x80000000;
// Command ids of the two items in the soft-key menu that a window without a menu of its own is
// given.
constexpr UINT kSoftKey1 = 10001, kSoftKey2 = 10002;
constexpr UINT kBackOverride = 0x30003;

// The work area as the system reports it; the rectangle starts zeroed, so a failed query yields an
// all-zero area.
RECT WorkArea() {
    RECT r{0, 0, 0, 0};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return r;
}

// Dispatches a notification of `type` about the box through its frame site; nothing is sent when
// there is no site or no box.
void Notify(oxBox* box, oxAtom type) {
    oxFrameSite* site = GetFrameSite(box);
    if (!site || !box) return;
    oxNotificationEvent event(type, box);
    site->DispatchEvent(&event);
}

// Every window frame that exists, for the snap groups: windows snap to the other windows of the
// program's open scenes.
std::vector<oxWindowFrame*>& WindowFrames() {
    // A function-local static: the constructor appends each frame and the destructor erases it, so
    // the list keeps creation order and AttachSnapGroup walks it in that order.
    static std::vector<oxWindowFrame*> frames;
    return frames;
}

// Overlapping or sharing an edge.
bool Touch(const oxRect& a, const oxRect& b) {
    // The comparisons are inclusive, so two rectangles whose edges coincide exactly count as
    // touching, not only overlapping ones.
    return a.x <= b.Right() && b.x <= a.Right() && a.y <= b.Bottom() && b.y <= a.Bottom();
}

} // namespace

const oxRect& oxWindowBoxInfo::GetSnapToOffset() const {
    static const oxRect none;
    return none;
}

// The dock affinity starts as the desktop atom, and SetDockAffinity ignores a zero atom, so it
// always holds some atom.
oxWindowFrame::oxWindowFrame(oxBox* owner) : oxFrame(owner), dockAffinity_(kAtomDesktop) {
    WindowFrames().push_back(this);
}

// Leaves the shared list first and unhooks every frame anchored here, so no snap follower keeps a
// dangling anchor. Setting *alive_ false makes a RunModalLoop still on the stack return without
// touching this frame. The focus reference taken at deactivation is released. OnWindowDestroyed
// runs before DestroyWindow, with the handle kept in a local.
oxWindowFrame::~oxWindowFrame() {
    auto& frames = WindowFrames();
    frames.erase(std::remove(frames.begin(), frames.end(), this), frames.end());
    for (oxWindowFrame* f : frames)
        if (f->snapAnchor_ == this) f->snapAnchor_ = nullptr;
    if (alive_) *alive_ = false;
    if (focusAtDeactivation_) focusAtDeactivation_->Release();
    if (window_) {
        HWND w = window_;
        OnWindowDestroyed();
        DestroyWindow(w);
    }
    if (softKeyMenu_) DestroyMenu(softKeyMenu_);
}

// Null when there is no owner or the owner is not an oxWindowBoxInfo.
oxWindowBoxInfo* oxWindowFrame::Info() const {
    return dynamic_cast<oxWindowBoxInfo*>(owner_);
}

// The owner's scene when it is itself a window scene; otherwise the window scene that
// oxSceneFrame::Of finds for it.
oxWindowScene* oxWindowFrame::WindowScene() const {
    oxBoxScene* scene = owner_ ? owner_->GetScene() : nullptr;
    if (!scene) return nullptr;
    if (auto* own = dynamic_cast<oxWindowScene*>(scene)) return own;
    return oxSceneFrame::Of(scene);
}

// Does nothing when a window already exists or there is no owner. The work area is saved before
// any sizing so that ApplyWorkArea and the input-panel handling have a baseline. A box is
// chromeless when its info says so or its owner carries the translucent change flag, and that
// result is written back into the info.
void oxWindowFrame::Create(bool hidden) {
    if (window_ || !owner_) return;
    savedWorkArea_ = WorkArea();
    oxWindowBoxInfo* info = Info();
    oxWindowScene* scene = WindowScene();
    oxFrameSite* site = Site();
    const WCHAR* title = info ? info->GetTitle() : nullptr;
    const bool chromeless = (info && info->IsChromeless()) || owner_->TestChangeFlags(kChangeTranslucent);
    const oxAtom affinity = info ? info->GetDockAffinity() : 0;
    DWORD style = kTopLevelStyle | (hidden ? 0 : WS_VISIBLE);
    DWORD exStyle = kTopLevelExStyle;
    if (info && info->IsFloating()) exStyle |= WS_EX_TOOLWINDOW;
    if (info && info->IsAlwaysOnTop()) exStyle |= WS_EX_TOPMOST;
    if (IsRightToLeft()) exStyle |= WS_EX_LAYOUTRTL | WS_EX_NOINHERITLAYOUT;
    if (info) info->SetChromeless(chromeless);
    oxWindowFrame* ownerFrame = scene ? scene->GetOwnerWindowFrame() : nullptr;
    HWND ownerWindow = ownerFrame ? ownerFrame->GetWindow() : nullptr;
    const oxRect r = site ? site->GetBoxRect(owner_) : oxRect{};
    // The window is created at the box's rectangle from the site and is owned by the window of the
    // scene's owner frame, when there is one.
    window_ = CreateWindowExW(exStyle, kFrameWindowClass, nullptr, style, r.x, r.y, r.width, r.height, ownerWindow,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    // Even when creation fails, the dock affinity and side are still recorded, so the info and
    // frame agree on them.
    if (!window_) {
        SetDockAffinity(affinity);
        SetDockSide(info ? info->GetDockSide() : 0);
        return;
    }
    // A chromeless window has its style set again to the plain one and its window region cleared.
    if (chromeless) {
        SetWindowLongW(window_, GWL_STYLE, LONG(style));
        SetWindowRgn(window_, nullptr, TRUE);
    }
    // The device never gives these windows icons of their own.
    SendMessageW(window_, WM_SETICON, 0, 0);
    SendMessageW(window_, WM_SETICON, 1, 0);
    SetDockAffinity(affinity);
    SetDockSide(info ? info->GetDockSide() : 0);
    // IsPopupFrameOfThisThread later reads this frame pointer back from the window's user data.
    SetWindowLongPtrW(window_, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetForegroundWindow(window_);
    // A hidden window stops here: no menu bar, sizing, title or back-key override until it is
    // created shown.
    if (hidden) return;
    // positioning_ makes PositionWindow and StoreWindowPosition ignore the moves that showing the
    // window produces.
    positioning_ = true;
    const bool quiet = scene && scene->ShowsWithoutActivation();
    ShowWindow(window_, quiet ? SW_SHOWNA : SW_SHOWNORMAL);
    if (!quiet) SetForegroundWindow(window_);
    positioning_ = false;
    // The soft-key menu is created once and reused on later creations of the window.
    if (!(info && info->RefreshMenu())) {
        // A window without a menu of its own still gets the two (empty) soft keys.
        if (!softKeyMenu_) {
            softKeyMenu_ = CreateMenu();
            AppendMenuW(softKeyMenu_, MF_STRING, kSoftKey1, u"");
            AppendMenuW(softKeyMenu_, MF_STRING, kSoftKey2, u"");
        }
        SetMenuBar(softKeyMenu_);
    }
    // With the input panel available, the window fits the visible desktop; otherwise it fills the
    // work area saved at the start.
    if (SipStatus() == SIP_STATUS_AVAILABLE) {
        FitToVisibleArea();
    } else {
        const RECT& w = savedWorkArea_;
        SetWindowPos(window_, nullptr, w.left, w.top, w.right - w.left, w.bottom - w.top, SWP_NOZORDER);
    }
    SHDoneButton(window_, SHDB_SHOWCANCEL);
    SetTitle(title);
    SetForegroundWindow(window_);
    UpdateWindow(window_);
    oxInputScene* input = GetInputScene(owner_);
    oxBox* focused = input ? input->GetFocusedBox() : nullptr;
    HWND menuBar = SHFindMenuBar(window_);
    // When the focused box is an input or native text box, the menu bar is told to override the
    // back key.
    if (focused && menuBar && (focused->GetBoxType() == kAtomInput || focused->GetBoxType() == kAtomNativeText))
        SendMessageW(menuBar, SHCMBM_OVERRIDEKEY, VK_TBACK, kBackOverride);
}

// Compares the box's rectangle with the window's origin but with the client area's size, and
// passes only what changed. For example, the same origin but a wider box adds SWP_NOMOVE. An
// embedded site always places the window at (0, 0). kPositioned is set even when nothing moved.
void oxWindowFrame::PositionWindow() {
    if (!window_ || positioning_) return;
    oxFrameSite* site = Site();
    oxRect r = GetBoxRectInFrame();
    if (site && site->IsEmbedded()) r.x = r.y = 0;
    const oxRect w = GetWindowRect(), c = GetClientRect();
    const bool moved = r.x != w.x || r.y != w.y;
    const bool sized = r.width != c.width || r.height != c.height;
    if (moved || sized) {
        UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
        if (!moved) flags |= SWP_NOMOVE;
        if (!sized) flags |= SWP_NOSIZE;
        positioning_ = true;
        SetWindowPos(window_, nullptr, r.x, r.y, r.width, r.height, flags);
        positioning_ = false;
    }
    windowFlags_ |= kPositioned;
}

// Ignored until the first PositionWindow, while positioning, and without a window, owner or site.
void oxWindowFrame::StoreWindowPosition() {
    if (!(windowFlags_ & kPositioned) || !window_ || positioning_ || !owner_) return;
    oxFrameSite* site = Site();
    if (!site) return;
    // An embedded frame stores no geometry; it only sends the moved notification when its client
    // origin on screen differs from the last one seen.
    if (site->IsEmbedded()) {
        POINT origin{0, 0};
        ClientToScreen(window_, &origin);
        const oxPoint now{origin.x, origin.y};
        if (now.x != lastClientOrigin_.x || now.y != lastClientOrigin_.y) {
            lastClientOrigin_ = now;
            Notify(owner_, kAtomMoved);
        }
        return;
    }
    // The window's place relative to the work area, as the box's "left" and "top".
    oxRect r = GetWindowRect();
    const RECT work = WorkArea();
    r.x -= work.left;
    r.y -= work.top;
    const oxPoint nonClient = GetNonClientSize();
    r.width -= nonClient.x;
    r.height -= nonClient.y;
    positioning_ = true;
    site->StoreWindowGeometry(owner_, r, true, false);
    positioning_ = false;
}

// Nothing is stored before the first PositionWindow, so the creation-time size never overwrites
// the box.
void oxWindowFrame::StoreWindowSize() {
    if (windowFlags_ & kPositioned) oxFrame::StoreWindowSize();
}

// A box already removed from its scene is not hidden.
void oxWindowFrame::Hide() {
    if (owner_ && owner_->GetScene()) oxFrame::Hide();
}

// For an embedded frame, leaving the window first rechecks the client origin, which may send the
// moved notification.
void oxWindowFrame::TrackMouseLeave() {
    oxFrameSite* site = Site();
    if (site && site->IsEmbedded()) StoreWindowPosition();
    oxFrame::TrackMouseLeave();
}

LRESULT oxWindowFrame::HandleMouseMessageTopLevel(oxAtom atom, int32_t button, const oxPoint& point) {
    oxFrameSite* site = Site();
    if (site && site->IsEmbedded()) StoreWindowPosition();
    return oxFrame::HandleMouseMessage(atom, button, point, false);
}

void oxWindowFrame::BringToFront() {
    if (!window_) return;
    SetForegroundWindow(window_);
    SetActiveWindow(window_);
}

// While the scene is dispatching, destruction is handed to the scene to do later rather than done
// now.
void oxWindowFrame::RequestDestroy() {
    oxWindowScene* scene = WindowScene();
    if (scene && scene->IsDispatching()) {
        scene->DeferDestroy();
        return;
    }
    oxFrame::RequestDestroy();
}

// The flag is kept even without a window.
void oxWindowFrame::SetFlashing(bool on) {
    windowFlags_ = on ? (windowFlags_ | kFlashing) : (windowFlags_ & ~kFlashing);
    if (!window_) return;
    FLASHWINFO info{sizeof(FLASHWINFO), window_, on ? FLASHW_ALL | FLASHW_TIMER : FLASHW_STOP, 0, 0};
    FlashWindowEx(&info);
}

// Both turning full screen on and turning it off resize the window to the whole screen and make it
// topmost. Turning it on also hides the input-panel button and the taskbar, and turning it off
// shows them again.
void oxWindowFrame::SetFullScreen(bool on) {
    if (!window_) return;
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    if (on) {
        SetForegroundWindow(window_);
        SetActiveWindow(window_);
        SHFullScreen(window_, SHFS_HIDESIPBUTTON);
        SHFullScreen(window_, SHFS_HIDETASKBAR);
    } else {
        SHFullScreen(window_, SHFS_SHOWTASKBAR);
        SHFullScreen(window_, SHFS_SHOWSIPBUTTON);
    }
    MoveWindow(window_, 0, 0, w, h, TRUE);
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
}

// SWP_FRAMECHANGED makes the changed extended style take effect.
void oxWindowFrame::SetToolWindow(bool on) {
    if (!window_) return;
    const LONG ex = GetWindowLongW(window_, GWL_EXSTYLE);
    SetWindowLongW(window_, GWL_EXSTYLE, on ? LONG(ex | WS_EX_TOOLWINDOW) : LONG(ex & ~WS_EX_TOOLWINDOW));
    SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void oxWindowFrame::SetResizable(bool on) {
    oxWindowBoxInfo* info = Info();
    // A chromeless window keeps its style untouched.
    if (!window_ || (info && info->IsChromeless())) return;
    const LONG style = GetWindowLongW(window_, GWL_STYLE);
    SetWindowLongW(window_, GWL_STYLE, on ? LONG(style | WS_THICKFRAME) : LONG(style & ~WS_THICKFRAME));
}

// Uses the visible desktop that the input panel reports. When the panel is off and a menu bar
// exists, the bar's height comes off the bottom; for example, a visible bottom of 320 with a
// 26-high bar gives 294.
void oxWindowFrame::FitToVisibleArea() {
    if (!window_) return;
    SIPINFO info{};
    info.cbSize = sizeof info;
    if (!SHSipInfo(SPI_GETSIPINFO, 0, &info, 0)) return;
    RECT r = info.rcVisibleDesktop;
    HWND menuBar = SHFindMenuBar(window_);
    if (!(info.fdwFlags & SIPF_ON) && menuBar) {
        RECT bar;
        ::GetWindowRect(menuBar, &bar);
        r.bottom -= bar.bottom - bar.top;
    }
    SetWindowPos(window_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Adds the work area's offset from the screen's origin. For example, with a work area top of 26, a
// y of 10 becomes 36, and a null pointer is skipped.
void oxWindowFrame::AdjustForWorkArea(int32_t* x, int32_t* y) const {
    const RECT work = WorkArea();
    RECT desktop{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (x) *x += work.left - desktop.left;
    if (y) *y += work.top - desktop.top;
}

// When docking starts (side going from 0 to non-zero), kHadTopmost records whether the window was
// topmost. The new side is also pushed into the info.
void oxWindowFrame::SetDockSide(int32_t side) {
    if (side == dockSide_) return;
    if (dockSide_ == 0 && side != 0)
        windowFlags_ = IsTopmost() ? (windowFlags_ | kHadTopmost) : (windowFlags_ & ~kHadTopmost);
    dockSide_ = side;
    if (oxWindowBoxInfo* info = Info()) info->SetDockSide(side);
}

void oxWindowFrame::SetDockAffinity(oxAtom atom) {
    if (atom) dockAffinity_ = atom;
}

// With SHCMBF_HMENU, the menu handle travels in nToolBarId; false without a window or a menu.
bool oxWindowFrame::SetMenuBar(HMENU menu) {
    if (!window_ || !menu) return false;
    SHMENUBARINFO bar{};
    bar.cbSize = sizeof bar;
    bar.hwndParent = window_;
    bar.dwFlags = SHCMBF_HMENU;
    bar.nToolBarId = reinterpret_cast<UINT_PTR>(menu);
    bar.hInstRes = GetModuleHandleW(nullptr);
    return SHCreateMenuBar(&bar) != FALSE;
}

void oxWindowFrame::SetTitle(const WCHAR* text) {
    if (window_) SetWindowTextW(window_, text ? text : u"");
}

void oxWindowFrame::SetDeferDoubleClick(bool on) {
    windowFlags_ = on ? (windowFlags_ | kDeferDoubleClick) : (windowFlags_ & ~kDeferDoubleClick);
}

// Polls rather than blocks, sleeping 50 ms whenever the queue is empty, and runs until EndModal
// clears kModal or the frame is destroyed. alive points at a local, so after destruction the loop
// returns without touching members. After a quit, kModal is left set.
void oxWindowFrame::RunModalLoop() {
    bool alive = true;
    alive_ = &alive;
    windowFlags_ |= kModal;
    bool quit = false;
    MSG msg;
    while (alive && (windowFlags_ & kModal)) {
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            Sleep(50);
            continue;
        }
        if (msg.message == WM_QUIT) {
            // Posted again for the loops outside, not consumed: a program told to end while a dialog
            // was up would otherwise run on with nothing left to end it.
            PostQuitMessage(int(msg.wParam));
            quit = true;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (!alive) return;
    alive_ = nullptr;
    if (!quit) windowFlags_ &= ~kModal;
}

void oxWindowFrame::EndModal() {
    if (!(windowFlags_ & kModal)) return;
    windowFlags_ &= ~kModal;
    // The loop may be asleep: a message wakes it.
    if (window_) PostMessageW(window_, WM_NULL, 0, 0);
}

// True only for a window of this thread that runs FrameWindowProc and whose user data holds a
// popup frame.
bool oxWindowFrame::IsPopupFrameOfThisThread(HWND hwnd) const {
    if (!hwnd || GetWindowThreadProcessId(hwnd, nullptr) != GetCurrentThreadId()) return false;
    if (GetWindowLongPtrW(hwnd, GWL_WNDPROC) != reinterpret_cast<LONG_PTR>(FrameWindowProc)) return false;
    auto* frame = reinterpret_cast<oxFrame*>(GetWindowLongPtrW(hwnd, GWL_USERDATA));
    return frame && frame->GetFrameType() == kAtomPopup;
}

// Activation moving to or from such a popup is ignored, as is any change while the owner has no
// scene. On activation, a positioned window refits to the visible area when the input panel is
// available. Focus returns to the current focused box or, failing that, to the box remembered at
// deactivation.
void oxWindowFrame::Activate(bool on, HWND other) {
    if (IsPopupFrameOfThisThread(other) || !owner_ || !owner_->GetScene()) return;
    oxInputScene* input = GetInputScene(owner_);
    oxWindowScene* scene = WindowScene();
    if (on) {
        if ((windowFlags_ & kPositioned) && SipStatus() == SIP_STATUS_AVAILABLE) FitToVisibleArea();
        owner_->SetActive(true);
        if (input) {
            oxBox* focus = input->GetFocusedBox();
            if (!focus) focus = focusAtDeactivation_;
            if (focus) input->SetFocusedBox(focus);
        }
        if (scene) scene->SetActive(true);
        Notify(owner_, kAtomActivated);
    } else {
        owner_->SetActive(false);
        // The scene's open popups close with its window; another scene's stay.
        if (oxFrameInput* frameInput = input ? input->GetFrameInput() : nullptr) {
            oxBoxScene* own = owner_->GetScene();
            oxPopupBox* tracked = frameInput->GetTrackedPopup();
            if (tracked && tracked->GetScene() == own) frameInput->CloseTrackedPopup();
            oxPopupBox* chain = frameInput->GetPopupChain();
            if (chain && chain->GetOutermostPopup()->GetScene() == own) frameInput->ClosePopups(true);
        }
        // The menu bar's current item is reset, so no item stays selected.
        if (oxMenuBarBox* bar = FindMenuBarChild(owner_)) bar->SetCurrentItem(-1);
        if (input) {
            oxBox* focused = input->GetFocusedBox();
            // The new box is AddRef'd before the old one is released, so remembering the same box
            // again never drops it to zero.
            if (focused) focused->AddRef();
            if (focusAtDeactivation_) focusAtDeactivation_->Release();
            focusAtDeactivation_ = focused;
            input->SetFocusedBox(nullptr);
        }
        if (scene) scene->SetActive(false);
        Notify(owner_, kAtomDeactivated);
    }
}

// Only the active window clears its scene's focus.
void oxWindowFrame::LetGoOfActivation() {
    if (!window_ || GetActiveWindow() != window_ || !owner_ || !owner_->GetScene()) return;
    if (oxInputScene* input = GetInputScene(owner_)) input->SetFocusedBox(nullptr);
}

// A change of the work area's right or bottom only relayouts. A moved origin also rewrites the
// box's offsets, clamped at 0, and a clamped axis (or an axis already at 0) also relayouts. For
// example, a window at y 60 with the top moved to 26 stores 34.
void oxWindowFrame::ApplyWorkArea() {
    const RECT now = WorkArea();
    const RECT old = savedWorkArea_;
    oxFrameSite* site = Site();
    bool relayout = now.right != old.right || now.bottom != old.bottom;
    if ((now.left != old.left || now.top != old.top) && site && owner_) {
        // The box keeps its place on the screen: its offsets in the work area change.
        oxRect r = GetWindowRect();
        r.x = std::max(0, int(r.x - now.left));
        r.y = std::max(0, int(r.y - now.top));
        if (r.x == 0 || r.y == 0) relayout = true;
        positioning_ = true;
        site->StoreWindowGeometry(owner_, r, true, false);
        positioning_ = false;
    }
    if (relayout)
        if (oxWindowBoxInfo* info = Info()) info->Relayout();
    savedWorkArea_ = now;
}

// positioned is read once on entry, before any handler can change it.
LRESULT oxWindowFrame::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const bool positioned = (windowFlags_ & kPositioned) != 0;
    switch (message) {
    // If this window is active, activation is handed to the scene owner's window before the base
    // handling.
    case WM_DESTROY: {
        LetGoOfActivation();
        oxWindowScene* scene = WindowScene();
        oxWindowFrame* ownerFrame = scene ? scene->GetOwnerWindowFrame() : nullptr;
        if (ownerFrame && ownerFrame->GetWindow() && GetActiveWindow() == window_)
            SetActiveWindow(ownerFrame->GetWindow());
        return oxFrame::HandleMessage(message, wParam, lParam);
    }
    // Snap followers move after the base handler has processed the move.
    case WM_MOVE: {
        if (!positioned) return 0;
        const LRESULT result = oxFrame::HandleMessage(message, wParam, lParam);
        MoveSnapFollowers();
        return result;
    }
    case WM_SIZE:
        if (!positioned) return 0;
        // Restoring the window re-forms the snap group around its new rectangle.
        if (wParam == SIZE_RESTORED && HasSnapClass()) ReleaseSnapGroup(false);
        return oxFrame::HandleMessage(message, wParam, lParam);
    case WM_ACTIVATE: {
        // The default procedure runs first; lParam is the window that activation comes from or
        // goes to.
        const LRESULT result = DefWindowProcW(window_, message, wParam, lParam);
        Activate(LOWORD(wParam) != WA_INACTIVE, reinterpret_cast<HWND>(lParam));
        return result;
    }
    case WM_CLOSE:
        // Closing goes through the scene, and the window itself is not destroyed here.
        if (oxWindowScene* scene = WindowScene()) scene->Close(false);
        return 0;
    case WM_SETTINGCHANGE: {
        if (!positioned) return 0;
        const LRESULT result = oxFrame::HandleMessage(message, wParam, lParam);
        if (wParam == SPI_SETWORKAREA) {
            // A work-area change while docked is only flagged; the display-changed notification is
            // posted, so it arrives after this message is done.
            if (dockSide_)
                windowFlags_ |= kWorkAreaChangedWhileDocked;
            else
                ApplyWorkArea();
            PostMessageW(window_, kMsgDisplayChanged, 0, 0);
        } else if (wParam == SPI_SETSIPINFO) {
            if (SipStatus() == SIP_STATUS_AVAILABLE) {
                FitToVisibleArea();
            } else {
                const RECT& w = savedWorkArea_;
                SetWindowPos(window_, nullptr, w.left, w.top, w.right - w.left, w.bottom - w.top, SWP_NOZORDER);
            }
        }
        return result;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            // The title bar's cancel button puts the program aside; it does not close the scene.
            if (owner_ && owner_->GetScene()) ShowWindow(window_, SW_MINIMIZE);
            return 0;
        }
        return oxFrame::HandleMessage(message, wParam, lParam);
    case WM_INITMENUPOPUP:
        windowFlags_ |= kMenuPopupSeen;
        if (ULONG_PTR(lParam) > 0xFFFF) return 0;
        return oxFrame::HandleMessage(message, wParam, lParam);
    case WM_LBUTTONDBLCLK:
        // With deferral on, the double click is stored with its parameters and flagged with
        // kDoubleClickDeferred instead of being handled.
        if (windowFlags_ & kDeferDoubleClick) {
            deferredMessage_ = message;
            deferredWParam_ = wParam;
            deferredLParam_ = lParam;
            windowFlags_ |= kDoubleClickDeferred;
            return 0;
        }
        return oxFrame::HandleMessage(message, wParam, lParam);
    case kMsgDisplayChanged:
        Notify(owner_, kAtomDisplayChanged);
        return 0;
    default:
        return oxFrame::HandleMessage(message, wParam, lParam);
    }
}

// Only fits a chromeless window to the screen; the placement string is always empty.
std::u16string oxWindowFrame::GetPlacement() {
    FitChromelessToMonitor();
    return {};
}

// A chromeless window exactly the size of the screen is made one pixel shorter; for example,
// 240×320 becomes 240×319.
void oxWindowFrame::FitChromelessToMonitor() {
    oxWindowBoxInfo* info = Info();
    if (!window_ || !info || !info->IsChromeless()) return;
    // The device has one monitor: the screen.
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    const oxRect r = GetWindowRect();
    if (r.width == w && r.height == h) SetWindowPos(window_, nullptr, 0, 0, w, h - 1, SWP_NOMOVE | SWP_NOZORDER);
}

// A frame snaps only with a snap class and at least one positive side of its snap offset.
bool oxWindowFrame::HasSnapClass() const {
    oxWindowBoxInfo* info = Info();
    const std::u16string* cls = info ? info->GetSnapToBoxClass() : nullptr;
    if (!cls) return false;
    const oxRect& m = info->GetSnapToOffset();
    return m.x > 0 || m.y > 0 || m.width > 0 || m.height > 0;
}

// Same class, or either class is "*".
bool oxWindowFrame::SnapsWith(const oxWindowFrame* other) const {
    if (!HasSnapClass() || !other->HasSnapClass()) return false;
    const std::u16string& a = *Info()->GetSnapToBoxClass();
    const std::u16string& b = *other->Info()->GetSnapToBoxClass();
    return a == b || a == u"*" || b == u"*";
}

int32_t oxWindowFrame::SnapOrder() const {
    oxWindowBoxInfo* info = Info();
    return info ? info->GetSnapToBoxOrder() : 0;
}

// The window rectangle grown by the offset on each side. For example, (100, 100, 50×50) with every
// side 4 becomes (96, 96, 58×58).
oxRect oxWindowFrame::GetSnapRect() const {
    if (!window_) return {};
    oxRect r = GetWindowRect();
    oxWindowBoxInfo* info = Info();
    if (!info) return r;
    const oxRect& m = info->GetSnapToOffset();
    r.x -= m.x;
    r.y -= m.y;
    r.width += m.x + m.width;
    r.height += m.y + m.height;
    return r;
}

// Anchors every touching frame that snaps with this one and has a higher snap order, recording its
// offset from this window. A frame already anchored to one of equal or lower order than this is
// left alone, and this frame's own anchor is skipped so that two frames never anchor each other.
void oxWindowFrame::AttachSnapGroup() {
    if (!window_ || !HasSnapClass()) return;
    const oxRect mine = GetSnapRect();
    const oxRect at = GetWindowRect();
    const int32_t order = SnapOrder();
    for (oxWindowFrame* f : WindowFrames()) {
        if (f == this || f == snapAnchor_ || !f->window_ || !SnapsWith(f)) continue;
        if (f->SnapOrder() <= order || !Touch(mine, f->GetSnapRect())) continue;
        if (f->snapAnchor_ && f->snapAnchor_->SnapOrder() <= order) continue;
        const oxRect theirs = f->GetWindowRect();
        f->snapAnchor_ = this;
        f->snapOffset_ = {theirs.x - at.x, theirs.y - at.y};
    }
}

// Gathers this frame and every partner, clears all their anchors, then lets each re-anchor. When
// destroying, this frame does not re-anchor the others.
void oxWindowFrame::ReleaseSnapGroup(bool destroying) {
    std::vector<oxWindowFrame*> group;
    for (oxWindowFrame* f : WindowFrames())
        if (f == this || SnapsWith(f)) group.push_back(f);
    for (oxWindowFrame* f : group)
        f->snapAnchor_ = nullptr;
    for (oxWindowFrame* f : group)
        if (!(destroying && f == this)) f->AttachSnapGroup();
}

// Followers keep their size and z-order and move to this window's origin plus their offset.
void oxWindowFrame::MoveSnapFollowers() {
    if (!window_) return;
    const oxRect at = GetWindowRect();
    for (oxWindowFrame* f : WindowFrames()) {
        if (f->snapAnchor_ != this || !f->window_) continue;
        SetWindowPos(f->window_, nullptr, at.x + f->snapOffset_.x, at.y + f->snapOffset_.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Undocks first. The snap class is read before the base handling and the group is re-formed after
// it. Any frame still anchored here is then let go, and the scene learns that the window is gone.
void oxWindowFrame::OnWindowDestroyed() {
    if (!window_) return;
    SetDockSide(0);
    const bool snaps = HasSnapClass();
    oxFrame::OnWindowDestroyed();
    if (snaps) ReleaseSnapGroup(true);
    for (oxWindowFrame* f : WindowFrames())
        if (f->snapAnchor_ == this) f->snapAnchor_ = nullptr;
    if (oxWindowScene* scene = WindowScene()) scene->OnWindowGone();
}
