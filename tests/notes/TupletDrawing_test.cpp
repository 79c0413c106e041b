// Tuplets as they are painted: the bracket and curve follow the document's
// metrics, and the selection toggles them in XOR so that a second toggle
// gives the picture back bit for bit.
#include "model/DocumentSettings.h"
#include "notes/TupletObject.h"
#include "tests/notes/NoteDrawingFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace tuplet_drawing_test
{

constexpr int kEighth = 9;

// Lays out real chords and paints on the fixture's canvas, so the tests judge pixels and not only
// stored values.
class TupletDrawingTest : public NoteDrawingFixture
{
  protected:
    // A triplet of eighths, stems up, with its tuplet in the style.
    TupletObject* Triplet(int style)
    {
        std::vector<NoteObject*> chords;
        for (int i = 0; i < 3; ++i)
        {
            // Three eighths share 1024 ticks, so the chords start at 0, 341 and 682. Each stands
            // one position higher than the one before.
            NoteObject* chord = Chord(1, 341 * i, kEighth, {-3 - i});
            if (!chord)
                return nullptr;
            chord->tupletKind = 1;
            chord->stemUp = 1;
            LayOut(chord, 1, 1);
            chords.push_back(chord);
        }
        Stand(1);
        win::POINT at{TickX(1, 0), PositionY(-12)};
        // The bracket gets its line width here, at construction, so a test that changes the
        // metrics has to do so before it calls Triplet.
        TupletObject* tuplet = TupletObject::Construct(document, &at, TupletLineWidth(document));
        if (!tuplet || !AttachTuplet(tuplet, view, chords[0], style, "3"))
            return nullptr;
        return tuplet;
    }

    // Counts the ink on the whole canvas; anything painted earlier is included, so callers clear
    // it or subtract a count taken before.
    int Ink() { return InkIn(Pixels(), 0, 0, kWidth, kHeight); }
};

TEST_F(TupletDrawingTest, SelectionTogglesTheBracketOrCurveInXor)
{
    for (int style : {TupletObject::kSquareBracket, TupletObject::kCurvedBracket,
                      TupletObject::kNumberOnly})
    {
        SCOPED_TRACE(style);
        // Removes the tuplet of the previous style together with its notes, so that only one group
        // stands in the measure.
        for (int v = 0; v < StaffMeasure::kVoices; ++v)
            Cell(1, 1)->DeleteVoice(view, v);
        TupletObject* tuplet = Triplet(style);
        ASSERT_NE(nullptr, tuplet);
        tuplet->Draw(view, 0);
        const win::test::Image drawn = Pixels();
        // Without ink the comparisons below would hold for a blank canvas and prove nothing.
        ASSERT_GT(InkIn(drawn, 0, 0, kWidth, kHeight), 0);

        // The first toggle inverts the line's pixels and the second inverts them back, which works
        // only if both calls cover exactly the same pixels.
        tuplet->InvalidateSelection(view);
        const win::test::Image selected = Pixels();
        if (style == TupletObject::kNumberOnly)
            EXPECT_TRUE(selected == drawn) << "no line to toggle";
        else
            EXPECT_FALSE(selected == drawn) << "the line is drawn in XOR";
        tuplet->InvalidateSelection(view);
        EXPECT_TRUE(Pixels() == drawn) << "a second toggle restores the picture";
        win::PatBlt(canvas, 0, 0, kWidth, kHeight, win::WHITENESS);
    }
}

TEST_F(TupletDrawingTest, LineWidthAndCurveThicknessFollowTheDocumentMetrics)
{
    // From the metrics of a new score, whose tuplet values are the defaults.
    DocumentSettings& settings = document->settings;
    const DocumentSettings fresh = DocumentSettings::NewBlock();
    // The fallback check further down compares with the width and thickness measured here, so
    // these must come from default metrics and not from whatever the fixture has set.
    for (int slot : {DocumentSettings::StaffLineWid, DocumentSettings::SlurWid})
        settings.fixedMetrics[slot] = fresh.fixedMetrics[slot];
    const std::int16_t staffLine = settings.fixedMetrics[DocumentSettings::StaffLineWid];
    const std::int16_t slur = settings.fixedMetrics[DocumentSettings::SlurWid];
    ASSERT_GT(staffLine, 0);
    ASSERT_GT(slur, 0);
    const int width = TupletLineWidth(document);
    const int thickness = TupletCurveThickness(document);
    ASSERT_GT(width, 0);
    ASSERT_GT(thickness, 0);

    struct Case
    {
        int staffLineFactor;
        int slurFactor;
    };
    // The two factors differ in each case, so a width that followed the slur metric, or a curve
    // that followed the staff line, would show.
    for (const Case& c : {Case{2, 1}, Case{1, 3}, Case{3, 2}})
    {
        SCOPED_TRACE(c.staffLineFactor * 10 + c.slurFactor);
        settings.fixedMetrics[DocumentSettings::StaffLineWid] =
            static_cast<std::int16_t>(staffLine * c.staffLineFactor);
        settings.fixedMetrics[DocumentSettings::SlurWid] =
            static_cast<std::int16_t>(slur * c.slurFactor);
        // The base width is already rounded, and multiplying it multiplies that error too, hence a
        // tolerance as large as the factor.
        EXPECT_NEAR(TupletLineWidth(document), width * c.staffLineFactor, c.staffLineFactor);
        EXPECT_NEAR(TupletCurveThickness(document), thickness * c.slurFactor, c.slurFactor);
    }
    // A damaged or empty metric falls back on the default; a huge one
    // still fits the bracket's byte.
    settings.fixedMetrics[DocumentSettings::StaffLineWid] = 0;
    settings.fixedMetrics[DocumentSettings::SlurWid] = -5;
    EXPECT_EQ(width, TupletLineWidth(document));
    EXPECT_EQ(thickness, TupletCurveThickness(document));
    settings.fixedMetrics[DocumentSettings::StaffLineWid] = 32767;
    // 127 is the largest value a signed byte can hold.
    EXPECT_LE(TupletLineWidth(document), 127);

    // Drawn: a new bracket takes the width, a curve the thickness (the
    // number is the same each time).
    int curveInk[2] = {};
    int bracketInk[2] = {};
    // Each style is painted twice, the second time with its metric doubled: 3 and then 6 times the
    // staff line, 2 and then 4 times the slur.
    for (int factor = 1; factor <= 2; ++factor)
    {
        settings.fixedMetrics[DocumentSettings::StaffLineWid] =
            static_cast<std::int16_t>(staffLine * 3 * factor);
        settings.fixedMetrics[DocumentSettings::SlurWid] =
            static_cast<std::int16_t>(slur * 2 * factor);
        for (int style : {TupletObject::kSquareBracket, TupletObject::kCurvedBracket})
        {
            for (int v = 0; v < StaffMeasure::kVoices; ++v)
                Cell(1, 1)->DeleteVoice(view, v);
            win::PatBlt(canvas, 0, 0, kWidth, kHeight, win::WHITENESS);
            TupletObject* tuplet = Triplet(style);
            ASSERT_NE(nullptr, tuplet);
            // Taken after the group is set up, so that only what Draw adds is counted.
            const int before = Ink();
            tuplet->Draw(view, 0);
            (style == TupletObject::kSquareBracket ? bracketInk : curveInk)[factor - 1] =
                Ink() - before;
        }
    }
    EXPECT_GT(bracketInk[0], 0);
    EXPECT_GT(curveInk[0], 0);
    // The number alone would make the counts above positive. Since it does not change, the growth
    // from the first pass to the second has to come from the line or curve.
    EXPECT_GT(bracketInk[1], bracketInk[0]);
    EXPECT_GT(curveInk[1], curveInk[0]);
}

} // namespace tuplet_drawing_test
