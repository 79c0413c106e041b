#pragma once
// The score's title texts, as the exports carry them.
#include <cstddef>

class ScoreView;

struct ScoreTitles
{
    static constexpr std::size_t kTextSize = 100;
    char title[kTextSize] = {};
    char subtitle[kTextSize] = {};
    char author[kTextSize] = {};
    char copyright[kTextSize] = {};
};

// The first text line of each of the four title text styles (title,
// subtitle, the music's author, copyright) on the master pages, the first
// page and in the first measure of every staff; a missing one stays empty.
void CollectScoreTitles(ScoreView* view, ScoreTitles* out);
