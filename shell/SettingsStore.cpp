/*
 * Keeps named values under the current user's registry hive, in sections below the settings root.
 * Writers funnel through SetValue, readers through QueryValue, and each call builds its path,
 * opens the key, does its work and closes the key again, so no handle or state outlives a call.
 * Writing creates a missing section, while reading opens whichever root has it, the current one
 * first. The typed functions on top check the value's type where it matters and turn Win32 codes
 * into the simpler results or fall-backs their callers want.
 */
#include "shell/SettingsStore.h"

#include "win/errors.h"
#include "win/registry.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr std::size_t kPathSize = 256;
// A value of a type the reader does not take.
constexpr long kInvalidData = 13;

// Joins root and section with a backslash; a null section counts as empty text. False when the
// result does not fit: snprintf returns the length it wanted, so 255 characters pass and 256 fail,
// since the terminator needs the last place.
bool SectionPath(const char* root, const char* section, char (&path)[kPathSize])
{
    const int n = std::snprintf(path, sizeof path, "%s\\%s", root, section ? section : "");
    return n > 0 && static_cast<std::size_t>(n) < sizeof path;
}

long OpenForWrite(const char* section, win::HKEY* key)
{
    char path[kPathSize];
    if (!SectionPath(kSettingsRoot, section, path))
        return win::ERROR_INVALID_PARAMETER;
    return win::RegCreateKeyEx(win::HKEY_CURRENT_USER, path, 0, nullptr,
                               win::REG_OPTION_NON_VOLATILE, win::KEY_ALL_ACCESS, nullptr, key,
                               nullptr);
}

// This version's section, else the previous version's when this one has no
// such section.
long OpenForRead(const char* section, win::HKEY* key)
{
    char path[kPathSize];
    if (!SectionPath(kSettingsRoot, section, path))
        return win::ERROR_INVALID_PARAMETER;
    // Any failure to open the key leads on to the previous root, and its result then replaces this
    // one. The choice is made per section: a value missing from an existing current section is not
    // looked for in the older one.
    if (win::RegOpenKeyEx(win::HKEY_CURRENT_USER, path, 0, win::KEY_READ, key) == 0)
        return 0;
    if (!SectionPath(kPreviousSettingsRoot, section, path))
        return win::ERROR_INVALID_PARAMETER;
    return win::RegOpenKeyEx(win::HKEY_CURRENT_USER, path, 0, win::KEY_READ, key);
}

long SetValue(const char* section, const char* name, win::DWORD type, const void* data,
              std::size_t size)
{
    win::HKEY key = nullptr;
    long rc = OpenForWrite(section, &key);
    if (rc != 0)
        return rc;
    rc = win::RegSetValueEx(key, name, 0, type, static_cast<const win::BYTE*>(data),
                            static_cast<win::DWORD>(size));
    win::RegCloseKey(key);
    return rc;
}

// The value's type and bytes; fails when it holds more than limit bytes.
long QueryValue(const char* section, const char* name, std::size_t limit, win::DWORD* type,
                std::vector<win::BYTE>* bytes)
{
    // Asks twice: the first call passes no buffer and gets just the type and size, the second
    // fetches the bytes. The limit is checked in between, so an oversized value costs no
    // allocation. On failure the type and bytes may be partly set, so callers must test the result
    // before using them.
    win::HKEY key = nullptr;
    long rc = OpenForRead(section, &key);
    if (rc != 0)
        return rc;
    win::DWORD size = 0;
    rc = win::RegQueryValueEx(key, name, nullptr, type, nullptr, &size);
    if (rc == 0 && size > limit)
        rc = win::ERROR_MORE_DATA;
    if (rc == 0)
    {
        bytes->assign(size, 0);
        rc = win::RegQueryValueEx(key, name, nullptr, type, bytes->data(), &size);
        // The second call reports how many bytes it really delivered, which may be fewer than
        // first announced if the value changed in between.
        bytes->resize(size);
    }
    win::RegCloseKey(key);
    return rc;
}
} // namespace

long WriteSettingBinary(const char* section, const char* name, const void* data, std::size_t size)
{
    return SetValue(section, name, win::REG_BINARY, data, size);
}

long WriteSettingStringRaw(const char* section, const char* name, const char* text)
{
    if (!text)
        text = "";
    // The stored size counts the terminating zero, so "abc" is written as 4 bytes.
    return SetValue(section, name, win::REG_SZ, text, std::strlen(text) + 1);
}

long WriteSettingDwordRaw(const char* section, const char* name, std::uint32_t value)
{
    // Spells the number out low byte first, the order REG_DWORD data has: 0x12345678 becomes 78 56
    // 34 12.
    const win::BYTE bytes[4] = {static_cast<win::BYTE>(value), static_cast<win::BYTE>(value >> 8),
                                static_cast<win::BYTE>(value >> 16),
                                static_cast<win::BYTE>(value >> 24)};
    return SetValue(section, name, win::REG_DWORD, bytes, sizeof bytes);
}

int WriteSettingString(const char* section, const char* name, const char* text)
{
    if (text)
        return WriteSettingStringRaw(section, name, text) == 0 ? 1 : 0;
    // Removal goes through the write key, so it touches the current root alone. Deleting a value
    // that is not there gives 0, like any other failure.
    win::HKEY key = nullptr;
    if (OpenForWrite(section, &key) != 0)
        return 0;
    const long rc = win::RegDeleteValue(key, name);
    win::RegCloseKey(key);
    return rc == 0 ? 1 : 0;
}

int WriteSettingDword(const char* section, const char* name, std::uint32_t value)
{
    return WriteSettingDwordRaw(section, name, value) == 0 ? 1 : 0;
}

long ReadSettingBinary(const char* section, const char* name, void* buffer, std::size_t size)
{
    if (!buffer)
        return win::ERROR_INVALID_PARAMETER;
    win::DWORD type = 0;
    std::vector<win::BYTE> bytes;
    const long rc = QueryValue(section, name, size, &type, &bytes);
    // The type is not checked and the count is not reported. A value shorter than the buffer
    // leaves the remaining bytes as they were, so callers should fill the buffer with defaults
    // first.
    if (rc == 0 && !bytes.empty())
        std::memcpy(buffer, bytes.data(), bytes.size());
    return rc;
}

long ReadSettingDwordRaw(const char* section, const char* name, std::uint32_t* value)
{
    win::DWORD type = 0;
    std::vector<win::BYTE> bytes;
    long rc = QueryValue(section, name, 4, &type, &bytes);
    if (rc == 0 && type != win::REG_DWORD && type != win::REG_BINARY)
        rc = kInvalidData;
    if (rc != 0 || !value)
        return rc;
    // Replaces one byte at a time from the low end and keeps the rest. With *value at 0xAABBCCDD,
    // the two stored bytes 34 12 give 0xAABB1234.
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        *value &= ~(0xFFu << (8 * i));
        *value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    }
    return 0;
}

int ReadSettingString(const char* section, const char* name, const char* fallback, char* buffer,
                      std::size_t size)
{
    if (!buffer || !fallback || size == 0)
        return 0;
    buffer[0] = '\0';
    win::DWORD type = 0;
    std::vector<win::BYTE> bytes;
    long rc = QueryValue(section, name, size, &type, &bytes);
    if (rc == 0 && type != win::REG_SZ && type != win::REG_EXPAND_SZ)
        rc = kInvalidData;
    // The text ends at its first zero or at the end of its data.
    std::size_t length = 0;
    while (rc == 0 && length < bytes.size() && bytes[length] != 0)
        ++length;
    // Data without a terminator can pass the size limit and still leave no room for one: "abcd"
    // stored as 4 bytes into a 4-byte buffer ends here, while "abc" with its zero fits.
    if (rc == 0 && length >= size)
        rc = win::ERROR_MORE_DATA;
    if (rc == 0)
    {
        std::memcpy(buffer, bytes.data(), length);
        buffer[length] = '\0';
    }
    else
        std::snprintf(buffer, size, "%s", fallback);
    return static_cast<int>(std::strlen(buffer));
}

bool ReadSettingText(const char* section, const char* name, std::string* text)
{
    if (!text)
        return false;
    text->clear();
    win::DWORD type = 0;
    std::vector<win::BYTE> bytes;
    // No limit: QueryValue asks the store for the size and reads that much.
    if (QueryValue(section, name, static_cast<std::size_t>(-1), &type, &bytes) != 0 ||
        (type != win::REG_SZ && type != win::REG_EXPAND_SZ))
        return false;
    std::size_t length = 0;
    while (length < bytes.size() && bytes[length] != 0)
        ++length;
    text->assign(reinterpret_cast<const char*>(bytes.data()), length);
    return true;
}

std::uint32_t ReadSettingDword(const char* section, const char* name, std::uint32_t fallback)
{
    // Starting from 0 makes a stored value of fewer than 4 bytes read as zero-extended.
    std::uint32_t value = 0;
    return ReadSettingDwordRaw(section, name, &value) == 0 ? value : fallback;
}

bool SettingsSectionExists(const char* section)
{
    char path[kPathSize];
    win::HKEY key = nullptr;
    // Leaves out the previous root on purpose of the question asked: true means that reads of this
    // section will not fall back.
    if (!SectionPath(kSettingsRoot, section, path) ||
        win::RegOpenKeyEx(win::HKEY_CURRENT_USER, path, 0, win::KEY_READ, &key) != 0)
        return false;
    win::RegCloseKey(key);
    return true;
}
