#pragma once
// Giving measures new widths: respacing one measure after an edit and
// reformatting a system, a page or the whole score in the document's
// spacing style.
#include <cstdint>

class MeasureColumn;
class ScoreDocument;
class ScorePage;
class ScoreSystem;
class ScoreView;
struct SpacingSegment;

// Bits of the document's format flags.
constexpr std::uint16_t kFormatEngraver = 0x01;
constexpr std::uint16_t kFormatSpaceAccidentals = 0x02;
constexpr std::uint16_t kFormatSpaceLyrics = 0x04;
constexpr std::uint16_t kFormatSpreadChanges = 0x08;

// 0 when nothing changed (and for a locked column), else the respacing
// result with 1 (2 with spread) added when the accidentals moved; 1
// whenever update ran.
int ReformatMeasureColumn(MeasureColumn* column, ScoreView* view, int spread, int update);
void FinishMeasureRespace(MeasureColumn* column, ScoreView* view, SpacingSegment* oldList,
                          int oldRate, int mode);
void ReformatSystem(ScoreSystem* system, ScoreView* view, ScorePage* page);
int EngraverSpaceSystem(ScoreSystem* system, ScoreView* view, ScorePage* page);
void FormatPage(ScorePage* page, ScoreView* view);
void FormatAllPages(ScoreDocument* document, ScoreView* view);
