/*
 * Drives barline commands, handle drags and the inserting and deleting of measures through the
 * objects' own calls, on a small score built afresh for each case. MakeScore builds the score and
 * its view, Grips fills the view's ring of grips, Barline and Handle pick one out, and Command or
 * Drop acts on it. The results are read from the measure columns and systems, and whole-pool
 * images show that undo or a refusal left nothing changed. Settings, the message box handler and
 * the score clipboard are global, so what a test changes there has to be put back.
 */
#include "view/BarlineEditing.h"

#include "model/BarlineEditing.h"
#include "model/BarlineKinds.h"
#include "model/DocumentPool.h"
#include "model/DocumentSettings.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/MeasureOps.h"
#include "model/NewScore.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/UndoRecord.h"
#include "render/PageGeometry.h"
#include "render/SystemPlacement.h"
#include "render/SelectionGrip.h"
#include "shell/AllSettings.h"
#include "shell/Options.h"
#include "tests/model/PoolImage.h"
#include "tests/model/VoiceBuilder.h"
#include "tests/shell/SettingsFixture.h"
#include "view/NewScoreView.h"
#include "view/ScoreClipboard.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/input.h"
#include "win/msgbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Passed to the message box handler as its context: it collects the text of each box shown and
// holds the answer to give. Assigning an empty BoxLog forgets the texts and sets the answer to Yes
// again.
struct BoxLog
{
    std::vector<std::string> texts;
    int answer = win::IDYES;
};

// Answers at once in place of a real box, so a command that asks a question runs through without
// waiting for a user.
int AnswerBarlineBox(const win::MessageBoxRequest& request, void* context)
{
    auto* log = static_cast<BoxLog*>(context);
    log->texts.push_back(request.text);
    return log->answer;
}

// A new score of one page: perSystem measures to a system, two systems,
// measures numbered from 1.
class BarlineEditingTest : public SettingsTest
{
  protected:
    // The handler keeps a pointer to boxes_, so tests may assign to that member but must not
    // replace the handler's context.
    void SetUp() override
    {
        SettingsTest::SetUp();
        win::test::ResetWindowing();
        win::SetMessageBoxHandler(AnswerBarlineBox, &boxes_);
    }
    // The view is closed while the settings and the handler still stand. The handler must then be
    // removed, because its context points into this fixture, and the default settings are rebuilt
    // so that the next test does not start from altered ones.
    void TearDown() override
    {
        Close();
        gEditingDefaults = 0;
        win::SetMessageBoxHandler(nullptr, nullptr);
        win::test::ResetWindowing();
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        SettingsTest::TearDown();
    }

    // Does nothing without a view, so MakeScore can call it first and a test can build several
    // scores in turn.
    void Close()
    {
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
    }

    // The page holds two systems, so MakeScore(1, 3) gives six measures: 1 to 3 in the first
    // system and 4 to 6 in the second. Column 7 then holds the barline that closes the score.
    // Grips and columns taken from an earlier score must not be used after this call.
    void MakeScore(int staves, int perSystem)
    {
        Close();
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        gTemplateChosen = 0;
        gEditingDefaults = 1;
        PrepareNewScoreSettings();
        gEditDocumentSettings.newStaffCount = static_cast<std::uint8_t>(staves);
        gEditDocumentSettings.measuresPerSystem = static_cast<std::uint8_t>(perSystem);
        gEditDocumentSettings.systemsPerPage = 2;
        view_ = NewScore(nullptr);
        ASSERT_NE(view_, nullptr);
        document_ = view_->document;
        ASSERT_EQ(document_->measureCount, 2 * perSystem);
        // Runs to the capacity, not the measure count, so the columns past the last measure are
        // numbered too. Column 0, the template, is left alone.
        for (int i = 1; i < document_->measureCapacity; ++i)
            Column(i)->displayedNumber = static_cast<std::uint16_t>(i);
        // Done after the numbering, so that the numbers belong to the state a later Undo goes back
        // to.
        ClearDocumentModified(document_);
        RecordUndoStep(document_);
        boxes_ = {};
        Grips();
    }

    // Builds the grips from the score as it stands now. After an undo or a change of lock, call
    // this and look the barline up again before using it.
    void Grips()
    {
        SetViewLocation(view_, 1, 1);
        ScoreView::BuildPageGrips(view_, 0);
    }

    // Rows count from 0, and a row past the last system gives null.
    ScoreSystem* System(int row)
    {
        ScoreSystem* s = document_->firstPage.firstSystem;
        for (int i = 0; s && i < row; ++i)
            s = static_cast<ScoreSystem*>(s->next);
        return s;
    }

    // The chain head of the barline at the start of measure m as the
    // system shows it (the system's own for its opening barline).
    SelectionGrip* Barline(int m, const ScoreSystem* system)
    {
        // The ring closes on the view's own ringEnd, which stands for no object and ends the
        // search.
        for (SelectionGrip* g = ScoreView::FirstGrip(view_); g && g != &view_->ringEnd; g = g->ringNext)
        {
            const std::uint32_t type = g->object ? g->object->typeId : 0;
            // The system has to match as well as the measure, since a barline between two systems
            // appears twice under one index. In a score of three measures to a system, measure 4
            // is found at the end of System(0) and at the start of System(1).
            if ((type == ObjectType::MeasureColumn || type == ObjectType::System) &&
                g->locator.measureIndex == m && g->locator.system == system)
                return g;
        }
        return nullptr;
    }

    // Follows next, the chain of one barline's handles, not ringNext, which leads on to other
    // objects. Parts 0 and 1 lie on the barline and part 2 drags the leading gap; a part the
    // barline lacks gives null.
    static SelectionGrip* Handle(SelectionGrip* head, int part)
    {
        for (SelectionGrip* g = head; g; g = g->next)
            if (g->part == part)
                return g;
        return nullptr;
    }

    // The tests read 1 as handled and 0 as refused.
    int Command(SelectionGrip* grip, std::uint32_t command)
    {
        return grip->object->OnCommand(grip, grip, command, 0);
    }

    // A drag of the handle by dx, dropped as the view drops it.
    int Drop(SelectionGrip* head, int part, int dx)
    {
        // A missing handle gives -1, which no test can mistake for a refused drop (0) or one
        // carried out (1).
        SelectionGrip* handle = Handle(head, part);
        EXPECT_NE(handle, nullptr);
        if (!handle)
            return -1;
        // DragGrip and DropAt are called on a view that looks as it does in the middle of a real
        // drag. The focus grip is the chain's head and the active grip the handle held, and the
        // start point must be taken before DragGrip moves the handle.
        view_->dragging = 2;
        view_->focusGrip = head;
        view_->activeGrip = handle;
        view_->dragStart = handle->point;
        const win::POINT delta{dx, 0};
        head->object->DragGrip(head, handle, &delta);
        const int result = head->object->DropAt(head, reinterpret_cast<ObjectValue>(handle));
        view_->dragging = 0;
        return result;
    }

    MeasureColumn* Column(int m) { return ColumnAt(document_, m); }
    // Both ends are included and the result counts from 0: in Widths(1, 6), element 4 is the width
    // of measure 5.
    std::vector<int> Widths(int first, int last)
    {
        std::vector<int> w;
        for (int i = first; i <= last; ++i)
            w.push_back(Column(i)->width);
        return w;
    }
    std::vector<int> Numbers(int first, int last)
    {
        std::vector<int> n;
        for (int i = first; i <= last; ++i)
            n.push_back(Column(i)->displayedNumber);
        return n;
    }

    ScoreView* view_ = nullptr;
    ScoreDocument* document_ = nullptr;
    BoxLog boxes_;
};

// Follows the barlines of the first system from its opening one to its closing one, then looks at
// the second system's view of the same index.
TEST_F(BarlineEditingTest, BarlineHandlesStandAtTheStartOfTheirMeasure)
{
    MakeScore(1, 3);
    ScoreSystem* first = System(0);
    ScoreSystem* second = System(1);
    ASSERT_NE(second, nullptr);
    // Each system's opening barline, each measure's closing one (kept in
    // the column after it), the last one closing the system.
    for (int m = 1; m <= 4; ++m)
    {
        SCOPED_TRACE(m);
        SelectionGrip* grip = Barline(m, first);
        ASSERT_NE(grip, nullptr);
        EXPECT_EQ(grip->object->typeId, m == 1 ? ObjectType::System : ObjectType::MeasureColumn);
        EXPECT_EQ(grip->part, 0);
        ASSERT_NE(grip->next, nullptr);
        EXPECT_EQ(grip->next->part, 1);
        EXPECT_EQ(grip->point.x, grip->next->point.x);
        // Spacing handles for the measure the barline opens, none for the
        // system's closing barline.
        EXPECT_EQ(Handle(grip, 2) != nullptr, m <= 3);
    }
    EXPECT_LT(Barline(2, first)->point.x, Barline(3, first)->point.x);
    // Measure 4's index has two barlines: closing the first system it belongs to a measure column,
    // opening the second it belongs to the system.
    ASSERT_NE(Barline(4, second), nullptr);
    EXPECT_EQ(Barline(4, second)->object->typeId, ObjectType::System);
}

// What a command writes depends on where the barline stands. A start repeat opening the second
// system keeps the low nibble, so 0x06 becomes 0x56 and the count stays 1; at inner barline 3 it
// replaces the whole byte, 0x01 becoming 0x50. An end repeat raises a count of 0 to 1 but keeps 3,
// and the count falls to 0 when no end repeat is left.
TEST_F(BarlineEditingTest, KindCommandsStoreTheTableByteAndUndoGivesThePoolBack)
{
    struct Case
    {
        const char* name;
        int m;
        int row;
        std::uint32_t command;
        std::uint8_t old;
        std::uint8_t oldCount;
        std::uint8_t byte;
        std::uint8_t count;
    };
    const Case cases[] = {
        {"start repeat opening measure 1", 1, 0, BarlineCommand::StartRepeat, 0x06, 2, 0x50, 0},
        {"double opening measure 1", 1, 0, BarlineCommand::Double, 0x00, 0, 0x00, 0},
        {"end repeat inside", 2, 0, BarlineCommand::EndRepeat, 0x00, 0, 0x06, 1},
        {"start repeat inside is a start code", 3, 0, BarlineCommand::StartRepeat, 0x01, 0, 0x50, 0},
        {"end repeat closing the first system", 4, 0, BarlineCommand::EndRepeat, 0x50, 3, 0x06, 3},
        {"start repeat opening the second system", 4, 1, BarlineCommand::StartRepeat, 0x06, 1, 0x56, 1},
        {"both repeats opening the second system", 4, 1, BarlineCommand::BothRepeats, 0x00, 0, 0x77, 1},
        {"dotted, from a byte of unknown codes", 5, 1, BarlineCommand::Dotted, 0xEE, 7, 0x08, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeScore(2, 3);
        Column(c.m)->barlineByte = c.old;
        Column(c.m)->repeatCount = c.oldCount;
        // The planted byte and count must be in the recorded state, or the undo below would go
        // back past them to the fresh score.
        RecordUndoStep(document_);
        const pool_image::PoolImage before = pool_image::ImageOf(document_->pool);
        SelectionGrip* grip = Barline(c.m, System(c.row));
        ASSERT_NE(grip, nullptr);
        EXPECT_EQ(Command(grip, c.command), 1);
        EXPECT_EQ(Column(c.m)->barlineByte, c.byte);
        EXPECT_EQ(Column(c.m)->repeatCount, c.count);
        EXPECT_EQ(document_->pool->undoSuspended, 0) << "the busy flag is given back";
        EXPECT_TRUE(grip->flags & kGripViewAppliesDrag);
        // A double barline opening measure 1 changes neither byte nor count, so that case has no
        // stored change to undo.
        if (c.byte != c.old || c.count != c.oldCount)
        {
            ASSERT_NE(document_->pool->undoChain, nullptr);
            EXPECT_EQ(document_->pool->undoChain->code3, 5);
            Undo(document_, view_, false);
            EXPECT_TRUE(pool_image::HoldsImage(document_->pool, before));
        }
    }
}

// Both barlines at index 4 keep their hidden state in column 4, in separate bits: 0x40 for the one
// opening the second system, 0x02 for the one closing the first. Hiding both gives 0x42, and
// toggling the opening one again leaves 0x02.
TEST_F(BarlineEditingTest, HideUnhideTogglesTheOpeningBitOrTheInnerBit)
{
    MakeScore(1, 3);
    SelectionGrip* opening = Barline(4, System(1));
    SelectionGrip* closing = Barline(4, System(0));
    ASSERT_NE(opening, nullptr);
    ASSERT_NE(closing, nullptr);
    const pool_image::PoolImage before = pool_image::ImageOf(document_->pool);
    EXPECT_EQ(Command(opening, 42102), 1);
    EXPECT_EQ(Column(4)->flagByte, 0x40);
    Undo(document_, view_, false);
    EXPECT_TRUE(pool_image::HoldsImage(document_->pool, before));
    // The undo has put the pool back, so both grips are built and looked up afresh before the next
    // command.
    Grips();
    opening = Barline(4, System(1));
    closing = Barline(4, System(0));
    EXPECT_EQ(Command(opening, 42102), 1);
    EXPECT_EQ(Column(4)->flagByte, 0x40);
    EXPECT_EQ(Command(closing, 42102), 1);
    EXPECT_EQ(Column(4)->flagByte, 0x42);
    EXPECT_EQ(Column(4)->IsHidden(), 1);
    EXPECT_EQ(Command(Barline(4, System(1)), 42102), 1);
    EXPECT_EQ(Column(4)->flagByte, 0x02);
    // A marquee command in progress refuses it.
    gMarqueeCommandActive = 1;
    EXPECT_EQ(Command(Barline(4, System(1)), 42102), 0);
    // The flag is global and would go on refusing commands in later tests.
    gMarqueeCommandActive = 0;
    EXPECT_EQ(Column(4)->flagByte, 0x02);
    EXPECT_EQ(document_->pool->undoSuspended, 0);
}

// A new first measure takes the number before the old first one if that leaves a number of at
// least 1: before 5 it becomes 4 and the others keep theirs. Before 1 or 0 it takes the old number
// itself and the measures after it move up by one.
TEST_F(BarlineEditingTest, InsertMeasureNumbersTheNewMeasure)
{
    struct Case
    {
        const char* name;
        int m;
        int firstNumber;
        std::vector<int> numbers;
    };
    const Case cases[] = {
        {"inside: one after the measure before, the rest follow", 3, 1, {1, 2, 3, 4, 5}},
        {"before a first measure numbered 1", 1, 1, {1, 2, 3, 4, 5}},
        {"before a first measure numbered 5", 1, 5, {4, 5, 6, 7, 8}},
        {"before a first measure numbered 0", 1, 0, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeScore(1, 3);
        Column(1)->flagByte = 0x80;
        RenumberMeasuresFrom(document_, 1, c.firstNumber);
        // Writes the six starting numbers outright, for instance 5 to 10 when the first is 5, so
        // the expected result rests on known values.
        for (int i = 1; i <= 6; ++i)
            Column(i)->displayedNumber = static_cast<std::uint16_t>(c.firstNumber + i - 1);
        Column(3)->extraMeasures = 0;
        SelectionGrip* grip = Barline(c.m, System(0));
        ASSERT_NE(grip, nullptr);
        // The Insert key looks at the view's active grip, so the barline itself has to be the one
        // held. The next test holds a spacing handle instead and is refused.
        view_->activeGrip = grip;
        EXPECT_EQ(grip->object->OnInsertKey(reinterpret_cast<ObjectValue>(view_),
                                            reinterpret_cast<ObjectValue>(grip->object),
                                            reinterpret_cast<ObjectValue>(grip)),
                  1);
        EXPECT_EQ(document_->measureCount, 7);
        EXPECT_EQ(Numbers(1, 5), c.numbers);
        EXPECT_EQ(Column(1)->flagByte & 0x80, 0x80) << "measure 1 keeps its left-of-staff bit";
    }
}

// With three extra measures, measure 2 stands for the numbers 2 to 5. The measure inserted after
// it is therefore 2 + 3 + 1 = 6, and the old measure 3 becomes 7.
TEST_F(BarlineEditingTest, InsertMeasureAfterAMultiMeasureRestSkipsItsMeasures)
{
    MakeScore(1, 3);
    Column(2)->extraMeasures = 3;
    RecordUndoStep(document_);
    const pool_image::PoolImage before = pool_image::ImageOf(document_->pool);
    SelectionGrip* grip = Barline(3, System(0));
    ASSERT_NE(grip, nullptr);
    EXPECT_EQ(Command(grip, 42105), 1);
    EXPECT_EQ(Numbers(1, 4), (std::vector<int>{1, 2, 6, 7}));
    // The command is one step: undo gives the pool back byte for byte.
    ASSERT_NE(document_->pool->undoChain, nullptr);
    EXPECT_EQ(document_->pool->undoChain->code3, 5);
    Undo(document_, view_, false);
    EXPECT_TRUE(pool_image::HoldsImage(document_->pool, before));
    EXPECT_EQ(document_->measureCount, 6);
    // A spacing handle held as the active handle refuses it.
    MakeScore(1, 3);
    SelectionGrip* head = Barline(2, System(0));
    ASSERT_NE(head, nullptr);
    // Part 2 is now the active grip although the key is still sent to the barline's head; the
    // measure count must stay at 6.
    view_->activeGrip = Handle(head, 2);
    EXPECT_EQ(head->object->OnInsertKey(reinterpret_cast<ObjectValue>(view_), 0,
                                        reinterpret_cast<ObjectValue>(head)),
              0);
    EXPECT_EQ(document_->measureCount, 6);
}

TEST_F(BarlineEditingTest, DeleteMeasureRefusesWhatIsNotThere)
{
    MakeScore(1, 3);
    SelectionGrip* grip = Barline(2, System(0));
    ASSERT_NE(grip, nullptr);
    view_->activeGrip = grip;
    // Takes the measure from the grip's locator at the moment of the call, which lets the test
    // redirect one grip by writing another index into it.
    const auto remove = [&](SelectionGrip* g) {
        return g->object->DeleteSelected(view_, g->object, reinterpret_cast<ObjectValue>(g),
                                         reinterpret_cast<ObjectValue>(g));
    };
    // A stale grip past the measure count (another view deleted measures).
    const pool_image::PoolImage before = pool_image::ImageOf(document_->pool);
    // The score has six measures, so 9 lies past the end and 0 is the template's index. Both must
    // be refused before anything is written, as the image comparison shows.
    grip->locator.measureIndex = 9;
    EXPECT_EQ(remove(grip), 0);
    grip->locator.measureIndex = 0;
    EXPECT_EQ(remove(grip), 0);
    EXPECT_TRUE(pool_image::HoldsImage(document_->pool, before));
    grip->locator.measureIndex = 2;
    EXPECT_EQ(remove(grip), 1);
    EXPECT_EQ(document_->measureCount, 5);
    // Without renumbering, the columns left would read 1, 3, 4; the gap has to close.
    EXPECT_EQ(Numbers(1, 3), (std::vector<int>{1, 2, 3}));
}

// Column 7 carries the score's final barline, and the note in measure 5 is music that a trim at
// barline 3 would remove. The answer decides only about the measures: after No the barline at 3
// has still become final, and the command still counts as handled.
TEST_F(BarlineEditingTest, TrimAsksBeforeMusicGoesAndMovesTheFinalBarline)
{
    MakeScore(1, 3);
    Column(7)->barlineByte = 0x03;
    ASSERT_NE(AppendNote(document_, StaffMeasureAt(document_, 1, 5), 0, {0, kQuarter}), nullptr);
    RecordUndoStep(document_);
    const pool_image::PoolImage before = pool_image::ImageOf(document_->pool);
    SelectionGrip* grip = Barline(3, System(0));
    ASSERT_NE(grip, nullptr);
    boxes_.answer = win::IDNO;
    EXPECT_EQ(Command(grip, BarlineCommand::Trim), 1);
    ASSERT_EQ(boxes_.texts.size(), 1u);
    EXPECT_EQ(boxes_.texts[0], "All data following this barline will be deleted!\nContinue?");
    EXPECT_EQ(document_->measureCount, 6) << "no trim without Yes";
    EXPECT_EQ(Column(3)->barlineByte, 0x03) << "the barline is set all the same";
    Undo(document_, view_, false);
    EXPECT_TRUE(pool_image::HoldsImage(document_->pool, before));

    Grips();
    // Empties the list of texts, so the count of 1 below belongs to the second question alone.
    boxes_ = {};
    boxes_.answer = win::IDYES;
    EXPECT_EQ(Command(Barline(3, System(0)), BarlineCommand::Trim), 1);
    EXPECT_EQ(boxes_.texts.size(), 1u);
    // A trim at the barline that opens measure 3 keeps measures 1 and 2, and column 3 takes over
    // as the end of the score.
    EXPECT_EQ(document_->measureCount, 2);
    EXPECT_EQ(Column(3)->barlineByte, 0x03) << "the score ends at the new final barline";
    EXPECT_EQ(document_->pool->undoSuspended, 0);
}

// Moving barline 5 right by 300 widens the free measures on its left and narrows those on its
// right. Measures 2 to 4 gain about 100 each, and measures 5 and 6 lose about 300 between them.
// The locked measure 1 takes no share.
TEST_F(BarlineEditingTest, DraggingABarlineSharesTheWidthAmongTheUnlockedRuns)
{
    MakeScore(1, 6);
    // Measure 1 locked, 2 to 4 free left of the barline of measure 5.
    Column(1)->lockByte = MeasureColumn::kLocked;
    Grips();
    const std::vector<int> before = Widths(1, 6);
    SelectionGrip* grip = Barline(5, System(0));
    ASSERT_NE(grip, nullptr);
    constexpr int kDx = 300;
    EXPECT_EQ(Drop(grip, 0, kDx), 1);
    const std::vector<int> after = Widths(1, 6);
    EXPECT_EQ(after[0], before[0]) << "the locked measure keeps its width";
    int left = 0;
    for (int i = 1; i < 4; ++i)
    {
        // Each share and each total may be off by up to 3 units. The index counts from 0, so
        // after[1] to after[3] are measures 2 to 4.
        EXPECT_NEAR(after[i] - before[i], kDx / 3, 3) << "measure " << i + 1;
        left += after[i] - before[i];
    }
    EXPECT_NEAR(left, kDx, 3);
    EXPECT_NEAR(after[4] + after[5] - before[4] - before[5], -kDx, 3);
    EXPECT_LT(after[4], before[4]);
    EXPECT_LT(after[5], before[5]);
}

// The undo step is opened around the drop, as a drag in the view would do it, and Begin and End
// get the same arguments. The image is taken before the step opens, because that is the state undo
// has to restore.
TEST_F(BarlineEditingTest, ADropInTheDragsStepIsUndoneByteForByte)
{
    MakeScore(1, 3);
    RecordUndoStep(document_);
    const pool_image::PoolImage before = pool_image::ImageOf(document_->pool);
    const std::vector<int> widths = Widths(1, 6);
    SelectionGrip* grip = Barline(2, System(0));
    ASSERT_NE(grip, nullptr);
    ScoreView::BeginUndoStep(view_, 1, ObjectType::MeasureColumn, 6);
    EXPECT_EQ(Drop(grip, 0, 150), 1);
    ScoreView::EndUndoStep(view_, 1, ObjectType::MeasureColumn, 6);
    // Without this check a drop that did nothing would also pass the comparison after the undo.
    EXPECT_NE(Widths(1, 6), widths);
    Undo(document_, view_, false);
    EXPECT_TRUE(pool_image::HoldsImage(document_->pool, before));
    EXPECT_EQ(Widths(1, 6), widths);
}

// Each case starts from the same score and must leave all the widths as they were, so the cases
// can follow one another without a new score.
TEST_F(BarlineEditingTest, DropsThatAreRefused)
{
    MakeScore(1, 3);
    const pool_image::PoolImage before = pool_image::ImageOf(document_->pool);
    const std::vector<int> widths = Widths(1, 6);
    // Left of the barline before it.
    SelectionGrip* inner = Barline(3, System(0));
    ASSERT_NE(inner, nullptr);
    // Aims 64 units to the left of barline 2. With barlines 2 and 3 at 1000 and 1600, for example,
    // the drag is 1000 - 1600 - 64 = -664.
    const int back = Barline(2, System(0))->point.x - inner->point.x - 64;
    boxes_ = {};
    Drop(inner, 0, back);
    EXPECT_EQ(Widths(1, 6), widths);
    // A locked measure's barline does not move.
    Grips();
    // Locked only after the grips were built, so the drop has to look at the column itself. The
    // lock is taken off again for the gap case below.
    Column(2)->lockByte = MeasureColumn::kLocked;
    EXPECT_EQ(Drop(Barline(2, System(0)), 0, 200), 0);
    Column(2)->lockByte = 0;
    // The leading gap dragged right by half the width.
    Grips();
    SelectionGrip* gap = Barline(2, System(0));
    const int lead = Column(2)->leadingGap;
    EXPECT_EQ(Drop(gap, 2, Column(2)->width / 2), 0);
    EXPECT_EQ(Column(2)->leadingGap, lead);
    EXPECT_EQ(Widths(1, 6), widths);
    (void)before;
}

// A barline dropped 200 units beyond its system's edge moves the system break. Dragging barline 3
// to the right sends measure 3 down, so the first system ends at 2. Dragging barline 6 to the left
// brings 4 and 5 up, so it ends at 5.
TEST_F(BarlineEditingTest, DropsThatMoveMeasuresBetweenSystems)
{
    // An inner barline dragged past the system's end: the measures from it
    // on go to the next system.
    MakeScore(1, 3);
    SelectionGrip* inner = Barline(3, System(0));
    ASSERT_NE(inner, nullptr);
    // The edge is read from the barline at index 4 as the first system shows it; the second half
    // of the test uses the same index in the other system to find its start.
    const int end = Barline(4, System(0))->point.x;
    EXPECT_EQ(Drop(inner, 0, end - inner->point.x + 200), 1);
    EXPECT_EQ(System(0)->lastMeasure, 2);
    EXPECT_EQ(System(1)->firstMeasure, 3);

    // One of the second system dragged before its start: the measures
    // before it go to the first system.
    MakeScore(1, 3);
    SelectionGrip* second = Barline(6, System(1));
    ASSERT_NE(second, nullptr);
    const int start = Barline(4, System(1))->point.x;
    EXPECT_EQ(Drop(second, 0, start - second->point.x - 200), 1);
    EXPECT_EQ(System(0)->lastMeasure, 5);
    EXPECT_EQ(System(1)->firstMeasure, 6);
}

// A drop aimed 5000 units past the page's right limit is accepted, not refused. It must not narrow
// measure 3, and it clears the system's lock.
TEST_F(BarlineEditingTest, TheClosingBarlineStopsAtTheMargin)
{
    MakeScore(1, 3);
    ScoreSystem* system = System(0);
    SelectionGrip* closing = Barline(4, system);
    ASSERT_NE(closing, nullptr);
    const int limit = PageRightLimit(&document_->firstPage, view_);
    const int widthBefore = Column(3)->width;
    system->locked = 1;
    EXPECT_EQ(Drop(closing, 0, limit - closing->point.x + 5000), 1);
    EXPECT_EQ(system->locked, 0) << "the system is no longer pinned";
    EXPECT_GE(Column(3)->width, widthBefore);
}

TEST_F(BarlineEditingTest, TheLeadingGapTakesItsWidthFromTheMeasure)
{
    MakeScore(1, 3);
    SelectionGrip* grip = Barline(2, System(0));
    ASSERT_NE(grip, nullptr);
    const int lead = Column(2)->leadingGap;
    // Dragged left past the barline: the gap goes to 0, no further.
    EXPECT_EQ(Drop(grip, 2, -lead - 500), 1);
    EXPECT_EQ(Column(2)->leadingGap, 0);
}

// A locked measure still gets its spacing handles and lets them be dragged; the refusal comes only
// with the drop. DragGrip therefore moves the handle by 40 and returns no verdict, while DropAt
// answers 0.
TEST_F(BarlineEditingTest, SpacingHandlesOfALockedMeasureSayItIsLocked)
{
    MakeScore(1, 3);
    Column(2)->lockByte = MeasureColumn::kLocked;
    Grips();
    SelectionGrip* grip = Barline(2, System(0));
    ASSERT_NE(grip, nullptr);
    SelectionGrip* lead = Handle(grip, 2);
    ASSERT_NE(lead, nullptr);
    const int x = lead->point.x;
    const win::POINT delta{40, 30};
    grip->object->DragGrip(grip, lead, &delta);
    EXPECT_EQ(lead->point.x, x + 40) << "the outline still moves, sideways only";
    EXPECT_EQ(grip->object->DropAt(grip, reinterpret_cast<ObjectValue>(lead)), 0);
    // Reformat Measure is refused too.
    EXPECT_EQ(grip->object->FollowOwner(reinterpret_cast<ObjectValue>(grip), 0, 0, 1), 0);
}

// SetBarlineEditing installs an implementation and hands back the former one. With null installed
// the command answers 0 and leaves the byte alone. The former one must be put back, since it is
// shared by the tests that follow.
TEST_F(BarlineEditingTest, WithoutTheViewEditingEveryOperationRefuses)
{
    MakeScore(1, 3);
    SelectionGrip* grip = Barline(2, System(0));
    ASSERT_NE(grip, nullptr);
    BarlineEditing* former = SetBarlineEditing(nullptr);
    ASSERT_NE(former, nullptr);
    EXPECT_EQ(Command(grip, BarlineCommand::Double), 0);
    EXPECT_EQ(Column(2)->barlineByte, 0);
    SetBarlineEditing(former);
    // The same grip works again at once, which shows that the refusal came from the missing
    // implementation and not from the barline.
    EXPECT_EQ(Command(grip, BarlineCommand::Double), 1);
    EXPECT_EQ(Column(2)->barlineByte, 0x01);
}

} // namespace

namespace
{

// Handle 1 (as Ctrl) of a system's opening barline moves the system and
// takes the width from the column before its first measure.
TEST_F(BarlineEditingTest, AnOpeningBarlineMovedAloneShiftsItsSystem)
{
    MakeScore(1, 3);
    ScoreSystem* second = System(1);
    SelectionGrip* opening = Barline(4, second);
    ASSERT_NE(opening, nullptr);
    const int x = second->x;
    const int before = Column(3)->width;
    const int first = Column(4)->width;
    // Part 1 moves this barline alone, where part 0 would be the plain drag.
    EXPECT_EQ(Drop(opening, 1, 120), 1);
    EXPECT_EQ(second->x, x + 120);
    // The layout then fits the systems to the page again, which may take
    // from both sides of the barline but gives neither more room.
    EXPECT_LT(Column(3)->width, before);
    EXPECT_LE(Column(4)->width, first);
    // The system starts 120 units further right, so the two widths together must shrink by that
    // much: a sum of 800 becomes about 680, however the layout divides the loss.
    EXPECT_NEAR(Column(3)->width + Column(4)->width, before + first - 120, 2);

    // Refused when that column is locked.
    MakeScore(1, 3);
    // Column 3 would have to give up the width, so its lock refuses the move and the second system
    // stays where it is.
    Column(3)->lockByte = MeasureColumn::kLocked;
    Grips();
    second = System(1);
    const int kept = second->x;
    EXPECT_EQ(Drop(Barline(4, second), 1, 120), 0);
    EXPECT_EQ(second->x, kept);
}

} // namespace

namespace
{

// Ctrl+D at a barline copies the measure it opens into the score clipboard.
TEST_F(BarlineEditingTest, CtrlDCopiesTheMeasureIntoTheScoreClipboard)
{
    // Two staves are needed to see that the copy takes the measure in every staff: the staff range
    // then spans 1, while the measure range spans 0.
    MakeScore(2, 3);
    // The clipboard is global and may hold something from an earlier test, so it is emptied before
    // the check and again at the end.
    ClearScoreClipboard();
    ASSERT_FALSE(ScoreClipboardHasSelection());
    ASSERT_NE(AppendNote(document_, StaffMeasureAt(document_, 1, 2), 0, {0, kQuarter}), nullptr);
    const pool_image::PoolImage before = pool_image::ImageOf(document_->pool);
    SelectionGrip* grip = Barline(2, System(0));
    ASSERT_NE(grip, nullptr);
    EXPECT_EQ(Command(grip, 42268), 1);
    EXPECT_TRUE(ScoreClipboardHasSelection());
    EXPECT_EQ(gClipboardSelection.lastMeasure - gClipboardSelection.firstMeasure, 0) << "one measure";
    EXPECT_EQ(gClipboardSelection.lastStaff - gClipboardSelection.firstStaff, 1) << "both staves";
    EXPECT_TRUE(pool_image::HoldsImage(document_->pool, before)) << "the score itself is not changed";
    ClearScoreClipboard();
}

} // namespace

namespace
{

// Home on a barline reformats the measure it opens; the step then counts
// as a reformat, and a measure past the score is left alone.
TEST_F(BarlineEditingTest, ReformatMeasureIsOneReformatStep)
{
    MakeScore(1, 3);
    SelectionGrip* grip = Barline(2, System(0));
    ASSERT_NE(grip, nullptr);
    ScoreView::BeginUndoStep(view_, 1, ObjectType::MeasureColumn, 6);
    EXPECT_EQ(grip->object->FollowOwner(reinterpret_cast<ObjectValue>(grip), 0, 0, 1), 1);
    // Read while the step is still open, since it is the open step that FollowOwner has marked as
    // a reformat.
    EXPECT_EQ(document_->pool->stepCode3, 11);
    ScoreView::EndUndoStep(view_, 1, ObjectType::MeasureColumn, 6);
    EXPECT_TRUE(grip->flags & kGripViewAppliesDrag);

    // The closing barline of the score stands for a measure past its end.
    SelectionGrip* end = Barline(7, System(1));
    ASSERT_NE(end, nullptr);
    // The call answers 1 even when it does nothing, so its result proves nothing here. Clearing
    // the flag first makes it the witness: it must still be clear afterwards.
    end->flags = static_cast<std::uint16_t>(end->flags & ~kGripViewAppliesDrag);
    EXPECT_EQ(end->object->FollowOwner(reinterpret_cast<ObjectValue>(end), 0, 0, 1), 1);
    EXPECT_FALSE(end->flags & kGripViewAppliesDrag) << "nothing done";
}

} // namespace

namespace
{

// A measure index from a stale grip or a file never reaches past the
// columns: outside them the template column answers.
TEST_F(BarlineEditingTest, MeasureColumnAtGivesTheTemplateColumnOutsideTheScore)
{
    MakeScore(1, 3);
    MeasureColumn* zero = ColumnAt(document_, 0);
    ASSERT_NE(zero, nullptr);
    // Covers an index below the score, the first one past the columns, which equals the capacity,
    // and one far beyond. A null document gives null, as it has no template to offer.
    for (int index : {-1, document_->measureCapacity, 65535})
        EXPECT_EQ(MeasureColumnAt(document_, index), zero) << index;
    EXPECT_EQ(MeasureColumnAt(document_, 4), Column(4));
    EXPECT_EQ(MeasureColumnAt(nullptr, 4), nullptr);
}

} // namespace

namespace
{

// Delete Measure at a barline: a score of one measure keeps it, and a
// barline of the next page's measures is refused while the view stands on
// the first page.
TEST_F(BarlineEditingTest, DeleteMeasureStaysOnTheViewsPageAndKeepsTheLastMeasure)
{
    MakeScore(1, 3);
    // Six measures added at 7 make twelve, and paginating moves the added ones to a second page
    // while the first still ends at measure 6.
    ASSERT_EQ(InsertMeasures(document_, 7, 6), 1);
    PaginateToEnd(document_, view_);
    ASSERT_NE(NextPage(&document_->firstPage), nullptr) << "a second page";
    Grips();
    ASSERT_EQ(document_->firstPage.lastMeasure, 6);
    SelectionGrip* grip = Barline(3, System(0));
    ASSERT_NE(grip, nullptr);
    view_->activeGrip = grip;
    const auto remove = [&](SelectionGrip* g) {
        return g->object->DeleteSelected(view_, g->object, reinterpret_cast<ObjectValue>(g),
                                         reinterpret_cast<ObjectValue>(g));
    };
    // Measure 8 exists in this score of twelve, so the refusal comes from the page the view stands
    // on, not from the measure count. Measure 6, the last on that page, may go.
    grip->locator.measureIndex = 8;
    EXPECT_EQ(remove(grip), 0) << "past the view's page";
    EXPECT_EQ(document_->measureCount, 12);
    grip->locator.measureIndex = 6;
    EXPECT_EQ(remove(grip), 1) << "the page's last measure";
    EXPECT_EQ(document_->measureCount, 11);

    // One measure left: nothing to delete.
    MakeScore(1, 3);
    Grips();
    // Leaves measure 1 alone. The grips are then rebuilt, because the earlier ones stood for a
    // score of six measures.
    ASSERT_EQ(DeleteMeasures(document_, view_, 2, 6), 1);
    ASSERT_EQ(document_->measureCount, 1);
    Grips();
    SelectionGrip* only = Barline(1, System(0));
    ASSERT_NE(only, nullptr);
    view_->activeGrip = only;
    EXPECT_EQ(remove(only), 0);
    EXPECT_EQ(document_->measureCount, 1);
}

} // namespace
