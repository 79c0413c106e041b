/*
 * Entry points for the installer: setters store the folders and the kind of installation in shared
 * setup state, and f4 and f5 act on it. The setters therefore have to run first; f4 needs the kind
 * and install folder, f5 the previous version's folder. Exceptions stop inside f4 and f5, since
 * their callers use a C interface.
 */
#include "setup/Instavel.h"

#include "setup/RunningCheck.h"
#include "setup/ScriptRewrite.h"
#include "setup/SettingsMigration.h"
#include "setup/SetupState.h"
#include "setup/UninstallEntries.h"
#include "win/files.h"

#include <string>

namespace
{

// The older entry of this version is dropped when the current one exists.
void DropOlderEntry()
{
    FindUninstallFolder(kCurrentEntryName, gCurrentVersionFolder, gCurrentVersionEntry,
                        kProgramFileName);
    if (!*gCurrentVersionFolder)
        return;
    // This lookup reuses the globals of the first one, so from here on they may describe the older
    // entry.
    FindUninstallFolder(kOlderEntryName, gCurrentVersionFolder, gCurrentVersionEntry,
                        kProgramFileName);
    if (win::EqualNoCase(gCurrentVersionEntry, kOlderEntryName))
        DeleteUninstallEntry(kOlderEntryName);
}

// The previous version's uninstaller becomes this version's, and its script
// no longer removes what the two share.
void TakeOverPreviousUninstaller()
{
    if (!*gPreviousVersionFolder)
        return;
    // Looked up afresh, because DropOlderEntry may have left the older entry in these globals.
    FindUninstallFolder(kCurrentEntryName, gCurrentVersionFolder, gCurrentVersionEntry,
                        kProgramFileName);
    if (!*gCurrentVersionFolder)
        return;
    const std::string uninstaller = std::string(gCurrentVersionFolder) + "\\uninst32.exe";
    const std::string previous = std::string(gPreviousVersionFolder) + "\\VLSetup.exe";
    // The final FALSE lets the copy replace an uninstaller that is already there.
    win::CopyFile(uninstaller.c_str(), previous.c_str(), win::FALSE);
    RewriteUninstallScript(gPreviousVersionFolder);
}

} // namespace

std::int32_t f4()
{
    try
    {
        if (gInstallKind != kInstallKindThisProgram || !*gInstallFolder)
            return 0;
        // CheckProgramRunning compares processes with this path, so it has to be set before the
        // call.
        gProgramPath = std::string(gInstallFolder) + "\\" + kProgramFileName;
        return CheckProgramRunning("/proc");
    }
    catch (...)
    {
        return 0;
    }
}

// The steps share one try block: if one throws, those after it are skipped and the installer still
// gets 1.
std::int32_t f5(std::int32_t copySettings)
{
    try
    {
        DropOlderEntry();
        if (copySettings)
            CopyPreviousSettings();
        TakeOverPreviousUninstaller();
    }
    catch (...)
    {
    }
    return 1;
}

std::int32_t SetInstallFolder(const char* folder)
{
    return SetSetupFolder(gInstallFolder, folder) ? 1 : 0;
}

std::int32_t SetInstallKind(std::int32_t kind)
{
    gInstallKind = static_cast<unsigned char>(kind);
    return 1;
}

std::int32_t SetPreviousVersionFolder(const char* folder)
{
    return SetSetupFolder(gPreviousVersionFolder, folder) ? 1 : 0;
}
