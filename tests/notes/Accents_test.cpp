// Accents and ornaments on chords: the palette glyph tables, where a new
// accent goes, the automatic flip to the voice's side, duplicates, the Add
// Accent commands of a focused note, and the score file.
#include "notes/AccentObject.h"

#include "model/FileIO.h"
#include "model/RecordBytes.h"
#include "model/ScoreFileMeasures.h"
#include "model/Staff.h"
#include "model/StaffMeasureRecords.h"
#include "model/UndoRecord.h"
#include "notes/AccentPlacement.h"
#include "notes/BeamGroupObject.h"
#include "notes/BeamGroups.h"
#include "notes/NoteCommands.h"
#include "notes/NoteServices.h"
#include "render/DocumentFonts.h"
#include "render/SelectionGrip.h"
#include "tests/notes/NotesPaletteGuard.h"
#include "tests/render/ChordFormatFixture.h"
#include "view/PaletteDefinitions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace
{
// The records of the cells, as a save writes them.
int WriteCells(ScoreFileWriter* out, ScoreDocument* document, std::initializer_list<StaffMeasure*> cells)
{
    // The list's array lives until the caller's full expression ends, so the pointer and count
    // passed here hold for this call but must not be kept.
    return WriteStaffMeasureRecords(out, document, cells.begin(), static_cast<int>(cells.size()));
}

// Same value as the quarter code among the value codes of the voice builder; Stemmed gives it to
// its chords.
constexpr int kQuarter = 10;
// Stem lengths are signed and y grows downwards, so a negative length is an up stem. Stemmed
// derives the stemUp flag from this sign.
constexpr int kUp = -448;
constexpr int kDown = 448;
// Button numbers for NotesPaletteGuard::Select. With the accents button the glyph follows
// gATool.selected, with the ornaments button gETool.selected.
constexpr int kAccentsButton = 12;
constexpr int kOrnamentsButton = 11;

// Fixture for accents on real chords. The palette selections are globals that outlive a test, so
// both are saved before a test changes them and put back afterwards. The helpers build stemmed
// chords, add accents and read back positions in the view's coordinates.
class AccentTest : public ChordFormatFixture
{
  protected:
    void SetUp() override
    {
        ChordFormatFixture::SetUp();
        savedAccent_ = gATool.selected;
        savedOrnament_ = gETool.selected;
        // Clears kAutoFlipAccents with the other flags, so a test that wants the option has to
        // switch it on itself.
        document->settings.engravingFlags = 0;
    }
    void TearDown() override
    {
        gATool.selected = savedAccent_;
        gETool.selected = savedOrnament_;
        ChordFormatFixture::TearDown();
    }

    // A chord with its stem up or down (the first note owns the stem).
    std::vector<NoteObject*> Stemmed(int tick, std::initializer_list<int> positions, int stem,
                                     int voice = 0)
    {
        // The front of the returned vector is the note that carries the stem, which is why the
        // tests take front() for a one-note chord. An empty position list would leave no front to
        // write to.
        std::vector<NoteObject*> chord = Chord(tick, kQuarter, positions, voice);
        chord.front()->stemLength = static_cast<std::int16_t>(stem);
        // kUp, -448, gives true and kDown, 448, gives false; a length of 0 would count as down.
        chord.front()->stemUp = stem < 0;
        return chord;
    }

    // Starts again from the first note of the chord, so any of its notes gives the accents of the
    // whole chord, in chord order. Other attached objects are skipped by their type before the
    // cast.
    std::vector<AccentObject*> AccentsOf(TimedObject* note)
    {
        std::vector<AccentObject*> found;
        for (ScoreObject* n = FirstChordNote(note); n; n = NextChordNote(n))
            for (ScoreObject* a = FirstAttachedObject(n); a; a = a->next)
                if (a->typeId == ObjectType::Accent)
                    found.push_back(static_cast<AccentObject*>(a));
        return found;
    }

    win::POINT PointOf(AccentObject* accent)
    {
        win::POINT p{};
        // EXPECT is used because ASSERT needs a function returning void. After a failure the test
        // goes on with whatever the point holds.
        EXPECT_EQ(1, accent->AnchorToPoint(view.get(), &p, &accent->anchor));
        return p;
    }

    // Reference for the side checks: an accent with a larger y than this lies below the head.
    int HeadY(TimedObject* note)
    {
        win::POINT p{};
        note->AnchorPoint(view.get(), &p);
        return p.y;
    }

    int BottomLine() { return document->StaffAt(1)->StepToY(system, 0); }

    // Leaves the selection set in gATool, so a later palette insertion in the same test sees it
    // unless it sets its own. A null result means that no accent was added, as for a duplicate.
    AccentObject* AddAccent(TimedObject* note, int selection)
    {
        gATool.selected = static_cast<std::uint8_t>(selection);
        return AddPaletteAccent(note, view.get());
    }

    std::uint8_t savedAccent_ = 0;
    std::uint8_t savedOrnament_ = 0;
    // As a member it is built before SetUp and destroyed after TearDown, so it spans the Select
    // calls of the whole test.
    NotesPaletteGuard palette_;
};

TEST(AccentGlyphs, PaletteSelectionsGiveTheirGlyphs)
{
    struct Case
    {
        const char* name;
        // The four lookups share one signature, so a single table can drive both directions:
        // selection to glyph and glyph to selection. A miss reads differently in each: 0 for a
        // selection without a glyph, -1 for a glyph without a selection.
        int (*lookup)(int);
        int key;
        int expected;
    };
    const Case cases[] = {
        {"accent 17", AccentPaletteGlyph, 17, 138},
        {"accent 6", AccentPaletteGlyph, 6, 148},
        {"accent 14", AccentPaletteGlyph, 14, 167},
        {"no accent row", AccentPaletteGlyph, 25, 0},
        {"ornament 33", OrnamentPaletteGlyph, 33, 217},
        {"ornament 12", OrnamentPaletteGlyph, 12, 209},
        {"ornament 10", OrnamentPaletteGlyph, 10, 248},
        // Two rows give 209 and two 233: the first one answers.
        {"glyph 209", OrnamentSelectionOfGlyph, 209, 11},
        {"glyph 233", OrnamentSelectionOfGlyph, 233, 27},
        {"glyph 148", AccentSelectionOfGlyph, 148, 6},
        {"glyph 38", AccentSelectionOfGlyph, 38, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, c.lookup(c.key));
    }
}

TEST_F(AccentTest, APaletteAccentTakesTheGlyphOfTheSelectedButton)
{
    struct Case
    {
        int button;
        int accent;
        int ornament;
        int glyph;
    };
    // Selection 25 has no row in the accent table, and the new accent falls back to glyph 38.
    // Button 4 ends at 38 too, although selections 3 and 8 would give 143 and 197 under their own
    // buttons.
    const Case cases[] = {
        {kAccentsButton, 3, 0, 143}, {kAccentsButton, 25, 0, 38}, {kOrnamentsButton, 0, 8, 197},
        {17, 0, 0, 157},             {18, 0, 0, 156},             {4, 3, 8, 38},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.button);
        // The button and both selections must be set before the construction, which is handed
        // nothing but the document and takes its glyph from that global state.
        NotesPaletteGuard::Select(c.button);
        gATool.selected = static_cast<std::uint8_t>(c.accent);
        gETool.selected = static_cast<std::uint8_t>(c.ornament);
        AccentObject* accent = AccentObject::ConstructFromPalette(document);
        ASSERT_NE(nullptr, accent);
        EXPECT_EQ(c.glyph, accent->glyph);
        EXPECT_EQ(ObjectType::Accent, accent->typeId);
        EXPECT_TRUE(accent->message.flags & MidiMessage::kEnabled);
        EXPECT_FALSE(accent->PlacedByHand());
    }
}

TEST_F(AccentTest, NewAccentsGoToTheirSideAndKeepClearOfTheStaff)
{
    // Positions: 0 bottom line, -4 middle line, -16 well above the staff.
    struct Case
    {
        const char* name;
        int selection;
        int position;
        int stem;
        bool below;
        int y; // 0: only the side is checked
    };
    // Expected heights are counted from the bottom line: bottom - 640 is 640 units above it,
    // whatever the head's position.
    const int bottom = BottomLine();
    const Case cases[] = {
        {"up-stem accent 148 below", 6, -4, kUp, true, 0},
        {"down-stem accent 148 above, pushed to 640", 6, -4, kDown, false, bottom - 640},
        {"marcato above, pushed to 640", 3, -2, kDown, false, bottom - 640},
        {"high note keeps 192 above its head", 3, -16, kDown, false, 0},
        {"below-side selection", 17, -8, kDown, true, 0},
    };
    int tick = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NoteObject* note = Stemmed(tick, {c.position}, c.stem).front();
        // Moves to a fresh tick so that the next case gets a chord of its own, without the accents
        // of this one.
        tick += 1024;
        AccentObject* accent = AddAccent(note, c.selection);
        ASSERT_NE(nullptr, accent);
        ASSERT_EQ(note, OwningNoteOrRest(accent));
        EXPECT_EQ(note->tick, accent->anchor.tick);
        const int y = PointOf(accent).y;
        EXPECT_EQ(c.below, y > HeadY(note)) << y << " against the head at " << HeadY(note);
        if (c.y)
        {
            EXPECT_EQ(c.y, y);
        }
        // This head is so high that the distance from the head decides, not the 640 above the
        // bottom line that the lower heads get.
        if (c.position == -16)
        {
            EXPECT_EQ(HeadY(note) - 192, y);
        }
    }
}

TEST_F(AccentTest, WithAnotherVoiceTheLowerVoicesGoBelowAndTheUpperAbove)
{
    struct Case
    {
        const char* name;
        int voice;
        bool otherVoice;
        bool below;
    };
    // A down-stem chord with an above-side accent (143).
    const Case cases[] = {
        {"voice index 2 alone: palette side", 2, false, false},
        {"voice index 2 with voice 0 present", 2, true, true},
        {"voice index 3 with voice 0 present", 3, true, true},
        {"voice index 1 with voice 3 present", 1, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Unhooks the notes of the previous case from all four voices. Left in place, they would
        // count as another voice and spoil the case that needs voice 2 alone.
        for (int v = 0; v < 4; ++v)
            Cell()->VoiceList(v)->next = nullptr;
        NoteObject* note = Stemmed(0, {-6}, kDown, c.voice).front();
        // The second voice stands at the same tick with an up stem. Voice 1 is paired with 3, the
        // others with 0, so the pair has one upper and one lower voice.
        if (c.otherVoice)
            Stemmed(0, {-2}, kUp, c.voice == 1 ? 3 : 0);
        AccentObject* accent = AddAccent(note, 3);
        ASSERT_NE(nullptr, accent);
        EXPECT_EQ(c.below, PointOf(accent).y > HeadY(note));
    }
}

TEST_F(AccentTest, AutoFlipTurnsPairsToTheStemSideFormAndLeavesHandPlacedOnes)
{
    struct Case
    {
        const char* name;
        int glyph;
        int stem;
        bool option;
        bool byHand;
        int force;
        int expected;
    };
    // The pairs are 143 with 138 and 141 with 142; the second of each belongs to an up stem. Force
    // stands in for the option when that is off, but does not override the hand flag: that row has
    // both option and force set and still keeps 143.
    const Case cases[] = {
        {"143 on an up stem", 143, kUp, true, false, 0, 138},
        {"138 on a down stem", 138, kDown, true, false, 0, 143},
        {"141 on an up stem", 141, kUp, true, false, 0, 142},
        {"142 on a down stem", 142, kDown, true, false, 0, 141},
        {"option off", 143, kUp, false, false, 0, 143},
        {"option off but forced", 143, kUp, false, false, 1, 138},
        {"placed by hand", 143, kUp, true, true, 1, 143},
        {"no pair", 188, kUp, true, false, 1, 188},
        {"tempo glyphs never flip", 217, kDown, true, false, 1, 217},
    };
    int tick = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        document->settings.engravingFlags = c.option ? kAutoFlipAccents : 0;
        NoteObject* note = Stemmed(tick, {-4}, c.stem).front();
        tick += 1024;
        // The glyph is given directly, so a case can start with the form that is wrong for its
        // stem.
        auto* accent = static_cast<AccentObject*>(GiveAccent(note, c.glyph));
        ASSERT_NE(nullptr, accent);
        if (c.byHand)
            accent->flags |= AccentObject::kPlacedByHand;
        const win::POINT before = PointOf(accent);
        // The point goes in as the present position and comes back as the new one when the accent
        // flips.
        win::POINT point = before;
        const int moved = AutoFlipAccent(view.get(), accent, &point, c.force);
        EXPECT_EQ(c.expected, accent->glyph);
        // An unchanged glyph must be reported as 0. The position checks below apply to flipped
        // accents, so these cases stop here.
        if (c.expected == c.glyph)
        {
            EXPECT_EQ(0, moved);
            continue;
        }
        EXPECT_EQ(1, moved);
        // A flip moves the accent to the side away from the stem: below the head for an up stem,
        // above it for a down stem.
        const bool below = c.stem < 0;
        EXPECT_EQ(below, point.y > HeadY(note));
        EXPECT_EQ(point.y, PointOf(accent).y) << "the anchor follows the point";
        if (!below)
        {
            // A flip upwards lands 576 above the bottom line, not at the 640 expected of newly
            // added accents.
            EXPECT_EQ(BottomLine() - 576, point.y);
        }
    }
}

TEST_F(AccentTest, ReplacingClearsTheHandFlagAndAVerticalDragSetsIt)
{
    NoteObject* note = Stemmed(0, {-4}, kUp).front();
    AccentObject* accent = AddAccent(note, 3);
    ASSERT_NE(nullptr, accent);
    SelectionGrip grip{};
    grip.object = accent;
    const win::POINT sideways{64, 0};
    // A purely horizontal move, 64 by 0, must leave the flag alone; the second drag, 0 by 64, sets
    // it.
    accent->DragGrip(&grip, &grip, &sideways);
    EXPECT_FALSE(accent->PlacedByHand());
    const win::POINT down{0, 64};
    accent->DragGrip(&grip, &grip, &down);
    EXPECT_TRUE(accent->PlacedByHand());
    win::POINT point = PointOf(accent);
    EXPECT_EQ(0, AutoFlipAccent(view.get(), accent, &point, 1)) << "stays where it was put";
    // Replacing takes the view as its value. It drops the hand flag and picks side and glyph anew,
    // so the 143 of selection 3 becomes 138 here even with the engraving flags at 0.
    accent->OnChanged(reinterpret_cast<ObjectValue>(view.get()));
    EXPECT_FALSE(accent->PlacedByHand());
    EXPECT_EQ(138, accent->glyph) << "re-placed on the head side of an up stem";
    EXPECT_GT(PointOf(accent).y, HeadY(note));
}

TEST_F(AccentTest, ADuplicateOnAChordIsRefusedButStackableGlyphsRepeat)
{
    std::vector<NoteObject*> chord = Stemmed(0, {-6, -2}, kUp);
    NotesPaletteGuard::Select(kAccentsButton);
    gATool.selected = 6;
    // Insert is called on this stack object, but the accent that ends up on the note is the one it
    // returns. The same prototype therefore serves for several insertions.
    AccentObject prototype;
    ASSERT_NE(nullptr, prototype.Insert(view.get(), reinterpret_cast<ObjectValue>(chord[0]), 0, 0));
    EXPECT_EQ(nullptr,
              prototype.Insert(view.get(), reinterpret_cast<ObjectValue>(chord[1]), 0, 0))
        << "the chord already has it on another note";
    EXPECT_EQ(nullptr, AddAccent(chord[0], 6)) << "nor twice on one note";
    // AccentsOf covers the chord, so the count of 1 also shows that the refused insertion left
    // nothing on the second note.
    EXPECT_EQ(1u, AccentsOf(chord[0]).size());

    NotesPaletteGuard::Select(kOrnamentsButton);
    gETool.selected = 8; // glyph 197
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(nullptr,
                  prototype.Insert(view.get(), reinterpret_cast<ObjectValue>(chord[0]), 0, 0));
    // Counts glyph 197 alone, since the chord still carries the 148 from the first part.
    int stacked = 0;
    for (AccentObject* a : AccentsOf(chord[0]))
        stacked += a->glyph == 197;
    EXPECT_EQ(2, stacked);
}

TEST_F(AccentTest, AddAccentCommandsPlaceTheirEntryOnTheFocusedNote)
{
    struct Case
    {
        std::uint32_t command;
        int stem;
        int glyph;
        bool below;
    };
    const Case cases[] = {
        {NoteCommandId::AddAccent, kUp, 148, true},
        {NoteCommandId::AddAccent, kDown, 148, false},
        {NoteCommandId::AddUpDownAccent, kDown, 138, true},
    };
    int tick = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stem);
        NoteObject* note = Stemmed(tick, {-4}, c.stem).front();
        tick += 1024;
        Stand(1, 1);
        // The commands are sent through the beam group, so the note needs a group even though it
        // stands alone.
        CreateBeamGroup(view.get(), note, 0, 0, 0);
        BeamGroupObject* group = FindBeamGroup(view.get(), note);
        ASSERT_NE(nullptr, group);
        SelectionGrip* head = group->MakeGrips(view.get());
        SelectionGrip* active = nullptr;
        // Walks the grips as long as they belong to the group and picks the one that refers to the
        // note; that grip tells the command which note is meant.
        for (SelectionGrip* g = head; g && g->object == group; g = g->next)
            if (g->referencedNote == note)
                active = g;
        ASSERT_NE(nullptr, active);
        // The view gets the same two grips as OnCommand, so both agree on the focus.
        view->focusGrip = head;
        view->activeGrip = active;
        EXPECT_EQ(1, group->OnCommand(head, active, c.command, 0));
        Stand(1, 1);
        const std::vector<AccentObject*> accents = AccentsOf(note);
        ASSERT_EQ(1u, accents.size());
        EXPECT_EQ(c.glyph, accents[0]->glyph);
        EXPECT_EQ(c.below, PointOf(accents[0]).y > HeadY(note));
        // The group's own step keeps its opening kind; the accent's type
        // and code follow it.
        const UndoRecord* step = document->pool->undoChain;
        ASSERT_NE(nullptr, step);
        // Comparing the codes as vectors shows both values in one failure message.
        EXPECT_EQ((std::vector<int>{26, 1}), (std::vector<int>{step->code2, step->code3}));
    }
}

TEST_F(AccentTest, AnAccentComesBackFromTheScoreFile)
{
    NoteObject* note = Stemmed(0, {-4}, kUp).front();
    AccentObject* accent = AddAccent(note, 3);
    ASSERT_NE(nullptr, accent);
    // Set by hand so that the file has a flag to carry that a freshly added accent lacks.
    accent->flags |= AccentObject::kPlacedByHand;
    // The text style the record names.
    win::LOGFONTA style{};
    std::strcpy(style.lfFaceName, "Arial");
    // A negative height asks Windows for a character height of 32 rather than a cell height.
    style.lfHeight = -32;
    // The style goes into the slot the accent refers to, and must be there before the record is
    // written.
    ASSERT_EQ(1, SetDocumentFontLogFont(document, kQuickFontTable, accent->fontSlot, &style));
    // Set ahead of both the write and the read, which share this global.
    gRecordDocument = document;
    ScoreFileWriter out;
    ASSERT_EQ(0, WriteCells(&out, document, {Cell()}));
    StaffMeasure* into = StaffMeasureAt(document, 2, 1);
    ASSERT_NE(nullptr, into);
    // The reader is given the writer's own buffer, so the writer has to outlive it and must not be
    // written to meanwhile.
    ScoreFileReader in(out.bytes.data(), out.bytes.size());
    ASSERT_EQ(0, ReadStaffMeasureRecord(&in, document, into, nullptr, kCurrentFileVersion));
    auto* read = static_cast<TimedObject*>(into->FirstInVoice(0));
    ASSERT_NE(nullptr, read);
    const std::vector<AccentObject*> accents = AccentsOf(read);
    ASSERT_EQ(1u, accents.size());
    EXPECT_EQ(accent->glyph, accents[0]->glyph);
    // Stored offsets and tick are compared rather than points, so the check does not depend on
    // where the target measure lies on the page.
    EXPECT_EQ(accent->anchor.dx, accents[0]->anchor.dx);
    EXPECT_EQ(accent->anchor.dy, accents[0]->anchor.dy);
    EXPECT_EQ(accent->anchor.tick, accents[0]->anchor.tick);
    EXPECT_TRUE(accents[0]->PlacedByHand());
    EXPECT_TRUE(accents[0]->message.flags & MidiMessage::kEnabled);
}
} // namespace
