#pragma once
// A measure to lay chords out in: the notes fixture's document and view,
// with helpers that build chords top note first, attach accidentals and
// accents, and put the layout settings back after each test.
#include "model/ObjectList.h"
#include "model/ObjectTypes.h"
#include "model/TextBearingObject.h"
#include "notes/AccidentalObject.h"
#include "render/AccidentalStack.h"
#include "render/ChordFormat.h"
#include "render/GlyphMetrics.h"
#include "tests/notes/NotesFixture.h"

#include <initializer_list>
#include <vector>

class ChordFormatFixture : public NotesFixture
{
  protected:
    void SetUp() override
    {
        NotesFixture::SetUp();
        savedExtents = gAccidentalExtents;
    }
    void TearDown() override
    {
        gIsForceStemUD = 0;
        gForceStemDirection = 0;
        gForcedStemDirection = 0;
        gAccidentalExtents = savedExtents;
        ResetAccidentalColumns();
        NotesFixture::TearDown();
    }

    // A chord at the tick, positions given top first; the notes in order.
    std::vector<NoteObject*> Chord(int tick, int code, std::initializer_list<int> positions,
                                   int voice = 0)
    {
        std::vector<NoteObject*> notes;
        for (int p : positions)
            notes.push_back(Note(voice, tick, code, p));
        return notes;
    }

    void Attach(TimedObject* note, ScoreObject* object)
    {
        if (!note->attached)
            note->attached = NewObjectList(document, note);
        ASSERT_NE(nullptr, note->attached);
        InsertChainAfter(LastInChain(note->attached), object);
    }

    // Gives the note an accidental of the code (1 sharp ... 5 natural).
    AccidentalObject* GiveAccidental(TimedObject* note, int code, std::uint16_t flags = 0)
    {
        auto* accidental =
            static_cast<AccidentalObject*>(document->CreateObject(ObjectType::Accidental));
        if (!accidental)
            return nullptr;
        accidental->SetCode(code);
        accidental->flags = flags;
        note->accidentalCode = static_cast<std::uint8_t>(code);
        Attach(note, accidental);
        return accidental;
    }

    TextBearingObject* GiveAccent(TimedObject* note, int glyph)
    {
        auto* accent = static_cast<TextBearingObject*>(document->CreateObject(ObjectType::Accent));
        if (!accent)
            return nullptr;
        accent->glyph = static_cast<std::uint16_t>(glyph);
        Attach(note, accent);
        return accent;
    }

    AccidentalExtents savedExtents;
};
