// A stand-in for the MP3 encoder library with the entry points the encoder
// binding resolves. It writes recognisable bytes instead of MP3 frames:
// one 'E' per sample frame encoded, "FLUSH" at the end, and at the file's
// start "INFO" (the Info tag frame) or "VBRH" (the tag written into the file).
// Built in variants: STANDIN_NO_FLUSH lacks a required entry,
// STANDIN_NO_INFO_TAG lacks the optional Info tag entry, STANDIN_ENCODE_ERROR
// fails its second encode call.
#include <cstdio>
#include <cstring>

extern "C" {

struct StandInFlags
{
    int calls = 0;
};

struct StandInVersion
{
    int major, minor, alpha, beta, psyMajor, psyMinor, psyAlpha, psyBeta;
    const char* features;
};

StandInFlags* lame_init() { return new StandInFlags; }
int lame_set_in_samplerate(StandInFlags*, int) { return 0; }
int lame_set_out_samplerate(StandInFlags*, int) { return 0; }
int lame_set_num_channels(StandInFlags*, int) { return 0; }
int lame_set_mode(StandInFlags*, int) { return 0; }
int lame_set_brate(StandInFlags*, int) { return 0; }
int lame_set_original(StandInFlags*, int) { return 0; }
int lame_set_disable_reservoir(StandInFlags*, int) { return 0; }
int lame_set_VBR(StandInFlags*, int) { return 0; }
int lame_set_bWriteVbrTag(StandInFlags*, int) { return 0; }
int lame_init_params(StandInFlags*) { return 0; }

static int Encode(StandInFlags* flags, int count, unsigned char* out, int size)
{
    ++flags->calls;
#ifdef STANDIN_ENCODE_ERROR
    if (flags->calls == 2)
        return -4;
#endif
    if (count > size)
        return -1;
    std::memset(out, 'E', static_cast<std::size_t>(count));
    return count;
}

int lame_encode_buffer_interleaved(StandInFlags* flags, short*, int count, unsigned char* out, int size)
{
    return Encode(flags, count, out, size);
}
int lame_encode_buffer(StandInFlags* flags, const short*, const short*, int count, unsigned char* out, int size)
{
    return Encode(flags, count, out, size);
}

#ifndef STANDIN_NO_FLUSH
int lame_encode_flush(StandInFlags*, unsigned char* out, int size)
{
    if (size < 5)
        return -1;
    std::memcpy(out, "FLUSH", 5);
    return 5;
}
#endif

int lame_close(StandInFlags* flags)
{
    delete flags;
    return 0;
}

void get_lame_version_numerical(StandInVersion* version)
{
    *version = StandInVersion{7, 5, 0, 0, 2, 3, 0, 0, ""};
}
const char* get_lame_url() { return "stand-in"; }

void lame_mp3_tags_fid(StandInFlags*, FILE* file)
{
    std::fseek(file, 0, SEEK_SET);
    std::fwrite("VBRH", 1, 4, file);
}

#ifndef STANDIN_NO_INFO_TAG
std::size_t lame_get_lametag_frame(const StandInFlags*, unsigned char* buffer, std::size_t size)
{
    if (size >= 4)
        std::memcpy(buffer, "INFO", 4);
    return 4;
}
#endif
}
