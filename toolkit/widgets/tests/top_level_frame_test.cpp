/*
 * Drives top-level frames through headless input and checks what the window, the shell and the
 * scene's boxes then report. TopLevelFrameTest opens a main scene before each test, and the dialog
 * cases open a second scene over it, which takes the activation, the focus and the visible menu
 * bar from the first. SnapGroupTest opens scenes whose root is a SnapRoot, so the frame's
 * questions about snap class, order, margins and chrome are answered by fields that a test can
 * change between calls. Taps are followed by RunUntilIdle, so the checks see the state after the
 * message queue has drained.
 */
#include "toolkit/widgets/top_level_frame.h"

#include "platform/backend/headless_input.h"
#include "platform/shell/input_panel.h"
#include "platform/shell/menu_bar.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/timer.h"
#include "toolkit/style/style_declaration.h"
#include "toolkit/style/style_tables.h"
#include "toolkit/widgets/tests/input_test_scene.h"

namespace {

using platform::headless::RunUntilIdle;
using Lines = std::vector<std::string>;

// A main scene and, for the dialog cases, a dialog scene over it.
class TopLevelFrameTest : public test::InputFixture {
protected:
    void SetUp() override {
        test::InputFixture::SetUp();
        // Opening the main scene here gives every test an active window before anything else runs,
        // and the dialog cases rely on it being the window that a second scene deactivates.
        main = Open();
    }
    test::InputScene* main = nullptr;
    test::InputScene* dialog = nullptr;
};

TEST_F(TopLevelFrameTest, TheInputPanelShrinksTheWindowAndTheSceneLaysOutAgain) {
    HWND w = main->frame->GetWindow();
    // 268 is 294 - 26, the work area that lies between the top strip and the menu bar.
    ASSERT_EQ(main->looks[main->root].height, 268);
    // The count is kept so the test can show that the resize led to a new layout and did not only
    // move the window.
    const int layouts = main->layouts;
    const RECT button = platform::shell::GetInputPanelButtonRect();
    platform::headless::Tap(button.left + 2, button.top + 2);
    RunUntilIdle();
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.top, 26);
    // With the panel 80 high, the bottom becomes 214 and the root box becomes 214 - 26 = 188 tall.
    EXPECT_EQ(r.bottom, 294 - 80) << "the window ends where the panel begins";
    EXPECT_EQ(main->looks[main->root].height, 294 - 80 - 26) << "the box took the window's new size";
    EXPECT_GT(main->layouts, layouts);
    EXPECT_EQ(GetActiveWindow(), w);
    // Down again, the window reaches the menu bar once more.
    platform::headless::Tap(button.left + 2, button.top + 2);
    RunUntilIdle();
    GetWindowRect(w, &r);
    EXPECT_EQ(r.bottom, 294);
    EXPECT_EQ(main->looks[main->root].height, 268);
}

TEST_F(TopLevelFrameTest, BackClosesADialogWhoseModalLoopThenReturns) {
    dialog = Open();
    ASSERT_EQ(GetActiveWindow(), dialog->frame->GetWindow());
    // The dialog binds Escape, which is what Back becomes, to closing itself.
    dialog->bindings[VK_ESCAPE].run = [&](oxCommandEvent*) { dialog->Close(false); };
    dialog->onClose = [&] { dialog->frame->EndModal(); };
    // Input arrives while the loop runs: a tap, a soft key, then Back.
    static std::function<void()> arrive;
    int step = 0;
    arrive = [&] {
        if (step == 0) platform::headless::Tap(50, 50);
        if (step == 1) platform::headless::SoftKey(1);
        if (step == 2) platform::headless::Back();
        ++step;
    };
    // Each 100 ms tick performs the next step; step must be exactly 3 when the loop returns, so
    // the loop has to end before any tick that follows Back.
    SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR, DWORD) { arrive(); });
    // The loop blocks until onClose calls EndModal, which happens only after Back closes the
    // dialog.
    dialog->frame->RunModalLoop();
    EXPECT_TRUE(dialog->closed);
    EXPECT_FALSE(dialog->frame->IsModal());
    EXPECT_EQ(step, 3);
    // With pointer and focus entries filtered out, exactly these three entries must appear, in
    // this order: the soft key's menu command, then the close and the command that followed Back.
    EXPECT_EQ(dialog->LogWithout({"mouse", "click", "key", "focus", "blur", "captureReleased"}),
              (Lines{"root menuCommand 10001", "scene close", "root command"}));
    EXPECT_EQ(main->LogWithout({"activated", "deactivated"}), Lines{}) << "the main scene saw none of it";
}

TEST_F(TopLevelFrameTest, AQuitMessageEndsTheModalLoopAndTheLoopOutsideIt) {
    // The quit is queued before the loop starts, so the modal loop meets it first. The check below
    // shows that it is left queued, exit code 3 included, for the outer loop.
    PostQuitMessage(3);
    main->frame->RunModalLoop();
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the program's own loop still ends";
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(TopLevelFrameTest, ActivationMovesBetweenWindowsAndKeepsTheFocusForLater) {
    test::LogBox* a = main->Add(main->root, "a", {10, 10, 50, 30});
    a->SetFocusMode(kModeFocusNormal);
    main->SetFocusedBox(a);
    main->log.clear();
    dialog = Open();
    // Opening the dialog blurs a and deactivates main's root, in that order, and main is left with
    // no focused box.
    EXPECT_EQ(main->Log(), (Lines{"a blur", "root deactivated"}));
    EXPECT_EQ(main->focused, nullptr);
    EXPECT_TRUE(IsWindowVisible(SHFindMenuBar(dialog->frame->GetWindow())));
    EXPECT_FALSE(IsWindowVisible(SHFindMenuBar(main->frame->GetWindow()))) << "only the active window's bar shows";
    // Reactivation alone must restore a as the focus; nothing calls SetFocusedBox again.
    main->frame->BringToFront();
    EXPECT_EQ(main->focused, a) << "the focus comes back with the activation";
    EXPECT_TRUE(main->root->GetStateFlags() & kStateActive);
}

TEST_F(TopLevelFrameTest, TheCancelButtonMinimisesInsteadOfClosing) {
    // The tap falls in the strip above the work area, whose top is 26, near the right edge of a
    // 240-wide screen.
    platform::headless::Tap(235, 10);
    RunUntilIdle();
    EXPECT_FALSE(main->closed);
    EXPECT_TRUE(main->root->GetStateFlags() & kStateMinimized);
}

TEST_F(TopLevelFrameTest, FullScreenTakesTheWholeScreenAndGivesBackTheWorkArea) {
    main->frame->SetFullScreen(true);
    RECT r;
    GetWindowRect(main->frame->GetWindow(), &r);
    EXPECT_EQ(r.top, 0);
    // 320 is the whole screen height, including the strips that the work area leaves out.
    EXPECT_EQ(r.bottom, 320);
    EXPECT_EQ(platform::shell::GetWorkArea().top, 0);
    main->frame->SetFullScreen(false);
    EXPECT_EQ(platform::shell::GetWorkArea().top, 26);
}

TEST_F(TopLevelFrameTest, AccessKeysAreReadButNotKeptAndMirroringFlipsTheOwnerBox) {
    test::LogBox* a = main->Add(main->root, "a", {10, 10, 50, 30});
    // A box without an accesskey attribute gives null; once the attribute is set, its value is
    // returned on each call.
    EXPECT_EQ(main->frame->RegisterAccessKey(a), nullptr);
    a->SetAttribute(kAtomAccessKey, u"F", false, false);
    ASSERT_NE(main->frame->RegisterAccessKey(a), nullptr);
    EXPECT_EQ(std::u16string(main->frame->RegisterAccessKey(a)), u"F");
    EXPECT_EQ(main->frame->RegisterAccessKey(nullptr), nullptr);
    // Unregistering returns 0, since nothing was stored by the calls above.
    EXPECT_EQ(main->frame->UnregisterAccessKey(a), 0);

    main->frame->MirrorOwnerBox(false);
    // Passing false must not create an inline style at all, not even an empty one.
    EXPECT_EQ(main->root->GetInlineStyle(), nullptr) << "off changes nothing";
    main->frame->MirrorOwnerBox(true);
    ASSERT_NE(main->root->GetInlineStyle(), nullptr);
    const oxStyleValue* flip = main->root->GetInlineStyle()->FindProperty(kStyle_flip);
    ASSERT_NE(flip, nullptr);
    EXPECT_EQ(flip->GetType(), kStyleKeyword);
    EXPECT_EQ(flip->GetValue(), kKeywordX);
}

// A window box's stand-in that answers the frame's questions about snapping and chrome.
class SnapRoot : public test::LogBox, public oxWindowBoxInfo {
public:
    SnapRoot(test::InputScene* scene, std::u16string snapClass, int32_t order)
        : test::LogBox(scene, "root"), class_(std::move(snapClass)), order_(order) {}
    // An empty class is reported as null, which is how WindowsWithoutMarginsOrClassStayAlone
    // builds a window that has no class.
    const std::u16string* GetSnapToBoxClass() const override { return class_.empty() ? nullptr : &class_; }
    const oxRect& GetSnapToOffset() const override { return margins; }
    int32_t GetSnapToBoxOrder() const override { return order_; }
    bool IsChromeless() override { return chromeless; }
    // Each side is 2, so the snap rectangle grows by 4 in each dimension.
    oxRect margins{2, 2, 2, 2};
    bool chromeless = false;

private:
    std::u16string class_;
    int32_t order_;
};

class SnapGroupTest : public test::InputFixture {
protected:
    // A window at a place in the work area with a snap class and order.
    test::InputScene* OpenAt(oxRect rect, std::u16string snapClass, int32_t order) {
        scenes.push_back(std::make_unique<test::InputScene>(input.get(), rect, [&](test::InputScene* s) {
            return new SnapRoot(s, snapClass, order);
        }));
        test::InputScene* scene = scenes.back().get();
        // RunUntilIdle lets the position messages finish before the next window opens, so every
        // window is in place before any grouping.
        scene->frame->Create(false);
        scene->frame->PositionWindow();
        RunUntilIdle();
        return scene;
    }
    static oxRect Where(test::InputScene* s) { return s->frame->GetWindowRect(); }
};

TEST_F(SnapGroupTest, TouchingWindowsLaterInOrderFollowTheFirst) {
    test::InputScene* a = OpenAt({0, 0, 100, 100}, u"tool", 0);
    test::InputScene* b = OpenAt({100, 0, 100, 60}, u"tool", 1);     // shares a's right edge
    // a's snap rectangle reaches y 102 and c's starts at 101, so the two overlap.
    test::InputScene* c = OpenAt({0, 103, 100, 40}, u"*", 2);        // 3 below a: the 2-pixel margins meet
    test::InputScene* far = OpenAt({0, 200, 100, 40}, u"tool", 3);   // touches nothing
    test::InputScene* other = OpenAt({100, 60, 100, 40}, u"palette", 4); // touches a and b, other class
    // b spans x 100 to 200, so before shares b's right edge.
    test::InputScene* before = OpenAt({200, 0, 30, 30}, u"tool", -1); // touches b but comes first

    a->frame->AttachSnapGroup();
    EXPECT_EQ(b->frame->GetSnapAnchor(), a->frame.get());
    EXPECT_EQ(c->frame->GetSnapAnchor(), a->frame.get()) << "\"*\" matches every class";
    EXPECT_EQ(far->frame->GetSnapAnchor(), nullptr);
    EXPECT_EQ(other->frame->GetSnapAnchor(), nullptr);
    EXPECT_EQ(before->frame->GetSnapAnchor(), nullptr) << "a lower order never follows a higher one";
    EXPECT_EQ(a->frame->GetSnapAnchor(), nullptr);

    // b gathers its own followers, but c keeps the anchor of lower order it has.
    b->frame->AttachSnapGroup();
    EXPECT_EQ(c->frame->GetSnapAnchor(), a->frame.get());

    // Moving a takes its followers along by the same distance.
    const oxRect wasB = Where(b), wasC = Where(c), wasFar = Where(far);
    const oxRect wasA = Where(a);
    // a moves by (7, 5) without a size or z-order change.
    SetWindowPos(a->frame->GetWindow(), nullptr, wasA.x + 7, wasA.y + 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RunUntilIdle();
    EXPECT_EQ(Where(b).x, wasB.x + 7);
    EXPECT_EQ(Where(b).y, wasB.y + 5);
    EXPECT_EQ(Where(c).x, wasC.x + 7);
    EXPECT_EQ(Where(c).y, wasC.y + 5);
    EXPECT_EQ(Where(far).y, wasFar.y) << "a window outside the group stays";

    // A restore lets the group go and every window gathers its followers again: b now follows the
    // window of lowest order that it touches.
    SendMessageW(a->frame->GetWindow(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(100, 100));
    EXPECT_EQ(b->frame->GetSnapAnchor(), before->frame.get());
    EXPECT_EQ(c->frame->GetSnapAnchor(), a->frame.get());
    // A window that goes away frees its followers.
    a->frame->DestroyFrameWindow();
    EXPECT_EQ(c->frame->GetSnapAnchor(), nullptr);
    EXPECT_EQ(b->frame->GetSnapAnchor(), before->frame.get());
}

TEST_F(SnapGroupTest, WindowsWithoutMarginsOrClassStayAlone) {
    test::InputScene* a = OpenAt({0, 0, 100, 100}, u"tool", 0);
    test::InputScene* b = OpenAt({100, 0, 100, 60}, u"tool", 1);
    test::InputScene* c = OpenAt({0, 100, 100, 60}, u"", 2);
    // Only b's margins are zeroed; a keeps its 2-pixel margins, and b still stays out of the
    // group.
    static_cast<SnapRoot*>(b->root)->margins = {0, 0, 0, 0};
    a->frame->AttachSnapGroup();
    EXPECT_EQ(b->frame->GetSnapAnchor(), nullptr) << "no positive margin";
    EXPECT_EQ(c->frame->GetSnapAnchor(), nullptr) << "no class";
    // The snap rectangle is the window grown by the margins.
    const oxRect w = Where(a), snap = a->frame->GetSnapRect();
    EXPECT_EQ(snap.x, w.x - 2);
    EXPECT_EQ(snap.y, w.y - 2);
    EXPECT_EQ(snap.width, w.width + 4);
    EXPECT_EQ(snap.height, w.height + 4);
}

TEST_F(SnapGroupTest, AChromelessWindowAsLargeAsTheScreenIsMadeOneUnitShorterWhenItsPlacementIsRead) {
    test::InputScene* a = OpenAt({0, 0, 100, 100}, u"", 0);
    HWND w = a->frame->GetWindow();
    // 240 by 320 is the whole screen, which is the size that the chromeless rule below looks for.
    SetWindowPos(w, nullptr, 0, 0, 240, 320, SWP_NOZORDER);
    EXPECT_EQ(a->frame->GetPlacement(), u"") << "the platform keeps no placement";
    EXPECT_EQ(a->frame->GetWindowRect().height, 320) << "a window with chrome keeps its size";
    // The flag is read again on the next placement query, and only that query shrinks the window.
    static_cast<SnapRoot*>(a->root)->chromeless = true;
    EXPECT_EQ(a->frame->GetPlacement(), u"");
    EXPECT_EQ(a->frame->GetWindowRect().height, 319);
    EXPECT_EQ(a->frame->GetWindowRect().width, 240);
    EXPECT_EQ(a->frame->GetPlacement(), u"");
    EXPECT_EQ(a->frame->GetWindowRect().height, 319) << "once shorter it stays";
    // SetPlacement reports 0.
    EXPECT_EQ(a->frame->SetPlacement(), 0);
}

} // namespace
