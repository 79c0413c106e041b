#pragma once
// The MIDI input callback of recording and of following external clock:
// thru, echo, clock start/clock/stop as a slave, and the record list.
//
// The record list is appended on the input's thread. The recording
// conversion reads a node's next link before it marks the node taken over
// (kind kRecordTaken): taken-over nodes at the head, never the last one, are
// freed by this thread for its own reuse.
#include "win/multimedia.h"

#include <cstdint>

void MidiInCallback(win::HMIDIIN input, win::UINT message, win::DWORD_PTR instance, win::DWORD_PTR data1,
                    win::DWORD_PTR data2);

// Musical time of a message that arrived `elapsed` milliseconds after the
// input started.
std::int32_t RecordedTime(win::DWORD elapsed);
