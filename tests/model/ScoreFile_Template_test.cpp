// A score saved as a template and a new score made from it.
#include "model/ScoreSave.h"
#include "tests/model/ScoreFile_WholeFixture.h"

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
