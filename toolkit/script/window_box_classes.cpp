// The script classes of window, popup and image boxes: WindowBox for a box that owns a top-level
// window, PopupBox and ImageBox. Members work on the native box's own operations; once the box is gone, properties
// fail with 1 and methods do nothing.
#include <iterator>

#include "runtime/ref_ptr.h"
#include "runtime/stream_adapter.h"
#include "toolkit/base/atoms.h"
#include "toolkit/core/box_flags.h"
#include "toolkit/library/bitmap_element.h"
#include "toolkit/script/box.h"
#include "toolkit/script/menu_classes.h"
#include "toolkit/script/script_class.h"
#include "toolkit/scripthost/script_object_cache.h"
#include "toolkit/style/attribute_value.h"
#include "toolkit/style/style_tables.h"
#include "toolkit/style/style_value.h"
#include "toolkit/widgets/image_box.h"
#include "toolkit/widgets/popup_box.h"
#include "toolkit/widgets/top_level_frame.h"
#include "toolkit/widgets/window_box.h"

using NUBO::TWString;
using NUBO::XArgList;
using NUBO::XClassDescriptor;
using NUBO::XObject;
using NUBO::XVariant;

namespace {

// Every WindowBox member starts here. The result is null when the wrapper has no box or its box is
// not an oxWindowBox, and each member treats null as a box that is gone.
oxWindowBox* WindowOf(Box* self) {
    return dynamic_cast<oxWindowBox*>(self->GetBox());
}

// The same lookup for popup boxes: the result is null unless the wrapped box is an oxPopupBox.
oxPopupBox* PopupOf(Box* self) {
    return dynamic_cast<oxPopupBox*>(self->GetBox());
}

// Views a raw VARIANT argument as an XVariant so setters can use its ToString, ToBool and ToInt32
// conversions.
const XVariant& AsVariant(const VARIANT& value) {
    return static_cast<const XVariant&>(value);
}

// -- WindowBox methods -----------------------------------------------------------------------------

int32_t BringToFront(Box* self, XArgList*, XVariant*) {
    // A method on a gone box does nothing and still returns 0. The properties, by contrast, return
    // XR_FAIL.
    if (oxWindowBox* window = WindowOf(self)) window->BringToFront();
    return 0;
}

// One body serves the three window commands that take no arguments. The member pointer in the
// member table picks Minimize, Maximize or Restore at compile time.
template <void (oxWindowBox::*Command)()> int32_t WindowCommand(Box* self, XArgList*, XVariant*) {
    if (oxWindowBox* window = WindowOf(self)) (window->*Command)();
    return 0;
}

// No edge of this platform's screen has a bar that hides itself.
int32_t AutoHide(Box*, XArgList* args, XVariant* out) {
    (void)SideFromAtom(script_class::ArgText(args, 0).GetString());
    *out = false;
    return 0;
}

int32_t FitOnScreen(Box* self, XArgList*, XVariant* out) {
    // The result is false both when the box is gone and when the window's own FitOnScreen answers
    // false.
    oxWindowBox* window = WindowOf(self);
    *out = window && window->FitOnScreen();
    return 0;
}

int32_t RefreshMenu(Box* self, XArgList*, XVariant* out) {
    // This also needs a window frame: a window box without a frame answers false and RefreshMenu
    // is never called.
    oxWindowBox* window = WindowOf(self);
    *out = window && window->GetWindowFrame() && window->RefreshMenu();
    return 0;
}

// -- WindowBox properties --------------------------------------------------------------------------

int32_t GetTitle(Box* self, XVariant* out) {
    // A missing title reads as the empty string, so scripts always get a string here.
    oxWindowBox* window = WindowOf(self);
    if (!window) return NUBO::XR_FAIL;
    *out = TWString(window->GetTitle() ? window->GetTitle() : u"");
    return 0;
}
int32_t SetTitle(Box* self, const VARIANT& value) {
    oxWindowBox* window = WindowOf(self);
    if (!window) return NUBO::XR_FAIL;
    // The title is set through the kAtomTitle attribute rather than a setter. The value is turned
    // into text first, so a number 5 sets the title "5".
    window->SetAttribute(kAtomTitle, AsVariant(value).ToString().GetString(), true, false);
    return 0;
}

int32_t GetActive(Box* self, XVariant* out) {
    // Reading tests the kStateActive state flag, while writing asks the window through SetActive.
    oxWindowBox* window = WindowOf(self);
    if (!window) return NUBO::XR_FAIL;
    *out = (window->GetStateFlags() & kStateActive) != 0;
    return 0;
}
int32_t SetActive(Box* self, const VARIANT& value) {
    oxWindowBox* window = WindowOf(self);
    if (!window) return NUBO::XR_FAIL;
    window->SetActive(AsVariant(value).ToBool());
    return 0;
}

int32_t GetTranslucent(Box* self, XVariant* out) {
    // Reading tests the change flag kChangeTranslucent. Writing stores the value's truth as the
    // attribute text "true" or "false".
    oxWindowBox* window = WindowOf(self);
    if (!window) return NUBO::XR_FAIL;
    *out = window->TestChangeFlags(kChangeTranslucent);
    return 0;
}
int32_t SetTranslucent(Box* self, const VARIANT& value) {
    oxWindowBox* window = WindowOf(self);
    if (!window) return NUBO::XR_FAIL;
    window->SetAttribute(kAtomTranslucent, AsVariant(value).ToBool() ? u"true" : u"false", true, false);
    return 0;
}

int32_t GetChromeless(Box* self, XVariant* out) {
    oxWindowBox* window = WindowOf(self);
    if (!window) return NUBO::XR_FAIL;
    *out = window->IsChromeless();
    return 0;
}
int32_t SetChromeless(Box* self, const VARIANT& value) {
    oxWindowBox* window = WindowOf(self);
    if (!window) return NUBO::XR_FAIL;
    window->SetChromeless(AsVariant(value).ToBool());
    return 0;
}

int32_t GetDockAffinity(Box* self, XVariant* out) {
    // Any affinity other than kAtomMonitor reads as "desktop". The setter passes the script's text
    // on as it is.
    oxWindowBox* window = WindowOf(self);
    if (!window) return NUBO::XR_FAIL;
    *out = TWString(window->GetDockAffinity() == kAtomMonitor ? u"monitor" : u"desktop");
    return 0;
}
int32_t SetDockAffinity(Box* self, const VARIANT& value) {
    oxWindowBox* window = WindowOf(self);
    if (!window) return NUBO::XR_FAIL;
    window->SetDockAffinity(AsVariant(value).ToString().GetString());
    return 0;
}

int32_t GetAlwaysOnTop(Box* self, XVariant* out) {
    oxWindowBox* window = WindowOf(self);
    if (!window) return NUBO::XR_FAIL;
    *out = window->IsAlwaysOnTop();
    return 0;
}
int32_t SetAlwaysOnTop(Box* self, const VARIANT& value) {
    oxWindowBox* window = WindowOf(self);
    if (!window) return NUBO::XR_FAIL;
    window->SetAlwaysOnTop(AsVariant(value).ToBool());
    return 0;
}

int32_t GetFloating(Box* self, XVariant* out) {
    oxWindowBox* window = WindowOf(self);
    if (!window) return NUBO::XR_FAIL;
    *out = window->IsFloating();
    return 0;
}
int32_t SetFloating(Box* self, const VARIANT& value) {
    oxWindowBox* window = WindowOf(self);
    if (!window) return NUBO::XR_FAIL;
    window->SetFloating(AsVariant(value).ToBool());
    return 0;
}

int32_t GetDock(Box* self, XVariant* out) {
    oxWindowBox* window = WindowOf(self);
    if (!window) return NUBO::XR_FAIL;
    // The side is written as text into a 16-character buffer that is zeroed first, then returned
    // as a string.
    WCHAR side[16] = {};
    SideToString(window->GetDockSide(), side, std::size(side));
    *out = TWString(side);
    return 0;
}
int32_t SetDock(Box* self, const VARIANT& value) {
    oxWindowBox* window = WindowOf(self);
    if (!window) return NUBO::XR_FAIL;
    // The text is mapped to a side with SideFromAtom, the same mapping AutoHide applies to its
    // argument.
    window->SetDock(SideFromAtom(AsVariant(value).ToString().GetString()));
    return 0;
}

int32_t GetWindowHandle(Box* self, XVariant* out) {
    oxWindowBox* window = WindowOf(self);
    // When there is no frame or no native window, the out value is left untouched and the read
    // still succeeds.
    if (!window) return NUBO::XR_FAIL;
    oxWindowFrame* frame = window->GetWindowFrame();
    if (frame && frame->GetWindow()) *out = XVariant(unsigned(reinterpret_cast<uintptr_t>(frame->GetWindow())));
    return 0;
}

// The frame's placement text; nothing without a window. Reading it also refits a chromeless window.
int32_t GetWindowPlacement(Box* self, XVariant* out) {
    oxWindowBox* window = WindowOf(self);
    if (!window) return NUBO::XR_FAIL;
    // This needs a frame but not a native window. Without a frame the result stays unset and the
    // read succeeds.
    if (oxWindowFrame* frame = window->GetWindowFrame()) *out = frame->GetPlacement().c_str();
    return 0;
}
int32_t SetWindowPlacement(Box* self, const VARIANT&) {
    oxWindowBox* window = WindowOf(self);
    // Unlike the getter, this fails when there is no frame. Any nonzero answer from SetPlacement
    // also becomes XR_FAIL.
    oxWindowFrame* frame = window ? window->GetWindowFrame() : nullptr;
    if (!frame) return NUBO::XR_FAIL;
    return frame->SetPlacement() == 0 ? 0 : NUBO::XR_FAIL;
}

int32_t GetMenu(Box* self, XVariant* out) {
    oxWindowBox* window = WindowOf(self);
    // A gone box and a window without a menu both answer a null object, never a failure.
    oxNativeMenu* menu = window ? window->GetMenu() : nullptr;
    if (menu)
        script_class::PutObject(out, MakeMenuObject(menu));
    else
        out->SetObject(nullptr);
    return 0;
}
// Anything but a Menu asks for no menu, which the frame refuses.
int32_t SetMenu(Box* self, const VARIANT& value) {
    oxWindowBox* window = WindowOf(self);
    // Unlike the other setters, a gone box is not a failure here.
    if (!window) return 0;
    NUBO::XObject* object = nullptr;
    // A value that is no object, or whose conversion fails, counts as no menu.
    if (NUBO::VariantToXObject(&object, &value) != 0) object = nullptr;
    oxNativeMenu* menu = nullptr;
    // Only an object of the Menu class or a class derived from it gives a native menu.
    if (object && NUBO::XObject::IsKindOf(object, &Menu::Descriptor))
        menu = static_cast<Menu*>(object)->GetNativeMenu();
    window->SetMenu(menu);
    // The reference taken by VariantToXObject is dropped only after SetMenu has used the native
    // menu pointer read from it.
    if (object) object->Release();
    return 0;
}

using script_class::MethodRow;
using script_class::PropertyRow;
// Member table of WindowBox. The number in each MethodRow matches how many arguments the body
// reads. notifyAutoHide and setAutoHideBar share one body, and windowHandle has no setter.
const NUBO::XMemberEntry kWindowMembers[] = {
    MethodRow<0, BringToFront>("bringToFront"),
    MethodRow<0, WindowCommand<&oxWindowBox::Minimize>>("minimize"),
    MethodRow<0, WindowCommand<&oxWindowBox::Maximize>>("maximize"),
    MethodRow<0, WindowCommand<&oxWindowBox::Restore>>("restore"),
    MethodRow<1, AutoHide>("notifyAutoHide"),
    MethodRow<1, AutoHide>("setAutoHideBar"),
    MethodRow<0, FitOnScreen>("fitOnScreen"),
    MethodRow<0, RefreshMenu>("refreshMenu"),
    PropertyRow<GetTitle, SetTitle>("title"),
    PropertyRow<GetActive, SetActive>("active"),
    PropertyRow<GetTranslucent, SetTranslucent>("translucent"),
    PropertyRow<GetChromeless, SetChromeless>("chromeless"),
    PropertyRow<GetDockAffinity, SetDockAffinity>("dockAffinity"),
    PropertyRow<GetAlwaysOnTop, SetAlwaysOnTop>("alwaysOnTop"),
    PropertyRow<GetFloating, SetFloating>("floating"),
    PropertyRow<GetDock, SetDock>("dock"),
    PropertyRow<GetWindowHandle>("windowHandle"),
    PropertyRow<GetWindowPlacement, SetWindowPlacement>("windowPlacement"),
    script_class::ObjectPropertyRow<GetMenu, SetMenu>("menu"),
    NUBO::XMemberEnd(),
};

// -- PopupBox --------------------------------------------------------------------------------------

// The Box object of a box, through the wrapper's cache; false when the cache is gone.
bool PutBox(Box* self, oxBox* box, XVariant* out) {
    // Without the cache nothing can be put out, so the caller fails. A null box puts out a null
    // object and still succeeds.
    oxScriptObjectCache* cache = self->GetCache();
    if (!cache) return false;
    XObject* object = nullptr;
    if (box) cache->GetBoxObject(box, &object);
    script_class::PutObject(out, object);
    return true;
}

int32_t GetOpened(Box* self, XVariant* out) {
    oxPopupBox* popup = PopupOf(self);
    if (!popup) return NUBO::XR_FAIL;
    *out = popup->IsOpened();
    return 0;
}
int32_t SetOpened(Box* self, const VARIANT& value) {
    oxPopupBox* popup = PopupOf(self);
    if (!popup) return NUBO::XR_FAIL;
    const bool open = AsVariant(value).ToBool();
    // Only a real change is passed on. Setting the state the popup already has never calls
    // SetOpened.
    if (open != popup->IsOpened()) popup->SetOpened(open, false);
    return 0;
}

int32_t GetCurrentPopupChild(Box* self, XVariant* out) {
    oxPopupBox* popup = PopupOf(self);
    // This fails when either the popup or the cache is gone. A popup with no current child answers
    // a null object.
    if (!popup || !PutBox(self, popup->GetCurrentPopupChild(), out)) return NUBO::XR_FAIL;
    return 0;
}
int32_t GetFirstPopupChild(Box* self, XVariant* out) {
    oxPopupBox* popup = PopupOf(self);
    if (!popup || !PutBox(self, popup->GetFirstPopupChild(), out)) return NUBO::XR_FAIL;
    return 0;
}
int32_t SetCurrentPopupChild(Box* self, const VARIANT& value) {
    oxPopupBox* popup = PopupOf(self);
    // Like the getters, this fails when the cache is gone.
    if (!popup || !self->GetCache()) return NUBO::XR_FAIL;
    XObject* object = nullptr;
    oxBox* child = nullptr;
    // A value that is no object, or an object that BoxOfObject maps to no box, clears the current
    // child.
    if (static_cast<const XVariant&>(value).GetXObject(&object) == 0 && object) {
        child = BoxOfObject(object);
        object->Release();
    }
    popup->SetCurrentPopupChild(child);
    return 0;
}

// Member table of PopupBox; firstPopupChild is read-only.
const NUBO::XMemberEntry kPopupMembers[] = {
    PropertyRow<GetOpened, SetOpened>("opened"),
    script_class::ObjectPropertyRow<GetCurrentPopupChild, SetCurrentPopupChild>("currentPopupChild"),
    script_class::ObjectPropertyRow<GetFirstPopupChild>("firstPopupChild"),
    NUBO::XMemberEnd(),
};

// -- ImageBox --------------------------------------------------------------------------------------

oxImageBox* ImageOf(Box* self) {
    return dynamic_cast<oxImageBox*>(self->GetBox());
}

int32_t GetImageSrc(Box* self, XVariant* out) {
    // A source with no text reads as the empty string.
    oxImageBox* image = ImageOf(self);
    if (!image) return NUBO::XR_FAIL;
    *out = TWString(image->GetSrc().GetString() ? image->GetSrc().GetString() : u"");
    return 0;
}
int32_t SetImageSrc(Box* self, const VARIANT& value) {
    oxImageBox* image = ImageOf(self);
    if (!image) return NUBO::XR_FAIL;
    NUBO::XStream* raw = nullptr;
    // A stream value is loaded directly and the source text is left as it is. The RefPtr takes the
    // reference XStreamFromVariant gave and drops it after the load.
    if (NUBO::XStreamFromVariant(&value, &raw) == 0 && raw) {
        NUBO::RefPtr<NUBO::XStream> stream(raw);
        image->LoadFromStream(stream.get());
        return 0;
    }
    if (value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH) return 0; // an object that is no stream
    // Any other value becomes the source as text, so the number 5 sets the source "5".
    image->SetSrc(AsVariant(value).ToString().GetString());
    return 0;
}

int32_t GetImageBitmap(Box* self, XVariant* out) {
    oxImageBox* image = ImageOf(self);
    oxScriptObjectCache* cache = self->GetCache();
    // Both the image and the cache are needed. An image without a picture answers a null object.
    if (!image || !cache) return NUBO::XR_FAIL;
    XObject* object = nullptr;
    if (oxBitmapElement* picture = image->GetPicture()) cache->GetResourceObject(picture, &object);
    script_class::PutObject(out, object);
    return 0;
}

template <bool Height, bool Intrinsic> int32_t GetImageSize(Box* self, XVariant* out) {
    oxImageBox* image = ImageOf(self);
    if (!image) return NUBO::XR_FAIL;
    const oxPoint size = Intrinsic ? image->GetImageSize() : image->GetIntrinsicSize();
    *out = int(Height ? size.y : size.x);
    return 0;
}

int32_t GetFramesRepeatCount(Box* self, XVariant* out) {
    oxImageBox* image = ImageOf(self);
    if (!image) return NUBO::XR_FAIL;
    *out = image->GetFramesRepeatLimit();
    return 0;
}
int32_t SetFramesRepeatCount(Box* self, const VARIANT& value) {
    oxImageBox* image = ImageOf(self);
    if (!image) return NUBO::XR_FAIL;
    // The value is converted with ToInt32 before it is passed on.
    image->SetFramesRepeatCount(AsVariant(value).ToInt32());
    return 0;
}

// The "aspect" keyword as its text, else the style's integer; set as the Box members do.
template <int Property> int32_t GetImageDimension(Box* self, XVariant* out) {
    oxImageBox* image = ImageOf(self);
    if (!image) return NUBO::XR_FAIL;
    oxStyleValue value;
    // Property is a style index such as kStyle_height. A keyword other than aspect, and every
    // other style type, is read through GetInt.
    image->GetStyleValue(Property, &value);
    if (value.GetType() == kStyleKeyword && value.GetValue() == kKeywordAspect)
        *out = TWString(u"aspect");
    else
        *out = int(value.GetInt());
    return 0;
}
template <void (oxBox::*Set)(int32_t)> int32_t SetImageDimension(Box* self, const VARIANT& value) {
    oxImageBox* image = ImageOf(self);
    if (!image) return NUBO::XR_FAIL;
    (image->*Set)(AsVariant(value).ToInt32());
    return 0;
}

// Member table of ImageBox. bitmap and the four box and intrinsic sizes are read-only.
const NUBO::XMemberEntry kImageMembers[] = {
    PropertyRow<GetImageSrc, SetImageSrc>("src"),
    script_class::ObjectPropertyRow<GetImageBitmap>("bitmap"),
    PropertyRow<GetImageDimension<kStyle_height>, SetImageDimension<&oxBox::SetHeight>>("height"),
    PropertyRow<GetImageDimension<kStyle_width>, SetImageDimension<&oxBox::SetWidth>>("width"),
    PropertyRow<GetImageSize<true, false>>("boxHeight"),
    PropertyRow<GetImageSize<false, false>>("boxWidth"),
    PropertyRow<GetImageSize<true, true>>("intrinsicHeight"),
    PropertyRow<GetImageSize<false, true>>("intrinsicWidth"),
    PropertyRow<GetFramesRepeatCount, SetFramesRepeatCount>("framesRepeatCount"),
    NUBO::XMemberEnd(),
};

} // namespace

namespace wrapper_class {

// Each descriptor names the script class, counts its member table including the closing XMemberEnd
// row, and links to the Box descriptor.
XClassDescriptor WindowBox = {"WindowBox", int(std::size(kWindowMembers)), kWindowMembers, &Box, 0, {}};
XClassDescriptor PopupBox = {"PopupBox", int(std::size(kPopupMembers)), kPopupMembers, &Box, 0, {}};
XClassDescriptor ImageBox = {"ImageBox", int(std::size(kImageMembers)), kImageMembers, &Box, 0, {}};

} // namespace wrapper_class
