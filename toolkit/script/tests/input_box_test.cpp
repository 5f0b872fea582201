// Input boxes in a scene opened in its own window on the headless screen: keys, typed text, taps and
// the Back key edit the value through the real message road; the caret, the selection, the
// clipboard and the input method follow, and scripts hear "modified" and "invalidInput".
#include "toolkit/widgets/input_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/backend/headless.h"
#include "platform/backend/headless_input.h"
#include "platform/backend/sdl.h"
#include "platform/shell/input_panel.h"
#include "platform/shell/menu_bar.h"
#include "platform/win/beep.h"
#include "platform/win/clipboard.h"
#include "platform/win/ime.h"
#include "platform/win/input.h"
#include "platform/win/local_memory.h"
#include "platform/win/screen.h"
#include "toolkit/core/box.h"
#include "toolkit/scene/runtime.h"
#include "toolkit/scene/scene.h"
#include "toolkit/script/shell.h"
#include "toolkit/script/tests/windowed_app_test.h"
#include "toolkit/widgets/scene_frame.h"

#ifdef TANDU_HAVE_SDL
#include <SDL.h>
#endif

namespace {

constexpr const char* kHead = R"(<vbox xmlns="http://www.kestrum.com/weftly/box.xsd"
      xmlns:r="http://www.kestrum.com/weftly/resource.xsd" id="root">
  <r:library>
    <r:style target="root" fill="#ffffffff"/>
    <r:style target="a" fontFamily="DejaVu Sans" fontSize="13" textColor="#ff000000" height="20" width="200"/>
    <r:style target="b" fontFamily="DejaVu Sans" fontSize="13" textColor="#ff000000" height="20" width="200"/>
    <r:style target="m" fontFamily="DejaVu Sans" fontSize="13" textColor="#ff000000" height="60" width="100"/>
  </r:library>
)";

// Every "modified" and "invalidInput" of the boxes a, b and m is written into the root's "log" as
// "box:type:value".
constexpr const char* kScript = R"(
var scene = __scriptHelper.getSceneProxy();
var root = scene.getBoxById("root");
function note(id, e) {
  var box = scene.getBoxById(id), log = root.getAttribute("log");
  root.setAttribute("log", (log ? log + "," : "") + id + ":" + e.type + ":" + box.getAttribute("value"));
}
function noteA(e) { note("a", e); }
function noteB(e) { note("b", e); }
function noteM(e) { note("m", e); }
var ids = ["a", "b", "m"], handlers = ["noteA", "noteB", "noteM"];
for (var i = 0; i < ids.length; ++i) {
  var box = scene.getBoxById(ids[i]);
  if (box) { box.addEventHandler("modified", handlers[i]); box.addEventHandler("invalidInput", handlers[i]); }
}
)";

std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04X", unsigned(c));
            out += buffer;
        }
    }
    return out;
}

// Fixture that opens scenes in the windowed program and drives them with headless taps, keys and
// text. app, resources and written are used here without being declared, so they come from
// WindowedAppTest. Every helper runs RunUntilIdle after it acts, so message handling, layout and
// script handlers have finished before a test reads any state.
class InputBoxTest : public WindowedAppTest {
protected:
    // Stops early if the base setup failed fatally, so nothing runs without an app. It then
    // switches to the virtual clock, so blink timing moves only when AdvanceAndRun is called. It
    // also clears the beep count, clipboard and input method, so nothing left by an earlier test
    // reaches this one.
    void SetUp() override {
        WindowedAppTest::SetUp();
        if (HasFatalFailure()) return;
        clock = &platform::headless::UseVirtualClock(1000);
        platform::ResetBeepCount();
        platform::clipboard::Reset();
        platform::ime::Reset();
    }
    // Stops SDL only when the SDL test started it. The clipboard and input method are reset before
    // the base tears down the program.
    void TearDown() override {
        if (platform::sdl::IsRunning()) platform::sdl::Stop();
        platform::clipboard::Reset();
        platform::ime::Reset();
        WindowedAppTest::TearDown();
    }

    oxRuntime* runtime() const { return app->GetShell()->GetRuntime(); }
    // Opens a scene of the given boxes with the logging script.
    oxScene* Open(const std::string& body, const std::string& suffix = "") {
        // Tests of this binary run side by side: each writes files of its own name.
        const std::string stem =
            std::string("input_box_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix;
        // The .box file names the .js file in its script tag, so both files must sit side by side
        // in resources.
        const std::string name = stem + ".box", js = stem + ".js";
        std::ofstream(resources / js) << kScript;
        std::ofstream(resources / name) << kHead << body << "<script language=\"javascript\" src=\"" << js
                                        << "\"/></vbox>";
        // EditingSequences opens the same stem once per case, so each name is recorded in written
        // only once.
        if (std::find(written.begin(), written.end(), name) == written.end()) {
            written.push_back(name);
            written.push_back(js);
        }
        // The name is widened byte by byte, which works because test names and suffixes are ASCII
        // identifiers.
        const std::u16string uri(name.begin(), name.end());
        // The result is kept in scene, so Box, Log, On and ClearLog act on the most recently
        // opened scene. A failed open returns null, which the callers' ASSERT_TRUE catches.
        scene = runtime()->OpenSceneSimple(uri.c_str(), nullptr, nullptr, nullptr, nullptr, false);
        platform::headless::RunUntilIdle();
        return scene;
    }
    // Gives null when there is no scene, no box with this id, or a box with this id that is not an
    // input box.
    oxInputBox* Box(const char16_t* id) {
        return dynamic_cast<oxInputBox*>(scene ? scene->GetBoxById(oxAtoms::Find(id), false) : nullptr);
    }
    // "<null>" marks a missing value attribute. The cases expect it once every character has been
    // removed, so an emptied box appears here as "<null>" and not as "".
    std::string Value(oxBox* box) {
        const WCHAR* v = box ? box->GetAttribute(kAtomValue) : nullptr;
        return v ? Narrow(v) : "<null>";
    }
    // Before the script has logged anything, the log attribute is absent and this returns "".
    std::string Log() {
        const WCHAR* v = scene ? scene->GetRootBox()->GetAttribute(oxAtoms::Find(u"log")) : nullptr;
        return v ? Narrow(v) : "";
    }
    // The script tests the old log with (log ? ...), and an empty string is falsy there, so the
    // next entry starts without a leading comma.
    void ClearLog() { scene->GetRootBox()->SetAttribute(oxAtoms::Find(u"log"), u"", true, false); }
    // A point of the box on the screen, (dx, dy) into it.
    POINT On(oxBox* box, int dx, int dy) {
        // Adds up the GetBoxRect offsets of the box and each ancestor, stopping before the root,
        // to get client coordinates. A box at (0, 20) inside the root, with (2, 5), gives the
        // client point (2, 25).
        auto* window = dynamic_cast<oxSceneFrame*>(scene->GetWindow());
        POINT p{dx, dy};
        for (oxBox* b = box; b && b != scene->GetRootBox(); b = b->GetParent())
            p.x += b->GetBoxRect().x, p.y += b->GetBoxRect().y;
        // If there is no frame, the point stays in client coordinates.
        if (window && window->GetFrame()) ClientToScreen(window->GetFrame()->GetWindow(), &p);
        return p;
    }
    // By default the tap lands 2 pixels in from the left edge and 5 down, so in the cases it puts
    // the caret near the start of the value.
    void Tap(oxBox* box, int dx = 2, int dy = 5) {
        const POINT p = On(box, dx, dy);
        platform::headless::Tap(p.x, p.y);
        platform::headless::RunUntilIdle();
    }
    void Type(const std::u16string& text) {
        platform::input::Text(text);
        platform::headless::RunUntilIdle();
    }
    void Key(UINT vk, UINT modifier = 0) {
        platform::headless::Key(vk, modifier);
        platform::headless::RunUntilIdle();
    }

    // Points at the virtual clock that SetUp installs.
    platform::VirtualClock* clock = nullptr;
    // Set to null after a scene is closed, so the helpers never reach a closed scene.
    oxScene* scene = nullptr;
};

// The tap gives a the focus. The held Shift makes the first key type an uppercase H and the bare
// key a lowercase i. Each edit fires one "modified" carrying the value after it, which gives three
// log entries.
TEST_F(InputBoxTest, TypedTextGoesIntoTheTappedBox) {
    ASSERT_TRUE(Open(R"(<input id="a"/><input id="b" value="xyz"/>)"));
    oxInputBox* a = Box(u"a");
    ASSERT_NE(a, nullptr);
    Tap(a);
    EXPECT_EQ(oxInputBox::GetFocusedInputBox(), a);
    Key('H', VK_SHIFT);
    Key('I');
    Type(u"!");
    EXPECT_EQ(Value(a), "Hi!");
    EXPECT_EQ(a->GetCaretPos(), 3);
    EXPECT_EQ(Log(), "a:modified:H,a:modified:Hi,a:modified:Hi!");
}

// a is bound to count's label under the numeric validator, and b to name's label under notEmpty.
// For each step the source label and the box's invalidData flag are checked after the edit. A
// refused value sets invalidData and leaves the source with the last accepted value.
TEST_F(InputBoxTest, AToolkitValidationWordRefusesBadInputTypedIntoABoundBox) {
    ASSERT_TRUE(Open(R"(<box id="count"/><box id="name"/>)"
                     R"(<input id="a"><binding elementSource="count" path="label" targetProperty="value")"
                     R"( validator="toolkit:numeric"/></input>)"
                     R"(<input id="b"><binding elementSource="name" path="label" targetProperty="value")"
                     R"( validator="toolkit:notEmpty"/></input>)"));
    oxBox* count = scene->GetBoxById(oxAtoms::Find(u"count"), false);
    oxBox* name = scene->GetBoxById(oxAtoms::Find(u"name"), false);
    oxInputBox* a = Box(u"a");
    oxInputBox* b = Box(u"b");
    ASSERT_TRUE(count && name && a && b);
    // The steps trace a through "12" (accepted), "12x" (refused, count stays 12), back to "12"
    // (flag cleared), then "1". They trace b through "y", then empty (refused, name stays "y").
    const struct {
        oxInputBox* box;
        std::u16string typed; // empty: the Back key
        oxBox* source;
        const char* sourceLabel;
        const char* invalid;
    } steps[] = {
        {a, u"12", count, "12", "false"}, {a, u"x", count, "12", "true"}, // "12x" is no number: the source keeps the
                                                                          // last good one
        {a, u"", count, "12", "false"},   {a, u"", count, "1", "false"},  {b, u"y", name, "y", "false"},
        {b, u"", name, "y", "true"}, // emptied: refused by notEmpty
    };
    for (const auto& step : steps) {
        // A tap is made only when the focus has to move. A second tap would put the caret back
        // near the left edge, and the next Back would then delete nothing.
        if (oxInputBox::GetFocusedInputBox() != step.box) Tap(step.box);
        if (step.typed.empty())
            Key(VK_BACK);
        else
            Type(step.typed);
        // The box's own value is only attached to a failure message, to show what had been typed.
        const std::string label = Value(step.box);
        const WCHAR* source = step.source->GetAttribute(kAtomLabel);
        EXPECT_EQ(source ? Narrow(source) : "<null>", step.sourceLabel) << label;
        const WCHAR* invalid = step.box->GetAttribute(oxAtoms::Find(u"invalidData"));
        EXPECT_EQ(invalid ? Narrow(invalid) : "<null>", step.invalid) << label;
    }
}

// One step of an editing sequence: a key (with a modifier held), typed text, or the Back key.
struct Step {
    // kind chooses which of the other fields the loop uses: vk and modifier for kKey, text for
    // kText, none for kBack.
    enum Kind { kKey, kText, kBack } kind;
    UINT vk = 0, modifier = 0;
    std::u16string text;
};
// Aggregate initialisation fills the members in order: kind, vk, modifier, text.
Step K(UINT vk, UINT modifier = 0) {
    return Step{Step::kKey, vk, modifier, {}};
}
Step T(std::u16string text) {
    return Step{Step::kText, 0, 0, std::move(text)};
}
// The device's Back button, which the loop sends with headless::Back. It is separate from the
// Backspace key, VK_BACK.
Step BackKey() {
    return Step{Step::kBack, 0, 0, {}};
}

// The state expected after a sequence: the value as Narrow prints it, the caret offset in UTF-16
// units, the selection, and the number of beeps.
struct EditCase {
    const char* name;
    const char* box; // markup of the box "a" (single line) or "m" (multi-line)
    std::vector<Step> steps;
    const char* value;
    int caret;
    // selectionLength is only compared when selectionStart is not -1.
    int selectionStart, selectionLength; // -1: no selection
    // Beeps are counted from after the focusing tap, so only the steps themselves are counted.
    int beeps;
};

// Each sequence starts with a tap at the right end of the box: the caret stands after the value.
TEST_F(InputBoxTest, EditingSequences) {
    // Worked examples. With "0123456789", Home and two Rights put the caret at 2, and Shift+End
    // selects from 2 to the end: start 2, length 8, caret 10. With maxlength 3, "ab"+"c" fits,
    // then "d" is refused with one beep. With "x", 😀 adds two units; one Left steps over the whole
    // pair to offset 1, and "y" goes in before it, leaving the caret at 2.
    const std::vector<EditCase> cases = {
        {"typing inserts at the caret", R"(<input id="a"/>)", {T(u"abc")}, "abc", 3, -1, 0, 0},
        {"keys type their characters",
         R"(<input id="a"/>)",
         {K('X', VK_SHIFT), K('Y'), K('1'), K(VK_SPACE)},
         "Xy1 ",
         4,
         -1,
         0,
         0},
        {"Backspace removes the character before the caret",
         R"(<input id="a" value="abc"/>)",
         {K(VK_BACK)},
         "ab",
         2,
         -1,
         0,
         0},
        {"Backspace at the start beeps",
         R"(<input id="a" value="abc"/>)",
         {K(VK_HOME), K(VK_BACK)},
         "abc",
         0,
         -1,
         0,
         1},
        {"Delete removes the character after the caret",
         R"(<input id="a" value="abc"/>)",
         {K(VK_HOME), K(VK_DELETE)},
         "bc",
         0,
         -1,
         0,
         0},
        {"Delete at the end beeps", R"(<input id="a" value="abc"/>)", {K(VK_DELETE)}, "abc", 3, -1, 0, 1},
        {"arrows move the caret",
         R"(<input id="a" value="abc"/>)",
         {K(VK_LEFT), K(VK_LEFT), T(u"X")},
         "aXbc",
         2,
         -1,
         0,
         0},
        {"Right at the end stays", R"(<input id="a" value="abc"/>)", {K(VK_RIGHT), T(u"X")}, "abcX", 4, -1, 0, 0},
        {"Home and End",
         R"(<input id="a" value="abc"/>)",
         {K(VK_HOME), T(u"X"), K(VK_END), T(u"Y")},
         "XabcY",
         5,
         -1,
         0,
         0},
        {"Shift+Left selects backwards",
         R"(<input id="a" value="abc"/>)",
         {K(VK_LEFT, VK_SHIFT), K(VK_LEFT, VK_SHIFT)},
         "abc",
         1,
         1,
         2,
         0},
        {"typing replaces the selection",
         R"(<input id="a" value="abc"/>)",
         {K(VK_LEFT, VK_SHIFT), K(VK_LEFT, VK_SHIFT), T(u"Z")},
         "aZ",
         2,
         -1,
         0,
         0},
        {"Left collapses a selection to its start",
         R"(<input id="a" value="abc"/>)",
         {K(VK_LEFT, VK_SHIFT), K(VK_LEFT, VK_SHIFT), K(VK_LEFT)},
         "abc",
         1,
         -1,
         0,
         0},
        {"Right collapses a selection to its end",
         R"(<input id="a" value="abc"/>)",
         {K(VK_LEFT, VK_SHIFT), K(VK_LEFT, VK_SHIFT), K(VK_RIGHT)},
         "abc",
         3,
         -1,
         0,
         0},
        {"Shift+Left then Shift+Right selects nothing",
         R"(<input id="a" value="abc"/>)",
         {K(VK_LEFT, VK_SHIFT), K(VK_RIGHT, VK_SHIFT)},
         "abc",
         3,
         -1,
         0,
         0},
        {"Shift+Home selects to the start",
         R"(<input id="a" value="abc"/>)",
         {K(VK_HOME, VK_SHIFT), K(VK_BACK)},
         "<null>",
         0,
         -1,
         0,
         0},
        {"Shift+End extends from column 2 of 10 by 8",
         R"(<input id="a" value="0123456789"/>)",
         {K(VK_HOME), K(VK_RIGHT), K(VK_RIGHT), K(VK_END, VK_SHIFT)},
         "0123456789",
         10,
         2,
         8,
         0},
        {"Ctrl+A selects all", R"(<input id="a" value="abc"/>)", {K('A', VK_CONTROL), T(u"Q")}, "Q", 1, -1, 0, 0},
        {"maximum length refuses what does not fit",
         R"(<input id="a" value="ab" maxlength="3"/>)",
         {T(u"c"), T(u"d")},
         "abc",
         3,
         -1,
         0,
         1},
        {"password values are kept as typed", R"(<input id="a" password="true"/>)", {T(u"pw")}, "pw", 2, -1, 0, 0},
        {"Return, Tab and Escape type nothing in one line",
         R"(<input id="a" value="ab"/>)",
         {K(VK_RETURN), T(u"\r\t\x1b")},
         "ab",
         2,
         -1,
         0,
         0},
        {"control characters and NUL are not text",
         R"(<input id="a" value="ab"/>)",
         {K('Z', VK_CONTROL), T(std::u16string(1, u'\0')), T(u"\x02\x7f")},
         "ab",
         2,
         -1,
         0,
         0},
        {"the Back key deletes before the caret", R"(<input id="a" value="abc"/>)", {BackKey()}, "ab", 2, -1, 0, 0},
        // The Back key then goes back, which the windowed program's walk shows.
        {"the Back key in an empty box edits nothing", R"(<input id="a"/>)", {BackKey()}, "<null>", 0, -1, 0, 0},
        {"non-ASCII text",
         R"(<input id="a"/>)",
         {T(u"caf\u00e9 \u041f\u0440\u0438")},
         "caf\\u00E9 \\u041F\\u0440\\u0438",
         8,
         -1,
         0,
         0},
        {"a surrogate pair is one character",
         R"(<input id="a" value="x"/>)",
         {T(u"\U0001F600"), K(VK_LEFT), T(u"y")},
         "xy\\uD83D\\uDE00",
         2,
         -1,
         0,
         0},
        {"Backspace removes a whole pair",
         R"(<input id="a" value="x"/>)",
         {T(u"\U0001F600"), K(VK_BACK)},
         "x",
         1,
         -1,
         0,
         0},
        {"a lone surrogate is not typed",
         R"(<input id="a" value="x"/>)",
         {T(u"\xDE00"), T(u"\xD83D"), T(u"y")},
         "xy",
         2,
         -1,
         0,
         0},
        {"Return starts a new line in a multi-line box",
         R"(<input id="m" multiline="true" wordwrap="true"/>)",
         {T(u"ab"), K(VK_RETURN), T(u"cd")},
         "ab\ncd",
         5,
         -1,
         0,
         0},
        {"Up goes to the line above",
         R"(<input id="m" multiline="true" wordwrap="true"/>)",
         {T(u"ab"), K(VK_RETURN), T(u"cd"), K(VK_UP), T(u"X")},
         "abX\ncd",
         3,
         -1,
         0,
         0},
        {"Left at a line's start goes before the line break",
         R"(<input id="m" multiline="true" wordwrap="true" value="ab&#10;cd"/>)",
         {K(VK_DOWN), K(VK_HOME), K(VK_LEFT), T(u"X")},
         "abX\ncd",
         3,
         -1,
         0,
         0},
        {"Backspace joins the lines",
         R"(<input id="m" multiline="true" wordwrap="true" value="ab"/>)",
         {K(VK_RETURN), K(VK_BACK), T(u"c")},
         "abc",
         3,
         -1,
         0,
         0},
        {"multi-line without wrap keeps one line",
         R"(<input id="a" multiline="true"/>)",
         {T(u"ab"), K(VK_RETURN), K(VK_UP), T(u"c")},
         "abc",
         3,
         -1,
         0,
         0},
    };
    // Each case opens a fresh scene from its own markup and closes it at the end, so no focus,
    // selection or value is carried into the next case.
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Open(c.box));
        // The markup of a case defines either a or m, never both.
        oxInputBox* box = Box(u"a") ? Box(u"a") : Box(u"m");
        ASSERT_NE(box, nullptr);
        Tap(box, box->GetBoxRect().width - 2, 5);
        // This check ensures the keys and text that follow reach this box.
        ASSERT_EQ(oxInputBox::GetFocusedInputBox(), box);
        // The tap may have beeped or counted on its own, so the count is cleared here and the
        // case's figure covers only its steps.
        platform::ResetBeepCount();
        for (const Step& s : c.steps) {
            if (s.kind == Step::kKey)
                Key(s.vk, s.modifier);
            else if (s.kind == Step::kText)
                Type(s.text);
            else {
                // The Back button goes through the headless backend's own path, not through Key,
                // so it needs its own pump.
                platform::headless::Back();
                platform::headless::RunUntilIdle();
            }
        }
        EXPECT_EQ(Value(box), c.value);
        EXPECT_EQ(box->GetCaretPos(), c.caret);
        // start stays -1 when the box has no selection, which matches the -1 the cases give for
        // "no selection".
        int32_t start = -1, length = 0;
        if (box->HasSelection()) box->GetSelectionRange(&start, &length);
        EXPECT_EQ(start, c.selectionStart);
        if (c.selectionStart >= 0) {
            EXPECT_EQ(length, c.selectionLength);
        }
        EXPECT_EQ(platform::GetBeepCount(), c.beeps);
        // The scene is closed and the queue emptied before the next Open. Setting scene to null
        // keeps Box and Log from reaching the closed scene.
        scene->Close(true);
        platform::headless::RunUntilIdle();
        scene = nullptr;
    }
}

// Worked trace with "abc" and maxlength 3. Two Shift+Lefts select "bc". Typing Z deletes first
// ("a") and then inserts ("aZ"). Q gives "aZQ" and Backspace gives "aZ". Of "QR" only Q fits:
// "aZQ", then R is refused with invalidInput and the one beep.
TEST_F(InputBoxTest, ChangeEventsComeInTheOrderOfTheEdits) {
    ASSERT_TRUE(Open(R"(<input id="a" value="abc" maxlength="3"/>)"));
    oxInputBox* a = Box(u"a");
    Tap(a, a->GetBoxRect().width - 2, 5);
    // The log is cleared so that only the edits below are compared.
    ClearLog();
    // Typing over a selection deletes it first, then inserts; a full box refuses and says so.
    Key(VK_LEFT, VK_SHIFT);
    Key(VK_LEFT, VK_SHIFT);
    Type(u"Z");
    Type(u"Q");
    Key(VK_BACK);
    Type(u"QR");
    EXPECT_EQ(Log(), "a:modified:a,a:modified:aZ,a:modified:aZQ,a:modified:aZ,a:modified:aZQ,a:invalidInput:aZQ");
    EXPECT_EQ(platform::GetBeepCount(), 1);
}

// Puts text on the clipboard as another program would.
void PutOnClipboard(const std::u16string& text) {
    // ASSERT_* in a void function returns from this helper only; the caller carries on.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // LMEM_FIXED lets the pointer itself serve as the handle. After a successful SetClipboardData
    // the clipboard owns the block, so it is not freed here.
    auto* block = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, (text.size() + 1) * sizeof(WCHAR)));
    ASSERT_NE(block, nullptr);
    std::copy(text.begin(), text.end(), block);
    // The text may hold a NUL of its own. The block copies every unit and adds one more terminator
    // after them.
    block[text.size()] = 0;
    ASSERT_TRUE(SetClipboardData(CF_UNICODETEXT, block));
    CloseClipboard();
}

std::u16string ClipboardText() {
    std::u16string out = u"<none>";
    if (!OpenClipboard(nullptr)) return u"<busy>";
    // The data is read as a NUL-terminated string, so it ends at the first NUL, even one inside
    // the text.
    if (auto* text = static_cast<const WCHAR*>(GetClipboardData(CF_UNICODETEXT))) out = text;
    CloseClipboard();
    return out;
}

// Trace: the caret starts at the end, and two Shift+Lefts select "bc". Ctrl+C copies it and leaves
// the value as it was. End and Ctrl+V give "abcbc" with the caret at 5. Ctrl+A and Ctrl+X move
// everything to the clipboard and leave the box empty.
TEST_F(InputBoxTest, CutCopyAndPasteGoThroughTheClipboard) {
    ASSERT_TRUE(Open(R"(<input id="a" value="abc"/><input id="b" password="true" value="secret"/>)"));
    oxInputBox* a = Box(u"a");
    Tap(a, a->GetBoxRect().width - 2, 5);
    Key(VK_LEFT, VK_SHIFT);
    Key(VK_LEFT, VK_SHIFT);
    Key('C', VK_CONTROL);
    EXPECT_EQ(ClipboardText(), u"bc");
    EXPECT_EQ(Value(a), "abc") << "copying leaves the value";
    Key(VK_END);
    Key('V', VK_CONTROL);
    EXPECT_EQ(Value(a), "abcbc");
    EXPECT_EQ(a->GetCaretPos(), 5);
    Key('A', VK_CONTROL);
    Key('X', VK_CONTROL);
    EXPECT_EQ(Value(a), "<null>");
    EXPECT_EQ(ClipboardText(), u"abcbc");

    // Text from elsewhere comes in as one line: breaks and tabs become spaces, a lone surrogate
    // becomes the replacement character, other control characters go, and a NUL ends it.
    PutOnClipboard(std::u16string(u"x\r\ny\tz\x01\xD800!") + u'\0' + u"gone");
    Key('V', VK_CONTROL);
    EXPECT_EQ(Value(a), "x y z\\uFFFD!");

    // A password is not copied: the box beeps and the clipboard keeps what it had.
    oxInputBox* b = Box(u"b");
    // b is a password box. After the tap, Ctrl+A selects "secret" and Ctrl+C only beeps. The
    // clipboard still holds the earlier text, which ClipboardText reads up to its NUL.
    Tap(b, 2, 5);
    ASSERT_EQ(oxInputBox::GetFocusedInputBox(), b);
    platform::ResetBeepCount();
    Key('A', VK_CONTROL);
    Key('C', VK_CONTROL);
    EXPECT_EQ(platform::GetBeepCount(), 1);
    EXPECT_EQ(ClipboardText(), std::u16string(u"x\r\ny\tz\x01\xD800!"));
}

// The paste is 1 << 20 = 1,048,576 units of 'w'. A space goes at every eighth index, starting at
// 7, so the wrapped box has words to break at.
TEST_F(InputBoxTest, PastingAMegabyteKeepsTheMaximumLengthOrTheDevicesOwn) {
    ASSERT_TRUE(Open(R"(<input id="a" maxlength="100"/><input id="b" value="x" maxlength="100"/><input id="m"
        multiline="true" wordwrap="true"/><input id="c"/>)"));
    std::u16string big(1 << 20, u'w');
    for (size_t i = 7; i < big.size(); i += 8)
        big[i] = u' ';
    PutOnClipboard(big);
    // Into an empty box the paste is cut to the limit; into a box with text it is refused.
    oxInputBox* a = Box(u"a");
    Tap(a, 2, 5);
    Key('V', VK_CONTROL);
    // a is empty with maxlength 100, so it takes exactly the first 100 units, which is twelve full
    // eight-unit groups plus four w's. The caret ends after them.
    EXPECT_EQ(Value(a), Narrow(big.substr(0, 100)));
    EXPECT_EQ(a->GetCaretPos(), 100);
    oxInputBox* b = Box(u"b");
    Tap(b, 2, 5);
    // b already holds "x", so the whole paste is refused. The value stays "x" and a single
    // invalidInput is logged.
    ClearLog();
    Key('V', VK_CONTROL);
    EXPECT_EQ(Value(b), "x");
    EXPECT_EQ(Log(), "b:invalidInput:x");
    // Without a limit of its own a box takes what the device's edit control takes, and the wrapped
    // box lays it out line by line.
    oxInputBox* m = Box(u"m");
    Tap(m, 2, 5);
    Key('V', VK_CONTROL);
    const WCHAR* value = m->GetAttribute(kAtomValue);
    ASSERT_NE(value, nullptr);
    // m and c set no maxlength, so both are held to kDefaultMaxLength.
    const size_t most = size_t(oxInputBox::kDefaultMaxLength);
    EXPECT_EQ(std::u16string(value).size(), most);
    // m's style is only 100 pixels wide, so the pasted words fill many wrapped lines.
    EXPECT_GT(m->GetLineCount(), 30);
    EXPECT_EQ(m->GetCaretPos(), int(most));
    Key(VK_BACK);
    // One Backspace after the capped paste still removes exactly one unit.
    EXPECT_EQ(std::u16string(m->GetAttribute(kAtomValue)).size(), most - 1);
    // Ten million characters into a single-line box without a limit: cut the same way.
    PutOnClipboard(std::u16string(10'000'000, u'q'));
    oxInputBox* c = Box(u"c");
    Tap(c, 2, 5);
    Key('V', VK_CONTROL);
    EXPECT_EQ(std::u16string(c->GetAttribute(kAtomValue)).size(), most);
}

// m is 100 pixels wide. The run of thirty d's cannot fit on one line, so it must break inside the
// word, while the other breaks fall after a space or the hyphen.
TEST_F(InputBoxTest, WrappedLinesBreakAfterSpacesAndHyphensAndLongWordsBeforeTheFirstCharacterThatDoesNotFit) {
    ASSERT_TRUE(Open(R"(<input id="m" multiline="true" wordwrap="true"
        value="aaa bbb-ccc dddddddddddddddddddddddddddddd e"/>)"));
    oxInputBox* m = Box(u"m");
    ASSERT_NE(m, nullptr);
    const std::u16string value = m->GetAttribute(kAtomValue);
    HFONT font = m->GetFont();
    // Lines of a broken word are compared with the content width less the width of "M", not with
    // the full content width.
    const int available = m->GetContentRect().width - oxTextBox::MeasureText(u"M", 1, font).cx;
    ASSERT_GT(m->GetLineCount(), 3);
    int start = 0;
    // The line lengths are added up from offset 0, so each line's text is a slice of the value
    // taken in order. The last line ends the value and is not measured.
    for (int line = 0; line < m->GetLineCount(); ++line) {
        SCOPED_TRACE(line);
        const int length = m->GetLineLength(line);
        ASSERT_GT(length, 0);
        const std::u16string text = value.substr(size_t(start), size_t(length));
        start += length;
        if (line + 1 == m->GetLineCount()) break;
        const WCHAR last = text.back();
        // A line that ends with a space or a hyphen broke at a word boundary, so its width is not
        // checked.
        if (last == u' ' || last == u'-') continue;
        // A word too long for a line breaks one character before the first that does not fit.
        EXPECT_LT(oxTextBox::MeasureText(text.c_str(), length, font).cx, available) << Narrow(text);
        // The same line with the first character of the next one added must reach the available
        // width, which shows that this character did not fit.
        const std::u16string more = value.substr(size_t(start - length), size_t(length + 1));
        EXPECT_GE(oxTextBox::MeasureText(more.c_str(), length + 1, font).cx, available) << Narrow(more);
    }
    // Here start is the sum of all line lengths, so equality means the lines cover the value with
    // no gap and no overlap.
    EXPECT_EQ(start, int(value.size())) << "the lines cover the value without gaps";

    // Right at the end of a wrapped line goes to the start of the next at the same offset.
    Tap(m, 2, 5);
    const int first = m->GetLineLength(0);
    m->SetCaretPos(first - 1);
    Key(VK_RIGHT);
    EXPECT_EQ(m->GetCaretPos(), first);
    EXPECT_EQ(m->GetLineFromPos(-1), 0);
    Key(VK_RIGHT);
    EXPECT_EQ(m->GetCaretPos(), first);
    EXPECT_EQ(m->GetLineFromPos(-1), 1);
}

// Reads one pixel and keeps its low 24 bits, the RGB part. An empty read gives 0, the same value
// as black.
uint32_t ScreenAt(int x, int y) {
    std::vector<uint32_t> px = platform::headless::ReadScreen(RECT{x, y, x + 1, y + 1});
    return px.empty() ? 0 : px[0] & 0xFFFFFF;
}

// "abc" is measured on its own with the box's font. GetCaretPoint is relative to the content box,
// so it equals that width. The pixel eight rows down is checked through one blink period hidden
// and one shown. A third period passes before typing "d" shows the caret again straight away.
TEST_F(InputBoxTest, TheCaretBlinksWhereTheMeasuredTextEnds) {
    ASSERT_TRUE(Open(R"(<input id="a"/>)"));
    oxInputBox* a = Box(u"a");
    Tap(a, 2, 5);
    Type(u"abc");
    // Measured apart from the box: the caret stands after the advance of "abc".
    const int width = oxTextBox::MeasureText(u"abc", 3, a->GetFont()).cx;
    const POINT caret = On(a, a->GetContentRect().x + width, a->GetContentRect().y + 8);
    EXPECT_EQ(a->GetCaretPoint().x, width);
    EXPECT_EQ(ScreenAt(caret.x, caret.y), 0x000000u) << "shown after typing";
    // Two pixels to the right of the caret is background white, which shows the caret is narrower
    // than two pixels.
    EXPECT_EQ(ScreenAt(caret.x + 2, caret.y), 0xFFFFFFu) << "one pixel wide";
    platform::headless::AdvanceAndRun(GetCaretBlinkTime());
    EXPECT_FALSE(a->IsCaretVisible());
    EXPECT_EQ(ScreenAt(caret.x, caret.y), 0xFFFFFFu) << "hidden after one period";
    platform::headless::AdvanceAndRun(GetCaretBlinkTime());
    EXPECT_EQ(ScreenAt(caret.x, caret.y), 0x000000u) << "shown again";
    // Typing shows it at once, wherever the blink was.
    platform::headless::AdvanceAndRun(GetCaretBlinkTime());
    Type(u"d");
    EXPECT_TRUE(a->IsCaretVisible());
}

// Focus is removed first, so neither a selection nor a caret is drawn. a, a password holding "ab",
// and b, holding "**", must then give identical pixels. This shows each character is drawn as a
// star while the stored value stays "ab".
TEST_F(InputBoxTest, APasswordShowsAStarForEachCharacter) {
    ASSERT_TRUE(Open(R"(<input id="a" password="true" value="ab"/><input id="b" value="**"/>)"));
    scene->SetFocusedBox(nullptr);
    platform::headless::RunUntilIdle();
    oxInputBox* a = Box(u"a");
    oxInputBox* b = Box(u"b");
    const POINT pa = On(a, 0, 0), pb = On(b, 0, 0);
    const int w = a->GetBoxRect().width, h = a->GetBoxRect().height;
    const std::vector<uint32_t> stars = platform::headless::ReadScreen(RECT{pa.x, pa.y, pa.x + w, pa.y + h});
    const std::vector<uint32_t> text = platform::headless::ReadScreen(RECT{pb.x, pb.y, pb.x + w, pb.y + h});
    EXPECT_EQ(stars, text);
    // This fails if every pixel is white, so two empty boxes cannot pass the comparison.
    EXPECT_NE(std::count(stars.begin(), stars.end(), 0xFFFFFFu), int(stars.size())) << "something is drawn";
    EXPECT_EQ(Value(a), "ab");
}

// Three boxes hold "....". c's selection part has a green fill, d's has only an opacity, and a has
// no part. The point two rows into the content lies above the dots, so it shows the selection fill
// alone. The point near the right edge lies past the text, which shows the selection covers only
// the value.
TEST_F(InputBoxTest, TheSelectionIsFilledWithTheFillOfTheScenesSelectionPart) {
    // The value's dots sit on the baseline, so the top rows of the selection show its fill alone.
    ASSERT_TRUE(Open(R"(<r:library>
    <r:style target="c" fontFamily="DejaVu Sans" fontSize="13" textColor="#ff000000" height="20" width="200">
      <r:part name="selection" fill="#ff00c000"/>
    </r:style>
    <r:style target="d" fontFamily="DejaVu Sans" fontSize="13" textColor="#ff000000" height="20" width="200">
      <r:part name="selection" opacity="50"/>
    </r:style>
  </r:library>
  <input id="a" value="...."/><input id="c" value="...."/><input id="d" value="...."/>)"));
    const struct {
        const char16_t* id;
        uint32_t fill;
    } cases[] = {
        {u"c", 0x00C000u}, // the part's fill
        {u"a", 0xFFFF00u}, // no part: the default
        {u"d", 0xFFFF00u}, // a part without a fill colour: the default
    };
    for (const auto& c : cases) {
        oxInputBox* box = Box(c.id);
        ASSERT_NE(box, nullptr);
        scene->SetFocusedBox(box); // focus selects the whole value
        platform::headless::RunUntilIdle();
        const oxRect content = box->GetContentRect();
        const POINT p = On(box, content.x + 1, content.y + 2);
        EXPECT_EQ(ScreenAt(p.x, p.y), c.fill) << Narrow(c.id);
        const POINT past = On(box, content.x + content.width - 2, content.y + 2);
        EXPECT_EQ(ScreenAt(past.x, past.y), 0xFFFFFFu) << Narrow(c.id) << ": beyond the value";
    }
}

// SetValue puts a lone high surrogate at offset 1 and a lone low one at 3. Starting at 4, two
// Lefts cross \xDC00 and y, one unit each, to reach 2. Backspace then removes \xD800 alone. End
// and Backspace remove \xDC00 alone.
TEST_F(InputBoxTest, ALoneSurrogateInTheValueIsEditedAsOneUnit) {
    ASSERT_TRUE(Open(R"(<input id="a"/>)"));
    oxInputBox* a = Box(u"a");
    a->SetValue(u"x\xD800y\xDC00");
    Tap(a, a->GetBoxRect().width - 2, 5);
    EXPECT_EQ(a->GetCaretPos(), 4);
    Key(VK_LEFT);
    Key(VK_LEFT);
    EXPECT_EQ(a->GetCaretPos(), 2);
    Key(VK_BACK);
    EXPECT_EQ(Value(a), "xy\\uDC00");
    Key(VK_END);
    Key(VK_BACK);
    EXPECT_EQ(Value(a), "xy");
}

// paddingLeft moves the content box to x 30. On measures from the box's edge, so the tap is at 30
// plus the width of "abc", the boundary after "c", which gives caret 3.
TEST_F(InputBoxTest, ATapInAPaddedBoxPutsTheCaretUnderTheStylus) {
    ASSERT_TRUE(Open(R"(<r:library><r:style target="p" fontFamily="DejaVu Sans" fontSize="13" width="200" height="20"
        paddingLeft="30"/></r:library><input id="p" value="abcdef"/>)"));
    auto* p = dynamic_cast<oxInputBox*>(scene->GetBoxById(oxAtoms::Find(u"p"), false));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->GetContentRect().x, 30);
    // Just after the "c": the text starts where the content box does, inside the padding.
    const int x = p->GetContentRect().x + oxTextBox::MeasureText(u"abc", 3, p->GetFont()).cx;
    Tap(p, x, 5);
    EXPECT_EQ(p->GetCaretPos(), 3);
}

// A composition that is not yet final ("ni") is put into the value after "x" and stays selected,
// from 1 with length 2. The final composition "你" and CompositionEnd replace it. This leaves no
// selection and puts the caret after the single new unit, at 2.
TEST_F(InputBoxTest, TheInputMethodComposesIntoTheBox) {
    ASSERT_TRUE(Open(R"(<input id="a" value="x"/>)"));
    oxInputBox* a = Box(u"a");
    Tap(a, a->GetBoxRect().width - 2, 5);
    platform::input::CompositionStart();
    platform::input::Composition(u"ni", false);
    platform::headless::RunUntilIdle();
    EXPECT_EQ(Value(a), "xni");
    int32_t start = -1, length = 0;
    ASSERT_TRUE(a->HasSelection()) << "the composition stands selected";
    a->GetSelectionRange(&start, &length);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(length, 2);
    platform::input::Composition(u"\u4f60", true);
    platform::input::CompositionEnd();
    platform::headless::RunUntilIdle();
    EXPECT_EQ(Value(a), "x\\u4F60");
    EXPECT_FALSE(a->HasSelection());
    EXPECT_EQ(a->GetCaretPos(), 2);
}

// A tap on a must open the input method and the soft keyboard. It must also set an override on the
// menu bar's Back key, so the box gets that key instead of the default action.
TEST_F(InputBoxTest, FocusOpensTheInputPanelAndTakesTheBackKeyOnce) {
    ASSERT_TRUE(Open(R"(<input id="a" value="one"/><input id="b" value="two"/><input id="c" disabled="true"/>)"));
    oxInputBox* a = Box(u"a");
    oxInputBox* b = Box(u"b");
    auto* window = dynamic_cast<oxSceneFrame*>(scene->GetWindow());
    ASSERT_TRUE(window && window->GetFrame());
    HWND bar = SHFindMenuBar(window->GetFrame()->GetWindow());
    ASSERT_NE(bar, nullptr);
    SIPINFO sip{};
    sip.cbSize = sizeof sip;

    // A tap opens the input method (the soft keyboard) as focus by Tab does.
    Tap(a, 2, 5);
    EXPECT_TRUE(ImmGetOpenStatus(ImmGetContext(window->GetFrame()->GetWindow())));
    ASSERT_TRUE(SipGetInfo(&sip));
    EXPECT_TRUE(sip.fdwFlags & SIPF_ON);
    EXPECT_EQ(platform::shell::GetKeyOverride(bar, VK_TBACK), DWORD(SHMBOF_NODEFAULT | SHMBOF_NOTIFY));

    // Tab moves the focus once, to the next box, which selects all.
    Key(VK_TAB);
    // One Tab must move both the input box focus and the scene focus to b.
    EXPECT_EQ(oxInputBox::GetFocusedInputBox(), b);
    EXPECT_EQ(scene->GetFocusedBox(), b);
    ASSERT_TRUE(b->HasSelection());
    int32_t start = -1, length = 0;
    b->GetSelectionRange(&start, &length);
    // Focus by Tab selects all of b's "two", three units, and takes a's selection away.
    EXPECT_EQ(length, 3);
    EXPECT_FALSE(a->HasSelection());

    // A disabled box takes neither the focus nor the caret.
    oxInputBox* c = Box(u"c");
    // Tapping the disabled box c must not make it the focused input box, and the z typed
    // afterwards must not reach c's value.
    Tap(c, 2, 5);
    EXPECT_NE(oxInputBox::GetFocusedInputBox(), c);
    Type(u"z");
    EXPECT_EQ(Value(c), "<null>");

    // Away from every input box the input method closes and the Back key is the menu bar's again.
    scene->SetFocusedBox(nullptr);
    platform::headless::RunUntilIdle();
    EXPECT_EQ(oxInputBox::GetFocusedInputBox(), nullptr);
    EXPECT_FALSE(ImmGetOpenStatus(ImmGetContext(window->GetFrame()->GetWindow())));
    ASSERT_TRUE(SipGetInfo(&sip));
    EXPECT_FALSE(sip.fdwFlags & SIPF_ON);
    EXPECT_EQ(platform::shell::GetKeyOverride(bar, VK_TBACK), 0u);
}

// True only when SipGetInfo succeeds and the panel's on flag is set.
bool PanelUp() {
    SIPINFO sip{};
    sip.cbSize = sizeof sip;
    return SipGetInfo(&sip) && (sip.fdwFlags & SIPF_ON);
}

// Scenes are stacked by opening more than one. The suffix gives each stacked scene its own files,
// and reusing "_list" rewrites the same files. The checks follow whether the panel matches the
// focused box of the scene on top, first as scenes are covered and uncovered, then as the top one
// is closed.
TEST_F(InputBoxTest, TheInputPanelFollowsTheActiveScreensFocusedBox) {
    ASSERT_TRUE(Open(R"(<input id="a" value="one"/>)"));
    oxScene* typing = scene;
    Tap(Box(u"a"), 2, 5);
    ASSERT_TRUE(PanelUp());

    // A screen with nothing that takes text comes over it: the panel goes down.
    ASSERT_TRUE(Open(R"(<box id="b"/>)", "_list"));
    oxScene* list = scene;
    EXPECT_FALSE(PanelUp()) << "nothing on the new screen takes text";
    // Back on the screen whose box opened it, the panel comes up again for that box.
    list->Close(true);
    platform::headless::RunUntilIdle();
    EXPECT_TRUE(PanelUp());

    // The screen that opened it goes away, leaving one without an input box: the panel goes with it.
    ASSERT_TRUE(Open(R"(<box id="b"/>)", "_list"));
    list = scene;
    ASSERT_TRUE(Open(R"(<input id="a"/>)", "_conversation"));
    Tap(Box(u"a"), 2, 5);
    ASSERT_TRUE(PanelUp());
    // Closing the conversation uncovers the list, which has no input box, so the panel must stay
    // down. The remaining scenes are then closed in turn.
    scene->Close(true);
    platform::headless::RunUntilIdle();
    EXPECT_FALSE(PanelUp()) << "leaving the conversation left the keyboard over the list";
    list->Close(true);
    typing->Close(true);
    platform::headless::RunUntilIdle();
}

#ifdef TANDU_HAVE_SDL
// SDL_PushEvent returns 1 when the event is queued. On failure the assertion prints SDL's error
// text.
void Push(SDL_Event e) {
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// snprintf keeps the copy inside the event's fixed text buffer and always ends it with a NUL. The
// strings pushed here fit.
void PushText(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
    Push(e);
}

// Only the text is set. The editing start and length stay zero.
void PushEditing(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    std::snprintf(e.edit.text, sizeof e.edit.text, "%s", utf8);
    Push(e);
}

// Only the key symbol and state are set, and the modifier field stays zero. Ctrl is pushed below
// as its own key events around each letter.
void PushKey(SDL_Keycode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    Push(e);
}

void PushButton(int x, int y, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x, e.button.y = y;
    Push(e);
}

// The SDL window under the dummy video driver: a tap, typed text, a key that also types its
// letter, composition and the clipboard all come through SDL's own event queue.
TEST_F(InputBoxTest, TypingIntoAnSdlWindowGoesThroughItsTextEvents) {
    // The driver must be chosen before SDL starts. The test is skipped, not failed, when SDL
    // cannot start.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (!platform::sdl::Start()) GTEST_SKIP() << "no SDL video driver";
    ASSERT_TRUE(Open(R"(<input id="a"/>)"));
    oxInputBox* a = Box(u"a");
    const POINT at = On(a, 2, 5);
    // A button press and release at the same point make a single tap.
    PushButton(at.x, at.y, true);
    PushButton(at.x, at.y, false);
    platform::headless::RunUntilIdle();
    EXPECT_EQ(oxInputBox::GetFocusedInputBox(), a);

    // A key that types a letter gives its key events and the text event its character, once.
    PushKey(SDLK_h, true);
    PushText("h");
    PushKey(SDLK_h, false);
    PushText("\xC3\xA9llo \xF0\x9F\x98\x80"); // "éllo 😀"
    platform::headless::RunUntilIdle();
    EXPECT_EQ(Value(a), "h\\u00E9llo \\uD83D\\uDE00");
    // Backspace removes the emoji's surrogate pair as a whole, leaving the trailing space.
    PushKey(SDLK_BACKSPACE, true);
    PushKey(SDLK_BACKSPACE, false);
    platform::headless::RunUntilIdle();
    EXPECT_EQ(Value(a), "h\\u00E9llo ");

    // An input method's editing shows selected in the box until its text is committed.
    PushEditing("ni");
    platform::headless::RunUntilIdle();
    EXPECT_EQ(Value(a), "h\\u00E9llo ni");
    EXPECT_TRUE(a->HasSelection());
    PushText("\xE4\xBD\xA0"); // 你
    platform::headless::RunUntilIdle();
    EXPECT_EQ(Value(a), "h\\u00E9llo \\u4F60");
    EXPECT_FALSE(a->HasSelection());

    // Ctrl+A, Ctrl+C: the desktop's clipboard has the text.
    for (SDL_Keycode k : {SDLK_a, SDLK_c}) {
        PushKey(SDLK_LCTRL, true);
        PushKey(k, true);
        PushKey(k, false);
        PushKey(SDLK_LCTRL, false);
    }
    platform::headless::RunUntilIdle();
    // SDL hands back a UTF-8 copy that the caller owns, freed below with SDL_free. The expected
    // bytes are "héllo 你".
    char* copied = SDL_GetClipboardText();
    EXPECT_STREQ(copied, "h\xC3\xA9llo \xE4\xBD\xA0");
    SDL_free(copied);
}
#endif

} // namespace
