// The members of the Scene script class. Every body first looks for its native scene: a Scene
// object whose scene is gone answers as its row says (methods 0 with no result, getters 1).
#include <new>

#include "platform/crt/wide.h"
#include "platform/win/gdi.h"
#include "runtime/ref_ptr.h"
#include "runtime/script_array.h"
#include "runtime/script_dictionary.h"
#include "runtime/stream.h"
#include "toolkit/base/uri.h"
#include "toolkit/core/box.h"
#include "toolkit/core/box_flags.h"
#include "toolkit/core/collapsed_container_box.h"
#include "toolkit/core/dom_event.h"
#include "toolkit/markup/box_uri.h"
#include "toolkit/scene/command_group.h"
#include "toolkit/scene/key_group.h"
#include "toolkit/scene/runtime.h"
#include "toolkit/scene/scene.h"
#include "toolkit/scene/script_element.h"
#include "toolkit/script/data_source.h"
#include "toolkit/script/factory.h"
#include "toolkit/script/native_wrapper.h"
#include "toolkit/script/scene.h"
#include "toolkit/script/scene_dialogs.h"
#include "toolkit/script/script_class.h"
#include "toolkit/scripthost/script_context.h"
#include "toolkit/scripthost/script_context_manager.h"
#include "toolkit/scripthost/script_object_cache.h"
#include "toolkit/style/style_tables.h"
#include "toolkit/style/style_value.h"
#include "toolkit/widgets/window_box.h"

using NUBO::RefPtr;
using NUBO::TWString;
using NUBO::XArgList;
using NUBO::XObject;
using NUBO::XVariant;
using script_class::ArgBool;
using script_class::ArgInt;
using script_class::ArgObject;
using script_class::ArgObjectOf;
using script_class::ArgText;
using script_class::PutObject;

namespace {

// Start of the error reported when importScript meets a path already recorded as loaded. The full
// path is appended after it.
inline constexpr const WCHAR* kScriptAlreadyLoaded = u"Script was already loaded. File: ";
// Passed to the runtime's script error reporter when the context fails to load the script text.
inline constexpr const WCHAR* kErrorLoadingScript = u"Error loading script.";

// Every lookup below goes through the scene's runtime. A null scene gives a null runtime, so
// callers need only one check.
oxRuntime* RuntimeOf(oxScene* scene) {
    return scene ? scene->GetSceneRuntime() : nullptr;
}

// Null when either the scene or its runtime is missing. The Put helpers then hand PutObject a null
// object.
oxScriptObjectCache* CacheOf(oxScene* scene) {
    oxRuntime* runtime = RuntimeOf(scene);
    return runtime ? runtime->GetScriptObjectCache() : nullptr;
}

// The box's wrapper into out, or null.
void PutBox(XVariant* out, oxScene* scene, oxBox* box) {
    // Starts null so that, with no cache, PutObject is given null rather than an unset pointer.
    XObject* object = nullptr;
    if (oxScriptObjectCache* cache = CacheOf(scene)) cache->GetBoxObject(box, &object);
    PutObject(out, object);
}

// Like PutBox but for a scene's wrapper. It is used for the opener scene.
void PutScene(XVariant* out, oxScene* scene) {
    XObject* object = nullptr;
    if (oxScriptObjectCache* cache = CacheOf(scene)) cache->GetSceneObject(scene, &object);
    PutObject(out, object);
}

// The native box of a Box argument, or null; the wrapper is held by `held`.
oxBox* ArgBox(XArgList* args, int i, RefPtr<XObject>& held) {
    // ArgObjectOf yields the argument only when it is a Box-class object. The RefPtr takes that
    // reference, so the wrapper stays alive while its native pointer is used by the caller.
    held = RefPtr<XObject>(ArgObjectOf(args, i, &wrapper_class::Box));
    // The cast through oxNativeWrapper relies on Box wrappers deriving from it. The result is null
    // both when the argument is not a Box and when the wrapper was detached because its box died.
    return held ? static_cast<oxBox*>(static_cast<oxNativeWrapper*>(held.get())->GetNative()) : nullptr;
}

// -- methods ---------------------------------------------------------------------------------------

int32_t Close(Scene* self, XArgList*, XVariant*) {
    // Closes with false passed in. The method answers 0 whether or not the native scene still
    // exists.
    if (oxScene* scene = self->GetScene()) scene->Close(false);
    return 0;
}

// Like close and paint, a gone scene makes this a silent no-op.
int32_t Layout(Scene* self, XArgList*, XVariant*) {
    if (oxScene* scene = self->GetScene()) scene->Layout();
    return 0;
}

int32_t Paint(Scene* self, XArgList*, XVariant*) {
    if (oxScene* scene = self->GetScene()) scene->Paint();
    return 0;
}

int32_t CreateBox(Scene* self, XArgList* args, XVariant* out) {
    // Missing arguments read as empty strings, so a call with one argument sees second as empty.
    args->SetDefaultString(u"");
    TWString first = ArgText(args, 0), second = ArgText(args, 1);
    // With two arguments the second is the tag and the first is ignored. With one, the first is
    // the tag. For example, createBox("x", "button") and createBox("button") both ask for a
    // "button" box.
    const TWString& tag = second.IsEmpty() ? first : second;
    oxScene* scene = self->GetScene();
    // An empty tag makes no box and leaves out untouched.
    if (!scene || tag.IsEmpty()) return 0;
    // The tag is interned in the box namespace, so a tag name never seen before still yields an
    // atom.
    oxBox* box = scene->CreateBox(kAtomBoxNamespace, oxAtoms::Intern(tag.GetString()));
    if (!box) return 0;
    self->KeepMadeBox(box); // the box has no parent yet: the scene's object keeps it alive
    // Drops the reference CreateBox returned once KeepMadeBox holds the box. From here, the Scene
    // object's hold is what keeps the parentless box alive.
    box->Release();
    PutBox(out, scene, box);
    return 0;
}

int32_t GetBoxById(Scene* self, XArgList* args, XVariant* out) {
    oxScene* scene = self->GetScene();
    if (!scene) return 0;
    // Find rather than Intern: an id that was never interned cannot name any box. The lookup is
    // then skipped and null is put.
    oxAtom id = oxAtoms::Find(ArgText(args, 0).GetString());
    PutBox(out, scene, id ? scene->GetBoxById(id, false) : nullptr);
    return 0;
}

int32_t GetBoxesByTag(Scene* self, XArgList* args, XVariant* out) {
    oxScene* scene = self->GetScene();
    if (!scene) return 0;
    XObject* rawArray = nullptr;
    // If the array cannot be created, out stays untouched and the method still answers 0.
    if (NUBO::CreateXArray(&rawArray) != 0) return 0;
    // The RefPtr takes the creation reference. detach at the end hands it on to out.
    RefPtr<XObject> array(rawArray);
    // An unknown tag gives atom 0. That stops the loop before its first step and yields an empty
    // array.
    oxAtom tag = oxAtoms::Find(ArgText(args, 0).GetString());
    oxBox* root = scene->GetRootBox();
    oxScriptObjectCache* cache = CacheOf(scene);
    // Walks the tree from the root by GetNextBox, bounded by root. The walk ends when GetNextBox
    // returns null or when tag is 0.
    for (oxBox* box = root; tag && box;) {
        if (box->GetTag() == tag && cache) {
            XObject* object = nullptr;
            // Only boxes for which the cache produced a wrapper are added. The reference
            // GetBoxObject handed over is released once the value is in the array.
            if (cache->GetBoxObject(box, &object)) {
                XVariant value(object);
                static_cast<NUBO::XArray*>(array.get())->AddValue(value);
                object->Release();
            }
        }
        bool skip = false;
        if (box->GetStateFlags() & kStateContentPending) {
            // Content holding the tag is built now and searched; other pending content is not.
            auto* holder = dynamic_cast<oxCollapsedContainerBox*>(box->GetChildAt(0, false));
            // skip is set only when the first child is a collapsed container that, after
            // ExpandIfHoldsTag, reports no such tag. A pending box whose first child is of another
            // kind is walked as usual.
            skip = holder && !holder->ExpandIfHoldsTag(tag);
        }
        // skip is passed to GetNextBox so the walk can pass over collapsed content that was not
        // expanded for this tag.
        box = box->GetNextBox(root, skip, false);
    }
    // detach gives up the RefPtr's reference so PutObject receives it.
    PutObject(out, array.detach());
    return 0;
}

int32_t ImportLibrary(Scene* self, XArgList* args, XVariant* out) {
    oxScene* scene = self->GetScene();
    TWString uri = ArgText(args, 0);
    if (!scene || uri.IsEmpty()) return 0;
    // A relative uri is resolved against the scene's base and written back into uri. A uri with a
    // scheme is used as given.
    if (!oxUri::HasScheme(uri.GetString())) ResolveUriToPath(uri.GetString(), scene->GetBase().GetString(), uri);
    // The import is bracketed by BeginUpdate and EndUpdate, as removeLibrary does for removals.
    scene->BeginUpdate();
    oxLibrary* library = scene->ImportLibrary(uri.GetString());
    scene->EndUpdate();
    // A failed import leaves out untouched.
    if (!library) return 0;
    XObject* object = nullptr;
    if (oxScriptObjectCache* cache = CacheOf(scene)) cache->GetLibraryObject(library, &object);
    PutObject(out, object);
    return 0;
}

int32_t GetResourceById(Scene* self, XArgList* args, XVariant* out) {
    oxScene* scene = self->GetScene();
    if (!scene) return 0;
    oxAtom id = oxAtoms::Find(ArgText(args, 0).GetString());
    // Unknown ids are never interned, so they give a null resource. 0 is passed as
    // FindResourceById's second argument.
    oxElement* resource = id ? scene->FindResourceById(id, 0) : nullptr;
    XObject* object = nullptr;
    if (oxScriptObjectCache* cache = CacheOf(scene)) cache->GetResourceObject(resource, &object);
    PutObject(out, object);
    return 0;
}

// The scene's own groups in list order; within a group the last command of the id.
int32_t GetCommandById(Scene* self, XArgList* args, XVariant* out) {
    oxScene* scene = self->GetScene();
    TWString id = ArgText(args, 0);
    // Intern here, unlike the Find used by getBoxById. An empty id or a gone scene skips the
    // lookup entirely.
    oxCommandElement* command =
        scene && !id.IsEmpty() ? scene->FindCommand(oxAtoms::Intern(id.GetString()), nullptr) : nullptr;
    XObject* object = nullptr;
    // The cache is looked up only when a command was found, so out gets null otherwise.
    if (oxScriptObjectCache* cache = command ? CacheOf(scene) : nullptr) cache->GetCommandObject(command, &object);
    PutObject(out, object);
    return 0;
}

int32_t DoCommand(Scene* self, XArgList* args, XVariant* out) {
    oxScene* scene = self->GetScene();
    oxAtom id = oxAtoms::Find(ArgText(args, 0).GetString());
    *out = scene && id && scene->DoCommand(id);
    return 0;
}

int32_t AdvanceFocus(Scene* self, XArgList*, XVariant*) {
    // The result of the focus move is dropped, and the script gets no value.
    if (oxScene* scene = self->GetScene()) (void)scene->AdvanceFocus();
    return 0;
}

int32_t RewindFocus(Scene* self, XArgList*, XVariant*) {
    if (oxScene* scene = self->GetScene()) (void)scene->RewindFocus();
    return 0;
}

int32_t SeekFocus(Scene* self, XArgList* args, XVariant*) {
    // The first argument, read as a boolean, is the only input to SeekFocus.
    if (oxScene* scene = self->GetScene()) scene->SeekFocus(ArgBool(args, 0));
    return 0;
}

// The built-in dialogs return once they close, with the results object their buttons filled.
int32_t Alert(Scene* self, XArgList* args, XVariant* out) {
    // The arguments are read before the scene check, so they are converted even when the scene is
    // gone.
    TWString body = ArgText(args, 0), title = ArgText(args, 1);
    XObject* results = nullptr;
    if (oxScene* scene = self->GetScene())
        (void)scene->Alert(body.GetString(), title.GetString(), ArgInt(args, 2), &results);
    // With no scene, results stays null, so out gets null.
    PutObject(out, results);
    return 0;
}

int32_t Prompt(Scene* self, XArgList* args, XVariant* out) {
    // The third argument is the initial input text. The fourth is the integer that alert and
    // confirm take as their third.
    TWString body = ArgText(args, 0), title = ArgText(args, 1), input = ArgText(args, 2);
    XObject* results = nullptr;
    if (oxScene* scene = self->GetScene())
        (void)scene->Prompt(body.GetString(), title.GetString(), input.GetString(), ArgInt(args, 3), &results);
    PutObject(out, results);
    return 0;
}

int32_t Confirm(Scene* self, XArgList* args, XVariant* out) {
    TWString body = ArgText(args, 0), title = ArgText(args, 1);
    XObject* results = nullptr;
    if (oxScene* scene = self->GetScene())
        (void)scene->Confirm(body.GetString(), title.GetString(), ArgInt(args, 2), &results);
    PutObject(out, results);
    return 0;
}

int32_t AddDOMObject(Scene* self, XArgList* args, XVariant* out) {
    TWString name = ArgText(args, 0);
    RefPtr<XObject> object(ArgObject(args, 1));
    bool stored = false;
    // A missing object or an empty name stores nothing and answers false.
    if (object && !name.IsEmpty()) {
        XVariant value(object.get());
        // The object becomes a property of this Scene object under the given name. stored is true
        // only when SetPropertyByName returned 0.
        stored = self->SetPropertyByName(name.GetString(), &value) == 0;
    }
    *out = stored;
    return 0;
}

int32_t RemoveDOMObject(Scene* self, XArgList* args, XVariant* out) {
    TWString name = ArgText(args, 0);
    if (name.IsEmpty()) return 0;
    // The old value is read before deletion so that its object can still be handed on after the
    // member is gone.
    XVariant old;
    (void)self->GetPropertyByName(name.GetString(), &old);
    *out = self->DeleteMember(name.GetString()) == 0;
    // Only an object value is kept. Any other kind gives null and skips the registration below.
    RefPtr<XObject> previous(old.GetKind() == NUBO::XVK_OBJECT ? old.ToXObject() : nullptr);
    // RegisterNamedSource runs only when both a removed object and the native scene exist. The
    // name and the removed object are passed, with null for the other pointer arguments.
    if (previous && self->GetScene())
        RegisterNamedSource(self->GetScene()->GetSceneRuntime(), self->GetScene(), nullptr, name.GetString(),
                            previous.get(), nullptr);
    return 0;
}

int32_t SendMessage(Scene* self, XArgList* args, XVariant* out) {
    TWString message = ArgText(args, 0);
    RefPtr<XObject> value(ArgObject(args, 1));
    oxScene* scene = self->GetScene();
    *out = scene ? scene->SendMessage(message.GetString(), value.get()) : 0;
    return 0;
}

// Bound to displaySystemMenu in the table: it accepts its arguments and does nothing.
int32_t Nothing(Scene*, XArgList*, XVariant*) {
    return 0;
}

int32_t ShowHelpBox(Scene* self, XArgList* args, XVariant*) {
    // Missing arguments read as 0, so a call without a timeout passes timeout 0.
    args->SetDefaultInt32(0);
    TWString text = ArgText(args, 0);
    RefPtr<XObject> held;
    // A non-Box second argument or a detached box gives a null anchor. held keeps the wrapper
    // alive until ShowHelpBoxScene returns.
    oxBox* anchor = ArgBox(args, 1, held);
    int timeout = ArgInt(args, 2);
    // No scene check here: the Scene object itself is passed along with the text, anchor and
    // timeout.
    ShowHelpBoxScene(self, text, anchor, timeout);
    return 0;
}

int32_t CloseHelpBox(Scene* self, XArgList*, XVariant*) {
    CloseHelpBoxScene(self);
    return 0;
}

// The body of Scene.importScript, also the road of Scene.importCode without a key.
bool ImportScriptFile(Scene* self, const TWString& url, const TWString& languageName) {
    oxScene* scene = self->GetScene();
    oxRuntime* runtime = RuntimeOf(scene);
    // Needs a runtime, a url, a language name and a context name on this Scene object. Any missing
    // one answers false without a report.
    if (!runtime || url.IsEmpty() || languageName.IsEmpty() || self->GetContextName().IsEmpty()) return false;
    oxAtom language = oxAtoms::Intern(languageName.GetString());
    // Interning cannot give 0 for a non-empty name, but the native-object language is refused
    // here. importCode routes that language away from this function.
    if (!language || language == kAtomNativeObject) return false;
    // The path is the url joined onto the scene base. Unlike importLibrary, no scheme check is
    // made first.
    TWString path = oxUri::JoinPath(scene->GetBase().GetString(), url.GetString());
    // A source outside the resources is reported through the runtime and refused. The message
    // names the url as the script gave it, not the joined path.
    if (!IsScriptSourceInResources(path)) {
        TWString text;
        text.Format(kScriptOutsideResources, url.GetString());
        runtime->ReportError(1, text.GetString());
        return false;
    }
    // A path already recorded for this language is reported and refused rather than run a second
    // time.
    if (self->IsScriptLoaded(0, language, path.GetString())) {
        TWString text(kScriptAlreadyLoaded);
        text += path;
        runtime->ReportError(1, text.GetString());
        return false;
    }
    oxScriptContext* rawContext = nullptr;
    // Gets the language's context for this scene. A nonzero result answers false without a report,
    // before anything is recorded.
    if (runtime->GetScriptContext(language, scene, false, &rawContext) != 0) return false;
    RefPtr<oxScriptContext> context(rawContext);
    NUBO::XStream* rawStream = nullptr;
    // A stream that cannot be opened answers false without a report, and the path is not yet
    // recorded as loaded.
    if (OpenUriStream(path.GetString(), &rawStream) != 0) return false;
    RefPtr<NUBO::XStream> stream(rawStream);
    // Recorded as loaded before the text runs, so the record exists during the run. It is removed
    // again if loading fails, so a later import of the same path is not refused as a duplicate.
    self->AddLoadedScript(0, language, path.GetString());
    // The text runs in the context named by this Scene object, with the joined path as its source
    // name.
    HRESULT hr = oxScriptContext::LoadScriptText(context.get(), stream.get(), self->GetContextName().GetString(),
                                                 path.GetString(), nullptr);
    if (hr != 0) {
        self->RemoveLoadedScript(0, language, path.GetString());
        // The failure is reported only when the runtime has an error reporter. The record was
        // already removed above.
        if (oxScriptErrorReporter* reporter = runtime->GetErrorReporter())
            reporter->ReportScriptError(kErrorLoadingScript);
        return false;
    }
    return true;
}

int32_t ImportScript(Scene* self, XArgList* args, XVariant* out) {
    *out = ImportScriptFile(self, ArgText(args, 0), ArgText(args, 1));
    return 0;
}

int32_t ImportCode(Scene* self, XArgList* args, XVariant* out) {
    TWString key = ArgText(args, 0), language = ArgText(args, 1), source = ArgText(args, 2);
    *out = false;
    if (source.IsEmpty()) return 0;
    // An empty key or language becomes atom 0. Otherwise the text is interned, so any non-empty
    // name gets an atom.
    oxAtom keyAtom = key.IsEmpty() ? 0 : oxAtoms::Intern(key.GetString());
    oxAtom languageAtom = language.IsEmpty() ? 0 : oxAtoms::Intern(language.GetString());
    // Without a key, source is treated as a url and loaded exactly as importScript would, unless
    // the language is the native-object one. For example, importCode("", L, "a.js") behaves as
    // importScript("a.js", L).
    if (keyAtom == 0 && languageAtom != kAtomNativeObject) {
        *out = ImportScriptFile(self, source, language);
        return 0;
    }
    oxScene* scene = self->GetScene();
    if (!scene) return 0;
    TWString path = source;
    // For the native-object language, and for paths with a scheme, source is passed unchanged.
    // Other paths are resolved against the scene base.
    if (languageAtom != kAtomNativeObject && !oxUri::HasScheme(path.GetString()))
        ResolveUriToPath(source.GetString(), scene->GetBase().GetString(), path);
    *out = scene->ImportCode(keyAtom, languageAtom, path.GetString(), scene->GetRootBox());
    return 0;
}

// Also the body of disconnectObject, as for boxes: nothing to connect, false.
int32_t ConnectObject(Scene*, XArgList*, XVariant* out) {
    *out = false;
    return 0;
}

// The frame of the scene's window box, once its window exists.
oxWindowFrame* RootWindowFrame(Scene* self) {
    oxScene* scene = self->GetScene();
    // dynamic_cast yields null when the root is not a window box, so such scenes, and gone ones,
    // get no frame.
    auto* window = scene ? dynamic_cast<oxWindowBox*>(scene->GetRootBox()) : nullptr;
    return window ? window->GetWindowFrame() : nullptr;
}

int32_t SetPosition(Scene* self, XArgList*, XVariant* out) {
    // SetPlacement is called with no arguments: the script's argument is not read.
    if (oxWindowFrame* frame = RootWindowFrame(self)) frame->SetPlacement();
    *out = false; // placements have no effect on this device
    return 0;
}

int32_t GetPosition(Scene* self, XArgList*, XVariant* out) {
    // With no frame the text is empty. out is set only while the scene exists, so a gone scene
    // leaves out untouched.
    const std::u16string text = RootWindowFrame(self) ? RootWindowFrame(self)->GetPlacement() : std::u16string();
    if (self->GetScene()) *out = text.c_str();
    return 0;
}

int32_t FlashWindow(Scene* self, XArgList* args, XVariant*) {
    const bool on = ArgBool(args, 0); // the second argument is read by no one
    if (oxWindowFrame* frame = RootWindowFrame(self)) frame->SetFlashing(on);
    return 0;
}

int32_t MonitorRectFromPoint(Scene*, XArgList* args, XVariant* out) {
    // The factory writes the monitor rectangle object straight into out from the two integer
    // arguments. The scene is not consulted.
    Factory::CreateMonitorRectFromPoint(ArgInt(args, 0), ArgInt(args, 1), out);
    return 0;
}

int32_t DoesKeyCodeMatch(Scene* self, XArgList* args, XVariant* out) {
    TWString name = ArgText(args, 0);
    // Script arguments after the key name come as ctrl, alt, shift, while the event constructor
    // below takes shift, ctrl, alt.
    bool ctrl = ArgBool(args, 1), alt = ArgBool(args, 2), shift = ArgBool(args, 3);
    *out = false;
    oxScene* scene = self->GetScene();
    if (!scene || name.IsEmpty()) return 0;
    // The key name is turned into a key code, which fills both code positions of the key-press
    // event.
    uint16_t code = KeyCodeFromText(name.GetString());
    oxKeyEvent event(kAtomKeyPress, nullptr, nullptr, code, shift, ctrl, alt, code);
    *out = scene->MatchKeyCode(&event, nullptr, nullptr) != nullptr;
    return 0;
}

int32_t DestroyBox(Scene* self, XArgList* args, XVariant* out) {
    RefPtr<XObject> held;
    // held keeps the Box wrapper alive for the whole call, including after the box is destroyed.
    oxBox* box = ArgBox(args, 0, held);
    oxScene* scene = self->GetScene();
    *out = false;
    if (!box || !scene) return 0;
    // Only a box that a parent or this Scene object holds can go: the root and boxes nobody here
    // holds are refused, since destroying them would free what others still point at.
    if (oxBox* parent = box->GetParent()) {
        // RemoveChild with false gives back the removed box, or null if it could not be removed,
        // in which case nothing is destroyed.
        box = parent->RemoveChild(box, false);
        if (!box) return 0;
        // A parented box is also dropped from this Scene object's made boxes.
        self->DropMadeBox(box);
    } else if (!self->TakeMadeBox(box)) {
        return 0;
    }
    // Reached only after the box has been detached from its parent or from this object's holds.
    scene->DestroyBox(box);
    *out = true;
    return 0;
}

int32_t OpenDialog(Scene* self, XArgList* args, XVariant*) {
    RefPtr<XObject> params(ArgObject(args, 0));
    // Unlike most methods here, a missing params object or a gone scene is returned to the caller
    // as XR_FAIL.
    if (!params || !self->GetScene()) return NUBO::XR_FAIL;
    // The dialog's outcome is not passed back: once it is opened, the method answers 0.
    OpenBuiltInDialog(self, params.get());
    return 0;
}

int32_t OpenSheetDialog(Scene* self, XArgList* args, XVariant*) {
    RefPtr<XObject> params(ArgObject(args, 0));
    if (!params || !self->GetScene()) return NUBO::XR_FAIL;
    // The sheet variant's boolean result becomes 0 or XR_FAIL.
    return OpenBuiltInSheetDialog(self, params.get()) ? 0 : NUBO::XR_FAIL;
}

// Takes uri by value and returns it resolved against the scene base. Empty strings and uris with a
// scheme come back unchanged. scene must not be null.
TWString ResolvedAgainstScene(oxScene* scene, TWString uri) {
    if (!uri.IsEmpty() && !oxUri::HasScheme(uri.GetString()))
        ResolveUriToPath(uri.GetString(), scene->GetBase().GetString(), uri);
    return uri;
}

int32_t ReplaceLibrary(Scene* self, XArgList* args, XVariant*) {
    oxScene* scene = self->GetScene();
    oxRuntime* runtime = RuntimeOf(scene);
    // Fails only when there is no scene or runtime. An empty or unknown old uri, or an empty new
    // uri, is silently ignored.
    if (!runtime) return NUBO::XR_FAIL;
    TWString oldUri = ResolvedAgainstScene(scene, ArgText(args, 0));
    TWString newUri = ResolvedAgainstScene(scene, ArgText(args, 1));
    // The old library is looked up in this scene by its resolved uri.
    oxLibrary* old = oldUri.IsEmpty() ? nullptr : scene->FindLibrary(oldUri.GetString(), false);
    // The runtime performs the replacement, given the old library, the new uri and this scene.
    if (old && !newUri.IsEmpty()) runtime->ReplaceLibrary(old, newUri.GetString(), scene);
    return 0;
}

int32_t SetThemeForAlias(Scene* self, XArgList* args, XVariant* out) {
    oxScene* scene = self->GetScene();
    TWString alias = ArgText(args, 0);
    TWString uri = ArgText(args, 1);
    // alias and uri go to the scene unresolved, unlike the uris of replaceLibrary.
    oxLibrary* library = scene ? scene->SetThemeForAlias(alias.GetString(), uri.GetString()) : nullptr;
    // Both a gone scene and a null library from the scene are reported as XR_FAIL.
    if (!library) return NUBO::XR_FAIL;
    XObject* object = nullptr;
    if (oxScriptObjectCache* cache = CacheOf(scene)) cache->GetLibraryObject(library, &object);
    PutObject(out, object);
    return 0;
}

int32_t RemoveLibrary(Scene* self, XArgList* args, XVariant*) {
    oxScene* scene = self->GetScene();
    if (!scene) return NUBO::XR_FAIL;
    TWString uri = ArgText(args, 0);
    oxRuntime* runtime = RuntimeOf(scene);
    // The library is looked up in the runtime by the uri as given, with no resolving against the
    // scene base. An unknown uri is quietly ignored.
    if (oxLibrary* library = runtime ? runtime->FindLibrary(uri.GetString()) : nullptr) {
        // The removal is bracketed by BeginUpdate and EndUpdate, like importLibrary, with true
        // passed to RemoveImport.
        scene->BeginUpdate();
        scene->RemoveImport(library, true);
        scene->EndUpdate();
    }
    return 0;
}

int32_t AddCommandGroup(Scene* self, XArgList* args, XVariant* out) {
    oxScene* scene = self->GetScene();
    TWString id = ArgText(args, 0);
    XObject* object = nullptr;
    oxScriptObjectCache* cache = CacheOf(scene);
    // A non-null cache implies the scene exists, since CacheOf returns null for a null scene. An
    // empty id puts null.
    if (cache && !id.IsEmpty())
        cache->GetCommandGroupObject(scene->AddCommandGroup(oxAtoms::Intern(id.GetString())), &object);
    PutObject(out, object);
    return 0;
}

int32_t AddKeyGroup(Scene* self, XArgList* args, XVariant* out) {
    oxScene* scene = self->GetScene();
    TWString id = ArgText(args, 0);
    XObject* object = nullptr;
    oxScriptObjectCache* cache = CacheOf(scene);
    if (cache && !id.IsEmpty()) cache->GetKeyGroupObject(scene->AddKeyGroup(oxAtoms::Intern(id.GetString())), &object);
    PutObject(out, object);
    return 0;
}

// The group of a CommandGroup (or KeyGroup) object that still has it, else null.
template <class Group> Group* GroupArg(XArgList* args, NUBO::XClassDescriptor* descriptor) {
    // Only objects of the given class are taken. The wrapper's reference is released here, and
    // only the native pointer is returned.
    XObject* object = ArgObjectOf(args, 0, descriptor);
    // A detached wrapper yields null, so removing a group that is already gone answers false.
    Group* group = object ? static_cast<Group*>(static_cast<oxNativeWrapper*>(object)->GetNative()) : nullptr;
    if (object) object->Release();
    return group;
}

int32_t RemoveCommandGroup(Scene* self, XArgList* args, XVariant* out) {
    oxScene* scene = self->GetScene();
    auto* group = GroupArg<oxCommandGroupElement>(args, &wrapper_class::CommandGroup);
    *out = scene && group && scene->RemoveCommandGroup(group);
    return 0;
}

int32_t RemoveKeyGroup(Scene* self, XArgList* args, XVariant* out) {
    oxScene* scene = self->GetScene();
    auto* group = GroupArg<oxKeyGroupElement>(args, &wrapper_class::KeyGroup);
    *out = scene && group && scene->RemoveKeyGroup(group);
    return 0;
}

// The wrapper of one of the scene's groups into `out`.
void PutGroup(oxScene* scene, oxElement* group, XVariant* out) {
    XObject* object = nullptr;
    // A null group or a missing cache puts null. Otherwise the tag picks the wrapper kind: the
    // command-group tag gets a CommandGroup wrapper, and any other tag a KeyGroup one.
    if (oxScriptObjectCache* cache = group ? CacheOf(scene) : nullptr) {
        if (group->GetTag() == kAtomCommandGroup)
            cache->GetCommandGroupObject(group, &object);
        else
            cache->GetKeyGroupObject(group, &object);
    }
    PutObject(out, object);
}

int32_t GetCommandGroupById(Scene* self, XArgList* args, XVariant* out) {
    oxScene* scene = self->GetScene();
    TWString id = ArgText(args, 0);
    // An empty id or a gone scene leaves out untouched. An unknown id puts null through PutGroup.
    if (scene && !id.IsEmpty()) PutGroup(scene, scene->FindCommandGroup(oxAtoms::Intern(id.GetString())), out);
    return 0;
}

int32_t GetKeyGroupById(Scene* self, XArgList* args, XVariant* out) {
    oxScene* scene = self->GetScene();
    TWString id = ArgText(args, 0);
    if (scene && !id.IsEmpty()) PutGroup(scene, scene->FindKeyGroup(oxAtoms::Intern(id.GetString())), out);
    return 0;
}

int32_t GetBoxAtPoint(Scene* self, XArgList* args, XVariant* out) {
    oxScene* scene = self->GetScene();
    oxBox* root = scene ? scene->GetRootBox() : nullptr;
    if (!root) return NUBO::XR_FAIL;
    // The two integer arguments form the point, which is hit-tested against the root's tree.
    oxBox* box = root->HitTest(oxPoint{ArgInt(args, 0), ArgInt(args, 1)});
    // A miss is reported as XR_FAIL rather than as a null result.
    if (!box) return NUBO::XR_FAIL;
    PutBox(out, scene, box);
    return 0;
}

// The scene's scripts run in its engine context's global object, which is what a script's id names.
int32_t GetScriptById(Scene* self, XArgList* args, XVariant* out) {
    oxScene* scene = self->GetScene();
    oxRuntime* runtime = RuntimeOf(scene);
    oxAtom id = oxAtoms::Find(ArgText(args, 0).GetString());
    // The id must name a script, but only its presence is checked. Any found id leads to the same
    // global object.
    oxSceneScript* script = scene && id ? scene->GetScriptById(id) : nullptr;
    oxScriptContextManager* manager = runtime ? runtime->GetScriptContextManager() : nullptr;
    oxScriptContext* raw = nullptr;
    // A missing script, empty context name, missing manager, or failing GetContext each give
    // XR_FAIL.
    if (!script || scene->GetContextName().IsEmpty() || !manager ||
        manager->GetContext(scene->GetContextName().GetString(), &raw) != 0)
        return NUBO::XR_FAIL;
    // Takes over the reference GetContext handed back.
    RefPtr<oxScriptContext> context(raw);
    XVariant global;
    if (FAILED(context->GetScriptObject(u"", &global))) return NUBO::XR_FAIL;
    // A result that is not an object is XR_FAIL.
    RefPtr<XObject> object(global.ToXObject());
    if (!object) return NUBO::XR_FAIL;
    out->SetObject(object.get());
    return 0;
}

// -- properties ------------------------------------------------------------------------------------

int32_t GetParamsDictionary(Scene* self, XVariant* out) {
    // Property getters report a gone scene as XR_FAIL, while the methods above mostly answer 0.
    if (!self->GetScene()) return NUBO::XR_FAIL;
    // The dictionary comes from this Scene object, not from the native scene.
    out->SetObject(self->GetParamsDictionary());
    return 0;
}

int32_t GetRootBox(Scene* self, XVariant* out) {
    oxScene* scene = self->GetScene();
    if (!scene) return NUBO::XR_FAIL;
    // A scene without a root box leaves out untouched.
    if (scene->GetRootBox()) PutBox(out, scene, scene->GetRootBox());
    return 0;
}

int32_t GetParentScene(Scene* self, XVariant* out) {
    oxScene* scene = self->GetScene();
    if (!scene) return NUBO::XR_FAIL;
    // A scene with no opener leaves out untouched. Otherwise the opener's own Scene wrapper is
    // put.
    if (scene->GetOpener()) PutScene(out, scene->GetOpener());
    return 0;
}

int32_t GetUrl(Scene* self, XVariant* out) {
    oxScene* scene = self->GetScene();
    if (!scene) return NUBO::XR_FAIL;
    *out = scene->GetUri();
    return 0;
}

int32_t GetName(Scene* self, XVariant* out) {
    oxScene* scene = self->GetScene();
    if (!scene) return NUBO::XR_FAIL;
    // An empty name leaves out untouched rather than putting an empty string.
    if (!scene->GetName().IsEmpty()) *out = scene->GetName();
    return 0;
}

int32_t GetFocusedBox(Scene* self, XVariant* out) {
    oxScene* scene = self->GetScene();
    if (!scene) return NUBO::XR_FAIL;
    if (scene->GetFocusedBox()) PutBox(out, scene, scene->GetFocusedBox());
    return 0;
}

// The box of a Box object value, or none for any other value.
oxBox* BoxOfValue(const VARIANT& value, RefPtr<XObject>& held) {
    // The value is read as an object. Any non-object value gives null, which the class test then
    // rejects.
    held = RefPtr<XObject>(XVariant(value).ToXObject());
    // Only Box-class objects are unwrapped. Anything else, including null, yields no box. A
    // detached Box also yields null.
    if (!XObject::IsKindOf(held.get(), &wrapper_class::Box)) return nullptr;
    return static_cast<oxBox*>(static_cast<oxNativeWrapper*>(held.get())->GetNative());
}

int32_t SetFocusedBox(Scene* self, const VARIANT& value) {
    oxScene* scene = self->GetScene();
    if (!scene) return NUBO::XR_FAIL;
    RefPtr<XObject> held;
    // A non-Box value, or a detached box, passes null to SetFocusedBox.
    scene->SetFocusedBox(BoxOfValue(value, held));
    return 0;
}

int32_t GetDefaultButton(Scene* self, XVariant* out) {
    oxScene* scene = self->GetScene();
    if (!scene) return NUBO::XR_FAIL;
    if (oxBox* box = scene->GetDefaultButton()) PutBox(out, scene, box);
    return 0;
}

int32_t SetDefaultButton(Scene* self, const VARIANT& value) {
    oxScene* scene = self->GetScene();
    if (!scene) return NUBO::XR_FAIL;
    RefPtr<XObject> held;
    scene->SetDefaultButton(BoxOfValue(value, held));
    return 0;
}

// The box the focus goes back to when the user leaves a menu bar: the active native text record.
int32_t GetSavedFocusedBox(Scene* self, XVariant* out) {
    oxScene* scene = self->GetScene();
    if (!scene) return NUBO::XR_FAIL;
    // Put even when no native text is active, in which case PutBox receives a null box.
    PutBox(out, scene, scene->GetActiveNativeText());
    return 0;
}

int32_t GetMonitorRect(Scene* self, XVariant* out) {
    oxScene* scene = self->GetScene();
    oxBox* root = scene ? scene->GetRootBox() : nullptr;
    if (!root) return NUBO::XR_FAIL;
    // The root's left and top style values are used as the point, so the result is the monitor
    // rectangle at the root's top-left position.
    oxStyleValue left, top;
    root->GetStyleValue(kStyle_left, &left);
    root->GetStyleValue(kStyle_top, &top);
    Factory::CreateMonitorRectFromPoint(left.GetInt(), top.GetInt(), out);
    return 0;
}

int32_t GetLibrary(Scene* self, XVariant* out) {
    oxScene* scene = self->GetScene();
    if (!scene) return NUBO::XR_FAIL;
    XObject* object = nullptr;
    // The scene itself is given to GetLibraryObject, so the result is the scene's own library
    // wrapper.
    if (oxScriptObjectCache* cache = CacheOf(scene)) cache->GetLibraryObject(scene, &object);
    PutObject(out, object);
    return 0;
}

// One getter serves each state flag by masking kFlag against GetState. The waiting and blockLayout
// rows below both use it.
template <uint32_t kFlag> int32_t GetFlag(Scene* self, XVariant* out) {
    oxScene* scene = self->GetScene();
    if (!scene) return NUBO::XR_FAIL;
    *out = (scene->GetState() & kFlag) != 0;
    return 0;
}

int32_t SetWaiting(Scene* self, const VARIANT& value) {
    oxScene* scene = self->GetScene();
    if (!scene) return NUBO::XR_FAIL;
    // The value goes through ToBool, so any value that converts to true sets waiting.
    scene->SetWaiting(XVariant(value).ToBool());
    return 0;
}

int32_t SetBlockLayout(Scene* self, const VARIANT& value) {
    oxScene* scene = self->GetScene();
    if (!scene) return NUBO::XR_FAIL;
    // Writes the same kLayoutBlocked flag that the blockLayout getter reads.
    scene->SetStateFlag(oxScene::kLayoutBlocked, XVariant(value).ToBool());
    return 0;
}

int32_t GetCommandGroupCount(Scene* self, XVariant* out) {
    *out = self->GetScene() ? int(self->GetScene()->GetCommandGroupCount()) : -1;
    return 0;
}

int32_t GetKeyGroupCount(Scene* self, XVariant* out) {
    *out = self->GetScene() ? int(self->GetScene()->GetKeyGroupCount()) : -1;
    return 0;
}

// An array of the wrappers of the scene's command (or key) groups in list order.
template <bool Commands> int32_t GetGroups(Scene* self, XVariant* out) {
    oxScene* scene = self->GetScene();
    if (!scene) return NUBO::XR_FAIL;
    NUBO::XArray* array = nullptr;
    // If the array cannot be created, the method answers 0 with out untouched.
    if (NUBO::CreateXArray(&array) != 0) return 0;
    // Commands picks, at compile time, which list and which count are read.
    const size_t count = Commands ? scene->GetCommandGroupCount() : scene->GetKeyGroupCount();
    for (size_t i = 0; i < count; ++i) {
        XVariant item;
        PutGroup(scene, Commands ? static_cast<oxElement*>(scene->GetCommandGroupAt(i)) : scene->GetKeyGroupAt(i),
                 &item);
        // Stops at the first AddValue failure, leaving a partial array that is still put.
        if (array->AddValue(item) != 0) break;
    }
    PutObject(out, array);
    return 0;
}

using script_class::MethodRow;
using script_class::ObjectMethodRow;
using script_class::ObjectPropertyRow;
using script_class::PropertyRow;

// Each row binds a script name to a function. Method rows carry a declared argument count, and
// property rows carry a getter and optionally a setter. Object rows are used for members that put
// an object.
const NUBO::XMemberEntry kMembers[] = {
    MethodRow<0, Close>("close"),
    MethodRow<0, Layout>("layout"),
    MethodRow<0, Paint>("paint"),
    ObjectMethodRow<1, CreateBox>("createBox"),
    ObjectMethodRow<1, GetBoxById>("getBoxById"),
    ObjectMethodRow<1, GetBoxesByTag>("getBoxesByTag"),
    ObjectMethodRow<1, ImportLibrary>("importLibrary"),
    ObjectMethodRow<1, GetResourceById>("getResourceById"),
    ObjectMethodRow<1, GetCommandById>("getCommandById"),
    MethodRow<1, DoCommand>("doCommand"),
    MethodRow<0, AdvanceFocus>("advanceFocus"),
    MethodRow<0, RewindFocus>("rewindFocus"),
    MethodRow<1, SeekFocus>("seekFocus"),
    ObjectMethodRow<2, Alert>("alert"),
    ObjectMethodRow<3, Prompt>("prompt"),
    ObjectMethodRow<2, Confirm>("confirm"),
    MethodRow<2, AddDOMObject>("addDOMObject"),
    MethodRow<1, RemoveDOMObject>("removeDOMObject"),
    MethodRow<2, SendMessage>("sendMessage"),
    MethodRow<2, FlashWindow>("flashWindow"),
    MethodRow<3, Nothing>("displaySystemMenu"),
    MethodRow<2, ShowHelpBox>("showHelpBox"),
    MethodRow<0, CloseHelpBox>("closeHelpBox"),
    MethodRow<2, ImportScript>("importScript"),
    MethodRow<3, ImportCode>("importCode"),
    MethodRow<2, ConnectObject>("connectObject"),
    MethodRow<0, ConnectObject>("disconnectObject"),
    MethodRow<1, SetPosition>("setPosition"),
    MethodRow<0, GetPosition>("getPosition"),
    ObjectMethodRow<2, MonitorRectFromPoint>("monitorRectFromPoint"),
    MethodRow<4, DoesKeyCodeMatch>("doesKeyCodeMatch"),
    MethodRow<1, DestroyBox>("destroyBox"),
    MethodRow<1, OpenDialog>("openDialog"),
    MethodRow<1, OpenSheetDialog>("openSheetDialog"),
    MethodRow<2, ReplaceLibrary>("replaceLibrary"),
    ObjectMethodRow<2, SetThemeForAlias>("setThemeForAlias"),
    MethodRow<1, RemoveLibrary>("removeLibrary"),
    ObjectMethodRow<1, AddCommandGroup>("addCommandGroup"),
    MethodRow<1, RemoveCommandGroup>("removeCommandGroup"),
    ObjectMethodRow<1, GetCommandGroupById>("getCommandGroupById"),
    ObjectMethodRow<1, AddKeyGroup>("addKeyGroup"),
    MethodRow<1, RemoveKeyGroup>("removeKeyGroup"),
    ObjectMethodRow<1, GetKeyGroupById>("getKeyGroupById"),
    ObjectMethodRow<2, GetBoxAtPoint>("getBoxAtPoint"),
    ObjectMethodRow<1, GetScriptById>("getScriptById"),
    ObjectPropertyRow<GetParamsDictionary>("paramsDictionary"),
    ObjectPropertyRow<GetRootBox>("rootBox"),
    ObjectPropertyRow<GetParentScene>("parentScene"),
    PropertyRow<GetUrl>("url"),
    PropertyRow<GetName>("name"),
    ObjectPropertyRow<GetFocusedBox, SetFocusedBox>("focusedBox"),
    ObjectPropertyRow<GetMonitorRect>("monitorRect"),
    ObjectPropertyRow<GetLibrary>("library"),
    ObjectPropertyRow<GetDefaultButton, SetDefaultButton>("defaultButton"),
    ObjectPropertyRow<GetSavedFocusedBox>("savedFocusedBox"),
    PropertyRow<GetFlag<oxScene::kWaiting>, SetWaiting>("waiting"),
    PropertyRow<GetFlag<oxScene::kLayoutBlocked>, SetBlockLayout>("blockLayout"),
    PropertyRow<GetCommandGroupCount>("commandGroupCount"),
    ObjectPropertyRow<GetGroups<true>>("commandGroups"),
    PropertyRow<GetKeyGroupCount>("keyGroupCount"),
    ObjectPropertyRow<GetGroups<false>>("keyGroups"),
    NUBO::XMemberEnd(),
};

// Keeps the table in step with the count in the descriptor below: adding a row means raising both
// 62s.
static_assert(sizeof(kMembers) / sizeof(kMembers[0]) == 62, "61 members and the end");

} // namespace

// Declares the Scene class with 62 entries, the end row included, and XObject's descriptor as its
// parent.
NUBO::XClassDescriptor Scene::Descriptor = {"Scene", 62, kMembers, &XObject::Descriptor, 0, {}};
