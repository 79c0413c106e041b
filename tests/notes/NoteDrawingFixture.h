#pragma once
// A two-measure system whose view paints on a memory bitmap at four layout
// units a pixel, with helpers that put notes into voice lists, lay them out
// with the chord formatter and paint them as the page painter does.
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "notes/ChordNavigation.h"
#include "notes/NoteDrawing.h"
#include "notes/NoteDrawingMetrics.h"
#include "notes/NoteObject.h"
#include "notes/RestObject.h"
#include "render/ChordFormat.h"
#include "render/ColumnRecords.h"
#include "render/DrawingModesColors.h"
#include "tests/render/StaffRowFixture.h"
#include "view/ViewLocation.h"

#include <cstdlib>
#include <initializer_list>
#include <string>

class NoteDrawingFixture : public StaffRowFixture
{
  protected:
    static constexpr int kMeasureWidth = 3300;
    static constexpr int kTickOriginGap = 250;

    void SetUp() override
    {
        StaffRowFixture::SetUp();
        if (HasFatalFailure())
            return;
        for (int s = 0; s < kColumnRecordSlots; ++s)
            savedRecords[s] = gColumnRecords[s];
        for (int slot = 1; slot <= kMeasures + 1; ++slot)
        {
            MeasureXRecord& r = view->measureX[slot];
            r = MeasureXRecord{};
            r.startX = (slot - 1) * kMeasureWidth;
            r.signsEndX = r.startX;
            r.contentX = r.startX + kTickOriginGap;
            gColumnRecords[slot] = ColumnRecord{static_cast<std::int16_t>(slot), r.startX,
                                                r.startX + kTickOriginGap, kMeasureWidth};
        }
        view->viewDC.SetTextAlign(win::TA_BASELINE);
        savedForce = gIsForceStemUD;
        gIsForceStemUD = 0;
        Stand(1);
    }

    void TearDown() override
    {
        ClearPendingLedgerLines();
        gIsForceStemUD = savedForce;
        for (int s = 0; s < kColumnRecordSlots; ++s)
            gColumnRecords[s] = savedRecords[s];
        StaffRowFixture::TearDown();
    }

    void Stand(int measure, int staff = 1)
    {
        SetViewLocationInSystem(view, system, staff, measure);
        view->location.slotInSystem = measure;
        view->location.currentVoice = 0;
    }

    // Page x of a tick of a measure on this system.
    int TickX(int measure, int tick) const
    {
        return system->x + gColumnRecords[measure].tickOriginX + Column(measure)->TickToX(tick);
    }
    int PositionY(int position, int staff = 1) const { return StaffY(staff) + position * 64; }

    // A chord of notes at the positions, top first, appended to the voice.
    NoteObject* Chord(int measure, int tick, int code, std::initializer_list<int> positions,
                      int voice = 0, int staff = 1)
    {
        ObjectList* list = Cell(staff, measure)->VoiceList(voice);
        NoteObject* first = nullptr;
        for (int position : positions)
        {
            NoteObject* note = document->NewObject<NoteObject>();
            if (!list || !note)
                return nullptr;
            note->tick = static_cast<std::uint16_t>(tick);
            note->durationCode = static_cast<std::uint8_t>(code);
            note->staffPosition = static_cast<std::int8_t>(position);
            note->otherStaffPosition = static_cast<std::int8_t>(position);
            note->stemOwner = first ? 0 : 1;
            InsertChainAfter(LastInChain(list), note);
            if (!first)
                first = note;
        }
        return first;
    }

    // Lays a chord out alone with the stem the way asked (1 up, 2 down).
    void LayOut(NoteObject* chord, int measure, int force = 0)
    {
        Stand(measure);
        gIsForceStemUD = static_cast<std::uint8_t>(force);
        LayoutChordOrGroup(Cell(1, measure), view, chord, 0);
        gIsForceStemUD = 0;
    }

    // Links the chords into one beam and lays it out (chords of later
    // measures carry their measure offset from the first).
    void BeamChords(std::initializer_list<NoteObject*> chords, int measure, int force = 0)
    {
        NoteObject* previous = nullptr;
        for (NoteObject* c : chords)
        {
            if (previous)
            {
                previous->nextInBeam = c;
                c->previousInBeam = previous;
            }
            previous = c;
        }
        LayOut(*chords.begin(), measure, force);
    }

    // Every note and rest of voice 0 of the measures painted through its
    // own Draw, then the pending ledger lines, as a page is painted.
    void PaintMeasures(int first, int last, int staff = 1)
    {
        for (int m = first; m <= last; ++m)
        {
            Stand(m, staff);
            for (int v = 0; v < StaffMeasure::kVoices; ++v)
            {
                view->location.currentVoice = static_cast<std::uint8_t>(v);
                for (ScoreObject* o = Cell(staff, m)->FirstInVoice(v); o; o = o->next)
                    o->Draw(view, 0);
            }
        }
        DrawPendingLedgerLines(view);
    }

    // The five lines of a staff across the measures, for the pictures.
    void DrawStaffLines(int staff, int measures)
    {
        const win::HDC dc = view->viewDC.outputDC();
        const win::HPEN pen = win::CreatePen(win::PS_SOLID, 0, 0);
        const win::HGDIOBJ old = win::SelectObject(dc, pen);
        const int right = system->x + measures * kMeasureWidth;
        for (int line = 0; line < 5; ++line)
        {
            const int y = PositionY(-2 * line, staff);
            win::MoveToEx(dc, system->x, y, nullptr);
            win::LineTo(dc, right, y);
        }
        for (int m = 0; m <= measures; ++m)
        {
            const int x = system->x + m * kMeasureWidth;
            win::MoveToEx(dc, x, PositionY(-8, staff), nullptr);
            win::LineTo(dc, x, PositionY(0, staff));
        }
        win::SelectObject(dc, old);
        win::DeleteObject(pen);
    }

    // Compares with a stored picture; VELMORA_UPDATE_GOLDEN=1 writes it.
    void ExpectGolden(const std::string& name)
    {
        const win::test::Image image = Pixels();
        const std::string path = std::string(VELMORA_FIXTURES_DIR) + "/notes/" + name;
        std::string detail;
        const win::test::GoldenOutcome outcome = win::test::CompareWithGolden(image, path, &detail);
        if (outcome != win::test::GoldenOutcome::Written)
        {
            EXPECT_EQ(outcome, win::test::GoldenOutcome::Matches) << detail;
        }
    }

    // Pixel (device) coordinates of a page point.
    win::POINT Device(int x, int y) const
    {
        win::POINT p{x, y};
        win::LPtoDP(canvas, &p, 1);
        return p;
    }

    ColumnRecord savedRecords[kColumnRecordSlots] = {};
    std::uint8_t savedForce = 0;
};
