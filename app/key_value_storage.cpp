/*
 * Keeps script-visible key-value storages under a per-user registry key. Script calls reach the
 * adapters through the member table; each adapter checks that the object has a store and forwards
 * to XKeyValueRegistryStore. The store keeps only the current key path, set by Open, and opens and
 * closes the registry key on every call. Values convert between script variants and registry data:
 * numbers as REG_DWORD, text as REG_SZ, streams as REG_BINARY. Registry errors become runtime
 * result codes, with a missing key or value reported as XR_NOT_FOUND.
 */
#include "app/key_value_storage.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/crt/wide.h"
#include "platform/shell/registry.h"
#include "runtime/ref_ptr.h"
#include "runtime/result_codes.h"
#include "runtime/script_array.h"
#include "runtime/script_dictionary.h"
#include "runtime/stream.h"
#include "runtime/stream_adapter.h"
#include "toolkit/script/script_class.h"

using NUBO::RefPtr;
using NUBO::TWString;
using NUBO::XArgList;
using NUBO::XObject;
using NUBO::XVariant;

namespace {

constexpr const WCHAR* kStorageRoot = u"Software\\Kestrum\\XKeyValueStorage";
constexpr const WCHAR* kCompanyKey = u"Software\\Kestrum";
// Values that fit this many bytes are read into a stack buffer; larger ones go to a heap buffer
// sized by the registry's answer.
constexpr DWORD kFirstBuffer = 1028;
// Value and subkey names are read into buffers of this many WCHARs, terminator included.
constexpr DWORD kNameUnits = 256;

// The key of the storage `name`: "." separates levels.
TWString StoragePath(const WCHAR* name) {
    // A null or empty name gives the root itself; "a.b" gives the root followed by "\a\b".
    TWString path(kStorageRoot);
    if (name && name[0]) {
        TWString levels(name);
        levels.Replace(u'.', u'\\');
        path += u'\\';
        path += levels;
    }
    return path;
}

// The script value of a registry value: text, a new stream at its start, or a 32-bit number.
int32_t RegistryValueToVariant(DWORD type, const BYTE* data, DWORD size, XVariant* out) {
    // Cleared first, so a registry type not handled below still returns success with an empty
    // variant.
    out->Clear();
    switch (type) {
    case REG_SZ: {
        const auto* text = reinterpret_cast<const WCHAR*>(data);
        *out = TWString(text, int(wcsnlen(text, size / 2)));
        return 0;
    }
    case REG_BINARY: {
        NUBO::XStream* stream = nullptr;
        if (int32_t rc = NUBO::XStream::Create(&stream)) return rc;
        uint32_t written = 0;
        // An empty binary value yields an empty stream without a write.
        int32_t rc = size ? stream->Write(data, size, &written) : 0;
        // Rewound so the script reads the data from its start.
        if (rc == 0) rc = stream->Seek(0, 0);
        if (rc == 0) out->SetObject(stream);
        stream->Release();
        return rc;
    }
    case REG_DWORD:
    case REG_QWORD: {
        uint32_t n = 0;
        // Only the first four bytes are copied; data shorter than four fills n's leading bytes and
        // leaves the rest zero.
        std::memcpy(&n, data, size < 4 ? size : 4);
        *out = unsigned(n);
        return 0;
    }
    default:
        return 0;
    }
}

// What a read of a registry that cannot be used finds: nothing is stored.
int32_t MapReadError(long error) {
    // Only reads treat ERROR_BADDB as nothing stored; writes map it through MapRegistryError to
    // XR_FAIL.
    return error == long(ERROR_BADDB) ? NUBO::XR_NOT_FOUND : MapRegistryError(error);
}

int32_t Open(XKeyValueStorage* self, XArgList* args, XVariant*) {
    // The store is null when the constructor's nothrow allocation failed; every adapter then
    // returns XR_FAIL.
    if (!self->GetStore()) return NUBO::XR_FAIL;
    NUBO::XArgString name(args->GetArg(0));
    self->GetStore()->Open(name.GetString());
    return 0;
}

int32_t Close(XKeyValueStorage* self, XArgList*, XVariant*) {
    if (!self->GetStore()) return NUBO::XR_FAIL;
    self->GetStore()->Close();
    return 0;
}

int32_t GetValue(XKeyValueStorage* self, XArgList* args, XVariant* out) {
    if (!self->GetStore()) return NUBO::XR_FAIL;
    NUBO::XArgString name(args->GetArg(0));
    int32_t rc = self->GetStore()->GetValue(name.GetString(), out);
    // Only a missing storage or value falls back to the default; any other failure reaches the
    // script as it is.
    if (rc != NUBO::XR_NOT_FOUND) return rc;
    out->Clear();
    // The optional second argument is the default; without it the result is an empty variant.
    if (args->GetCount() > 1) *out = *args->GetArg(1);
    return 0;
}

int32_t SetValue(XKeyValueStorage* self, XArgList* args, XVariant*) {
    if (!self->GetStore()) return NUBO::XR_FAIL;
    NUBO::XArgString name(args->GetArg(0));
    return self->GetStore()->SetValue(name.GetString(), *args->GetArg(1));
}

int32_t KeyExists(XKeyValueStorage* self, XArgList* args, XVariant* out) {
    if (!self->GetStore()) return NUBO::XR_FAIL;
    NUBO::XArgString name(args->GetArg(0));
    XVariant value;
    *out = self->GetStore()->GetValue(name.GetString(), &value) == 0;
    return 0;
}

// A new collection filled from the open storage: its values or its child storages; empty when
// the storage does not exist.
template <class Collection, int32_t (*Create)(XObject**), int32_t (XKeyValueRegistryStore::*Fill)(Collection*)>
int32_t Collect(XKeyValueStorage* self, XArgList*, XVariant* out) {
    if (!self->GetStore()) return NUBO::XR_FAIL;
    XObject* made = nullptr;
    if (int32_t rc = Create(&made)) return rc;
    // Holding the creation reference means the collection is released on the early error return.
    RefPtr<XObject> collection(made);
    int32_t rc = (self->GetStore()->*Fill)(static_cast<Collection*>(made));
    // A storage that does not exist gives an empty collection rather than an error.
    if (rc != 0 && rc != NUBO::XR_NOT_FOUND) return rc;
    out->SetObject(made);
    return 0;
}

int32_t RemoveKey(XKeyValueStorage* self, XArgList* args, XVariant*) {
    if (!self->GetStore()) return NUBO::XR_FAIL;
    NUBO::XArgString name(args->GetArg(0));
    int32_t rc = self->GetStore()->RemoveValue(name.GetString());
    // Removing a value that is not there counts as success.
    return rc == NUBO::XR_NOT_FOUND ? 0 : rc;
}

int32_t RemoveStorage(XKeyValueStorage* self, XArgList* args, XVariant*) {
    if (!self->GetStore()) return NUBO::XR_FAIL;
    NUBO::XArgString name(args->GetArg(0));
    return self->GetStore()->DeleteStorageTree(name.GetString());
}

using script_class::MethodRow;
// Each row binds a script-visible name to an adapter; the table ends with XMemberEnd and is handed
// to the class descriptor.
const NUBO::XMemberEntry kMembers[] = {
    MethodRow<1, Open>("open"),
    MethodRow<0, Close>("close"),
    MethodRow<1, GetValue>("getValue"),
    MethodRow<2, SetValue>("setValue"),
    MethodRow<1, KeyExists>("keyExists"),
    MethodRow<0, Collect<NUBO::XDictionary, NUBO::CreateXDictionary, &XKeyValueRegistryStore::GetAll>>("getAll"),
    MethodRow<1, RemoveKey>("removeKey"),
    MethodRow<0, Collect<NUBO::XArray, NUBO::CreateXArray, &XKeyValueRegistryStore::GetChildStorages>>(
        "getChildStorages"),
    MethodRow<1, RemoveStorage>("removeStorage"),
    NUBO::XMemberEnd(),
};

} // namespace

int32_t MapRegistryError(long error) {
    // Success gives 0 and a missing key or value gives XR_NOT_FOUND; every other code becomes
    // XR_FAIL.
    if (error == ERROR_SUCCESS) return 0;
    return error == long(ERROR_FILE_NOT_FOUND) ? NUBO::XR_NOT_FOUND : NUBO::XR_FAIL;
}

void XKeyValueRegistryStore::Open(const WCHAR* name) {
    // Only the path changes here; the registry is not touched until a later read or write.
    path_ = StoragePath(name);
}

int32_t XKeyValueRegistryStore::GetValue(const WCHAR* name, XVariant* out) {
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, path_.GetString(), 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) return MapReadError(rc);
    BYTE first[kFirstBuffer];
    std::vector<BYTE> more;
    BYTE* data = first;
    DWORD size = kFirstBuffer, type = REG_NONE;
    // On ERROR_MORE_DATA the registry sets size to the bytes needed, and the read is repeated with
    // a heap buffer of that size. A 3000-byte value fails once, gets a 3000-byte buffer, then
    // succeeds. The loop repeats if the value grew in between.
    while ((rc = RegQueryValueExW(key, name, nullptr, &type, data, &size)) == LONG(ERROR_MORE_DATA)) {
        more.assign(size, 0);
        data = more.data();
    }
    // A missing value maps to XR_NOT_FOUND, which the getValue adapter turns into the default.
    int32_t result = rc == ERROR_SUCCESS ? RegistryValueToVariant(type, data, size, out) : MapReadError(rc);
    RegCloseKey(key);
    return result;
}

int32_t XKeyValueRegistryStore::SetValue(const WCHAR* name, const XVariant& value) {
    HKEY key = nullptr;
    // Creating rather than opening makes the storage's key, with any missing levels, on the first
    // write.
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, path_.GetString(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                              nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return MapRegistryError(rc);
    const int kind = value.GetKind();
    if ((kind >= NUBO::XVK_UINT8 && kind <= NUBO::XVK_INT32) ||
        (kind >= NUBO::XVK_UINT16 && kind <= NUBO::XVK_DOUBLE)) {
        // Variants of the kinds in these two ranges are stored through ToUInt32 as a 32-bit value.
        const uint32_t n = value.ToUInt32();
        rc = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof(n));
    } else if (kind == NUBO::XVK_STRING) {
        const WCHAR* text = value.GetStringPtr();
        // The terminator is stored too: "abc" is 4 units, 8 bytes.
        const DWORD units = DWORD(wcslen(text)) + 1;
        rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), units * 2);
    } else if (kind == NUBO::XVK_OBJECT) {
        NUBO::XStream* stream = nullptr;
        std::vector<BYTE> bytes;
        // A variant that yields no stream, or an empty, unreadable or oversized stream, stores an
        // empty REG_BINARY value.
        if (NUBO::VariantToXStream(&stream, &value) == 0 && stream) {
            int64_t size = 0;
            uint32_t read = 0;
            // The INT32_MAX bound keeps the size valid for the uint32_t read and the DWORD length.
            if (stream->GetSize(&size) == 0 && size > 0 && size <= INT32_MAX) {
                bytes.resize(size_t(size));
                stream->Seek(0, 0);
                if (stream->Read(bytes.data(), uint32_t(size), &read) != 0) read = 0;
            }
            // Trimmed to what was actually read; a failed read leaves no bytes.
            bytes.resize(read);
            stream->Release();
        }
        rc = RegSetValueExW(key, name, 0, REG_BINARY, bytes.data(), DWORD(bytes.size()));
    }
    // Any other kind writes nothing, yet rc still holds the create's success, so success is
    // returned.
    RegCloseKey(key);
    return MapRegistryError(rc);
}

int32_t XKeyValueRegistryStore::GetAll(NUBO::XDictionary* out) {
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, path_.GetString(), 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) return MapReadError(rc);
    // One data buffer serves every value; it only grows.
    std::vector<BYTE> data(kFirstBuffer);
    int32_t result = 0;
    // Enumeration stops at its first result that is neither success nor ERROR_MORE_DATA, including
    // the normal end of the values, and result stays 0 then. A failed conversion or insert also
    // stops it, and that code is returned.
    for (DWORD index = 0; result == 0;) {
        WCHAR name[kNameUnits];
        DWORD units = kNameUnits, size = DWORD(data.size()), type = REG_NONE;
        rc = RegEnumValueW(key, index, name, &units, nullptr, &type, data.data(), &size);
        if (rc == LONG(ERROR_MORE_DATA)) {
            // The same value again with room for its data; a name too long for the buffer is passed over.
            if (size > data.size()) {
                data.resize(size);
            } else {
                ++index;
            }
            continue;
        }
        if (rc != ERROR_SUCCESS) break;
        XVariant value;
        result = RegistryValueToVariant(type, data.data(), size, &value);
        if (result == 0) result = out->SetValueForKey(&value, name);
        ++index;
    }
    RegCloseKey(key);
    return result;
}

int32_t XKeyValueRegistryStore::RemoveValue(const WCHAR* name) {
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, path_.GetString(), 0, KEY_WRITE, &key);
    if (rc != ERROR_SUCCESS) return MapRegistryError(rc);
    rc = RegDeleteValueW(key, name);
    RegCloseKey(key);
    return MapRegistryError(rc);
}

int32_t XKeyValueRegistryStore::GetChildStorages(NUBO::XArray* out) {
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, path_.GetString(), 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) return MapReadError(rc);
    DWORD count = 0;
    // The subkey count is read first and bounds the enumeration; a failure here skips the loop and
    // is mapped below.
    rc = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr);
    for (DWORD i = 0; rc == ERROR_SUCCESS && i < count; ++i) {
        WCHAR name[kNameUnits];
        DWORD units = kNameUnits;
        rc = RegEnumKeyExW(key, i, name, &units, nullptr, nullptr, nullptr, nullptr);
        if (rc == LONG(ERROR_MORE_DATA)) { // a name longer than a storage name may be
            rc = ERROR_SUCCESS;
            continue;
        }
        // A failed append is turned into a registry error so MapRegistryError reports XR_FAIL.
        if (rc == ERROR_SUCCESS && out->AddValue(XVariant(TWString(name))) != 0) rc = ERROR_NOT_ENOUGH_MEMORY;
    }
    RegCloseKey(key);
    return MapRegistryError(rc);
}

int32_t XKeyValueRegistryStore::DeleteStorageTree(const WCHAR* name) {
    // A name cut to fit could name another storage, a shorter one, and delete that instead: too
    // long a name is refused.
    const TWString path = StoragePath(name);
    if (path.GetLength() > 255) return NUBO::XR_FAIL;
    // The registry deletes a key's whole subtree at once, however deep.
    LONG rc = RegDeleteKeyW(HKEY_CURRENT_USER, path.GetString());
    // Emptiness is looked at as the key goes: a storage another program makes meanwhile stays.
    if (rc == ERROR_SUCCESS) (void)platform::registry::DeleteKeyIfEmpty(HKEY_CURRENT_USER, kCompanyKey);
    return MapRegistryError(rc);
}

NUBO::XClassDescriptor XKeyValueStorage::Descriptor = {"XKeyValueStorage", 10, kMembers, &XObject::Descriptor, 0, {}};

// With nothrow new, an allocation failure leaves store_ null instead of throwing.
XKeyValueStorage::XKeyValueStorage() : store_(new (std::nothrow) XKeyValueRegistryStore()) {}

XKeyValueStorage::~XKeyValueStorage() {
    // Deleting a null store does nothing.
    delete store_;
}

int32_t CreateXKeyValueStorage(XObject** out) {
    return script_class::CreateInstance<XKeyValueStorage>(out);
}
