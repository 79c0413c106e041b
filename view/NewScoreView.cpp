#include "view/NewScoreView.h"

#include "model/ScoreDocument.h"
#include "shell/FileUtilities.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace
{
constexpr char kUntitledPrefix[] = "untitled_";

// The number a title carries after "<name>_", 0 for the bare name, -1 for
// another name.
int UntitledNumber(const char* title, const char* name)
{
    const std::size_t length = std::strlen(name);
    if (!title || strncasecmp(title, name, length) != 0)
        return -1;
    if (title[length] == '\0')
        return 0;
    if (title[length] != '_')
        return -1;
    char* end = nullptr;
    const long number = std::strtol(title + length + 1, &end, 10);
    return end && *end == '\0' && number > 0 && number < 1000000 ? static_cast<int>(number) : -1;
}

void LinkView(ScoreView* view)
{
    view->nextView = gViewList;
    gViewList = view;
}

void UnlinkView(ScoreView* view)
{
    for (ScoreView** link = &gViewList; *link; link = &(*link)->nextView)
        if (*link == view)
        {
            *link = view->nextView;
            return;
        }
}
} // namespace

void MakeUntitledName(const char* name, char* out, std::size_t size)
{
    if (!out || size == 0)
        return;
    std::snprintf(out, size, "%s", name ? name : "");
    if (!name || strncasecmp(name, kUntitledPrefix, sizeof kUntitledPrefix - 1) != 0)
        return;
    int highest = -1;
    for (ScoreDocument* d = gDocumentList; d && d->pool;
         d = d->pool->nextDocument ? d->pool->nextDocument->document : nullptr)
    {
        const int number = UntitledNumber(d->title, name);
        if (number > highest)
            highest = number;
    }
    if (highest >= 0)
        std::snprintf(out, size, "%s_%d", name, highest + 1);
}

void SetDocumentTitle(ScoreDocument* document, const char* title)
{
    if (!document || !document->pool || !title)
        return;
    const std::size_t length = std::strlen(title);
    auto* text = static_cast<char*>(document->pool->Alloc(static_cast<std::ptrdiff_t>(length + 1)));
    if (!text)
        return;
    std::memcpy(text, title, length + 1);
    document->title = text;
    // A new name is no edit: the next undo step must not take it back.
    if (document->pool->keepShadows && !document->pool->stepOpen && document->pool->snapshotValid)
        ScoreDocument::TakeUndoSnapshot(document);
}

ScoreView* NewScoreView(const DocumentSettings& settings, const char* name)
{
    auto* pool = new DocumentPool();
    pool->keepShadows = name ? 1 : 0;
    ScoreDocument* document = NewDocument(pool, settings);
    if (!document)
    {
        delete pool;
        return nullptr;
    }
    ScoreView* view = ConstructView(AllocScoreView(), document);
    if (!view)
    {
        DestroyDocument(document);
        FreeDocumentPool(document);
        return nullptr;
    }
    if (name)
    {
        // Room for the name whole (a path may be long) and a number after it.
        std::vector<char> title(std::strlen(name) + 16);
        MakeUntitledName(name, title.data(), title.size());
        SetDocumentTitle(document, title.data());
        LinkView(view);
    }
    return view;
}

void CloseViewWindow(ScoreView* view)
{
    if (!view)
        return;
    ScoreDocument* document = view->document;
    UnlinkView(view);
    bool lastView = true;
    for (ScoreView* v = gViewList; v; v = v->nextView)
        if (v->document == document)
            lastView = false;
    DestroyView(view);
    FreeScoreView(view);
    if (document && lastView)
    {
        ReleaseScoreFileLock(static_cast<win::HANDLE>(document->pool->fileLock));
        document->pool->fileLock = nullptr;
        DestroyDocument(document);
        FreeDocumentPool(document);
    }
}
