// A score saved as a template and a new score made from it.
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ScoreSave.h"
#include "render/PageGeometry.h"
#include "render/SystemPlacement.h"
#include "tests/model/ScoreFile_WholeFixture.h"
#include "view/MarqueeObject.h"
#include "view/MarqueeSelection.h"
#include "view/ScoreView.h"

#include "tests/TestPaths.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace
{
class ScoreTemplate : public ScoreFileFolder
{
  protected:
    // A new score from a copy of the template, as File > New makes it.
    ScoreView* NewFromTemplate(const std::string& source)
    {
        const std::string copy = Path("Copy.tpl");
        std::filesystem::copy_file(source, copy,
                                   std::filesystem::copy_options::overwrite_existing);
        std::snprintf(gTemplateFile, sizeof gTemplateFile, "%s", copy.c_str());
        gTemplateChosen = 1;
        return NewScore(nullptr);
    }
};

// Page 1's systems stand between the margins, each apart from the next.
void ExpectSystemsOnThePaper(ScoreDocument* document)
{
    const ScorePage& page = document->firstPage;
    ASSERT_NE(page.firstSystem, nullptr);
    const int top = kPageTopOrigin + page.margin.rect.top - 64;
    const int bottom = document->pageTop - page.margin.rect.bottom + 64;
    int above = top;
    int systems = 0;
    for (auto* s = page.firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
    {
        SCOPED_TRACE(s->row);
        const int lowest = s->y + LastStaffOffset(s, document);
        const int highest = lowest - SystemHeight(s, document);
        EXPECT_GE(highest, above) << "overlaps what stands above it";
        EXPECT_LE(lowest, bottom) << "runs below the bottom margin";
        above = lowest + kStaffLineStep;
        ++systems;
    }
    EXPECT_EQ(systems, page.systemCount);
    EXPECT_LE(systems, document->settings.systemsPerPage);
}
} // namespace

TEST_F(ScoreTemplate, EveryBundledTemplateOpensWithItsSystemsOnThePaper)
{
    const std::filesystem::path folder =
        std::filesystem::path(VELMORA_SOURCE_DIR) / "resources" / "templates";
    int templates = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        if (entry.path().extension() != ".tpl")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        ScoreView* view = NewFromTemplate(entry.path().string());
        ASSERT_NE(view, nullptr);
        ExpectSystemsOnThePaper(view->document);
        EXPECT_GE(view->document->firstPage.systemCount, 2) << "room for more than one";
        ++templates;
    }
    EXPECT_GE(templates, 3);
}

// A template whose page holds more systems than its paper has room for (the
// Four Staves template as it was once shipped) opens with fewer systems a
// page, all on the paper; so does a new score of many staves.
TEST_F(ScoreTemplate, SystemsThatCannotFitThePageAreBroughtDown)
{
    ScoreView* view =
        NewFromTemplate(std::string(VELMORA_FIXTURES_DIR) + "/model/four_staves_overfull.tpl");
    ASSERT_NE(view, nullptr);
    ScoreDocument* document = view->document;
    EXPECT_EQ(document->staffCount, 4);
    EXPECT_LT(document->settings.systemsPerPage, 5);
    EXPECT_GE(document->settings.systemsPerPage, 1);
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
        EXPECT_TRUE(PageSystemsFit(document, page)) << "page " << page->pageNumber;
    ExpectSystemsOnThePaper(document);
    // Every measure still stands on a page.
    EXPECT_EQ(LastPage(document)->lastMeasure, document->measureCount);

    for (const int staves : {4, 12, 30})
    {
        SCOPED_TRACE(staves);
        PrepareNewScoreSettings();
        gEditDocumentSettings.newStaffCount = static_cast<std::uint8_t>(staves);
        gEditDocumentSettings.measuresPerSystem = 4;
        gEditDocumentSettings.systemsPerPage = 5;
        gEditingDefaults = 1;
        ScoreView* made = NewScore(nullptr);
        gEditingDefaults = 0;
        ASSERT_NE(made, nullptr);
        const int spp = made->document->settings.systemsPerPage;
        EXPECT_GE(spp, 1);
        EXPECT_EQ(made->document->firstPage.systemCount, spp);
        EXPECT_EQ(made->document->measureCount, 4 * spp);
        if (staves < 30)
            ExpectSystemsOnThePaper(made->document);
    }
}

// A score whose overfull pages are dealt again when it opens counts the
// measures its pages now hold, and the first save after that is a fixed
// point: opened and saved once more, the file is the same byte for byte.
TEST_F(ScoreTemplate, AScoreDealtAgainOnOpeningSavesAFixedPoint)
{
    const std::string score = Path("Overfull.vl");
    std::filesystem::copy_file(std::string(VELMORA_FIXTURES_DIR) + "/model/four_staves_overfull.tpl", score);
    // Without a screen the program's line tells the measures the pages hold.
    const std::string line = score + ": 4 staves, 12 measures, 1 page(s)\n";
    const std::string run = "env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(VELMORA_BINARY_DIR) +
                            "/bin/Velmorax '" + score + "' 2>/dev/null";
    std::string said;
    if (FILE* pipe = popen(run.c_str(), "r"))
    {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            said += buffer;
        EXPECT_EQ(pclose(pipe), 0);
    }
    EXPECT_EQ(said, line);
    ScoreView* view = OpenFileByName(score.c_str());
    ASSERT_NE(view, nullptr);
    ScoreDocument* document = view->document;
    EXPECT_EQ(document->measureCount, 12);
    EXPECT_EQ(LastPage(document)->lastMeasure, document->measureCount);
    EXPECT_EQ(document->settings.measureCount, document->measureCount);
    ASSERT_TRUE(SaveAt(view, score));
    CloseViewWindow(view);
    const std::vector<std::uint8_t> first = Bytes(score);
    ASSERT_FALSE(first.empty());

    view = OpenFileByName(score.c_str());
    ASSERT_NE(view, nullptr);
    for (ScorePage* page = &view->document->firstPage; page; page = NextPage(page))
        for (auto* s = page->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
            EXPECT_EQ(s->y % 64, 0) << "page " << page->pageNumber << ", system " << s->row;
    ASSERT_TRUE(SaveAt(view, score));
    CloseViewWindow(view);
    EXPECT_TRUE(Bytes(score) == first) << "the second save changed the file";
}

TEST_F(ScoreTemplate, NewScoreFromASavedTemplate)
{
    ScoreView* form = NewScoreWith(3, 2);
    ASSERT_NE(form, nullptr);
    ClearRecentFiles();
    SetDocumentModified(form->document);
    ASSERT_EQ(SaveScoreAsTemplate(form->document, form, Path("Form.vl").c_str()), 1);
    const std::string saved = Path("Form.tpl");
    EXPECT_STREQ(form->document->title, saved.c_str());
    EXPECT_TRUE(RecentFiles().empty()) << "a template is not a recent file";
    const std::vector<std::uint8_t> bytes = Bytes(saved);
    ASSERT_FALSE(bytes.empty());

    std::snprintf(gTemplateFile, sizeof gTemplateFile, "%s", saved.c_str());
    gTemplateChosen = 1;
    ScoreView* made = NewScore(nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(gTemplateChosen, 0);
    EXPECT_EQ(gOpeningDocument, 0);
    EXPECT_STREQ(made->document->title, "untitled_NEW");
    EXPECT_EQ(made->document->staffCount, 3);
    EXPECT_EQ(made->document->measureCount, 2);
    EXPECT_EQ(made->document->pool->changeCount, 0);
    EXPECT_TRUE(RecentFiles().empty());

    // The new score writes what the template holds.
    ScoreFileWriter out;
    ASSERT_EQ(WriteScore(&out, made->document, made->ownSystem), 0);
    EXPECT_EQ(out.bytes, bytes);
}

TEST_F(ScoreTemplate, AMissingTemplateLeavesNothingBehind)
{
    std::snprintf(gTemplateFile, sizeof gTemplateFile, "%s", Path("Absent.tpl").c_str());
    gTemplateChosen = 1;
    const int views = ViewCount();
    EXPECT_EQ(NewScore(nullptr), nullptr);
    EXPECT_EQ(gTemplateChosen, 0);
    EXPECT_EQ(gOpeningDocument, 0);
    EXPECT_EQ(ViewCount(), views);
}

// A plain score chosen as a template gives its first page only: the pages
// after it go with their measures, and page 1's barlines become plain.
TEST_F(ScoreTemplate, APlainScoreAsTemplateKeepsItsFirstPage)
{
    ScoreView* form = NewScoreWith(2, 4);
    ASSERT_NE(form, nullptr);
    ScoreDocument* document = form->document;
    ASSERT_EQ(SetMeasureCount(document, 12), 1);
    PaginateToEnd(document, form);
    for (int s = 1; s <= 2; ++s)
        for (int m = 5; m <= 12; ++m)
            AppendNote(document, StaffMeasureAt(document, s, m), 0, {0, kWhole, false, false, 0});
    NoteObject* kept = AppendNote(document, StaffMeasureAt(document, 1, 2), 0,
                                  {0, kWhole, false, false, 0});
    ASSERT_NE(kept, nullptr);
    ColumnAt(document, 2)->barlineByte = 0x01;
    ColumnAt(document, 13)->barlineByte = 0x03;
    const std::string path = Path("Three pages.vl");
    ASSERT_TRUE(SaveAt(form, path));
    ASSERT_EQ(document->settings.pageCount, 3);

    std::snprintf(gTemplateFile, sizeof gTemplateFile, "%s", path.c_str());
    gTemplateChosen = 1;
    ScoreView* made = NewScore(nullptr);
    ASSERT_NE(made, nullptr);
    ScoreDocument* fresh = made->document;
    EXPECT_EQ(fresh->settings.pageCount, 1);
    EXPECT_EQ(fresh->firstPage.next, nullptr);
    EXPECT_EQ(fresh->measureCount, 4);
    EXPECT_EQ(fresh->firstPage.lastMeasure, 4);
    for (int m = 1; m <= 4; ++m)
        EXPECT_EQ(ColumnAt(fresh, m)->barlineByte, 0) << "measure " << m;
    EXPECT_EQ(made->location.measureIndex, 1);
    EXPECT_EQ(made->location.staffIndex, 1);

    // Page 1's notes are selected: the view's marquee holds the page, and
    // its walk meets the four quarters of every staff and measure and the
    // note kept on page 1.
    EXPECT_TRUE(MarqueeObject::IsShown(made));
    EXPECT_EQ(made->ownMarquee.pageRect.top, kPageTopOrigin);
    EXPECT_EQ(made->ownMarquee.pageRect.bottom, kPageTopOrigin + fresh->pageHeight);
    EXPECT_EQ(gMarqueeRect.top, made->ownMarquee.pageRect.top);
    int met = 0;
    for (ScoreObject* o = ScoreView::IterateMarqueeNotes(made, kWalkSingle); o;
         o = ScoreView::IterateMarqueeNotes(made, kWalkIdle))
        met += o->typeId == ObjectType::Note;
    EXPECT_EQ(met, 2 * 4 * 4 + 1);
}
