#pragma once
// The program in its SDL window against the demo service, driven as a person with only a stylus
// drives it: taps, keys and the soft keys are pushed into SDL's own event queue, and what follows
// is read back from the scenes and the screen. SDL runs its dummy video driver, so no display
// server is needed. A walk is a list of steps: each waits for its condition (giving the service
// real time between looks), then acts.
#ifdef TANDU_HAVE_SDL
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/tests/demo_program_environment.h"
#include "app/win_main.h"
#include "platform/backend/headless.h"
#include "platform/backend/sdl.h"
#include "platform/shell/input_panel.h"
#include "platform/shell/menu_bar.h"
#include "platform/shell/notification.h"
#include "platform/shell/registry.h"
#include "platform/shell/task_bar.h"
#include "platform/tests/test_service.h"
#include "platform/win/input.h"
#include "platform/win/screen.h"
#include "platform/win/timer.h"
#include "toolkit/base/atoms.h"
#include "toolkit/core/box.h"
#include "toolkit/scene/runtime.h"
#include "toolkit/scene/scene.h"
#include "toolkit/script/shell.h"
#include "toolkit/widgets/input_box.h"

namespace windowed {

// One step of a walk: what it waits for (null: nothing), then what it does.
struct Step {
    const char* what;
    std::function<bool()> ready;
    std::function<void()> act;
};

// A condition not met yet is looked at again after this much virtual time, having given the
// service this much real time (in microseconds).
constexpr int kRetryMs = 20;
constexpr int kRetryRealUs = 2000;
constexpr int kMostRetries = 5000;

inline Shell* shell = nullptr;
inline test::TestService* service = nullptr;
// Once its condition holds, a step waits this many more looks for it to hold still (screens
// pushing in, the input panel sliding), so that taps land where the screen shows the boxes.
constexpr int kSettleLooks = 25;

inline std::vector<Step> walk;
inline size_t at = 0;
inline int retries = 0, held = 0;
inline UINT_PTR timer = 0;

// The demo service of the running test, for its control commands.
inline test::TestService* Demo() {
    return service;
}

inline oxScene* SceneNamed(const WCHAR* name) {
    return shell ? shell->GetRuntime()->FindSceneByName(name) : nullptr;
}

inline oxBox* BoxIn(const WCHAR* sceneName, const WCHAR* id) {
    oxScene* scene = SceneNamed(sceneName);
    return scene ? scene->GetBoxById(oxAtoms::Intern(id), false) : nullptr;
}

inline std::u16string Attribute(oxBox* box, const WCHAR* name) {
    const WCHAR* text = box ? box->GetAttribute(oxAtoms::Intern(name)) : nullptr;
    return text ? text : u"";
}

inline std::u16string Value(const WCHAR* sceneName, const WCHAR* id) {
    return Attribute(BoxIn(sceneName, id), u"value");
}

// The box of a scene that has the focus, if any.
inline oxBox* Focused(const WCHAR* sceneName) {
    oxScene* scene = SceneNamed(sceneName);
    return scene ? scene->GetFocusedBox() : nullptr;
}

inline bool PanelUp() {
    SIPINFO info{};
    info.cbSize = sizeof info;
    return SipGetInfo(&info) && (info.fdwFlags & SIPF_ON);
}

// The screen rectangle of a box where it shows: its frame position in the window's work area, less
// how far the boxes around it are scrolled.
inline RECT ScreenRect(oxBox* box) {
    const RECT work = platform::shell::GetWorkArea();
    oxPoint p = box->GetFramePosition();
    for (oxBox* up = box->GetParent(); up; up = up->GetParent())
        p.x -= up->GetScrollX(), p.y -= up->GetScrollY();
    const oxRect r = box->GetBoxRect();
    return RECT{work.left + p.x, work.top + p.y, work.left + p.x + r.width, work.top + p.y + r.height};
}

// The part of the screen the scenes have for themselves: below the task bar, above the input
// panel when it is up, else above the soft-key bar.
inline RECT VisibleArea() {
    RECT area = platform::shell::GetWorkArea();
    SIPINFO info{};
    info.cbSize = sizeof info;
    if (SipGetInfo(&info) && (info.fdwFlags & SIPF_ON)) area.bottom = std::min(area.bottom, info.rcSipRect.top);
    return area;
}

// Whether the whole box shows in the visible area.
inline bool Shows(oxBox* box) {
    if (!box) return false;
    const RECT r = ScreenRect(box), area = VisibleArea();
    return r.top >= area.top && r.bottom <= area.bottom && r.left < r.right;
}

// Input through SDL's own queue.
inline void Push(SDL_Event e) {
    EXPECT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// The pointer moved to (x, y), the left button held or not.
inline void Motion(int x, int y, bool pressed) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x, e.motion.y = y;
    e.motion.state = pressed ? SDL_BUTTON_LMASK : 0;
    Push(e);
}

inline void Button(int x, int y, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x, e.button.y = y;
    Push(e);
}

inline void Tap(int x, int y) {
    Motion(x, y, false);
    Button(x, y, true);
    Button(x, y, false);
}

inline void TapRect(const RECT& r) {
    Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

inline void TapBox(const WCHAR* sceneName, const WCHAR* id) {
    oxBox* box = BoxIn(sceneName, id);
    ASSERT_NE(box, nullptr) << "no box to tap";
    TapRect(ScreenRect(box));
}

// A key of the desktop's keyboard (Escape is the Back key, F1 and F2 the soft keys).
inline void PushKey(SDL_Keycode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    Push(e);
}

inline void Key(SDL_Keycode key) {
    PushKey(key, true);
    PushKey(key, false);
}

// A key pressed while a modifier is held (Ctrl+A).
inline void KeyWith(SDL_Keycode modifier, SDL_Keycode key) {
    PushKey(modifier, true);
    Key(key);
    PushKey(modifier, false);
}

// Whether any pixel of the box where it shows has the colour (0xRRGGBB).
inline bool ShowsColour(oxBox* box, uint32_t rgb) {
    if (!box) return false;
    for (uint32_t pixel : platform::headless::ReadScreen(ScreenRect(box)))
        if ((pixel & 0xFFFFFF) == rgb) return true;
    return false;
}

// A soft key (1 the left, 2 the right) tapped on the soft-key bar.
inline void TapSoftKey(int which) {
    TapRect(platform::shell::GetSoftKeyRect(which));
}

// Taps the input panel's keys for the text: letters (typed small), space, '\b' and '\r'.
inline void TapPanelKeys(const std::string& text) {
    for (char c : text) {
        const UINT vk = c == '\b' ? VK_BACK : c == '\r' ? VK_RETURN : c == ' ' ? VK_SPACE : UINT(std::toupper(c));
        RECT key{};
        ASSERT_TRUE(platform::shell::GetInputPanelKeyRect(vk, &key)) << "no key for " << c;
        TapRect(key);
    }
}

inline void RunStep(HWND, UINT, UINT_PTR, DWORD) {
    KillTimer(nullptr, timer);
    if (at >= walk.size()) return;
    const Step& step = walk[at];
    const bool ready = !step.ready || step.ready();
    held = ready ? held + 1 : 0;
    if ((!ready || (step.ready && held < kSettleLooks)) && ++retries < kMostRetries) {
        usleep(kRetryRealUs);
        timer = SetTimer(nullptr, 0, kRetryMs, RunStep);
        return;
    }
    ++at;
    if (retries >= kMostRetries) {
        ADD_FAILURE() << "the walk stopped at \"" << step.what << "\": its condition never held";
        at = walk.size();
        shell->GetRuntime()->CloseAllScenes();
        return;
    }
    retries = 0, held = 0;
    timer = SetTimer(nullptr, 0, kRetryMs, RunStep);
    SCOPED_TRACE(step.what);
    if (step.act) step.act();
}

// The demo service, the program's environment and its SDL window for one test; the screen is the
// default 480x800 at 192 dpi, on the virtual clock.
class WindowedProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(demo.HttpsReady());
        ASSERT_TRUE(environment.Ok());
        service = &demo;
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(ConfigureScreen(ScreenConfig{480, 800, 32, false, 192}));
        if (!platform::sdl::Start()) GTEST_SKIP() << "no SDL video driver";
        SetCaretBlinkTime(0);
        platform::headless::UseVirtualClock(0);
    }
    void TearDown() override {
        platform::sdl::Stop();
        platform::headless::UseRealClock();
        platform::registry::CloseDatabase();
        platform::shell::ResetNotifications();
        platform::shell::ResetShell();
        ConfigureScreen(ScreenConfigFromEnvironment());
        service = nullptr;
    }

    // Starts the program and takes the steps; the last one should end it (its last scene closing).
    void Walk(std::vector<Step> steps) {
        walk = std::move(steps);
        at = 0;
        retries = 0, held = 0;
        app::SetSceneDriver([](Shell* s) {
            shell = s;
            timer = SetTimer(nullptr, 0, kRetryMs, RunStep);
        });
        EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, 0), 0);
        EXPECT_EQ(at, walk.size()) << "the program ended before the walk did";
        app::SetSceneDriver(nullptr);
        shell = nullptr;
    }

    test::TestService demo{DEMO_SERVICE_SCRIPT, {"--control", "--reply-delay", "0"}};
    test::DemoProgramEnvironment environment{demo};
};

} // namespace windowed
#endif
