// Lays arbitrary text out as a page of the HTML box and paints it into a small picture: the first
// byte picks the layout width and which part of the page the picture shows, the rest is the page.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win/gdi.h"
#include "platform/win/html_view.h"

namespace {

constexpr int kW = 48, kH = 32;

HDC Canvas() {
    static HDC dc = [] {
        HDC made = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        SelectObject(made, platform::CreateHtmlCanvas(made, kW, kH, &bits));
        return made;
    }();
    return dc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    static const int kWidths[] = {1, 64, 320};
    static const POINT kOrigins[] = {{0, 0}, {0, 300}, {-40, -40}, {1 << 30, 1 << 30}};
    platform::HtmlView view;
    view.SetFitImages(data[0] & 0x80);
    view.Load(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    view.Layout(kWidths[data[0] % 3]);
    const POINT& at = kOrigins[(data[0] / 3) % 4];
    view.Draw(Canvas(), at.x, at.y, RECT{0, 0, kW, kH});
    return 0;
}
