#pragma once
// The mixers of the sound cards: ALSA simple-mixer elements shown as mixer
// lines (playback elements as sources of the speakers, the CD's excepted,
// capture elements as sources of the wave input; "Master" as the speakers'
// own volume), with a thread that reports changes made elsewhere.
#include "win/mixer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace win::mm
{

class CardMixer
{
  public:
    // Called on the card's thread with a control whose value changed.
    using Changed = std::function<void(CardMixer* mixer, DWORD control)>;

    virtual ~CardMixer() = default;
    virtual const std::string& Name() const = 0;
    virtual MMRESULT LineInfo(MIXERLINE* line, DWORD flags) = 0;
    virtual MMRESULT LineControls(MIXERLINECONTROLS* controls, DWORD flags) = 0;
    virtual MMRESULT Get(DWORD control, DWORD* value) = 0;
    virtual MMRESULT Set(DWORD control, DWORD value) = 0;
};

// The mixers of every card; none without /dev/snd.
std::vector<std::unique_ptr<CardMixer>> FindCardMixers(CardMixer::Changed changed);

} // namespace win::mm
