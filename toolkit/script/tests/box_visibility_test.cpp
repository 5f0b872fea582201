// Boxes that stop showing, in scenes opened in their own windows on the headless screen: the focus
// leaves a box hidden, collapsed or disabled (typed text no longer reaches it), a popup anchored to a
// box that hides closes, and a box that paints outside its parent is repainted when what it covers
// changes, and a snapshot of a scene shows what boxes with windows of their own paint there.
#include <gtest/gtest.h>

#include <string>

#include "platform/backend/headless.h"
#include "platform/backend/headless_input.h"
#include "platform/win/input.h"
#include "platform/win/window.h"
#include "toolkit/animation/box_snapshots.h"
#include "toolkit/animation/snapshot.h"
#include "toolkit/core/box.h"
#include "toolkit/scene/runtime.h"
#include "toolkit/scene/scene.h"
#include "toolkit/script/shell.h"
#include "toolkit/script/tests/markup_scene_test.h"
#include "toolkit/widgets/frame.h"
#include "toolkit/widgets/frame_input.h"
#include "toolkit/widgets/popup_box.h"
#include "toolkit/widgets/scene_frame.h"

namespace {

using platform::headless::RunUntilIdle;

constexpr const char* kHead = R"(<vbox xmlns="http://www.kestrum.com/weftly/box.xsd"
      xmlns:r="http://www.kestrum.com/weftly/resource.xsd" id="root">
  <r:library>
    <r:style target="root" fill="#ffffffff"/>
    <r:style tag="input" fontFamily="DejaVu Sans" fontSize="13" textColor="#ff000000" height="20" width="200"/>
  </r:library>
)";

std::string Narrow(const WCHAR* text) {
    std::string out;
    for (const WCHAR* p = text; p && *p; ++p)
        out += *p < 0x80 ? char(*p) : '?';
    return text ? out : "<null>";
}

class BoxVisibilityTest : public MarkupSceneTest {
protected:
    // Opens a scene of the given boxes (with styles of its own when given) under a white root.
    oxScene* Open(const std::string& body, const std::string& library = "") {
        std::string head = kHead;
        if (!library.empty()) head.insert(head.find("</r:library>"), library);
        scene = OpenScene(head, body);
        return scene;
    }
    oxBox* Box(const char16_t* id) { return scene->GetBoxById(oxAtoms::Find(id), false); }
    POINT On(oxBox* box, int dx, int dy) { return MarkupSceneTest::On(scene, box, dx, dy); }
    void Tap(oxBox* box) {
        const POINT p = On(box, 2, 5);
        platform::headless::Tap(p.x, p.y);
        RunUntilIdle();
    }
    void Type(const std::u16string& text) {
        platform::input::Text(text);
        RunUntilIdle();
    }
    uint32_t ScreenAt(oxBox* box, int dx, int dy) { return ColourAt(On(box, dx, dy)); }
    oxFrameInput* Input() { return dynamic_cast<oxFrameInput*>(scene->GetSceneRuntime()->GetFrameInput()); }

    oxScene* scene = nullptr;
};

// The focused input box stops showing or is disabled, by its own attribute or its parent's: the
// focus leaves it, and what the user types next does not go into it.
TEST_F(BoxVisibilityTest, TypedTextNeverGoesIntoABoxThatStoppedShowing) {
    const struct {
        const char16_t* target; // whose attribute is set
        const char16_t* attribute;
    } cases[] = {{u"a", u"hidden"},        {u"panel", u"hidden"}, {u"a", u"collapsed"},
                 {u"panel", u"collapsed"}, {u"a", u"disabled"},   {u"panel", u"disabled"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.target) + " " + Narrow(c.attribute));
        ASSERT_TRUE(Open(R"(<vbox id="panel"><input id="a"/></vbox><input id="b"/>)"));
        oxBox* a = Box(u"a");
        ASSERT_NE(a, nullptr);
        Tap(a);
        ASSERT_EQ(scene->GetFocusedBox(), a);
        Type(u"x");
        ASSERT_EQ(Narrow(a->GetAttribute(kAtomValue)), "x");
        Box(c.target)->SetAttribute(oxAtoms::Find(c.attribute), u"true", true, false);
        RunUntilIdle();
        EXPECT_EQ(scene->GetFocusedBox(), nullptr);
        EXPECT_EQ(Narrow(a->GetAttribute(kAtomFocused)), "false");
        Type(u"y");
        EXPECT_EQ(Narrow(a->GetAttribute(kAtomValue)), "x");
        scene->Close(true);
        RunUntilIdle();
    }
}

// A popup hangs from the box it was opened at: a tooltip shown for a box, or a menu opened by a tap
// on its opener. When that box hides, or its parent collapses, the popup closes with it.
TEST_F(BoxVisibilityTest, APopupClosesWhenTheBoxItHangsFromStopsShowing) {
    const struct {
        bool tooltip; // else a menu opened by a tap
        const char16_t* target;
        const char16_t* attribute;
    } cases[] = {{true, u"opener", u"hidden"},
                 {true, u"bar", u"collapsed"},
                 {false, u"opener", u"hidden"},
                 {false, u"bar", u"collapsed"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.target) + " " + Narrow(c.attribute) + (c.tooltip ? " tooltip" : " menu"));
        ASSERT_TRUE(Open(std::string(R"(<hbox id="bar"><box id="opener" )") +
                             (c.tooltip ? R"(customTooltip="pop")" : R"(popup="pop")") +
                             R"(/></hbox><popup id="pop"><box id="content"/></popup>)",
                         R"(<r:style target="opener" width="60" height="30"/>
    <r:style target="content" width="40" height="20"/>
)"));
        oxBox* opener = Box(u"opener");
        oxBox* pop = Box(u"pop");
        ASSERT_TRUE(opener && pop);
        const POINT p = On(opener, 5, 5);
        if (c.tooltip) {
            platform::headless::MoveTo(p.x, p.y);
            platform::headless::AdvanceAndRun(GetDoubleClickTime() + 20);
        } else {
            platform::headless::Tap(p.x, p.y);
            RunUntilIdle();
        }
        ASSERT_EQ(Narrow(pop->GetAttribute(kAtomOpened)), "true");
        ASSERT_EQ(c.tooltip ? static_cast<oxBox*>(Input()->GetTrackedPopup()) : Input()->GetPopupChain(), pop);
        Box(c.target)->SetAttribute(oxAtoms::Find(c.attribute), u"true", true, false);
        RunUntilIdle();
        EXPECT_EQ(Narrow(pop->GetAttribute(kAtomOpened)), "false");
        EXPECT_EQ(Input()->GetTrackedPopup(), nullptr);
        EXPECT_EQ(Input()->GetPopupChain(), nullptr);
        scene->Close(true);
        RunUntilIdle();
    }
}

// A box that reaches out of its parent, over the box before its parent: when that box changes colour
// under the pointer, the repaint of its area paints the part of the box over it again.
TEST_F(BoxVisibilityTest, APartReachingOutOfItsParentIsRepaintedWithWhatItCovers) {
    ASSERT_TRUE(Open(R"(<hbox id="row"><box id="under"/><vbox id="holder"><box id="over"/></vbox></hbox>)",
                     R"(<r:style target="under" width="60" height="40" fill="#ff0000ff">
      <r:hovered fill="#ff00ff00"/>
    </r:style>
    <r:style target="holder" marginLeft="10" width="40" height="40"/>
    <r:style target="over" marginLeft="-40" height="40" fill="#ffff0000"/>
)"));
    oxBox* under = Box(u"under");
    oxBox* over = Box(u"over");
    ASSERT_TRUE(under && over);
    // Ten pixels apart, so that a repaint of `under` does not reach `holder`.
    ASSERT_EQ(Box(u"holder")->GetBoxRect().x, 70);
    ASSERT_EQ(over->GetBoxRect().x, -40) << "the box reaches 40 pixels out of its parent, 30 of them over `under`";
    EXPECT_EQ(ScreenAt(under, 10, 10), 0x0000FFu);
    EXPECT_EQ(ScreenAt(under, 45, 10), 0xFF0000u);
    // The pointer over the left part of `under`, which `over` leaves uncovered.
    const POINT p = On(under, 10, 10);
    platform::headless::MoveTo(p.x, p.y);
    RunUntilIdle();
    ASSERT_EQ(Narrow(under->GetAttribute(kAtomHovered)), "true");
    EXPECT_EQ(ScreenAt(under, 10, 10), 0x00FF00u);
    EXPECT_EQ(ScreenAt(under, 45, 10), 0xFF0000u) << "the part of `over` reaching over `under` is painted";
}

// A snapshot for a transition is read from the scene's window; a box marked `framed` paints in a
// window of its own, and the snapshot shows what that window shows where it stands, not a hole.
TEST_F(BoxVisibilityTest, ASnapshotShowsWhatBoxesInWindowsOfTheirOwnPaint) {
    ASSERT_TRUE(Open(R"(<box id="top"/><vbox id="own" framed="true"><box id="pad"/><box id="inner"/></vbox>)",
                     R"(<r:style target="top" height="40"/>
    <r:style target="own" fill="#ff0000ff" height="60"/>
    <r:style target="pad" height="10"/>
    <r:style target="inner" fill="#ffffff00" height="20" width="30"/>
)"));
    oxBox* own = Box(u"own");
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(own->HasSideTableEntry(kHasFrame));
    ASSERT_EQ(ScreenAt(own, 50, 5), 0x0000FFu) << "the window shows the box";
    oxSnapshot* shot = oxBoxTakeSnapshot(scene->GetRootBox());
    ASSERT_NE(shot, nullptr);
    const oxPixelBuffer* picture = shot->GetPicture();
    ASSERT_NE(picture, nullptr);
    const oxRect r = shot->GetRect();
    auto at = [&](int x, int y) { return picture->GetRow32(y - r.y)[x - r.x] & 0xFFFFFFu; };
    const oxRect box = own->GetBoxRect();
    EXPECT_EQ(at(5, 5), 0xFFFFFFu) << "the scene's own pixels";
    EXPECT_EQ(at(box.x + 50, box.y + 5), 0x0000FFu);
    EXPECT_EQ(at(box.x + 5, box.y + 15), 0xFFFF00u);
    EXPECT_EQ(at(box.x + 50, box.y + 15), 0x0000FFu);
    shot->Release();
}

// A box with a window of its own has the keyboard focus in that window. When the scene lets the box
// go, the focus comes back to the scene's window, where the keys still reach the scene.
TEST_F(BoxVisibilityTest, TheScenesWindowTakesTheFocusBackFromAFocusedBoxThatGoes) {
    ASSERT_TRUE(Open(R"(<vbox id="own" framed="true" focusMode="normal"><box id="inner"/></vbox>)",
                     R"(<r:style target="own" height="60"/>
)"));
    oxBox* own = Box(u"own");
    ASSERT_TRUE(own && own->HasSideTableEntry(kHasFrame));
    HWND sceneWindow = dynamic_cast<oxSceneFrame*>(scene->GetWindow())->GetFrame()->GetWindow();
    HWND ownWindow = dynamic_cast<oxFrame*>(own->GetFrame())->GetWindow();
    scene->SetFocusedBox(own);
    ASSERT_EQ(GetFocus(), ownWindow);
    oxBox* removed = scene->GetRootBox()->RemoveChild(own, false);
    ASSERT_EQ(removed, own);
    scene->DestroyBox(removed);
    RunUntilIdle();
    EXPECT_EQ(scene->GetFocusedBox(), nullptr);
    EXPECT_EQ(GetFocus(), sceneWindow);
}

} // namespace
