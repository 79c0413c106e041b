/*
 * Presents ALSA sequencer ports, and a loopback pair inside the program, as MIDI output and input
 * devices. Bytes given to an open output are encoded into a sequencer event and sent to the port's
 * subscribers, while an open input runs a thread that waits for events, decodes them and hands
 * them to its sink. The loopback pair shares one mutex-guarded address: the input publishes it on
 * opening and the output reads it on opening, so the input has to be opened first. ALSA is reached
 * through function pointers from a library loaded at run time, and the entry points that add
 * devices return a line of text saying what was found.
 */
#include "lazy_library.h"
#include "mm_device.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace win::mm
{
namespace
{

// This list is expanded twice, once for the members of AlsaApi and once for the loader, so a
// function has to be named here before it can be called through Alsa().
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
    // Gives the table one member for each name in the list above.
    VELMORA_ALSA_FUNCTIONS(VELMORA_LAZY_MEMBER)
};

// The ALSA library, loaded the first time the sequencer is looked for.
VELMORA_LAZY_API(AlsaApi, Alsa, "libasound.so.2", VELMORA_ALSA_FUNCTIONS)

constexpr const char* kSequencerPath = "/dev/snd/seq";
// Serves as the start of the sequencer client names and as the maker of the loopback devices.
constexpr const char* kClientName = "Velmora";

// Closes through the loaded table. A handle can exist only after Alsa() has succeeded, and
// unique_ptr skips the deleter for null, so no check is needed here.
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

// Opens a client named after its purpose, for example "Velmora in". Null means that the library,
// the open or the naming failed; once the raw handle is wrapped, an early return also closes it.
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

// Where the program's own loopback input listens while it is open.
struct LoopbackAddress
{
    // Guards both numbers together, so that an opening output never pairs a new client with an old
    // port.
    std::mutex mutex;
    // A negative client means that no loopback input is listening.
    int client = -1;
    int port = -1;
};

// Starts with room for 256 bytes; Encode enlarges the buffer when a longer message comes.
CodecPtr NewOutputCodec()
{
    snd_midi_event_t* raw = nullptr;
    if (Alsa()->snd_midi_event_new(256, &raw) < 0 || raw == nullptr)
        return nullptr;
    return CodecPtr(raw);
}

CodecPtr NewInputCodec()
{
    snd_midi_event_t* raw = nullptr;
    if (Alsa()->snd_midi_event_new(1024, &raw) < 0 || raw == nullptr)
        return nullptr;
    CodecPtr codec(raw);
    // Every message is handed on whole, status byte included.
    Alsa()->snd_midi_event_no_status(codec.get(), 1);
    return codec;
}

// One complete message as a sequencer event.
MMRESULT Encode(snd_midi_event_t* codec, const BYTE* bytes, std::size_t size, snd_seq_event_t* ev)
{
    // Only messages longer than the 256 bytes the codec starts with need this, which in practice
    // means long system exclusive ones.
    if (size > 256 && Alsa()->snd_midi_event_resize_buffer(codec, size) < 0)
        return MMSYSERR_NOMEM;
    // Drops whatever an earlier, incomplete message left in the codec, so that it cannot mix with
    // this one.
    Alsa()->snd_midi_event_reset_encode(codec);
    snd_seq_ev_clear(ev);
    const long used = Alsa()->snd_midi_event_encode(codec, bytes, static_cast<long>(size), ev);
    // Bytes that do not complete a message leave the type at NONE. For example, 90 3C lacks its
    // velocity byte and is refused here.
    if (used < 0 || ev->type == SND_SEQ_EVENT_NONE)
        return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

// A sequencer event as the message an input hands on. System exclusive
// comes in pieces of any size: each piece is its own long message.
void Decode(snd_midi_event_t* codec, const snd_seq_event_t* ev, MidiInSink* sink)
{
    if (ev->type == SND_SEQ_EVENT_SYSEX)
    {
        // The data is passed straight from the event without going through the small buffer below,
        // so its length is not bound by that buffer. Empty pieces are dropped.
        if (ev->data.ext.ptr != nullptr && ev->data.ext.len > 0)
            sink->ArriveLong(static_cast<const BYTE*>(ev->data.ext.ptr), ev->data.ext.len);
        return;
    }
    BYTE buffer[16];
    const long n = Alsa()->snd_midi_event_decode(codec, buffer, sizeof buffer, ev);
    // Events with no MIDI form, such as notices about ports, give no bytes and are skipped.
    if (n <= 0)
        return;
    DWORD message = 0;
    // Packs the status into the lowest byte and the data bytes above it: 90 3C 64 becomes
    // 0x00643C90. Shorter messages leave the upper bytes zero.
    for (long i = 0; i < n && i < 3; ++i)
        message |= static_cast<DWORD>(buffer[i]) << (8 * i);
    sink->Arrive(message);
}

// An output that owns a sequencer client of its own while it is open. Its target is either a fixed
// port or, when loopback_ is set, the address the loopback input has published by then.
class AlsaOutput final : public MidiOutDevice
{
  public:
    AlsaOutput(int client, int port, const std::string& maker, const std::string& name)
        : client_(client), port_(port)
    {
        Describe(maker, name);
    }

    // An output to the program's own loopback input, found when it opens.
    AlsaOutput(std::shared_ptr<LoopbackAddress> loopback, const std::string& maker, const std::string& name)
        : client_(-1), port_(-1), loopback_(std::move(loopback))
    {
        Describe(maker, name);
    }

    MMRESULT Open() override
    {
        int client = client_;
        int target = port_;
        if (loopback_)
        {
            // The address is copied under the lock, which is released before any ALSA call is
            // made.
            std::lock_guard lock(loopback_->mutex);
            client = loopback_->client;
            target = loopback_->port;
            if (client < 0)
                return MMSYSERR_NOTENABLED;
        }
        SeqPtr seq = OpenSequencer(SND_SEQ_OPEN_OUTPUT, "out");
        if (!seq)
            return MMSYSERR_NODRIVER;
        // The port is readable and open to subscription because events leave through it: the
        // target receives them as a subscriber.
        const int port = Alsa()->snd_seq_create_simple_port(
            seq.get(), "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (port < 0 || Alsa()->snd_seq_connect_to(seq.get(), port, client, target) < 0)
            return MMSYSERR_ERROR;
        CodecPtr codec = NewOutputCodec();
        if (!codec)
            return MMSYSERR_NOMEM;
        // The members are set only after every step has worked. On an earlier return the local
        // handles clean up and the members stay as they were.
        codec_ = std::move(codec);
        seq_ = std::move(seq);
        ownPort_ = port;
        return MMSYSERR_NOERROR;
    }

    void Close() override
    {
        // With both handles empty, Send answers MMSYSERR_INVALHANDLE until the next Open.
        codec_.reset();
        seq_.reset();
    }

    MMRESULT Send(const BYTE* bytes, std::size_t size, DWORD, bool) override
    {
        if (!seq_ || !codec_)
            return MMSYSERR_INVALHANDLE;
        snd_seq_event_t ev;
        // Encoding comes before the addressing below because Encode clears the whole event. A
        // system exclusive event points to data outside itself, so the codec must stay alive and
        // unused until the event is sent.
        if (const MMRESULT r = Encode(codec_.get(), bytes, size, &ev); r != MMSYSERR_NOERROR)
            return r;
        snd_seq_ev_set_source(&ev, ownPort_);
        // Addresses the event to the subscribers of ownPort_, which is how it reaches the target
        // connected in Open.
        snd_seq_ev_set_subs(&ev);
        // Direct delivery bypasses the sequencer queues, so no timestamp or running queue is
        // needed.
        snd_seq_ev_set_direct(&ev);
        return Alsa()->snd_seq_event_output_direct(seq_.get(), &ev) < 0 ? MMSYSERR_ERROR : MMSYSERR_NOERROR;
    }

  private:
    void Describe(const std::string& maker, const std::string& name)
    {
        FillCaps(caps, maker, name);
        // Reported as a port that takes all 16 channels, one bit for each.
        caps.wTechnology = MOD_MIDIPORT;
        caps.wChannelMask = 0xFFFF;
    }

    // The target's address, or -1 for both numbers in the loopback output, which looks up its
    // target in Open.
    int client_;
    int port_;
    int ownPort_ = 0;
    std::shared_ptr<LoopbackAddress> loopback_;
    SeqPtr seq_;
    CodecPtr codec_;
};

// An input whose reader thread lives from Open to Close. The thread uses seq_, codec_ and
// stopRead_ without a lock, so these must be set before it starts and left alone until it has been
// joined.
class AlsaInput final : public MidiInDevice
{
  public:
    AlsaInput(int client, int port, const std::string& maker, const std::string& name)
        : client_(client), port_(port)
    {
        FillCaps(caps, maker, name);
    }

    // The program's own loopback input: connected from nothing, it tells
    // the loopback output where it listens.
    AlsaInput(std::shared_ptr<LoopbackAddress> loopback, const std::string& maker, const std::string& name)
        : client_(-1), port_(-1), loopback_(std::move(loopback))
    {
        FillCaps(caps, maker, name);
    }

    // Destroying a std::thread that is still joinable ends the program, so the reader is stopped
    // here even if the owner never called Close.
    ~AlsaInput() override { Close(); }

    MMRESULT Open(MidiInSink* sink) override
    {
        SeqPtr seq = OpenSequencer(SND_SEQ_OPEN_INPUT, "in");
        if (!seq)
            return MMSYSERR_NODRIVER;
        const int port = Alsa()->snd_seq_create_simple_port(
            seq.get(), "in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        // Non-blocking mode lets Read empty the event queue and then return to poll. With a
        // blocking handle it would wait inside ALSA, where the stop pipe could not wake it.
        if (port < 0 || Alsa()->snd_seq_nonblock(seq.get(), 1) < 0)
            return MMSYSERR_ERROR;
        // An input for a system port subscribes to that port; the loopback input only waits for
        // the output to connect.
        if (!loopback_ && Alsa()->snd_seq_connect_from(seq.get(), port, client_, port_) < 0)
            return MMSYSERR_ERROR;
        CodecPtr codec = NewInputCodec();
        if (!codec)
            return MMSYSERR_NOMEM;
        const int self = Alsa()->snd_seq_client_id(seq.get());
        if (loopback_ && self < 0)
            return MMSYSERR_ERROR;
        // The pipe exists only to wake the reader: Close writes one byte to it, and the reader
        // polls its other end together with the sequencer.
        int fds[2];
        if (pipe(fds) != 0)
            return MMSYSERR_ERROR;
        stopRead_ = fds[0];
        stopWrite_ = fds[1];
        seq_ = std::move(seq);
        codec_ = std::move(codec);
        // Started after the members it reads are in place. The sink is used from this thread, so
        // it has to stay valid until Close has returned.
        reader_ = std::thread([this, sink] { Read(sink); });
        if (loopback_)
        {
            // Published last, so that an output which finds the address connects to an input that
            // is already set up.
            std::lock_guard lock(loopback_->mutex);
            loopback_->client = self;
            loopback_->port = port;
        }
        return MMSYSERR_NOERROR;
    }

    void Close() override
    {
        // The address is withdrawn first, so that a loopback output opened from now on is told
        // MMSYSERR_NOTENABLED. Calling Close twice does no harm, since each later step checks its
        // state or resets an empty pointer.
        if (loopback_)
        {
            std::lock_guard lock(loopback_->mutex);
            loopback_->client = loopback_->port = -1;
        }
        if (reader_.joinable())
        {
            const char stop = 1;
            // The write is repeated if a signal interrupts it, because the join below waits for
            // the reader to see this byte.
            while (write(stopWrite_, &stop, 1) < 0 && errno == EINTR)
            {
            }
            // The descriptors and handles below are released only after the join, as the reader
            // uses them until it ends.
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
        // Slot 0 holds the stop pipe and the sequencer's own descriptors follow it.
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
            // Checked before any event is read, so a stop request wins over events that arrive at
            // the same time.
            if (fds[0].revents != 0)
                return;
            snd_seq_event_t* ev = nullptr;
            // Reads until ALSA reports an error, which includes having nothing left, and then
            // waits in poll again. Each event is decoded at once because it lives in the handle's
            // input buffer.
            while (Alsa()->snd_seq_event_input(seq_.get(), &ev) >= 0 && ev != nullptr)
                Decode(codec_.get(), ev, sink);
        }
    }

    int client_;
    int port_;
    std::shared_ptr<LoopbackAddress> loopback_;
    SeqPtr seq_;
    CodecPtr codec_;
    std::thread reader_;
    int stopRead_ = -1;
    int stopWrite_ = -1;
};

// All the needed bits must be present: a port that can be written to but not subscribed to is
// refused, as is one marked NO_EXPORT.
bool Wanted(unsigned caps, unsigned need)
{
    return (caps & need) == need && !(caps & SND_SEQ_PORT_CAP_NO_EXPORT);
}

std::string SequencerAbsence()
{
    // The device node is tested first, so a machine without a sequencer is answered before the
    // library is asked for. An empty result means that both are there.
    if (access(kSequencerPath, R_OK | W_OK) != 0)
        return std::string("absent (no ") + kSequencerPath + ")";
    if (!Alsa())
        return "the ALSA library cannot be loaded";
    return {};
}

} // namespace

std::string AddAlsaLoopback(std::vector<std::unique_ptr<MidiOutDevice>>& outs,
                            std::vector<std::unique_ptr<MidiInDevice>>& ins)
{
    if (const std::string absent = SequencerAbsence(); !absent.empty())
        return "ALSA loopback: sequencer " + absent + ", no loopback ports";
    // Both devices share ownership of the address, so they can be destroyed in either order.
    auto address = std::make_shared<LoopbackAddress>();
    outs.push_back(std::make_unique<AlsaOutput>(address, kClientName, "Velmora loopback out"));
    ins.push_back(std::make_unique<AlsaInput>(address, kClientName, "Velmora loopback in"));
    return "ALSA loopback: 1 out, 1 in";
}

// Sends a message through the same Encode and Decode the devices use, with no sequencer client. A
// short message reaches the sink packed in a DWORD, a system exclusive one as a long message.
MMRESULT PassThroughAlsaCodec(const BYTE* bytes, std::size_t size, MidiInSink* sink)
{
    if (!Alsa())
        return MMSYSERR_NODRIVER;
    if (bytes == nullptr || size == 0 || sink == nullptr)
        return MMSYSERR_INVALPARAM;
    CodecPtr out = NewOutputCodec();
    CodecPtr in = NewInputCodec();
    if (!out || !in)
        return MMSYSERR_NOMEM;
    snd_seq_event_t ev;
    if (const MMRESULT r = Encode(out.get(), bytes, size, &ev); r != MMSYSERR_NOERROR)
        return r;
    // For system exclusive, ev still points to data held outside it, so the encoder must live
    // until this call has returned.
    Decode(in.get(), &ev, sink);
    return MMSYSERR_NOERROR;
}

std::string AddAlsaPorts(std::vector<std::unique_ptr<MidiOutDevice>>& outs,
                         std::vector<std::unique_ptr<MidiInDevice>>& ins)
{
    if (const std::string absent = SequencerAbsence(); !absent.empty())
        return "ALSA sequencer: " + absent + ", no ALSA MIDI ports";
    // This client serves only the search and is closed on return; each device opens its own later.
    SeqPtr seq = OpenSequencer(SND_SEQ_OPEN_DUPLEX, "query");
    if (!seq)
        return "ALSA sequencer: cannot be opened, no ALSA MIDI ports";
    const int self = Alsa()->snd_seq_client_id(seq.get());
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    if (Alsa()->snd_seq_client_info_malloc(&client) < 0)
        return "ALSA sequencer: out of memory";
    // Frees the record on every return from here on; portHold does the same for the port record.
    std::unique_ptr<snd_seq_client_info_t, void (*)(snd_seq_client_info_t*)> clientHold(
        client, Alsa()->snd_seq_client_info_free);
    if (Alsa()->snd_seq_port_info_malloc(&port) < 0)
        return "ALSA sequencer: out of memory";
    std::unique_ptr<snd_seq_port_info_t, void (*)(snd_seq_port_info_t*)> portHold(
        port, Alsa()->snd_seq_port_info_free);

    std::size_t found = 0;
    // Starting from -1 makes the first query return the lowest client. The port search below
    // restarts in the same way for each client.
    Alsa()->snd_seq_client_info_set_client(client, -1);
    while (Alsa()->snd_seq_query_next_client(seq.get(), client) >= 0)
    {
        const int id = Alsa()->snd_seq_client_info_get_client(client);
        // Leaves out ALSA's system client and this query client itself.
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
            // The flags are seen from the other port's side: one that can be written to becomes an
            // output here, and one that can be read becomes an input. A port that allows both
            // gives two devices and counts twice.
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
