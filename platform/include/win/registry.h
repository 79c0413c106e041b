#pragma once
// The settings store: hives of keys holding typed values, kept in one
// ".reg"-style text file per hive.
//
// Storage: "<folder>/HKEY_CURRENT_USER.reg" (and likewise for the other
// hives), where the folder is the one given to SetRegistryDirectory, else
// $VELMORA_REGISTRY_DIR, else (when $VELMORA_TEST is set, as under the test
// runner) a temporary folder of this process, else $XDG_CONFIG_HOME/velmora,
// else $HOME/.config/velmora. Every change is written through at once: under an
// flock on "<hive>.reg.lock" the file is re-read, the change applied, and the
// whole hive written to a temporary file that is synced and renamed over the
// old one. So concurrent writers never lose each other's values and a reader
// never sees a torn file. A file that does not parse is read as far as it
// parses; the first write after that keeps the damaged file as "<hive>.reg.bad".
#include "win/filetime.h"
#include "win/handles.h"
#include "win/types.h"

#include <string>

namespace win {

using REGSAM = DWORD;

// The predefined keys; they are never closed.
namespace detail {
extern RegistryKey gClassesRootKey;
extern RegistryKey gCurrentUserKey;
extern RegistryKey gLocalMachineKey;
} // namespace detail
inline constexpr HKEY HKEY_CLASSES_ROOT = &detail::gClassesRootKey;
inline constexpr HKEY HKEY_CURRENT_USER = &detail::gCurrentUserKey;
inline constexpr HKEY HKEY_LOCAL_MACHINE = &detail::gLocalMachineKey;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Longest key name component and value name, in characters.
constexpr DWORD kMaxRegKeyName = 255;
constexpr DWORD kMaxRegValueName = 16383;

// Every function returns a Win32 error code (ERROR_SUCCESS on success).
LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options,
                    REGSAM desired, const SECURITY_ATTRIBUTES* security, HKEY* result,
                    DWORD* disposition);
LONG RegCreateKey(HKEY key, const char* subKey, HKEY* result);
LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM desired, HKEY* result);
LONG RegOpenKey(HKEY key, const char* subKey, HKEY* result);
LONG RegCloseKey(HKEY key);
// A null data pointer asks for the size only; a buffer too small gives
// ERROR_MORE_DATA with the size needed. REG_SZ data always comes back
// zero-terminated, the terminator counted in the size.
LONG RegQueryValueEx(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* dataSize);
LONG RegSetValueEx(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD dataSize);
LONG RegDeleteValue(HKEY key, const char* valueName);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise).
LONG RegDeleteKey(HKEY key, const char* subKey);
// Subkeys and values in the order they were created. nameSize is in
// characters: the buffer on the way in, the name without terminator out.
LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved,
                  char* keyClass, DWORD* classSize, FILETIME* lastWrite);
LONG RegEnumKey(HKEY key, DWORD index, char* name, DWORD nameSize);
LONG RegEnumValue(HKEY key, DWORD index, char* valueName, DWORD* valueNameSize, DWORD* reserved,
                  DWORD* type, BYTE* data, DWORD* dataSize);
LONG RegQueryInfoKey(HKEY key, char* keyClass, DWORD* classSize, DWORD* reserved, DWORD* subKeys,
                     DWORD* maxSubKeyLen, DWORD* maxClassLen, DWORD* values,
                     DWORD* maxValueNameLen, DWORD* maxValueLen, DWORD* securityDescriptor,
                     FILETIME* lastWrite);

// While one lives, the reads of its thread look at each hive on the disk
// once and then read what they found there, so that loading many values at
// once takes the store's lock once, not once a value. Writes still reach the
// disk at once; another process's writes are seen once the batch ends.
class RegistryReadBatch
{
  public:
    RegistryReadBatch();
    ~RegistryReadBatch();
    RegistryReadBatch(const RegistryReadBatch&) = delete;
    RegistryReadBatch& operator=(const RegistryReadBatch&) = delete;
};

// Points the store at another folder (an empty path returns to the default).
void SetRegistryDirectory(const std::string& folder);
// The folder the store uses now.
std::string GetRegistryDirectory();

} // namespace win
