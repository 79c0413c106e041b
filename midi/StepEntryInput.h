#pragma once
// The step-entry input: what a MIDI keyboard plays while notes are entered.
// Its thread posts each channel message to the frame window as MM_MIM_DATA
// (wParam the input, lParam the message); the frame hands it to step entry
// on the user-interface thread.
#include "win/multimedia.h"
#include "win/types.h"

// Posts the frame has not taken yet: while this many wait, further input is
// dropped, so a flood of messages never grows the message queue.
constexpr int kStepEntryPostLimit = 64;

// A channel message (status 0x80 to 0xDF) with its data bytes cut to seven
// bits, and no second data byte for program change and channel pressure;
// false for system messages and stray data bytes.
bool StepEntryChannelMessage(win::DWORD raw, win::DWORD* out);

// The input's callback; instance is the frame window.
void StepEntryInCallback(win::HMIDIIN input, win::UINT message, win::DWORD_PTR instance,
                         win::DWORD_PTR data1, win::DWORD_PTR data2);

// The frame took one posted message.
void StepEntryMessageTaken();
int StepEntryPostsPending();
// Called when the input is (re)opened: nothing is waiting then.
void ResetStepEntryPosts();
