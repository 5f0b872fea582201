/*
 * Builds the fixture for script API tests. SetUp starts an application and registers a probe
 * object with the shell under the name "probe". It then copies the program's resources next to the
 * host program and copies the test data into a new, uniquely named folder inside them; that
 * folder's name becomes the package. Open turns a fixture name into a box URI in that package and
 * opens a scene. Run and Call find the scene's script context by its context name and run or
 * evaluate text there. TearDown shuts the application down, checks that only the fixture still
 * holds the probe, and deletes the folder.
 */
#include "toolkit/script/tests/script_api_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/shell/path_map.h"
#include "runtime/ref_ptr.h"
#include "toolkit/base/atoms.h"
#include "toolkit/core/box.h"
#include "toolkit/scene/runtime.h"
#include "toolkit/scene/scene.h"
#include "toolkit/script/native_wrapper.h"
#include "toolkit/script/shell.h"
#include "toolkit/scripthost/script_context.h"
#include "toolkit/scripthost/script_context_manager.h"

namespace fs = std::filesystem;
using NUBO::XArgList;
using NUBO::XObject;
using NUBO::XVariant;

namespace script_api_test {
namespace {

// A stand-in for the toolkit's built-in dialog scene where the tree does not have it yet.
const char* kDialogStandIn = "<window xmlns=\"http://www.kestrum.com/weftly/box.xsd\" id=\"builtInDialog\"/>\n";

// Answers the class descriptor name of the object passed as the first argument, or "none" when
// that argument gives no object, then releases the object it read.
int32_t ClassName(XObject*, int, XArgList* args, XVariant* result) {
    XObject* object = args->GetArg(0)->ToXObject();
    *result = NUBO::TWString(object ? object->GetClassDescriptor()->name : "none", u"utf-8");
    if (object) object->Release();
    return 0;
}

// Answers the atom name of the box's tag when the argument is a native wrapper of the Box class,
// and "detached" for anything else, including no object.
int32_t Tag(XObject*, int, XArgList* args, XVariant* result) {
    XObject* object = args->GetArg(0)->ToXObject();
    auto* box = NUBO::XObject::IsKindOf(object, &wrapper_class::Box)
                    ? static_cast<oxBox*>(static_cast<oxNativeWrapper*>(object)->GetNative())
                    : nullptr;
    // The default text stays when no box was found; GetName writes at most 64 wide characters into
    // the buffer.
    WCHAR name[64] = u"detached";
    if (box) oxAtoms::GetName(box->GetTag(), name, 64);
    *result = name;
    if (object) object->Release();
    return 0;
}

// Pre-increments the probe's counter, so each call from script returns one more than the call
// before.
int32_t Tick(XObject* object, int, XArgList*, XVariant* result) {
    *result = ++static_cast<ApiProbe*>(object)->ticks;
    return 0;
}

// The script-visible methods of the probe, closed by the XMemberEnd entry.
const NUBO::XMemberEntry kProbeMembers[] = {
    NUBO::XMethod("className", ClassName),
    NUBO::XMethod("tag", Tag),
    NUBO::XMethod("tick", Tick),
    NUBO::XMemberEnd(),
};

} // namespace

// Names the class "ApiProbe" and points at the member table above and at XObject's descriptor.
NUBO::XClassDescriptor ApiProbe::Descriptor = {"ApiProbe", 4, kProbeMembers, &XObject::Descriptor, 0, {}};

// Copies a tree file by file, each written beside its place and renamed over it, so that tests
// running at the same time never read a half-written scene. Other test programs add and remove
// entries of the program's resources while this walks them: an entry that goes meanwhile is skipped.
void CopyTree(const fs::path& from, const fs::path& to) {
    // Errors in `ignored` are dropped; an error in `walking` ends this directory's loop.
    std::error_code ignored, walking;
    for (fs::directory_iterator it(from, walking), end; !walking && it != end; it.increment(walking)) {
        const fs::path target = to / it->path().filename();
        std::error_code kind;
        // If the entry vanishes, is_directory reports false through `kind`, the copy below then
        // fails, and the entry is skipped.
        if (it->is_directory(kind)) {
            fs::create_directories(target, ignored);
            CopyTree(it->path(), target);
            continue;
        }
        fs::path temp = target;
        // A process-specific suffix, such as "scene.box.4711", keeps two processes copying the
        // same file from sharing a temporary file.
        temp += "." + std::to_string(getpid());
        // Renames only a complete copy; a failed copy leaves the target as it was.
        if (fs::copy_file(it->path(), temp, fs::copy_options::overwrite_existing, ignored))
            fs::rename(temp, target, ignored);
    }
}

std::string Utf8(const WCHAR* text) {
    // A null pointer converts as empty text.
    std::u16string wide(text ? text : u"");
    return platform::Utf8FromWide(wide.c_str(), wide.size());
}

void ScriptApiTest::SetUp() {
    app = new oxApplication();
    app->AddRef();
    // Init must answer 1, or no later step of the test runs.
    ASSERT_EQ(app->Init(), 1);
    probe = new ApiProbe();
    probe->AddRef();
    // The fixture keeps its own reference from AddRef, so TearDown can expect exactly one
    // reference once the application has let go.
    ASSERT_EQ(shell()->AddNamedObject(NUBO::TWString(u"probe"), probe), 0);

    fs::path resources = fs::path(platform::ProgramHostPath()).parent_path() / "resources";
    fs::create_directories(resources);
    // The program's resources sit four levels above the test data directory.
    fs::path source = fs::path(TEST_DATA_DIR) / ".." / ".." / ".." / ".." / "resources";
    CopyTree(source, resources);
    fs::path dialog = resources / "KestrumToolkit" / "content" / "dialog" / "dialog.box";
    if (!fs::exists(dialog)) std::ofstream(dialog) << kDialogStandIn;

    std::string pattern = (resources / "script-api-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so `pattern` then holds the new folder's path.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    package = fs::path(folder).filename().string();
    CopyTree(TEST_DATA_DIR, folder);
}

void ScriptApiTest::TearDown() {
    app->Shutdown();
    app->Release();
    EXPECT_EQ(probe->GetRefCount(), 1) << "an engine still holds the probe";
    probe->Release();
    std::error_code ignored;
    // `folder` is still empty when SetUp stopped before mkdtemp, so nothing is removed.
    if (!folder.empty()) fs::remove_all(folder, ignored);
}

Shell* ScriptApiTest::shell() const {
    return app->GetShell();
}

oxRuntime* ScriptApiTest::runtime() const {
    return shell()->GetRuntime();
}

std::u16string ScriptApiTest::FixtureUri(const std::string& name) const {
    return platform::WideFromUtf8("box://" + package + "/" + name);
}

oxScene* ScriptApiTest::Open(const std::string& fixture, const std::string& name) {
    std::u16string uri = FixtureUri(fixture);
    std::u16string wideName = platform::WideFromUtf8(name);
    return runtime()->OpenSceneSimple(uri.c_str(), nullptr, wideName.c_str(), nullptr, nullptr, false);
}

bool ScriptApiTest::Run(oxScene* scene, const std::string& text) {
    oxScriptContext* raw = nullptr;
    // A nonzero answer means the scene has no context, and nothing runs.
    if (runtime()->GetScriptContextManager()->GetContext(scene->GetContextName().GetString(), &raw) != 0) return false;
    NUBO::RefPtr<oxScriptContext> context(raw);
    std::u16string wide = platform::WideFromUtf8(text);
    return context->RunScript(NUBO::TWString(wide.c_str()), u"", u"") == 0;
}

std::string ScriptApiTest::Call(oxScene* scene, const std::string& expression) {
    oxScriptContext* raw = nullptr;
    if (runtime()->GetScriptContextManager()->GetContext(scene->GetContextName().GetString(), &raw) != 0)
        return "no context";
    NUBO::RefPtr<oxScriptContext> context(raw);
    // Wraps the expression in a function passed to the script's `call`; for example, "1+1" becomes
    // "call(function () { return 1+1; })".
    std::u16string wide = platform::WideFromUtf8("call(function () { return " + expression + "; })");
    XVariant value;
    // The fixed error texts let a test tell a lookup or evaluation failure apart from a value.
    if (context->Evaluate(NUBO::TWString(wide.c_str()), u"", &value) != 0) return "evaluation failed";
    return Utf8(value.ToString().GetString());
}

} // namespace script_api_test
