#pragma once
// Time signatures: drawing the numerator and denominator (or the common
// and cut time glyphs), changing them over a range of measures and
// refitting the measure lengths to them.
#include <cstdint>

class ScoreDocument;
class ScoreSystem;
class ScoreView;
class StaffMeasure;

constexpr int kCommonTimeGlyph = 223;
constexpr int kCutTimeGlyph = 224;
// A measure holds from two sixteenths to 32 quarters.
constexpr int kShortestMeasure = 512;
constexpr int kLongestMeasure = 32768;
constexpr int kQuarterUnit = 10;
constexpr int kHalfUnit = 11;
constexpr int kMustBeBetweenString = 579;
constexpr int kProgramTitleString = 3;

// 1 when beats of 2^unit ticks make a measure length that can be kept.
int IsValidTimeSignature(int beats, int unit);
// The common/cut flag survives only for 4/4 and 2/2.
int KeepsCommonFlag(int beats, int unit);
// 2^(12 - unit): 4 for a quarter-note beat.
int TimeDenominator(int unit);
// The dialogs' note glyph of a beat unit (clamped to 7..12).
int BeatUnitGlyph(int unit);

struct TimeGlyph
{
    int glyph = 0;
    int dx = 0;
    int dy = 0;

    bool operator==(const TimeGlyph&) const = default;
};
// The glyphs of a time signature relative to its x and the staff's
// bottom line: p is the view's vertical units per pixel (at least 2),
// percent the staff's size, halfWidth the common-time glyph's halved
// width. Returns the number of glyphs (at most 4).
int TimeSignatureGlyphs(int beats, int unit, int common, int p, int percent, int halfWidth,
                        TimeGlyph out[4]);

// Draws the staff measure's time signature where the row layout put it.
void DrawTimeSignature(StaffMeasure* cell, ScoreView* view, ScoreSystem* system);

// The message of a refused measure length, as the view's message box.
void ShowTimeLengthRefused();
// 1 when the staff measures carry the same beats, unit and common/cut flag.
int SameTimeSignature(const StaffMeasure* a, const StaffMeasure* b);
void SetTimeSignature(StaffMeasure* cell, int beats, int unit, int common);
// Clears the staff's hide-time-signature bit of the system.
void ShowTimeSignatureInSystem(ScoreSystem* system, int staff);
// 0 when a measure of first .. last has no column, or when notes there
// end past the length and the user declines (asked once); else 1.
int ConfirmNotesFit(ScoreDocument* document, int firstMeasure, int lastMeasure, int length);

// Every staff (and the master staff) from the view's measure through end
// (-1: up to the next time change) takes the signature, and the columns
// are refitted. 0 when refused (bad length, an end before the view's
// measure, a missing column, or the user declined to cut notes short);
// 1 when done.
int ChangeBeatsPerMeasure(ScoreView* view, int beats, int unit, int common, int endMeasure);
// Refits the columns of first .. last to the lengths; the layout goes stale.
void RefitMeasureLengths(ScoreView* view, int firstMeasure, int lastMeasure, int length,
                         int playingLength);
