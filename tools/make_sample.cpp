// Writes the bundled sample score: a short two-staff prelude in C.
//   make_sample <path>
#include "model/NewScore.h"
#include "model/ScoreCommands.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/ChordEditing.h"
#include "notes/NoteObject.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"

#include <cstdio>

namespace
{

constexpr int kMeasures = 8;
constexpr std::uint8_t kQuarter = 10;
constexpr std::uint8_t kHalf = 11;

// Staff positions count steps from the bottom line, negative upward.
constexpr int kTreble[kMeasures][4] = {
    {-2, -3, -4, -5}, {-6, -5, -4, -3}, {-4, -5, -6, -7}, {-8, -8, -8, -8},
    {-7, -6, -5, -4}, {-3, -4, -5, -6}, {-5, -4, -3, -2}, {-2, -2, -2, -2},
};
constexpr int kBass[kMeasures][2] = {
    {-5, -7}, {-4, -6}, {-5, -3}, {-6, -4}, {-5, -7}, {-4, -2}, {-3, -1}, {-5, -5},
};

bool Add(ScoreView* view, int staff, int measure, int tick, std::uint8_t code, int position)
{
    ScoreDocument* document = view->document;
    StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
    NoteObject* note = document->NewObject<NoteObject>();
    if (!cell || !note)
        return false;
    note->tick = static_cast<std::uint16_t>(tick);
    note->durationCode = code;
    note->staffPosition = static_cast<std::int8_t>(position);
    return AddNoteToVoice(cell, view, 0, note) == 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_sample <path>\n");
        return 2;
    }
    PrepareNewScoreSettings();
    gEditDocumentSettings.staffCount = 2;
    gEditDocumentSettings.measuresPerSystem = 4;
    gEditDocumentSettings.systemsPerPage = 2;
    ScoreView* view = NewScore(nullptr);
    if (!view)
        return 1;
    bool ok = true;
    for (int m = 0; m < kMeasures; ++m)
    {
        for (int beat = 0; beat < 4; ++beat)
            ok = ok && Add(view, 1, m + 1, beat * 1024, kQuarter, kTreble[m][beat]);
        for (int half = 0; half < 2; ++half)
            ok = ok && Add(view, 2, m + 1, half * 2048, kHalf, kBass[m][half]);
    }
    SetDocumentModified(view->document);
    ok = ok && SaveScoreAs(view->document, view, argv[1]) == 1;
    CloseViewWindow(view);
    if (!ok)
        std::fprintf(stderr, "make_sample: the sample could not be written\n");
    return ok ? 0 : 1;
}
