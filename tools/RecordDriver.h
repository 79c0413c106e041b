#pragma once
// Records a performance into a score on the fake multimedia clock, for the
// test tool and the tests: the messages arrive at a recording input as from
// a keyboard, timed from the first recorded downbeat (after any count-in).
#include "midi/MidiInput.h"
#include "midi/MidiPlayer.h"
#include "midi/PlayerMessages.h"
#include "midi/RecordConversion.h"
#include "midi/Session.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/NoteDuration.h"
#include "notes/PitchOfNote.h"
#include "notes/TimedObject.h"
#include "view/ScoreView.h"
#include "win/mm_test.h"
#include "win/multimedia.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace record_driver
{

struct PerformedMessage
{
    int ms = 0;
    win::DWORD message = 0;
};

struct Posted
{
    win::UINT message;
    win::WPARAM wParam;
    win::LPARAM lParam;
};

inline std::mutex& PostedMutex()
{
    static std::mutex mutex;
    return mutex;
}

inline std::deque<Posted>& PostedQueue()
{
    static std::deque<Posted> queue;
    return queue;
}

// The player's message sink while a performance is recorded.
inline void Sink(win::HWND, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    std::lock_guard<std::mutex> lock(PostedMutex());
    PostedQueue().push_back({message, wParam, lParam});
}

inline void Dispatch(ScoreView* view)
{
    for (;;) {
        Posted p;
        {
            std::lock_guard<std::mutex> lock(PostedMutex());
            if (PostedQueue().empty())
                return;
            p = PostedQueue().front();
            PostedQueue().pop_front();
        }
        HandlePlayerMessage(view, p.message, p.wParam, p.lParam);
    }
}

// Lines "milliseconds hex-bytes" ("0 90 3C 64" or "0 903C64"); blank lines
// and lines starting with '#' are skipped. False with the line number in
// error for a line that does not read.
inline bool ParsePerformance(const std::string& text, std::vector<PerformedMessage>& out, int* errorLine)
{
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::size_t i = line.find_first_not_of(" \t\r");
        if (i == std::string::npos || line[i] == '#')
            continue;
        PerformedMessage m;
        char* end = nullptr;
        const long ms = std::strtol(line.c_str() + i, &end, 10);
        if (end == line.c_str() + i) {
            if (errorLine)
                *errorLine = number;
            return false;
        }
        std::string hex;
        for (const char* p = end; *p; ++p) {
            if (std::isxdigit(static_cast<unsigned char>(*p)))
                hex += *p;
            else if (*p != ' ' && *p != '\t' && *p != '\r') {
                if (errorLine)
                    *errorLine = number;
                return false;
            }
        }
        if (hex.empty() || hex.size() % 2 != 0 || hex.size() > 6) {
            if (errorLine)
                *errorLine = number;
            return false;
        }
        for (std::size_t b = 0; b < hex.size(); b += 2)
            m.message |= static_cast<win::DWORD>(std::stoul(hex.substr(b, 2), nullptr, 16)) << (4 * b);
        m.ms = static_cast<int>(ms);
        out.push_back(m);
    }
    return true;
}

// The tick the recording input stamps on a message arriving now.
inline std::int32_t TickNow()
{
    return RecordedTime(win::timeGetTime() - gPlayer.inputStartTime);
}

// Records the performance into the view from its current settings: starts
// the recording, injects each message when its time has come, stops one
// measure after the last one. Returns false when the session did not start.
inline bool RecordPerformance(ScoreView* view, win::UINT inputId, std::vector<PerformedMessage> messages)
{
    // In time order; messages of one time keep the order they were given.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const PerformedMessage& a, const PerformedMessage& b) { return a.ms < b.ms; });
    SetPlayerMessageSink(&Sink);
    gTransport.recordArmed = 1;
    gPlayer.StartPlayback(view);
    Dispatch(view);
    if (!gPlayer.playing) {
        SetPlayerMessageSink(nullptr);
        return false;
    }
    ScoreDocument* document = view->document;
    MeasureColumn* one = ColumnAt(document, 1);
    const std::int32_t measure = one && one->length ? one->length : StaffMeasure::kWholeTicks;
    const std::int32_t downbeat = gPlayer.firstMeasure < gPlayer.firstMeasureCopy ? measure : 0;
    auto due = [&](int ms) {
        return downbeat + static_cast<std::int32_t>(static_cast<std::int64_t>(ms) * gPlayer.tempo / 60000);
    };
    std::size_t next = 0;
    const std::int32_t end = (messages.empty() ? downbeat : due(messages.back().ms)) + measure;
    // At most ten minutes of the fake clock.
    for (int step = 0; step < 600000 && gPlayer.playing; ++step) {
        while (next < messages.size() && TickNow() >= due(messages[next].ms)) {
            win::test::InjectMidiIn(inputId, messages[next].message);
            win::test::FlushMidiIn(inputId);
            ++next;
        }
        Dispatch(view);
        if (next == messages.size() && TickNow() >= end && gPlayer.running) {
            gPlayer.StopPlayback(view);
        }
        win::test::AdvanceMultimediaClock(1);
    }
    Dispatch(view);
    SetPlayerMessageSink(nullptr);
    return true;
}

// The record staves' record voice, a line per note or rest.
inline std::vector<std::string> ListRecordVoices(ScoreView* view)
{
    std::vector<std::string> lines;
    ScoreDocument* document = view->document;
    const PlayerSettings& ps = gPlayer.settings;
    std::vector<int> staves;
    if (ps.recordMode == 2)
        for (int s = 1; s <= document->staffCount; ++s)
            staves.push_back(s);
    else {
        staves.push_back(ps.recordStaff);
        if (ps.recordMode == 1 && ps.splitStaff != ps.recordStaff)
            staves.push_back(ps.splitStaff);
    }
    const int voice = gConversion.voice;
    for (int s : staves)
        for (int m = 1; m <= document->measureCount; ++m) {
            StaffMeasure* cell = StaffMeasureAt(document, s, m);
            for (ScoreObject* o = cell ? cell->FirstInVoice(voice) : nullptr; o; o = o->next) {
                if (o->typeId != ObjectType::Note && o->typeId != ObjectType::Rest)
                    continue;
                auto* t = static_cast<TimedObject*>(o);
                char text[160];
                int n = std::snprintf(text, sizeof text, "staff %d measure %d tick %d ", s, m, t->tick);
                if (o->typeId == ObjectType::Note)
                    n += std::snprintf(text + n, sizeof text - n, "note %d ", NoteMidiKey(cell, t, voice, true));
                else
                    n += std::snprintf(text + n, sizeof text - n, "rest ");
                n += std::snprintf(text + n, sizeof text - n, "code %d dots %d", t->durationCode, t->dots);
                if (t->tieStarts)
                    n += std::snprintf(text + n, sizeof text - n, " tie-start");
                if (t->tieEnds)
                    n += std::snprintf(text + n, sizeof text - n, " tie-end");
                if (t->tupletKind == 1 && t->tupletActual == 0 && t->tupletNormal < kStandardTuplets)
                    std::snprintf(text + n, sizeof text - n, " tuplet %d:%d",
                                  kStandardTupletRatios[t->tupletNormal].actual,
                                  kStandardTupletRatios[t->tupletNormal].normal);
                lines.push_back(text);
            }
        }
    return lines;
}

} // namespace record_driver
