// The hairpin's values and records: Flip and ordering, the three file
// forms with the old-value fix, new wedges, the Zuvi ZURA rule and the
// dialog's refusals.
#include "midi/PlaySettings.h"
#include "model/RecordBytes.h"
#include "signs/HairpinDialog.h"
#include "signs/HairpinObject.h"
#include "shell/Options.h"
#include "shell/OptionsTable.h"
#include "tests/shell/SettingsFixture.h"
#include "tests/model/MemoryStream.h"
#include "tests/signs/SignsFixture.h"
#include "win/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Sets the reading version while it lives.
class HairpinReadingVersion
{
  public:
    // Stores the version found, so the destructor puts that one back and not a fixed value. The
    // tests need this because Read chooses the record form by the global version, and an assertion
    // may leave the scope early.
    explicit HairpinReadingVersion(int version) : version_(gReadingFileVersion)
    {
        gReadingFileVersion = static_cast<std::uint16_t>(version);
    }
    ~HairpinReadingVersion() { gReadingFileVersion = version_; }
    // A copy would restore the version a second time, at a moment of its own, so copying is ruled
    // out.
    HairpinReadingVersion(const HairpinReadingVersion&) = delete;
    HairpinReadingVersion& operator=(const HairpinReadingVersion&) = delete;

  private:
    std::uint16_t version_;
};

// Builds a hairpin on the stack, without a document. The kind of transition lies above the low
// four bits of the destination field: 1 is stored as 0x10 and 2 as 0x20, and the destination
// itself stays 0.
HairpinObject Wedge(bool crescendo, int from, int to, int transition = 1)
{
    HairpinObject h;
    h.direction = crescendo ? HairpinObject::kCrescendo : HairpinObject::kDiminuendo;
    h.SetValues(from, to);
    h.message.destination = static_cast<std::uint16_t>(transition << 4);
    return h;
}

TEST(HairpinValues, FlipAndOrderingTable)
{
    // Each row runs one method: FlipValues when flip is set, OrderVelocityRange otherwise.
    struct Case
    {
        const char* name;
        bool crescendo;
        int from, to;
        int transition;
        bool flip;
        bool crescendoAfter;
        int fromAfter, toAfter;
    };
    // A flip normally exchanges the values, so (10, 30) becomes (30, 10). The pair a new wedge
    // gets is the exception: (0, 16) becomes (0, -16) and back, while (0, 40) is exchanged like
    // the others. Ordering puts the smaller value first for a crescendo and last for a diminuendo,
    // and it leaves an envelope, transition 2, alone.
    const Case cases[] = {
        {"flip of a new crescendo", true, 0, 16, 1, true, false, 0, -16},
        {"flip of a new diminuendo", false, 0, -16, 1, true, true, 0, 16},
        {"flip of (10, 30)", true, 10, 30, 1, true, false, 30, 10},
        {"flip of (30, 10)", false, 30, 10, 1, true, true, 10, 30},
        {"flip of a zero value with another change", true, 0, 40, 1, true, false, 40, 0},
        {"crescendo put in order", true, 30, 10, 1, false, true, 10, 30},
        {"diminuendo put in order", false, 10, 30, 1, false, false, 30, 10},
        {"ordered pair kept", true, -5, 20, 1, false, true, -5, 20},
        {"an envelope keeps its values", true, 30, 10, 2, false, true, 30, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HairpinObject h = Wedge(c.crescendo, c.from, c.to, c.transition);
        if (c.flip)
            h.FlipValues();
        else
            h.OrderVelocityRange();
        EXPECT_EQ(h.IsCrescendo(), c.crescendoAfter);
        EXPECT_EQ(h.From(), c.fromAfter);
        EXPECT_EQ(h.To(), c.toAfter);
    }
}

// Lays out the 38 bytes of the current record: the two values, flags and destination in bytes 0 to
// 7, two single bytes, three positions of 8 bytes from byte 10, then direction, line width and two
// extra bytes from 34.
std::vector<std::uint8_t> Record38(std::int16_t from, std::int16_t to, std::uint8_t direction)
{
    std::vector<std::uint8_t> r(HairpinObject::kRecordBytes, 0);
    // Writes 16 bits with the low byte first, whatever the byte order of the machine.
    const auto put = [&r](std::size_t at, std::uint16_t v)
    {
        r[at] = static_cast<std::uint8_t>(v);
        r[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    put(0, static_cast<std::uint16_t>(from));
    put(2, static_cast<std::uint16_t>(to));
    put(4, 0xFF03);
    // The low byte 0x13 holds transition 1 in its upper half and destination 3 in its lower half.
    put(6, 0x0113);
    r[8] = 7;
    r[9] = 11;
    // The fields grow with the index, so positions read in the wrong order show up. The last one
    // is 2, 512, 2048 and -174.
    for (int i = 0; i < 3; ++i)
    {
        put(10 + 8 * i, static_cast<std::uint16_t>(i));
        put(12 + 8 * i, static_cast<std::uint16_t>(256 * i));
        put(14 + 8 * i, static_cast<std::uint16_t>(1024 * i));
        put(16 + 8 * i, static_cast<std::uint16_t>(-87 * i));
    }
    r[34] = direction;
    r[35] = 9;
    r[36] = 0xAB;
    r[37] = 0xCD;
    return r;
}

TEST(HairpinRecord, CurrentRecordAndTheOldValueFix)
{
    struct Case
    {
        const char* name;
        int version;
        std::int16_t from, to;
        std::uint8_t direction;
        bool crescendo;
        int fromAfter, toAfter;
        // False where reading corrects something, because writing then gives the corrected bytes
        // and not the ones read.
        bool rewrittenSame;
    };
    // A diminuendo of (16, 0) becomes (0, -16) when the file is older than version 38 and stays as
    // it is from 38 on. A crescendo with the same values from version 37 is put in order as (0,
    // 16). A direction byte of 7 is brought down to a valid crescendo, so that row differs when
    // written again.
    const Case cases[] = {
        {"crescendo", 40, 0, 16, 1, true, 0, 16, true},
        {"diminuendo (16, 0) before 38", 37, 16, 0, 0, false, 0, -16, false},
        {"diminuendo (16, 0) from 38", 38, 16, 0, 0, false, 16, 0, true},
        {"crescendo (16, 0) before 38 is ordered", 37, 16, 0, 1, true, 0, 16, false},
        {"direction byte 7 reads as a crescendo", 40, 0, 16, 7, true, 0, 16, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HairpinReadingVersion reading(c.version);
        const std::vector<std::uint8_t> bytes = Record38(c.from, c.to, c.direction);
        MemoryStream in(bytes);
        HairpinObject h;
        ASSERT_EQ(h.Read(nullptr, &in), 1);
        // The record must be used up exactly, or whatever follows it in a file would be read from
        // the wrong place.
        EXPECT_EQ(in.Remaining(), 0u);
        EXPECT_EQ(h.IsCrescendo(), c.crescendo);
        EXPECT_LE(h.direction, 1) << "a drawable direction";
        EXPECT_EQ(h.From(), c.fromAfter);
        EXPECT_EQ(h.To(), c.toAfter);
        EXPECT_EQ(h.message.flags, 0xFF03);
        EXPECT_EQ(h.message.TransitionKind(), 1);
        EXPECT_EQ(h.message.transitionByte, 7);
        EXPECT_EQ(h.message.number, 11);
        EXPECT_EQ(h.positions[2].word0, 2);
        EXPECT_EQ(h.positions[2].tick, 512);
        EXPECT_EQ(h.positions[2].dx, 2048);
        EXPECT_EQ(h.positions[2].dy, -174);
        EXPECT_EQ(h.lineWidth, 9);
        EXPECT_EQ(h.extra[0], 0xAB);
        EXPECT_EQ(h.extra[1], 0xCD);
        EXPECT_EQ(h.Tick(), 0);
        MemoryStream out;
        ASSERT_EQ(h.Write(&out), 1);
        ASSERT_EQ(out.bytes.size(), bytes.size());
        EXPECT_EQ(out.bytes == bytes, c.rewrittenSame);
    }
}

// The older, shorter form keeps its values in single bytes and its flags in another arrangement.
// Reading turns both into the current fields.
TEST(HairpinRecord, TheRecordBeforeVersion24)
{
    struct Case
    {
        const char* name;
        std::uint8_t direction, value;
        // Signed, unlike the first value: -8 is stored as 0xF8 and must come back as -8, not 248.
        std::int8_t second;
        std::uint16_t oldFlags;
        std::uint16_t flags;
        int from, to;
    };
    // The old low flag byte becomes bit 0 and the high one bit 1, and 0x0F00 is added in each row:
    // 0x0101 gives 0x0F03 and 0x0100 gives 0x0F02. The value fix and the ordering apply here too,
    // so (16, 0) becomes (0, -16) and (50, 20) becomes (20, 50).
    const Case cases[] = {
        {"crescendo, enabled, velocity", 1, 10, 30, 0x0101, 0x0F03, 10, 30},
        {"diminuendo, volume", 0, 40, -8, 0x0001, 0x0F01, 40, -8},
        {"disabled diminuendo (16, 0) is fixed", 0, 16, 0, 0x0100, 0x0F02, 0, -16},
        {"crescendo ordered", 1, 50, 20, 0x0000, 0x0F00, 20, 50},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HairpinReadingVersion reading(23);
        std::vector<std::uint8_t> bytes(HairpinObject::kOldRecordBytes, 0);
        bytes[8] = 3;     // W2's measure offset
        bytes[10] = 0x80; // W2's tick
        bytes[24] = c.direction;
        bytes[25] = c.value;
        bytes[26] = static_cast<std::uint8_t>(c.second);
        bytes[27] = 12;
        bytes[28] = static_cast<std::uint8_t>(c.oldFlags);
        bytes[29] = static_cast<std::uint8_t>(c.oldFlags >> 8);
        MemoryStream in(bytes);
        HairpinObject h;
        ASSERT_EQ(h.Read(nullptr, &in), 1);
        EXPECT_EQ(in.Remaining(), 0u);
        EXPECT_EQ(h.message.flags, c.flags);
        // The test puts no transition into the old bytes, and reading still yields kind 1, the one
        // a new hairpin has.
        EXPECT_EQ(h.message.TransitionKind(), 1);
        EXPECT_EQ(h.From(), c.from);
        EXPECT_EQ(h.To(), c.to);
        EXPECT_EQ(h.lineWidth, 12);
        EXPECT_EQ(h.positions[1].word0, 3);
        EXPECT_EQ(h.positions[1].tick, 0x80);
        MemoryStream out;
        ASSERT_EQ(h.Write(&out), 1);
        EXPECT_EQ(out.bytes.size(), static_cast<std::size_t>(HairpinObject::kRecordBytes))
            << "written in the current form";
    }
}

TEST(HairpinRecord, ShortRecordsAndFailedWrites)
{
    // One byte short of the current form, one byte short of the old form, and an empty stream.
    // Read must answer 0 for each.
    for (const auto& [version, size] : {std::pair{40, 37}, std::pair{23, 29}, std::pair{40, 0}})
    {
        SCOPED_TRACE("version " + std::to_string(version) + ", " + std::to_string(size) + " bytes");
        HairpinReadingVersion reading(version);
        MemoryStream in(std::vector<std::uint8_t>(static_cast<std::size_t>(size), 1));
        HairpinObject h;
        EXPECT_EQ(h.Read(nullptr, &in), 0);
    }
    HairpinObject h;
    MemoryStream failing;
    // The stream gives out after 20 of the 38 bytes, so the failure comes in the middle of the
    // record.
    failing.writeLimit = 20;
    EXPECT_EQ(h.Write(&failing), 0) << "a failed write is not reported as written";
}

// The variant and the default destination are globals, so they are cleared after each test, before
// the base fixture takes down the document.
class HairpinInDocument : public SignsFixture
{
  protected:
    void TearDown() override
    {
        gHairpinDiminuendo = 0;
        gDefaultMidiDestination = 0;
        SignsFixture::TearDown();
    }
};

// The destination saved with the program options reaches new hairpins.
TEST_F(HairpinInDocument, NewWedgesTakeTheSavedDestination)
{
    TempFolder root;
    ASSERT_FALSE(root.path().empty());
    ScopedEnv config("XDG_CONFIG_HOME", root / "config");
    std::filesystem::create_directories(root / "config/velmora");
    win::SetRegistryDirectory(root / "config/velmora");
    // Saved as 2, then set to 0 and loaded, so the 2 expected below can come from nowhere but the
    // saved options.
    gDefaultMidiDestination = 2;
    SaveOptionsTable();
    gDefaultMidiDestination = 0;
    LoadOptionsTable();
    // The registry directory is reset before the assertion, so a failure does not leave it
    // pointing into the temporary folder.
    win::SetRegistryDirectory("");
    ASSERT_EQ(gDefaultMidiDestination, 2);
    HairpinObject* h = HairpinObject::ConstructNew(document);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->message.destination & 0xF, 2);
}

TEST_F(HairpinInDocument, NewWedgesOfBothVariants)
{
    gDefaultMidiDestination = 3;
    for (const bool diminuendo : {false, true})
    {
        SCOPED_TRACE(diminuendo ? "diminuendo" : "crescendo");
        gHairpinDiminuendo = diminuendo ? 1 : 0;
        HairpinObject* h = HairpinObject::ConstructNew(document);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->IsCrescendo(), !diminuendo);
        EXPECT_EQ(h->From(), 0);
        EXPECT_EQ(h->To(), diminuendo ? -16 : 16);
        // The mask leaves out the bits between, about which the test says nothing.
        EXPECT_EQ(h->message.flags & 0xFF03, 0xFF03);
        EXPECT_EQ(h->message.TransitionKind(), 1);
        EXPECT_EQ(h->message.destination & 0xF, 3);
        EXPECT_GT(h->lineWidth, 0);
        // Apex, upper and lower ends: 1024 long, 87 to each side.
        const AnchoredPosition& apex = diminuendo ? h->positions[1] : h->positions[0];
        // The first two positions change roles with the variant: a crescendo starts at its apex, a
        // diminuendo at its upper end with the apex second. The lower end is third in both.
        const AnchoredPosition& upper = diminuendo ? h->positions[0] : h->positions[1];
        const AnchoredPosition& lower = h->positions[2];
        // The absolute value is needed because the apex lies left of the ends in a crescendo and
        // right of them in a diminuendo.
        EXPECT_EQ(std::abs(upper.dx - apex.dx), 1024);
        EXPECT_EQ(upper.dx, lower.dx);
        EXPECT_EQ(lower.dy - upper.dy, 174);
        EXPECT_EQ(apex.dy, (upper.dy + lower.dy) / 2);
        // A clone is a separate object with the same fields.
        auto* copy = static_cast<HairpinObject*>(h->Clone(document, document));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, h);
        EXPECT_TRUE(copy->SameAs(*h));
        ScoreObject* other = document->CreateObject(ObjectType::Clef);
        ASSERT_NE(other, nullptr);
        // Assign answers 0 for an object of another type, here a clef, so a caller can tell that
        // nothing was taken over.
        EXPECT_EQ(copy->Assign(other), 0) << "another type is not taken";
    }
}

// OnChanged switches the MIDI flag on and puts the values in order. With the document's Zuvi ZURA
// setting it also rewrites them as a change that starts from 0.
TEST_F(HairpinInDocument, ChangesEnableAndOrderAndFollowZuviZura)
{
    struct Case
    {
        const char* name;
        bool zuvi;
        bool crescendo;
        int from, to;
        int transition;
        int fromAfter, toAfter;
    };
    // With the setting on, (10, 30) becomes (0, 20), the difference, and (-100, 100) would be 200
    // but is held at 63. A from-value of 0 gives the default change of 16 or -16 whatever the
    // to-value was. An envelope keeps its to-value and starts at 0.
    const Case cases[] = {
        {"ordered only", false, true, 30, 10, 1, 10, 30},
        {"zuvi: a change from the value", true, true, 10, 30, 1, 0, 20},
        {"zuvi: the change is bounded", true, true, -100, 100, 1, 0, 63},
        {"zuvi: zero value, crescendo", true, true, 0, 5, 1, 0, 16},
        {"zuvi: zero value, diminuendo", true, false, 0, -5, 1, 0, -16},
        {"zuvi: an envelope starts at 0", true, true, 30, 10, 2, 0, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        document->settings.playbackFlags =
            static_cast<std::uint8_t>(c.zuvi ? PlayFlag::kZuviZura : 0);
        HairpinObject h = Wedge(c.crescendo, c.from, c.to, c.transition);
        // Cleared first, so the enabled bit found afterwards must have been set by OnChanged.
        h.message.flags = 0;
        h.OnChanged(reinterpret_cast<ObjectValue>(view.get()));
        EXPECT_EQ(h.message.flags & HairpinObject::kMidiEnabled, HairpinObject::kMidiEnabled);
        EXPECT_EQ(h.From(), c.fromAfter);
        EXPECT_EQ(h.To(), c.toAfter);
    }
    document->settings.playbackFlags = 0;
}

TEST(HairpinDialogRules, FromAndToMustSuitTheDirection)
{
    struct Case
    {
        bool crescendo;
        int from, to;
        // The number of the message to show, or 0 when the values are accepted.
        int refusal;
    };
    // Equal values pass for a crescendo, so 16 to 16 is accepted and 17 to 16 is the first pair
    // refused.
    const Case cases[] = {
        {true, 0, 16, 0},
        {true, 16, 16, 0},
        {true, 17, 16, kCrescendoOrderString},
        {false, 0, -16, 0},
        {false, -16, 0, kDiminuendoOrderString},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from) + ", " + std::to_string(c.to));
        EXPECT_EQ(HairpinValuesRefusal(Wedge(c.crescendo, c.from, c.to)), c.refusal);
    }
}

} // namespace
