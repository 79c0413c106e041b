#pragma once
// Giving measures new widths: respacing one measure after an edit and
// reformatting a system, a page or the whole score in the document's
// spacing style.
#include <cstdint>

class MeasureColumn;
class ScoreDocument;
class ScorePage;
class ScoreSystem;
struct ViewDrawingState;
struct SpacingSegment;

// Bits of the document's format flags.
constexpr std::uint16_t kFormatEngraver = 0x01;
constexpr std::uint16_t kFormatSpaceAccidentals = 0x02;
constexpr std::uint16_t kFormatSpaceLyrics = 0x04;
constexpr std::uint16_t kFormatSpreadChanges = 0x08;

// 0 when nothing changed (and for a locked column), else the respacing
// result with 1 (2 with spread) added when the accidentals moved; 1
// whenever update ran.
int ReformatMeasureColumn(MeasureColumn* column, ViewDrawingState* view, int spread, int update);
void FinishMeasureRespace(MeasureColumn* column, ViewDrawingState* view, SpacingSegment* oldList,
                          int oldRate, int mode);
void ReformatSystem(ScoreSystem* system, ViewDrawingState* view, ScorePage* page);
int EngraverSpaceSystem(ScoreSystem* system, ViewDrawingState* view, ScorePage* page);
void FormatPage(ScorePage* page, ViewDrawingState* view);
void FormatAllPages(ScoreDocument* document, ViewDrawingState* view);
