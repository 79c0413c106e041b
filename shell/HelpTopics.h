#pragma once
// The help topics: each topic id names an anchor of the help pages and the
// page file that holds it.

struct HelpPageRow
{
    int topic;
    const char* page; // the anchor
    const char* file; // the page file in the help folder
};
constexpr int kHelpTopicRows = 577;
// Ended by topic 0.
extern const HelpPageRow kHelpTopics[kHelpTopicRows];
// The first row of the topic, or null.
const HelpPageRow* HelpRowOfTopic(int topic);
// The anchor of the first row of the topic, or null.
const char* HelpPageOfTopic(int topic);
