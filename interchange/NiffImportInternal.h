#pragma once

// What the parts of the NIFF import share: limits, byte readers and the
// records of measures, notes and chords while a file is read.

#include "interchange/NiffImport.h"
#include "interchange/InterchangeState.h"

#include "interchange/ImportFile.h"
#include "interchange/InterchangeMessages.h"
#include "interchange/MidiImport.h"
#include "interchange/NiffCodeTables.h"
#include "interchange/NodePool.h"
#include "midi/PlaySettings.h"
#include "midi/Transcription.h"
#include "model/BcdNumbers.h"
#include "model/DocumentSettings.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/NewScore.h"
#include "model/ObjectChains.h"
#include "model/ScoreTitles.h"
#include "model/ObjectList.h"
#include "model/OpenFile.h"
#include "model/RecordBytes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFile.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/StaffOps.h"
#include "model/UserServices.h"
#include "notes/AccentObject.h"
#include "notes/ChordEditing.h"
#include "notes/ChordNavigation.h"
#include "notes/LyricObject.h"
#include "notes/NoteDrawingMetrics.h"
#include "notes/NoteDuration.h"
#include "notes/TupletObject.h"
#include "notes/NoteObject.h"
#include "notes/NoteServices.h"
#include "notes/RestObject.h"
#include "notes/RestPlacement.h"
#include "notes/SlurObject.h"
#include "notes/SlurShapes.h"
#include "notes/TieObject.h"
#include "notes/TieServices.h"
#include "render/ChordFormat.h"
#include "render/DocumentFonts.h"
#include "render/GlyphMetrics.h"
#include "render/HorizontalLayout.h"
#include "render/MusicFonts.h"
#include "render/PageGeometry.h"
#include "render/Pagination.h"
#include "render/PaginationPages.h"
#include "render/StaffRow.h"
#include "render/StyleFonts.h"
#include "render/SystemPlacement.h"
#include "shell/ProgressDialog.h"
#include "signs/BracketTextObject.h"
#include "signs/ClefObject.h"
#include "signs/DynamicMarkingObject.h"
#include "signs/HairpinObject.h"
#include "signs/KeySignatureObject.h"
#include "signs/OctaveLineObject.h"
#include "signs/PedalMarkObject.h"
#include "signs/PerformanceMarkServices.h"
#include "signs/RepeatEndingObject.h"
#include "signs/TempoMarkObject.h"
#include "signs/WicketteObject.h"
#include "text/ChordSymbolObject.h"
#include "text/StaffLabelObject.h"
#include "text/TextLineObject.h"
#include "view/NewScoreView.h"
#include "view/PageBar.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/files.h"
#include "win/messages.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr int kMeasureStart = 1;
constexpr int kEvent = 2;
constexpr int kWhole = 4096;
constexpr int kVoiceNone = 4;
// The staff position of the middle line (positions grow downward).
constexpr int kMiddleLinePosition = -4;
constexpr char kCaption[] = "Velmora - Import NIFF";
// Chords of one staff in one measure, and ties of a staff waiting for their
// end, that the import keeps; more only come from broken files.
constexpr int kNiffMaxChords = 1024;
// Grace notes waiting for their note.
constexpr int kNiffMaxGraces = 64;
constexpr int kNiffMaxOpenTies = 256;
// A dynamic marking's place below the staff's bottom line.
constexpr std::int16_t kDynamicBelowStaff = 640;
// Hairpins below the staff, as the hairpin tool places them.
constexpr std::int16_t kHairpinBelowStaff = 512;
// Pedal marks under the dynamics.
constexpr std::int16_t kPedalBelowStaff = 1152;
// Staves shorter than this part of the tallest are small staves, of at
// least this size percent.
constexpr double kSmallStaffRatio = 0.85;
constexpr int kSmallestStaffPercent = 50;
// The largest user staff size (spaces an inch) a four-digit size holds, and
// the smallest staff scale (layout units an inch) taken.
constexpr double kLargestStaffSize = 99.99;
constexpr double kSmallestStaffScale = 32.0;
// Kinds of spanning lines in the spanner table.
constexpr int kLineOctave = 6;
constexpr int kLineEnding = 7;
constexpr int kLinePedal = 8;
// A line chunk: the line's first, one between, or its last.
constexpr int kLineFirst = 1;
constexpr int kLineMiddle = 0;
constexpr int kLineLast = 2;
// Lines without a placement: above the staff, octave signs below it.
constexpr std::int16_t kLineAboveStaff = -896;
constexpr std::int16_t kOctaveBelowStaff = 640;
constexpr std::int16_t kLineHook = 256;
// The bracket style of a pedal line drawn from its start hook's end.
constexpr std::uint8_t kPedalFromHookStyle = 128;
// Labels of octave signs (music-font glyphs) and endings, as the tools
// make them.
constexpr std::uint8_t kSymbolCharsetByte = 2;
constexpr int kOctaveLabelHeight = 340;
constexpr int kOctaveLabelWeight = 400;
constexpr int kEndingLabelHeight = 320;
constexpr int kEndingLabelWeight = 800;
// Texts and chord symbols stand this far above the staff's bottom line.
constexpr std::int16_t kTextAboveStaff = -896;
// The tempo mark's flag of a dotted beat unit.
constexpr std::uint16_t kTempoDottedUnit = 0x4000;
// The file's pages and systems a page kept for their layout; more only
// come from broken files.
constexpr std::size_t kNiffMostPageLayouts = 1024;
constexpr std::size_t kNiffMostSystemsKept = 32;
// Where PlaceTextObject put an object: page or measure-cell coordinates.
constexpr int kPlacedOnPage = 58;
constexpr int kPlacedInCell = 60;
// The QuickFont of rehearsal marks.
constexpr std::uint8_t kRehearsalFontSlot = 11;
constexpr std::uint8_t kTempoFontSlot = 7;
constexpr std::int16_t kTempoAboveStaff = -768;
constexpr int kRehearsalLift = 512;
// A text's extent counts at least this much unless its flags hold it exact.
constexpr std::uint16_t kExactExtent = 0x0010;
constexpr int kSmallestTextExtent = 64;
// Imported slurs: their ends stand this many steps off the outer head and
// this far inside the note, they clear the notes between them by this much,
// and their control points lie inside the ends by up to the inset limit.
constexpr int kSlurClearSteps = 3;
constexpr int kSlurEndInset = 76;
constexpr int kSlurClearance = 192;
constexpr double kSlurInsetLimit = 256.0;
constexpr double kSlurInsetReach = 768.0;
// Lyric lines: the default text's height and a space.
constexpr int kLyricLineStep = 448;

inline std::int16_t Short(const std::uint8_t* p)
{
    std::int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline std::int32_t Long(const std::uint8_t* p)
{
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The codec's message of a failure its quiet read did not show.
inline void ShowNiffFailure(const char* message)
{
    char caption[128] = {};
    if (gImportingMusicXml)
        std::snprintf(caption, sizeof caption, "%s", kMusicXmlImportCaption);
    else
        LoadInterchangeString(kStrImportNiffCaption, caption, sizeof caption);
    User().Message(message ? message : kNiffNoUsefulData, caption, win::MB_OK);
}

inline std::string UiText(int id)
{
    char text[256] = {};
    LoadInterchangeString(id, text, sizeof text);
    return text;
}

// The caption of the import's messages: the MusicXML import's while the
// NIFF file read is a MusicXML file's conversion.
inline const char* ImportCaption()
{
    return gImportingMusicXml ? kMusicXmlImportCaption : kCaption;
}

// Of a message that names the file read, the text that names the file the
// user chose.
inline std::string ImportText(int niffId, int musicXmlId)
{
    return UiText(gImportingMusicXml ? musicXmlId : niffId);
}

// Whole-note fraction num/den in ticks, in range for a 16-bit tick.
inline int FractionTicks(int numerator, int denominator)
{
    if (denominator == 0)
        return 0;
    const std::int64_t t = std::int64_t{numerator} * kWhole / denominator;
    return static_cast<int>(std::clamp<std::int64_t>(t, 0, 65535));
}

// The staff measure of a note and where it lies: staff and measure numbers.
inline bool PlaceOfNote(ScoreObject* note, int* staff, int* measure)
{
    ScoreObject* owner = note ? OwnerOf(note) : nullptr;
    if (!owner || owner->typeId != ObjectType::StaffMeasure)
        return false;
    auto* cell = static_cast<StaffMeasure*>(owner);
    if (!cell->staff || !cell->column)
        return false;
    *staff = cell->staff->staffNumber;
    *measure = cell->column->index;
    return *staff > 0 && *measure > 0;
}

} // namespace

// A measure of the imported score, shared by all staves.
struct NiffMeasureRecord
{
    NiffMeasureRecord* next;
    std::int32_t number;
    std::int16_t numerator;
    std::int16_t denominator;
    double start;
    std::int32_t startTick;
    std::int32_t filled;
    std::int32_t span; // ticks to the next measure's start, 0 when unknown
    bool hasEvents; // an event time-slice was read in it on some staff
};

// One note or rest of the file while its measure is open.
struct NiffNoteNode
{
    NiffNoteNode* next; // the next node of the chord, by staff position
    NiffMeasureRecord* measure;
    NoteObject* note;
    std::int32_t absoluteTick;
    std::int32_t beamId;
    std::int32_t tupletId;
    std::int32_t tieIds[2];
    // Per tie slot: 1 above, 2 below, 0 not known; tieGiven when the file
    // said so.
    std::uint8_t tieDirections[2];
    std::uint8_t tieGiven[2];
    std::int32_t duration;
    std::int16_t tick;
    std::int8_t position;
    std::uint8_t rest;
    std::uint8_t stemCode;  // 255 up, 1 down, 0 rest
    std::uint8_t stemGiven; // 255 or 1 when a stem chunk said so
    std::uint8_t voice;
    std::uint8_t code;
    std::uint8_t dots;
    std::uint8_t tupletKind;
    std::uint8_t tupletActual;
    std::uint8_t tupletNormal;
    std::uint8_t tupletStyle; // the file's bracket style, 0 not given
    std::uint8_t accidental;
    std::uint8_t small;
    std::uint8_t silent;
    std::uint8_t invisible;
    std::uint8_t stemHidden;
    std::uint8_t beamHidden;
    std::uint8_t headKind;
    std::uint8_t staccato;
    std::uint8_t legato;
    std::uint8_t beamFan; // tag 11: 1 or 2, else 0
    std::uint8_t grace;   // tag 14
    std::uint8_t graceAccented;
    std::uint8_t voiceNumber; // the file's, from its stem's voice record
    std::uint8_t voiceGiven;
    ScoreObject* attachments; // made before the note: go after its accidental
    // Grace notes read before this note, in file order (linked by
    // graceNext); they go before its chord in its voice.
    NiffNoteNode* graces;
    NiffNoteNode* graceNext;
};

struct NiffChordRecord
{
    NiffChordRecord* next; // arrival order
    NiffChordRecord* successor;
    NiffChordRecord* predecessor;
    NiffNoteNode* first;
    std::int32_t beamId;
    std::int32_t tupletId;
    std::int32_t tick;
    std::int32_t duration;
    std::uint8_t rest;
    std::uint8_t stemCode;
    std::uint8_t stemGiven;
    std::uint8_t tieCount;
    std::uint8_t voice;
    std::uint8_t chained;
    std::uint8_t searched; // looked for a successor on a walk
    std::int32_t notes;
};

struct NiffVoiceRecord
{
    NiffVoiceRecord* next;
    std::int32_t tick;
    std::int32_t noteCount;
    std::int16_t voiceNumber;
    std::uint8_t given; // the file gave the voice number
};

struct NiffSlurPair
{
    NiffSlurPair* next;
    NiffNoteNode* first;
    NiffNoteNode* last;
    std::uint8_t above;
};

// A tie made between two imported notes and the side it arches on.
struct NiffTiePair
{
    NiffTiePair* next;
    NoteObject* start;
    NoteObject* end;
    std::uint8_t below;
};

struct NiffHiddenStaff
{
    NiffHiddenStaff* next;
    std::int32_t staff;
    std::int32_t measure;
};

struct NiffOpenTie
{
    NiffOpenTie* next;
    NiffNoteNode node; // a copy: the measure's nodes go back to the pool
};
