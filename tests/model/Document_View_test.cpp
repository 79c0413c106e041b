/*
 * Builds documents through the fixture, puts views on them and checks three things: where a new
 * view and its copy stand, what goes back to the document's pool when a measure, note or staff
 * releases its parts, and how note and rest fields pack into flag bytes. Objects are made on the
 * document's pool and chained into voice lists, so the pool's Owns tells afterwards whether a
 * release reached them. A view is ended with DestroyView and then given back with FreeScoreView,
 * in that order.
 */
#include "DocumentFixture.h"

#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreSystem.h"
#include "notes/NoteObject.h"
#include "notes/RestObject.h"
#include "view/ScoreView.h"

#include <string>

namespace
{

// Adds no state to the base, so a test that makes a view must also destroy and free it itself.
class DocumentView : public DocumentFixture
{
};

TEST_F(DocumentView, NewViewStandsAtTheStartOfTheScore)
{
    ScoreDocument* document = Make(SettingsWithStaves(3));
    ASSERT_NE(document, nullptr);
    ScoreView* view = ConstructView(AllocScoreView(), document);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->self, view);
    EXPECT_EQ(view->window, nullptr);
    EXPECT_EQ(document->mainView, view);
    const ViewLocation& at = view->location;
    EXPECT_EQ(at.page, &document->firstPage);
    EXPECT_EQ(at.system, document->firstPage.firstSystem);
    // The start is staff 1, measure 1. Entry 0 of a staff's measures is the template measure, so a
    // view standing there would be on no real measure.
    EXPECT_EQ(at.staff, document->staves[1]);
    EXPECT_EQ(at.staffMeasure, document->staves[1]->MeasureAt(1));
    EXPECT_EQ(at.column, at.staffMeasure->column);
    EXPECT_EQ(view->layoutPage, &document->firstPage);
    EXPECT_EQ(view->scrollOrigin.x, ScoreView::kScrollOriginLimit);
    EXPECT_EQ(view->rulerMarks[1], ScoreView::kNoRulerMark);
    EXPECT_EQ(view->extractionChoice, ScoreView::kCopyFromMasterScore);
    EXPECT_EQ(view->ownership, OwnerKindOf::StaffMeasure);
    EXPECT_EQ(view->lyricConnectors, 1);
    EXPECT_STREQ(view->pool.name, "CSO TEMP");
    // ASSERT rather than EXPECT, because the next line reads through this pointer.
    ASSERT_NE(view->ownSystem.staffOffsets, nullptr) << "the scroll-view system is built";
    EXPECT_EQ(view->ownSystem.staffOffsets[0], ScoreSystem::kMasterStaffOffset);

    // Puts the view into scroll view by hand, with its location pointing at the page and system
    // records inside the view itself. This is the state in which copying the members as they are
    // would be wrong.
    view->scrollView = 1;
    view->zoom = 9;
    view->location.page = &view->scrollPage;
    view->location.system = &view->ownSystem;
    ScoreView* copy = ConstructViewCopy(AllocScoreView(), view);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->zoom, 9);
    EXPECT_EQ(copy->scrollView, 1);
    // The staff measure belongs to the document, so both views share the pointer. The page and
    // system are records inside each view, so the copy has to point at its own; otherwise it would
    // still refer to the first view's memory after that is freed.
    EXPECT_EQ(copy->location.staffMeasure, view->location.staffMeasure);
    EXPECT_EQ(copy->location.page, &copy->scrollPage) << "its own scroll-view records";
    EXPECT_EQ(copy->location.system, &copy->ownSystem);
    // Making a copy does not take over the document's main view.
    EXPECT_EQ(document->mainView, view);

    DestroyView(copy);
    FreeScoreView(copy);
    DestroyView(view);
    // Checked between destroying and freeing: it is DestroyView that takes the view out of the
    // document, not the return of its memory.
    EXPECT_EQ(document->mainView, nullptr);
    FreeScoreView(view);
}

TEST_F(DocumentView, WholeDocumentIsBuiltAndReleasedWithItsPool)
{
    ScoreDocument* document = Make(SettingsWithStaves(4));
    ASSERT_NE(document, nullptr);
    ScoreView* view = ConstructView(AllocScoreView(), document);
    ASSERT_NE(view, nullptr);
    // Both loops start at 1 and include their upper bound, so staff 0 and the template measure at
    // index 0 get no notes.
    for (int s = 1; s <= 4; ++s)
        for (int m = 1; m <= document->measureCount; ++m)
        {
            StaffMeasure* measure = StaffMeasureAt(document, s, m);
            ASSERT_NE(measure, nullptr);
            for (int v = 0; v < StaffMeasure::kVoices; ++v)
            {
                ObjectList* list = measure->VoiceList(v);
                ASSERT_NE(list, nullptr);
                // The note is constructed directly on pool memory, while the rest comes from
                // CreateObject, so both ways of making an object are used. The last arguments vary
                // with the voice: even voices pass true, and voice 2 passes -2.
                auto* note = NoteObject::ConstructAt(document->pool->Alloc(sizeof(NoteObject)), 0,
                                                     v % 2 == 0, 10, static_cast<std::int8_t>(-v));
                auto* rest = static_cast<RestObject*>(document->CreateObject(ObjectType::Rest));
                ASSERT_TRUE(note && rest);
                rest->tick = 1024;
                // The list object is itself the head of the chain. The two inserts give list,
                // note, rest, which makes the note the first object in its voice.
                InsertChainAfter(list, note);
                InsertChainAfter(note, rest);
            }
            EXPECT_EQ(measure->VoicesEmpty(), 0);
        }
    // An unnamed staff shows its program's General MIDI name.
    EXPECT_EQ(document->staves[2]->DisplayName(), std::string("(Acoustic Grand Piano)"));

    // Deleting one staff measure's lists returns them to the pool.
    StaffMeasure* measure = StaffMeasureAt(document, 1, 1);
    // Releasing the parts empties the measure but leaves it in place, so it can still be asked
    // about its voices afterwards.
    measure->ReleaseParts(view, 0);
    EXPECT_EQ(measure->VoicesEmpty(), 1);
    for (ObjectList* voice : measure->voices)
        EXPECT_EQ(voice, nullptr);

    // A note takes its attached objects with it.
    auto* note = static_cast<TimedObject*>(StaffMeasureAt(document, 2, 1)->FirstInVoice(0));
    ASSERT_NE(note, nullptr);
    note->attached = NewObjectList(document, note);
    ScoreObject* mark = document->CreateObject(ObjectType::Accent);
    ASSERT_TRUE(note->attached && mark);
    // The address is kept because ReleaseParts sets note->attached to null, and the pool is asked
    // about the old list afterwards.
    ObjectList* list = note->attached;
    InsertChainAfter(list, mark);
    note->ReleaseParts(view, 0);
    EXPECT_EQ(note->attached, nullptr);
    EXPECT_FALSE(document->pool->Owns(list));
    EXPECT_FALSE(document->pool->Owns(mark));

    // A staff gives back its staff measures above the template measure.
    Staff* staff = document->staves[3];
    // These three addresses are read before the release, since the staff no longer leads to them
    // once its array is gone.
    StaffMeasure* keptTemplate = staff->MeasureAt(0);
    StaffMeasure* first = staff->MeasureAt(1);
    StaffMeasure** array = staff->staffMeasures;
    staff->ReleaseParts(view, 0);
    EXPECT_EQ(staff->staffMeasures, nullptr);
    // With the array released, MeasureAt has to give null instead of indexing into it.
    EXPECT_EQ(staff->MeasureAt(1), nullptr);
    EXPECT_FALSE(document->pool->Owns(array));
    EXPECT_FALSE(document->pool->Owns(first));
    EXPECT_TRUE(document->pool->Owns(keptTemplate)) << "left to the pool";

    DestroyView(view);
    FreeScoreView(view);
}

TEST_F(DocumentView, NoteFieldsPackIntoTheirFlagBytes)
{
    ScoreDocument* document = Make(SettingsWithStaves(1));
    ASSERT_NE(document, nullptr);
    auto* note = static_cast<NoteObject*>(document->CreateObject(ObjectType::Note));
    ASSERT_NE(note, nullptr);
    // 0x21 has bits 0 and 5 set and the others clear on a note just created.
    EXPECT_EQ(note->FlagsF(), 0x21) << "stem owner without a timbre of its own";
    EXPECT_EQ(note->stemLength, -448);
    const std::uint8_t bytes[6] = {0xA7, 0x93, 0x5A, 0xC3, 0xB5, 0x6E};
    note->SetFlagsA(bytes[0]);
    note->SetFlagsB(bytes[1]);
    note->SetFlagsC(bytes[2]);
    note->SetFlagsD(bytes[3]);
    note->SetFlagsE(bytes[4]);
    note->SetFlagsF(bytes[5]);
    EXPECT_EQ(note->dots, 3);
    EXPECT_EQ(note->size, 1);
    EXPECT_EQ(note->beamFromPreviousMeasure, 1);
    EXPECT_TRUE(note->IsGrace());
    EXPECT_EQ(note->tremolo, 1);
    EXPECT_EQ(note->accidentalCode, 6);
    EXPECT_TRUE(note->EndsTie());
    EXPECT_FALSE(note->StartsTie());
    EXPECT_EQ(note->crossToAbove, 1);
    EXPECT_EQ(note->crossStaff, 1);
    EXPECT_EQ(note->IsHidden(), 0);
    // The whole bytes are compared, so a bit that gets lost or shared between two fields shows up
    // even where no single field was checked above.
    const std::uint8_t back[6] = {note->FlagsA(), note->FlagsB(), note->FlagsC(),
                                  note->FlagsD(), note->FlagsE(), note->FlagsF()};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(back[i], bytes[i]) << "flags byte " << i;

    auto* rest = static_cast<RestObject*>(document->CreateObject(ObjectType::Rest));
    ASSERT_NE(rest, nullptr);
    // The rest starts with bits of its own to show which ones Assign keeps. For C, the rest's 0xF0
    // keeps its high half and takes the low half of the note's 0x5A, giving 0xFA. For D, bits 1-4
    // of the rest's 0x1E stay, the note's 0xC3 supplies the others and bit 0 is cleared, giving
    // 0xDE.
    rest->SetFlagsC(0xF0);
    rest->SetFlagsD(0x1E);
    note->tick = 700;
    // The note links to itself only to have a non-null beam link that Assign must not carry over.
    note->nextInBeam = note;
    ASSERT_EQ(rest->Assign(note), 1);
    EXPECT_EQ(rest->tick, 700);
    EXPECT_EQ(rest->FlagsC(), 0xFA) << "keeps its own bits 4-7";
    EXPECT_EQ(rest->FlagsD(), 0xDE) << "keeps bits 1-4, clears the mark";
    EXPECT_EQ(rest->nextInBeam, nullptr) << "beam links are not copied";
    // A document is not a source a rest can be assigned from, and the refusal is reported as 0.
    EXPECT_EQ(rest->Assign(document), 0);
}

} // namespace
