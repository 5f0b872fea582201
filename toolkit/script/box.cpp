// The Box object's own state: the attribute fallback of names it does not declare, pinning, and how
// it lets go when its box dies. The members are in box_properties.cpp and box_methods.cpp.
#include "toolkit/script/box.h"

#include <new>
#include <vector>

#include "platform/crt/wide.h"
#include "runtime/ref_ptr.h"
#include "runtime/result_codes.h"
#include "runtime/script_variant.h"
#include "toolkit/binding/script_registry.h"
#include "toolkit/core/box.h"
#include "toolkit/library/gadget_instance.h"
#include "toolkit/scene/runtime.h"
#include "toolkit/scene/scene.h"
#include "toolkit/script/data_source.h"
#include "toolkit/script/scene.h"
#include "toolkit/script/style_value_classes.h"

using NUBO::RefPtr;
using NUBO::XObject;
using NUBO::XVariant;

namespace {

// Gadget objects may be boxes of other gadgets: a name looked up through a ring of them ends here.
constexpr int kMaxGadgetNesting = 16;
int gGadgetNesting = 0;

struct GadgetNesting {
    GadgetNesting() { ++gGadgetNesting; }
    ~GadgetNesting() { --gGadgetNesting; }
};

// Whether the object's dispatch face knows the name.
bool Resolves(XObject* object, const WCHAR* name) {
    IDispatch* dispatch = nullptr;
    if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch) return false;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = 0;
    const HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, 2048, &id);
    dispatch->Release();
    return SUCCEEDED(hr);
}

// Whether a value is a function that scripts can call.
bool IsCallable(const XVariant& value) {
    if ((value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN) || !value.punkVal) return false;
    IDispatchEx* face = nullptr;
    if (FAILED(value.punkVal->QueryInterface(IID_IDispatchEx, reinterpret_cast<void**>(&face))) || !face) return false;
    DWORD props = 0;
    const bool callable =
        SUCCEEDED(face->GetMemberProperties(DISPID_VALUE, fdexPropCanCall, &props)) && (props & fdexPropCanCall) != 0;
    face->Release();
    return callable;
}

} // namespace

oxBox* BoxOfObject(XObject* object) {
    if (!object || !XObject::IsKindOf(object, &wrapper_class::Box)) return nullptr;
    return static_cast<Box*>(object)->GetBox();
}

Box::~Box() {
    if (styleProxy_) {
        static_cast<StyleProxy*>(styleProxy_)->ForgetBox();
        styleProxy_->Release();
    }
}

void Box::Detach() {
    // Letting go of what holds the object may destroy it: that waits for the end.
    RefPtr<XObject> self = RefPtr<XObject>::ref(this);
    // The data objects registered under the box leave the script registry with it.
    oxBox* box = GetBox();
    auto* scene = box ? dynamic_cast<oxScene*>(box->GetScene()) : nullptr;
    oxRuntime* runtime = scene ? scene->GetSceneRuntime() : nullptr;
    if (oxScriptRegistry* registry = runtime ? runtime->GetScriptRegistry() : nullptr) registry->RemoveBoxObjects(box);
    oxNativeWrapper::Detach();
    if (styleProxy_) static_cast<StyleProxy*>(styleProxy_)->ForgetBox();
    if (pinned_) {
        pinned_ = false;
        Release();
    }
    DropSelfReferences();
}

void Box::DropSelfReferences() {
    NUBO::XExpandoBag* own = bag();
    if (!own) return;
    std::vector<NUBO::TWString> names;
    for (size_t i = 0; i < own->values.size(); ++i) {
        const XVariant& value = own->values[i]->value;
        void* face = nullptr;
        if ((value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN) || !value.punkVal ||
            FAILED(value.punkVal->QueryInterface(NUBO::IID_XObject, &face)) || !face)
            continue;
        auto* object = static_cast<XObject*>(static_cast<IDispatchEx*>(face));
        if (object == this) names.push_back(own->values[i]->name);
        object->Release();
    }
    for (const NUBO::TWString& name : names)
        own->Remove(name.GetString());
}

XObject* Box::GetStyleProxy() {
    if (!styleProxy_) {
        auto* proxy = new (std::nothrow) StyleProxy(GetBox());
        if (!proxy) return nullptr;
        proxy->AddRef();
        styleProxy_ = proxy;
    }
    return styleProxy_;
}

Scene* Box::GetSceneObject() const {
    oxBox* box = GetBox();
    auto* scene = box ? dynamic_cast<oxScene*>(box->GetScene()) : nullptr;
    XObject* object = scene ? scene->GetSceneObject() : nullptr;
    return XObject::IsKindOf(object, &Scene::Descriptor) ? static_cast<Scene*>(object) : nullptr;
}

RefPtr<XObject> Box::GadgetObjectFor(const WCHAR* name) {
    oxBox* box = GetBox();
    if (!box || !name || _wcsicmp(name, u"_userData") == 0 || gGadgetNesting >= kMaxGadgetNesting) return {};
    oxGadgetInstance* instance = oxGadgetInstance::For(box);
    XObject* component = instance ? instance->GetComponent() : nullptr;
    // A gadget object that is this box's own object knows only what the box knows.
    if (!component || component == this) return {};
    RefPtr<XObject> held = RefPtr<XObject>::ref(component);
    GadgetNesting nesting;
    return Resolves(held.get(), name) ? held : RefPtr<XObject>();
}

int32_t Box::InvokeMethodByName(const WCHAR* name, NUBO::XArgList* args, XVariant* result) {
    if (RefPtr<XObject> gadget = GadgetObjectFor(name)) {
        // The method may destroy the box, and with it the gadget's instance.
        RefPtr<XObject> self = RefPtr<XObject>::ref(this);
        GadgetNesting nesting;
        const int32_t rc = gadget->InvokeMethodByName(name, args, result);
        int index = 0;
        // Differs: a gadget method that failed reports its own failure unless the class has the method.
        if (rc == 0 || FindMember(name, NUBO::kXMemberMethod, &index) != 0) return rc;
    }
    return XObject::InvokeMethodByName(name, args, result);
}

int32_t Box::GetPropertyByName(const WCHAR* name, XVariant* result) {
    int index = 0;
    if (!name || FindMember(name, NUBO::kXMemberAny, &index) == 0) return XObject::GetPropertyByName(name, result);
    if (oxBox* box = GetBox()) {
        // A name never interned is no attribute of any box.
        oxAtom atom = oxAtoms::Find(name);
        if (const WCHAR* text = atom ? box->GetAttribute(atom) : nullptr) {
            *result = text;
            return 0;
        }
    }
    // Differs: the gadget's properties read through the box, where its reads found only expandos.
    if (RefPtr<XObject> gadget = GadgetObjectFor(name)) {
        RefPtr<XObject> self = RefPtr<XObject>::ref(this);
        GadgetNesting nesting;
        XVariant value;
        if (gadget->GetPropertyByName(name, &value) == 0) {
            if (IsCallable(value)) return NUBO::XR_NO_PROPERTY;
            *result = value;
            return 0;
        }
    }
    (void)XObject::GetPropertyByName(name, result);
    return 0;
}

int32_t Box::SetPropertyByName(const WCHAR* name, const VARIANT* value) {
    oxBox* box = GetBox();
    if (!box || !name || !value) return NUBO::XR_FAIL;
    bool existed = false;
    (void)XObject::HasDynamicProperty(name, &existed);
    int index = 0;
    const bool member = FindMember(name, NUBO::kXMemberAny, &index) == 0;
    // Differs: a name of the gadget's script that is no attribute of the box is the gadget's to store.
    const oxAtom known = member ? 0 : oxAtoms::Find(name);
    if (!member && !(known && box->GetAttribute(known)))
        if (RefPtr<XObject> gadget = GadgetObjectFor(name)) {
            RefPtr<XObject> self = RefPtr<XObject>::ref(this);
            GadgetNesting nesting;
            return gadget->SetPropertyByName(name, value);
        }
    int32_t rc = 0;
    const XVariant& v = *static_cast<const XVariant*>(value);
    bool isObject = v.GetKind() == NUBO::XVK_OBJECT;
    XObject* object = isObject ? v.ToXObject() : nullptr;
    NUBO::TWString text;
    bool hasText = !isObject && v.vt != VT_EMPTY && v.vt != VT_NULL && v.GetString(&text) == 0;
    if (member) {
        rc = XObject::SetPropertyByName(name, value);
    } else if (object || !hasText) {
        rc = XObject::SetPropertyByName(name, value);
    } else {
        oxAtom atom = oxAtoms::Intern(name);
        if (!box->GetAttribute(atom)) (void)XObject::SetPropertyByName(name, value);
        // The store may run handlers that destroy the box: the object stays, the box may not.
        NUBO::RefPtr<XObject> self = NUBO::RefPtr<XObject>::ref(this);
        box->SetAttribute(atom, text.GetString(), true, true);
    }
    if (!existed && !pinned_ && GetBox()) {
        pinned_ = true;
        AddRef();
    }
    // An object stored on a pinned box in a scene becomes a data source of the box.
    oxBox* now = GetBox();
    oxScene* scene = now ? dynamic_cast<oxScene*>(now->GetScene()) : nullptr;
    if (object && rc == 0 && pinned_ && scene)
        RegisterNamedSource(scene->GetSceneRuntime(), scene, now, name, nullptr, object);
    if (object) object->Release();
    return rc;
}

int32_t Box::HasDynamicProperty(const WCHAR* name, bool* out) {
    // The members of the gadget's script answer as the box's own.
    if (GadgetObjectFor(name)) {
        *out = true;
        return 0;
    }
    XObject::HasDynamicProperty(name, out);
    // The box's attributes answer as properties, so scripts reach them through dispatch as well as
    // by name.
    if (!*out && name) {
        oxBox* box = GetBox();
        oxAtom atom = box ? oxAtoms::Find(name) : 0;
        *out = atom && box->GetAttribute(atom);
    }
    return 0;
}
