// Multi-measure rests: the run scan and its reasons, merging through the
// command and its dialog, expansion, the automatic merge and the objects
// told of measure edits.
#include "model/DocumentPool.h"
#include "model/MemoryPool.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/TextBearingObject.h"
#include "model/UndoRecord.h"
#include "notes/MultiMeasureRest.h"
#include "resources/resource.h"
#include "shell/UserInterfaceServices.h"
#include "tests/model/VoiceBuilder.h"
#include "tests/shell/DialogScript.h"
#include "tests/view/ViewFixture.h"
#include "win/input.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using dialog_script::RunWhenTheDialogOpens;
using dialog_script::Step;
using dialog_script::TypeInto;

// The step moves the focus to OK before it presses Return, so the key goes to the button and not
// to the field typed in by the step before.
Step OkButton()
{
    return [](win::HWND dialog)
    {
        win::SetFocus(win::GetDlgItem(dialog, win::IDOK));
        win::test::KeyPress(win::VK_RETURN);
    };
}

// Records what it is told of measure edits.
class EditWatcher : public ScoreObject
{
  public:
    // The watcher passes for a line so that it can hang where a score object may. The overrides
    // below it are the least the base class asks for; just the measure edit is of interest.
    EditWatcher() : ScoreObject(ObjectType::Line) {}
    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    // The arguments are kept in the order they come, so a call for an object in measure 9 about an
    // edit {3, 5, 1} is stored as {9, 3, 5, 1}.
    void AdjustForMeasureEdit(int measureIndex, int first, int last, int deleting) override
    {
        calls.push_back({measureIndex, first, last, deleting});
    }
    std::vector<std::vector<int>> calls;
};

class MultiMeasureRestTest : public ViewFixture
{
  protected:
    // The base comes first because it makes the document that the later steps use. A fatal failure
    // inside a helper leaves just that helper, so ASSERT_NO_FATAL_FAILURE is needed to stop here
    // as well. The tests count on the 20 measures checked at the end: their runs and number
    // strings are written for that length.
    void SetUp() override
    {
        ViewFixture::SetUp();
        win::test::ResetWindowing();
        ClearMessageBoxTexts();
        ASSERT_NO_FATAL_FAILURE(MakeViewOnFirstPage());
        ASSERT_EQ(document->measureCount, 20);
    }
    // The message box answer is global and would otherwise reach the next test. The undo history
    // is cleared while the document still exists, before the base takes it down.
    void TearDown() override
    {
        SetMessageBoxAnswer(0);
        win::test::ResetWindowing();
        ScoreDocument::ClearUndoHistory(document);
        ViewFixture::TearDown();
    }

  public:
    // The cases' set-up functions use these.
    using SystemPlacementFixture::document;
    using SystemPlacementFixture::MarkUsed;

    MeasureColumn* Col(int m) { return ColumnAt(document, m); }
    StaffMeasure* At(int staff, int m) { return StaffMeasureAt(document, staff, m); }

    // The function returns nothing because ASSERT_NE leaves it with a plain return. A single note
    // on either staff is enough to end a run in that measure.
    void PutNote(int staff, int m)
    {
        ASSERT_NE(AppendNote(document, At(staff, m), 0, NoteSpec{0, kQuarter}), nullptr);
    }

    // With a null text the object is attached without any, which is how the scan test makes an
    // empty text line. The result is null when the object could not be created, and then nothing
    // is attached.
    TextBearingObject* AttachText(int staff, int m, std::uint32_t type, const char* text,
                                  std::uint16_t flags)
    {
        auto* object = static_cast<TextBearingObject*>(document->CreateObject(type));
        if (!object)
            return nullptr;
        object->flags = flags;
        if (text)
            object->SetText(document, text);
        At(staff, m)->Attach(object);
        return object;
    }

    // Measures from..to (inclusive) on every staff become a note-free run
    // ending the score (notes in every other measure).
    void NotesOutside(int from, int to)
    {
        for (int m = 1; m <= document->measureCount; ++m)
            if (m < from || m > to)
                PutNote(1, m);
    }

    // Writes the numbering as one string, so that a single comparison covers the count, the
    // numbers and the merged measures. A column numbered 5 with two extra measures gives "5+2",
    // and the next column should then show 8.
    std::string Numbers()
    {
        std::string out;
        for (int m = 1; m <= document->measureCount; ++m)
        {
            const MeasureColumn* c = Col(m);
            out += std::to_string(c->displayedNumber);
            if (c->extraMeasures)
                out += "+" + std::to_string(c->extraMeasures);
            out += m < document->measureCount ? " " : "";
        }
        return out;
    }

    // The caret is switched on as well as placed, because without it the merge command only shows
    // a hint and goes no further.
    void StandWithCaret(int measure)
    {
        SetViewLocation(view, 1, measure);
        view->caretShown = 1;
    }
};

// The scan returns the last measure that can join the run begun at the given one, and leaves the
// reason it stopped as a message. When the first measure itself cannot take part, the result is
// the measure before it: 4 for a scan from 5.
TEST_F(MultiMeasureRestTest, RunScanStopsWithItsReason)
{
    struct Case
    {
        const char* name;
        std::function<void(MultiMeasureRestTest*)> setUp;
        int first;
        int last;
        // The message is empty when nothing stopped the scan before the end of the score.
        const char* message;
    };
    using T = MultiMeasureRestTest;
    const Case cases[] = {
        {"measures 5-8 empty, then a note", [](T* t) { t->PutNote(2, 9); }, 5, 8,
         "Barline not empty--contains notes."},
        {"a key change in the second measure",
         [](T* t)
         {
             // The key is changed on both staves from 6 through to the end, so the only change
             // lies between 5 and 6. The mask takes out the old key bits and keeps the rest of the
             // field, which also holds the clef.
             for (int m = 6; m <= 20; ++m)
                 for (int s = 1; s <= 2; ++s)
                     t->At(s, m)->clefKey = static_cast<std::uint16_t>(
                         (t->At(s, m)->clefKey & ~StaffMeasure::kKeyMask) |
                         (9 << StaffMeasure::kKeyShift));
         },
         5, 5, "Key change encountered at measure 6."},
        {"a text block with text in the second measure",
         [](T* t) { t->AttachText(1, 6, ObjectType::Text, "dolce", 1); }, 5, 5,
         "Barline not empty--contains measure-owned items."},
        {"an empty flagged text line in a later measure stays", [](T* t)
         {
             // The empty text line in 6 must not end the run, so a note in 8 does it instead, and
             // the expected end of 7 shows that the scan went past 6.
             t->AttachText(1, 6, ObjectType::TextLine, nullptr, 1);
             t->PutNote(1, 8);
         },
         5, 7, "Barline not empty--contains notes."},
        {"a tempo mark may stay only in the first measure",
         [](T* t)
         {
             // Both marks are of the same kind; only their place differs. The one in 5 is accepted
             // because the run begins there, and the one in 7 ends the run at 6.
             t->At(1, 5)->Attach(t->document->CreateObject(ObjectType::TempoMark));
             t->At(1, 7)->Attach(t->document->CreateObject(ObjectType::TempoMark));
         },
         5, 6, "Barline not empty--contains measure-owned items."},
        {"a line in the first measure", [](T* t) { t->MarkUsed(5); }, 5, 4,
         "First bar of MMR not empty--contains measure-owned items."},
        {"a time change", [](T* t)
         {
             for (int m = 7; m <= 20; ++m)
             {
                 // The length and the beats change together, 3 beats of 1024 ticks making 3072, so
                 // the scan meets a new time and not a measure that is too short for its time.
                 t->Col(m)->length = 3072;
                 for (int s = 1; s <= 2; ++s)
                     t->At(s, m)->beats = 3;
             }
         },
         5, 6, "Time change encountered at measure 7."},
        {"a short measure", [](T* t) { t->Col(6)->length = 2048; }, 5, 5,
         "Measure 6 contains less than normal beats."},
        {"a long first measure", [](T* t) { t->Col(5)->length = 5120; }, 5, 4,
         "Measure 5 contains greater than normal beats."},
        {"a barline inside the run", [](T* t) { t->Col(8)->barlineByte = 1; }, 5, 7,
         "Complex barline encountered in measure 8."},
        {"a number break", [](T* t) { RenumberMeasuresFrom(t->document, 7, 30); }, 5, 6,
         "Measure number break encountered in measure 30."},
        {"the run reaches the score's end", [](T*) {}, 5, 20, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case changes notes, keys or lengths, so it needs a fresh document. The first pass
        // takes down what the test framework set up, and the document of the last pass is left for
        // the framework's own TearDown.
        TearDown();
        SetUp();
        c.setUp(this);
        EXPECT_EQ(ScanMultiMeasureRun(document, c.first), c.last);
        // The message takes no argument and tells of the latest scan, so it is read right after
        // the scan it belongs to.
        EXPECT_STREQ(MultiMeasureRestMessage(), c.message);
    }
}

TEST_F(MultiMeasureRestTest, TheCommandMergesTheChosenMeasuresAndKeepsTheNumbering)
{
    // The note in 9 ends the run from 5 at 8, and that is the end the dialog should offer.
    PutNote(1, 9);
    StandWithCaret(5);
    // The set-up so far is a step of its own.
    RecordUndoStep(document);
    // The head of the undo chain is kept as the mark to go back to; the merge puts its own step in
    // front of it.
    UndoRecord* const before = document->pool->undoChain;
    // The steps are queued before the command is called, because the call does not return until
    // the dialog has closed.
    RunWhenTheDialogOpens({[](win::HWND dialog)
                           {
                               EXPECT_EQ(win::GetDlgItemInt(
                                             dialog, IDC_MULTI_MEASURE_REST_COMBINE_MEASURES,
                                             nullptr, 0),
                                         5u);
                               EXPECT_EQ(win::GetDlgItemInt(
                                             dialog, IDC_MULTI_MEASURE_REST_THROUGH, nullptr, 0),
                                         8u);
                           },
                           TypeInto(IDC_MULTI_MEASURE_REST_THROUGH, "7"), OkButton()});
    MakeMultiMeasureRest(view);
    // Typing 7 over the offered 8 merges 5 to 7. Two columns go, 20 - 2 = 18, and column 5 takes
    // their count as 2 extra measures.
    EXPECT_EQ(document->measureCount, 18);
    EXPECT_EQ(Col(5)->extraMeasures, 2);
    EXPECT_EQ(Numbers(), "1 2 3 4 5+2 8 9 10 11 12 13 14 15 16 17 18 19 20");
    // Measure 8 stays with its own note-free cell; the old measure 9 has
    // its note.
    EXPECT_NE(At(1, 7)->FirstInVoice(0), nullptr);
    // The loop runs one past the last measure on purpose: the column that closes the score must
    // have its index moved down with the others.
    for (int m = 1; m <= document->measureCount + 1; ++m)
        EXPECT_EQ(Col(m)->index, m);
    // Undo puts the measures back.
    ASSERT_NE(document->pool->undoChain, before);
    UndoBackTo(document, view, before);
    EXPECT_EQ(document->measureCount, 20);
    EXPECT_EQ(Col(5)->extraMeasures, 0);
    EXPECT_EQ(Col(6)->displayedNumber, 6);
}

TEST_F(MultiMeasureRestTest, TheDialogRefusesEndsOutsideTheRunAndCancelChangesNothing)
{
    PutNote(1, 9);
    StandWithCaret(5);
    // The handle is static so that the lambdas can share it without a capture.
    static win::HWND opened = nullptr;
    SetMessageBoxAnswer(win::IDOK);
    // Through 5 would make a run of one measure, and 9 holds the note. Each OK is refused and the
    // dialog stays open, so the script can type again; the last step checks that the first window
    // is still there and then cancels it.
    RunWhenTheDialogOpens({[](win::HWND dialog) { opened = dialog; },
                           TypeInto(IDC_MULTI_MEASURE_REST_THROUGH, "5"), OkButton(),
                           TypeInto(IDC_MULTI_MEASURE_REST_THROUGH, "9"), OkButton(),
                           [](win::HWND)
                           {
                               ASSERT_TRUE(win::IsWindow(opened));
                               win::SendMessage(opened, win::WM_COMMAND, win::IDCANCEL, 0);
                           }});
    MakeMultiMeasureRest(view);
    const std::vector<std::string> boxes = RecentMessageBoxTexts();
    ASSERT_EQ(boxes.size(), 2u);
    for (const std::string& text : boxes)
        EXPECT_EQ(text, "Two or more measures are  required for Multi-measure rest.");
    EXPECT_EQ(document->measureCount, 20);
    EXPECT_EQ(Col(5)->extraMeasures, 0);
}

TEST_F(MultiMeasureRestTest, RefusalsOfTheCommand)
{
    // No insertion point: a hint.
    SetViewLocation(view, 1, 5);
    // The caret is switched off after the view is placed, so that a valid measure alone is not
    // enough for the command.
    view->caretShown = 0;
    win::test::TakeBeeps();
    MakeMultiMeasureRest(view);
    EXPECT_STREQ(LastHintText(), "Dbl-click an insertion point.");

    SetMessageBoxAnswer(win::IDOK);
    // A run of one measure.
    PutNote(2, 6);
    StandWithCaret(5);
    MakeMultiMeasureRest(view);
    EXPECT_STREQ(LastMessageBoxText(),
                 "Two or more measures are  required for Multi-measure rest.");
    // A first measure that cannot start a run shows its reason.
    StandWithCaret(6);
    MakeMultiMeasureRest(view);
    EXPECT_STREQ(LastMessageBoxText(), "Barline not empty--contains notes.");
    EXPECT_EQ(document->measureCount, 20);
}

TEST_F(MultiMeasureRestTest, ExpansionRestoresNumberedMeasures)
{
    PutNote(1, 9);
    SetViewLocation(view, 1, 5);
    // The rest is made by a direct call, without the dialog. Measures 5 to 8 become one column
    // with 3 extra measures, which leaves 17 columns.
    ASSERT_EQ(MergeMeasuresIntoRest(view, 5, 8), 1);
    ASSERT_EQ(Col(5)->extraMeasures, 3);
    ASSERT_EQ(Numbers(), "1 2 3 4 5+3 9 10 11 12 13 14 15 16 17 18 19 20");

    // No: nothing changes.
    SetMessageBoxAnswer(win::IDNO);
    // On a column that already has extra measures the command asks whether to expand it and does
    // not offer a merge.
    StandWithCaret(5);
    MakeMultiMeasureRest(view);
    EXPECT_STREQ(LastMessageBoxText(), "Expand multi-measure rest?");
    EXPECT_EQ(Col(5)->extraMeasures, 3);

    SetMessageBoxAnswer(win::IDYES);
    StandWithCaret(5);
    MakeMultiMeasureRest(view);
    EXPECT_EQ(document->measureCount, 20);
    EXPECT_EQ(Numbers(), "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20");
    // The note stood in column 6 while the rest was merged. It must be back in column 9, behind
    // the three inserted measures, which come back without notes.
    EXPECT_NE(At(1, 9)->FirstInVoice(0), nullptr);
    for (int m = 6; m <= 8; ++m)
        EXPECT_TRUE(At(1, m)->VoicesEmpty()) << m;
}

TEST_F(MultiMeasureRestTest, AnExpansionThatCannotInsertItsMeasuresChangesNothing)
{
    PutNote(1, 9);
    SetViewLocation(view, 1, 5);
    ASSERT_EQ(MergeMeasuresIntoRest(view, 5, 8), 1);
    const std::string numbers = Numbers();
    // The pool is full and can take no further block.
    const MemoryPool::HeapAllocator saved = MemoryPool::heapAllocator;
    MemoryPool::heapAllocator = [](std::size_t, std::size_t) -> void* { return nullptr; };
    // Asking for small blocks until one is refused uses up what the pool still has. With the
    // allocator above returning null the pool cannot grow, so the expansion fails when it needs
    // memory for its measures.
    while (document->pool->Alloc(8))
    {
    }
    SetMessageBoxAnswer(win::IDYES);
    StandWithCaret(5);
    MakeMultiMeasureRest(view);
    MemoryPool::heapAllocator = saved;
    EXPECT_EQ(Col(5)->extraMeasures, 3) << "the rest keeps its measures";
    EXPECT_EQ(Numbers(), numbers);
    const std::vector<std::string> boxes = RecentMessageBoxTexts();
    ASSERT_FALSE(boxes.empty());
    // The question about expanding is also a message box, so only the last text is compared.
    EXPECT_EQ(boxes.back(), "Resource memory is low.\nReleasing some resources...");
}

TEST_F(MultiMeasureRestTest, MergingARunThatHoldsAnEarlierRestAddsItsCount)
{
    PutNote(1, 12);
    SetViewLocation(view, 1, 7);
    ASSERT_EQ(MergeMeasuresIntoRest(view, 7, 8), 1);
    ASSERT_EQ(Numbers(), "1 2 3 4 5 6 7+1 9 10 11 12 13 14 15 16 17 18 19 20");
    // Scanned from 5, the run reaches 10 (number 11), through the rest.
    EXPECT_EQ(ScanMultiMeasureRun(document, 5), 10);
    SetViewLocation(view, 1, 5);
    // Columns 5 to 9 stand for the numbers 5 to 10, because column 7 already counts for two. Four
    // columns go and the earlier rest brings 1 more, which gives 5 extra measures and 11 as the
    // next number.
    ASSERT_EQ(MergeMeasuresIntoRest(view, 5, 9), 1);
    EXPECT_EQ(Numbers(), "1 2 3 4 5+5 11 12 13 14 15 16 17 18 19 20");
}

TEST_F(MultiMeasureRestTest, CountsStopAtTheLargestAColumnHolds)
{
    PutNote(1, 9);
    // The columns are numbered anew after each count is set, since a number break would end the
    // scan first. Column 6 with 200 extra covers 6 to 206, so 7 begins at 207; with 60 extra it
    // reaches 267, and 8 begins at 268.
    Col(6)->extraMeasures = 200;
    RenumberMeasuresFrom(document, 7, 207);
    Col(7)->extraMeasures = 60;
    RenumberMeasuresFrom(document, 8, 268);
    // 5 and 6 make 201 extra measures; 7 would make 262.
    EXPECT_EQ(ScanMultiMeasureRun(document, 5), 6);
    // The range 5 to 7 loses one column in the merge of 5 and 6, so its last measure is now 6, and
    // that is what the call returns. The old column 7 moves to index 6 and keeps its 60.
    EXPECT_EQ(CombineEmptyMeasuresForPart(document, view, 5, 7), 6);
    EXPECT_EQ(Col(5)->extraMeasures, 201);
    EXPECT_EQ(Col(6)->extraMeasures, 60);
    EXPECT_EQ(Col(6)->displayedNumber, 207);
    // A merge past the limit is refused whole.
    SetViewLocation(view, 1, 5);
    // Adding column 6 would give 201 + 1 + 60 = 262. The call returns 0 and leaves the count as it
    // was, without merging a part.
    EXPECT_EQ(MergeMeasuresIntoRest(view, 5, 6), 0);
    EXPECT_EQ(Col(5)->extraMeasures, 201);
}

TEST_F(MultiMeasureRestTest, TheAutomaticMergeJoinsEveryEmptyRun)
{
    // These notes leave measures 5 to 8 and 10 to 20 empty. The key change makes two runs of the
    // second stretch.
    for (int m : {1, 2, 3, 4, 9})
        PutNote(1, m);
    // Measure 13 changes key on staff 2, which cuts the second run.
    for (int m = 13; m <= 20; ++m)
        At(2, m)->clefKey = static_cast<std::uint16_t>(
            (At(2, m)->clefKey & ~StaffMeasure::kKeyMask) | (9 << StaffMeasure::kKeyShift));
    const int last = CombineEmptyMeasuresForPart(document, view, 1, document->measureCount);
    // The count is read again after the merge: 3 + 2 + 7 columns have gone, and the returned index
    // must match the 8 that are left.
    EXPECT_EQ(last, document->measureCount);
    EXPECT_EQ(Numbers(), "1 2 3 4 5+3 9 10+2 13+7");
}

TEST_F(MultiMeasureRestTest, AttachedObjectsAreToldOfMeasureEdits)
{
    // The watchers are built in memory from the document's pool, because they are attached to
    // objects of the document and are freed along with it.
    auto* onMeasure = new (document->pool->Alloc(sizeof(EditWatcher))) EditWatcher();
    auto* onNote = new (document->pool->Alloc(sizeof(EditWatcher))) EditWatcher();
    At(2, 9)->Attach(onMeasure);
    NoteObject* note = AppendNote(document, At(1, 12), 0, NoteSpec{0, kQuarter});
    ASSERT_NE(note, nullptr);
    // The list is made and set on the note before the watcher is chained behind it. One watcher
    // now hangs on a measure and the other on a note, so both paths to attached objects are
    // covered.
    note->attached = NewObjectList(document, note);
    ASSERT_NE(note->attached, nullptr);
    InsertChainAfter(note->attached, onNote);
    NotifyMeasureEdit(document, 3, 5, 1);
    EXPECT_EQ(onMeasure->calls, (std::vector<std::vector<int>>{{9, 3, 5, 1}}));
    EXPECT_EQ(onNote->calls, (std::vector<std::vector<int>>{{12, 3, 5, 1}}));
    // The pool frees the watchers without their destructors.
    std::vector<std::vector<int>>().swap(onMeasure->calls);
    std::vector<std::vector<int>>().swap(onNote->calls);
}

} // namespace
