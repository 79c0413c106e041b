/*
 * Maps object type ids to help topic numbers through a fixed table and holds the handler pointer
 * for showing a topic, null at the start.
 */
#include "model/HelpTopics.h"

namespace
{

constexpr HelpTopicRow kHelpTopics[] = {
    {6, 1124},  {53, 0},    {9, 1025},  {10, 1025}, {15, 1072}, {39, 1116}, {24, 1172}, {54, 1000},
    {52, 1409}, {4, 1106},  {46, 1382}, {48, 1353}, {49, 1111}, {5, 1107},  {51, 1180}, {7, 1109},
    {8, 1112},  {12, 1099}, {13, 1005}, {14, 1070}, {16, 1071}, {17, 1548}, {18, 1123}, {19, 0},
    {20, 1470}, {21, 1108}, {22, 1117}, {25, 0},    {26, 1250}, {38, 1077}, {27, 1100}, {28, 1088},
    {29, 1061}, {45, 1081}, {32, 1160}, {33, 1150}, {50, 1396},
};

} // namespace

HelpTopicHandler gShowHelpTopic = nullptr;

std::span<const HelpTopicRow> ObjectHelpTopics()
{
    return kHelpTopics;
}

int HelpTopicOfType(std::uint32_t typeId)
{
    // Rows are not sorted by type, hence the scan. A row with topic 0, such as type 53, gives the
    // same 0 as an unlisted type.
    for (const HelpTopicRow& row : kHelpTopics)
        if (row.typeId == typeId && row.topic != 0)
            return row.topic;
    return 0;
}
