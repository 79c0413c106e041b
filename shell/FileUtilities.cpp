/*
 * Finds an open score's view by path and writes a score's emergency copy after a fatal error.
 * EmergencySave calls WriteEmergencyCopy, which gets a free name from EmergencySavePath, lends it
 * to the document while WriteScoreFile runs, and then restores title, change count and saved
 * state. gEmergencySaveFlag is shared with reading and saving: left at 1, it tells the one under
 * way to give up.
 */
#include "shell/FileUtilities.h"

#include "model/FileIO.h"
#include "model/ScoreCommands.h"
#include "model/ScoreDocument.h"
#include "shell/UserInterfaceServices.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/errors.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/messages.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <cstdio>
#include <string>

ScoreView* FindViewByPath(const char* path)
{
    if (!path)
        return nullptr;
    for (ScoreView* view = gViewList; view; view = view->nextView)
        // Exact: names that differ only in case are different files.
        if (view->document && view->document->title && std::strcmp(view->document->title, path) == 0)
            return view;
    return nullptr;
}

std::string EmergencySavePath(const char* scorePath)
{
    std::vector<std::string> folders;
    if (scorePath && std::strchr(scorePath, '/'))
        folders.push_back(std::filesystem::path(scorePath).parent_path().string());
    if (const char* home = std::getenv("HOME"); home && *home)
        folders.emplace_back(home);
    // The score's own folder comes before the home folder. A folder that is not writable, or where
    // all 999 names from AUTOERR.VL to AUTOERR999.VL are taken, is passed over.
    for (const std::string& folder : folders)
    {
        if (folder.empty() || ::access(folder.c_str(), W_OK) != 0)
            continue;
        for (int n = 1; n < 1000; ++n)
        {
            const std::string name =
                n == 1 ? "AUTOERR.VL" : "AUTOERR" + std::to_string(n) + ".VL";
            const std::string candidate = folder + "/" + name;
            // lstat does not follow links, so a dangling link counts as taken; any error but
            // ENOENT does not prove the name free either.
            struct stat st;
            if (::lstat(candidate.c_str(), &st) != 0 && errno == ENOENT)
                return candidate;
        }
    }
    return {};
}

std::string WriteEmergencyCopy(ScoreView* view)
{
    gEmergencySaveFlag = 1;
    // Only this return leaves the flag at 1, for the running read or save to see.
    if (gFileIOActive || gSavingDocument)
        return {};
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !document->pool)
    {
        gEmergencySaveFlag = 0;
        return {};
    }
    std::string target = EmergencySavePath(document->title);
    if (target.empty())
    {
        gEmergencySaveFlag = 0;
        return {};
    }
    // The emergency copy is not the score's file: the document keeps its
    // name and stays changed.
    char* title = document->title;
    const std::int32_t changes = document->pool->changeCount;
    const std::uint32_t savedState = document->pool->savedState;
    // The title now points into target's own buffer, so it must be put back before target is
    // destroyed.
    document->title = target.data();
    // Cleared before writing, or the save would take this very error for
    // one met while it wrote and give up.
    gEmergencySaveFlag = 0;
    const int written = WriteScoreFile(document, view);
    document->title = title;
    SetDocumentChangeCount(document, static_cast<std::uint32_t>(changes));
    document->pool->savedState = savedState;
    gEmergencySaveFlag = 0;
    return written ? target : std::string();
}

void EmergencySave(ScoreView* view)
{
    const std::string written = WriteEmergencyCopy(view);
    if (written.empty())
        return;
    char text[PATH_MAX + 64];
    std::snprintf(text, sizeof text, "The score was saved as \"%s\".", written.c_str());
    AppMessageBox(text, nullptr, win::MB_ICONASTERISK);
}
