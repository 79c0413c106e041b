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

#include <cstring>

namespace
{
class ScoreTemplate : public ScoreFileFolder
{
};
} // namespace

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
