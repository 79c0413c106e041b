#include "interchange/ImportFile.h"

#include "model/ScoreDocument.h"
#include "model/UserServices.h"
#include "shell/Options.h"
#include "shell/UserInterfaceServices.h"
#include "view/PageBar.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/commdlg.h"
#include "win/gdi.h"
#include "win/messages.h"
#include "win/window.h"

#include <cstdio>
#include <string>
#include <vector>

std::uint8_t gImportInProgress = 0;

namespace
{
constexpr int kImportTitleString = 1497;
constexpr int kImportTypesString = 18;
constexpr std::size_t kImportPathSize = 520;
constexpr char kXmlType[] = " Music XML files (*.xml)~*.xml~";

// Every open view painted at once, so that no trace of the dialog stays
// while the import runs.
void RepaintOpenViews()
{
    for (ScoreView* view = gViewList; view; view = view->nextView)
    {
        if (!view->window)
            continue;
        win::InvalidateRect(view->window, nullptr, win::TRUE);
        win::UpdateWindow(view->window);
    }
}
} // namespace

std::string ImportFileTypes()
{
    char types[256] = {};
    User().String(kImportTypesString, types, sizeof types);
    std::string filter = types;
    const std::size_t nif = filter.find("~*.nif~");
    if (nif != std::string::npos)
        filter.insert(nif + 7, kXmlType);
    return filter;
}

std::string ImportFilePattern(const std::string& types, int index)
{
    // Fields alternate name~pattern~; type n's pattern is field 2n.
    const int wanted = index < 1 ? 1 : index;
    std::size_t start = 0;
    for (int field = 1; field < 2 * wanted; ++field)
    {
        const std::size_t tilde = types.find('~', start);
        if (tilde == std::string::npos)
            return std::string();
        start = tilde + 1;
    }
    const std::size_t end = types.find('~', start);
    return types.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

ScoreView* ImportFileByExtension(const char* path)
{
    char text[600];
    std::snprintf(text, sizeof text, "%s\nImporting this kind of file is not available yet.",
                  path ? path : "");
    AppMessageBox(text, "Velmora", win::MB_OK | win::MB_ICONINFORMATION);
    return nullptr;
}

ScoreView* ImportFile()
{
    char title[128] = {};
    User().String(kImportTitleString, title, sizeof title);
    std::string filter = ImportFileTypes();
    const std::string pattern = ImportFilePattern(filter, gImportFilterIndex);
    const std::string extension =
        pattern.rfind("*.", 0) == 0 ? pattern.substr(2) : std::string();
    std::vector<char> name(kImportPathSize, '\0');
    std::snprintf(name.data(), name.size(), "%.5s", pattern.c_str());
    for (char& c : filter)
        if (c == '~')
            c = '\0';

    win::OPENFILENAMEA record;
    record.hwndOwner = nullptr;
    record.lpstrFilter = filter.c_str();
    record.nFilterIndex = gImportFilterIndex;
    record.lpstrFile = name.data();
    record.nMaxFile = static_cast<win::DWORD>(name.size());
    record.lpstrTitle = title;
    record.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    record.Flags = win::OFN_FILEMUSTEXIST | win::OFN_HIDEREADONLY;
    if (!User().AskOpenFileName(nullptr, &record))
        return nullptr;
    gImportFilterIndex = static_cast<std::uint8_t>(record.nFilterIndex);
    RepaintOpenViews();

    ScoreView* view = ImportFileByExtension(name.data());
    if (!view)
        return nullptr;
    if (view->window)
        win::ShowWindow(view->window, win::SW_SHOW);
    if (ScoreDocument* document = view->document)
        SetViewLocationToPage(view, &document->firstPage);
    RepaintViewsSharingPages(view);
    UpdatePageBar(view);
    return view;
}
