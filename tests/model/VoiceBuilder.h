#pragma once
// Builds voices of notes and rests in a fixture's staff measures.
#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/StaffMeasure.h"
#include "notes/NoteObject.h"
#include "notes/RestObject.h"

#include <gtest/gtest.h>

#include <cstdint>

// Value codes.
constexpr std::uint8_t kWhole = 12, kHalf = 11, kQuarter = 10, kEighth = 9, kSixteenth = 8;

struct NoteSpec
{
    std::uint16_t tick;
    std::uint8_t code;
    bool grace = false;
    bool accented = false;
    std::int8_t position = 0;
    std::uint8_t dots = 0;
};

// Appends a note to the voice of a staff measure; null when the pool is out.
inline NoteObject* AppendNote(ScoreDocument* document, StaffMeasure* cell, int voice,
                              const NoteSpec& spec)
{
    ObjectList* list = cell ? cell->VoiceList(voice) : nullptr;
    NoteObject* note = document->NewObject<NoteObject>();
    if (!list || !note)
        return nullptr;
    note->tick = spec.tick;
    note->durationCode = spec.code;
    note->grace = spec.grace ? 1 : 0;
    note->graceAccented = spec.accented ? 1 : 0;
    note->staffPosition = spec.position;
    note->dots = spec.dots;
    InsertChainAfter(LastInChain(list), note);
    return note;
}

// Gives every column its measure index.
inline void NumberColumns(MeasureColumn* const* columns, int count)
{
    for (int m = 0; m < count; ++m)
        columns[m]->index = static_cast<std::uint16_t>(m);
}
