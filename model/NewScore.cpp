#include "model/LayoutHooks.h"
#include "model/NewScore.h"

#include "model/BcdNumbers.h"
#include "model/DialogHooks.h"
#include "model/OpenFile.h"
#include "model/PageQueries.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFile.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/ViewAccess.h"
#include "text/TextServices.h"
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

// The margins a master frame takes when the program's frame of its side
// holds no valid centimetre values (left, top, right, bottom).
constexpr const char* kLeftMasterMargins[4] = {"1.27", "2.54", "1.91", "1.91"};
constexpr const char* kRightMasterMargins[4] = {"1.91", "2.54", "1.27", "1.91"};

// The master frame takes the program's margins of its side, kept in
// centimetres and converted at the document's staff scale.
// Start-up loads the program's margins from the settings; a frame without
// valid centimetre values (settings not loaded) takes the settings' defaults.
void GiveMasterMargins(ScoreDocument* document, ScorePage* master,
                       const PageMarginObject& program, const char* const fallback[4])
{
    std::uint16_t bcd[4];
    bool valid = true;
    for (int i = 0; i < 4; ++i)
        valid = valid && IsCentimetreMargin(program.margins[i]);
    for (int i = 0; i < 4; ++i)
        bcd[i] = valid ? static_cast<std::uint16_t>(program.margins[i]) : ParseBcd(fallback[i]);
    for (int i = 0; i < 4; ++i)
        master->margin.margins[i] = bcd[i];
    document->BcdRectToUnits(&master->margin.rect, bcd);
}

// The pages' margin frames, then the systems placed between them and laid
// out as a page of an opened score would be.
void LayOutFirstPage(ScoreView* view)
{
    ScoreDocument* document = Views().Document(view);
    GiveMasterMargins(document, &document->leftMasterPage, gLeftPageMargins, kLeftMasterMargins);
    GiveMasterMargins(document, &document->rightMasterPage, gRightPageMargins,
                      kRightMasterMargins);
    ScorePage* page = &document->firstPage;
    const ScorePage& master =
        document->settings.rightPageFirst ? document->rightMasterPage : document->leftMasterPage;
    page->margin.Assign(const_cast<PageMarginObject*>(&master.margin));
    for (auto* s = page->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
        s->x = LayoutCalls().PageLeftLimit(page, view);
    Views().SaveLocation(view);
    LayoutCalls().PlaceSystemsOnPage(page, view);
    // A score file keeps system heights on the 64-unit grid; so does the
    // new score, or saving and opening it would move its systems.
    for (auto* s = page->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
        s->y = RoundTo64(s->y);
    LayoutCalls().LayoutPageSystems(page, view);
    Views().RestoreLocation(view);
}

// The first page keeps no more systems than fit its paper, and the score
// ends with it; the systems per page follow. 1 when systems went.
int KeepSystemsThatFit(ScoreDocument* document, ScoreView* view)
{
    ScorePage* page = &document->firstPage;
    const int fit = SystemsThatFitPage(document, page);
    if (CountPageSystems(page) <= fit)
        return 0;
    while (CountPageSystems(page) > fit)
        LayoutCalls().DeleteSystem(view, page, LastSystemOf(page));
    ScoreSystem* last = LastSystemOf(page);
    page->systemCount = static_cast<std::int8_t>(fit);
    page->lastMeasure = last->lastMeasure;
    document->settings.systemsPerPage = static_cast<std::uint8_t>(fit);
    ClampMeasureCountToPages(document);
    document->settings.measureCount = static_cast<std::uint16_t>(document->measureCount);
    return 1;
}

int FirstMeasureOfFirstPage(ScoreDocument* document)
{
    const ScoreSystem* system = document->firstPage.firstSystem;
    return system && system->firstMeasure >= 1 ? system->firstMeasure : 1;
}
} // namespace

bool IsCentimetreMargin(std::int32_t value)
{
    if (value < 1 || value > 0xFFFF)
        return false;
    for (int shift = 0; shift < 16; shift += 4)
        if (((value >> shift) & 0xF) > 9)
            return false;
    return true;
}

void PrepareNewScoreSettings()
{
    gEditDocumentSettings = gDefaultDocumentSettings;
}

void LayOutNewScorePages(ScoreView* view)
{
    LayOutFirstPage(view);
}

ScoreView* NewScore(win::HWND parent)
{
    if (gTemplateChosen)
        return NewScoreFromTemplate(parent);
    EnableParent(parent, false);
    DocumentSettings& s = gEditDocumentSettings;
    s.staffCount = s.newStaffCount;
    s.measureCount = static_cast<std::uint16_t>(s.measuresPerSystem * s.systemsPerPage);
    // In the form a file gives them back, so that saving and opening the
    // new score changes nothing.
    BringOpenedSettingsUpToDate(&s, kScoreFileVersion);
    ScoreView* view = Views().NewView(s, kNewName);
    if (!view || !Views().Document(view))
    {
        Views().CloseView(view);
        EnableParent(parent, true);
        return nullptr;
    }
    ScoreDocument* document = Views().Document(view);
    if (document->staffCount == 2)
        if (Staff* lower = document->StaffAt(2))
            for (int m = 0; m < document->measureCapacity; ++m)
                if (StaffMeasure* measure = lower->MeasureAt(m))
                    measure->clefKey = static_cast<std::uint16_t>(
                        (measure->clefKey & ~StaffMeasure::kClefMask) | kBassClef);
    LayOutFirstPage(view);
    if (KeepSystemsThatFit(document, view))
        LayOutFirstPage(view);
    Views().SetLocation(view, 1, FirstMeasureOfFirstPage(document));
    if (!gEditingDefaults)
    {
        Views().SetCurrentPage(view, &document->firstPage);
        Views().SetLocation(view, 1, 1);
        Dialogs().RunSetupKeyTimeDialog(view);
    }
    ClearDocumentModified(document);
    ScoreDocument::ClearUndoHistory(document);
    gOpeningDocument = 0;
    EnableParent(parent, true);
    document->Notify(DocumentChange::Repaint, view);
    return view;
}

ScoreView* NewScoreFromTemplate(win::HWND parent)
{
    gOpeningDocument = 1;
    EnableParent(parent, false);
    ScoreView* view = OpenFileByName(gTemplateFile);
    if (!view || !Views().Document(view))
    {
        gOpeningDocument = 0;
        gTemplateChosen = 0;
        EnableParent(parent, true);
        return nullptr;
    }
    ScoreDocument* document = Views().Document(view);
    char name[kOpenPathSize];
    Views().MakeUntitledName(kNewName, name, sizeof name);
    Views().SetDocumentTitle(document, name);
    if (!gEditingDefaults)
    {
        Views().SetCurrentPage(view, &document->firstPage);
        Views().SetLocation(view, 1, 1);
    }
    ClearDocumentModified(document);
    ScoreDocument::ClearUndoHistory(document);
    gOpeningDocument = 0;
    gTemplateChosen = 0;
    EnableParent(parent, true);
    return view;
}
