// Boxes and ellipses in the score file: the 16-byte record with its
// kept bits from version 33 on, short records refused, and both kinds
// saved, loaded and saved again unchanged.
#include "model/FileIO.h"
#include "model/RecordBytes.h"
#include "model/ScoreLoad.h"
#include "model/ScoreSave.h"
#include "view/PageImage.h"
#include "win/gdi_test.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/ObjectList.h"
#include "tests/model/MemoryStream.h"
#include "tests/model/ScoreFile_WholeFixture.h"
#include "text/EllipseObject.h"

#include <string>
#include <vector>

namespace
{

// Checks boxes and ellipses at three levels: the single record, the whole saved score and the
// painted page. The record test feeds bytes through a MemoryStream while this class holds
// gReadingFileVersion at the case's version and puts the old value back when its scope ends. The
// score tests attach objects to the first page and compare fields, file bytes or dark pixels. An
// ellipse is handled through a BoxObject pointer, so the same checks serve both kinds.
class BoxReadingVersion
{
  public:
    explicit BoxReadingVersion(int version) : version_(gReadingFileVersion)
    {
        gReadingFileVersion = static_cast<std::uint16_t>(version);
    }
    // Runs on every way out of the scope, including the continue after a refused record and a
    // failed ASSERT, so one case's version cannot leak into the next.
    ~BoxReadingVersion() { gReadingFileVersion = version_; }
    // A copy would put the saved version back a second time, when its own scope ended.
    BoxReadingVersion(const BoxReadingVersion&) = delete;
    BoxReadingVersion& operator=(const BoxReadingVersion&) = delete;

  private:
    std::uint16_t version_;
};

TEST(BoxRecord, FieldsKeptBitsByVersionAndShortRecords)
{
    // anchor (word0 0x0102, tick 0x0304, dx -2, dy 300), width -20, height 400,
    // frame 1, interior 0, width 140 units, kept 0xFF.
    const std::vector<std::uint8_t> full = {0x02, 0x01, 0x04, 0x03, 0xFE, 0xFF, 0x2C, 0x01,
                                            0xEC, 0xFF, 0x90, 0x01, 0x01, 0x00, 0x8C, 0xFF};
    // The last field is the value expected in the object after reading, not the byte in the
    // record, and it goes unused when the read is refused.
    struct Case
    {
        const char* name;
        std::uint32_t type;
        int version;
        std::vector<std::uint8_t> bytes;
        bool reads;
        std::uint8_t kept;
    };
    // Versions 32 and 33 stand on either side of the change: the stored 0xFF reads as 0 in the
    // first and is cut to 0x03 in the second. The short record has 15 of the 16 bytes, so it lacks
    // just the kept byte.
    const Case cases[] = {
        {"box, version 33 keeps bits 0-1", ObjectType::Box, 33, full, true, 0x03},
        {"ellipse, version 40", ObjectType::Ellipse, 40, full, true, 0x03},
        {"box, version 32 reads the kept field as 0", ObjectType::Box, 32, full, true, 0},
        {"ellipse, version 32", ObjectType::Ellipse, 32, full, true, 0},
        {"short record", ObjectType::Box, 40, {full.begin(), full.begin() + 15}, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BoxReadingVersion reading(c.version);
        BoxObject plainBox;
        EllipseObject plainEllipse;
        BoxObject* box = c.type == ObjectType::Box ? &plainBox : &plainEllipse;
        MemoryStream in(c.bytes);
        ASSERT_EQ(box->Read(nullptr, &in) != 0, c.reads);
        if (!c.reads)
            continue;
        EXPECT_EQ(box->anchor.word0, 0x0102);
        EXPECT_EQ(box->anchor.tick, 0x0304);
        EXPECT_EQ(box->anchor.dx, -2);
        EXPECT_EQ(box->anchor.dy, 300);
        // The bytes EC FF are little-endian 0xFFEC, which is -20 as a signed 16-bit number; an
        // unsigned read would give 65516.
        EXPECT_EQ(box->width, -20);
        EXPECT_EQ(box->height, 400);
        EXPECT_EQ(box->frame, BoxObject::kWhiteout);
        EXPECT_EQ(box->interior, BoxObject::kBlack);
        // 0x8C is 140, above the signed byte limit of 127, so the width must be read as unsigned.
        EXPECT_EQ(box->lineWidth, 140);
        EXPECT_EQ(box->kept, c.kept);
        EXPECT_EQ(box->PaintsFirst(), 1);
        MemoryStream out;
        ASSERT_EQ(box->Write(&out), BoxObject::kRecordBytes);
        std::vector<std::uint8_t> expected = full;
        // Writing does not bring back dropped bits: the 0xFF read in goes out as 0x03 or 0, while
        // the other 15 bytes must match the input.
        expected[15] = c.kept;
        EXPECT_EQ(out.bytes, expected);
        // Assign copies within a type, never across.
        BoxObject otherBox;
        EllipseObject otherEllipse;
        BoxObject* same = c.type == ObjectType::Box ? &otherBox : &otherEllipse;
        BoxObject* different = c.type == ObjectType::Box ? &otherEllipse : &otherBox;
        EXPECT_EQ(same->Assign(box), 1);
        EXPECT_EQ(same->width, box->width);
        EXPECT_EQ(same->kept, box->kept);
        EXPECT_EQ(different->Assign(box), 0);
        // A refused Assign must leave its target alone: the width stays at the 0 of a new object
        // instead of becoming -20.
        EXPECT_EQ(different->width, 0);
    }
    BoxObject box;
    EXPECT_EQ(box.interior, BoxObject::kTransparent) << "new boxes are transparent";
    EXPECT_EQ(box.PaintsFirst(), 0);
    MemoryStream failing;
    failing.writeLimit = 3;
    EXPECT_EQ(box.Write(&failing), 0) << "a failed write is not reported as written";
}

TEST(BoxRecord, LineWidthCodesAndUnits)
{
    // Codes 0 to 4 double from 8 units, so code 3 gives 64. The larger values tried are units
    // already, which is why 4 and 128 both mean 128 units.
    const std::pair<int, int> cases[] = {{0, 8}, {1, 16}, {2, 32}, {3, 64}, {4, 128},
                                         {5, 5}, {128, 128}, {255, 255}};
    for (const auto& [code, units] : cases)
    {
        SCOPED_TRACE(code);
        EXPECT_EQ(LineWidthUnits(code), units);
    }
}

class BoxScoreFile : public ScoreFileFolder
{
};

TEST_F(BoxScoreFile, BoxesAndEllipsesSaveLoadAndSaveAgainUnchanged)
{
    ScoreView* made = NewScoreWith(1, 2, false);
    ASSERT_NE(made, nullptr);
    ScoreDocument* document = made->document;
    struct Written
    {
        std::uint32_t type;
        int width;
        int height;
        std::uint8_t frame;
        std::uint8_t interior;
        std::uint8_t lineWidth;
    };
    // The extents pass one byte on purpose of the check: 256 cut to its low byte would be 0 and
    // 300 would be 44. The line widths cover both a code and plain units.
    const Written written[] = {{ObjectType::Box, 400, 200, 0, 2, 1},
                               {ObjectType::Ellipse, 256, 300, 1, 0, 128},
                               {ObjectType::Box, 44, 256, 0, 1, 255}};
    for (const Written& w : written)
    {
        auto* box = static_cast<BoxObject*>(document->CreateObject(w.type));
        ASSERT_NE(box, nullptr);
        box->anchor.dx = 100;
        box->anchor.dy = 200;
        box->width = w.width;
        box->height = w.height;
        box->frame = w.frame;
        box->interior = w.interior;
        box->lineWidth = w.lineWidth;
        // Reading keeps bits 0 and 1 of this field, so 2 survives a load where 4 would be lost.
        box->kept = 2;
        document->firstPage.Attach(box);
    }
    // Flattens the boxes and ellipses to numbers in list order, so one comparison covers order,
    // type and fields. The anchor's word0 and tick are left out; the byte comparison at the end
    // covers them.
    const auto list = [](ScoreDocument* d)
    {
        std::vector<std::vector<int>> found;
        for (ScoreObject* o = d->firstPage.FirstAttached(); o; o = o->next)
            if (o->typeId == ObjectType::Box || o->typeId == ObjectType::Ellipse)
            {
                const auto* b = static_cast<const BoxObject*>(o);
                found.push_back({static_cast<int>(o->typeId), b->anchor.dx, b->anchor.dy,
                                 b->width, b->height, b->frame, b->interior, b->lineWidth,
                                 b->kept});
            }
        return found;
    };
    const auto before = list(document);
    // Without this count, two empty lists would compare equal after loading.
    ASSERT_EQ(before.size(), std::size(written));
    const std::string path = Path("Boxes.vl");
    ASSERT_TRUE(SaveAt(made, path));
    const std::vector<std::uint8_t> first = Bytes(path);
    ASSERT_FALSE(first.empty());
    int error = 0;
    ScoreView* back = LoadScoreBytes(first.data(), first.size(), "Boxes copy", &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(list(back->document), before);
    ScoreFileWriter out;
    ASSERT_EQ(WriteScore(&out, back->document, back->ownSystem), 0);
    EXPECT_EQ(out.bytes, first);
}

// Drawn on a page: a black interior fills the box or the ellipse inscribed
// in it, a transparent one leaves only the frame, whose width follows the
// width code or the units given, and a whiteout frame does not show on
// white paper.
TEST_F(BoxScoreFile, FramesAndInteriorsPaintTheirShare)
{
    constexpr int kZoom = 4;
    // At zoom 4 this side is 1024 * 4 / 128 = 32 pixels.
    constexpr int kSide = 1024;
    // Pixels of the square's side at the zoom.
    constexpr int kSidePixels = kSide * kZoom / 128;
    struct Case
    {
        const char* name;
        std::uint32_t type;
        std::uint8_t frame;
        std::uint8_t interior;
        std::uint8_t lineWidth;
        int fewest;
        int most;
    };
    // The area is 32 * 32 = 1024 pixels, so a black box may add 972 to 1126. An inscribed ellipse
    // covers pi/4 of it, about 804, within its limits of 716 and 870.
    constexpr int kArea = kSidePixels * kSidePixels;
    // The rim is 4 * 32 = 128 pixels for a line one pixel wide. A 128-unit frame is 4 pixels wide
    // at this zoom, about 512 in all, within the limits of 384 and 768.
    constexpr int kRim = 4 * kSidePixels;
    const Case cases[] = {
        {"black box", ObjectType::Box, 0, 0, 0, kArea * 95 / 100, kArea * 110 / 100},
        {"black ellipse", ObjectType::Ellipse, 0, 0, 0, kArea * 70 / 100, kArea * 85 / 100},
        {"transparent box, thin frame", ObjectType::Box, 0, 2, 0, kRim * 80 / 100, kRim * 150 / 100},
        {"transparent box, 128-unit frame", ObjectType::Box, 0, 2, 128, kRim * 3, kRim * 6},
        {"transparent box, code 4 frame", ObjectType::Box, 0, 2, 4, kRim * 3, kRim * 6},
        {"whiteout frame and interior", ObjectType::Box, 1, 1, 3, 0, 0},
    };
    // A pixel counts only if red, green and blue are each below 0x60, so pale edge pixels and
    // strong colours are left out.
    const auto darkPixels = [](const win::test::Image& image)
    {
        int dark = 0;
        for (win::COLORREF c : image.pixels)
            if ((c & 0xFF) < 0x60 && ((c >> 8) & 0xFF) < 0x60 && ((c >> 16) & 0xFF) < 0x60)
                ++dark;
        return dark;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a new score, so boxes from earlier cases add no ink.
        ScoreView* made = NewScoreWith(1, 2, false);
        ASSERT_NE(made, nullptr);
        ScoreDocument* document = made->document;
        win::test::Image before;
        std::string error;
        ASSERT_TRUE(RenderPageImage(document, 1, kZoom, &before, &error)) << error;
        auto* box = static_cast<BoxObject*>(document->CreateObject(c.type));
        ASSERT_NE(box, nullptr);
        // Low on the page, clear of the staves.
        box->anchor.word0 = 20;
        box->anchor.tick = 60;
        box->width = box->height = kSide;
        box->frame = c.frame;
        box->interior = c.interior;
        box->lineWidth = c.lineWidth;
        document->firstPage.Attach(box);
        win::test::Image after;
        ASSERT_TRUE(RenderPageImage(document, 1, kZoom, &after, &error)) << error;
        // Subtracting the first image removes the staves' own ink. A box over existing ink would
        // spoil the difference, since a pixel already dark adds nothing and a whiteout could make
        // the count negative.
        const int added = darkPixels(after) - darkPixels(before);
        EXPECT_GE(added, c.fewest);
        EXPECT_LE(added, c.most);
    }
}

// The sample shows a transparent box with a 16-unit frame round its title
// and an ellipse bound to the upper staff's measure 2.
TEST_F(BoxScoreFile, TheSampleHoldsItsTitleBoxAndNoteEllipse)
{
    const std::vector<std::uint8_t> bytes =
        Bytes(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl");
    ASSERT_FALSE(bytes.empty());
    int error = 0;
    ScoreView* sample = LoadScoreBytes(bytes.data(), bytes.size(), "Sample copy", &error);
    ASSERT_NE(sample, nullptr) << error;
    ScoreDocument* document = sample->document;
    const BoxObject* box = nullptr;
    for (ScoreObject* o = document->firstPage.FirstAttached(); o; o = o->next)
        if (o->typeId == ObjectType::Box)
            box = static_cast<const BoxObject*>(o);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->interior, BoxObject::kTransparent);
    EXPECT_EQ(box->PenWidth(), 16);
    EXPECT_GT(box->width, box->height);
    const BoxObject* ellipse = nullptr;
    StaffMeasure* cell = document->StaffAt(1)->MeasureAt(2);
    ASSERT_NE(cell, nullptr);
    ObjectList* list = cell->AttachedField();
    ASSERT_NE(list, nullptr);
    // The field is the list's head, not an attached object, so the walk starts at its next.
    for (ScoreObject* o = list->next; o; o = o->next)
        if (o->typeId == ObjectType::Ellipse)
            ellipse = static_cast<const BoxObject*>(o);
    ASSERT_NE(ellipse, nullptr);
    // The record can hold negative extents, as the -20 above shows, so the sign is checked too.
    EXPECT_GT(ellipse->width, 0);
    EXPECT_GT(ellipse->height, 0);
}

} // namespace
