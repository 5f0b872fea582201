#pragma once
// The toolkit of a benchmark, started as the program starts it in a headless window.
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/backend/headless.h"
#include "platform/shell/path_map.h"
#include "runtime/script_object.h"
#include "toolkit/scene/runtime.h"
#include "toolkit/scene/scene.h"
#include "toolkit/script/application.h"
#include "toolkit/script/shell.h"

namespace bench_support {

// The folders WriteTempFile made, removed when the process ends.
struct TempFolders {
    std::set<std::filesystem::path> made;
    ~TempFolders() {
        std::error_code ignored;
        for (const std::filesystem::path& folder : made)
            std::filesystem::remove_all(folder, ignored);
    }
};

// Writes a generated file into a folder of this process named after `prefix`; answers its device
// path ("\\tmp\\..."), as scenes are opened.
inline std::string WriteTempFile(const std::string& prefix, const std::string& name, const std::string& text) {
    namespace fs = std::filesystem;
    static TempFolders folders;
    const fs::path folder = fs::temp_directory_path() / (prefix + "-" + std::to_string(getpid()));
    fs::create_directories(folder);
    folders.made.insert(folder);
    const fs::path path = folder / name;
    std::ofstream(path) << text;
    std::string device = path.string();
    for (char& c : device)
        if (c == '/') c = '\\';
    return device;
}

// Hears the runtime's loading and script errors: a bench whose scene failed must not time what is
// left of it.
class ErrorListener : public NUBO::XObject {
public:
    static NUBO::XClassDescriptor Descriptor;
    NUBO::XClassDescriptor* GetClassDescriptor() override { return &Descriptor; }
    std::string first; // the first error heard, "source:line: message"

    static int32_t OnSceneLoadingError(NUBO::XObject* object, int, NUBO::XArgList* args, NUBO::XVariant*) {
        auto* self = static_cast<ErrorListener*>(object);
        if (!self->first.empty()) return 0;
        NUBO::TWString source = args->GetArg(0)->ToString(), message = args->GetArg(3)->ToString();
        self->first = Utf8(source.GetString()) + ":" + std::to_string(args->GetArg(1)->ToInt32()) + ": " +
                      Utf8(message.GetString());
        return 0;
    }

private:
    static std::string Utf8(const WCHAR* text) {
        return text ? platform::Utf8FromWide(text, std::char_traits<char16_t>::length(text)) : std::string();
    }
};

inline const NUBO::XMemberEntry kErrorListenerMembers[] = {
    NUBO::XMethod("onSceneLoadingError", ErrorListener::OnSceneLoadingError),
    NUBO::XMemberEnd(),
};
inline NUBO::XClassDescriptor ErrorListener::Descriptor = {
    "BenchErrorListener", 1, kErrorListenerMembers, &NUBO::XObject::Descriptor, 0, {}};

// The toolkit started as the program starts it; stopped when it goes.
class Toolkit {
public:
    Toolkit() {
        app_ = new oxApplication();
        app_->AddRef();
        ok_ = app_->Init() == 1;
        errors_ = new ErrorListener();
        errors_->AddRef();
        if (ok_) app_->GetShell()->AddListener(errors_);
    }
    ~Toolkit() {
        app_->Shutdown();
        app_->Release();
        platform::headless::RunUntilIdle();
        errors_->Release();
    }
    bool Ok() const { return ok_; }
    // The first loading or script error since the toolkit started, or empty.
    const std::string& Error() const { return errors_->first; }
    oxRuntime* Runtime() const { return app_->GetShell()->GetRuntime(); }
    ::Shell* Shell() const { return app_->GetShell(); }

    // Opens `uri` in its window and runs the loop until the window is laid out and painted; null
    // when the scene or one of its scripts failed (Error() tells why; the scene is closed).
    oxScene* Open(const std::u16string& uri, const WCHAR* name = nullptr) {
        oxScene* scene = Runtime()->OpenSceneSimple(uri.c_str(), nullptr, name, nullptr, nullptr, false);
        platform::headless::RunUntilIdle();
        if (scene && !Error().empty()) {
            std::fprintf(stderr, "%s\n", Error().c_str());
            Close(scene);
            return nullptr;
        }
        return scene;
    }
    static void Close(oxScene* scene) {
        scene->Close(true);
        platform::headless::RunUntilIdle();
    }

private:
    oxApplication* app_ = nullptr;
    ErrorListener* errors_ = nullptr;
    bool ok_ = false;
};

} // namespace bench_support
