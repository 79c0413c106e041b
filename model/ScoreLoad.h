#pragma once
// Loading a score file into a new document in its own pool, and telling
// the user why a load failed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ScoreDocument;
class ScoreFileReader;
class ScoreSystem;
class ScoreView;
struct ScoreLeadIn;

namespace ScoreLoadError
{
// Not a score file: no error number is shown, only "Not a Velmora file.".
constexpr int NotAScoreFile = -1;
// The header could not be read ("An error occurred while reading file."
// with the number 0).
constexpr int Header = 0;
// The file could not be read from disk, or it ended inside its lead-in.
constexpr int CannotRead = -2;
// A fatal error (the emergency save) came while the file was read: "An
// error occurred while reading file." with the number of the failed
// step, 0 when none failed (gFileErrorLine).
constexpr int FatalWhileReading = -3;
} // namespace ScoreLoadError

struct LoadedScore
{
    ScoreDocument* document = nullptr;
    // The record the loading view keeps for its continuous display.
    ScoreSystem* viewSystem = nullptr;
    int version = 0;
    std::vector<std::string> notices;
};

// Reads the front of a score file (lead-in, header, faces, view system,
// staves) into a new document in a pool of its own (closed with
// DestroyDocument and FreeDocumentPool). Returns 1, or 0 with *error set;
// on failure nothing is left behind and the program's defaults are
// untouched.
int LoadScoreFront(const std::uint8_t* data, std::size_t size, 
                   LoadedScore* loaded, int* error);
// The same, going on through the staff measures ("MUSE").
int LoadScoreThroughMeasures(const std::uint8_t* data, std::size_t size, LoadedScore* loaded,
                             int* error);
// The document's Read: the rest of the file after the lead-in and header
// into the view's document (which NewScoreView made from that header),
// then the repairs of older versions and the rebuilding of what the file
// does not store. 0, or the error number of the failing step.
int LoadScore(ScoreFileReader* in, ScoreView* view, const ScoreLeadIn& leadIn,
              std::vector<std::string>* notices);
// Reads a whole score file held in memory into a new document and its
// first view (titled with the name; no undo when it is null). Returns the
// view, or null with *error set; nothing is left behind on failure and the
// program's defaults are untouched. *version gets the file's version.
ScoreView* LoadScoreBytes(const std::uint8_t* data, std::size_t size, const char* name,
                          int* error, int* version = nullptr);
int LoadScoreFrontFile(const std::string& path, LoadedScore* loaded, int* error);
// For files below version 33, whose style slot 18 went to gMovedStyleSlot:
// every text of the classes that use styles, set in slot 18 and not in a
// font of its own, moves to that slot (pages, staff labels and objects,
// staff measures, notes and rests).
void RetargetStyleSlot18(ScoreDocument* document);
// Shows the failure as the user sees it; the inner number of a failed
// step (gFileErrorDetail) goes to the error report, not the message.
void ReportLoadFailure(int error);
// Writes the error report line of a failed load (the program's error
// output) when an inner number is kept; the last line written, empty when
// the last failure had none.
void WriteLoadErrorReport(int error);
const std::string& LastLoadErrorReport();

class ScoreDocument;
// A master frame with a margin below 1 takes the program's frame for its
// side, its rectangle computed at the document's staff scale.
void RepairMasterFrames(ScoreDocument* document);
