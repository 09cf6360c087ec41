// The access password's encrypted store.
#include "bridge/password_store.h"

#include <windows.h>
#include <dpapi.h>
#include <shlobj.h>

#include <cstring>
#include <vector>

namespace {

// The string is built on first use and handed out by reference, so the setter and
// BridgePasswordFile share one value; empty means no override.
std::wstring &FileOverride() {
    static std::wstring path;
    return path;
}

// Ties the blob to this use, so that another program's blob of this user cannot be
// passed off as ours. Not a secret: the user's logon secrets protect the blob.
DATA_BLOB Entropy() {
    // Static because the returned blob only points at these bytes. Saving and loading must pass
    // the same text: after a change to it, files stored earlier no longer decrypt. The terminating
    // zero is not counted.
    static char text[] = "Vantorel bridge access password";
    return DATA_BLOB{sizeof text - 1, reinterpret_cast<BYTE *>(text)};
}

// An empty vector stands for every failure: no file, an empty one, one too large, or a short read.
std::vector<BYTE> ReadFileBytes(const std::wstring &path) {
    std::vector<BYTE> bytes;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return bytes;
    LARGE_INTEGER size;
    // The bound is checked before the resize, so a stray huge file is not loaded: 65535 bytes
    // still pass, 65536 do not.
    if (GetFileSizeEx(f, &size) && size.QuadPart > 0 && size.QuadPart < 64 * 1024) {
        bytes.resize(size_t(size.QuadPart));
        DWORD read = 0;
        if (!ReadFile(f, bytes.data(), DWORD(bytes.size()), &read, nullptr) || read != bytes.size())
            bytes.clear();
    }
    CloseHandle(f);
    return bytes;
}

// Written to a file beside it first, then moved over the old one: a failure never
// leaves half a blob behind.
bool WriteFileBytes(const std::wstring &path, const BYTE *data, DWORD size) {
    size_t slash = path.find_last_of(L"\\/");
    // The result is ignored because an existing folder also makes the call fail; a folder that is
    // really absent shows up when the file is created. Only the last level is created.
    if (slash != std::wstring::npos)
        CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
    std::wstring temp = path + L".new";
    HANDLE f = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(f, data, size, &written, nullptr) && written == size;
    // CloseHandle stands left of the && so that it runs after a failed write too. The handle
    // shares nothing, so it must be closed before the move.
    ok = CloseHandle(f) && ok;
    if (ok)
        ok = MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    if (!ok)
        DeleteFileW(temp.c_str());
    return ok;
}

}  // namespace

bool IsBridgePassword(const char *text) {
    if (!text)
        return false;
    // A terminator is no digit, so a short text ends the loop before anything past it is read:
    // "1234" stops at index 4.
    for (int i = 0; i < BRIDGE_PASSWORD_LENGTH; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return text[BRIDGE_PASSWORD_LENGTH] == 0;
}

void SetBridgePasswordFile(const std::wstring &path) { FileOverride() = path; }

std::wstring BridgePasswordFile() {
    if (!FileOverride().empty())
        return FileOverride();
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return L"";
    return std::wstring(folder) + L"\\Vantorel\\bridge-access.dat";
}

bool LoadBridgePassword(char out[BRIDGE_PASSWORD_LENGTH + 1]) {
    out[0] = 0;
    std::wstring path = BridgePasswordFile();
    if (path.empty())
        return false;
    std::vector<BYTE> blob = ReadFileBytes(path);
    if (blob.empty())
        return false;
    DATA_BLOB in{DWORD(blob.size()), blob.data()}, entropy = Entropy(), plain{};
    if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &plain))
        return false;
    // The decrypted bytes carry no terminator; their length is checked before the copy because out
    // holds just nine bytes.
    bool ok = plain.cbData == BRIDGE_PASSWORD_LENGTH;
    if (ok) {
        memcpy(out, plain.pbData, BRIDGE_PASSWORD_LENGTH);
        out[BRIDGE_PASSWORD_LENGTH] = 0;
        ok = IsBridgePassword(out);
    }
    // Wiped before it is freed, or the clear password would stay behind in released memory.
    SecureZeroMemory(plain.pbData, plain.cbData);
    LocalFree(plain.pbData);
    if (!ok)
        SecureZeroMemory(out, BRIDGE_PASSWORD_LENGTH + 1);
    return ok;
}

// Decrypts the file in full, so true means that the password can be loaded, not merely that a file
// exists.
bool HasBridgePassword() {
    char password[BRIDGE_PASSWORD_LENGTH + 1];
    bool has = LoadBridgePassword(password);
    SecureZeroMemory(password, sizeof password);
    return has;
}

bool SaveBridgePassword(const char *password) {
    std::wstring path = BridgePasswordFile();
    if (!IsBridgePassword(password) || path.empty())
        return false;
    char copy[BRIDGE_PASSWORD_LENGTH];
    memcpy(copy, password, BRIDGE_PASSWORD_LENGTH);
    DATA_BLOB plain{BRIDGE_PASSWORD_LENGTH, reinterpret_cast<BYTE *>(copy)}, entropy = Entropy(), blob{};
    BOOL sealed = CryptProtectData(&plain, L"Vantorel", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &blob);
    // Wiped before the result is looked at, so the failure path leaves no clear copy either.
    SecureZeroMemory(copy, sizeof copy);
    if (!sealed)
        return false;
    bool ok = WriteFileBytes(path, blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    return ok;
}
