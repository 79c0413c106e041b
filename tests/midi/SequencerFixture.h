/*
 * Builds a small score in a view, runs the sequencer over it on a fake clock and hands tests what
 * was queued or sent. A test calls Make first, since the other builders write into the document it
 * stores, and then adds notes, barlines and marks. From there it either calls Order, which fills
 * the event queue without playing so that Nodes can look through it, or starts playback and lets
 * RunSession carry messages and time forward. Questions about repeats are answered from gAnswers
 * and logged in gQuestions.
 */
#pragma once
// A score view on the recording output and the fake clock, with helpers
// that build measures, notes and marks and run the sequencer over them.
#include "midi/MidiMaps.h"
#include "midi/NoteRendering.h"
#include "midi/PerformanceMarks.h"
#include "midi/PlaySettings.h"
#include "midi/Repeats.h"
#include "midi/Sequencer.h"
#include "midi/Session.h"
#include "midi/PlayerFixture.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/NoteObject.h"
#include "signs/RepeatEndingObject.h"
#include "text/TextLineObject.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "signs/DynamicMarkingObject.h"
#include "signs/TempoMarkObject.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>


inline std::vector<int> gAnswers;
inline std::vector<std::string> gQuestions;

// Answers are used up from the front in the order the questions come, and yes is given once they
// run out, so a test need not script a box it does not care about.
inline int ScriptedBox(const char* text, const char*, win::UINT)
{
    gQuestions.push_back(text);
    if (gAnswers.empty())
        return kAnswerYes;
    const int a = gAnswers.front();
    gAnswers.erase(gAnswers.begin());
    return a;
}

class SequencerFixture : public PlayerFixture
{
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        SetRepeatQuestionBox(&ScriptedBox);
        gAnswers.clear();
        gQuestions.clear();
    }
    void TearDown() override
    {
        // The view is closed while the player fixture beneath it is still up. The lines after it
        // reset global settings that a test may have changed and that would carry over into the
        // next one.
        if (view_)
            CloseViewWindow(view_);
        SetRepeatQuestionBox(nullptr);
        gSequencer.fileExport = 0;
        gSequencer.firstStaff = gSequencer.lastStaff = 1;
        gPlayer.settings.metronomeOn = 0;
        PlayerFixture::TearDown();
    }

    // Measures a system and systems a page: 0 keeps the defaults.
    ScoreDocument* Make(int staves, int measures, int perSystem = 0, int perPage = 0)
    {
        DocumentSettings settings = DocumentSettings::NewBlock();
        settings.staffCount = static_cast<std::uint8_t>(staves);
        settings.measureCount = static_cast<std::uint16_t>(measures);
        if (perSystem > 0)
            settings.measuresPerSystem = static_cast<std::uint8_t>(perSystem);
        if (perPage > 0)
            settings.systemsPerPage = static_cast<std::uint8_t>(perPage);
        settings.tempo = 120;
        view_ = NewScoreView(settings, "seq");
        EXPECT_NE(view_, nullptr);
        doc_ = view_ ? view_->document : nullptr;
        if (doc_) {
            EXPECT_EQ(doc_->measureCount, measures);
            // Staves count from 1, and a staff has four timbres; all of them start on port 0, so a
            // test sets another port or channel itself.
            for (int s = 1; s <= staves; ++s)
                for (int k = 0; k < 4; ++k)
                    doc_->staves[s]->timbres[k][Staff::kTimbrePort] = 0;
        }
        return doc_;
    }

    NoteObject* Note(int staff, int measure, int voice, int tick, int code, int position)
    {
        StaffMeasure* cell = StaffMeasureAt(doc_, staff, measure);
        ObjectList* list = cell ? cell->VoiceList(voice) : nullptr;
        NoteObject* note = doc_->NewObject<NoteObject>();
        if (!list || !note)
            return nullptr;
        note->tick = static_cast<std::uint16_t>(tick);
        note->durationCode = static_cast<std::uint8_t>(code);
        note->staffPosition = static_cast<std::int8_t>(position);
        // The note goes to the end of the voice's chain whatever its tick, so a test must add
        // notes in time order.
        InsertChainAfter(LastInChain(list), note);
        return note;
    }

    // The count is of extra passes: 2 plays the section three times, the default 1 twice. Clearing
    // repeatsAnalysed makes an earlier analysis of the score's repeats stale.
    void Barline(int measure, std::uint8_t code, int repeats = 1)
    {
        MeasureColumn* column = ColumnAt(doc_, measure);
        ASSERT_NE(column, nullptr);
        column->barlineByte = code;
        column->repeatCount = static_cast<std::uint8_t>(repeats);
        doc_->repeatsAnalysed = 0;
    }

    void Ending(int measure, int span, int pass)
    {
        auto* e = doc_->NewObject<RepeatEndingObject>();
        ASSERT_NE(e, nullptr);
        e->measureCount = static_cast<std::uint16_t>(span);
        e->passes[0] = static_cast<std::uint8_t>(pass);
        StaffMeasureAt(doc_, 1, measure)->Attach(e);
        doc_->repeatsAnalysed = 0;
    }

    void TextMark(int measure, const char* text, int glyph, int dx)
    {
        TextLineObject* t = TextLineObject::ConstructWithText(view_, text ? text : "");
        ASSERT_NE(t, nullptr);
        t->glyph = static_cast<std::uint16_t>(glyph);
        t->anchor.dx = static_cast<std::int16_t>(dx);
        StaffMeasureAt(doc_, 1, measure)->Attach(t);
        doc_->repeatsAnalysed = 0;
    }

    // The measures generated, from the measure-start nodes.
    std::vector<int> Order(int first, int last)
    {
        gPlayer.firstMeasure = first;
        gPlayer.firstMeasureCopy = first;
        gPlayer.lastMeasure = last;
        gPlayer.recording = 0;
        EXPECT_EQ(CheckRepeatMarks(doc_), 1);
        // The queue is emptied before the cursors go to the first measure and the sequencer is
        // prepared, so the nodes read below all come from this run.
        gPlayer.ResetQueues(false);
        gPlayer.lastQueuedTime = 0;
        ResetSequencerCursors(first);
        PrepareSequencer(view_);
        gSequencer.exhausted = 0;
        std::vector<int> order;
        // The limit of 200 fills makes a repeat that never ends show up as a wrong order instead
        // of a hang. Reading the queue afterwards removes nothing, so Nodes can follow.
        for (int i = 0; i < 200 && FillEventQueue(view_); ++i) {
        }
        for (EventNode* n = gPlayer.queue.head; n; n = n->next)
            if (n->kind == kEventMeasureStart)
                order.push_back(static_cast<int>(n->value));
        return order;
    }

    std::vector<EventNode*> Nodes(std::uint8_t kind)
    {
        std::vector<EventNode*> out;
        for (EventNode* n = gPlayer.queue.head; n; n = n->next)
            if (n->kind == kind)
                out.push_back(n);
        return out;
    }

    // Runs the messages the engine posted until the session ends or ms pass.
    int RunSession(int ms)
    {
        // Messages are handled before each fake millisecond passes, and the last Dispatch takes
        // what the final Advance posted. A result equal to ms means the limit was reached.
        int elapsed = 0;
        for (; elapsed < ms && (gPlayer.playing || gPlayer.running); ++elapsed) {
            Dispatch();
            Advance(1);
        }
        Dispatch();
        return elapsed;
    }
    void Dispatch()
    {
        for (const PostedMessage& m : PostedMessages::Take())
            HandlePlayerMessage(view_, m.message, m.wParam, m.lParam);
    }
    // Lines "milliseconds port hex-bytes" of what recording output 1 got.
    std::vector<std::string> EventLines()
    {
        std::vector<std::string> lines;
        for (const win::test::RecordedMidi& m : Sent(1)) {
            char line[64];
            // Times count from kStartMs, so bytes 90 3C 40 sent 500 ms after it give "500 A 90 3C
            // 40".
            int n = std::snprintf(line, sizeof line, "%lu A", static_cast<unsigned long>(m.time - kStartMs));
            for (unsigned char b : m.bytes)
                n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), " %02X", b);
            lines.push_back(line);
        }
        return lines;
    }

    void Tempo(int measure, int bpm, int unit)
    {
        auto* t = doc_->NewObject<TempoMarkObject>(doc_);
        ASSERT_NE(t, nullptr);
        t->message.flags |= MidiMessage::kEnabled;
        t->message.value = static_cast<std::int16_t>(bpm);
        t->message.destination = 0x0001;
        // The unit sits in the top four bits of flags: unit 2 gives 0x2000.
        t->flags = static_cast<std::uint16_t>(unit << 12);
        StaffMeasureAt(doc_, 1, measure)->Attach(t);
    }

    // dy: from the staff's bottom line, downward.
    void Dynamic(int staff, int measure, const char* text, int dy = 0)
    {
        auto* d = doc_->NewObject<DynamicMarkingObject>(doc_);
        ASSERT_NE(d, nullptr);
        // A volume dynamic: the key-velocity bit of a new mark cleared.
        d->message.flags |= MidiMessage::kEnabled;
        d->message.flags &= static_cast<std::uint16_t>(~0x0002);
        d->message.destination = 0;
        d->SetText(doc_, text);
        d->anchor.dy = static_cast<std::int16_t>(dy);
        StaffMeasureAt(doc_, staff, measure)->Attach(d);
    }

    ScoreView* view_ = nullptr;
    // Borrowed from view_ and not freed here; it must not be used once the view is closed.
    ScoreDocument* doc_ = nullptr;
};
