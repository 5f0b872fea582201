#pragma once
// The program run by a benchmark as a person meets it: its own start-up in a headless window against
// the demo service on loopback, signed in as ann. A case's body runs once the first scene is open;
// the loop is pumped until the screen shows what the body waits for.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/win_main.h"
#include "platform/backend/headless.h"
#include "platform/backend/headless_input.h"
#include "platform/shell/registry.h"
#include "platform/shell/task_bar.h"
#include "platform/tests/pump.h"
#include "platform/tests/test_service.h"
#include "platform/win/screen.h"
#include "toolkit/base/atoms.h"
#include "toolkit/core/box.h"
#include "toolkit/scene/runtime.h"
#include "toolkit/scene/scene.h"
#include "toolkit/script/shell.h"

namespace bench_program {

namespace headless = platform::headless;

inline Shell*& CurrentShell() {
    static Shell* shell = nullptr;
    return shell;
}

inline oxBox* BoxIn(const WCHAR* sceneName, const WCHAR* id) {
    oxScene* scene = CurrentShell()->GetRuntime()->FindSceneByName(sceneName);
    return scene ? scene->GetBoxById(oxAtoms::Intern(id), false) : nullptr;
}

inline int Children(const WCHAR* sceneName, const WCHAR* id) {
    oxBox* box = BoxIn(sceneName, id);
    return box ? box->GetChildCount() : -1;
}

// Pumps the loop until `done` holds, then until nothing is left to paint.
inline bool Until(const std::function<bool()>& done) {
    const bool ok = test::PumpUntil(done);
    headless::RunUntilIdle();
    return ok;
}

inline void SetValue(const WCHAR* sceneName, const WCHAR* id, const WCHAR* value) {
    BoxIn(sceneName, id)->SetAttribute(oxAtoms::Intern(u"value"), value, true, false);
}

// The sign-in fields filled in.
inline void FillSignIn() {
    SetValue(u"main", u"login", u"ann");
    SetValue(u"main", u"password", u"weft");
    headless::RunUntilIdle();
}

// The service's contacts of ann, each a row of the list once signed in.
constexpr int kContacts = 16;

inline bool SignIn() {
    headless::SoftKey(1);
    return Until([] { return Children(u"contacts", u"rows") == kContacts; });
}

// Runs the program; once its first scene is open `run` runs, then the program ends.
inline void RunProgram(benchmark::State& state, void (*run)(benchmark::State&)) {
    static benchmark::State* current = nullptr;
    static void (*body)(benchmark::State&) = nullptr;
    current = &state;
    body = run;
    app::SetSceneDriver([](Shell* s) {
        CurrentShell() = s;
        headless::RunUntilIdle();
        body(*current);
        while (s->GetRuntime()->GetSceneCount() > 0) // the last scene closing ends the loop
            s->GetRuntime()->GetSceneAt(s->GetRuntime()->GetSceneCount() - 1)->Close(true);
    });
    if (WinMain(nullptr, nullptr, nullptr, 0) != 0) state.SkipWithError("the program failed");
    app::SetSceneDriver(nullptr);
    platform::shell::ResetShell();
    CurrentShell() = nullptr;
}

// A benchmark's main: the demo service, the program's settings in a folder of its own, the screen.
inline int Main(int argc, char** argv, const ScreenConfig& screen) {
    test::TestService service(DEMO_SERVICE_SCRIPT, {"--control", "--reply-delay", "0"});
    if (!service.HttpsReady()) return 1;
    char folder[] = "/tmp/tandu-bench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    setenv("TANDU_HEADLESS", "1", 1);
    setenv("TANDU_CA_FILE", service.CaFile().c_str(), 1);
    setenv("TANDU_LOGIN_URL", service.Https("/auth/").c_str(), 1);
    setenv("TANDU_REGISTRY", (std::string(folder) + "/registry.sqlite3").c_str(), 1);
    setenv("TANDU_RUNTIME_DIR", folder, 1); // no other running program takes the start over
    ConfigureScreen(screen);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    platform::registry::CloseDatabase();
    std::filesystem::remove_all(folder);
    return 0;
}

} // namespace bench_program
