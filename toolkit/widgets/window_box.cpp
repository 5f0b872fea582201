/*
 * Implements the window box. Each setter stores a window property in a field. Only once
 * GetWindowFrame finds a frame owned by this box with a live window does the setter pass the value
 * to that frame, then announce it through NotifyAttributeChange and UpdateStateStyles.
 * SetAttribute and GetAttribute convert attribute text to and from these fields and forward
 * unknown attributes to oxBox. HandleEvent runs oxBox's handling first, then the Alt and menu-key
 * logic for the menu bar, then command messages. The menu attribute is built into a native menu
 * only after ApplyRtlOrder has set realised_.
 */
#include "toolkit/widgets/window_box.h"

#include <new>

#include "platform/crt/wide.h"
#include "platform/shell/task_bar.h"
#include "toolkit/core/box_factory.h"
#include "toolkit/core/box_flags.h"
#include "toolkit/core/dom_event.h"
#include "toolkit/scene/scene.h"
#include "toolkit/style/attribute_value.h"
#include "toolkit/style/style_parser.h"
#include "toolkit/style/style_tables.h"
#include "toolkit/style/style_value.h"
#include "toolkit/widgets/frame_input.h"
#include "toolkit/widgets/frame_site.h"
#include "toolkit/widgets/menu_box.h"
#include "toolkit/widgets/menu_element.h"
#include "toolkit/widgets/native_menu.h"
#include "toolkit/widgets/scene_frame.h"

namespace {

oxBox* MakeWindowBox(oxAtom tag) {
    // Uses nothrow new, so if allocation fails the factory gets null rather than an exception.
    return new (std::nothrow) oxWindowBox(tag);
}

// Any one of these state bits makes WindowCommand return early.
constexpr uint32_t kHiddenOrCollapsed = kStateHidden | kStateHiddenByAncestor | kStateCollapsed;

} // namespace

void oxRegisterWindowBoxKind() {
    oxBoxFactory::RegisterKind(kAtomWindow, &MakeWindowBox);
}

// Affinity starts as the desktop, the same value SetDockAffinity picks for null or unknown text.
oxWindowBox::oxWindowBox(oxAtom tag) : oxBox(tag), dockAffinity_(kAtomDesktop) {
    // The window's frame belongs to its scene's window, not to the frame side table.
    SetChangeFlag(kChangeFramed, true);
}

oxWindowBox::~oxWindowBox() {
    // Drops the reference SetMenu took for the installed menu.
    if (menu_) menu_->Release();
}

bool oxWindowBox::SetMenu(oxNativeMenu* menu) {
    oxWindowFrame* frame = GetWindowFrame();
    // A null menu is refused, so SetMenu can replace the installed menu but never clear it.
    // Passing the current menu again also returns false.
    if (menu == menu_ || !frame || !menu) return false;
    // The frame is asked first, so if it rejects the handle, menu_ and both reference counts stay
    // as they were.
    if (!frame->SetMenuBar(menu->GetHandle())) return false;
    // The new menu gains its reference before the old one loses its own.
    menu->AddRef();
    if (menu_) menu_->Release();
    menu_ = menu;
    return true;
}

bool oxWindowBox::RefreshMenu() {
    oxScene* scene = SceneOf();
    const WCHAR* text = GetAttributeText(kAtomMenu);
    // A missing or embedded scene, or an absent menu attribute, gives no menu.
    if (!scene || scene->IsEmbedded() || !text) return false;
    oxStyleValue value;
    // The text must parse as a reference of URL type; any other style value is refused.
    if (!ParseStyleValue(text, kStyleMaskReference, &value) || value.GetType() != kStyleUrl) return false;
    // The URL is looked up in the scene's style library, and only a menu element is accepted.
    auto* menu = dynamic_cast<oxMenuElement*>(value.ResolveResource(scene->GetStyleLibrary()));
    if (!menu) return false;
    menu->ResolveSubmenus();
    // Also returns false when the built native menu is already the installed one, since SetMenu
    // refuses a repeat.
    return menu->BuildNativeMenu(false) && SetMenu(menu->GetNativeMenu());
}

oxScene* oxWindowBox::SceneOf() const {
    return dynamic_cast<oxScene*>(GetScene());
}

bool oxWindowBox::IsEmbeddedScene() const {
    oxScene* scene = SceneOf();
    return scene && scene->IsEmbedded();
}

oxWindowFrame* oxWindowBox::GetWindowFrame() const {
    oxSceneFrame* site = oxSceneFrame::Of(GetScene());
    oxWindowFrame* frame = site ? site->GetFrame() : nullptr;
    // A scene frame owned by another box, or one whose window is gone, counts as no frame here.
    if (!frame || frame->GetOwnerBox() != this || !frame->GetWindow()) return nullptr;
    return frame;
}

void oxWindowBox::SetTop(int32_t v) {
    // Without a frame the value is dropped, not kept for later; the same holds for every size
    // setter below.
    if (GetWindowFrame()) oxBox::SetTop(v);
}
void oxWindowBox::SetRight(int32_t v) {
    if (GetWindowFrame()) oxBox::SetRight(v);
}
void oxWindowBox::SetBottom(int32_t v) {
    if (GetWindowFrame()) oxBox::SetBottom(v);
}
void oxWindowBox::SetLeft(int32_t v) {
    if (GetWindowFrame()) oxBox::SetLeft(v);
}
void oxWindowBox::SetWidth(int32_t v) {
    if (GetWindowFrame()) oxBox::SetWidth(v);
}
void oxWindowBox::SetHeight(int32_t v) {
    if (GetWindowFrame()) oxBox::SetHeight(v);
}
void oxWindowBox::SetMinWidth(int32_t v) {
    if (GetWindowFrame()) oxBox::SetMinWidth(v);
}
void oxWindowBox::SetMinHeight(int32_t v) {
    if (GetWindowFrame()) oxBox::SetMinHeight(v);
}
void oxWindowBox::SetMaxWidth(int32_t v) {
    if (GetWindowFrame()) oxBox::SetMaxWidth(v);
}
void oxWindowBox::SetMaxHeight(int32_t v) {
    if (GetWindowFrame()) oxBox::SetMaxHeight(v);
}

bool oxWindowBox::IsChromeless() {
    // An embedded scene reports chromeless whatever chromeless_ holds.
    return IsEmbeddedScene() || chromeless_;
}

void oxWindowBox::SetChromeless(bool on) {
    chromeless_ = on;
    Changed(kAtomChromeless);
}

void oxWindowBox::Changed(oxAtom attribute) {
    oxWindowFrame* frame = GetWindowFrame();
    // The field is already set by the caller, but with no frame the change is not announced
    // either.
    if (!frame) return;
    switch (attribute) {
    case kAtomAlwaysOnTop:
        frame->SetTopmost(alwaysOnTop_);
        break;
    case kAtomFloating:
        frame->SetToolWindow(floating_);
        break;
    case kAtomFullScreen:
        frame->SetFullScreen(fullScreen_);
        break;
    case kAtomResizable:
        frame->SetResizable(resizable_);
        break;
    case kAtomDockAffinity:
        frame->SetDockAffinity(dockAffinity_);
        break;
    default:
        // Chrome, closing and the size buttons act through styles and script only.
        break;
    }
    NotifyAttributeChange(attribute, true, true);
    UpdateStateStyles(attribute);
}

void oxWindowBox::SetTitle(const WCHAR* text) {
    // Null becomes an empty title. The stored text is what the frame later reads through GetTitle.
    title_ = text ? text : u"";
    if (oxWindowFrame* frame = GetWindowFrame()) frame->SetTitle(title_.c_str());
}

void oxWindowBox::SetAlwaysOnTop(bool on) {
    alwaysOnTop_ = on;
    Changed(kAtomAlwaysOnTop);
}

void oxWindowBox::SetFloating(bool on) {
    floating_ = on;
    Changed(kAtomFloating);
}

void oxWindowBox::SetFullScreen(bool on) {
    fullScreen_ = on;
    Changed(kAtomFullScreen);
}

void oxWindowBox::SetResizable(bool on) {
    resizable_ = on;
    Changed(kAtomResizable);
}

void oxWindowBox::SetMovable(bool on) {
    movable_ = on;
    Changed(kAtomMovable);
}

void oxWindowBox::SetMaximizable(bool on) {
    maximizable_ = on;
    Changed(kAtomMaximizable);
}

void oxWindowBox::SetMinimizable(bool on) {
    minimizable_ = on;
    Changed(kAtomMinimizable);
}

void oxWindowBox::SetClosable(bool on) {
    closable_ = on;
    Changed(kAtomClosable);
}

void oxWindowBox::SetDockAffinity(const WCHAR* text) {
    // Null, or any text other than monitor compared without case, gives the desktop.
    dockAffinity_ = text && _wcsicmp(text, u"monitor") == 0 ? kAtomMonitor : kAtomDesktop;
    Changed(kAtomDockAffinity);
}

void oxWindowBox::SetDock(int32_t side) {
    // The side is stored even when the early return below is taken, so a frame made later can read
    // it through GetDockSide.
    dockSide_ = side;
    oxWindowFrame* frame = GetWindowFrame();
    oxScene* scene = SceneOf();
    if (!frame || !scene || frame->GetDockSide() == side) return;
    // The scene is laid out before the frame moves to the new side. The change is announced only
    // when the side actually differed.
    RequestLayout();
    scene->Layout();
    frame->SetDockSide(side);
    NotifyAttributeChange(kAtomDock, true, true);
    UpdateStateStyles(kAtomDock);
}

void oxWindowBox::SetActive(bool value) {
    oxWindowFrame* frame = GetWindowFrame();
    // Without a frame the base active state is left unchanged too.
    if (!frame) return;
    frame->SetFocus(value);
    oxBox::SetActive(value);
}

void oxWindowBox::Arrange(oxPlacementRecord* placement) {
    // Skipped for resizable windows, for embedded scenes and when the noScale attribute parses
    // true.
    if (!resizable_ && !IsEmbeddedScene() && !ParseBool(GetAttributeText(kAtomNoScale))) {
        // For width, then height, a scaled value keeps its integer but takes the pixel unit: for
        // example, a scaled 400 becomes 400 px. This happens before the base arrangement reads the
        // values.
        for (int id : {kStyle_width, kStyle_height}) {
            oxStyleValue current;
            GetStyleValue(id, &current);
            // Only a scaled value follows the interface scale; pixels, keywords and shares do not.
            if (current.GetType() == kStyleScaled) SetStyleValue(id, oxStyleValue(current.GetInt(), kStylePx), 0);
        }
    }
    oxBox::Arrange(placement);
}

void oxWindowBox::SetHidden(bool value) {
    // Reads the hidden bits before the base call changes them.
    const bool wasHidden = (GetStateFlags() & (kStateHidden | kStateHiddenByAncestor)) != 0;
    oxBox::SetHidden(value);
    oxScene* scene = SceneOf();
    // Layout runs only on a change from hidden to shown, when there is a scene and the window
    // isn't minimised.
    if (value || !wasHidden || !scene || (GetStateFlags() & kStateMinimized)) return;
    RequestLayout();
    scene->Layout();
}

oxRect oxWindowBox::GetSnapRect() const {
    oxWindowFrame* frame = GetWindowFrame();
    return frame ? frame->GetSnapRect() : oxRect{};
}

void oxWindowBox::BringToFront() {
    if (oxWindowFrame* frame = GetWindowFrame()) frame->BringToFront();
}

void oxWindowBox::WindowCommand() {
    if (!SceneOf() || IsEmbeddedScene() || (GetStateFlags() & kHiddenOrCollapsed)) return;
    // The frame's minimise, maximise and restore are empty on this platform.
}

void oxWindowBox::Close() {
    if (oxScene* scene = SceneOf()) scene->Close(false);
}

void oxWindowBox::Relayout() {
    RequestLayout();
    if (oxScene* scene = SceneOf()) scene->Layout();
}

void oxWindowBox::ApplyRtlOrder() {
    // A window's children keep their order; the first arrangement only marks it realised.
    realised_ = true;
}

bool oxWindowBox::FitOnScreen() {
    // A docked window is never moved.
    if (dockSide_ != 0) return false;
    const oxRect r = GetBoxRect();
    const RECT work = platform::shell::GetWorkArea();
    // The box's left and top are kept relative to the work area (the frame stores them so), so the
    // area is measured from 0 here rather than from its place on the screen.
    const int32_t area[2][2] = {{0, work.right - work.left}, {0, work.bottom - work.top}};
    const int32_t pos[2] = {r.x, r.y}, size[2] = {r.width, r.height};
    static const WCHAR* const kNear[2] = {u"left", u"top"};
    static const WCHAR* const kFar[2] = {u"right", u"bottom"};
    bool changed = false;
    // The vertical axis is handled first, then the horizontal one.
    for (int axis = 1; axis >= 0; --axis) {
        // Overflow is how far the far edge passes the area's end; offset is how far the near edge
        // sits from its start.
        const int32_t overflow = pos[axis] + size[axis] - area[axis][0] - area[axis][1];
        const int32_t offset = pos[axis] - area[axis][0];
        const WCHAR* moved;
        const WCHAR* pinned;
        if (overflow > 0) {
            // Overflow takes precedence, and the near side moves. With area 1000, left 900 and
            // width 200, overflow is 100 and offset 900, so left becomes 800 and right 0. A window
            // at left 50 with width 1200 gets left 0.
            moved = kNear[axis], pinned = kFar[axis];
        } else if (offset < 0) {
            // A negative offset alone moves the far side. With left -30, width 200 and area 1000,
            // overflow is -830, so right becomes -30 minus -830, which is 800, and left becomes 0.
            moved = kFar[axis], pinned = kNear[axis];
        } else {
            continue;
        }
        WCHAR text[16];
        FormatInt(offset < overflow ? 0 : offset - overflow, text, 16);
        SetStyle(moved, text);
        SetStyle(pinned, u"0");
        changed = true;
    }
    return changed;
}

const WCHAR* oxWindowBox::GetAttribute(oxAtom attribute) {
    // One process-wide buffer, as callers copy the text at once.
    static WCHAR buffer[20];
    // Flags come back as the literals true or false, which need no buffer.
    auto flag = [](bool on) { return on ? u"true" : u"false"; };
    switch (attribute) {
    case kAtomActive:
        return flag(GetStateFlags() & kStateActive);
    case kAtomAlwaysOnTop:
        return flag(alwaysOnTop_);
    case kAtomChromeless:
        return flag(IsChromeless());
    case kAtomClosable:
        return flag(closable_);
    case kAtomFloating:
        return flag(floating_);
    case kAtomFullScreen:
        return flag(fullScreen_);
    case kAtomMaximizable:
        return flag(maximizable_);
    case kAtomMinimizable:
        return flag(minimizable_);
    case kAtomMovable:
        return flag(movable_);
    case kAtomResizable:
        return flag(resizable_);
    case kAtomTranslucent:
        return flag(TestChangeFlags(kChangeTranslucent));
    case kAtomDir: {
        oxFrameSite* site = GetFrameSite(this);
        return (dir_ == kAtomRtl || GetScene()) && site && site->IsRightToLeft() ? u"rtl" : u"none";
    }
    case kAtomDock:
        // Dock is the only case written into the shared buffer, so the next dock query overwrites
        // it.
        SideToString(dockSide_, buffer, 20);
        return buffer;
    case kAtomTitle:
        return title_.c_str();
    case kAtomDockAffinity:
        return dockAffinity_ == kAtomMonitor ? u"monitor" : u"desktop";
    default:
        return oxBox::GetAttribute(attribute);
    }
}

int32_t oxWindowBox::SetAttribute(oxAtom attribute, const WCHAR* value, bool notify, bool forced) {
    // Parsed once for every attribute; cases that take no boolean ignore it.
    const bool on = ParseBool(value);
    // Most handled cases return 0 without calling oxBox::SetAttribute. The snap attributes, menu
    // and unknown attributes are forwarded to it.
    switch (attribute) {
    case kAtomActive:
        SetActive(on);
        return 0;
    case kAtomAlwaysOnTop:
        SetAlwaysOnTop(on);
        return 0;
    case kAtomChromeless:
        SetChromeless(on);
        return 0;
    case kAtomClosable:
        SetClosable(on);
        return 0;
    case kAtomClosed:
        Close();
        return 0;
    case kAtomDir:
        // The interned direction is read back by GetAttribute for dir and is not forwarded.
        dir_ = oxAtoms::Intern(value);
        return 0;
    case kAtomDock:
        SetDock(SideFromAtom(value));
        return 0;
    case kAtomFloating:
        SetFloating(on);
        return 0;
    case kAtomFullScreen:
        SetFullScreen(on);
        return 0;
    case kAtomMaximizable:
        SetMaximizable(on);
        return 0;
    case kAtomMaximized:
        // Maximize, Minimize and Restore each run WindowCommand.
        on ? Maximize() : Restore();
        return 0;
    case kAtomMinimizable:
        SetMinimizable(on);
        return 0;
    case kAtomMinimized:
        on ? Minimize() : Restore();
        return 0;
    case kAtomMovable:
        SetMovable(on);
        return 0;
    case kAtomResizable:
        SetResizable(on);
        return 0;
    case kAtomSnapToBox:
    case kAtomSnapToOffset:
    case kAtomSnapToWorkspace: {
        // Picks which of the three rectangles this attribute fills; the value is also forwarded.
        oxRect& field = attribute == kAtomSnapToBox      ? snapToBox_
                        : attribute == kAtomSnapToOffset ? snapToOffset_
                                                         : snapToWorkspace_;
        field = ParseIntRect(value);
        return oxBox::SetAttribute(attribute, value, notify, forced);
    }
    case kAtomSnapToBoxClass:
        // Null or empty text clears the class, and GetSnapToBoxClass then returns null.
        hasSnapClass_ = value && *value;
        snapToBoxClass_ = hasSnapClass_ ? value : u"";
        return oxBox::SetAttribute(attribute, value, notify, forced);
    case kAtomSnapToBoxOrder:
        snapToBoxOrder_ = ParseInt(value);
        return oxBox::SetAttribute(attribute, value, notify, forced);
    case kAtomTitle:
        SetTitle(value);
        return 0;
    case kAtomMenu: {
        // The base stores the text first, so RefreshMenu, which reads it back with
        // GetAttributeText, sees the new value. Before realised_ is set, no menu is built here.
        const int32_t result = oxBox::SetAttribute(attribute, value, notify, forced);
        if (realised_) RefreshMenu();
        return result;
    }
    case kAtomDockAffinity:
        SetDockAffinity(value);
        return 0;
    default:
        return oxBox::SetAttribute(attribute, value, notify, forced);
    }
}

namespace {

constexpr uint16_t kKeyAlt = 18, kKeyMenu = 136;

} // namespace

void oxWindowBox::HandleMenuKey(oxEvent* event) {
    auto* key = dynamic_cast<oxKeyEvent*>(event);
    oxInputScene* scene = GetInputScene(this);
    oxFrameInput* input = scene ? scene->GetFrameInput() : nullptr;
    if (!key || !input) return;
    const oxAtom type = event->GetType();
    const uint16_t code = key->virtualKeyCode;
    // Stopping clears only the propagating flag and leaves the other event flags as they were.
    const auto stop = [event] { event->SetFlags(uint16_t(event->GetFlags() & ~kEventPropagating)); };
    if (type == kAtomKeyDown && code == kKeyAlt) {
        oxMenuBarBox* bar = FindMenuBarChild(this);
        // Alt counts as used when the menu bar is engaged with an item selected, or when a popup
        // chain is open.
        if ((bar && input->IsMenuBarEngaged() && bar->GetCurrentItem() >= 0) || input->GetPopupChain())
            input->SetAltUsed(true);
        // Every Alt press closes the popups and returns the saved focus, whether or not Alt
        // counted as used.
        input->ClosePopups(false);
        GiveBackSavedFocus(scene);
        stop();
    } else if (type == kAtomKeyUp && code == kKeyAlt) {
        input->SetAltUsed(false);
        stop();
    } else if (type == kAtomKeyUp && code == kKeyMenu) {
        // A used Alt keeps the menu key from activating the bar. The flag is cleared afterwards
        // either way, and the event is stopped only when a bar was found.
        oxMenuBarBox* bar = input->IsAltUsed() ? nullptr : FindMenuBarChild(this);
        if (bar) {
            // Focus is saved first so a later Alt press can give it back through
            // GiveBackSavedFocus.
            scene->SetSavedFocus(scene->GetFocusedBox());
            bar->ActivateFirst();
            bar->FocusCurrent();
            stop();
        }
        input->SetAltUsed(false);
    }
}

int32_t oxWindowBox::HandleEvent(oxEvent* event) {
    const int32_t result = oxBox::HandleEvent(event);
    // Holds a reference across HandleMenuKey so this box stays alive if a step inside releases
    // another reference to it.
    AddRef();
    HandleMenuKey(event);
    Release();
    if (event->GetType() == kAtomCommand) {
        if (auto* command = dynamic_cast<oxCommandEvent*>(event)) {
            const oxAtom m = command->message;
            // Close and exit both close the scene. Commands act after the base handler, whose
            // result is returned unchanged.
            if (m == kAtomClose || m == kAtomExit)
                Close();
            else if (m == kAtomMaximize)
                Maximize();
            else if (m == kAtomMinimize)
                Minimize();
            else if (m == kAtomRestore)
                Restore();
        }
    }
    return result;
}
