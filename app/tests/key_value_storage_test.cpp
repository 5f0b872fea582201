// keyValueStorage as scene scripts use it, over a registry in a temporary file; and the registry
// under it surviving a program killed in the middle of its writes.
#include "app/key_value_storage.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/tests/script_scene.h"
#include "app/win_main.h"
#include "platform/backend/headless.h"
#include "platform/crt/wide.h"
#include "platform/shell/registry.h"
#include "runtime/result_codes.h"
#include "runtime/script_constructors.h"
#include "runtime/stream.h"

namespace {

// Root key of the storages under HKEY_CURRENT_USER. A storage named with dots, such as
// 'chat.history', is read back in these tests as nested keys below it (chat\history), and the
// empty name is the root itself.
constexpr const WCHAR* kRoot = u"Software\\Kestrum\\XKeyValueStorage";

// The number of the script error a result code raises, as scripts print it.
std::string Hex(int32_t code) {
    // Room for the eight hex digits of a 32-bit code and the terminator.
    char text[16];
    // Lowercase hex with no prefix, as the scripts' code() helper prints (e.number >>>
    // 0).toString(16), so the two strings compare equal. The cast makes a negative HRESULT print
    // as its unsigned bits.
    std::snprintf(text, sizeof(text), "%x", uint32_t(NUBO::HResultFromResult(code)));
    return text;
}

class KeyValueStorageTest : public test::ScriptSceneTest {
protected:
    // The database is closed before TANDU_REGISTRY is pointed into this test's folder, so the next
    // registry call opens a fresh file there instead of going on with one left open earlier. The
    // constructor is then published as keyValueStorage, which is what `new keyValueStorage()` in
    // the scene scripts finds.
    void SetUp() override {
        test::ScriptSceneTest::SetUp();
        platform::registry::CloseDatabase();
        setenv("TANDU_REGISTRY", (folder / "registry.sqlite3").c_str(), 1);
        ASSERT_EQ(NUBO::CreateScriptObjectConstructor(CreateXKeyValueStorage, &constructor), 0);
        ASSERT_EQ(GetShell()->AddNamedObject(NUBO::TWString(u"keyValueStorage"), constructor), 0);
    }
    // Undoes SetUp: the reference from CreateScriptObjectConstructor is released, and the closed
    // database and cleared variable leave nothing open for the next test.
    void TearDown() override {
        test::ScriptSceneTest::TearDown();
        constructor->Release();
        platform::registry::CloseDatabase();
        unsetenv("TANDU_REGISTRY");
    }

    // The registry value under the storage root's `path`: its type and bytes; type REG_NONE when absent.
    std::pair<DWORD, std::vector<BYTE>> Stored(const std::u16string& path, const WCHAR* name) {
        HKEY key = nullptr;
        // The path uses backslashes, not the dots of storage names; an empty path names the root
        // key itself.
        std::u16string full = std::u16string(kRoot) + (path.empty() ? u"" : u"\\" + path);
        if (RegOpenKeyExW(HKEY_CURRENT_USER, full.c_str(), 0, KEY_READ, &key) != 0) return {REG_NONE, {}};
        DWORD type = REG_NONE, size = 0;
        std::vector<BYTE> data;
        // The first query, with no buffer, only learns the size, and the second fills a buffer of
        // that size. A missing key or value gives REG_NONE with no bytes, which is how tests tell
        // that nothing was written.
        if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == 0) {
            data.resize(size);
            RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
        } else {
            type = REG_NONE;
        }
        RegCloseKey(key);
        return {type, data};
    }
    // Takes a full path from HKEY_CURRENT_USER rather than one below kRoot, so tests can check the
    // company key and Software above the storages.
    bool KeyExists(const WCHAR* path) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != 0) return false;
        RegCloseKey(key);
        return true;
    }

    // Reference taken in SetUp and released in TearDown.
    NUBO::XObject* constructor = nullptr;
};

TEST_F(KeyValueStorageTest, StoragesNestAndValuesKeepTheirKinds) {
    oxScene* scene = OpenSceneWithScript(
        "var s = new keyValueStorage(), t = new keyValueStorage();\n"
        "function code(f) { try { f(); return 'ok'; } catch (e) { return (e.number >>> 0).toString(16); } }\n");
    ASSERT_NE(scene, nullptr);
    // A number is stored as REG_DWORD, little-endian, so 5 becomes the four bytes 5, 0, 0, 0
    // checked below.
    EXPECT_EQ(Eval(scene, "s.open('chat.history'); s.setValue('n', 5); s.getValue('n')"), "5");
    // Stored takes a backslash where the script used a dot.
    auto [type, data] = Stored(u"chat\\history", u"n");
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(data, (std::vector<BYTE>{5, 0, 0, 0}));
    EXPECT_EQ(Eval(scene, "s.open('chat'); var c = s.getChildStorages(); c.count + ' ' + c.valueAtIndex(0)"),
              "1 history")
        << "open alone makes nothing, and chat was made as history's parent";

    // The cases run in order on one scene and share its state. s stays on prefs after the first
    // case, 'text' is written in the third and removed in the fifth, and the chat.history check
    // relies on the 5 written above.
    struct Case {
        const char* script;
        std::string expected;
    } cases[] = {
        // A boolean writes nothing and succeeds.
        {"s.open('prefs'); s.setValue('b', true); s.getValue('b', 1) + ' ' + s.keyExists('b')", "1 false"},
        {"typeof s.getValue('missing') + ' ' + s.keyExists('missing')", "undefined false"},
        {"s.setValue('text', 'привет'); s.getValue('text') + ' ' + s.keyExists('TEXT')", "привет true"},
        {"s.setValue('neg', 2.5); typeof s.getValue('neg')", "number"},
        {"s.removeKey('text'); s.removeKey('text'); '' + s.keyExists('text')", "false"},
        {"t.open('nowhere'); t.getValue('x', 'fallback') + ' ' + t.getAll().allKeys().count + ' ' +"
         " t.getChildStorages().count",
         "fallback 0 0"},
        {"t.removeKey('x'); 'removed'", "removed"},
        // Two objects are apart: each has its own storage open.
        {"t.open('other'); t.setValue('n', 9); s.open('chat.history'); s.getValue('n') + ' ' + t.getValue('n')", "5 9"},
        {"code(function () { s.removeStorage('no.such.storage'); })", Hex(NUBO::XR_NOT_FOUND)},
        {"code(function () { s.open(); })", Hex(NUBO::XR_TOO_FEW_ARGS)},
        {"code(function () { s.setValue('only a name'); })", Hex(NUBO::XR_TOO_FEW_ARGS)},
    };
    // The script is printed with any failure so the failing case can be told apart from the rest.
    for (const Case& c : cases)
        EXPECT_EQ(Eval(scene, c.script), c.expected) << c.script;
    // Checked in the registry itself: the 1 that getValue('b', 1) returned in the first case was
    // its fallback, not a stored value.
    EXPECT_EQ(Stored(u"prefs", u"b").first, REG_NONE);
    EXPECT_TRUE(KeyExists(u"Software\\Kestrum\\XKeyValueStorage\\prefs")) << "the key is made all the same";
}

TEST_F(KeyValueStorageTest, AWideNumberReadsAsItsLow32BitsAndLargeValuesAreListed) {
    // Values are seeded straight through the registry API, with types setValue never writes, to
    // see how the storage reads them.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (std::u16string(kRoot) + u"\\seeded").c_str(), 0, nullptr, 0,
                              KEY_WRITE, nullptr, &key, nullptr),
              0);
    // 2^32 + 7; its low 32 bits are 7, which is all getValue returns.
    const uint64_t wide = (uint64_t(1) << 32) + 7;
    ASSERT_EQ(RegSetValueExW(key, u"wide", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&wide), 8), 0);
    // The literal holds a, NUL, b, NUL and its own terminator: five UTF-16 units, 10 bytes.
    ASSERT_EQ(RegSetValueExW(key, u"multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(u"a\0b\0"), 10), 0);
    // A 300-unit name; getAll leaves it out of its list while still listing the others.
    const std::u16string longName(300, u'x');
    // "x" and its terminator are two units, 4 bytes.
    ASSERT_EQ(RegSetValueExW(key, longName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(u"x"), 4), 0);
    RegCloseKey(key);

    // Joining 2001 empty elements with 'y' gives a string of 2000 y's.
    oxScene* scene = OpenSceneWithScript("var s = new keyValueStorage(); s.open('seeded');\n"
                                         "var big = new Array(2001).join('y');\n"
                                         "s.setValue('small', 'a'); s.setValue('big', big); s.setValue('after', 3);\n");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(Eval(scene, "s.getValue('wide')"), "7");
    EXPECT_EQ(Eval(scene, "typeof s.getValue('multi')"), "undefined") << "other types read as empty";
    EXPECT_EQ(Eval(scene, "s.getValue('big').length"), "2000");
    // A string is stored as UTF-16 with its terminator: 2000 units plus one, 4002 bytes.
    EXPECT_EQ(Stored(u"seeded", u"big").second.size(), 2u * 2000 + 2);
    // The keys are copied into a script array and sorted, so the order getAll lists them in does
    // not matter.
    EXPECT_EQ(Eval(scene, "var all = s.getAll(); var k = all.allKeys(); var names = []; for (var i = 0; i < k.count; "
                          "++i) names.push(k.valueAtIndex(i)); names.sort().join(',')"),
              "after,big,multi,small,wide")
        << "every value but the one whose name is too long, the large one included";
    EXPECT_EQ(Eval(scene, "var all = s.getAll(); all.big.length + ' ' + all.small + ' ' + all.after + ' ' + all.wide"),
              "2000 a 3 7");
}

TEST_F(KeyValueStorageTest, StreamsAreStoredWholeAndReadBackAsNewStreams) {
    NUBO::XStream* stream = nullptr;
    ASSERT_EQ(NUBO::XStream::Create(&stream), 0);
    std::vector<BYTE> bytes(3000);
    // bytes[i] is the low byte of i * 7, so a shifted or cut copy would not compare equal.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = BYTE(i * 7);
    uint32_t written = 0;
    ASSERT_EQ(stream->Write(bytes.data(), uint32_t(bytes.size()), &written), 0);
    // The position is moved away from the end where the write left it, before the script sees the
    // stream.
    stream->Seek(100, 0);
    // Published to scripts as picture.
    ASSERT_EQ(GetShell()->AddNamedObject(NUBO::TWString(u"picture"), stream), 0);
    oxScene* scene = OpenSceneWithScript("var s = new keyValueStorage(); s.open('media');\n"
                                         "s.setValue('picture', picture); s.setValue('notAStream', s);\n");
    ASSERT_NE(scene, nullptr);
    auto [type, data] = Stored(u"media", u"picture");
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(data, bytes) << "the whole content, whatever the position";
    int64_t position = 0;
    stream->GetPosition(&position);
    EXPECT_EQ(position, 3000) << "left at its end";
    // notAStream was given the storage object s itself, an object that is no stream.
    auto [otherType, other] = Stored(u"media", u"notAStream");
    EXPECT_EQ(otherType, REG_BINARY);
    EXPECT_TRUE(other.empty()) << "an object that is no stream writes an empty value";
    stream->Release();

    // The stored value is read back through the store class directly, not a script, to inspect the
    // object GetValue makes.
    XKeyValueRegistryStore store;
    store.Open(u"media");
    NUBO::XVariant value;
    ASSERT_EQ(store.GetValue(u"picture", &value), 0);
    NUBO::XObject* object = value.ToXObject();
    ASSERT_NE(object, nullptr);
    // A REG_BINARY value comes back as a stream object, positioned at 0 and holding all 3000
    // bytes.
    ASSERT_TRUE(NUBO::XObject::IsKindOf(object, &NUBO::XStream::Descriptor));
    auto* back = static_cast<NUBO::XStream*>(object);
    back->GetPosition(&position);
    EXPECT_EQ(position, 0);
    // The buffer is larger than the content, so count gives the length actually read and resize
    // trims the rest.
    std::vector<BYTE> read(4000);
    uint32_t count = 0;
    back->Read(read.data(), uint32_t(read.size()), &count);
    read.resize(count);
    EXPECT_EQ(read, bytes);
    object->Release();
    // A script gets the same value as an object.
    EXPECT_EQ(Eval(scene, "typeof s.getValue('picture')"), "object");
}

TEST_F(KeyValueStorageTest, RemovingStoragesTakesEmptyParentsOnly) {
    // Three storages with one value each: a.b and a.c share the parent a, and mobileTandu sits
    // beside a under the root.
    oxScene* scene = OpenSceneWithScript("var s = new keyValueStorage();\n"
                                         "s.open('a.b'); s.setValue('n', 1); s.open('a.c'); s.setValue('n', 2);\n"
                                         "s.open('mobileTandu'); s.setValue('n', 3);\n");
    ASSERT_NE(scene, nullptr);
    // Removing a.b leaves a, which still holds c, so a lists one child.
    EXPECT_EQ(Eval(scene, "s.removeStorage('a.b'); s.open('a'); s.getChildStorages().count"), "1");
    // Removing a takes c with it, and the root then lists only mobileTandu.
    EXPECT_EQ(Eval(scene, "s.removeStorage('a'); s.open(''); s.getChildStorages().valueAtIndex(0)"), "mobileTandu");
    // The company key above the root stays while the root still has storages.
    EXPECT_TRUE(KeyExists(u"Software\\Kestrum"));

    // Something else under the company key keeps it.
    HKEY other = nullptr;
    // A sibling of the root under the company key.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Kestrum\\Other", 0, nullptr, 0, KEY_WRITE, nullptr, &other,
                              nullptr),
              0);
    RegCloseKey(other);
    // Removing the empty name removes the root itself.
    EXPECT_EQ(Eval(scene, "s.removeStorage(''); 'done'"), "done");
    EXPECT_FALSE(KeyExists(kRoot));
    EXPECT_TRUE(KeyExists(u"Software\\Kestrum"));
    // With the sibling gone the company key is empty once the root goes again below.
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Kestrum\\Other"), 0);

    // A storage is made again so there is a root to remove; its removal now also takes the company
    // key, but Software above it stays.
    EXPECT_EQ(Eval(scene, "s.open('x'); s.setValue('n', 1); s.removeStorage(''); 'done'"), "done");
    EXPECT_FALSE(KeyExists(u"Software\\Kestrum")) << "an empty company key goes with the last storage";
    EXPECT_TRUE(KeyExists(u"Software"));
    // Joining 300 empty elements gives a name of 299 z's.
    EXPECT_EQ(Eval(scene, "try { s.removeStorage(new Array(300).join('z')); 'removed' } catch (e) { 'refused' }"),
              "refused")
        << "too long a name is refused, not cut to another storage's";
}

TEST_F(KeyValueStorageTest, ManyValuesAndDeepTreesTakeOneWalk) {
    // 20,000 values are listed, and a storage 5,000 levels deep removed, each in one pass over the
    // rows: a walk restarted for every value or level would take minutes.
    constexpr int kValues = 20000, kLevels = 5000;
    // Both trees are built straight through the registry API; the values v0 to v19999 each hold
    // their own index as a DWORD, so v19999 reads 19999.
    HKEY key = nullptr;
    const std::u16string many = std::u16string(kRoot) + u"\\many";
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, many.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), 0);
    for (int i = 0; i < kValues; ++i) {
        const std::u16string name = u"v" + platform::WideFromUtf8(std::to_string(i));
        const DWORD n = DWORD(i);
        ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4), 0);
    }
    RegCloseKey(key);
    HKEY level = nullptr;
    const std::u16string deep = std::u16string(kRoot) + u"\\deep";
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, deep.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &level, nullptr), 0);
    // Each pass makes d under the last key and then closes that parent, so the chain ends as 5000
    // keys named d below deep with one handle open at a time.
    for (int i = 0; i < kLevels; ++i) {
        HKEY below = nullptr;
        ASSERT_EQ(RegCreateKeyExW(level, u"d", 0, nullptr, 0, KEY_WRITE, nullptr, &below, nullptr), 0);
        // Pass 2500 puts a value n in the key it makes, so the chain being removed is not empty
        // all the way down.
        if (i == kLevels / 2) {
            ASSERT_EQ(RegSetValueExW(below, u"n", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"x"), 4), 0);
        }
        RegCloseKey(level);
        level = below;
    }
    RegCloseKey(level);

    oxScene* scene = OpenSceneWithScript("var s = new keyValueStorage(); s.open('many'); var all = s.getAll();\n");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(Eval(scene, "all.allKeys().count + ' ' + all.valueForKey('v0') + ' ' + all.valueForKey('v19999')"),
              "20000 0 19999");
    // Once deep is gone, many is the root's only child.
    EXPECT_EQ(Eval(scene, "s.removeStorage('deep'); s.open(''); s.getChildStorages().valueAtIndex(0) + ' ' +"
                          " s.getChildStorages().count"),
              "many 1");
    // The first level below deep is checked gone as well as deep itself.
    EXPECT_FALSE(KeyExists((deep + u"\\d").c_str()));
}

TEST_F(KeyValueStorageTest, ValuesSurviveARestartAndAClosedStorageActsOnTheHive) {
    oxScene* scene = OpenSceneWithScript("var s = new keyValueStorage();\n");
    ASSERT_NE(scene, nullptr);
    // After close() the object is on no storage, and setValue writes at the top of
    // HKEY_CURRENT_USER, which the query below reads directly.
    EXPECT_EQ(Eval(scene, "s.open('mobileTandu'); s.setValue('login', 'anna'); s.close(); s.setValue('top', 1);"
                          " s.getValue('top')"),
              "1");
    platform::registry::CloseDatabase(); // as the program ending and starting again
    // A new object, after the database was closed, reads the login back from the file.
    EXPECT_EQ(Eval(scene, "var r = new keyValueStorage(); r.open('mobileTandu'); r.getValue('login')"), "anna");
    DWORD n = 0, size = 4;
    // The value top sits directly under HKEY_CURRENT_USER and fills the 4 bytes of n.
    EXPECT_EQ(RegQueryValueExW(HKEY_CURRENT_USER, u"top", nullptr, nullptr, reinterpret_cast<BYTE*>(&n), &size), 0);
    EXPECT_EQ(n, 1u);
}

TEST_F(KeyValueStorageTest, ADamagedRegistryHoldsNothingAndRefusesWrites) {
    // Closed first so that what the next open finds is the overwrite below: 4096 bytes of 0x01 in
    // place of a database.
    platform::registry::CloseDatabase();
    { std::ofstream(folder / "registry.sqlite3") << std::string(4096, '\x01'); }
    ::testing::internal::CaptureStderr();
    // stderr is captured from here on, so the registry's complaint is caught whenever it is
    // printed.
    oxScene* scene = OpenSceneWithScript(
        "var s = new keyValueStorage(); s.open('x');\n"
        "function code(f) { try { return f(); } catch (e) { return (e.number >>> 0).toString(16); } }\n");
    ASSERT_NE(scene, nullptr);
    // Reads find nothing stored, as in a first run; writes say they were not kept.
    const struct {
        const char* expression;
        std::string expected;
    } cases[] = {
        {"typeof code(function () { return s.getValue('n'); })", "undefined"},
        {"code(function () { return s.getValue('n', 1); })", "1"},
        {"String(s.keyExists('n'))", "false"},
        {"s.getAll().allKeys().count + ' ' + s.getChildStorages().count", "0 0"},
        {"code(function () { s.setValue('n', 1); })", Hex(NUBO::XR_FAIL)},
        {"code(function () { s.removeStorage('x'); })", Hex(NUBO::XR_FAIL)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(scene, c.expression), c.expected) << c.expression;
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The whole captured text is printed if the phrase is not in it.
    EXPECT_NE(said.find("cannot be used"), std::string::npos) << said;
}

// A child process writes 10,000 values, saying after each which one returned; it is killed at a
// point, and every value it said was written must be there in a database that opens cleanly.
TEST(KeyValueStorageKillTest, NoReturnedWriteIsLostWhenTheProgramIsKilled) {
    // One database per process id in the temp folder, reused for each kill point.
    const std::string path = std::filesystem::temp_directory_path() / ("tandu-kill-" + std::to_string(getpid()));
    constexpr int kWrites = 10000;
    // Kill points early, at a quarter, at half and at three quarters of the run.
    for (int killAt : {1, 2500, 5000, 7500}) {
        SCOPED_TRACE(killAt);
        // Closed and deleted along with its -wal and -shm files, so each round starts from no
        // database and no connection is open when the child is forked.
        platform::registry::CloseDatabase();
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(path + suffix);
        setenv("TANDU_REGISTRY", path.c_str(), 1);
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        // In the child each index goes down the pipe only after SetValue returned 0, so every
        // index the parent reads is a write that returned. Exit 2 marks a failed write and 3 a
        // failed pipe write.
        if (child == 0) {
            close(pipeFds[0]);
            XKeyValueRegistryStore store;
            store.Open(u"mobileTandu.history");
            for (int i = 0; i < kWrites; ++i) {
                const std::u16string name = u"v" + platform::WideFromUtf8(std::to_string(i));
                if (store.SetValue(name.c_str(), NUBO::XVariant(i)) != 0) _exit(2);
                if (write(pipeFds[1], &i, sizeof(i)) != sizeof(i)) _exit(3);
            }
            _exit(0);
        }
        // The parent's copy of the write end is closed, or the drain loop below would never see
        // end of file.
        close(pipeFds[1]);
        int last = -1, got = 0;
        // The parent reads until it has seen killAt, then kills. Indexes already in the pipe are
        // drained after the kill until end of file, so last ends as the highest write that
        // returned.
        while (last < killAt && read(pipeFds[0], &got, sizeof(got)) == sizeof(got))
            last = got;
        kill(child, SIGKILL);
        while (read(pipeFds[0], &got, sizeof(got)) == sizeof(got))
            last = got;
        close(pipeFds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_GE(last, killAt) << "the child wrote too few";
        // Killed by the signal and short of its last write, so the kill landed mid-run.
        EXPECT_TRUE(WIFSIGNALED(status) && last < kWrites - 1) << "killed before the end";

        XKeyValueRegistryStore store;
        store.Open(u"mobileTandu.history");
        int missing = 0;
        // Every index from 0 to last must read back as its own number in a fresh open from the
        // parent.
        for (int i = 0; i <= last; ++i) {
            NUBO::XVariant value;
            const std::u16string name = u"v" + platform::WideFromUtf8(std::to_string(i));
            if (store.GetValue(name.c_str(), &value) != 0 || value.ToInt32() != i) ++missing;
        }
        EXPECT_EQ(missing, 0) << "of " << last + 1 << " writes that returned";
        // A write after the kill works: the file is whole.
        EXPECT_EQ(store.SetValue(u"after", NUBO::XVariant(1)), 0);
    }
    platform::registry::CloseDatabase();
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
    unsetenv("TANDU_REGISTRY");
}

// Another process removes the storage again and again while this one writes 3,000 values into it:
// every write succeeds, making the storage again as a first write would, and no write that
// succeeded is missing unless a removal came after it: the values left are every write since the
// last removal.
TEST(KeyValueStorageRemovalTest, WritesIntoAStorageAnotherProcessRemovesAllSucceed) {
    const std::string path = std::filesystem::temp_directory_path() / ("tandu-removal-" + std::to_string(getpid()));
    // The child removes only until the parent reaches write 2000, so writes 2000 to 2999 come
    // after its last removal.
    constexpr int kWrites = 3000, kRemovedUntil = 2000;
    platform::registry::CloseDatabase();
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
    setenv("TANDU_REGISTRY", path.c_str(), 1);
    {
        // The storage exists with one value before the remover starts.
        XKeyValueRegistryStore store;
        store.Open(u"mobileTandu.history");
        ASSERT_EQ(store.SetValue(u"first", NUBO::XVariant(1)), 0);
    }
    platform::registry::CloseDatabase(); // the child opens its own
    // stop tells the child to end; started tells the parent a removal was tried, so the writes
    // overlap removals.
    int stop[2], started[2];
    ASSERT_EQ(pipe(stop), 0);
    ASSERT_EQ(pipe(started), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(stop[1]);
        close(started[0]);
        // Non-blocking, so an empty pipe reads -1 with EAGAIN and the loop goes on; the stop byte,
        // or end of file once the parent closes its end, ends it.
        fcntl(stop[0], F_SETFL, O_NONBLOCK);
        XKeyValueRegistryStore remover;
        int removals = 0;
        char byte = 0;
        for (bool told = false; read(stop[0], &byte, 1) < 0 && errno == EAGAIN;) {
            // The whole tree: the storage, the storages' root and the company key with them.
            if (remover.DeleteStorageTree(removals % 2 ? u"mobileTandu.history" : u"") == 0) ++removals;
            // The started byte is sent once, after the first removal attempt.
            if (!told) told = write(started[1], &byte, 1) == 1;
        }
        // Exit 4 when no removal succeeded, which fails the status check in the parent.
        _exit(removals > 0 ? 0 : 4);
    }
    close(stop[0]);
    close(started[1]);
    char byte = 0;
    // Blocks until the remover has made its first attempt.
    ASSERT_EQ(read(started[0], &byte, 1), 1);
    close(started[0]);

    XKeyValueRegistryStore store;
    store.Open(u"mobileTandu.history");
    std::vector<bool> written(kWrites);
    int failed = 0, status = -1;
    for (int i = 0; i < kWrites; ++i) {
        // At write 2000 the stop byte is sent and the child waited for, so no removal runs during
        // the later writes.
        if (i == kRemovedUntil) {
            EXPECT_EQ(write(stop[1], &byte, 1), 1);
            waitpid(child, &status, 0);
        }
        const std::u16string name = u"v" + platform::WideFromUtf8(std::to_string(i));
        written[size_t(i)] = store.SetValue(name.c_str(), NUBO::XVariant(i)) == 0;
        failed += !written[size_t(i)];
    }
    close(stop[1]);
    EXPECT_EQ(failed, 0) << "of " << kWrites << " writes";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process removed the storage";

    int kept = kWrites;
    bool found = true;
    // Walks down from 2999 while each value is present, so kept ends at the lowest index of the
    // unbroken run at the top. Example: if the last removal fell just before write 1500, values
    // 1500 to 2999 are present and kept is 1500.
    for (int i = kWrites - 1; i >= 0 && found; --i) {
        NUBO::XVariant value;
        const std::u16string name = u"v" + platform::WideFromUtf8(std::to_string(i));
        found = store.GetValue(name.c_str(), &value) == 0 && value.ToInt32() == i;
        if (found) kept = i;
    }
    EXPECT_LE(kept, kRemovedUntil) << "every write after the last removal is there";
    int stray = 0;
    // Below kept nothing may be left, since the removal that broke the run also took every older
    // value.
    for (int i = 0; i < kept; ++i) {
        NUBO::XVariant value;
        const std::u16string name = u"v" + platform::WideFromUtf8(std::to_string(i));
        stray += store.GetValue(name.c_str(), &value) == 0;
    }
    EXPECT_EQ(stray, 0) << "values older than the last removal";

    platform::registry::CloseDatabase();
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
    unsetenv("TANDU_REGISTRY");
}

} // namespace

namespace {

// Set by the scene driver while WinMain runs; -1 means the driver never ran.
int32_t readOnStart = -1;

// The program starts and runs on a damaged registry: the storage's calls fail, it says why once,
// and the first scene opens and closes as always.
TEST(KeyValueStorageProgramTest, TheProgramRunsOnADamagedRegistry) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tandu-kvs-program-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // 4096 bytes of 'x', a registry file that is no database.
    std::ofstream(folder / "registry.sqlite3") << std::string(4096, 'x');
    platform::registry::CloseDatabase();
    setenv("TANDU_REGISTRY", (folder / "registry.sqlite3").c_str(), 1);
    setenv("TANDU_RUNTIME_DIR", folder.c_str(), 1);
    platform::headless::UseVirtualClock(0);
    app::SetRunBound(1);
    // The driver reads a value through its own store during the run; on the damaged file this
    // gives XR_NOT_FOUND, as on a first run.
    app::SetSceneDriver([](Shell*) {
        XKeyValueRegistryStore store;
        store.Open(u"mobileTandu");
        NUBO::XVariant value;
        readOnStart = store.GetValue(u"login", &value);
    });
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, 0), 0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(readOnStart, NUBO::XR_NOT_FOUND) << "nothing is stored";
    EXPECT_NE(said.find("the registry " + (folder / "registry.sqlite3").string() + " cannot be used"),
              std::string::npos)
        << said;
    // Each setting changed above is put back so later tests run on the real clock with no driver
    // and no registry path set.
    app::SetSceneDriver(nullptr);
    app::SetRunBound(0);
    platform::headless::UseRealClock();
    platform::registry::CloseDatabase();
    unsetenv("TANDU_REGISTRY");
    unsetenv("TANDU_RUNTIME_DIR");
    std::filesystem::remove_all(folder);
}

} // namespace
