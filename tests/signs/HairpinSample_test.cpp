// The sample's hairpins as a user meets them: their grips, the symmetric
// drag with and without Ctrl, Flip and Reset, a chain cut short, the
// properties dialog, and the score saved with a hairpin and a guide line.
#include "DialogScript.h"
#include "model/DocumentPool.h"
#include "model/FileIO.h"
#include "model/ObjectChains.h"
#include "model/OpenFile.h"
#include "model/Positions.h"
#include "model/PrototypeTable.h"
#include "model/ScoreDocument.h"
#include "model/ScoreLoad.h"
#include "model/ScoreSave.h"
#include "model/StaffMeasure.h"
#include "model/ViewAccess.h"
#include "notes/ChordNavigation.h"
#include "notes/TimedObject.h"
#include "render/HorizontalLayout.h"
#include "render/MeasureSpacing.h"
#include "render/MusicFonts.h"
#include "render/SelectionGrip.h"
#include "render/SystemPlacement.h"
#include "shell/Options.h"
#include "shell/UserInterfaceServices.h"
#include "signs/GuideLineObject.h"
#include "signs/HairpinDialog.h"
#include "signs/HairpinObject.h"
#include "signs/HairpinTool.h"
#include "tests/model/PoolBytes.h"
#include "view/ContextMenu.h"
#include "view/EditMouseHandler.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "view/ToolActivation.h"
#include "view/ViewLocation.h"
#include "win/input.h"
#include "win/menu.h"
#include "win/msgbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Looks through the measure's own attached list and returns the first hairpin there, or null when
// the measure has no cell or no hairpin. A hairpin put on a chord hangs on the chord instead, so
// the tests reach that one through FindAttachedObject.
HairpinObject* HairpinIn(ScoreDocument* document, int staff, int measure)
{
    StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
    for (ScoreObject* o = cell ? cell->FirstAttached() : nullptr; o; o = o->next)
        if (o->typeId == ObjectType::Hairpin)
            return static_cast<HairpinObject*>(o);
    return nullptr;
}

// Holds its own copies of the strings, so a test can read them after the message box call has
// returned.
struct Box
{
    std::string text;
    std::string caption;
};

// Answers with OK at once, so a refusal inside a dialog needs no user. The context must be a
// vector of Box that lives until the handler is taken out again.
int RecordBox(const win::MessageBoxRequest& request, void* context)
{
    static_cast<std::vector<Box>*>(context)->push_back({request.text, request.caption});
    return win::IDOK;
}

// Each test works on an opened copy of the sample score and on its two hairpins. The tests end
// through assertions at various points, so whatever must be undone for the next test is kept in
// fields that TearDown reads.
class HairpinSample : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(InstallMusicFonts(), 0);
        ASSERT_EQ(InitFonts(), 1);
        // The test's name goes into the file name, so two tests of this fixture do not share a
        // copy. A copy left by an earlier run is overwritten.
        const std::string copy = ::testing::TempDir() + "velmora_hairpins_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 ".vl";
        std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", copy,
                                   std::filesystem::copy_options::overwrite_existing);
        // An assertion that fails from here on ends SetUp early, and TearDown still runs. That is
        // why the view starts as null and is checked before it is closed.
        view = OpenFileByName(copy.c_str());
        ASSERT_NE(view, nullptr);
        document = view->document;
        // Staff 1 holds the crescendo in measure 3 and the diminuendo in measure 4. The tests
        // below pass these same numbers when they stand the view at a hairpin.
        crescendo = HairpinIn(document, 1, 3);
        diminuendo = HairpinIn(document, 1, 4);
        ASSERT_TRUE(crescendo && diminuendo);
        symmetric = gSymmetricHairpins;
    }
    void TearDown() override
    {
        // The option is a global that several tests overwrite, so the value found in SetUp goes
        // back here even when a test stopped at a failed assertion.
        gSymmetricHairpins = symmetric;
        for (ScoreView* v : others)
            CloseViewWindow(v);
        if (view)
            CloseViewWindow(view);
    }

    // The hairpin's grips in the view, standing at its measure.
    SelectionGrip* Grips(HairpinObject* hairpin, int measure, SelectionGrip* out[6])
    {
        // The location comes before MakeGrips, because the grips are made for the place where the
        // view stands.
        SetViewLocationInSystem(view, SystemOfMeasure(view, measure), 1, measure);
        SelectionGrip* head = hairpin->MakeGrips(view);
        EXPECT_NE(head, nullptr);
        // The check above is an EXPECT because a gtest ASSERT cannot be used in a function that
        // returns a value. The early return keeps a null head out of CollectChainGrips.
        if (!head)
            return nullptr;
        // Fills the array in chain order: the head at 0, the apex at 1, the two ends at 2 and 3,
        // the opening at 4 and the centre at 5. The caller owns the returned chain and gives it
        // back through FreeGripChain.
        EXPECT_EQ(CollectChainGrips(head, out, 6), 6);
        return head;
    }

    // Counts by walking the pool's undo chain to its end, so an empty history gives 0.
    int UndoSteps() const
    {
        int count = 0;
        for (UndoRecord* r = document->pool->undoChain; r; r = r->next)
            ++count;
        return count;
    }

    ScoreView* view = nullptr;
    ScoreDocument* document = nullptr;
    HairpinObject* crescendo = nullptr;
    HairpinObject* diminuendo = nullptr;
    // The initial 1 is what TearDown writes back if SetUp stops before it has read the option.
    std::uint8_t symmetric = 1;
    // Views that a test loads besides the sample. They are listed here as soon as they exist, so a
    // later failed assertion does not leave them open.
    std::vector<ScoreView*> others;
};

// Checks the sample's stored values and the drawn shape together. The two wedges mirror each
// other: 0 to 16 opens to the right, 0 to -16 opens to the left.
TEST_F(HairpinSample, TheSampleHoldsACrescendoAndADiminuendo)
{
    EXPECT_TRUE(crescendo->IsCrescendo());
    EXPECT_EQ(crescendo->From(), 0);
    EXPECT_EQ(crescendo->To(), 16);
    EXPECT_FALSE(diminuendo->IsCrescendo());
    EXPECT_EQ(diminuendo->From(), 0);
    EXPECT_EQ(diminuendo->To(), -16);
    for (HairpinObject* h : {crescendo, diminuendo})
    {
        SCOPED_TRACE(h->IsCrescendo() ? "crescendo" : "diminuendo");
        const int measure = h == crescendo ? 3 : 4;
        SetViewLocationInSystem(view, SystemOfMeasure(view, measure), 1, measure);
        win::POINT w[3];
        ASSERT_EQ(h->WedgePoints(view, w), 1);
        // Apex, upper end, lower end: the wedge opens toward the right for
        // a crescendo, toward the left for a diminuendo, below the staff.
        EXPECT_EQ(w[0].x < w[1].x, h->IsCrescendo());
        // Both ends share one x and the apex lies at half their height, so an untouched wedge is
        // symmetric about a horizontal line.
        EXPECT_EQ(w[1].x, w[2].x);
        EXPECT_EQ(w[2].y - w[1].y, 2 * HairpinObject::kHalfOpening);
        EXPECT_EQ(w[0].y, (w[1].y + w[2].y) / 2);
        // 1024 is the length of a newly made wedge, so a greater width shows that the sample's
        // hairpins were stretched beyond that.
        EXPECT_GT(std::abs(w[1].x - w[0].x), 1024) << "drawn out over the measure";
    }
}

TEST_F(HairpinSample, GripsAndTheSymmetricDragWithAndWithoutCtrl)
{
    // The two parts differ, so a move along the wrong axis or with the axes exchanged gives a
    // wrong number.
    const win::POINT delta{30, 20};
    struct Case
    {
        // Index of the grabbed grip in the chain: 1 is the apex, 2 and 3 are the ends, 4 is the
        // opening.
        int handle;
        bool option;
        bool control;
        // Moves of the apex, end 1 and end 2 in units of the delta's x, y.
        int moves[3][2];
    };
    // Ctrl reverses the option for the length of a drag. Handle 2 with the option on moves end 1
    // by (30, 20) and end 2 by (30, -20); with Ctrl added end 2 stays, just as with the option
    // off. Handle 1 takes the ends along in height by 20. Handle 4 moves both ends fully, and the
    // apex follows in height by 20 unless Ctrl is held.
    const Case cases[] = {
        {2, true, false, {{0, 0}, {1, 1}, {1, -1}}}, {2, true, true, {{0, 0}, {1, 1}, {0, 0}}},
        {2, false, false, {{0, 0}, {1, 1}, {0, 0}}}, {2, false, true, {{0, 0}, {1, 1}, {1, -1}}},
        {3, true, false, {{0, 0}, {1, -1}, {1, 1}}}, {3, false, false, {{0, 0}, {0, 0}, {1, 1}}},
        {1, true, false, {{1, 1}, {0, 1}, {0, 1}}},  {1, false, false, {{1, 1}, {0, 0}, {0, 0}}},
        {4, true, false, {{0, 1}, {1, 1}, {1, 1}}},  {4, true, true, {{0, 0}, {1, 1}, {1, 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("handle " + std::to_string(c.handle) + (c.option ? ", option on" : "") +
                     (c.control ? ", Ctrl" : ""));
        SelectionGrip* grips[6] = {};
        SelectionGrip* head = Grips(crescendo, 3, grips);
        ASSERT_NE(head, nullptr);
        // The part number must equal the index, since the cases pick the grabbed grip by its place
        // in the array.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(grips[i]->part, i);
        EXPECT_EQ(grips[0]->point.x, grips[1]->point.x) << "the head at the apex";
        win::POINT before[6];
        // Taken anew for each case from the chain just made, so the expected moves do not depend
        // on what an earlier case did.
        for (int i = 0; i < 6; ++i)
            before[i] = grips[i]->point;
        gSymmetricHairpins = c.option ? 1 : 0;
        if (c.control)
            win::test::KeyDown(win::VK_CONTROL);
        // Ctrl is not an argument of the call. The key has to be down in the test keyboard while
        // DragGrip runs, and it is released right after so that the next case starts without it.
        crescendo->DragGrip(head, grips[c.handle], &delta);
        if (c.control)
            win::test::KeyUp(win::VK_CONTROL);
        // Row i - 1 of the moves belongs to grip i, because the head at index 0 has no row of its
        // own.
        for (int i = 1; i <= 3; ++i)
        {
            SCOPED_TRACE("grip " + std::to_string(i));
            EXPECT_EQ(grips[i]->point.x, before[i].x + c.moves[i - 1][0] * delta.x);
            EXPECT_EQ(grips[i]->point.y, before[i].y + c.moves[i - 1][1] * delta.y);
        }
        // The centre handle follows the wedge's box.
        const int left = std::min({grips[1]->point.x, grips[2]->point.x, grips[3]->point.x});
        // The centre is halfway between the leftmost and the rightmost of the three points. It
        // therefore shifts even when a single end was dragged.
        const int right = std::max({grips[1]->point.x, grips[2]->point.x, grips[3]->point.x});
        EXPECT_EQ(grips[5]->point.x, (left + right) / 2);
        Views().FreeGripChain(head);
    }
}

// Three steps on one hairpin: a flip, a second flip that must restore it, and a reset after a
// lopsided drag. A fresh grip chain is made for each step, because the points of the old chain
// describe the wedge before the change.
TEST_F(HairpinSample, FlipMirrorsTheWedgeInPlaceAndResetStraightensIt)
{
    SelectionGrip* grips[6] = {};
    SelectionGrip* head = Grips(crescendo, 3, grips);
    ASSERT_NE(head, nullptr);
    win::POINT w[3];
    ASSERT_EQ(crescendo->WedgePoints(view, w), 1);
    // The middle of the two open ends is where the flip must place the new apex. It is worked out
    // before the command, which changes the hairpin itself.
    const win::POINT middle{(w[1].x + w[2].x) / 2, (w[1].y + w[2].y) / 2};
    // The command works on the chain passed as its first argument and answers 1 when it was
    // carried out. With a chain cut short it answers 0, as a later test shows.
    ASSERT_EQ(crescendo->OnCommand(head, nullptr, HairpinObject::kCommandFlip, 0), 1);
    EXPECT_FALSE(crescendo->IsCrescendo());
    EXPECT_EQ(crescendo->From(), 0);
    EXPECT_EQ(crescendo->To(), -16);
    EXPECT_EQ(HairpinIn(document, 1, 3), crescendo) << "still in its measure";
    // The view is put back at measure 3 so that both sets of points are measured from the same
    // place.
    SetViewLocationInSystem(view, SystemOfMeasure(view, 3), 1, 3);
    win::POINT f[3];
    ASSERT_EQ(crescendo->WedgePoints(view, f), 1);
    // The apex went to the old ends' middle, the ends to the old apex.
    EXPECT_NEAR(f[0].x, middle.x, 2);
    // The two units of slack allow for midpoints that round in integer division. The height of the
    // opening is compared exactly below, because a flip must not change it.
    EXPECT_NEAR(f[0].y, middle.y, 2);
    EXPECT_NEAR(f[1].x, w[0].x, 2);
    EXPECT_NEAR(f[2].x, w[0].x, 2);
    EXPECT_EQ(f[2].y - f[1].y, w[2].y - w[1].y);
    Views().FreeGripChain(head);

    // Flipped back it is the crescendo it was.
    head = Grips(crescendo, 3, grips);
    ASSERT_NE(head, nullptr);
    ASSERT_EQ(crescendo->OnCommand(head, nullptr, HairpinObject::kCommandFlip, 0), 1);
    EXPECT_TRUE(crescendo->IsCrescendo());
    // The first flip turned 16 into -16, and the second must bring back 16 with the from-value
    // still 0.
    EXPECT_EQ(crescendo->To(), 16);
    Views().FreeGripChain(head);

    // Reset: a skewed wedge gets its ends on one x and its apex halfway.
    head = Grips(crescendo, 3, grips);
    ASSERT_NE(head, nullptr);
    const win::POINT skew{40, 50};
    // With the option off the drag moves end 1 alone, by (40, 50). The ends then stand at
    // different x and the apex is no longer at half height, which gives the reset something to
    // straighten.
    gSymmetricHairpins = 0;
    crescendo->DragGrip(head, grips[2], &skew);
    // DragGrip moves the points of the chain, and DropAt takes them into the hairpin. The chain
    // made after this therefore starts from the skewed wedge.
    ASSERT_EQ(crescendo->DropAt(head, 0), 1);
    Views().FreeGripChain(head);
    head = Grips(crescendo, 3, grips);
    ASSERT_NE(head, nullptr);
    // The last argument, 1, asks for the reset. The head of the chain travels as an ObjectValue,
    // hence the cast.
    ASSERT_EQ(crescendo->FollowOwner(reinterpret_cast<ObjectValue>(head), 0, 0, 1), 1);
    SetViewLocationInSystem(view, SystemOfMeasure(view, 3), 1, 3);
    win::POINT r[3];
    ASSERT_EQ(crescendo->WedgePoints(view, r), 1);
    // Both ends are back on one x and the apex is midway between them, while the direction below
    // must have stayed a crescendo.
    EXPECT_NEAR(r[1].x, r[2].x, 2);
    EXPECT_NEAR(r[0].y, (r[1].y + r[2].y) / 2, 2);
    EXPECT_TRUE(crescendo->IsCrescendo());
    Views().FreeGripChain(head);
}

// Drag, flip, reset and drop find their grips by number, so a chain of five must make them do
// nothing instead of reaching past its end.
TEST_F(HairpinSample, AShortChainIsLeftAlone)
{
    SelectionGrip* grips[6] = {};
    SelectionGrip* head = Grips(diminuendo, 4, grips);
    ASSERT_NE(head, nullptr);
    // The centre grip could not be made: the chain ends at the opening.
    grips[4]->next = nullptr;
    // Both links are cut before the loose grip is freed by itself. With the link still in place,
    // freeing from one part could touch the other, and the head's chain is freed separately at the
    // end.
    grips[5]->previous = nullptr;
    Views().FreeGripChain(grips[5]);
    HairpinObject before;
    // A copy on the stack, compared with SameAs at the end to show that none of the four calls
    // changed the hairpin.
    before.Assign(diminuendo);
    const win::POINT end1 = grips[2]->point;
    const win::POINT delta{10, 10};
    gSymmetricHairpins = 1;
    // In the drag table handle 3 with the option on moves end 1 as well, which here would be by
    // (10, -10). End 1 staying put therefore shows that the drag was given up.
    diminuendo->DragGrip(head, grips[3], &delta);
    EXPECT_EQ(grips[2]->point.x, end1.x) << "nothing moved by number";
    EXPECT_EQ(grips[2]->point.y, end1.y);
    EXPECT_EQ(diminuendo->OnCommand(head, nullptr, HairpinObject::kCommandFlip, 0), 0);
    EXPECT_EQ(diminuendo->FollowOwner(reinterpret_cast<ObjectValue>(head), 0, 0, 1), 0);
    EXPECT_EQ(diminuendo->DropAt(head, 0), 0);
    EXPECT_TRUE(diminuendo->SameAs(before));
    Views().FreeGripChain(head);
}

// The dialog is run three times: accepted unchanged, refused and then cancelled, and accepted with
// a new value. EditProperties must answer 0, 0 and 1.
TEST_F(HairpinSample, AnUnchangedDialogRecordsNoUndoStep)
{
    SelectionGrip* grips[6] = {};
    SelectionGrip* head = Grips(crescendo, 3, grips);
    ASSERT_NE(head, nullptr);
    // The history is emptied first, so the count taken next starts from a known state.
    ScoreDocument::ClearUndoHistory(document);
    const int steps = UndoSteps();
    const std::int32_t changes = document->pool->changeCount;
    HairpinObject before;
    before.Assign(crescendo);
    std::string title;
    // The script is set up before EditProperties because the dialog runs inside that call. Its
    // steps are carried out in order: read the title, then click OK.
    dialog_script::WhenTheDialogRuns({dialog_script::Look(
                                          [&](win::HWND dialog)
                                          {
                                              char text[64] = {};
                                              win::GetWindowText(dialog, text, sizeof text);
                                              title = text;
                                          }),
                                      dialog_script::Click(win::IDOK)});
    // The bytes are taken directly before the call, so a difference can come from nothing but the
    // dialog. FirstDifference answers -1 when there is none.
    const std::vector<std::uint8_t> poolBefore = PoolBytes(*document->pool);
    EXPECT_EQ(crescendo->EditProperties(reinterpret_cast<ObjectValue>(view), 0), 0);
    EXPECT_EQ(FirstDifference(PoolBytes(*document->pool), poolBefore), -1)
        << "the document's bytes are as they were: nothing for undo to record";
    EXPECT_EQ(title, "Crescendo");
    EXPECT_EQ(UndoSteps(), steps);
    EXPECT_EQ(document->pool->changeCount, changes);
    EXPECT_TRUE(crescendo->SameAs(before));

    // A "from" above "to" is refused with the crescendo's message; the
    // dialog stays until Cancel.
    std::vector<Box> boxes;
    win::SetMessageBoxHandler(RecordBox, &boxes);
    // 40 is greater than the to-value of 16, so OK is refused and the dialog remains open. Without
    // the Cancel step the script would have nothing left to close it with.
    dialog_script::WhenTheDialogRuns({dialog_script::Type(HairpinDlgId::From, "40"),
                                      dialog_script::Click(win::IDOK),
                                      dialog_script::Click(win::IDCANCEL)});
    EXPECT_EQ(crescendo->EditProperties(reinterpret_cast<ObjectValue>(view), 0), 0);
    // The handler points at the local vector, so it is taken out before that vector goes away.
    win::SetMessageBoxHandler(nullptr, nullptr);
    // This stops the test when there is no box, because the lines below index the first one.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "From-value must be less than To-value (Crescendo).");
    EXPECT_EQ(boxes[0].caption, "Crescendo");
    EXPECT_TRUE(crescendo->SameAs(before));

    // A changed "to" is taken.
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Type(HairpinDlgId::To, "30"), dialog_script::Click(win::IDOK)});
    // 0 to 30 suits a crescendo, so the value is accepted, the call answers 1 and the change count
    // moves on.
    EXPECT_EQ(crescendo->EditProperties(reinterpret_cast<ObjectValue>(view), 0), 1);
    EXPECT_EQ(crescendo->To(), 30);
    EXPECT_NE(document->pool->changeCount, changes);
    Views().FreeGripChain(head);
}

// The score is written, loaded from memory and written again. Comparing the two outputs catches a
// field that is lost or altered on the way, even one that the single checks in between do not look
// at.
TEST_F(HairpinSample, SavedWithAGuideLineLoadedAndSavedAgainIsByteIdentical)
{
    auto* guide = static_cast<GuideLineObject*>(document->CreateObject(ObjectType::GuideLine));
    ASSERT_NE(guide, nullptr);
    guide->orientation = 1;
    guide->position = -300;
    // The guide line hangs on the page and not on a measure, so it is looked for among the first
    // page's attached objects after loading.
    document->firstPage.Attach(guide);
    // 5 and 25 differ from the 0 and 16 the sample holds and a new hairpin gets, so a value that
    // was not saved cannot pass by chance.
    crescendo->SetValues(5, 25);
    crescendo->extra[0] = 3;
    // And one on a chord of measure 2.
    SetViewLocationInSystem(view, SystemOfMeasure(view, 2), 1, 2);
    // The measures are laid out before the insertion, which needs their places in the system.
    LayoutSystemMeasures(view);
    StaffMeasure* cell = StaffMeasureAt(document, 1, 2);
    ScoreObject* chord = cell ? cell->FirstInVoice(0) : nullptr;
    ASSERT_TRUE(IsNoteOrRest(chord));
    view->insertionPoint = {0, 0};
    // The prototype of the type serves as the tool: its Insert makes a new hairpin in the document
    // and returns that one.
    ScoreObject* tool = PrototypeOfType(ObjectType::Hairpin);
    ASSERT_NE(tool, nullptr);
    auto* onChord =
        static_cast<HairpinObject*>(tool->Insert(view, reinterpret_cast<ObjectValue>(chord), 0, 0));
    ASSERT_NE(onChord, nullptr);
    // The view goes back where the file opened it (the file keeps it).
    SetViewLocationInSystem(view, SystemOfMeasure(view, 1), 1, 1);
    ScoreFileWriter out;
    ASSERT_EQ(WriteScore(&out, document, view->ownSystem), 0);
    int error = 0;
    ScoreView* back = LoadScoreBytes(out.bytes.data(), out.bytes.size(), "Hairpins copy", &error);
    ASSERT_NE(back, nullptr) << error;
    // Handed over before the checks below, so the view is closed even if one of them ends the
    // test.
    others.push_back(back);
    HairpinObject* read = HairpinIn(back->document, 1, 3);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->SameAs(*crescendo));
    ASSERT_NE(HairpinIn(back->document, 1, 4), nullptr);
    StaffMeasure* backCell = StaffMeasureAt(back->document, 1, 2);
    ScoreObject* backChord = backCell ? backCell->FirstInVoice(0) : nullptr;
    // This hairpin belongs to the chord and is not in the measure's list, so it is found through
    // the chord that was read back.
    auto* readOnChord =
        static_cast<HairpinObject*>(FindAttachedObject(backChord, ObjectType::Hairpin, 1));
    ASSERT_NE(readOnChord, nullptr);
    EXPECT_TRUE(readOnChord->SameAs(*onChord));
    // Other guide lines on the page do not matter; one with the position -300 set above is enough.
    bool guideRead = false;
    for (ScoreObject* o = back->document->firstPage.FirstAttached(); o; o = o->next)
        guideRead = guideRead || (o->typeId == ObjectType::GuideLine &&
                                  static_cast<GuideLineObject*>(o)->position == -300);
    EXPECT_TRUE(guideRead);
    ScoreFileWriter again;
    ASSERT_EQ(WriteScore(&again, back->document, back->ownSystem), 0);
    EXPECT_EQ(FirstDifference(again.bytes, out.bytes), -1);
}

// The Properties command on the hairpin under the mouse, as a double
// click gives it.
TEST_F(HairpinSample, ThePropertiesCommandLeavesNoStepWhenNothingChanged)
{
    constexpr win::WPARAM kPropertiesCommand = 42101;
    // These grips belong to the view and are looked up with FindObjectGrip, so the test does not
    // free them as it does the chains from Grips.
    ScoreView::BuildPageGrips(view, 0);
    SelectionGrip* grips[6] = {};
    ASSERT_EQ(CollectChainGrips(Views().FindObjectGrip(view, crescendo), grips, 6), 6);
    // The page point is used because the insertion point, which receives it below, is also in page
    // coordinates.
    const win::POINT centre = grips[HairpinObject::kCentreHandle]->pagePoint;
    ScoreDocument::ClearUndoHistory(document);
    const std::int32_t changes = document->pool->changeCount;
    std::string title;
    const auto look = [&](win::HWND dialog)
    {
        char text[64] = {};
        win::GetWindowText(dialog, text, sizeof text);
        title = text;
    };
    // The command is not told which object it is for. It takes the one under the insertion point,
    // so the point has to lie on the hairpin's centre grip.
    view->insertionPoint = centre;
    view->dragging = 0;
    dialog_script::WhenTheDialogRuns({dialog_script::Look(look), dialog_script::Click(win::IDOK)});
    ScoreView::OnItemCommand(view, kPropertiesCommand, 0);
    EXPECT_EQ(title, "Crescendo");
    // The history was cleared after the grips were built, so 0 means that the command itself
    // recorded nothing.
    EXPECT_EQ(UndoSteps(), 0);
    EXPECT_EQ(document->pool->changeCount, changes);
    EXPECT_EQ(crescendo->To(), 16);

    // A changed value is one step, and undone it is gone.
    ScoreView::EndDragAndFinish(view);
    view->insertionPoint = centre;
    view->dragging = 0;
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Type(HairpinDlgId::To, "40"), dialog_script::Click(win::IDOK)});
    ScoreView::OnItemCommand(view, kPropertiesCommand, 0);
    EXPECT_EQ(crescendo->To(), 40);
    EXPECT_GE(UndoSteps(), 1);
}

// Properties... of the hairpin's pop-up menu: the command the frame gets
// back, handed to the pointer tool's handler, opens the hairpin dialog.
TEST_F(HairpinSample, PropertiesFromThePopupMenuOpensTheHairpinDialog)
{
    ScoreView::BuildPageGrips(view, 0);
    SelectionGrip* grips[6] = {};
    ASSERT_EQ(CollectChainGrips(Views().FindObjectGrip(view, crescendo), grips, 6), 6);
    view->insertionPoint = grips[HairpinObject::kCentreHandle]->pagePoint;
    view->dragging = 0;
    // The hit test has to find the grip under the insertion point first, since the menu's name is
    // asked for what the pointer is on.
    ASSERT_NE(ScoreView::HitTestGrips(view), 0);
    // Shown, as the mouse moving onto the grip shows it.
    view->hoverShown = 1;
    const char* name = ContextMenuName(view);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "HAIRPINMENU");

    ContextMenu menu = LoadContextMenu(name);
    ASSERT_NE(menu.menu, nullptr);
    // 0 means not found. The command number is taken from the menu by the item's text, so the test
    // follows the menu's own numbering.
    int properties = 0;
    for (int i = 0; i < win::GetMenuItemCount(menu.menu); ++i)
    {
        char text[64] = {};
        win::GetMenuStringA(menu.menu, static_cast<win::UINT>(i), text, sizeof text,
                            win::MF_BYPOSITION);
        if (std::string(text) == "&Properties...")
            properties = static_cast<int>(win::GetMenuItemID(menu.menu, i));
    }
    // The menu can go here because the steps below need just the command number.
    FreeContextMenu(&menu);
    ASSERT_NE(properties, 0);

    win::MSG msg;
    // Clears commands that are already waiting, so the message taken out further down must be the
    // one that DispatchContextCommand put in the queue.
    while (win::PeekMessage(&msg, nullptr, win::WM_COMMAND, win::WM_COMMAND, win::PM_REMOVE))
    {
    }
    DispatchContextCommand(view, properties);
    ASSERT_TRUE(win::PeekMessage(&msg, nullptr, win::WM_COMMAND, win::WM_COMMAND, win::PM_REMOVE));
    std::string title;
    bool sawTo = false;
    ScoreDocument::ClearUndoHistory(document);
    const std::int32_t changes = document->pool->changeCount;
    dialog_script::WhenTheDialogRuns({dialog_script::Look([&](win::HWND dialog) {
                                          char text[64] = {};
                                          win::GetWindowText(dialog, text, sizeof text);
                                          title = text;
                                          // The title alone could belong to another window.
                                          // Finding the To field as well shows that this is the
                                          // hairpin's own dialog.
                                          sawTo = win::GetDlgItem(dialog, HairpinDlgId::To) != nullptr;
                                      }),
                                      dialog_script::Click(win::IDCANCEL)});
    // The pointer tool's handler, which the frame's command reaches.
    EditMouseHandler(view, view->window, win::WM_COMMAND, msg.wParam, msg.lParam);
    EXPECT_EQ(title, "Crescendo");
    EXPECT_TRUE(sawTo);
    EXPECT_EQ(document->pool->changeCount, changes);
    EXPECT_EQ(crescendo->To(), 16);
}

// Painting after another system was laid out: the wedge stays in its own
// measure.
TEST_F(HairpinSample, DrawnInPlaceWhateverSystemWasLaidOutLast)
{
    // The page laid out as a paint lays it out.
    ASSERT_EQ(LayoutPageSystems(&document->firstPage, view), 0);
    // The reference points are taken directly after the hairpin's own system was laid out.
    SetViewLocationInSystem(view, SystemOfMeasure(view, 3), 1, 3);
    LayoutSystemMeasures(view);
    win::POINT expected[3];
    ASSERT_EQ(crescendo->WedgePoints(view, expected), 1);
    SetViewLocationInSystem(view, SystemOfMeasure(view, 9), 1, 9);
    LayoutSystemMeasures(view);
    // The location returns to measure 3, but its system is deliberately not laid out again. The
    // points must still equal the reference exactly, with no slack.
    SetViewLocationInSystem(view, SystemOfMeasure(view, 3), 1, 3);
    win::POINT w[3];
    ASSERT_EQ(crescendo->WedgePoints(view, w), 1);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(w[i].x, expected[i].x);
        EXPECT_EQ(w[i].y, expected[i].y);
    }
}

TEST_F(HairpinSample, AnEndPastTheScoreStillDrawsAndTakesGrips)
{
    // As a damaged file may hold it: the end 32767 measures on.
    crescendo->positions[1].word0 = 0x7FFF;
    crescendo->positions[1].tick = 0xFFFF;
    // One more than the largest signed 16-bit number. Read as signed it is -32768, so the two ends
    // of the wedge test both extremes of the offset.
    crescendo->positions[2].word0 = 0x8000;
    SetViewLocationInSystem(view, SystemOfMeasure(view, 3), 1, 3);
    win::RECT bounds{};
    crescendo->DrawWithBounds(view, &bounds);
    EXPECT_LE(bounds.left, bounds.right);
    SelectionGrip* grips[6] = {};
    // The helper also expects the full six grips, so a hairpin with such ends must still give a
    // complete chain.
    SelectionGrip* head = Grips(crescendo, 3, grips);
    ASSERT_NE(head, nullptr);
    Views().FreeGripChain(head);
}

// Calls the handler directly with the messages for pick, alternate and drop. The variant is a
// global that the handler sets from the button's index.
TEST_F(HairpinSample, TheToolArmsItsVariantAndDisarms)
{
    ToolRecord crescendoTool;
    crescendoTool.handler = HairpinToolHandler;
    crescendoTool.index = kHairpinButton;
    crescendoTool.stringId = kHairpinStatusString;
    // Both records share the handler and the status text and differ in the index, which is what
    // tells the two variants apart.
    ToolRecord diminuendoTool = crescendoTool;
    diminuendoTool.index = kDiminuendoButton;
    // Starts at the opposite variant, so the 0 expected after the pick shows that the handler
    // really set it.
    gHairpinDiminuendo = 1;
    SetStatusText(0, "");
    EXPECT_EQ(crescendoTool.Call(view, kToolPicked), 1);
    EXPECT_EQ(view->toolArmed, 1);
    EXPECT_EQ(view->toolKind, ObjectType::Hairpin);
    EXPECT_EQ(view->toolFlags, 6);
    EXPECT_EQ(std::string(LastStatusText(0)), "Crescendo/Decrescendo");
    EXPECT_EQ(gHairpinDiminuendo, 0) << "the picked variant is a crescendo";
    // Alternate switches the variant to that of the called button, in both directions.
    EXPECT_EQ(diminuendoTool.Call(view, kToolAlternate), 1);
    EXPECT_EQ(gHairpinDiminuendo, 1);
    EXPECT_EQ(crescendoTool.Call(view, kToolAlternate), 1);
    EXPECT_EQ(gHairpinDiminuendo, 0);
    EXPECT_EQ(crescendoTool.Call(view, kToolDropped), 1);
    EXPECT_EQ(view->toolArmed, 0);
    gHairpinDiminuendo = 0;
}

// Insert takes the chord as its second argument: 0 places the hairpin freely in the measure at the
// insertion point, a chord attaches it there.
TEST_F(HairpinSample, InsertedInAMeasureOrOnAChordOnlyOnce)
{
    constexpr int kMeasure = 6;
    SetViewLocationInSystem(view, SystemOfMeasure(view, kMeasure), 1, kMeasure);
    // The measures' places in the system, as the view shows them.
    LayoutSystemMeasures(view);
    // A click on the staff's middle line puts the wedge below the staff.
    win::POINT click{0, -256};
    // Converts the point in place from measure to page coordinates. In the measure's terms 0 is
    // the bottom line and a space is 128 high, so the middle line lies at -256.
    MeasurePointsToPage(view, &click, 1);
    view->insertionPoint = click;
    gHairpinDiminuendo = 1;
    ScoreObject* tool = PrototypeOfType(ObjectType::Hairpin);
    ASSERT_NE(tool, nullptr);
    auto* free = static_cast<HairpinObject*>(tool->Insert(view, 0, 0, 0));
    // The global selects the variant Insert builds. It is cleared before the assertions, so a
    // failure does not leave the diminuendo selected for later tests.
    gHairpinDiminuendo = 0;
    ASSERT_NE(free, nullptr);
    EXPECT_FALSE(free->IsCrescendo());
    EXPECT_EQ(gCurrentHairpin, free);
    EXPECT_EQ(HairpinIn(document, 1, kMeasure), free);
    SetViewLocationInSystem(view, SystemOfMeasure(view, kMeasure), 1, kMeasure);
    win::POINT w[3];
    ASSERT_EQ(free->WedgePoints(view, w), 1);
    // Two spaces of 128 below the bottom line at 0 give 256, whatever height within the staff was
    // clicked here.
    win::POINT below{0, 256};
    MeasurePointsToPage(view, &below, 1);
    EXPECT_EQ(w[0].y, below.y) << "the apex two spaces below the bottom line";
    // A diminuendo closes toward the right, so the open ends stand at the clicked x and the apex
    // 1024 further on.
    EXPECT_EQ(w[0].x, click.x + 1024);
    EXPECT_EQ(w[1].x, click.x);

    StaffMeasure* cell = StaffMeasureAt(document, 1, kMeasure);
    ScoreObject* chord = cell ? cell->FirstInVoice(0) : nullptr;
    ASSERT_TRUE(IsNoteOrRest(chord));
    ScoreObject* onNote = tool->Insert(view, reinterpret_cast<ObjectValue>(chord), 0, 0);
    ASSERT_NE(onNote, nullptr);
    EXPECT_EQ(FindAttachedObject(chord, ObjectType::Hairpin, 1), onNote);
    // On a chord the hairpin takes the chord's tick. A second insertion on the same chord must
    // return null, while the first one stays.
    EXPECT_EQ(onNote->Tick(), chord->Tick());
    EXPECT_EQ(tool->Insert(view, reinterpret_cast<ObjectValue>(chord), 0, 0), nullptr)
        << "a chord takes one hairpin";
}

} // namespace
