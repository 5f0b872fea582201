// The program in its SDL window, reading a long conversation: a drag, the wheel and the arrow keys
// scroll it; a message arriving while it shows its end comes into view, one arriving while older
// messages are read leaves them where they are; a tapped link opens its address through the shell.
#include "app/tests/windowed_program.h"

#ifdef TANDU_HAVE_SDL
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace windowed;

// Bram Oster's conversation holds the demo's message with a link (its third); the test adds more.
constexpr int kContact = 2;
constexpr int kFirstMessages = 3, kAdded = 20;
constexpr const char* kLink = "https://example.org/garden";
// What the conversation's script scrolls by: a wheel notch, an arrow key.
constexpr int kWheelStep = 48, kKeyStep = 40;

oxBox* Rows() {
    return BoxIn(u"contacts", u"rows");
}

oxBox* Scroller() {
    return BoxIn(u"conversation", u"scroller");
}

int Bubbles() {
    oxBox* messages = BoxIn(u"conversation", u"messages");
    return messages ? messages->GetChildCount() : -1;
}

oxBox* Line(int index) {
    return BoxIn(u"conversation", u"messages")->GetChildAt(index, false);
}

int Offset() {
    return Scroller()->GetScrollY();
}

// Whether the scroller shows the box whole.
bool InView(oxBox* box) {
    const RECT r = ScreenRect(box), view = ScreenRect(Scroller());
    return r.top >= view.top && r.bottom <= view.bottom;
}

bool LastInView() {
    return Bubbles() > 0 && InView(Line(Bubbles() - 1));
}

// The link box in a line's bubble.
oxBox* LinkIn(oxBox* line) {
    for (int i = 0; i < line->GetChildCount(); ++i)
        if (oxBox* words = line->GetChildAt(i, false)->GetFirstChild(false))
            for (int k = 0; k < words->GetChildCount(); ++k)
                if (!Attribute(words->GetChildAt(k, false), u"href").empty()) return words->GetChildAt(k, false);
    return nullptr;
}

// A finger pressed at `from`, moved `dy` down in steps, and lifted.
void Drag(POINT from, int dy) {
    Motion(from.x, from.y, false);
    Button(from.x, from.y, true);
    for (int i = 1; i <= 4; ++i)
        Motion(from.x, from.y + dy * i / 4, true);
    Button(from.x, from.y + dy, false);
}

// The wheel turned `notches` away from the user with the pointer at `at`.
void Wheel(POINT at, int notches) {
    Motion(at.x, at.y, false);
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    Push(e);
}

POINT MiddleOf(oxBox* box) {
    const RECT r = ScreenRect(box);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// A shell opener of the test's own: it writes what it was asked to open into a file.
class RecordingOpener {
public:
    RecordingOpener() {
        if (!mkdtemp(folder_)) return;
        const std::string script = std::string(folder_) + "/open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << folder_ << "/opened.part'\nmv '"
                              << folder_ << "/opened.part' '" << folder_ << "/opened'\n";
        chmod(script.c_str(), 0700);
        setenv("TANDU_SHELL_OPEN", script.c_str(), 1);
    }
    ~RecordingOpener() {
        unsetenv("TANDU_SHELL_OPEN");
        if (folder_[0] && std::string(folder_).find("XXXXXX") == std::string::npos) std::filesystem::remove_all(folder_);
    }
    std::string Opened() const {
        std::stringstream text;
        text << std::ifstream(std::string(folder_) + "/opened").rdbuf();
        return text.str();
    }

private:
    char folder_[32] = "/tmp/tandu-open-XXXXXX";
};

RecordingOpener* opener = nullptr;
int offset = 0, bubbles = 0;

using WindowedConversationTest = WindowedProgramTest;

TEST_F(WindowedConversationTest, ALongConversationScrollsAndItsLinkOpensThroughTheShell) {
    RecordingOpener recording;
    opener = &recording;
    for (int i = 1; i <= kAdded; ++i)
        demo.Command("say " + std::to_string(kContact) + " " + test::TestService::Hex("Line " + std::to_string(i)));
    Walk({
        {"the sign-in screen", [] { return BoxIn(u"main", u"login") != nullptr; },
         [] {
             BoxIn(u"main", u"login")->SetAttribute(oxAtoms::Intern(u"value"), u"ann", true, false);
             BoxIn(u"main", u"password")->SetAttribute(oxAtoms::Intern(u"value"), u"weft", true, false);
             TapSoftKey(1);
         }},
        {"signed in", [] { return Rows() && Rows()->GetChildCount() >= kContact; },
         [] { TapRect(ScreenRect(Rows()->GetChildAt(kContact - 1, false))); }},
        {"the conversation opens at its end",
         [] { return Bubbles() == kFirstMessages + kAdded && Value(u"conversation", u"status") != u""; },
         [] {
             EXPECT_TRUE(LastInView()) << "the newest message shows";
             EXPECT_FALSE(InView(Line(0))) << "the conversation is longer than the screen";
             offset = Offset();
             EXPECT_GT(offset, 0);
             // A finger drags the bubbles down: the conversation goes back by the drag's length.
             Drag(MiddleOf(Scroller()), 120);
         }},
        {"dragged", [] { return Offset() != offset; },
         [] {
             EXPECT_EQ(Offset(), offset - 120);
             offset = Offset();
             Wheel(MiddleOf(Scroller()), 2);
         }},
        {"the wheel turned away", [] { return Offset() != offset; },
         [] {
             EXPECT_EQ(Offset(), offset - 2 * kWheelStep);
             offset = Offset();
             Wheel(MiddleOf(Scroller()), -1);
         }},
        {"the wheel turned back", [] { return Offset() != offset; },
         [] {
             EXPECT_EQ(Offset(), offset + kWheelStep);
             offset = Offset();
             Key(SDLK_UP);
             Key(SDLK_UP);
         }},
        {"two arrow keys up", [] { return Offset() == offset - 2 * kKeyStep; },
         [] {
             offset = Offset();
             Key(SDLK_DOWN);
         }},
        {"an arrow key down", [] { return Offset() == offset + kKeyStep; },
         [] {
             // Older messages are read: one arriving now leaves them where they are.
             bubbles = Bubbles();
             offset = Offset();
             Demo()->Command("say " + std::to_string(kContact) + " " + test::TestService::Hex("Not now"));
         }},
        {"a message arrived while reading older ones", [] { return Bubbles() == bubbles + 1; },
         [] {
             EXPECT_EQ(Offset(), offset);
             EXPECT_FALSE(LastInView());
             // The top, where the link is: the wheel turned far stops at the start.
             Wheel(MiddleOf(Scroller()), 100);
         }},
        {"at the start", [] { return Offset() == 0 && InView(Line(kFirstMessages - 1)); },
         [] {
             oxBox* link = LinkIn(Line(kFirstMessages - 1));
             ASSERT_NE(link, nullptr);
             EXPECT_EQ(Attribute(link, u"href"), std::u16string(kLink, kLink + std::strlen(kLink)));
             TapRect(ScreenRect(link));
         }},
        {"the link opened", [] { return !opener->Opened().empty(); },
         [] {
             EXPECT_EQ(opener->Opened(), std::string(kLink) + "\n") << "opened once, by its address";
             EXPECT_EQ(Offset(), 0) << "a tap does not scroll";
             // Back to the end, where a new message comes into view.
             Wheel(MiddleOf(Scroller()), -100);
         }},
        {"at the end again", [] { return Offset() > 0 && LastInView(); },
         [] {
             bubbles = Bubbles();
             Demo()->Command("say " + std::to_string(kContact) + " " + test::TestService::Hex("Now?"));
         }},
        {"a message arrived at the end", [] { return Bubbles() == bubbles + 1 && LastInView(); },
         [] {
             EXPECT_EQ(opener->Opened(), std::string(kLink) + "\n") << "nothing else was opened";
             Key(SDLK_ESCAPE);
         }},
        {"back on the list", [] { return SceneNamed(u"conversation") == nullptr; }, [] { TapSoftKey(1); }},
        {"signed out", [] { return SceneNamed(u"contacts") == nullptr; }, [] { TapSoftKey(2); }},
    });
    opener = nullptr;
}

} // namespace
#endif
