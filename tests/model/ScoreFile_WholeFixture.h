#pragma once
// New scores made the way File New makes them, saved into and opened from
// a folder of their own; every view made is closed at the end.
#include "model/FileIO.h"
#include "model/NewScore.h"
#include "model/OpenFile.h"
#include "model/ScoreCommands.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "shell/RecentFiles.h"
#include "tests/model/VoiceBuilder.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

class ScoreFileFolder : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmora-scorecmd-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        ClearRecentFiles();
        gBackupCopies = 1;
        gTemplateChosen = 0;
        viewsBefore = gViewList;
    }

    void TearDown() override
    {
        // Whatever a test opened, and only that.
        while (gViewList && gViewList != viewsBefore)
            CloseViewWindow(gViewList);
        gTemplateChosen = 0;
        gBackupCopies = 1;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string Path(const char* name) const { return folder + "/" + name; }

    // A new score of the staves with measures in one system, a quarter
    // note at each beat of voice 0 in every measure.
    ScoreView* NewScoreWith(int staves, int measures, bool notes = true)
    {
        PrepareNewScoreSettings();
        gEditDocumentSettings.newStaffCount = static_cast<std::uint8_t>(staves);
        gEditDocumentSettings.measuresPerSystem = static_cast<std::uint8_t>(measures);
        gEditDocumentSettings.systemsPerPage = 1;
        gEditingDefaults = 1; // made for the test: no key and time set-up
        ScoreView* view = NewScore(nullptr);
        gEditingDefaults = 0;
        if (view && notes)
            for (int s = 1; s <= staves; ++s)
                for (int m = 1; m <= measures; ++m)
                    for (int beat = 0; beat < 4; ++beat)
                        AppendNote(view->document, StaffMeasureAt(view->document, s, m), 0,
                                   {static_cast<std::uint16_t>(beat * 1024), kQuarter, false,
                                    false, static_cast<std::int8_t>(beat - s)});
        return view;
    }

    // Gives the document its path and writes it there.
    bool SaveAt(ScoreView* view, const std::string& path)
    {
        SetDocumentModified(view->document);
        return SaveScoreAs(view->document, view, path.c_str()) == 1;
    }

    static std::vector<std::uint8_t> Bytes(const std::string& path)
    {
        std::vector<std::uint8_t> bytes;
        if (!ReadWholeFile(path, 1 << 26, &bytes))
            bytes.clear();
        return bytes;
    }

    static bool Put(const std::string& path, const std::vector<std::uint8_t>& bytes)
    {
        return WriteWholeFile(path, bytes);
    }

    static int ViewCount()
    {
        int count = 0;
        for (ScoreView* v = gViewList; v; v = v->nextView)
            ++count;
        return count;
    }

    std::string folder;
    ScoreView* viewsBefore = nullptr;
};
