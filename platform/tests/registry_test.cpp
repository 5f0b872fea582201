// The registry as its callers rely on it: keys made with their parents, names without case,
// typed values, the sizes and codes of short buffers, stable enumeration, whole-tree deletion,
// values kept across a restart, and a damaged file that fails every call without stopping anyone.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/shell/registry.h"

namespace {

// Gives each test a folder of its own under the temporary directory, named by process id and test
// name, and points the registry at a file in it through the TANDU_REGISTRY variable, so no test
// sees keys another left behind.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder =
            std::filesystem::temp_directory_path() / ("tandu-registry-" + std::to_string(getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Anything left under the same name, such as by an earlier run that stopped midway, is
        // removed first, so every test starts with no keys at all.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        UseFile(folder / "registry.sqlite3");
    }
    void TearDown() override {
        // The database is closed before the variable is unset and the folder removed, so the next
        // test's first call opens its own file rather than carrying on with this one.
        platform::registry::CloseDatabase();
        unsetenv("TANDU_REGISTRY");
        std::filesystem::remove_all(folder);
    }
    void UseFile(const std::filesystem::path& path) {
        // Closing comes before the variable changes: the test that switches files expects nothing
        // found in the first file to be used with the second. The overwrite flag 1 lets each call
        // replace the path set before.
        platform::registry::CloseDatabase();
        setenv("TANDU_REGISTRY", path.c_str(), 1);
    }
    // Creates the key, or opens it if it stands, under HKEY_CURRENT_USER. A failure is only an
    // EXPECT, so the test goes on with a null key and its later calls fail in turn.
    HKEY Create(const WCHAR* path, REGSAM access = KEY_ALL_ACCESS) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, access, nullptr, &key, nullptr), 0);
        return key;
    }
    // Writes the four bytes of n as a REG_DWORD and hands back the code, so callers can assert
    // success or a refusal such as ERROR_ACCESS_DENIED.
    LONG SetDword(HKEY key, const WCHAR* name, DWORD n) {
        return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4);
    }
    // Value "n" of the key at path, each opening the key by path as a storage does.
    LONG WriteN(const WCHAR* path, DWORD n) {
        // The key is created with KEY_WRITE on every call and closed before returning, so each
        // write goes through the path again; the first failing code is what comes back.
        HKEY k = nullptr;
        LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr);
        if (rc) return rc;
        rc = SetDword(k, u"n", n);
        RegCloseKey(k);
        return rc;
    }
    // Opens with KEY_READ rather than creating, so a missing key comes back as
    // ERROR_FILE_NOT_FOUND from the open itself. The 4-byte size lets only a DWORD through.
    LONG ReadN(const WCHAR* path, DWORD* n) {
        HKEY k = nullptr;
        LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &k);
        if (rc) return rc;
        DWORD size = 4;
        rc = RegQueryValueExW(k, u"n", nullptr, nullptr, reinterpret_cast<BYTE*>(n), &size);
        RegCloseKey(k);
        return rc;
    }
    // Every name an enumeration gives, in its order.
    template <class Enumerate> std::vector<std::u16string> Names(HKEY key, Enumerate enumerate) {
        std::vector<std::u16string> out;
        // Indexes run from 0 until ERROR_NO_MORE_ITEMS. Any other code is reported and ends the
        // walk, so an enumerator that keeps failing cannot loop forever.
        for (DWORD i = 0;; ++i) {
            WCHAR name[256];
            // The count goes in as the buffer's 256 units and comes back as the length of the
            // name, which is what builds the string below.
            DWORD units = 256;
            LONG rc = enumerate(key, i, name, &units);
            if (rc == LONG(ERROR_NO_MORE_ITEMS)) break;
            EXPECT_EQ(rc, 0);
            if (rc) break;
            out.emplace_back(name, units);
        }
        return out;
    }
    std::vector<std::u16string> SubKeys(HKEY key) {
        return Names(key, [](HKEY k, DWORD i, WCHAR* name, DWORD* units) {
            return RegEnumKeyExW(k, i, name, units, nullptr, nullptr, nullptr, nullptr);
        });
    }
    std::vector<std::u16string> ValueNames(HKEY key) {
        return Names(key, [](HKEY k, DWORD i, WCHAR* name, DWORD* units) {
            return RegEnumValueW(k, i, name, units, nullptr, nullptr, nullptr, nullptr);
        });
    }

    // The per-test temporary folder made in SetUp and removed in TearDown.
    std::filesystem::path folder;
};

TEST_F(RegistryTest, KeysAreMadeWithTheirParentsAndFoundWithoutCase) {
    // The handle is preset to a non-null value, so the check after the call shows that a failed
    // open writes null into it.
    HKEY missing = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Kestrum", 0, KEY_READ, &missing),
              LONG(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(missing, nullptr);

    HKEY key = nullptr;
    DWORD disposition = 0;
    // None of the four levels exists yet. One call must make every parent, and the disposition
    // tells that the last key was new.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Kestrum\\Пример\\b", 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, &disposition),
              0);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    // Every part is spelled in another case, yet the same key comes back as
    // REG_OPENED_EXISTING_KEY.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\kestrum\\ПРИМЕР\\B", 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, &disposition),
              0);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY) << "Cyrillic names fold too";
    RegCloseKey(key);

    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\KESTRUM", 0, KEY_READ, &parent), 0);
    // Enumeration shows the name as first created, "Пример", not the upper-case spelling opened
    // later.
    EXPECT_EQ(SubKeys(parent), std::vector<std::u16string>{u"Пример"}) << "the name keeps the case it was made with";
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Kestrum", 0, KEY_READ, &key), LONG(ERROR_FILE_NOT_FOUND))
        << "the hives are apart";
    RegCloseKey(parent);
    // The first close ends the handle; a second close of the same value must be refused.
    EXPECT_EQ(RegCloseKey(parent), LONG(ERROR_INVALID_HANDLE)) << "a closed key is gone";
}

TEST_F(RegistryTest, ValuesKeepTheirTypeAndTellTheSizeABufferNeeds) {
    HKEY key = Create(u"Software\\Test");
    const WCHAR text[] = u"привет";
    // sizeof(text) counts the terminator: six characters plus one, times two bytes, is 14. That is
    // the size the queries below must report.
    ASSERT_EQ(RegSetValueExW(key, u"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text)), 0);
    ASSERT_EQ(SetDword(key, u"Number", 0xDEADBEEF), 0);
    // 2^32 + 7 has bits set in both halves, so reading it back shows that all eight bytes were
    // kept.
    const uint64_t wide = (uint64_t(1) << 32) + 7;
    ASSERT_EQ(RegSetValueExW(key, u"Wide", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&wide), 8), 0);
    // A null buffer with size 0 stores an empty binary value, which the query below finds with
    // size 0.
    ASSERT_EQ(RegSetValueExW(key, u"Empty", 0, REG_BINARY, nullptr, 0), 0);

    DWORD type = 0, size = 0;
    // With no data buffer but a size pointer, the call reports only type and size. The name is
    // spelled in upper case to test the lookup.
    ASSERT_EQ(RegQueryValueExW(key, u"TEXT", nullptr, &type, nullptr, &size), 0) << "size only";
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, sizeof(text));
    BYTE small[4];
    // Four bytes are fewer than the 14 needed, so the call fails with ERROR_MORE_DATA and writes
    // 14 into size.
    size = sizeof(small);
    EXPECT_EQ(RegQueryValueExW(key, u"text", nullptr, &type, small, &size), LONG(ERROR_MORE_DATA));
    EXPECT_EQ(size, sizeof(text)) << "the size needed";
    WCHAR back[16] = {};
    // 16 units are 32 bytes, enough for the 14, and the zeroed buffer ends the string even if the
    // terminator were not copied.
    size = sizeof(back);
    ASSERT_EQ(RegQueryValueExW(key, u"Text", nullptr, &type, reinterpret_cast<BYTE*>(back), &size), 0);
    EXPECT_EQ(std::u16string(back), text);

    DWORD n = 0;
    size = 4;
    ASSERT_EQ(RegQueryValueExW(key, u"number", nullptr, &type, reinterpret_cast<BYTE*>(&n), &size), 0);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(n, 0xDEADBEEF);
    uint64_t q = 0;
    size = 8;
    ASSERT_EQ(RegQueryValueExW(key, u"Wide", nullptr, &type, reinterpret_cast<BYTE*>(&q), &size), 0);
    EXPECT_EQ(type, REG_QWORD);
    EXPECT_EQ(q, wide);
    // The size is preset to 99, so the check that follows shows the query wrote the real length,
    // 0.
    size = 99;
    ASSERT_EQ(RegQueryValueExW(key, u"Empty", nullptr, &type, small, &size), 0);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(RegQueryValueExW(key, u"None", nullptr, &type, small, &size), LONG(ERROR_FILE_NOT_FOUND));

    // Names already folded are used as given; others fold, beyond ASCII too. The unnamed value is
    // one value, whether named by null or by "".
    const std::vector<std::pair<const WCHAR*, const WCHAR*>> spellings = {
        {u"ЗНАЧЕНИЕ", u"значение"}, {u"значение", u"ЗнАчЕнИе"}, {nullptr, u""}, {u"", nullptr}};
    // Each pair writes 41 under one spelling, reads and deletes it under the other, then finds
    // nothing under the first. That passes only if both spellings name one value, including null
    // against "".
    for (const auto& [written, read] : spellings) {
        ASSERT_EQ(SetDword(key, written, 41), 0);
        n = 0;
        size = 4;
        ASSERT_EQ(RegQueryValueExW(key, read, nullptr, &type, reinterpret_cast<BYTE*>(&n), &size), 0);
        EXPECT_EQ(n, 41u);
        ASSERT_EQ(RegDeleteValueW(key, read), 0);
        EXPECT_EQ(RegQueryValueExW(key, written, nullptr, &type, nullptr, &size), LONG(ERROR_FILE_NOT_FOUND));
    }

    // Deleting by "NUMBER" removes the value written as "Number", so a second delete under the
    // first spelling finds nothing.
    EXPECT_EQ(RegDeleteValueW(key, u"NUMBER"), 0);
    EXPECT_EQ(RegDeleteValueW(key, u"Number"), LONG(ERROR_FILE_NOT_FOUND));
    RegCloseKey(key);

    HKEY readOnly = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Test", 0, KEY_READ, &readOnly), 0);
    // The key was opened with KEY_READ only, so the write is refused with ERROR_ACCESS_DENIED.
    EXPECT_EQ(SetDword(readOnly, u"n", 1), LONG(ERROR_ACCESS_DENIED));
    RegCloseKey(readOnly);
}

TEST_F(RegistryTest, EnumerationIsStableAndCountsAreTold) {
    HKEY key = Create(u"Software\\Order");
    // Subkeys are made out of order (delta, Alpha, charlie, Bravo) and closed at once; only their
    // order in enumeration is checked.
    for (const WCHAR* name : {u"delta", u"Alpha", u"charlie", u"Bravo"})
        RegCloseKey(Create((std::u16string(u"Software\\Order\\") + name).c_str()));
    for (const WCHAR* name : {u"z", u"a", u"m"})
        ASSERT_EQ(SetDword(key, name, 1), 0);
    // "A" folds to the same name as "a", so this rewrites that value rather than adding a fourth.
    ASSERT_EQ(SetDword(key, u"A", 2), 0) << "rewriting keeps the value's place";
    // Subkeys come back sorted without regard to case, while values come back in the order they
    // were first written: z, a, m.
    EXPECT_EQ(SubKeys(key), (std::vector<std::u16string>{u"Alpha", u"Bravo", u"charlie", u"delta"}));
    EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"z", u"a", u"m"}));

    DWORD subKeys = 0, values = 0, longestName = 0, longestData = 0;
    // Expected: 4 subkeys; 3 values, since "A" replaced "a"; a longest value name of 1 unit;
    // longest data of 4 bytes, each value being a DWORD.
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, &longestName,
                               &longestData, nullptr, nullptr),
              0);
    EXPECT_EQ(subKeys, 4u);
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(longestName, 1u);
    EXPECT_EQ(longestData, 4u);

    // A name buffer too short gets ERROR_MORE_DATA; a data buffer too short tells the size.
    WCHAR name[4];
    // "Alpha", the first subkey, needs 5 units plus a terminator, more than the 4 given, so the
    // call fails with ERROR_MORE_DATA.
    DWORD units = 4;
    EXPECT_EQ(RegEnumKeyExW(key, 0, name, &units, nullptr, nullptr, nullptr, nullptr), LONG(ERROR_MORE_DATA));
    units = 4;
    BYTE data[2];
    // The name "z" fits in four units, but two bytes cannot hold a DWORD, so the call fails and
    // sets size to the 4 needed.
    DWORD size = sizeof(data), type = 0;
    EXPECT_EQ(RegEnumValueW(key, 0, name, &units, nullptr, &type, data, &size), LONG(ERROR_MORE_DATA));
    EXPECT_EQ(size, 4u);

    // A walk that changes what it walks: an index counts the rows there now.
    auto valueAt = [&](DWORD index) {
        WCHAR found[8];
        DWORD length = 8;
        return RegEnumValueW(key, index, found, &length, nullptr, nullptr, nullptr, nullptr) == 0
                   ? std::u16string(found)
                   : u"(none)";
    };
    auto keyAt = [&](DWORD index) {
        WCHAR found[16];
        DWORD length = 16;
        return RegEnumKeyExW(key, index, found, &length, nullptr, nullptr, nullptr, nullptr) == 0
                   ? std::u16string(found)
                   : u"(none)";
    };
    EXPECT_EQ(valueAt(0) + valueAt(1), u"za");
    ASSERT_EQ(RegDeleteValueW(key, u"z"), 0);
    // After "z" goes, the values are a, m: index 1 is now m and index 2 is past the end.
    EXPECT_EQ(valueAt(1) + valueAt(2), u"m(none)");
    EXPECT_EQ(keyAt(0) + keyAt(1), u"AlphaBravo");
    ASSERT_EQ(RegDeleteKeyW(key, u"Alpha"), 0);
    // After "Alpha" goes, the subkeys are Bravo, charlie, delta. Index 1 read twice gives charlie
    // both times, then index 2 gives delta.
    EXPECT_EQ(keyAt(1) + keyAt(1) + keyAt(2), u"charliecharliedelta");
    RegCloseKey(key);
}

TEST_F(RegistryTest, DeletingAKeyTakesItsSubtreeAndLeavesItsHandlesDead) {
    // Creating the leaf makes a, b and c together. The leaf handle is held on through the deletion
    // below.
    HKEY leaf = Create(u"Software\\Tree\\a\\b\\c");
    ASSERT_EQ(SetDword(leaf, u"n", 1), 0);
    HKEY tree = Create(u"Software\\Tree");
    // Deleting "A", spelled in upper case, takes b and c and the value in c with it. The tree
    // handle then has no subkeys.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Tree\\A"), 0);
    EXPECT_TRUE(SubKeys(tree).empty());
    DWORD size = 4, n = 0;
    // The leaf handle is still open, but reads through it report ERROR_KEY_DELETED, not stale
    // data.
    EXPECT_EQ(RegQueryValueExW(leaf, u"n", nullptr, nullptr, reinterpret_cast<BYTE*>(&n), &size),
              LONG(ERROR_KEY_DELETED));
    EXPECT_EQ(SetDword(leaf, u"n", 2), LONG(ERROR_KEY_DELETED)) << "nothing is written under a deleted key";
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Tree\\a"), LONG(ERROR_FILE_NOT_FOUND));
    // The same path made again is a new, empty key; the old value is not found through it.
    HKEY again = Create(u"Software\\Tree\\a\\b\\c");
    EXPECT_EQ(RegQueryValueExW(again, u"n", nullptr, nullptr, nullptr, &size), LONG(ERROR_FILE_NOT_FOUND))
        << "a key made again starts empty";
    // "\\" names the hive itself, which cannot be deleted.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"\\"), LONG(ERROR_ACCESS_DENIED)) << "a hive stays";
    for (HKEY k : {leaf, tree, again})
        RegCloseKey(k);
}

TEST_F(RegistryTest, AKeyAnotherProgramDeletedAndMadeAgainIsFoundAgain) {
    HKEY key = Create(u"Software\\Cache\\k");
    ASSERT_EQ(SetDword(key, u"n", 1), 0);
    RegCloseKey(key);
    // Reading with a capital "K" sends every lookup through case folding, which the SQL below
    // matches on its folded column.
    const auto read = [&](DWORD* n) { return ReadN(u"Software\\Cache\\K", n); };
    DWORD n = 0;
    ASSERT_EQ(read(&n), 0);
    EXPECT_EQ(n, 1u);

    // Another program, through its own connection, deletes the key and makes it again.
    sqlite3* other = nullptr;
    // A second connection to the same file stands in for the other program; only its rows, not the
    // registry's handles, are changed.
    ASSERT_EQ(sqlite3_open((folder / "registry.sqlite3").c_str(), &other), SQLITE_OK);
    const auto run = [&](const char* sql) { return sqlite3_exec(other, sql, nullptr, nullptr, nullptr); };
    // The busy timeout makes the statements wait, for up to 5000 ms, rather than fail while the
    // registry's connection holds the file. The key gets a new id with the same parent, and its
    // value is added under last_insert_rowid(). The bytes 02 00 00 00 read back as 2.
    ASSERT_EQ(run("PRAGMA busy_timeout = 5000;"
                  "CREATE TEMP TABLE gone AS SELECT id, parent FROM keys WHERE folded = 'k';"
                  "DELETE FROM vals WHERE key IN (SELECT id FROM gone);"
                  "DELETE FROM keys WHERE id IN (SELECT id FROM gone);"
                  "INSERT INTO keys(parent, name, folded) SELECT parent, 'k', 'k' FROM gone;"
                  "INSERT INTO vals(key, name, folded, type, data) VALUES(last_insert_rowid(), 'n', 'n', 4,"
                  " x'02000000');"),
              SQLITE_OK);
    // The reader found the old key a moment before, so it must now reach the new row and its value
    // 2, not the deleted id.
    ASSERT_EQ(read(&n), 0);
    EXPECT_EQ(n, 2u) << "the new key's value";
    ASSERT_EQ(run("DELETE FROM vals WHERE key IN (SELECT id FROM keys WHERE folded = 'k');"
                  "DELETE FROM keys WHERE folded = 'k';"),
              SQLITE_OK);
    // Removing the key without making it again must show as a missing key, the same code an open
    // gives.
    EXPECT_EQ(read(&n), LONG(ERROR_FILE_NOT_FOUND)) << "gone, as opening it would have said";

    // Deleted again under a path cached for writing: the next write makes the key, as opening would have.
    ASSERT_EQ(WriteN(u"Software\\Cache\\k", 3), 0);
    ASSERT_EQ(run("DELETE FROM vals WHERE key IN (SELECT id FROM keys WHERE folded = 'k');"
                  "DELETE FROM keys WHERE folded = 'k';"),
              SQLITE_OK);
    // The key is deleted between two writes through the same path; the second write must make it
    // again and store 4.
    EXPECT_EQ(WriteN(u"Software\\Cache\\k", 4), 0) << "the write is not lost";
    ASSERT_EQ(read(&n), 0);
    EXPECT_EQ(n, 4u);
    sqlite3_close(other);
}

// A key opened to be written, deleted by another program before the write, is made again by the
// write, as a first write would make it, whether the path was walked just now or found cached.
TEST_F(RegistryTest, AWriteIntoAKeyAnotherProgramDeletedMakesItAgain) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "registry.sqlite3").c_str(), &other), SQLITE_OK);
    // The recursive query gathers Kestrum and every key below it by parent, deletes those keys,
    // then every value whose key no longer exists.
    const auto removeTree = [&] {
        return sqlite3_exec(other,
                            "PRAGMA busy_timeout = 5000;"
                            "WITH RECURSIVE tree(id) AS (SELECT id FROM keys WHERE folded = 'kestrum' UNION ALL"
                            " SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
                            " DELETE FROM keys WHERE id IN tree;"
                            "DELETE FROM vals WHERE key NOT IN (SELECT id FROM keys);",
                            nullptr, nullptr, nullptr);
    };
    for (const WCHAR* path : {u"Software\\Kestrum\\Fresh", u"Software\\Kestrum\\Fresh"}) {
        HKEY key = Create(path, KEY_WRITE); // walked the first time, cached the second
        ASSERT_EQ(removeTree(), SQLITE_OK);
        // ReadN below opens the full path, so this write must have made Kestrum again as well as
        // Fresh.
        EXPECT_EQ(SetDword(key, u"n", 7), 0) << "the write is not lost";
        RegCloseKey(key);
        DWORD n = 0;
        ASSERT_EQ(ReadN(path, &n), 0);
        EXPECT_EQ(n, 7u);
    }
    // A key opened only to be read stays deleted.
    HKEY reader = nullptr;
    // This key is opened, not created, and then its tree is removed. The write through it must
    // fail, though any nonzero code is accepted.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Kestrum\\Fresh", 0, KEY_ALL_ACCESS, &reader), 0);
    ASSERT_EQ(removeTree(), SQLITE_OK);
    EXPECT_NE(SetDword(reader, u"n", 8), 0);
    RegCloseKey(reader);
    sqlite3_close(other);
}

TEST_F(RegistryTest, AKeyIsDeletedIfEmptyOnlyWhenItHoldsNothing) {
    HKEY leaf = Create(u"Software\\Empty\\a");
    // Each case pairs a path with the code DeleteKeyIfEmpty must return for it, before anything is
    // written.
    struct Case {
        const WCHAR* path;
        LONG result;
    } const cases[] = {
        {u"Software\\Empty", LONG(ERROR_DIR_NOT_EMPTY)}, // a subkey
        {u"Software\\Empty\\missing", LONG(ERROR_FILE_NOT_FOUND)},
        {u"\\", LONG(ERROR_ACCESS_DENIED)},
        {u"", LONG(ERROR_INVALID_PARAMETER)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::registry::DeleteKeyIfEmpty(HKEY_CURRENT_USER, c.path), c.result);
    // A value alone, with no subkey under it, keeps the key from being deleted.
    ASSERT_EQ(SetDword(leaf, u"n", 1), 0);
    EXPECT_EQ(platform::registry::DeleteKeyIfEmpty(HKEY_CURRENT_USER, u"Software\\Empty\\a"), LONG(ERROR_DIR_NOT_EMPTY))
        << "a value";
    ASSERT_EQ(RegDeleteValueW(leaf, u"n"), 0);
    // Once the value is gone, "a" is deleted, and Software\\Empty, left with no subkey, can be
    // deleted as well.
    EXPECT_EQ(platform::registry::DeleteKeyIfEmpty(HKEY_CURRENT_USER, u"Software\\Empty\\a"), 0);
    EXPECT_EQ(platform::registry::DeleteKeyIfEmpty(HKEY_CURRENT_USER, u"Software\\Empty"), 0);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Empty", 0, KEY_READ, &gone), LONG(ERROR_FILE_NOT_FOUND));
    // The leaf handle is closed after its key was deleted; no code is checked here.
    RegCloseKey(leaf);
}

// A storage opens its key by path on every call, and the cache answers the last path without a
// lookup: keys met in turn, a key deleted and made again, another spelling and a database closed
// under it must each find the key that stands now.
TEST_F(RegistryTest, KeysOpenedByPathCallAfterCallFindTheKeyThatStandsNow) {
    const auto write = [&](const WCHAR* path, DWORD n) { return WriteN(path, n); };
    const auto read = [&](const WCHAR* path, DWORD* n) { return ReadN(path, n); };
    DWORD n = 0;
    // Writing a, then b, then reading both changes the last path on every call. After round 3, a
    // holds 3 and b holds 30.
    for (DWORD round = 1; round <= 3; ++round) {
        ASSERT_EQ(write(u"Software\\Memo\\a", round), 0);
        ASSERT_EQ(write(u"Software\\Memo\\b", 10 * round), 0);
        ASSERT_EQ(read(u"Software\\Memo\\a", &n), 0);
        EXPECT_EQ(n, round);
        ASSERT_EQ(read(u"Software\\Memo\\b", &n), 0);
        EXPECT_EQ(n, 10 * round);
    }
    ASSERT_EQ(read(u"SOFTWARE\\memo\\A", &n), 0) << "another spelling of a cached key";
    EXPECT_EQ(n, 3u);

    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Memo\\a"), 0);
    // The spelling read last names a key deleted since, and the read must miss rather than reuse
    // what it found before.
    EXPECT_EQ(read(u"SOFTWARE\\memo\\A", &n), LONG(ERROR_FILE_NOT_FOUND)) << "the last path read, deleted";
    EXPECT_EQ(read(u"Software\\Memo\\a", &n), LONG(ERROR_FILE_NOT_FOUND));
    ASSERT_EQ(read(u"Software\\Memo\\b", &n), 0);
    EXPECT_EQ(n, 30u);
    ASSERT_EQ(write(u"Software\\Memo\\a", 4), 0);
    ASSERT_EQ(read(u"Software\\Memo\\a", &n), 0);
    EXPECT_EQ(n, 4u) << "the key made again";

    // The database closed and opened on another file: nothing cached from the first is used.
    UseFile(folder / "other.sqlite3");
    EXPECT_EQ(read(u"Software\\Memo\\a", &n), LONG(ERROR_FILE_NOT_FOUND));
    ASSERT_EQ(write(u"Software\\Memo\\b", 7), 0);
    ASSERT_EQ(read(u"Software\\Memo\\b", &n), 0);
    EXPECT_EQ(n, 7u);
    UseFile(folder / "registry.sqlite3");
    ASSERT_EQ(read(u"Software\\Memo\\b", &n), 0);
    EXPECT_EQ(n, 30u);
}

TEST_F(RegistryTest, ValuesOutliveTheProgram) {
    HKEY key = Create(u"Software\\Kept");
    ASSERT_EQ(SetDword(key, u"n", 42), 0);
    // Closing the database stands for the program ending. The handle made before it is then
    // refused, while the value is found again from the file.
    platform::registry::CloseDatabase(); // as a program that ended
    EXPECT_EQ(RegCloseKey(key), LONG(ERROR_INVALID_HANDLE)) << "handles do not outlive their database";
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Kept", 0, KEY_READ, &key), 0);
    DWORD n = 0, size = 4;
    ASSERT_EQ(RegQueryValueExW(key, u"n", nullptr, nullptr, reinterpret_cast<BYTE*>(&n), &size), 0);
    EXPECT_EQ(n, 42u);
    RegCloseKey(key);
    EXPECT_TRUE(std::filesystem::exists(folder / "registry.sqlite3"));
}

TEST_F(RegistryTest, ADamagedOrUnreadableFileFailsEveryCallWithAClearMessage) {
    struct Case {
        const char* what;
        std::function<std::filesystem::path()> make;
    };
    const std::vector<Case> cases = {
        {"not a database",
         [&] {
             // 8192 bytes of 'x' fill the file, with no database in it.
             std::ofstream(folder / "garbage.sqlite3") << std::string(8192, 'x');
             return folder / "garbage.sqlite3";
         }},
        {"a damaged page",
         [&] {
             UseFile(folder / "damaged.sqlite3");
             for (int i = 0; i < 200; ++i) {
                 HKEY key = Create((u"Software\\K" + std::u16string(1, char16_t(u'A' + i % 26)) + u"\\" +
                                    std::u16string(20, char16_t(u'a' + i % 26)) + char16_t(u'0' + i / 26))
                                       .c_str());
                 SetDword(key, u"n", DWORD(i));
                 RegCloseKey(key);
             }
             platform::registry::CloseDatabase();
             std::fstream file(folder / "damaged.sqlite3", std::ios::in | std::ios::out | std::ios::binary);
             // After the database is closed, 2000 bytes of 0x5a overwrite the file from 16 bytes
             // past offset 4096, leaving the bytes before that as they were.
             file.seekp(4096 + 16);
             file << std::string(2000, '\x5a');
             return folder / "damaged.sqlite3";
         }},
        {"a folder", [&] { return folder; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path path = c.make();
        UseFile(path);
        ::testing::internal::CaptureStderr();
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  LONG(ERROR_BADDB));
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key), LONG(ERROR_BADDB));
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("the registry " + path.string() + " cannot be used"), std::string::npos) << said;
        // The only newline is the last character, so two failing calls printed the message once,
        // as a single line.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "said once: " << said;
    }
}

} // namespace
