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
#include <cstdio>
#include <string>
#include <strings.h>

win::HANDLE LockScoreFile(const char* path)
{
    std::string name = "Velmorax::";
    for (const char* c = path ? path : ""; *c; ++c)
        name += *c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    win::HANDLE lock = win::CreateSemaphore(nullptr, 1, 1, name.c_str());
    if (!lock || win::GetLastError() != win::ERROR_ALREADY_EXISTS)
        return lock;
    win::CloseHandle(lock);
    char text[600];
    std::snprintf(text, sizeof text, "File \"%s\" %s", path ? path : "",
                  " is already open in another process.");
    AppMessageBox(text, "Velmora", win::MB_ICONASTERISK);
    return FileLockTaken();
}

void ReleaseScoreFileLock(win::HANDLE lock)
{
    if (lock && lock != FileLockTaken())
        win::CloseHandle(lock);
}

ScoreView* FindViewByPath(const char* path)
{
    if (!path)
        return nullptr;
    for (ScoreView* view = gViewList; view; view = view->nextView)
        if (view->document && view->document->title && strcasecmp(view->document->title, path) == 0)
            return view;
    return nullptr;
}

void EmergencySave(ScoreView* view)
{
    gEmergencySaveFlag = 1;
    if (gFileIOActive || gSavingDocument)
        return;
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !document->pool)
    {
        gEmergencySaveFlag = 0;
        return;
    }
    // The emergency copy is not the score's file: the document keeps its
    // name and stays changed.
    char* title = document->title;
    const std::int32_t changes = document->pool->changeCount;
    char name[] = "AUTOERR.VL";
    document->title = name;
    // Cleared before writing, or the save would take this very error for
    // one met while it wrote and give up.
    gEmergencySaveFlag = 0;
    WriteScoreFile(document, view);
    document->title = title;
    SetDocumentChangeCount(document, static_cast<std::uint32_t>(changes));
    gEmergencySaveFlag = 0;
}
