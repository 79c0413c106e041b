#pragma once
// Help topics of the object types, searched in table order; topic 0 is none.
#include "win/types.h"

#include <cstdint>
#include <span>

struct HelpTopicRow
{
    std::uint8_t typeId;
    std::uint16_t topic;
};

std::span<const HelpTopicRow> ObjectHelpTopics();
// The first non-zero topic of the type, or 0.
int HelpTopicOfType(std::uint32_t typeId);

// Opens a help topic with a window as owner; installed by the shell's
// context help at start-up, null until then (nothing is shown).
using HelpTopicHandler = void (*)(int topic, win::HWND owner);
extern HelpTopicHandler gShowHelpTopic;
