#include "model/NewScore.h"

#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFile.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "signs/TimeSetupDialog.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/window.h"

DocumentSettings gEditDocumentSettings;
std::uint8_t gEditingDefaults = 0;

namespace
{
constexpr char kNewName[] = "untitled_NEW";
constexpr std::uint16_t kBassClef = 3;

void EnableParent(win::HWND parent, bool on)
{
    if (parent)
        win::EnableWindow(parent, on ? 1 : 0);
}

int FirstMeasureOfFirstPage(ScoreDocument* document)
{
    const ScoreSystem* system = document->firstPage.firstSystem;
    return system && system->firstMeasure >= 1 ? system->firstMeasure : 1;
}
} // namespace

void PrepareNewScoreSettings()
{
    gEditDocumentSettings = gDefaultDocumentSettings;
}

ScoreView* NewScore(win::HWND parent)
{
    if (gTemplateChosen)
        return NewScoreFromTemplate(parent);
    EnableParent(parent, false);
    DocumentSettings& s = gEditDocumentSettings;
    s.newStaffCount = s.staffCount;
    s.measureCount = static_cast<std::uint16_t>(s.measuresPerSystem * s.systemsPerPage);
    // In the form a file gives them back, so that saving and opening the
    // new score changes nothing.
    BringOpenedSettingsUpToDate(&s, kScoreFileVersion);
    ScoreView* view = NewScoreView(s, kNewName);
    if (!view || !view->document)
    {
        CloseViewWindow(view);
        EnableParent(parent, true);
        return nullptr;
    }
    ScoreDocument* document = view->document;
    if (document->staffCount == 2)
        if (Staff* lower = document->StaffAt(2))
            for (int m = 0; m < document->measureCapacity; ++m)
                if (StaffMeasure* measure = lower->MeasureAt(m))
                    measure->clefKey = static_cast<std::uint16_t>(
                        (measure->clefKey & ~StaffMeasure::kClefMask) | kBassClef);
    SetViewLocation(view, 1, FirstMeasureOfFirstPage(document));
    if (!gEditingDefaults)
    {
        ScoreView::SetCurrentPage(view, &document->firstPage);
        SetViewLocation(view, 1, 1);
        RunSetupKeyTimeDialog(view);
    }
    ClearDocumentModified(document);
    ScoreDocument::ClearUndoHistory(document);
    gOpeningDocument = 0;
    EnableParent(parent, true);
    RepaintViewsSharingPages(view);
    return view;
}

ScoreView* NewScoreFromTemplate(win::HWND parent)
{
    gOpeningDocument = 1;
    EnableParent(parent, false);
    ScoreView* view = OpenFileByName(gTemplateFile);
    if (!view || !view->document)
    {
        gOpeningDocument = 0;
        gTemplateChosen = 0;
        EnableParent(parent, true);
        return nullptr;
    }
    ScoreDocument* document = view->document;
    char name[kOpenPathSize];
    MakeUntitledName(kNewName, name, sizeof name);
    SetDocumentTitle(document, name);
    if (!gEditingDefaults)
    {
        ScoreView::SetCurrentPage(view, &document->firstPage);
        SetViewLocation(view, 1, 1);
    }
    ClearDocumentModified(document);
    ScoreDocument::ClearUndoHistory(document);
    gOpeningDocument = 0;
    gTemplateChosen = 0;
    EnableParent(parent, true);
    return view;
}
