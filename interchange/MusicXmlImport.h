#pragma once
// The MusicXML import: a document is read with the XML reader, written as a
// temporary NIFF file and that file imported as a new score.
#include "interchange/NiffFile.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class ScoreView;
struct XmlNode;

// The passes of an ending's number attribute ("1, 2") as a score writes
// them ("1. 2."); empty when it names none from 1 to 9.
std::string EndingPasses(const char* number);

// The kinds of things a MusicXML file may hold that the import leaves out.
constexpr int kMusicXmlLeftOutKinds = 10;
constexpr int kEndingsInsideEndings = 2;
constexpr int kTranspositionChanges = 3;
constexpr int kEndRepeatsBeforeMusic = 9;
extern const char* const kMusicXmlLeftOut[kMusicXmlLeftOutKinds];

// Most staves a MusicXML score may have.
constexpr int kMusicXmlMaxStaves = 128;

// One part of the document as the scan found it.
struct MusicXmlPart
{
    std::string id;
    std::int32_t name = 0;
    int channel = 0;
    int program = 255;
    int staves = 1;
    // Chromatic steps from written to sounding pitch (its first transpose).
    int transposition = 0;
    // Where the transposition changes: the measure (from 1) and the steps
    // from it on, the first entry measure 1; empty when it never changes.
    std::vector<std::pair<int, int>> transpositionChanges;
    // The lines of each staff (from 1) its first staff details give; 0
    // when none do.
    std::vector<std::uint8_t> staffLines;
    // The MIDI key each instrument of the part plays for an unpitched note
    // (its "midi-unpitched", from 0), by instrument id.
    std::map<std::string, int> unpitchedKeys;
    // The "measure" elements (partwise) or the part's "part" element inside
    // each "measure" (timewise), in order; as many as the file holds.
    std::vector<XmlNode*> measures;
};

// Writes a NIFF file from a MusicXML document.
class MusicXmlConverter : public NiffFile
{
  public:
    // Converts the document at path into the NIFF file niffPath; 1 when
    // written. On failure the reason's text is in error.
    int Convert(const char* path, const char* niffPath, std::string* error);

    // What the scan found (kept for tests).
    char form = 0;
    std::vector<MusicXmlPart> parts;
    int measureCount = 0;
    int totalStaves = 0;
    int systemsPerPage = 1;
    double unitsPerInch = 0;
    // What the file holds that the import leaves out, by kind (the names in
    // kMusicXmlLeftOut), as the scan counted it.
    int leftOut[kMusicXmlLeftOutKinds] = {};
    // Per measure from 1: bit 0 a system starts, bit 1 a page starts.
    std::vector<std::uint8_t> measureFlags;
    // Per measure from 1: the length in ticks of a measure that lasts as
    // long as its notes (a pickup, an implicit measure); 0 for the meter's.
    std::vector<std::int32_t> shortMeasures;
    // Notes that end a slur begun on another staff of their part, with that
    // staff: the slur numbers (bit n - 1) they end.
    std::map<std::pair<const XmlNode*, int>, int> crossSlurStops;
    // Notes that end a tie whose start comes later in their measure's
    // text (another voice, after a backup, starts it earlier in time).
    std::set<const XmlNode*> earlyTieEnds;
    std::int32_t workTitle = 0;
    std::int32_t rights = 0;
    // The composer, from the identification's creator or a credit.
    std::int32_t composer = 0;
    // The pitch of each note written on a tablature staff, found again in
    // the score by staff, measure, tick and staff step.
    struct TablatureNote
    {
        int staff, measure;
        std::int32_t tick;
        int staffStep, key;
    };
    std::vector<TablatureNote> tablatureNotes;

    // Replays one staff's measures through the element table.
    struct Writer;
    // The element-table row of an element name (the reader's string
    // index); -1 when the table does not list it.
    int RowOf(std::uint16_t name);

  private:
    int Scan(XmlNode* root, std::string* error);
    void ChooseLayout();
    void FindShortMeasures();
    void FindTranspositions();
    void FindCrossStaffSlurs();
    void FindEarlyTieEnds();
    int WriteNiff(const char* niffPath);
    int WriteStaff(std::size_t part, int staffInPart, int staffInSystem, int first, int last,
                   std::int32_t* start);
    int pageHeight = 0, pageWidth = 0, leftMargin = 0, rightMargin = 0, topMargin = 0,
        bottomMargin = 0, staffDistance = 0;
    // The defaults' system layout; -1 when not given.
    int systemLeft = -1, systemRight = -1, systemDistance = -1, topSystemDistance = -1;
    double millimeters = 0;
    int tenths = 0;
    // Element-table rows by name index, filled as names are met (-2: not
    // looked up yet).
    std::vector<std::int16_t> rowOfName;
};

// Converts a MusicXML file to a NIFF file at niffPath without a message
// box; 1 when written, else 0 with the reason in error.
int ConvertMusicXmlToNiff(const char* path, const char* niffPath, std::string* error);

// File Open, File Import and the command line for ".xml": the new score's
// view at its first page, or null after telling the user why.
ScoreView* LoadMusicXmlAsScore(const char* path);
