/*
 * Tests for the URL moniker. Each case calls Bind with a RecordingCallback, pumps messages until
 * the callback hears its stop, and then checks four things: the order and count of callback calls,
 * the result code, the body read from the stream, and that the callback's reference count is back
 * at zero. The fixture's TearDown first checks that no binding outlived the test, then cancels any
 * that did, so one leak cannot spill into later tests.
 */
#include "platform/net/url_moniker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/shell/path_map.h"
#include "platform/tests/hostile_file.h"
#include "platform/tests/http_test_server.h"
#include "platform/tests/pump.h"

namespace {

// Records every call; keeps the binding as the system's own binder does.
class RecordingCallback final : public IBindStatusCallback {
public:
    // Hands out the callback only as IUnknown or IBindStatusCallback, adding a reference each
    // time, so refs counts every reference the binding holds.
    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IBindStatusCallback) {
            *out = static_cast<IBindStatusCallback*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Never deletes: refs only reports whether the binding let go, and tests expect it back at
    // zero.
    ULONG Release() override { return --refs; } // lives on the test's stack

    // Keeps the IBinding with its own reference so a test can call Abort on it; OnStopBinding
    // drops that reference.
    HRESULT OnStartBinding(DWORD, IBinding* b) override {
        calls.push_back("start");
        binding = b;
        binding->AddRef();
        return S_OK;
    }
    HRESULT GetPriority(LONG*) override { return E_NOTIMPL; }
    HRESULT OnLowResource(DWORD) override { return E_NOTIMPL; }
    HRESULT OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return S_OK; }
    // Stores the final result and counts stops; every test expects at most one stop per binding.
    HRESULT OnStopBinding(HRESULT hr, LPCWSTR) override {
        calls.push_back("stop");
        result = hr;
        ++stops;
        if (binding) binding->Release();
        binding = nullptr;
        return S_OK;
    }
    // Asks for an asynchronous bind with asynchronous storage, under which the tests expect data
    // to arrive through OnDataAvailable after Bind has returned MK_S_ASYNCHRONOUS.
    HRESULT GetBindInfo(DWORD* flags, BINDINFO*) override {
        calls.push_back("info");
        *flags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE;
        return S_OK;
    }
    // Earlier notifications only record flags and sizes. The last one clears content and refills
    // it in 65536-byte reads until Read fails or reads zero bytes, so content holds the whole body
    // exactly once.
    HRESULT OnDataAvailable(DWORD flags, DWORD size, FORMATETC*, STGMEDIUM* medium) override {
        ++dataCalls;
        lastFlags = flags;
        sizes.push_back(size);
        if (flags & BSCF_FIRSTDATANOTIFICATION) ++firsts;
        if (flags & BSCF_LASTDATANOTIFICATION) {
            ++lasts;
            content.clear();
            std::vector<char> buffer(1 << 16);
            ULONG read = 0;
            while (SUCCEEDED(medium->pstm->Read(buffer.data(), ULONG(buffer.size()), &read)) && read)
                content.append(buffer.data(), read);
        }
        return S_OK;
    }
    HRESULT OnObjectAvailable(REFIID, IUnknown*) override { return E_NOTIMPL; }

    ULONG refs = 0;
    IBinding* binding = nullptr;
    std::vector<std::string> calls;
    std::vector<DWORD> sizes;
    int dataCalls = 0, firsts = 0, lasts = 0, stops = 0;
    DWORD lastFlags = 0;
    HRESULT result = S_OK;
    std::string content;
};

// A failed moniker creation returns at once without touching the callback; otherwise
// BindToStorage's result is returned. The context and moniker are released on both paths, so
// afterwards only the running binding refers to the callback.
HRESULT Bind(const std::u16string& url, RecordingCallback& callback) {
    IMoniker* moniker = nullptr;
    HRESULT hr = CreateURLMonikerEx(nullptr, url.c_str(), &moniker, 0);
    if (FAILED(hr)) return hr;
    IBindCtx* ctx = nullptr;
    hr = CreateAsyncBindCtx(0, &callback, nullptr, &ctx);
    if (SUCCEEDED(hr)) {
        // Preset to a non-null value so the check below proves an asynchronous bind writes null
        // rather than leaving the pointer alone.
        void* stream = reinterpret_cast<void*>(1);
        hr = moniker->BindToStorage(ctx, nullptr, IID_IStream, &stream);
        EXPECT_EQ(stream, nullptr);
        ctx->Release();
    }
    moniker->Release();
    return hr;
}

class UrlMonikerTest : public ::testing::Test {
protected:
    // Checking before cancelling makes a leaked binding fail the test that started it.
    void TearDown() override {
        EXPECT_EQ(platform::net::RunningBindings(), 0);
        platform::net::CancelAllBindings();
    }
    test::HttpTestServer server;
};

TEST_F(UrlMonikerTest, DownloadsEndWithTheWholeContentOrOneFailure) {
    ASSERT_NE(server.Port(), 0);
    // Builds the expected /big body from the server's own BigByte, so both sides agree byte for
    // byte.
    std::string big(test::HttpTestServer::kBigSize, 0);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = test::HttpTestServer::BigByte(i);
    // A port that refuses connections, which the cases expect to end with INET_E_CANNOT_CONNECT.
    std::string refused = "http://127.0.0.1:" + std::to_string(test::HttpTestServer::RefusingPort()) + "/hello";
    struct Case {
        std::u16string url;
        HRESULT result;
        // Null means the default "hello, world" body; content is compared only when the expected
        // result is S_OK.
        const std::string* content;
    } cases[] = {
        {server.Url("/hello"), S_OK, nullptr},
        {server.Url("/big"), S_OK, &big},
        {server.Url("/missing"), INET_E_RESOURCE_NOT_FOUND, nullptr},
        {std::u16string(refused.begin(), refused.end()), INET_E_CANNOT_CONNECT, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url.begin(), c.url.end()));
        RecordingCallback callback;
        ASSERT_EQ(Bind(c.url, callback), MK_S_ASYNCHRONOUS);
        // Only the start is heard inside the call.
        EXPECT_EQ(callback.calls, (std::vector<std::string>{"info", "start"}));
        // ASSERT so a binding that never stops ends the case instead of checking half-filled
        // state.
        ASSERT_TRUE(test::PumpUntil([&] { return callback.stops > 0; }));
        EXPECT_EQ(callback.stops, 1);
        EXPECT_EQ(callback.result, c.result);
        if (c.result == S_OK) {
            EXPECT_EQ(callback.firsts, 1);
            EXPECT_EQ(callback.lasts, 1);
            EXPECT_TRUE(callback.lastFlags & BSCF_LASTDATANOTIFICATION) << "the last data comes last";
            EXPECT_EQ(callback.content, c.content ? *c.content : "hello, world");
            // The final size counts the whole body, not just the last chunk.
            EXPECT_EQ(callback.sizes.back(), callback.content.size());
        } else {
            // A failed download must never report a last-data notification.
            EXPECT_EQ(callback.lasts, 0);
        }
        EXPECT_EQ(callback.refs, 0u) << "the binding let go of its callback";
    }
}

TEST_F(UrlMonikerTest, AbortEndsAtOnceAndNothingFollows) {
    RecordingCallback callback;
    ASSERT_EQ(Bind(server.Url("/stall"), callback), MK_S_ASYNCHRONOUS);
    // Waits for the server to stall after at least one data notification, so Abort lands in the
    // middle of a body.
    ASSERT_TRUE(test::PumpUntil([&] { return server.Stalled() && callback.dataCalls > 0; }));
    ASSERT_NE(callback.binding, nullptr);
    int dataCalls = callback.dataCalls;
    // Abort delivers OnStopBinding with E_ABORT inside the call; the further pumping shows no data
    // or second stop follows.
    EXPECT_EQ(callback.binding->Abort(), S_OK);
    EXPECT_EQ(callback.stops, 1);
    EXPECT_EQ(callback.result, E_ABORT);
    test::PumpFor(100);
    EXPECT_EQ(callback.stops, 1);
    EXPECT_EQ(callback.dataCalls, dataCalls);
    EXPECT_EQ(callback.lasts, 0);
    EXPECT_EQ(callback.refs, 0u);
}

// Aborting before any pumping must end the call sequence with the stop and deliver no data at all.
TEST_F(UrlMonikerTest, AbortRightAfterTheStartCallsNothingLater) {
    RecordingCallback callback;
    ASSERT_EQ(Bind(server.Url("/hello"), callback), MK_S_ASYNCHRONOUS);
    ASSERT_NE(callback.binding, nullptr);
    callback.binding->Abort();
    test::PumpFor(100);
    EXPECT_EQ(callback.calls, (std::vector<std::string>{"info", "start", "stop"}));
    EXPECT_EQ(callback.dataCalls, 0);
}

TEST_F(UrlMonikerTest, CancellingEveryBindingReleasesCallbacksSilently) {
    RecordingCallback callback;
    ASSERT_EQ(Bind(server.Url("/stall"), callback), MK_S_ASYNCHRONOUS);
    // The test takes over the reference OnStartBinding added, keeping the binding object alive
    // after cancellation so Abort can still be called on it and then released.
    IBinding* binding = callback.binding;
    callback.binding = nullptr;
    // Cancelling returns how many bindings it ended and lets go of the callback without calling
    // OnStopBinding.
    EXPECT_EQ(platform::net::CancelAllBindings(), 1);
    EXPECT_EQ(callback.stops, 0);
    EXPECT_EQ(callback.refs, 0u);
    EXPECT_EQ(binding->Abort(), S_FALSE) << "already ended";
    binding->Release();
}

TEST_F(UrlMonikerTest, FileUrlsReadDevicePaths) {
    // A folder unique to this process, with a space in the subfolder name to exercise
    // percent-decoding.
    std::string host = std::filesystem::temp_directory_path() / ("tandu-moniker-" + std::to_string(getpid()));
    std::filesystem::create_directories(host + "/a b");
    std::ofstream(host + "/a b/scene.box") << "<box/>";
    std::u16string device = platform::DevicePathFromHost(host);
    ASSERT_FALSE(device.empty());
    for (std::u16string url : {u"file://" + device + u"/a%20b/scene.box", u"file:" + device + u"\\a b\\scene.box"}) {
        RecordingCallback callback;
        ASSERT_EQ(Bind(url, callback), MK_S_ASYNCHRONOUS);
        ASSERT_TRUE(test::PumpUntil([&] { return callback.stops > 0; }));
        EXPECT_EQ(callback.result, S_OK);
        EXPECT_EQ(callback.content, "<box/>");
    }
    RecordingCallback missing;
    // A missing file still binds asynchronously and fails later with INET_E_RESOURCE_NOT_FOUND.
    ASSERT_EQ(Bind(u"file://" + device + u"/none.box", missing), MK_S_ASYNCHRONOUS);
    ASSERT_TRUE(test::PumpUntil([&] { return missing.stops > 0; }));
    EXPECT_EQ(missing.result, INET_E_RESOURCE_NOT_FOUND);
    std::filesystem::remove_all(host);
}

TEST_F(UrlMonikerTest, FileUrlsRefuseWhatIsNotARegularFile) {
    const std::string host =
        std::filesystem::temp_directory_path() / ("tandu-moniker-hostile-" + std::to_string(getpid()));
    for (test::HostileKind kind : {test::HostileKind::kPipe, test::HostileKind::kDevice, test::HostileKind::kFolder}) {
        SCOPED_TRACE(test::NameOf(kind));
        test::HostileFile file(host + "/scene.box", kind);
        ASSERT_TRUE(file.Made());
        RecordingCallback callback;
        const HRESULT hr = Bind(u"file://" + platform::DevicePathFromHost(file.Path()), callback);
        // A pipe, device or folder may be refused at once with INET_E_INVALID_URL, or accepted and
        // then ended with a failure; the message reports any bytes read.
        if (hr == MK_S_ASYNCHRONOUS) {
            ASSERT_TRUE(test::PumpUntil([&] { return callback.stops > 0; }));
            EXPECT_TRUE(FAILED(callback.result)) << "read " << callback.content.size() << " bytes";
        } else {
            EXPECT_EQ(hr, INET_E_INVALID_URL);
        }
    }
    std::filesystem::remove_all(host);
}

TEST_F(UrlMonikerTest, BadUrlsFailAtOnce) {
    IMoniker* moniker = nullptr;
    // Creation failures are synchronous and leave the moniker null.
    EXPECT_EQ(CreateURLMonikerEx(nullptr, u"", &moniker, 0), MK_E_SYNTAX);
    EXPECT_EQ(CreateURLMonikerEx(nullptr, u"ftp://host/x", &moniker, 0), INET_E_UNKNOWN_PROTOCOL);
    EXPECT_EQ(CreateURLMonikerEx(nullptr, u"box://pkg/x", &moniker, 0), INET_E_UNKNOWN_PROTOCOL);
    EXPECT_EQ(moniker, nullptr);
    RecordingCallback callback;
    // Fails before the callback is even asked for bind info.
    EXPECT_EQ(Bind(u"http://[bad", callback), INET_E_INVALID_URL);
    EXPECT_TRUE(callback.calls.empty());
}

} // namespace
