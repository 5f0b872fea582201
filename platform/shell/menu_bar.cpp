/*
 * Implements soft-key menu bars along the bottom of the screen, one per parent window, and the
 * popup list that shows a soft key's submenu. Each bar's parent, menu, flags and key overrides
 * live in the bars map keyed by bar window, and the single open list lives in list. Taps and
 * hardware soft keys both resolve through SoftKeyMessage: a plain item posts WM_COMMAND to the
 * parent, and a submenu item posts kMsgOpenItem back to the bar, which builds the list.
 * ShowMenuBarOf keeps visible only the bar of the active window or of its owner chain.
 */
#include "platform/shell/menu_bar.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/shell/input_panel.h"
#include "platform/shell/notification.h"
#include "platform/shell/shell_chrome.h"
#include "platform/shell/task_bar.h"
#include "platform/win/input.h"
#include "platform/win/menu.h"
#include "platform/win/messages.h"
#include "platform/win/window_paint.h"

namespace {

using namespace platform::shell;

constexpr const WCHAR* kMenuBarClass = u"menu_worker";
constexpr const WCHAR* kMenuListClass = u"menu_list";
// Private messages of the bar and its list: open the submenu of soft key wParam; close the list.
constexpr UINT kMsgOpenItem = WM_USER + 1;
constexpr UINT kMsgCloseList = WM_USER + 2;

constexpr COLORREF kBarColour = platform::shell::kChromeBarColour;
constexpr COLORREF kKeyColour = RGB(0x38, 0x50, 0x70);
constexpr COLORREF kSipColour = RGB(0x60, 0x80, 0xA8);
constexpr COLORREF kListColour = RGB(0xF0, 0xF0, 0xF0);
constexpr COLORREF kLineColour = RGB(0x90, 0x90, 0x90);

// Per-bar record: parent receives the commands, and menu is the caller's handle, null for an empty
// bar, which this file never destroys.
struct Bar {
    HWND parent;
    HMENU menu;
    DWORD flags;
    std::map<UINT, WORD> overrides; // the value bits in force per key
};

// Bar windows mapped to their records; an entry is erased when its window gets WM_DESTROY.
std::map<HWND, Bar> bars;

// The single open submenu list: its window, the bar that opened it and the submenu shown, all null
// while closed.
struct MenuList {
    HWND hwnd = nullptr;
    HWND bar = nullptr;
    HMENU menu = nullptr;
} list;

Bar* FindBar(HWND bar) {
    auto it = bars.find(bar);
    return it == bars.end() ? nullptr : &it->second;
}

// Sign-extends the packed coordinates, so points left of or above the window come out negative.
POINT PointOf(LPARAM lParam) {
    return POINT{int16_t(LOWORD(ULONG_PTR(lParam))), int16_t(HIWORD(ULONG_PTR(lParam)))};
}

bool Inside(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Converts a screen rectangle to bar client coordinates, with the bar at the screen's bottom as
// PlaceMenuBars puts it; x is unchanged because the bar starts at 0.
RECT ToClient(RECT r) {
    const int top = ScreenHeight() - BarHeight();
    r.top -= top;
    r.bottom -= top;
    return r;
}

// What the soft key does with the bar's menu: WM_COMMAND to the window, or its submenu opens.
bool SoftKeyMessage(HWND barWindow, const Bar& bar, int index, MSG* out) {
    // Fails for no menu, an index past the items, or a greyed, disabled or separator item. A
    // submenu item targets the bar so the list opens in BarProc; a command id is cut to 16 bits,
    // the width WM_COMMAND carries.
    if (!bar.menu || index >= GetMenuItemCount(bar.menu)) return false;
    const UINT state = GetMenuState(bar.menu, UINT(index), MF_BYPOSITION);
    if (state == UINT(-1) || (state & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR))) return false;
    if (GetSubMenu(bar.menu, index))
        *out = MSG{barWindow, kMsgOpenItem, WPARAM(index), 0, 0, {0, 0}};
    else
        *out = MSG{bar.parent, WM_COMMAND, WPARAM(WORD(GetMenuItemID(bar.menu, index))), 0, 0, {0, 0}};
    return true;
}

// list is reset before DestroyWindow, so code run during destruction sees the list closed, and a
// nested CloseList does nothing.
void CloseList() {
    HWND hwnd = list.hwnd;
    list = MenuList{};
    if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
}

int ListRowHeight() {
    return BarHeight();
}

bool IsSeparator(HMENU menu, int index) {
    const UINT state = GetMenuState(menu, UINT(index), MF_BYPOSITION);
    return state != UINT(-1) && (state & MF_SEPARATOR);
}

// A separator is a thin line between items, not a row of its own height.
int RowHeight(HMENU menu, int index) {
    // Example: with BarHeight 30, an item row is 30 pixels and a separator 10.
    return IsSeparator(menu, index) ? ListRowHeight() / 3 : ListRowHeight();
}

// Sum of the heights of the rows before index; RowTop(menu, count) is the whole list's height.
int RowTop(HMENU menu, int index) {
    int top = 0;
    for (int i = 0; i < index; ++i)
        top += RowHeight(menu, i);
    return top;
}

// The row under a y within the list, or -1.
int RowAt(HMENU menu, int y) {
    // Returns -1 for a negative y or one past the last row.
    const int n = GetMenuItemCount(menu);
    for (int i = 0, top = 0; i < n; top += RowHeight(menu, i), ++i)
        if (y >= top && y < top + RowHeight(menu, i)) return i;
    return -1;
}

LRESULT ListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        ChromePainter paint(hwnd);
        paint.Fill(RECT{0, 0, paint.Width(), paint.Height()}, kListColour);
        paint.Outline(RECT{0, 0, paint.Width(), paint.Height()}, kLineColour);
        // Rows use the same running sum as RowTop and RowAt, so drawing and hit testing line up;
        // item text past 255 characters is cut off.
        const int n = GetMenuItemCount(list.menu);
        for (int i = 0, top = 0; i < n; top += RowHeight(list.menu, i), ++i) {
            const RECT row{0, top, paint.Width(), top + RowHeight(list.menu, i)};
            if (IsSeparator(list.menu, i)) {
                const int mid = (row.top + row.bottom) / 2;
                paint.Fill(RECT{row.left + 4, mid, row.right - 4, mid + 1}, kLineColour);
                continue;
            }
            WCHAR text[256] = {0};
            GetMenuStringW(list.menu, UINT(i), text, 256, MF_BYPOSITION);
            const bool grey = GetMenuState(list.menu, UINT(i), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED);
            const int inset = BarHeight() / 4;
            paint.Label(RECT{row.left + inset, row.top, row.right - inset, row.bottom}, text,
                        grey ? kLineColour : RGB(0, 0, 0), DT_LEFT);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        // A tap on an item chooses it; a tap anywhere else closes the list.
        const POINT p = PointOf(lParam);
        // The list's fields are copied before CloseList wipes them; every tap closes the list,
        // even one on a disabled item.
        RECT client;
        GetClientRect(hwnd, &client);
        HMENU menu = list.menu;
        const Bar* bar = FindBar(list.bar);
        HWND parent = bar ? bar->parent : nullptr;
        CloseList();
        if (!Inside(client, p) || !menu || !parent) return 0;
        const int row = RowAt(menu, p.y);
        const UINT state = GetMenuState(menu, UINT(row), MF_BYPOSITION);
        // A row of -1 makes GetMenuState fail and is ignored; nested submenus are not opened from
        // the list.
        if (state == UINT(-1) || (state & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_POPUP))) return 0;
        // Posted, so the command arrives after the list window is gone.
        PostMessageW(parent, WM_COMMAND, WPARAM(WORD(GetMenuItemID(menu, row))), 0);
        return 0;
    }
    case kMsgCloseList:
        CloseList();
        return 0;
    // Losing capture does not close the list.
    case WM_CAPTURECHANGED:
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// The parent gets WM_INITMENUPOPUP before the submenu is measured. It may destroy the bar
// meanwhile, so barWindow is checked again afterwards.
void OpenList(HWND barWindow, int index) {
    Bar* bar = FindBar(barWindow);
    HMENU sub = bar && bar->menu ? GetSubMenu(bar->menu, index) : nullptr;
    if (!sub) return;
    CloseList();
    SendMessageW(bar->parent, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), index);
    if (!RegisterChromeClass(kMenuListClass, ListProc) || !IsWindow(barWindow)) return;
    const int rows = GetMenuItemCount(sub);
    if (rows <= 0) return;
    const int width = ScreenWidth() / 2, height = RowTop(sub, rows);
    const int bottom = ScreenHeight() - BarHeight();
    // Half the screen wide, directly above the bar: left for the first soft key, right otherwise.
    // With width 480, index 1 spans x 240 to 480.
    const int left = index == 0 ? 0 : ScreenWidth() - width;
    // list.bar and list.menu are set before the window is created, because ListProc reads them
    // when it paints.
    list = MenuList{nullptr, barWindow, sub};
    list.hwnd = CreateChromeWindow(kMenuListClass, RECT{left, bottom - height, left + width, bottom}, barWindow, true);
    // Taps outside the list close it.
    if (list.hwnd) SetCapture(list.hwnd);
}

// Posting defers the action until after the current message; a submenu item comes back to BarProc
// as kMsgOpenItem.
void Act(HWND barWindow, int index) {
    const Bar* bar = FindBar(barWindow);
    MSG msg;
    if (!bar || !SoftKeyMessage(barWindow, *bar, index, &msg)) return;
    PostMessageW(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

// The input panel's button shows a small keyboard: two rows of keys over a space bar.
void PaintKeyboardButton(ChromePainter& paint, const RECT& r) {
    paint.Fill(r, kSipColour);
    // Grid of h/10 units, at least 1: an 11-by-7 unit body centred in the button, five 1-unit keys
    // per row 2 units apart, and a 5-unit space bar on the sixth unit row. Example: h = 30 gives
    // unit 3 and a 33 by 21 body.
    const int h = r.bottom - r.top, unit = std::max(1, h / 10);
    const int w = 11 * unit, top = r.top + (h - 7 * unit) / 2, left = (r.left + r.right - w) / 2;
    paint.Fill(RECT{left, top, left + w, top + 7 * unit}, kKeyColour);
    for (int row = 0; row < 2; ++row)
        for (int key = 0; key < 5; ++key) {
            const int x = left + unit + key * 2 * unit, y = top + unit + row * 2 * unit;
            paint.Fill(RECT{x, y, x + unit, y + unit}, RGB(255, 255, 255));
        }
    paint.Fill(RECT{left + 3 * unit, top + 5 * unit, left + 8 * unit, top + 6 * unit}, RGB(255, 255, 255));
}

LRESULT BarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        ChromePainter paint(hwnd);
        paint.Fill(RECT{0, 0, paint.Width(), paint.Height()}, kBarColour);
        const Bar* bar = FindBar(hwnd);
        // Soft-key labels are the first two top-level menu items; a key without text keeps the bar
        // colour.
        for (int i = 0; i < 2; ++i) {
            const RECT r = ToClient(GetSoftKeyRect(i + 1));
            WCHAR text[256] = {0};
            if (bar && bar->menu && i < GetMenuItemCount(bar->menu))
                GetMenuStringW(bar->menu, UINT(i), text, 256, MF_BYPOSITION);
            if (text[0]) paint.Fill(r, kKeyColour);
            paint.Label(r, text, RGB(255, 255, 255));
        }
        // The keyboard button is drawn only when the bar's flags allow it, the shell shows the
        // button and SipStatus returns nonzero.
        if (bar && !(bar->flags & SHCMBF_HIDESIPBUTTON) && IsInputPanelButtonShown() && SipStatus())
            PaintKeyboardButton(paint, ToClient(GetInputPanelButtonRect()));
        return 0;
    }
    case WM_LBUTTONUP: {
        POINT p = PointOf(lParam);
        // Hit tests run in screen coordinates, matching GetSoftKeyRect and
        // GetInputPanelButtonRect.
        ClientToScreen(hwnd, &p);
        const Bar* bar = FindBar(hwnd);
        if (Inside(GetSoftKeyRect(1), p)) {
            Act(hwnd, 0);
        } else if (Inside(GetSoftKeyRect(2), p)) {
            Act(hwnd, 1);
        } else if (bar && Inside(GetInputPanelButtonRect(), p) && !(bar->flags & SHCMBF_HIDESIPBUTTON) &&
                   IsInputPanelButtonShown() && SipStatus()) {
            // Toggles the panel from the state SipGetInfo reports.
            SIPINFO info{};
            info.cbSize = sizeof info;
            SipGetInfo(&info);
            SipShowIM((info.fdwFlags & SIPF_ON) ? SIPF_OFF : SIPF_ON);
        }
        return 0;
    }
    case kMsgOpenItem:
        OpenList(hwnd, int(wParam));
        return 0;
    case SHCMBM_OVERRIDEKEY: {
        Bar* bar = FindBar(hwnd);
        if (!bar) return FALSE;
        // lParam packs a mask in its low word and values in its high word, and only masked bits
        // change. Example: stored 0x0003, mask 0x0001, value 0 gives 0x0002. Keys are stored by
        // the low byte of wParam.
        const WORD mask = LOWORD(ULONG_PTR(lParam)), value = HIWORD(ULONG_PTR(lParam));
        WORD& bits = bar->overrides[UINT(wParam) & 0xFF];
        bits = WORD((bits & ~mask) | (value & mask));
        return TRUE;
    }
    case WM_DESTROY:
        // The list closes only if this bar opened it; then the record is dropped.
        if (list.bar == hwnd) CloseList();
        bars.erase(hwnd);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

} // namespace

BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
    // The record's size is the device's 36 bytes or ours.
    if (!info || (info->cbSize != 36 && info->cbSize != sizeof(SHMENUBARINFO)) || !IsWindow(info->hwndParent))
        return FALSE;
    HMENU menu = nullptr;
    // An empty bar has no menu; otherwise the menu handle must arrive in nToolBarId with
    // SHCMBF_HMENU set.
    if (!(info->dwFlags & SHCMBF_EMPTYBAR)) {
        if (!(info->dwFlags & SHCMBF_HMENU)) return FALSE; // no resources to load a tool bar from
        menu = reinterpret_cast<HMENU>(info->nToolBarId);
        if (!IsMenu(menu)) return FALSE;
    }
    EnsureTaskBar();
    // Replaces any bar the parent already has.
    if (HWND old = SHFindMenuBar(info->hwndParent)) DestroyWindow(old);
    if (!RegisterChromeClass(kMenuBarClass, BarProc)) return FALSE;
    const RECT r{0, ScreenHeight() - BarHeight(), ScreenWidth(), ScreenHeight()};
    HWND hwnd = CreateChromeWindow(kMenuBarClass, r, info->hwndParent, false);
    if (!hwnd) return FALSE;
    bars[hwnd] = Bar{info->hwndParent, menu, info->dwFlags, {}};
    info->hwndMB = hwnd;
    // Unless created hidden, the bar is shown through ShowMenuBarOf for the active window, which
    // hides the other bars and leaves this one hidden when its parent is not in that window's
    // owner chain.
    if (!(info->dwFlags & SHCMBF_HIDDEN)) {
        HWND active = GetActiveWindow();
        if (active)
            ShowMenuBarOf(active);
        else
            ShowWindow(hwnd, SW_SHOWNA);
    }
    return TRUE;
}

// Linear search; the first live bar with this parent wins.
HWND SHFindMenuBar(HWND hwnd) {
    if (!hwnd) return nullptr;
    for (auto& [bar, record] : bars)
        if (record.parent == hwnd && IsWindow(bar)) return bar;
    return nullptr;
}

namespace platform::shell {

// kMessage means out was filled. Keys are checked in order against an open list, a notification
// bubble, and then the active bar's overrides.
ShellKey RouteShellKey(UINT vk, bool down, HWND active, MSG* out) {
    if (list.hwnd && (vk == VK_TSOFT1 || vk == VK_TSOFT2 || vk == VK_TBACK)) {
        // Key-up is swallowed, so only key-down closes the list.
        if (!down) return ShellKey::kSwallowed;
        *out = MSG{list.hwnd, kMsgCloseList, 0, 0, 0, {0, 0}};
        return ShellKey::kMessage;
    }
    // A notification bubble on the screen takes the soft keys.
    if ((vk == VK_TSOFT1 || vk == VK_TSOFT2) && BubbleSoftKeyMessage(vk == VK_TSOFT1 ? 0 : 1, out))
        return down ? ShellKey::kMessage : ShellKey::kSwallowed;
    // The bar of the active window, or of the window that owns it (a popup of the program).
    HWND barWindow = nullptr;
    // Follows the owner chain through GWL_HWNDPARENT until a window with a bar is found.
    for (HWND w = active; w && !barWindow; w = reinterpret_cast<HWND>(GetWindowLongPtrW(w, GWL_HWNDPARENT)))
        barWindow = SHFindMenuBar(w);
    Bar* bar = FindBar(barWindow);
    if (!bar) return ShellKey::kPassOn;
    auto it = bar->overrides.find(vk);
    const WORD bits = it == bar->overrides.end() ? 0 : it->second;
    // With SHMBOF_NOTIFY the parent gets WM_HOTKEY for both press and release, with MOD_KEYUP
    // marking the release.
    if (bits & SHMBOF_NOTIFY) {
        *out = MSG{bar->parent, WM_HOTKEY, vk, MAKELPARAM(down ? 0 : MOD_KEYUP, int(vk)), 0, {0, 0}};
        return ShellKey::kMessage;
    }
    // The bar acts on Back by handing it to the window as Escape, so that the program's own
    // dialogs and popups close on it; the soft keys are the bar's unless overridden.
    if ((bits & SHMBOF_NODEFAULT) || vk == VK_TBACK) return ShellKey::kPassOn;
    // Soft-key releases are swallowed; a press acts like a tap on that soft key and is swallowed
    // when the item is unusable.
    if (!down) return ShellKey::kSwallowed;
    return SoftKeyMessage(barWindow, *bar, vk == VK_TSOFT1 ? 0 : 1, out) ? ShellKey::kMessage : ShellKey::kSwallowed;
}

HMENU GetMenuBarMenu(HWND menuBar) {
    const Bar* bar = FindBar(menuBar);
    return bar ? bar->menu : nullptr;
}

DWORD GetKeyOverride(HWND menuBar, UINT vk) {
    const Bar* bar = FindBar(menuBar);
    if (!bar) return 0;
    auto it = bar->overrides.find(vk);
    return it == bar->overrides.end() ? 0 : it->second;
}

// Key 1 runs from the left edge to the keyboard button; any other value gives the mirrored right
// key. Example: width 480 and bar 30 put the button at 210 to 270 and the keys at 0 to 210 and 270
// to 480.
RECT GetSoftKeyRect(int which) {
    const int w = ScreenWidth(), h = BarHeight(), top = ScreenHeight() - h;
    const int sip = GetInputPanelButtonRect().left;
    return which == 1 ? RECT{0, top, sip, top + h} : RECT{w - sip, top, w, top + h};
}

RECT GetInputPanelButtonRect() {
    const int w = ScreenWidth(), h = BarHeight(), top = ScreenHeight() - h;
    // Two bar heights wide, centred.
    return RECT{w / 2 - h, top, w / 2 + h, top + h};
}

HWND GetOpenMenuList() {
    return list.hwnd;
}

// Screen rectangle of an open-list item, or an empty rectangle when no list is open or index is
// out of range.
RECT GetOpenMenuItemRect(int index) {
    RECT r{};
    if (!list.hwnd || !list.menu || index < 0 || index >= GetMenuItemCount(list.menu)) return r;
    GetWindowRect(list.hwnd, &r);
    r.top += RowTop(list.menu, index);
    r.bottom = r.top + RowHeight(list.menu, index);
    return r;
}

void ShowMenuBarOf(HWND active) {
    // Activating a chrome window leaves the bars as they are.
    if (!active || IsChromeWindow(active)) return;
    HWND shown = nullptr;
    for (HWND w = active; w && !shown; w = reinterpret_cast<HWND>(GetWindowLongPtrW(w, GWL_HWNDPARENT)))
        shown = SHFindMenuBar(w);
    // Every other bar is hidden, and a bar created with SHCMBF_HIDDEN stays hidden even when it is
    // the match.
    for (auto& [bar, record] : bars) {
        if (bar == shown) {
            if (!(record.flags & SHCMBF_HIDDEN)) ShowWindow(bar, SW_SHOWNA);
        } else {
            ShowWindow(bar, SW_HIDE);
        }
    }
}

void RepaintMenuBars() {
    for (auto& [bar, record] : bars)
        InvalidateRect(bar, nullptr, FALSE);
}

void PlaceMenuBars() {
    // The open list is closed because its rectangle came from the old screen and bar sizes.
    CloseList();
    for (auto& [bar, record] : bars)
        SetWindowPos(bar, nullptr, 0, ScreenHeight() - BarHeight(), ScreenWidth(), BarHeight(),
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

void ResetMenuBars() {
    CloseList();
    // Handles are copied first because each DestroyWindow erases its entry from bars through
    // WM_DESTROY.
    std::vector<HWND> all;
    for (auto& [bar, record] : bars)
        all.push_back(bar);
    for (HWND bar : all)
        if (IsWindow(bar)) DestroyWindow(bar);
    bars.clear();
}

} // namespace platform::shell
