#include "lazy_library.h"
#include "mm_device.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace win::mm
{
namespace
{

#define VELMORA_ALSA_FUNCTIONS(X) \
    X(snd_midi_event_decode) \
    X(snd_midi_event_encode) \
    X(snd_midi_event_free) \
    X(snd_midi_event_new) \
    X(snd_midi_event_no_status) \
    X(snd_midi_event_reset_encode) \
    X(snd_midi_event_resize_buffer) \
    X(snd_seq_client_id) \
    X(snd_seq_client_info_free) \
    X(snd_seq_client_info_get_client) \
    X(snd_seq_client_info_get_name) \
    X(snd_seq_client_info_malloc) \
    X(snd_seq_client_info_set_client) \
    X(snd_seq_close) \
    X(snd_seq_connect_from) \
    X(snd_seq_connect_to) \
    X(snd_seq_create_simple_port) \
    X(snd_seq_event_input) \
    X(snd_seq_event_output_direct) \
    X(snd_seq_nonblock) \
    X(snd_seq_open) \
    X(snd_seq_poll_descriptors) \
    X(snd_seq_poll_descriptors_count) \
    X(snd_seq_port_info_free) \
    X(snd_seq_port_info_get_capability) \
    X(snd_seq_port_info_get_name) \
    X(snd_seq_port_info_get_port) \
    X(snd_seq_port_info_get_type) \
    X(snd_seq_port_info_malloc) \
    X(snd_seq_port_info_set_client) \
    X(snd_seq_port_info_set_port) \
    X(snd_seq_query_next_client) \
    X(snd_seq_query_next_port) \
    X(snd_seq_set_client_name)

struct AlsaApi
{
    VELMORA_ALSA_FUNCTIONS(VELMORA_LAZY_MEMBER)
};

// The ALSA library, loaded the first time the sequencer is looked for.
VELMORA_LAZY_API(AlsaApi, Alsa, "libasound.so.2", VELMORA_ALSA_FUNCTIONS)

constexpr const char* kSequencerPath = "/dev/snd/seq";
constexpr const char* kClientName = "Velmora";

struct SeqDeleter
{
    void operator()(snd_seq_t* s) const { Alsa()->snd_seq_close(s); }
};
struct CodecDeleter
{
    void operator()(snd_midi_event_t* e) const { Alsa()->snd_midi_event_free(e); }
};
using SeqPtr = std::unique_ptr<snd_seq_t, SeqDeleter>;
using CodecPtr = std::unique_ptr<snd_midi_event_t, CodecDeleter>;

SeqPtr OpenSequencer(int streams, const char* purpose)
{
    snd_seq_t* raw = nullptr;
    if (!Alsa())
        return nullptr;
    if (Alsa()->snd_seq_open(&raw, "default", streams, 0) < 0 || raw == nullptr)
        return nullptr;
    SeqPtr seq(raw);
    const std::string name = std::string(kClientName) + " " + purpose;
    if (Alsa()->snd_seq_set_client_name(seq.get(), name.c_str()) < 0)
        return nullptr;
    return seq;
}

class AlsaOutput final : public MidiOutDevice
{
  public:
    AlsaOutput(int client, int port, const std::string& maker, const std::string& name)
        : client_(client), port_(port)
    {
        FillCaps(caps, maker, name);
        caps.wTechnology = MOD_MIDIPORT;
        caps.wChannelMask = 0xFFFF;
    }

    MMRESULT Open() override
    {
        SeqPtr seq = OpenSequencer(SND_SEQ_OPEN_OUTPUT, "out");
        if (!seq)
            return MMSYSERR_NODRIVER;
        const int port = Alsa()->snd_seq_create_simple_port(
            seq.get(), "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (port < 0 || Alsa()->snd_seq_connect_to(seq.get(), port, client_, port_) < 0)
            return MMSYSERR_ERROR;
        snd_midi_event_t* raw = nullptr;
        if (Alsa()->snd_midi_event_new(256, &raw) < 0 || raw == nullptr)
            return MMSYSERR_NOMEM;
        codec_.reset(raw);
        seq_ = std::move(seq);
        ownPort_ = port;
        return MMSYSERR_NOERROR;
    }

    void Close() override
    {
        codec_.reset();
        seq_.reset();
    }

    MMRESULT Send(const BYTE* bytes, std::size_t size, DWORD, bool) override
    {
        if (!seq_ || !codec_)
            return MMSYSERR_INVALHANDLE;
        if (size > 256 && Alsa()->snd_midi_event_resize_buffer(codec_.get(), size) < 0)
            return MMSYSERR_NOMEM;
        Alsa()->snd_midi_event_reset_encode(codec_.get());
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        const long used = Alsa()->snd_midi_event_encode(codec_.get(), bytes, static_cast<long>(size), &ev);
        if (used < 0 || ev.type == SND_SEQ_EVENT_NONE)
            return MMSYSERR_INVALPARAM;
        snd_seq_ev_set_source(&ev, ownPort_);
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        return Alsa()->snd_seq_event_output_direct(seq_.get(), &ev) < 0 ? MMSYSERR_ERROR : MMSYSERR_NOERROR;
    }

  private:
    int client_;
    int port_;
    int ownPort_ = 0;
    SeqPtr seq_;
    CodecPtr codec_;
};

class AlsaInput final : public MidiInDevice
{
  public:
    AlsaInput(int client, int port, const std::string& maker, const std::string& name)
        : client_(client), port_(port)
    {
        FillCaps(caps, maker, name);
    }

    ~AlsaInput() override { Close(); }

    MMRESULT Open(MidiInSink* sink) override
    {
        SeqPtr seq = OpenSequencer(SND_SEQ_OPEN_INPUT, "in");
        if (!seq)
            return MMSYSERR_NODRIVER;
        const int port = Alsa()->snd_seq_create_simple_port(
            seq.get(), "in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (port < 0 || Alsa()->snd_seq_connect_from(seq.get(), port, client_, port_) < 0 ||
            Alsa()->snd_seq_nonblock(seq.get(), 1) < 0)
            return MMSYSERR_ERROR;
        snd_midi_event_t* raw = nullptr;
        if (Alsa()->snd_midi_event_new(1024, &raw) < 0 || raw == nullptr)
            return MMSYSERR_NOMEM;
        CodecPtr codec(raw);
        Alsa()->snd_midi_event_no_status(codec.get(), 1);
        int fds[2];
        if (pipe(fds) != 0)
            return MMSYSERR_ERROR;
        stopRead_ = fds[0];
        stopWrite_ = fds[1];
        seq_ = std::move(seq);
        codec_ = std::move(codec);
        reader_ = std::thread([this, sink] { Read(sink); });
        return MMSYSERR_NOERROR;
    }

    void Close() override
    {
        if (reader_.joinable())
        {
            const char stop = 1;
            while (write(stopWrite_, &stop, 1) < 0 && errno == EINTR)
            {
            }
            reader_.join();
        }
        if (stopRead_ >= 0)
            close(stopRead_);
        if (stopWrite_ >= 0)
            close(stopWrite_);
        stopRead_ = stopWrite_ = -1;
        codec_.reset();
        seq_.reset();
    }

  private:
    void Read(MidiInSink* sink)
    {
        const int count = Alsa()->snd_seq_poll_descriptors_count(seq_.get(), POLLIN);
        if (count <= 0)
            return;
        std::vector<pollfd> fds(static_cast<std::size_t>(count) + 1);
        fds[0] = {stopRead_, POLLIN, 0};
        if (Alsa()->snd_seq_poll_descriptors(seq_.get(), fds.data() + 1, static_cast<unsigned>(count),
                                     POLLIN) <= 0)
            return;
        for (;;)
        {
            if (poll(fds.data(), fds.size(), -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[0].revents != 0)
                return;
            snd_seq_event_t* ev = nullptr;
            while (Alsa()->snd_seq_event_input(seq_.get(), &ev) >= 0 && ev != nullptr)
                Deliver(sink, ev);
        }
    }

    void Deliver(MidiInSink* sink, const snd_seq_event_t* ev)
    {
        BYTE buffer[1024];
        const long n = Alsa()->snd_midi_event_decode(codec_.get(), buffer, sizeof buffer, ev);
        if (n <= 0)
            return;
        if (buffer[0] == 0xF0)
        {
            sink->ArriveLong(buffer, static_cast<std::size_t>(n));
            return;
        }
        DWORD message = 0;
        for (long i = 0; i < n && i < 3; ++i)
            message |= static_cast<DWORD>(buffer[i]) << (8 * i);
        sink->Arrive(message);
    }

    int client_;
    int port_;
    SeqPtr seq_;
    CodecPtr codec_;
    std::thread reader_;
    int stopRead_ = -1;
    int stopWrite_ = -1;
};

bool Wanted(unsigned caps, unsigned need)
{
    return (caps & need) == need && !(caps & SND_SEQ_PORT_CAP_NO_EXPORT);
}

} // namespace

std::string AddAlsaPorts(std::vector<std::unique_ptr<MidiOutDevice>>& outs,
                         std::vector<std::unique_ptr<MidiInDevice>>& ins)
{
    if (access(kSequencerPath, R_OK | W_OK) != 0)
        return std::string("ALSA sequencer: absent (no ") + kSequencerPath +
               "), no ALSA MIDI ports";
    if (!Alsa())
        return "ALSA sequencer: the ALSA library cannot be loaded, no ALSA MIDI ports";
    SeqPtr seq = OpenSequencer(SND_SEQ_OPEN_DUPLEX, "query");
    if (!seq)
        return "ALSA sequencer: cannot be opened, no ALSA MIDI ports";
    const int self = Alsa()->snd_seq_client_id(seq.get());
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    if (Alsa()->snd_seq_client_info_malloc(&client) < 0)
        return "ALSA sequencer: out of memory";
    std::unique_ptr<snd_seq_client_info_t, void (*)(snd_seq_client_info_t*)> clientHold(
        client, Alsa()->snd_seq_client_info_free);
    if (Alsa()->snd_seq_port_info_malloc(&port) < 0)
        return "ALSA sequencer: out of memory";
    std::unique_ptr<snd_seq_port_info_t, void (*)(snd_seq_port_info_t*)> portHold(
        port, Alsa()->snd_seq_port_info_free);

    std::size_t found = 0;
    Alsa()->snd_seq_client_info_set_client(client, -1);
    while (Alsa()->snd_seq_query_next_client(seq.get(), client) >= 0)
    {
        const int id = Alsa()->snd_seq_client_info_get_client(client);
        if (id == SND_SEQ_CLIENT_SYSTEM || id == self)
            continue;
        const char* clientName = Alsa()->snd_seq_client_info_get_name(client);
        const std::string maker = clientName != nullptr ? clientName : "ALSA";
        Alsa()->snd_seq_port_info_set_client(port, id);
        Alsa()->snd_seq_port_info_set_port(port, -1);
        while (Alsa()->snd_seq_query_next_port(seq.get(), port) >= 0)
        {
            if (!(Alsa()->snd_seq_port_info_get_type(port) & SND_SEQ_PORT_TYPE_MIDI_GENERIC))
                continue;
            const unsigned caps = Alsa()->snd_seq_port_info_get_capability(port);
            const int number = Alsa()->snd_seq_port_info_get_port(port);
            const char* portName = Alsa()->snd_seq_port_info_get_name(port);
            const std::string name = portName != nullptr ? portName : maker;
            if (Wanted(caps, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE))
            {
                outs.push_back(std::make_unique<AlsaOutput>(id, number, maker, name));
                ++found;
            }
            if (Wanted(caps, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ))
            {
                ins.push_back(std::make_unique<AlsaInput>(id, number, maker, name));
                ++found;
            }
        }
    }
    return "ALSA sequencer: " + std::to_string(found) + " MIDI ports";
}

} // namespace win::mm
