// An HTML box in a scene opened by the application: the scene's layout places the control's window
// over the box, which shows its page there.
#include <fstream>

#include "platform/win/gdi.h"
#include "platform/win/html_control.h"
#include "runtime/ref_ptr.h"
#include "toolkit/scene/runtime.h"
#include "toolkit/scene/scene.h"
#include "toolkit/script/shell.h"
#include "toolkit/script/tests/windowed_app_test.h"
#include "toolkit/scripthost/script_context.h"
#include "toolkit/widgets/frame_box.h"

namespace {

// Tests that an HTML box declared in a scene file gets a visible control window of its declared
// size showing its page, and that a scene script can navigate that box and stop it. Each test
// writes its files into the resources folder under names from Own, opens the scene through the
// shell's runtime, and drains the headless message loop so layout and loading settle. It then
// finds the box by id and checks the control's window rectangle and screen pixels. The fixture
// adds nothing to WindowedAppTest.
class DHTMLBoxTest : public WindowedAppTest {};

TEST_F(DHTMLBoxTest, ASceneShowsThePageWhereItsBoxStands) {
    const std::string name = Own("dhtml_box_test.box");
    // The page markup is given inline through the value attribute, so its tags are written as
    // entities.
    std::ofstream(resources / name)
        << R"(<window xmlns="http://www.kestrum.com/weftly/box.xsd" )"
        << R"(xmlns:s="http://www.kestrum.com/weftly/style.xsd" id="root">)"
        << R"(<box s:height="30"/>)"
        << R"(<dhtml id="page" s:width="200" s:height="120" value="&lt;body style='margin:0'&gt;)"
        << R"(&lt;div style='background:#00c000;height:50px'&gt;&lt;/div&gt;&lt;/body&gt;"/>)"
        << "</window>";
    oxRuntime* runtime = app->GetShell()->GetRuntime();
    oxScene* scene = runtime->OpenSceneSimple(Wide(name).c_str(), nullptr, nullptr, nullptr, nullptr, false);
    ASSERT_NE(scene, nullptr);
    // Opening the scene may leave layout and painting pending; draining messages first lets the
    // control exist and draw before it is queried.
    platform::headless::RunUntilIdle();
    auto* box = dynamic_cast<oxDHTMLBox*>(scene->FindBoxById(oxAtoms::Intern(u"page")));
    ASSERT_NE(box, nullptr);
    HWND control = box->GetWindow();
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(IsWindowVisible(control));
    RECT r{};
    GetWindowRect(control, &r);
    // The window's size must match the box's s:width and s:height exactly, 200 by 120.
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 120);
    // The page's green block at the window's top, white below it.
    HDC screen = GetDC(nullptr);
    // Pixels are read from the screen, so the control must be on top and unobscured; y 5 falls
    // inside the 50-pixel block and y 80 below it.
    EXPECT_EQ(GetPixel(screen, r.left + 5, r.top + 5), RGB(0, 0xC0, 0));
    EXPECT_EQ(GetPixel(screen, r.left + 5, r.top + 80), RGB(255, 255, 255));
    ReleaseDC(nullptr, screen);
}

// A scene script points the box at a page of the resources folder, reads the address back, and
// stops a page that is still arriving, which then shows nothing.
TEST_F(DHTMLBoxTest, AScriptNavigatesTheBoxAndStopsAPageOnItsWay) {
    const std::string page = Own("dhtml_box_test_page.html");
    std::ofstream(resources / page)
        << "<body style='margin:0'><div style='background:#00c000;height:50px'></div></body>";
    const std::string script = Own("dhtml_box_test.js");
    std::ofstream(resources / script) << "var page;\n";
    const std::string name = Own("dhtml_box_test.box");
    std::ofstream(resources / name) << R"(<window xmlns="http://www.kestrum.com/weftly/box.xsd" )"
                                    << R"(xmlns:s="http://www.kestrum.com/weftly/style.xsd" id="root">)"
                                    << R"(<dhtml id="page" s:width="200" s:height="120"/>)"
                                    << R"(<script language="javascript" src=")" << script << R"("/></window>)";
    oxRuntime* runtime = app->GetShell()->GetRuntime();
    oxScene* scene = runtime->OpenSceneSimple(Wide(name).c_str(), nullptr, nullptr, nullptr, nullptr, false);
    ASSERT_NE(scene, nullptr);
    platform::headless::RunUntilIdle();
    auto* box = dynamic_cast<oxDHTMLBox*>(scene->FindBoxById(oxAtoms::Intern(u"page")));
    ASSERT_TRUE(box && box->GetWindow());
    oxScriptContext* raw = nullptr;
    // A return of 0 means the context was found; it is kept in a RefPtr for the rest of the test.
    ASSERT_EQ(runtime->GetScriptContext(kAtomJavascript, scene, false, &raw), 0);
    NUBO::RefPtr<oxScriptContext> context(raw);
    // A failed evaluation yields "!", so an error shows up as a mismatched string instead of
    // stopping the test.
    auto eval = [&](const std::u16string& code) {
        NUBO::XVariant value;
        if (FAILED(context->Evaluate(NUBO::TWString(code.c_str()), u"", &value))) return std::u16string(u"!");
        return std::u16string(value.ToString().GetString());
    };
    const std::u16string uri = u"box://" + Wide(page);
    // The script reaches the box through the scene's context name and stores it in the global page
    // declared by the script file, so later evaluations can reuse it; the value of the final href
    // expression is the result.
    EXPECT_EQ(eval(u"var sc = " + std::u16string(scene->GetContextName().GetString()) +
                   u".scene; page = sc.getBoxById('page'); page.href = '" + uri + u"'; page.href"),
              uri);
    // Lets the new page load and paint before its pixel is sampled.
    platform::headless::RunUntilIdle();
    RECT r{};
    GetWindowRect(box->GetWindow(), &r);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetPixel(screen, r.left + 5, r.top + 5), RGB(0, 0xC0, 0)) << "the page is shown";

    // A page on its way: stopped, its end shows a blank page; else the page.
    for (bool stop : {true, false}) {
        SendMessageW(box->GetWindow(), DTM_CLEAR, 0, 0);
        SendMessageW(box->GetWindow(), DTM_ADDTEXTW, 0,
                     reinterpret_cast<LPARAM>(u"<body style='margin:0'><div style='background:#c00000;height:50px'>"));
        if (stop) {
            EXPECT_EQ(eval(u"page.stopNavigate(); 'ok'"), u"ok");
        }
        SendMessageW(box->GetWindow(), DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(u"</div></body>"));
        SendMessageW(box->GetWindow(), DTM_ENDOFSOURCE, 0, 0);
        platform::headless::RunUntilIdle();
        // r was taken before the loop, so this assumes the window has not moved since.
        EXPECT_EQ(GetPixel(screen, r.left + 5, r.top + 5), stop ? RGB(255, 255, 255) : RGB(0xC0, 0, 0)) << stop;
    }
    ReleaseDC(nullptr, screen);
}

} // namespace
