/*
 * Tests the phone-style shell chrome around an app window on a headless 240 x 320 screen. It
 * covers soft keys and menu bars built from an HMENU, the Back key override, full-screen mode and
 * the work area, the on-screen input panel, the title-bar buttons, the task bar's title and the
 * device signals. The ShellTest fixture configures the screen, creates a visible popup window
 * filling the work area and a two-item menu whose second item is a submenu. Input goes in through
 * the headless backend and RunUntilIdle drains the queue. Results are read from the shared message
 * log, filtered by Got, or from screen pixels through InkBox.
 */
#include <algorithm>
#include <functional>
#include <string>

#include "platform/backend/headless.h"
#include "platform/backend/headless_input.h"
#include "platform/shell/device_services.h"
#include "platform/shell/input_panel.h"
#include "platform/shell/menu_bar.h"
#include "platform/shell/shell_chrome.h"
#include "platform/shell/task_bar.h"
#include "platform/tests/message_log.h"
#include "platform/tests/screen_golden.h"
#include "platform/win/font_internal.h"
#include "platform/win/input.h"
#include "platform/win/menu.h"
#include "platform/win/screen.h"
#include "platform/win/system_params.h"

namespace {

using platform::headless::RunUntilIdle;
using test::Logged;

// A 240 x 320 screen at 96 dpi: the task bar is rows 0..25, the menu-bar strip rows 294..319.
class ShellTest : public test::WindowTest {
protected:
    // Colour depth of the configured screen. It is virtual so the label tests can run again on a
    // 16-bit screen; SetUp reads it after construction, so the override takes effect.
    virtual int Bpp() const { return 32; }
    void SetUp() override {
        test::WindowTest::SetUp();
        // Asserted, not expected, because every later step draws on this screen.
        ASSERT_TRUE(ConfigureScreen(ScreenConfig{240, 320, Bpp(), false, 96}));
        // Input state is cleared before the window exists, so no key or text mode from an earlier
        // test carries over.
        platform::input::Reset();
        // The app window covers exactly the work area between the task bar (rows 0..25) and the
        // bar strip (rows 294..319).
        window = Create(WS_POPUP | WS_VISIBLE, nullptr, u"app", {0, 26, 240, 294});
        menu = CreateMenu();
        // Item 10001 becomes soft key 1; the popup appended below becomes soft key 2, whose
        // submenu the menu-list checks open.
        AppendMenuW(menu, MF_STRING, 10001, u"Left");
        HMENU sub = CreatePopupMenu();
        AppendMenuW(sub, MF_STRING, 301, u"One");
        AppendMenuW(sub, MF_STRING, 302, u"Two");
        // MF_POPUP carries the submenu handle in the id argument. The submenu belongs to menu and
        // goes with it when DestroyMenu runs in TearDown.
        AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"Menu");
    }
    void TearDown() override {
        // Shell state is reset first, while the window and menu it refers to still exist. The
        // screen is restored last from the environment.
        platform::shell::ResetShell();
        DestroyMenu(menu);
        platform::input::Reset();
        test::WindowTest::TearDown();
        ConfigureScreen(ScreenConfigFromEnvironment());
    }
    // Builds a bar for the app window from an HMENU, the fixture's by default. With SHCMBF_HMENU
    // the menu handle travels in nToolBarId. The record size used here is accepted, while 12 is
    // refused in the refusal test. Returns the bar window, or null when creation fails.
    HWND MakeBar(HMENU with = nullptr) {
        SHMENUBARINFO info{};
        info.cbSize = 36;
        info.hwndParent = window;
        info.dwFlags = SHCMBF_HMENU;
        info.nToolBarId = reinterpret_cast<UINT_PTR>(with ? with : menu);
        // This is EXPECT rather than ASSERT because gtest's fatal assertions only compile in
        // functions returning void.
        EXPECT_TRUE(SHCreateMenuBar(&info));
        return info.hwndMB;
    }
    // What reached the window of one message kind: (wParam, lParam).
    std::vector<std::pair<WPARAM, LPARAM>> Got(UINT message) {
        std::vector<std::pair<WPARAM, LPARAM>> out;
        // The whole shared log is walked in order, so results keep arrival order. Tests clear the
        // log first so they see only what followed.
        for (const Logged& l : test::messageLog)
            if (l.hwnd == window && l.message == message) out.push_back({l.wParam, l.lParam});
        return out;
    }

    HWND window = nullptr;
    HMENU menu = nullptr;
};

TEST_F(ShellTest, SoftKeysAreTheMenuBarsItemsAndWithoutABarPlainKeys) {
    // With no bar, soft key 1 reaches the window as a plain F1 key-down. With a bar, the same key
    // becomes WM_COMMAND for item 10001 and produces no key-down.
    platform::headless::SoftKey(1);
    RunUntilIdle();
    // An lParam of 1 is a repeat count of one with no scan code or flags.
    EXPECT_EQ(Got(WM_KEYDOWN), (std::vector<std::pair<WPARAM, LPARAM>>{{VK_F1, 1}})) << "no bar: the key itself";

    HWND bar = MakeBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(SHFindMenuBar(window), bar);
    EXPECT_TRUE(IsWindowVisible(bar));
    // Cleared so the earlier F1 key-down does not count in the bar case.
    test::messageLog.clear();
    platform::headless::SoftKey(1);
    RunUntilIdle();
    EXPECT_EQ(Got(WM_COMMAND), (std::vector<std::pair<WPARAM, LPARAM>>{{10001, 0}}));
    EXPECT_TRUE(Got(WM_KEYDOWN).empty());
    EXPECT_EQ(GetActiveWindow(), window) << "the chrome never takes activation";

    // The right soft key holds a submenu: it opens above the bar, and a tap on an item chooses it.
    platform::headless::SoftKey(2);
    RunUntilIdle();
    // Exactly one WM_INITMENUPOPUP arrives before the list appears, and it carries the submenu
    // handle (item 1 of the bar menu).
    ASSERT_EQ(Got(WM_INITMENUPOPUP).size(), 1u);
    EXPECT_EQ(Got(WM_INITMENUPOPUP)[0].first, reinterpret_cast<WPARAM>(GetSubMenu(menu, 1)));
    HWND list = platform::shell::GetOpenMenuList();
    ASSERT_TRUE(list);
    RECT r;
    GetWindowRect(list, &r);
    // The list rests on the bar's top edge, row 294, and is one 26-pixel row per item: 294 - 2 *
    // 26 = 242.
    EXPECT_EQ(r.bottom, 294);
    EXPECT_EQ(r.top, 294 - 2 * 26);
    // The tap is 5 px inside the right edge and 5 px below the row boundary at 242 + 26 = 268, so
    // it lands in the second row and picks Two (302).
    platform::headless::Tap(r.right - 5, r.top + 26 + 5);
    RunUntilIdle();
    EXPECT_EQ(Got(WM_COMMAND).back().first, 302u);
    EXPECT_FALSE(platform::shell::GetOpenMenuList());

    // Tapping the soft key on the bar does what pressing it does.
    const RECT left = platform::shell::GetSoftKeyRect(1);
    platform::headless::Tap(left.left + 5, left.top + 5);
    RunUntilIdle();
    EXPECT_EQ(Got(WM_COMMAND).back().first, 10001u);
    EXPECT_EQ(GetActiveWindow(), window);
}

TEST_F(ShellTest, BackIsEscapeUnlessTheWindowOverridesIt) {
    HWND bar = MakeBar();
    // With no override, Back arrives as an Escape key-down and sends no hot key.
    platform::headless::Back();
    RunUntilIdle();
    EXPECT_EQ(Got(WM_KEYDOWN).size(), 1u);
    EXPECT_EQ(Got(WM_KEYDOWN)[0].first, VK_ESCAPE);
    EXPECT_TRUE(Got(WM_HOTKEY).empty());

    // The override reads back as SHMBOF_NODEFAULT | SHMBOF_NOTIFY. As the next press shows, the
    // window is notified and the default Escape is held back.
    EXPECT_TRUE(SendMessageW(bar, SHCMBM_OVERRIDEKEY, VK_TBACK, 0x30003));
    EXPECT_EQ(platform::shell::GetKeyOverride(bar, VK_TBACK), DWORD(SHMBOF_NODEFAULT | SHMBOF_NOTIFY));
    test::messageLog.clear();
    platform::headless::Back();
    RunUntilIdle();
    // The notification is two WM_HOTKEY messages, press then release. wParam is the key and
    // lParam's high word is 27, the VK_ESCAPE code; the release adds MOD_KEYUP.
    EXPECT_EQ(Got(WM_HOTKEY), (std::vector<std::pair<WPARAM, LPARAM>>{{VK_TBACK, LPARAM(27) << 16},
                                                                      {VK_TBACK, (LPARAM(27) << 16) | MOD_KEYUP}}));
    EXPECT_TRUE(Got(WM_KEYDOWN).empty());

    SendMessageW(bar, SHCMBM_OVERRIDEKEY, VK_TBACK, 3); // given back to the bar
    test::messageLog.clear();
    platform::headless::Back();
    RunUntilIdle();
    // With the override handed back, Back is a single Escape key-down again.
    EXPECT_EQ(Got(WM_KEYDOWN).size(), 1u);
}

TEST_F(ShellTest, FullScreenHidesTheTaskBarAndMovesTheWorkArea) {
    RECT work;
    // Before anything changes, the work area is the band between the task bar and the bar strip,
    // rows 26 to 293.
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.top, 26);
    EXPECT_EQ(work.bottom, 294);
    MakeBar();
    RunUntilIdle();
    // Probes at fixed points: the task bar corner, the input-panel button on the bar strip, and
    // the keyboard picture inside it, where x 111 is a key and x 113 is a gap.
    EXPECT_EQ(ReadScreenPixel(5, 5), 0x203048u) << "the task bar is drawn";
    EXPECT_EQ(ReadScreenPixel(96, 296), 0x6080A8u) << "the input-panel button on the bar";
    EXPECT_EQ(ReadScreenPixel(109, 300), 0x385070u) << "its keyboard picture";
    EXPECT_EQ(ReadScreenPixel(111, 302), 0xFFFFFFu) << "the picture's first key";
    EXPECT_EQ(ReadScreenPixel(113, 302), 0x385070u) << "between its keys";
    test::messageLog.clear();
    // Hiding the task bar reaches the window as one WM_SETTINGCHANGE before any idle run, and it
    // moves the work area's top to 0.
    EXPECT_TRUE(SHFullScreen(window, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON));
    EXPECT_EQ(Got(WM_SETTINGCHANGE), (std::vector<std::pair<WPARAM, LPARAM>>{{SPI_SETWORKAREA, 0}}));
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(work.top, 0);
    EXPECT_FALSE(platform::shell::IsTaskBarShown());
    RunUntilIdle();
    // Read after the queue drains, when the bar strip has been repainted without the button.
    EXPECT_NE(ReadScreenPixel(96, 296), 0x6080A8u) << "the button is gone";
    // Showing both again puts the work area's top back at 26.
    SHFullScreen(window, SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(work.top, 26);
}

TEST_F(ShellTest, TheInputPanelButtonRaisesThePanelWhichLeavesLessOfTheDesktopAndTypes) {
    MakeBar();
    SIPINFO info{};
    // This record size is accepted, while 7 is refused in the refusal test.
    info.cbSize = 48;
    ASSERT_TRUE(SHSipInfo(SPI_GETSIPINFO, 0, &info, 0));
    EXPECT_FALSE(info.fdwFlags & SIPF_ON);
    EXPECT_EQ(info.rcVisibleDesktop.bottom, 320) << "down: everything below the task bar";
    test::messageLog.clear();
    const RECT button = platform::shell::GetInputPanelButtonRect();
    // The tap is 3 px inside the input-panel button on the bar strip.
    platform::headless::Tap(button.left + 3, button.top + 3);
    RunUntilIdle();
    EXPECT_EQ(Got(WM_SETTINGCHANGE), (std::vector<std::pair<WPARAM, LPARAM>>{{SPI_SETSIPINFO, 0}}));
    ASSERT_TRUE(SipGetInfo(&info));
    EXPECT_TRUE(info.fdwFlags & SIPF_ON);
    // The panel's bottom is at 294, on top of the bar strip, and it is 80 px tall, so the visible
    // desktop ends at 294 - 80 = 214.
    EXPECT_EQ(info.rcSipRect.bottom, 294);
    EXPECT_EQ(info.rcVisibleDesktop.bottom, 294 - 80);
    EXPECT_EQ(GetActiveWindow(), window);

    RECT key;
    ASSERT_TRUE(platform::shell::GetInputPanelKeyRect('Q', &key));
    test::messageLog.clear();
    platform::headless::Tap(key.left + 2, key.top + 2);
    RunUntilIdle();
    // A tap on the Q key yields one lower-case WM_CHAR with a repeat count of 1.
    EXPECT_EQ(Got(WM_CHAR), (std::vector<std::pair<WPARAM, LPARAM>>{{u'q', 1}}));
    // Under a backend whose text comes as text events (SDL), the keys still type, once each.
    platform::input::SetTextFromEvents(true);
    test::messageLog.clear();
    // Three taps are queued before the queue drains. Each of W, space and backspace must give
    // exactly one WM_CHAR, with backspace as '\b'.
    for (UINT vk : {UINT('W'), VK_SPACE, VK_BACK}) {
        ASSERT_TRUE(platform::shell::GetInputPanelKeyRect(vk, &key));
        platform::headless::Tap(key.left + 2, key.top + 2);
    }
    RunUntilIdle();
    // Text-from-events mode is turned off as soon as the queue drains, before any later step in
    // this test.
    platform::input::SetTextFromEvents(false);
    EXPECT_EQ(Got(WM_CHAR), (std::vector<std::pair<WPARAM, LPARAM>>{{u'w', 1}, {u' ', 1}, {u'\b', 1}}));

    // SIPF_OFF lowers the panel again and clears SIPF_ON.
    EXPECT_TRUE(SipShowIM(SIPF_OFF));
    SipGetInfo(&info);
    EXPECT_FALSE(info.fdwFlags & SIPF_ON);
}

TEST_F(ShellTest, BadRecordsAndUnknownWindowsAreRefused) {
    // Each call is refused: a record of size 12, a value that is not a menu handle, a null record,
    // a SIPINFO of size 7, a handle that is no window, and SHDoneButton given 99.
    SHMENUBARINFO info{};
    info.cbSize = 12;
    info.hwndParent = window;
    EXPECT_FALSE(SHCreateMenuBar(&info));
    info.cbSize = 36;
    info.dwFlags = SHCMBF_HMENU;
    info.nToolBarId = 0x1234;
    EXPECT_FALSE(SHCreateMenuBar(&info)) << "not a menu";
    EXPECT_FALSE(SHCreateMenuBar(nullptr));
    SIPINFO sip{};
    sip.cbSize = 7;
    EXPECT_FALSE(SipGetInfo(&sip));
    EXPECT_FALSE(SHFullScreen(reinterpret_cast<HWND>(0x77), SHFS_HIDETASKBAR));
    EXPECT_FALSE(SHDoneButton(window, 99));
}

TEST_F(ShellTest, TheTitleBarCancelButtonSendsItsCommand) {
    // The cancel button sits at the task bar's right end. The tap at (235, 10) falls inside it and
    // is answered with WM_COMMAND IDCANCEL.
    ASSERT_TRUE(SHDoneButton(window, SHDB_SHOWCANCEL));
    RunUntilIdle();
    test::messageLog.clear();
    platform::headless::Tap(235, 10);
    RunUntilIdle();
    EXPECT_EQ(Got(WM_COMMAND), (std::vector<std::pair<WPARAM, LPARAM>>{{IDCANCEL, 0}}));
}

// The box of the pixels in a screen rectangle that differ from its top-left corner: the ink of
// a label on a plain fill. Empty when there is none.
RECT InkBox(const RECT& r) {
    const std::vector<uint32_t> px = platform::headless::ReadScreen(r);
    const int w = r.right - r.left;
    // The box starts inverted, so the first differing pixel sets all four sides. The left < right
    // test below then tells whether any pixel was found.
    RECT ink{r.right, r.bottom, r.left, r.top};
    for (size_t i = 0; i < px.size(); ++i)
        if (px[i] != px[0]) {
            // Converts the row-major index back to screen coordinates: in a 10-wide rectangle at
            // (100, 50), index 23 is x 103, y 52.
            const LONG x = r.left + LONG(i % size_t(w)), y = r.top + LONG(i / size_t(w));
            ink = RECT{std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1),
                       std::max(ink.bottom, y + 1)};
        }
    // Callers detect an empty result by its right or left edge being 0.
    return ink.left < ink.right ? ink : RECT{0, 0, 0, 0};
}

// Inclusive on every side, so a box equal to outer counts as contained.
bool Contains(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The size that the chrome's font gives a line of text.
SIZE ChromeTextSize(const WCHAR* text) {
    // Measures with DT_CALCRECT on a memory DC, so nothing is drawn. The fresh font is deselected
    // before it is deleted.
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = platform::shell::CreateChromeFont();
    HGDIOBJ old = SelectObject(dc, font);
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, text, -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return SIZE{r.right, r.bottom};
}

// Runs the label tests at each screen depth; the parameter reaches SetUp through the Bpp hook.
class ShellLabelTest : public ShellTest, public ::testing::WithParamInterface<int> {
protected:
    int Bpp() const override { return GetParam(); }
};

TEST_P(ShellLabelTest, SoftKeyLabelsAreCentredInTheirHalvesAndInkNothingElse) {
    // The task bar is drawn and a snapshot taken first, so the comparison after MakeBar sees only
    // what the bar adds.
    platform::shell::EnsureTaskBar();
    RunUntilIdle();
    const RECT screen{0, 0, 240, 320}, bar{0, 294, 240, 320};
    const std::vector<uint32_t> before = platform::headless::ReadScreen(screen);
    MakeBar();
    RunUntilIdle();
    const std::vector<uint32_t> after = platform::headless::ReadScreen(screen);
    for (size_t i = 0; i < after.size(); ++i)
        if (i / 240 < size_t(bar.top)) {
            ASSERT_EQ(after[i], before[i]) << "changed outside the bar at " << i % 240 << "," << i / 240;
        }

    const WCHAR* labels[] = {u"Left", u"Menu"};
    for (int key = 1; key <= 2; ++key) {
        SCOPED_TRACE(key);
        const RECT half = platform::shell::GetSoftKeyRect(key);
        const SIZE text = ChromeTextSize(labels[key - 1]);
        // Centred, to the pixel either way that an odd remainder may fall.
        const LONG left = half.left + (half.right - half.left - text.cx) / 2;
        const LONG top = half.top + (half.bottom - half.top - text.cy) / 2;
        const RECT box{left - 1, top - 1, left + text.cx + 1, top + text.cy + 1};
        const RECT ink = InkBox(half);
        EXPECT_TRUE(Contains(box, ink)) << "ink " << ink.left << "," << ink.top << "-" << ink.right << ","
                                        << ink.bottom;
        // Allows 4 px of side bearing lost at the ends of the label.
        EXPECT_GE(ink.right - ink.left, text.cx - 4) << "the whole label is drawn";
        // Ink need not fill the cell's ascent and descent, so half the line height is enough.
        EXPECT_GE(ink.bottom - ink.top, text.cy / 2);
        const std::vector<uint32_t> px = platform::headless::ReadScreen(ink);
        // At least one pure white pixel is required. White keeps its value through 16-bit storage,
        // so the same check holds at both depths.
        EXPECT_NE(std::find(px.begin(), px.end(), 0xFFFFFFu), px.end()) << "white text";
    }
    // The input-panel button shows its keyboard picture in its middle, and nothing else.
    const RECT sip = platform::shell::GetInputPanelButtonRect();
    const RECT picture = InkBox(sip);
    // Opposite edges are summed, so centring is checked without halving: the picture's left +
    // right must be within 1 of the button's.
    EXPECT_NEAR(picture.left + picture.right, sip.left + sip.right, 1);
    EXPECT_NEAR(picture.top + picture.bottom, sip.top + sip.bottom, 1);
    EXPECT_LT(picture.right - picture.left, sip.right - sip.left) << "a picture, not a fill";

    // A label too long for its half is cut inside it.
    HMENU longMenu = CreateMenu();
    // The long label goes on soft key 1 and an empty one on soft key 2.
    AppendMenuW(longMenu, MF_STRING, 1, u"A label far too long for its half");
    AppendMenuW(longMenu, MF_STRING, 2, u"");
    MakeBar(longMenu);
    RunUntilIdle();
    const RECT half = platform::shell::GetSoftKeyRect(1);
    const RECT ink = InkBox(half);
    // The ink stays one pixel inside the half yet covers more than three quarters of its width, so
    // the label is cut, not dropped.
    EXPECT_TRUE(Contains(RECT{half.left + 1, half.top + 1, half.right - 1, half.bottom - 1}, ink));
    EXPECT_GT(ink.right - ink.left, (half.right - half.left) * 3 / 4);
    EXPECT_EQ(InkBox(platform::shell::GetSoftKeyRect(2)).right, 0) << "an empty label draws nothing";
    // The bar built on longMenu is destroyed before the menu it shows.
    DestroyWindow(SHFindMenuBar(window));
    DestroyMenu(longMenu);
}

TEST_P(ShellLabelTest, MenuItemsTheDoneButtonAndPanelKeysHaveTheirTexts) {
    // The done button and input panel are both up while the submenu list is open, and each must
    // show its text in its own place.
    MakeBar();
    ASSERT_TRUE(SHDoneButton(window, SHDB_SHOW));
    ASSERT_TRUE(SipShowIM(SIPF_ON));
    RunUntilIdle();
    platform::headless::SoftKey(2);
    RunUntilIdle();

    RECT list;
    ASSERT_TRUE(GetWindowRect(platform::shell::GetOpenMenuList(), &list));
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        // Inside the outline; items are set at the left.
        const RECT r{list.left + 1, list.top + row * 26 + 1, list.right - 1, list.top + (row + 1) * 26 - 1};
        const RECT ink = InkBox(r);
        EXPECT_GT(ink.right - ink.left, ChromeTextSize(u"One").cx - 4);
        // Left-aligned: the ink starts within 12 px of the row's inner left edge.
        EXPECT_LT(ink.left, r.left + 12);
        const std::vector<uint32_t> px = platform::headless::ReadScreen(ink);
        // Item and key texts are black (0), unlike the white labels on the bars.
        EXPECT_NE(std::find(px.begin(), px.end(), 0u), px.end()) << "black item texts";
    }
    // The done button takes the task bar's right 52 px, two bar heights.
    const RECT done{240 - 52, 0, 240, 26};
    const RECT okInk = InkBox(done);
    EXPECT_GE(okInk.right - okInk.left, ChromeTextSize(u"ok").cx - 4);
    EXPECT_TRUE(Contains(done, okInk));

    RECT key;
    ASSERT_TRUE(platform::shell::GetInputPanelKeyRect('Q', &key));
    // Shrunk by one pixel so the key's outline is not counted as ink.
    const RECT keyInk = InkBox(RECT{key.left + 1, key.top + 1, key.right - 1, key.bottom - 1});
    ASSERT_GT(keyInk.right, keyInk.left);
    const std::vector<uint32_t> px = platform::headless::ReadScreen(keyInk);
    EXPECT_NE(std::find(px.begin(), px.end(), 0u), px.end()) << "black key captions";
}

TEST_P(ShellLabelTest, TheTaskBarShowsTheActiveWindowsTitleBeforeTheButton) {
    // The title's room: a quarter of the bar's height in from the left, up to the same before the
    // title-bar button's place (two bar heights at the right end).
    const RECT room{6, 0, 240 - 52 - 6, 26};
    const WCHAR* longTitle = u"A conversation title far too long for the task bar";
    // Each case starts from a fresh titled, visible, active window and applies one action; shown
    // is the title then expected on the bar.
    struct Case {
        const char* what;
        std::function<void(HWND window)> act;
        const WCHAR* shown; // empty: nothing drawn
        bool cut = false;
    };
    const Case cases[] = {
        {"a titled window activated", [](HWND w) { SetActiveWindow(w); }, u"app"},
        {"its title changes", [](HWND w) { SetWindowTextW(w, u"Inbox"); }, u"Inbox"},
        {"activation moves to another window",
         [this](HWND) {
             // Lambdas that create windows capture this, so Create records them in created for
             // cleanup.
             HWND other = Create(WS_POPUP | WS_VISIBLE, nullptr, u"Second", {0, 26, 240, 294});
             SetActiveWindow(other);
         },
         u"Second"},
        {"the last window goes", [](HWND w) { DestroyWindow(w); }, u""},
        {"an untitled window", [](HWND w) { SetWindowTextW(w, u""); }, u""},
        {"a hidden window activated",
         [this](HWND) {
             // A hidden window may become active, but its title is not shown.
             SetActiveWindow(Create(WS_POPUP, nullptr, u"Hidden", {0, 26, 240, 294}));
         },
         u""},
        {"an active hidden window shown",
         [this](HWND) {
             HWND hidden = Create(WS_POPUP, nullptr, u"Shown", {0, 26, 240, 294});
             SetActiveWindow(hidden);
             // Activation is processed before the window is shown, so the bar must react to the
             // show alone.
             RunUntilIdle();
             ShowWindow(hidden, SW_SHOWNA);
         },
         u"Shown"},
        {"a child window retitled and focused",
         [this](HWND w) {
             // A retitled, focused child leaves the bar showing its top-level parent's title.
             HWND child = Create(WS_CHILD | WS_VISIBLE, w, u"Child", {0, 0, 50, 50});
             SetWindowTextW(child, u"Child two");
             SetFocus(child);
         },
         u"app"},
        {"a long title", [=](HWND w) { SetWindowTextW(w, longTitle); }, longTitle, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // window is replaced each case, because some cases destroy it or activate others.
        window = Create(WS_POPUP | WS_VISIBLE, nullptr, u"app", {0, 26, 240, 294});
        SetActiveWindow(window);
        platform::shell::EnsureTaskBar();
        RunUntilIdle();
        c.act(window);
        RunUntilIdle();

        const RECT bar{0, 0, 240 - 52, 26};
        // An empty shown string means nothing may be drawn left of the button's place.
        if (!c.shown[0]) {
            EXPECT_EQ(InkBox(bar).right, 0) << "the bar is empty";
        } else {
            const SIZE text = ChromeTextSize(c.shown);
            const RECT ink = InkBox(bar);
            // Vertically centred in the 26 px bar, rounding down.
            const LONG top = (26 - text.cy) / 2;
            EXPECT_TRUE(Contains(RECT{room.left, top - 1, room.right, top + text.cy + 1}, ink))
                << "ink " << ink.left << "," << ink.top << "-" << ink.right << "," << ink.bottom;
            EXPECT_LE(ink.left, room.left + 2) << "set at the left";
            EXPECT_GE(ink.bottom - ink.top, text.cy / 2);
            if (c.cut) {
                EXPECT_GT(text.cx, room.right - room.left) << "the case needs a title wider than the room";
                // The ink must reach within 12 px of the room's end, so the title is not cut
                // early.
                EXPECT_GT(ink.right, room.right - 12) << "cut at the end of the room, not before";
            } else {
                EXPECT_GE(ink.right - ink.left, text.cx - 4) << "the whole title is drawn";
                // Past a 2 px gap after the ink, the bar stays blank up to the button's place.
                EXPECT_EQ(InkBox(RECT{ink.right + 2, 0, bar.right, 26}).right, 0) << "nothing after the title";
            }
            const std::vector<uint32_t> px = platform::headless::ReadScreen(ink);
            EXPECT_NE(std::find(px.begin(), px.end(), 0xFFFFFFu), px.end()) << "white text";
        }
        // Every window made in the case, including those from lambdas, is destroyed so only the
        // next case's window can be active.
        for (HWND h : created)
            if (IsWindow(h)) DestroyWindow(h);
        created.clear();
        RunUntilIdle();
    }
}

// Each label test runs at 32 and 16 bpp, named Argb32 and Rgb565.
INSTANTIATE_TEST_SUITE_P(Screens, ShellLabelTest, ::testing::Values(32, 16),
                         [](const ::testing::TestParamInfo<int>& p) { return p.param == 32 ? "Argb32" : "Rgb565"; });

TEST_F(ShellTest, TheMenuBarLooksAsItDid) {
    HFONT font = platform::shell::CreateChromeFont();
    const std::string file = platform::detail::FontFilePath(font, nullptr);
    DeleteObject(font);
    // The stored image matches only with the same font file, so the chrome font must first resolve
    // to DejaVu Sans.
    ASSERT_NE(file.find("DejaVuSans.ttf"), std::string::npos) << "the golden is drawn with DejaVu Sans, not " << file;
    MakeBar();
    RunUntilIdle();
    // Compares the bar strip, rows 294 to 319, with the stored image.
    EXPECT_TRUE(MatchesScreenGolden(RECT{0, 294, 240, 320}, "menu_bar"));
}

TEST_F(ShellTest, TheLedAndTheVibratorShowInTheTaskBarWhileTheyRun) {
    // No tray icons and no button: the signals take the two slots left of x 188, the lamp's centre
    // at (175, 13) and the buzz marks beside the handset outline at x 146..152.
    auto set = [](UINT led, INT state) {
        NLED_SETTINGS_INFO info{};
        info.LedNum = led;
        info.OffOnBlink = state;
        ASSERT_TRUE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &info));
        RunUntilIdle();
    };
    // Reads one pixel, masking off the top byte so it compares as a 24-bit colour.
    auto at = [](int x, int y) { return platform::headless::ReadScreen(RECT{x, y, x + 1, y + 1})[0] & 0xFFFFFF; };
    const uint32_t lit = 0x3CE05A;
    set(0, 1);
    set(1, 1);
    // The bar's plain background, taken from its corner, to compare with the dark blinking centre.
    const uint32_t bar = at(0, 0);
    EXPECT_TRUE(MatchesScreenGolden(RECT{0, 0, 240, 26}, "device_signals"));
    EXPECT_EQ(at(175, 13), lit);
    // A nonzero left means some ink was found in x 136 to 161.
    EXPECT_NE(InkBox(RECT{136, 0, 162, 26}).left, 0) << "the vibrator's mark";
    set(0, 2); // blinking: a lit ring around a dark centre
    EXPECT_EQ(at(175, 13), bar);
    // Six pixels left of the centre lies on the lit ring.
    EXPECT_EQ(at(169, 13), lit);
    set(1, 0);
    set(0, 0);
    // With both off, the whole signal area x 136 to 187 is blank again.
    EXPECT_EQ(InkBox(RECT{136, 0, 188, 26}).left, 0) << "nothing left once both stop";
    // LED state is cleared so later tests start with every signal off.
    platform::shell::ResetDeviceServices();
}

} // namespace
