// The program in its SDL window, used with the stylus only: the name, the password and the answer to
// the service's question are typed by tapping the on-screen keyboard's keys, which leaves them and
// what the sign-in says in view, a message is typed and sent with its ↵ key, and the Back
// key leaves the conversation while its message box has the focus. Signed out, the keyboard stays
// down until an input box is tapped.
#include "app/tests/windowed_program.h"

#ifdef TANDU_HAVE_SDL
namespace {

using namespace windowed;

oxBox* Rows() {
    return BoxIn(u"contacts", u"rows");
}

int Bubbles() {
    oxBox* messages = BoxIn(u"conversation", u"messages");
    return messages ? messages->GetChildCount() : -1;
}

bool FocusedOn(const WCHAR* sceneName, const WCHAR* id) {
    oxBox* box = BoxIn(sceneName, id);
    return box && Focused(sceneName) == box && oxInputBox::GetFocusedInputBox() == box;
}

// With the keyboard up, these boxes of the sign-in screen show whole above it.
void KeepsInView(std::initializer_list<const WCHAR*> ids) {
    for (const WCHAR* id : ids) {
        const RECT r = ScreenRect(BoxIn(u"main", id)), area = VisibleArea();
        EXPECT_TRUE(Shows(BoxIn(u"main", id)))
            << std::string(id, id + std::char_traits<char16_t>::length(id)) << " at " << r.top << ".." << r.bottom
            << " of " << area.top << ".." << area.bottom;
    }
}

// Whether the box or one of its ancestors is hidden or collapsed.
bool Hidden(oxBox* box) {
    for (oxBox* b = box; b; b = b->GetParent())
        if (b->IsEffectivelyHidden() || b->IsCollapsed()) return true;
    return false;
}

int bubblesBefore = 0;

using WindowedSignInTest = WindowedProgramTest;

TEST_F(WindowedSignInTest, TheOnScreenKeyboardSignsInAndBackLeavesAFocusedMessageBox) {
    Walk({
        {"the sign-in screen", [] { return BoxIn(u"main", u"login") != nullptr; },
         [] {
             EXPECT_FALSE(PanelUp()) << "nothing was tapped yet";
             TapBox(u"main", u"login");
         }},
        {"the keyboard is up for the name", [] { return PanelUp() && FocusedOn(u"main", u"login"); },
         [] { TapPanelKeys("ben"); }},
        {"the name is typed", [] { return Value(u"main", u"login") == u"ben"; },
         [] {
             KeyWith(SDLK_LCTRL, SDLK_a); // select it all
         }},
        {"the name is selected",
         [] {
             auto* login = dynamic_cast<oxInputBox*>(BoxIn(u"main", u"login"));
             return login && login->HasSelection();
         },
         [] {
             EXPECT_TRUE(ShowsColour(BoxIn(u"main", u"login"), 0xB8D4F5)) << "the theme's selection fill";
             EXPECT_FALSE(ShowsColour(BoxIn(u"main", u"login"), 0xFFFF00)) << "not the default yellow";
             TapBox(u"main", u"password");
         }},
        {"the password box has the focus", [] { return FocusedOn(u"main", u"password"); },
         [] {
             // A mistyped letter, taken back by the keyboard's ←.
             TapPanelKeys("warx\bp");
         }},
        {"the password is typed", [] { return Value(u"main", u"password") == u"warp"; }, [] { TapSoftKey(1); }},
        {"the service's question", [] { return Value(u"main", u"message") == u"One more question."; },
         [] { TapBox(u"main", u"answer"); }},
        {"the keyboard is up for the answer", [] { return PanelUp() && FocusedOn(u"main", u"answer"); },
         [] {
             KeepsInView({u"question", u"answer", u"signIn", u"message", u"hint"});
             TapPanelKeys("tiger");
         }},
        {"a guess is typed", [] { return Value(u"main", u"answer") == u"tiger"; }, [] { TapSoftKey(1); }},
        {"a wrong answer", [] { return Value(u"main", u"message") == u"That answer is wrong."; },
         [] {
             KeepsInView({u"answer", u"signIn", u"message", u"hint"});
             TapPanelKeys("\b\b\b\b\btabby");
         }},
        {"the answer is typed", [] { return Value(u"main", u"answer") == u"tabby"; }, [] { TapSoftKey(1); }},
        {"signed in", [] { return Rows() && Rows()->GetChildCount() > 1; },
         [] {
             EXPECT_FALSE(PanelUp()) << "the list has nothing to type into";
             TapRect(ScreenRect(Rows()->GetChildAt(1, false)));
         }},
        {"the conversation", [] { return Bubbles() > 0 && Value(u"conversation", u"status") != u""; },
         [] { TapBox(u"conversation", u"draft"); }},
        {"the keyboard is up for the message", [] { return PanelUp() && FocusedOn(u"conversation", u"draft"); },
         [] {
             bubblesBefore = Bubbles();
             TapPanelKeys("see you\r");
         }},
        {"sent and answered", [] { return Bubbles() == bubblesBefore + 2 && Value(u"conversation", u"draft") == u""; },
         [] {
             EXPECT_EQ(test::TestService::Unhex(Demo()->Command("sent")), "see you") << "↵ sent what was typed";
             EXPECT_TRUE(FocusedOn(u"conversation", u"draft")) << "Back is pressed in the message box";
             Key(SDLK_ESCAPE);
         }},
        {"back on the list", [] { return SceneNamed(u"conversation") == nullptr; }, [] { TapSoftKey(1); }}, // sign out
        {"signed out", [] { return SceneNamed(u"contacts") == nullptr; },
         [] {
             EXPECT_EQ(Value(u"main", u"message"), u"Signed out.");
             EXPECT_EQ(Attribute(BoxIn(u"main", u"answerEdge"), u"collapsed"), u"true") << "the question went";
             EXPECT_FALSE(PanelUp()) << "the keyboard opens only for a tapped box";
             EXPECT_FALSE(Hidden(Focused(u"main"))) << "no focus on a hidden box";
             TapBox(u"main", u"login");
         }},
        {"the keyboard is up for the tapped name", [] { return PanelUp() && FocusedOn(u"main", u"login"); },
         [] { TapSoftKey(2); }}, // quit
    });
}

} // namespace
#endif
