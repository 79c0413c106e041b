/*
 * Checks how FillShortEvent turns a status, staff, timbre slot and two data bytes into a packed
 * message in an event node. The fixture builds a real three-staff document, SetSlot gives a slot
 * its port and channel, and Prime marks the node beforehand. A return of 1 must come with the
 * fields filled, and a return of 0 with the marks still in place.
 */
#include "midi/EventQueue.h"
#include "model/DocumentPool.h"
#include "model/DocumentSettings.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"

#include <gtest/gtest.h>

namespace {

constexpr int kStaves = 3;

// A document of three staves whose channel slots the cases set.
class FillShortEventTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pool_ = new DocumentPool();
        DocumentSettings settings = DocumentSettings::NewBlock();
        settings.staffCount = kStaves;
        document_ = NewDocument(pool_, settings);
        ASSERT_NE(document_, nullptr);
        ASSERT_EQ(document_->staffCount, kStaves);
        // Staves are numbered from 1, so index 0 is no staff of the score.
        for (int s = 1; s <= kStaves; ++s)
            ASSERT_NE(document_->staves[s], nullptr);
    }

    void TearDown() override
    {
        // Once a document exists, the pool is released through it; deleting pool_ directly is only
        // for a SetUp in which NewDocument failed. googletest runs TearDown after a fatal failure
        // in SetUp too.
        if (document_) {
            DestroyDocument(document_);
            FreeDocumentPool(document_);
        } else {
            delete pool_;
        }
    }

    void SetSlot(int staff, int slot, std::uint8_t port, std::uint8_t channel)
    {
        document_->staves[staff]->timbres[slot][Staff::kTimbrePort] = port;
        document_->staves[staff]->timbres[slot][Staff::kTimbreChannel] = channel;
    }

    // A node as AllocEventNode leaves it, with marks in the fields a fill sets.
    static void Prime(EventNode& node)
    {
        // These values differ from what the filling cases expect, so a field that was not written
        // shows up. The priority is a real one because a fill must leave it as it was.
        node.time = -77;
        node.kind = kEventConsumed;
        node.staff = 99;
        node.voice = 99;
        node.value = 0xDEADBEEF;
        node.port = 99;
        node.priority = kPriorityNoteOn;
    }

    DocumentPool* pool_ = nullptr;
    ScoreDocument* document_ = nullptr;
};

TEST_F(FillShortEventTest, PacksTheSlotsChannelAndPort)
{
    struct Case
    {
        const char* name;
        int staff;
        int slot;
        std::uint8_t port;
        std::uint8_t channel;
        std::uint8_t status;
        std::uint8_t data1;
        std::uint8_t data2;
        std::uint32_t value;
        std::uint8_t nodePort;
    };
    // The value holds status and channel in the low byte, then data1, then data2. For status 0x90,
    // channel 9, key 36 (0x24) and velocity 90 (0x5A) that makes 0x5A2499. Only the low four bits
    // of the channel count, so 0x13 gives 0x93. Ports up to 7 pass through, while 8 and kNoPort
    // become 0.
    const Case cases[] = {
        {"note on, first slot", 1, 0, 0, 0, 0x90, 60, 100, 0x643C90, 0},
        {"channel in the low nibble, port kept", 2, 1, 3, 9, 0x90, 36, 90, 0x5A2499, 3},
        {"program change on the last channel", 3, 3, 7, 15, 0xC0, 41, 0, 0x0029CF, 7},
        {"controller, both data bytes", 1, 2, 5, 4, 0xB0, 7, 127, 0x7F07B4, 5},
        {"port 8 plays on port 0", 2, 2, 8, 2, 0x80, 64, 0, 0x004082, 0},
        {"no port plays on port 0", 3, 0, Staff::kNoPort, 1, 0xE0, 0, 64, 0x4000E1, 0},
        {"channel byte above 15 keeps the message type", 1, 3, 1, 0x13, 0x90, 60, 1, 0x013C93, 1},
        {"last staff", kStaves, 1, 6, 10, 0xA0, 72, 30, 0x1E48AA, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSlot(c.staff, c.slot, c.port, c.channel);
        EventNode node;
        Prime(node);
        ASSERT_EQ(FillShortEvent(&node, document_, 2048, c.status, c.staff, 2, c.slot, c.data1, c.data2), 1);
        EXPECT_EQ(node.value, c.value);
        EXPECT_EQ(node.port, c.nodePort);
        EXPECT_EQ(node.time, 2048);
        EXPECT_EQ(node.kind, kEventShortMessage);
        EXPECT_EQ(node.staff, c.staff);
        EXPECT_EQ(node.voice, 2);
        EXPECT_EQ(node.priority, kPriorityNoteOn);
    }
}

TEST_F(FillShortEventTest, LeavesTheNodeAloneWithoutStaffOrSlot)
{
    // Staff 1, slot 0 is made usable, so the row without a document can fail only for want of the
    // document.
    SetSlot(1, 0, 2, 5);
    struct Case
    {
        const char* name;
        bool withDocument;
        int staff;
        int slot;
    };
    // Each row spoils one argument. The out-of-range indexes must be refused before they reach the
    // staves or timbres arrays, where they would read out of bounds.
    const Case cases[] = {
        {"staff 0 is not a staff of the score", true, 0, 0},
        {"staff past the staff count", true, kStaves + 1, 0},
        {"negative staff", true, -1, 0},
        {"staff past every slot of the document", true, ScoreDocument::kStaffSlots, 0},
        {"slot past the fourth", true, 1, 4},
        {"negative slot", true, 1, -1},
        {"no document", false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventNode node;
        Prime(node);
        EXPECT_EQ(FillShortEvent(&node, c.withDocument ? document_ : nullptr, 0, 0x90, c.staff, 0, c.slot, 60, 100), 0);
        EXPECT_EQ(node.time, -77);
        EXPECT_EQ(node.kind, kEventConsumed);
        EXPECT_EQ(node.staff, 99);
        EXPECT_EQ(node.voice, 99);
        EXPECT_EQ(node.value, 0xDEADBEEFu);
        EXPECT_EQ(node.port, 99);
    }
    // A null node is refused with otherwise valid arguments, so the check has to come before the
    // first write.
    EXPECT_EQ(FillShortEvent(nullptr, document_, 0, 0x90, 1, 0, 0, 60, 100), 0);
}

TEST_F(FillShortEventTest, DeletedStaffIsNotFilled)
{
    // A staff slot inside the count but without a staff (a document that ran
    // out of memory while being built).
    Staff* kept = document_->staves[2];
    // Staff 2 passes the range check against the staff count, so the pointer itself must be tested
    // as well.
    document_->staves[2] = nullptr;
    EventNode node;
    Prime(node);
    EXPECT_EQ(FillShortEvent(&node, document_, 0, 0x90, 2, 0, 0, 60, 100), 0);
    EXPECT_EQ(node.value, 0xDEADBEEFu);
    // Put back so that TearDown destroys a complete document. The checks above are EXPECTs, which
    // do not return early, so a failing one cannot skip this line.
    document_->staves[2] = kept;
}

} // namespace
