// Text boxes of a scene opened by the application, read off the screen: what their styles put under
// the text (the highlight of the style's highlight string and the access key's bar) in plain and
// rich text.
#include <fstream>
#include <string>

#include "platform/backend/headless.h"
#include "toolkit/core/box.h"
#include "toolkit/scene/runtime.h"
#include "toolkit/scene/scene.h"
#include "toolkit/script/box.h"
#include "toolkit/script/shell.h"
#include "toolkit/script/tests/windowed_app_test.h"

namespace {

// Each text box is 20 pixels high and as wide as the screen, on white.
const char* kScene = R"M(<vbox xmlns="http://www.kestrum.com/weftly/box.xsd"
      xmlns:r="http://www.kestrum.com/weftly/resource.xsd"
      xmlns:s="http://www.kestrum.com/weftly/style.xsd" id="root" s:fill="#ffffff">
  <r:library>
    <r:linearGradientBrush id="ramp">
      <r:gradientStops>
        <r:gradientStop color="#ff0000" offset="0"/>
        <r:gradientStop color="#0000ff" offset="100"/>
      </r:gradientStops>
    </r:linearGradientBrush>
  </r:library>
  <simpleText s:fontFamily="DejaVu Sans" s:fontSize="13" s:textColor="#202080" s:height="20"
      id="plainRamp" plaintext="true" value="Light and light" s:textHighlight="url(#ramp)"
      s:textHighlightString="light"/>
  <simpleText s:fontFamily="DejaVu Sans" s:fontSize="13" s:textColor="#202080" s:height="20"
      id="richRamp" value="&lt;b&gt;Light&lt;/b&gt; and light" s:textHighlight="url(#ramp)"
      s:textHighlightString="light"/>
  <simpleText s:fontFamily="DejaVu Sans" s:fontSize="13" s:textColor="#202080" s:height="20"
      id="richGreen" value="&lt;i&gt;Light&lt;/i&gt; and light" s:textHighlight="#00ff00"
      s:textHighlightString="LIGHT"/>
  <simpleText s:fontFamily="DejaVu Sans" s:fontSize="13" s:textColor="#202080" s:height="20"
      id="richKeyed" value="&lt;b&gt;Open&lt;/b&gt; it" accelChar="p"/>
  <simpleText s:fontFamily="DejaVu Sans" s:fontSize="13" s:textColor="#202080" s:height="20"
      id="richUnkeyed" value="&lt;b&gt;Open&lt;/b&gt; it"/>
</vbox>
)M";

class TextBoxScreenTest : public WindowedAppTest {
protected:
    // The pixels of the box's row on the screen that `match` accepts.
    template <typename Match> int Count(oxScene* scene, const char16_t* id, Match match) {
        oxBox* box = scene->FindBoxById(oxAtoms::Intern(id));
        EXPECT_NE(box, nullptr) << "no box " << std::string(id, id + std::char_traits<char16_t>::length(id));
        if (!box) return -1;
        const oxPoint at = GetBoxScreenPosition(box);
        const oxPoint size = box->GetPacked(1);
        int n = 0;
        for (uint32_t px : platform::headless::ReadScreen(RECT{at.x, at.y, at.x + size.x, at.y + size.y}))
            n += match(px & 0xFFFFFF);
        return n;
    }
};

// Red and blue mixed with little green: only the ramp gives these.
bool IsRamp(uint32_t rgb) {
    const uint32_t r = rgb >> 16, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return r > 0x30 && b > 0x30 && g < 0x10;
}

TEST_F(TextBoxScreenTest, HighlightsAndAccessKeysGoUnderPlainAndRichText) {
    const std::string name = Own("text_box_screen_test.box");
    std::ofstream(resources / name) << kScene;
    oxScene* scene =
        app->GetShell()->GetRuntime()->OpenSceneSimple(Wide(name).c_str(), nullptr, nullptr, nullptr, nullptr, false);
    ASSERT_NE(scene, nullptr);
    platform::headless::RunUntilIdle();
    // A gradient highlight paints under both occurrences, in plain and in rich text.
    for (const char16_t* id : {u"plainRamp", u"richRamp"}) {
        const int ramp = Count(scene, id, IsRamp);
        EXPECT_GT(ramp, 2 * 40) << std::string(id, id + std::char_traits<char16_t>::length(id));
    }
    EXPECT_GT(Count(scene, u"richGreen", [](uint32_t rgb) { return rgb == 0x00FF00; }), 2 * 40);
    // The access key's bar is drawn in the text colour under the "p".
    auto ink = [](uint32_t rgb) { return rgb == 0x202080; };
    EXPECT_GT(Count(scene, u"richKeyed", ink), Count(scene, u"richUnkeyed", ink));
}

} // namespace
