// A new score's pages take margin frames, and the systems of its first page
// stand between the margins, inside the paper, and keep their places when
// the score is saved and opened.
#include "model/DialogHooks.h"
#include "model/ScoreLoad.h"
#include "model/ScorePage.h"
#include "model/ScoreSave.h"
#include "model/ScoreSystem.h"
#include "render/PageGeometry.h"
#include "render/Justify.h"
#include "render/Primitives.h"
#include "render/SystemPlacement.h"
#include "tests/model/ScoreFile_WholeFixture.h"
#include "text/PageMarginObject.h"
#include "text/TextServices.h"

#include <string>
#include <vector>

namespace
{
// Writes the document and the view's own system to memory, so that two scores can be compared byte
// for byte. A write error is a non-fatal failure: the test goes on with whatever bytes were
// written.
std::vector<std::uint8_t> Written(ScoreView* view)
{
    ScoreFileWriter out;
    EXPECT_EQ(WriteScore(&out, view->document, view->ownSystem), 0);
    return out.bytes;
}

class NewScorePages : public ScoreFileFolder
{
  protected:
    // NewScore is given no settings here, so they travel through the global gEditDocumentSettings.
    // The four fields are set after PrepareNewScoreSettings so that it cannot overwrite them, and
    // each must fit in a byte. The result may be null, which callers check before use, and a view
    // that was made is closed by the caller.
    ScoreView* MakeTwoStaffScore(int measuresPerSystem, int systemsPerPage, int rightPageFirst)
    {
        PrepareNewScoreSettings();
        gEditDocumentSettings.newStaffCount = 2;
        gEditDocumentSettings.measuresPerSystem = static_cast<std::uint8_t>(measuresPerSystem);
        gEditDocumentSettings.systemsPerPage = static_cast<std::uint8_t>(systemsPerPage);
        gEditDocumentSettings.rightPageFirst = static_cast<std::uint8_t>(rightPageFirst);
        gEditingDefaults = 1; // made for the test: no key and time set-up
        ScoreView* view = NewScore(nullptr);
        // Cleared at once, since a later NewScore that should ask for key and time would otherwise
        // skip the question.
        gEditingDefaults = 0;
        return view;
    }
};

struct PageCase
{
    int measuresPerSystem;
    int systemsPerPage;
    int rightPageFirst;
};

// The values stand in field order: {3, 4, 0} is 3 measures a system, 4 systems on the page, and a
// first page that follows the left master.
constexpr PageCase kCases[] = {
    {4, 1, 1}, {4, 2, 1}, {3, 4, 0}, {6, 3, 1}, {8, 2, 0},
};

TEST_F(NewScorePages, SystemsStandInsideTheMarginFrameAndThePaper)
{
    for (const PageCase& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.measuresPerSystem << " measures a system, "
                                        << c.systemsPerPage << " systems, right page first "
                                        << c.rightPageFirst);
        ScoreView* view = MakeTwoStaffScore(c.measuresPerSystem, c.systemsPerPage,
                                            c.rightPageFirst);
        ASSERT_NE(view, nullptr);
        ScoreDocument* document = view->document;
        ScorePage* page = &document->firstPage;
        const ScorePage& master =
            c.rightPageFirst ? document->rightMasterPage : document->leftMasterPage;
        // The rectangle holds four distances in from the paper's edges, not two corners. That is
        // why right and bottom must be above 0, and why left + right, rather than right alone, is
        // held against the page width.
        for (const ScorePage* p : {&document->leftMasterPage, &document->rightMasterPage, page})
        {
            const win::RECT& r = p->margin.rect;
            EXPECT_GT(r.left, 0);
            EXPECT_GT(r.top, 0);
            EXPECT_GT(r.right, 0);
            EXPECT_GT(r.bottom, 0);
            EXPECT_LT(r.left + r.right, document->pageWidth);
            EXPECT_LT(r.top + r.bottom, document->pageHeight);
        }
        // The first page copies the master of its own side, chosen above by rightPageFirst. Only
        // the horizontal distances are compared here.
        EXPECT_EQ(page->margin.rect.left, master.margin.rect.left);
        EXPECT_EQ(page->margin.rect.right, master.margin.rect.right);

        const int left = PageLeftLimit(page, view);
        const int right = PageRightLimit(page, view);
        const int paperRight = PageRightX(page, view);
        const int top = PageTopLimit(page);
        const int bottom = PageBottomLimit(page);
        int systems = 0;
        // Starts at the top limit, so the first system is checked against the margin and each
        // later one against the bottom of the system above it.
        int previousBottom = top;
        for (auto* s = page->firstSystem; s; s = static_cast<ScoreSystem*>(s->next), ++systems)
        {
            SCOPED_TRACE(testing::Message() << "system " << systems + 1);
            // SystemEndX counts from the system's own x, so x is added to get a place on the page.
            const int end = s->x + SystemEndX(s, view);
            EXPECT_GE(s->x, left);
            // A loose lower bound that a system left at its unstretched width should miss: with
            // limits at 1000 and 9000 and x at 1000, the end must lie beyond 5000.
            EXPECT_GT(end, s->x + (right - left) / 2) << "the system is justified";
            // Justifying may overshoot the right margin by the tolerance, but the paper's edge
            // allows no overshoot.
            EXPECT_LE(end, right + JustifyTolerance(view));
            EXPECT_LE(end, paperRight);
            // The top line is a staff height above the system's y; the y is
            // on the 64-unit grid, so it may stand up to 32 units higher.
            const int systemTop = s->y - kStaffHeight;
            // The offset of the last staff is added to y, so the whole height of the system
            // counts, not just its first staff.
            const int systemBottom = s->y + LastStaffOffset(s, document);
            EXPECT_GE(systemTop, top - 32);
            EXPECT_GE(systemTop, previousBottom - 32);
            EXPECT_LE(systemBottom, bottom);
            previousBottom = systemBottom;
        }
        EXPECT_EQ(systems, c.systemsPerPage);
        CloseViewWindow(view);
    }
}

// Round trip through the file format for the same layouts: make, write, load, then compare the
// frame of the first page and the whole output.
TEST_F(NewScorePages, SavedAndOpenedKeepsItsFramesAndSystems)
{
    for (const PageCase& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.measuresPerSystem << " measures a system, "
                                        << c.systemsPerPage << " systems");
        ScoreView* made = MakeTwoStaffScore(c.measuresPerSystem, c.systemsPerPage,
                                            c.rightPageFirst);
        ASSERT_NE(made, nullptr);
        const std::vector<std::uint8_t> first = Written(made);
        int error = 0;
        int version = 0;
        // The load works straight from the bytes in memory, with no file on disk. The error code
        // is printed if no view comes back.
        ScoreView* back =
            LoadScoreBytes(first.data(), first.size(), "copy", &error, &version);
        ASSERT_NE(back, nullptr) << error;
        const win::RECT& a = made->document->firstPage.margin.rect;
        const win::RECT& b = back->document->firstPage.margin.rect;
        EXPECT_EQ(a.left, b.left);
        EXPECT_EQ(a.top, b.top);
        EXPECT_EQ(a.right, b.right);
        EXPECT_EQ(a.bottom, b.bottom);
        // Writing the loaded score again must give identical bytes. This catches a change in
        // anything the writer stores, system places included, beyond the four distances compared
        // above.
        EXPECT_EQ(Written(back), first);
        CloseViewWindow(back);
        CloseViewWindow(made);
    }
}

// A score written before its frames had their rectangles and its systems
// their places (system y 0, far below the paper, whose page painted white)
// opens with every system placed on the paper again. Systems written on
// the paper keep their places.
TEST_F(NewScorePages, SystemsWrittenOffThePaperArePlacedOnItWhenOpened)
{
    struct Case
    {
        const char* name;
        int y; // relative to the paper's top edge; 0 keeps the placed one
        bool moved;
    };
    // With y at -kPageTopOrigin, the sum kPageTopOrigin + y below gives an absolute y of 0.
    // Because 0 in this table means "leave alone", a system exactly on the paper's top edge cannot
    // be written as a case.
    const Case cases[] = {
        {"placed", 0, false},
        {"never placed (y 0)", -kPageTopOrigin, true},
        {"above the paper", -4096, true},
        {"far below", 1 << 30, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScoreView* made = MakeTwoStaffScore(4, 2, 1);
        ASSERT_NE(made, nullptr);
        ScoreDocument* document = made->document;
        ScoreSystem* first = document->firstPage.firstSystem;
        ASSERT_NE(first, nullptr);
        ASSERT_NE(first->next, nullptr);
        // Copied out now, because the score is closed before the loaded one is compared with it.
        const std::int32_t placedY = first->y;
        // Only the first system is moved; the second keeps its good place. The frames of both
        // masters and of the page are emptied too, so the loader cannot lean on saved margins when
        // it places the systems.
        if (c.y)
        {
            first->y = kPageTopOrigin + c.y;
            for (ScorePage* page : {&document->leftMasterPage, &document->rightMasterPage,
                                    &document->firstPage})
                page->margin.rect = {};
        }
        const std::vector<std::uint8_t> bytes = Written(made);
        CloseViewWindow(made);
        int error = 0;
        ScoreView* back = LoadScoreBytes(bytes.data(), bytes.size(), "copy", &error);
        ASSERT_NE(back, nullptr) << error;
        const ScoreDocument* opened = back->document;
        int systems = 0;
        for (auto* s = opened->firstPage.firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
        {
            ++systems;
            // Checked for both systems, so placing the first one again must not push the second
            // off the paper.
            EXPECT_FALSE(SystemOffThePaper(s, back->document)) << "system " << systems;
            EXPECT_GE(s->y, kPageTopOrigin);
            EXPECT_LE(s->y, kPageTopOrigin + opened->pageHeight);
        }
        EXPECT_EQ(systems, 2);
        // An untouched score must come through loading unchanged, both in y and in every written
        // byte. For the moved cases the exact new y is left open, and only the range above is
        // required.
        if (!c.moved)
        {
            EXPECT_EQ(opened->firstPage.firstSystem->y, placedY);
            EXPECT_EQ(Written(back), bytes);
        }
        CloseViewWindow(back);
    }
}
} // namespace

// Every page takes its own side's master frame; a master frame with an
// empty side first takes the program's frame.
TEST_F(NewScorePages, PagesTakeTheMasterFrameOfTheirSide)
{
    ScoreView* view = MakeTwoStaffScore(4, 2, 1);
    ASSERT_NE(view, nullptr);
    ScoreDocument* document = view->document;
    // Two more pages make three in all, so with facing pages both a left and a right page occur.
    ASSERT_EQ(AppendPage(document, view), 1);
    ASSERT_EQ(AppendPage(document, view), 1);
    document->settings.facingPages = 1;
    // Shifting only the left master makes the two sides differ, so a page that took the wrong
    // side's frame would fail below. The rectangle and the margins array are separate fields, and
    // both are changed because both are compared.
    document->leftMasterPage.margin.rect.left += 640;
    document->leftMasterPage.margin.margins[0] += 1;
    document->rightMasterPage.margin.margins[2] = 0; // an empty side

    ScoreDocument::ApplyMasterPageMargins(document, view);

    // The empty side is filled in the master itself, from the same index of the program's
    // right-page margins. The pages compared below must therefore show the filled value and not 0.
    EXPECT_EQ(document->rightMasterPage.margin.margins[2], gRightPageMargins.margins[2]);
    int pages = 0;
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page), ++pages)
    {
        SCOPED_TRACE(page->pageIndex);
        const ScorePage& master = IsLeftHandPage(document, page->pageIndex)
                                      ? document->leftMasterPage
                                      : document->rightMasterPage;
        EXPECT_EQ(page->margin.rect.left, master.margin.rect.left);
        EXPECT_EQ(page->margin.rect.right, master.margin.rect.right);
        for (int m = 0; m < 4; ++m)
            EXPECT_EQ(page->margin.margins[m], master.margin.margins[m]);
        // The systems were placed again inside the new frame.
        for (auto* s = page->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
            EXPECT_GE(s->x, PageLeftLimit(page, view));
    }
    EXPECT_EQ(pages, 3);
    // Both sides occur, so the pages do not all share one frame.
    EXPECT_NE(document->firstPage.margin.rect.left, NextPage(&document->firstPage)->margin.rect.left);
    CloseViewWindow(view);
}

namespace
{
// Stands for the shell's dialogs: records what the model asked of them.
class RecordingDialogs : public DialogHooks
{
  public:
    // Returning null stands for an import that made no score; OpenFileByName is expected to hand
    // that null on to its caller.
    ScoreView* ImportFileByExtension(const char* path) override
    {
        importedPaths.emplace_back(path);
        return nullptr;
    }
    // Keeps the view it was given, so the test can tell that the question was asked once and about
    // the new score.
    int RunSetupKeyTimeDialog(ScoreView* view) override
    {
        setUpViews.push_back(view);
        return 2;
    }

    std::vector<std::string> importedPaths;
    std::vector<ScoreView*> setUpViews;
};
} // namespace

TEST_F(NewScorePages, TheKeyAndTimeSetUpAndTheImportGoThroughTheDialogHooks)
{
    RecordingDialogs dialogs;
    // The call hands back the hooks that were set before, which are kept so they can be put back.
    DialogHooks* shell = SetDialogHooks(&dialogs);
    EXPECT_NE(shell, nullptr) << "the test program registers the shell's dialogs";
    PrepareNewScoreSettings();
    gEditDocumentSettings.newStaffCount = 1;
    // Called without gEditingDefaults, unlike in MakeTwoStaffScore, so the key and time question
    // is asked.
    ScoreView* view = NewScore(nullptr);
    const std::string song = folder + "/song.mid";
    ScoreView* imported = OpenFileByName(song.c_str());
    // Put back before the first ASSERT: a failed ASSERT leaves the function, and the hooks would
    // then still point at the local recorder after its lifetime.
    SetDialogHooks(shell);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(dialogs.setUpViews.size(), 1u);
    EXPECT_EQ(dialogs.setUpViews[0], view);
    EXPECT_EQ(imported, nullptr);
    EXPECT_EQ(dialogs.importedPaths, std::vector<std::string>{song});
    EXPECT_EQ(&Dialogs(), shell);
    CloseViewWindow(view);
}
