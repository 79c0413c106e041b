/*
 * Finds the folder of an installed copy through its machine-wide uninstall entry, and deletes such
 * entries. FindUninstallFolder reads the entry's command, UninstallCommandFolder cuts it down to a
 * folder, and a look for the program file decides whether that folder is kept. Deleting goes
 * through a check of the entry's name first.
 */
#include "setup/UninstallEntries.h"

#include "win/errors.h"
#include "win/files.h"
#include "win/registry.h"

#include <cstdio>
#include <cstring>

namespace
{

constexpr char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr char kUninstallValue[] = "UninstallString";

void CopyName(char (&out)[kSetupPathSize], const char* name)
{
    // A longer name is cut to 259 characters; the result is terminated in either case.
    std::snprintf(out, kSetupPathSize, "%s", name);
}

} // namespace

bool SetupFileExists(const char* path)
{
    return win::FileExists(path);
}

// With quotes, "C:\Apps\Notes\Unins.exe" /X becomes c:\apps\notes. Lower case comes first so that
// ".EXE" is found too.
std::string UninstallCommandFolder(std::string_view command)
{
    std::string text(command);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (!text.empty() && text.front() == '"')
    {
        text.erase(0, 1);
        if (const std::size_t quote = text.find('"'); quote != std::string::npos)
            text.resize(quote);
    }
    // The arguments have to go before the last separator is looked for: the slash of an unquoted
    // /X would otherwise be taken for it.
    if (const std::size_t exe = text.find(".exe"); exe != std::string::npos)
        text.resize(exe);
    if (const std::size_t separator = text.find_last_of("\\/"); separator != std::string::npos)
        text.resize(separator);
    return text;
}

int FindUninstallFolder(const char* entryName, char (&folder)[kSetupPathSize],
                        char (&entry)[kSetupPathSize], const char* programFile)
{
    folder[0] = '\0';
    entry[0] = '\0';
    const std::string keyName = std::string(kUninstallKey) + "\\" + entryName;
    win::HKEY key = nullptr;
    if (win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, keyName.c_str(), 0, win::KEY_QUERY_VALUE,
                          &key) != win::ERROR_SUCCESS)
        return 0;
    CopyName(entry, entryName);
    char command[kSetupPathSize] = {};
    win::DWORD type = 0;
    win::DWORD size = sizeof command;
    const win::LONG read = win::RegQueryValueEx(key, kUninstallValue, nullptr, &type,
                                                reinterpret_cast<win::BYTE*>(command), &size);
    win::RegCloseKey(key);
    if (read != win::ERROR_SUCCESS || (type != win::REG_SZ && type != win::REG_EXPAND_SZ))
        return 0;
    // Registry text need not be stored with a terminator, so the last byte is forced to zero
    // before the command is read as a string.
    command[kSetupPathSize - 1] = '\0';
    const std::string found = UninstallCommandFolder(command);
    CopyName(folder, found.c_str());
    CopyName(entry, entryName);
    const std::string program = found + "\\" + programFile;
    // The result stays 1 here: the entry was readable, and the empty folder tells the caller that
    // the program is gone from it.
    if (!SetupFileExists(program.c_str()))
        folder[0] = '\0';
    return 1;
}

int DeleteUninstallEntry(const char* entryName)
{
    const std::size_t prefix = std::strlen(kProductName);
    // The length is compared first so that the view of the prefix stays inside the name. Case does
    // not matter, and anything may follow the prefix.
    if (!entryName || std::strlen(entryName) < prefix ||
        !win::EqualNoCase(std::string_view(entryName, prefix), kProductName))
        return 0;
    win::HKEY key = nullptr;
    if (win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, kUninstallKey, 0, win::KEY_WRITE, &key) !=
        win::ERROR_SUCCESS)
        return 0;
    win::RegDeleteKey(key, entryName);
    win::RegCloseKey(key);
    return 1;
}
