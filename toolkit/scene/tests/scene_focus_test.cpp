// Focus, tab order, key groups, commands, the default button and qualified handlers of scenes
// opened from markup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "toolkit/base/qualified_name.h"
#include "toolkit/core/box.h"
#include "toolkit/core/box_reactions.h"
#include "toolkit/core/dom_event.h"
#include "toolkit/scene/command_group.h"
#include "toolkit/scene/key_group.h"
#include "toolkit/scene/key_names.h"
#include "toolkit/scene/scene.h"
#include "toolkit/scene/tests/scene_test_support.h"

using namespace scene_test;
using toolkit_test::Utf8;

namespace {

// Adds two helpers to the shared scene fixture. Focused turns the focused box into its id text, or
// "-" when no box has the focus. Press builds a key press aimed at the focused box, or at the root
// when nothing is focused, with alt always up, and dispatches it through the scene so focus, key
// groups and the default button all see it.
class SceneFocusTest : public SceneFixture {
protected:
    std::string Focused(oxScene* scene) {
        oxBox* box = scene->GetFocusedBox();
        if (!box) return "-";
        WCHAR name[oxAtoms::kLookupUnits] = {};
        oxAtoms::GetName(box->GetId(), name, oxAtoms::kLookupUnits);
        return Utf8(name);
    }
    void Press(oxScene* scene, uint16_t key, bool shift = false, bool ctrl = false) {
        oxBox* target = scene->GetFocusedBox() ? scene->GetFocusedBox() : scene->GetRootBox();
        // The key code goes in twice, as the key and as the last argument; every event the tests
        // build passes the same value in both places.
        oxKeyEvent event(kAtomKeyPress, target, nullptr, key, shift, ctrl, false, key);
        scene->DispatchEvent(&event);
    }
};

// The fixture's order reached from "c" is c, e, a, d, b. Tab wraps from the last box back to the
// first, so six presses from c end on e again. Shift+Tab walks the same ring in reverse.
TEST_F(SceneFocusTest, TabOrderRunsByIndexThenTreeOrderSkippingWhatCannotTakeTheFocus) {
    oxScene* scene = OpenFixture("focus.box");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(Focused(scene), "c") << "the open focuses the first box of the tab order";
    std::vector<std::string> forward;
    for (int i = 0; i < 6; ++i) {
        Press(scene, 9);
        forward.push_back(Focused(scene));
    }
    EXPECT_EQ(forward, (std::vector<std::string>{"e", "a", "d", "b", "c", "e"}));
    std::vector<std::string> backward;
    for (int i = 0; i < 6; ++i) {
        Press(scene, 9, true);
        backward.push_back(Focused(scene));
    }
    EXPECT_EQ(backward, (std::vector<std::string>{"c", "b", "d", "a", "e", "c"}));
    // Hiding the focused box's successor takes it out of the order at once.
    scene->GetBoxById(oxAtoms::Find(u"e"), false)->SetHidden(true);
    Press(scene, 9);
    EXPECT_EQ(Focused(scene), "a");
    // The tab index follows the box the Tab landed on, not the position the focus had before.
    EXPECT_EQ(scene->GetTabIndex(), 2);
}

// Rows of 20 in a list of 50 that scrolls, in a box of 60 that scrolls too, with 100 below the list.
constexpr const char* kNestedLists = R"(<?xml version="1.0" encoding="utf-8"?>
<vbox xmlns="http://www.kestrum.com/weftly/box.xsd" xmlns:s="http://www.kestrum.com/weftly/style.xsd" id="root">
  <vbox id="outer" s:height="60" s:maxHeight="auto" s:overflow="scroll">
    <vbox id="list" s:height="50" s:maxHeight="auto" s:overflow="scroll">
      <box id="row1" focusMode="normal" s:height="20"/>
      <box id="row2" focusMode="normal" s:height="20"/>
      <box id="row3" focusMode="normal" s:height="20"/>
      <box id="row4" focusMode="normal" s:height="20"/>
      <box id="row5" focusMode="normal" s:height="20"/>
    </vbox>
    <box id="below" s:height="100"/>
  </vbox>
</vbox>)";

// The list is 50 tall and holds five 20-tall rows, 100 of content. Row5 spans 80 to 100, so its
// bottom meets the list's at scroll 100 - 50 = 50.
TEST_F(SceneFocusTest, FocusScrollsTheNearestScrollingAncestorToTheBox) {
    oxScene* scene = OpenMarkup("scrolled_focus.box", kNestedLists);
    ASSERT_NE(scene, nullptr);
    auto byId = [&](const char16_t* id) { return scene->GetBoxById(oxAtoms::Find(id), false); };
    oxBox* list = byId(u"list");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetScrollY(), 0);
    scene->SetFocusedBox(byId(u"row5"));
    EXPECT_EQ(list->GetScrollY(), 50) << "the last row's bottom meets the list's";
    EXPECT_EQ(byId(u"outer")->GetScrollY(), 0) << "only the nearest scrolling ancestor scrolls";
    // Row2 spans 20 to 40, above the view of 50 to 100, so it comes to the top at scroll 20. Row3,
    // at 40 to 60, then lies inside the view of 20 to 70 and moves nothing.
    scene->SetFocusedBox(byId(u"row2"));
    EXPECT_EQ(list->GetScrollY(), 20) << "a row above the view comes to its top";
    scene->SetFocusedBox(byId(u"row3"));
    EXPECT_EQ(list->GetScrollY(), 20) << "a row in view leaves the list where it is";
}

// A box asks the boxes above it to show a rectangle of it: each scrolling box, the innermost first,
// scrolls as little as brings the part the inner ones show into its view.
TEST_F(SceneFocusTest, ScrollIntoViewScrollsEveryScrollingBoxAboveInnermostFirst) {
    oxScene* scene = OpenMarkup("scroll_into_view.box", kNestedLists);
    ASSERT_NE(scene, nullptr);
    auto byId = [&](const char16_t* id) { return scene->GetBoxById(oxAtoms::Find(id), false); };
    oxBox *outer = byId(u"outer"), *list = byId(u"list"), *row5 = byId(u"row5"), *row1 = byId(u"row1");
    ASSERT_TRUE(outer && list && row5 && row1);
    // The outer box is 60 tall over 150 of content (the list's 50 plus the 100 below), so 90 is
    // its largest scroll. Its view is then 90 to 150, with the list wholly above it.
    outer->ScrollByY(90); // the list is out of view above
    ASSERT_EQ(outer->GetScrollY(), 90);
    const oxRect own{0, 0, row5->GetBoxRect().width, 20};
    row5->ScrollIntoView(own, false);
    EXPECT_EQ(outer->GetScrollY(), 90) << "not asked to scroll";
    // With scrolling asked for, the list goes first: row5's bottom meets it at 50, so the row
    // shows at 30 to 50 of the list. That is 30 to 50 of the outer content, above the outer view,
    // so the outer box scrolls its top to 30.
    row5->ScrollIntoView(own, true);
    EXPECT_EQ(list->GetScrollY(), 50) << "the row's bottom meets the list's";
    EXPECT_EQ(outer->GetScrollY(), 30) << "the row, at 30 to 50 of the outer content, comes to its top";
    const oxRect shown = row5->GetVisibleRect();
    EXPECT_EQ(shown.height, 20);
    // A rectangle in view moves nothing; one taller than the views shows its top.
    row5->ScrollIntoView(oxRect{0, 5, 10, 10}, true);
    EXPECT_EQ(list->GetScrollY(), 50);
    EXPECT_EQ(outer->GetScrollY(), 30);
    // A 500-tall rectangle fits neither view, so each box shows its top: row1's top is at 0 in the
    // list, and the list's top is at 0 in the outer box.
    row1->ScrollIntoView(oxRect{0, 0, 10, 500}, true);
    EXPECT_EQ(list->GetScrollY(), 0);
    EXPECT_EQ(outer->GetScrollY(), 0);
}

TEST_F(SceneFocusTest, ModifierStatesAreTheKeyboardsNotTheLastKeyEvents) {
    oxScene* scene = OpenFixture("keys.box");
    ASSERT_NE(scene, nullptr);
    auto pump = [] {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    };
    // The outs start true, so "---" shows the call writing false rather than leaving them as they
    // were.
    auto states = [&] {
        bool shift = true, ctrl = true, alt = true;
        scene->GetModifierKeyStates(&shift, &ctrl, &alt);
        return std::string(shift ? "S" : "-") + (ctrl ? "C" : "-") + (alt ? "A" : "-");
    };
    // The event claims shift and control, yet the states stay "---": they come from the keyboard,
    // not from the last key event.
    Press(scene, 'S', true, true); // a key event that says shift and control were down
    EXPECT_EQ(states(), "---");
    platform::input::KeyDown(VK_SHIFT);
    platform::input::KeyDown(VK_MENU);
    // The synthesized key presses reach the scene only once the pending messages are translated
    // and dispatched.
    pump();
    EXPECT_EQ(states(), "S-A");
    platform::input::KeyUp(VK_SHIFT);
    platform::input::KeyUp(VK_MENU);
    pump();
    EXPECT_EQ(states(), "---");
    scene->GetModifierKeyStates(nullptr, nullptr, nullptr); // null outs are skipped
    platform::input::Reset();
}

// Both listeners sit on the scene itself, so they log every box's blur and focus.
TEST_F(SceneFocusTest, FocusAndBlurEventsAndAFocusChangeDuringBlur) {
    oxScene* scene = OpenFixture("focus.box");
    ASSERT_NE(scene, nullptr);
    oxBox* a = scene->GetBoxById(oxAtoms::Find(u"a"), false);
    oxBox* b = scene->GetBoxById(oxAtoms::Find(u"b"), false);
    oxBox* d = scene->GetBoxById(oxAtoms::Find(u"d"), false);
    std::vector<std::string> log;
    RefPtrListener blur = MakeListener(&log, "blur");
    RefPtrListener focus = MakeListener(&log, "focus");
    scene->AddEventListener(kAtomBlur, blur.get());
    scene->AddEventListener(kAtomFocus, focus.get());
    // The open has already focused c, so moving to a blurs c first and then focuses a.
    scene->SetFocusedBox(a);
    EXPECT_EQ(log, (std::vector<std::string>{"blur", "focus"}));
    EXPECT_TRUE(a->GetStateFlags() & kStateFocused);
    log.clear();
    scene->SetFocusedBox(a);
    EXPECT_TRUE(log.empty()) << "the focused box again sends nothing";

    // A blur handler cannot move the focus; a focus handler can, and the tab index follows.
    blur->onEvent = [&](oxEvent*) { scene->SetFocusedBox(d); };
    scene->SetFocusedBox(b);
    EXPECT_EQ(Focused(scene), "b");
    blur->onEvent = nullptr;
    bool moved = false;
    // The flag lets the handler move the focus only once. Without it, the focus event raised for d
    // would run the handler again.
    focus->onEvent = [&](oxEvent*) {
        if (moved) return;
        moved = true;
        scene->SetFocusedBox(d);
    };
    scene->SetFocusedBox(a);
    EXPECT_EQ(Focused(scene), "d");
    EXPECT_EQ(scene->GetTabIndex(), 2);

    // A destroyed box is forgotten.
    d->GetParent()->RemoveChild(d, false);
    scene->DestroyBox(d);
    EXPECT_EQ(Focused(scene), "-");
}

// The scene is opened embedded, and the test expects such a scene to open with noActivate. It
// takes no focus, but it still records c as its active native text.
TEST_F(SceneFocusTest, AnEmbeddedSceneLetsTheFocusLeaveAndANoActivateSceneOnlyRecordsIt) {
    std::u16string path = WriteData("focus.box");
    oxScene* embedded = runtime()->OpenScene(path.c_str(), 1, 0, nullptr, nullptr, nullptr, nullptr, false);
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(Focused(embedded), "-") << "an embedded scene opens with noActivate";
    oxBox* c = embedded->GetBoxById(oxAtoms::Find(u"c"), false);
    EXPECT_EQ(embedded->GetActiveNativeText(), c);
    embedded->SetFocusedBox(c);
    // With the focus on the first index, rewinding has nowhere inside the scene to go, so it
    // returns 0 and the focus stays on c.
    EXPECT_EQ(embedded->RewindFocus(), 0) << "past its first index the focus leaves";
    EXPECT_EQ(Focused(embedded), "c");
}

// Key names match without regard to case, as softkey1 and SoftKey1 show. A text that matches no
// name gives its first character, upper-cased: "q" gives 'Q' and "F13" gives 'F'. An empty text
// gives 0.
TEST_F(SceneFocusTest, KeyNamesAndKeyTexts) {
    struct Case {
        const WCHAR* text;
        uint16_t code;
    } cases[] = {
        {u"softkey1", 112}, {u"SoftKey1", 112}, {u"F2", 113},     {u"done", 117}, {u"ACTION", 13},
        {u"q", u'Q'},       {u"F13", u'F'},     {u"rocker", 131}, {u"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyCodeFromText(c.text), c.code) << Utf8(c.text);
    // F13 is no name VirtualKeyFromName knows, which is why the text fallback above applies to it.
    EXPECT_EQ(VirtualKeyFromName(u"F13"), 0);
}

// The fixture defines one key group and one command group. probe->ticks counts the handler runs of
// the scene's script.
TEST_F(SceneFocusTest, KeyGroupsMatchAndRunTheirCommandsAndEnterPressesTheDefaultButton) {
    WriteData("keys.js");
    oxScene* scene = OpenFixture("keys.box");
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->GetKeyGroupCount(), 1u);
    ASSERT_EQ(scene->GetCommandGroupCount(), 1u);
    oxBox* field = scene->GetBoxById(oxAtoms::Find(u"field"), false);
    oxBox* panel = scene->GetBoxById(oxAtoms::Find(u"panel"), false);

    // Matching: a box's own groups (up its owner chain) before the scene's; modifiers must agree.
    oxBox* where = field;
    oxKeyEvent f5(kAtomKeyPress, field, nullptr, 116, false, false, false, 116);
    // F5 matches k1 among the scene's groups, so the out parameter is cleared to null.
    oxKeyElement* key = scene->MatchKeyCode(&f5, field, &where);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetId(), oxAtoms::Find(u"k1"));
    EXPECT_EQ(where, nullptr) << "found among the scene's groups";
    oxKeyEvent soft1(kAtomKeyPress, panel, nullptr, 112, false, false, false, 112);
    key = scene->MatchKeyCode(&soft1, panel, &where);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(where, panel);
    EXPECT_EQ(scene->MatchKeyCode(&soft1, field, &where), nullptr) << "a parent is not an owner";
    oxKeyEvent shiftedS(kAtomKeyPress, field, nullptr, u'S', true, true, false, u'S');
    // Shift+Ctrl+S misses a binding that Ctrl+S hits, so the modifiers must agree exactly, not
    // just include the binding's.
    EXPECT_EQ(scene->MatchKeyCode(&shiftedS, nullptr, &where), nullptr);
    oxKeyEvent ctrlS(kAtomKeyPress, field, nullptr, u'S', false, true, false, u'S');
    EXPECT_NE(scene->MatchKeyCode(&ctrlS, nullptr, &where), nullptr);

    // Pressing: key bindings run their command's action in the scene's script; a disabled command
    // does not run; Enter presses the default button.
    scene->SetFocusedBox(field);
    Press(scene, 116);
    Press(scene, u'S', false, true);
    Press(scene, 117); // F6: the disabled command
    // F5 and Ctrl+S each run their command once, 2 runs in all. F6 names the disabled command and
    // adds nothing.
    EXPECT_EQ(probe->ticks, 2);
    Press(scene, 13);
    EXPECT_EQ(probe->ticks, 3);
    oxBox* button = scene->GetDefaultButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(Utf8(button->GetAttribute(kAtomDefaultStyle)), "true");
    scene->SetDefaultButton(field);
    // The field is not a control, so setting it as the default button is refused and the previous
    // button stays.
    EXPECT_EQ(scene->GetDefaultButton(), button) << "only a control can be the default button";
    // A known command runs its action and answers true, taking the count to 4. An unknown id
    // answers false and runs nothing.
    EXPECT_TRUE(scene->DoCommand(oxAtoms::Find(u"save")));
    EXPECT_FALSE(scene->DoCommand(oxAtoms::Intern(u"nothing")));
    EXPECT_EQ(probe->ticks, 4);
}

TEST_F(SceneFocusTest, AFocusedBoxThatTakesEnterKeepsItFromTheDefaultButton) {
    WriteData("keys.js");
    oxScene* scene = OpenMarkup("enter.box", R"(<?xml version="1.0" encoding="utf-8"?>
<vbox xmlns="http://www.kestrum.com/weftly/box.xsd" id="root">
  <commandGroup><command id="ok" action="onOk"/></commandGroup>
  <box id="okButton" command="ok" defaultButton="true" focusMode="normal"/>
  <box id="editor" focusMode="normal" wantEnter="true"/>
  <box id="field" focusMode="normal" wantEnter="false"/>
  <box id="plain" focusMode="normal"/>
  <box id="handled" focusMode="normal"/>
  <script language="javascript" src="keys.js"/>
</vbox>)");
    ASSERT_NE(scene, nullptr);
    auto byId = [&](const char16_t* id) { return scene->GetBoxById(oxAtoms::Find(id), false); };
    // A key handler for Enter makes a box take it too.
    auto* reaction = new oxReactionElement(kAtomKeyPress);
    ASSERT_TRUE(reaction->AddCondition(kAtomKeyCode, 13));
    ASSERT_TRUE(oxBehaviorElement::For(byId(u"handled"), true)->AddReaction(reaction));
    oxBox* button = scene->GetDefaultButton();
    ASSERT_EQ(button, byId(u"okButton"));
    struct Case {
        const char16_t* focus;
        const char* defaultStyle;
        int runs; // of the default button's command, for one Enter
    } cases[] = {
        {u"editor", "false", 0},  {u"field", "true", 1},    {u"plain", "true", 1},
        {u"handled", "false", 0}, {u"okButton", "true", 1},
    };
    // For each focus, the button's defaultStyle attribute tells whether Enter would reach it. The
    // tick difference then checks that one Enter runs its command exactly that often.
    for (const Case& c : cases) {
        scene->SetFocusedBox(byId(c.focus));
        EXPECT_EQ(Utf8(button->GetAttribute(kAtomDefaultStyle)), c.defaultStyle) << Utf8(c.focus);
        const int before = probe->ticks;
        Press(scene, 13);
        EXPECT_EQ(probe->ticks - before, c.runs) << Utf8(c.focus);
    }
    // Enter with a modifier is no plain Enter: the attribute does not decide it.
    oxKeyEvent shiftEnter(kAtomKeyPress, byId(u"editor"), nullptr, 13, true, false, false, 13);
    // Shift+Enter is not taken even by the editor that wants plain Enter, so HandleAccelerator
    // answers false.
    EXPECT_FALSE(byId(u"editor")->HandleAccelerator(&shiftEnter));
}

TEST_F(SceneFocusTest, CommandsMirrorTheirAttributesOntoAttachedBoxes) {
    oxScene* scene = OpenMarkup("commands.box", SceneMarkup("<box id=\"x\"/><box id=\"y\"/>"));
    ASSERT_NE(scene, nullptr);
    oxCommandGroupElement* group = scene->AddCommandGroup(oxAtoms::Intern(u"g"));
    oxElement* made = nullptr;
    // A command group accepts command children, each returned through the out pointer with result
    // 0.
    ASSERT_EQ(group->CreateChildElement(kAtomBoxNamespace, kAtomCommand, &made), 0);
    auto* first = static_cast<oxCommandElement*>(made);
    first->SetId(oxAtoms::Intern(u"twice"));
    ASSERT_EQ(group->CreateChildElement(kAtomBoxNamespace, kAtomCommand, &made), 0);
    made->SetId(oxAtoms::Intern(u"twice"));
    // When two commands share an id, the lookup returns the later one.
    EXPECT_EQ(group->FindCommand(oxAtoms::Find(u"twice")), made) << "the later of two commands of one id";
    // A key element is not a child a command group makes; the request answers kElementNotHandled.
    EXPECT_EQ(group->CreateChildElement(kAtomBoxNamespace, kAtomKey, &made), int32_t(kElementNotHandled));

    oxBox* x = scene->GetBoxById(oxAtoms::Find(u"x"), false);
    std::vector<std::string> log;
    first->AttachBox(x);
    first->SetDisabled(true);
    EXPECT_TRUE(x->IsEffectivelyDisabled());
    // Command attributes are mirrored onto attached boxes, as toggled here becomes the box's
    // kStateToggled flag.
    first->SetCommandAttribute(kAtomToggled, u"true");
    EXPECT_TRUE(x->GetStateFlags() & kStateToggled);
    // An empty value removes the attribute, so the command no longer reads it and x is enabled
    // again.
    first->SetCommandAttribute(kAtomDisabled, u"");
    EXPECT_EQ(first->GetCommandAttribute(kAtomDisabled), nullptr);
    EXPECT_FALSE(x->IsEffectivelyDisabled());
    oxBox* y = scene->GetBoxById(oxAtoms::Find(u"y"), false);
    // Applying attributes does nothing to a box that is not attached. Once y is attached, the same
    // call sets its toggled flag.
    first->ApplyAttributesToBox(y);
    EXPECT_FALSE(y->GetStateFlags() & kStateToggled) << "only attached boxes take the attributes";
    first->AttachBox(y);
    first->ApplyAttributesToBox(y);
    EXPECT_TRUE(y->GetStateFlags() & kStateToggled);
    first->DetachBox(x);
    first->DetachBox(y);
}

TEST_F(SceneFocusTest, AHandlerWithoutAScriptOfItsPrefixCallsNothing) {
    WriteData("keys.js");
    oxScene* scene = OpenFixture("keys.box");
    ASSERT_NE(scene, nullptr);
    // An unprefixed name runs the function of the scene's default script, here once.
    scene->RunHandler(oxQualifiedName(u"onOk"), nullptr, 0);
    EXPECT_EQ(probe->ticks, 1) << "the default script's function";
    // Neither a prefix with no script of its own nor a name with no function behind it runs
    // anything, so the count stays at 1.
    scene->RunHandler(oxQualifiedName(u"nowhere:onOk"), nullptr, 0);
    scene->RunHandler(oxQualifiedName(u"noSuchFunction"), nullptr, 0);
    EXPECT_EQ(probe->ticks, 1);
}

} // namespace
