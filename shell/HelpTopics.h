#pragma once
// The help topics: each topic id names an anchor of the help pages.

struct HelpTopicRow
{
    int topic;
    const char* page;
};
constexpr int kHelpTopicRows = 576;
// Ended by topic 0.
extern const HelpTopicRow kHelpTopics[kHelpTopicRows];
// The page name of the first row of the topic, or null.
const char* HelpPageOfTopic(int topic);
