#pragma once
// A document built from settings in a pool of its own, torn down the way
// a closing score is: DestroyDocument, then FreeDocumentPool.
#include "model/DocumentSettings.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"

#include <gtest/gtest.h>

class DocumentFixture : public ::testing::Test
{
  protected:
    // A new block with the given staff count.
    static DocumentSettings SettingsWithStaves(int staves)
    {
        DocumentSettings settings = DocumentSettings::NewBlock();
        settings.staffCount = static_cast<std::uint8_t>(staves);
        return settings;
    }

    ScoreDocument* Make(const DocumentSettings& settings, bool recorded = true)
    {
        auto* pool = new DocumentPool();
        pool->keepShadows = recorded ? 1 : 0;
        ScoreDocument* document = NewDocument(pool, settings);
        if (!document)
            delete pool;
        else
            made_[madeCount_++] = document;
        return document;
    }

    void Close(ScoreDocument* document)
    {
        for (int i = 0; i < madeCount_; ++i)
            if (made_[i] == document)
            {
                made_[i] = made_[--madeCount_];
                DestroyDocument(document);
                FreeDocumentPool(document);
                return;
            }
    }

    void TearDown() override
    {
        while (madeCount_ > 0)
            Close(made_[madeCount_ - 1]);
    }

  private:
    ScoreDocument* made_[8] = {};
    int madeCount_ = 0;
};
