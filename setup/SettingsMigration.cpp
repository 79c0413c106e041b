/*
 * Copies four sections of registry values from one settings key to another, both under the current
 * user's root. Each section is gathered into memory and its source key closed before the
 * destination key is opened or created, so a section that cannot be opened or gathered leaves the
 * destination untouched. CopyPreviousSettings runs the sections one after the other and drops
 * their results.
 */
#include "setup/SettingsMigration.h"

#include "win/errors.h"
#include "win/registry.h"

#include <new>
#include <string>
#include <vector>

namespace
{

constexpr char kPreviousSettingsKey[] = "Software\\VelmoraNotewerks\\Velmorine\\CurrentVersion\\";
constexpr char kSettingsKey[] = "Software\\VelmoraNotewerks\\Velmorax\\CurrentVersion\\";
// A value whose name or data does not fit ends the copy.
constexpr win::DWORD kValueNameSize = 63;
constexpr win::DWORD kValueDataSize = 260;
constexpr const char* kCopiedSections[] = {"Fonts", "Metrics", "PickList", "ToolbarSettings"};

struct KeptValue
{
    std::string name;
    win::DWORD type = 0;
    std::vector<win::BYTE> data;
};

// The values from the first index up to the first that cannot be read.
bool GatherValues(win::HKEY key, std::vector<KeptValue>* values)
{
    // Growing the list or copying a name can run out of memory. The partial list is then thrown
    // away, so the caller writes nothing rather than half a section.
    try
    {
        for (win::DWORD index = 0;; ++index)
        {
            char name[kValueNameSize];
            win::BYTE data[kValueDataSize];
            // RegEnumValue overwrites both sizes with the lengths it returned, so they must be set
            // to the full buffer sizes again for every value.
            win::DWORD nameSize = kValueNameSize;
            win::DWORD dataSize = kValueDataSize;
            win::DWORD type = 0;
            // The end of the values and a value that does not fit both stop here, and both count
            // as success with what was gathered so far.
            if (win::RegEnumValue(key, index, name, &nameSize, nullptr, &type, data, &dataSize) !=
                win::ERROR_SUCCESS)
                return true;
            values->push_back(KeptValue{std::string(name, nameSize), type,
                                        std::vector<win::BYTE>(data, data + dataSize)});
        }
    }
    catch (const std::bad_alloc&)
    {
        values->clear();
        return false;
    }
}

} // namespace

int CopyPreviousSettingsSection(const char* section)
{
    win::HKEY previous = nullptr;
    // The key constant ends in a backslash, so the section name can follow it directly.
    const std::string previousName = std::string(kPreviousSettingsKey) + section;
    if (win::RegOpenKeyEx(win::HKEY_CURRENT_USER, previousName.c_str(), 0, win::KEY_READ,
                          &previous) != win::ERROR_SUCCESS)
        return 0;
    std::vector<KeptValue> values;
    const bool gathered = GatherValues(previous, &values);
    win::RegCloseKey(previous);
    if (!gathered)
        return 0;
    win::HKEY current = nullptr;
    const std::string currentName = std::string(kSettingsKey) + section;
    if (win::RegCreateKeyEx(win::HKEY_CURRENT_USER, currentName.c_str(), 0, nullptr,
                            win::REG_OPTION_NON_VOLATILE, win::KEY_WRITE, nullptr, &current,
                            nullptr) != win::ERROR_SUCCESS)
        return 0;
    for (const KeptValue& value : values)
        win::RegSetValueEx(current, value.name.c_str(), 0, value.type, value.data.data(),
                           static_cast<win::DWORD>(value.data.size()));
    win::RegCloseKey(current);
    return 1;
}

int CopyPreviousSettings()
{
    // A section that is missing does not stop the ones after it, and the result is 1 either way.
    for (const char* section : kCopiedSections)
        CopyPreviousSettingsSection(section);
    return 1;
}
