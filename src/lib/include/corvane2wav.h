/*
 * libcorvane2wav: the G.729 Annex A and G.723.1 decoders of Corvane2Wav and
 * its reader of call recordings, for other programs.
 *
 * Copyright 2026 the Corvane2Wav developers. MIT licence (the LICENSE file
 * of the source tree; /usr/share/doc/libcorvane2wav1/copyright).
 *
 * The decoders were written from the ITU-T Recommendations: G.729 with its
 * Annex A (the floating-point form, whose output is sample for sample that
 * of the ITU-T G.729 Annex C floating-point reference decoder) and G.723.1
 * with its Annex A silence decoding (fixed-point, bit-exact with the ITU-T
 * reference decoder).
 *
 * C99, usable from C++ and through a foreign-function interface. Every
 * function that can fail returns an int error code (C2W_OK, 0, or one of the
 * negative C2W_ERR_ codes), which c2w_strerror() names. No C++ exception
 * ever leaves the library. Samples are signed 16-bit in the machine's byte
 * order, 8000 per second of each channel.
 *
 * Threads: handles are independent of each other; one handle serves one
 * thread at a time. The functions keep no state outside the handles.
 */
#ifndef CORVANE2WAV_H
#define CORVANE2WAV_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(CORVANE2WAV_BUILDING_DLL)
#define C2W_API __declspec(dllexport)
#elif defined(__GNUC__) && defined(CORVANE2WAV_BUILDING)
#define C2W_API __attribute__((visibility("default")))
#else
#define C2W_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The library's version, "MAJOR.MINOR.PATCH.TWEAK" (that of Corvane2Wav). */
C2W_API const char *c2w_version(void);

/* ---- Error codes ------------------------------------------------------ */

#define C2W_OK 0
#define C2W_ERR_INVALID_ARGUMENT (-1)     /* a null pointer or a value out of range */
#define C2W_ERR_OPEN (-2)                 /* the recording cannot be opened, or its header read */
#define C2W_ERR_READ (-3)                 /* the recording's audio cannot be read, or it shrank while read */
#define C2W_ERR_NOT_A_RECORDING (-4)      /* no G.729A or G.723.1 recording (another WAV format, a damaged header, no data chunk) */
#define C2W_ERR_UNSUPPORTED_CHANNELS (-5) /* a recording of other than one or two channels */
#define C2W_ERR_FRAME_SIZE (-6)           /* a frame shorter than its codec or type needs */
#define C2W_ERR_NO_MEMORY (-7)            /* an allocation failed */
#define C2W_ERR_INTERNAL (-8)             /* a fault of the library itself */

/* A short English text for an error code ("no error" for C2W_OK, "unknown
 * error" for a code that is none of the above). Never NULL; the text is
 * static. */
C2W_API const char *c2w_strerror(int error);

/* ---- Recordings -------------------------------------------------------- */

/* A RIFF/WAVE call recording with G.729A (format tag 0x0083) or G.723.1
 * (0xA100) speech in one or two channels, read as the corvane2wav command
 * line reads it: the header by the same rules (chunks in any order, a header
 * that a crashed recorder never completed read to the end of the file),
 * every whole frame decoded (of two channels every whole pair of frames),
 * each channel by a fresh decoder of its own. The samples are exactly those
 * of the 16-bit WAV file corvane2wav writes for it (channels kept). */
typedef struct c2w_recording c2w_recording;

#define C2W_CODEC_G729A 1
#define C2W_CODEC_G7231 2

#define C2W_STATE_WHOLE 0           /* the data chunk is all there */
#define C2W_STATE_INCOMPLETE 1      /* the file ends before its data size: read as far as it goes */
#define C2W_STATE_NEVER_COMPLETED 2 /* the sizes were never filled in: read to the end of the file */

typedef struct c2w_info {
    int32_t codec;    /* C2W_CODEC_G729A or C2W_CODEC_G7231 */
    int32_t channels; /* 1 or 2 */
    int32_t rate;     /* samples per second of each channel: 8000 */
    int32_t state;    /* C2W_STATE_ */
    uint64_t frames;  /* sample frames (one sample of each channel) that reading gives in all */
} c2w_info;

/* Opens the recording at `path` (UTF-8, also on Windows) for reading and
 * reads its header. On success stores a new handle in *recording (close it
 * with c2w_recording_close) and returns C2W_OK. On failure stores NULL
 * there and returns C2W_ERR_INVALID_ARGUMENT (a null path or recording),
 * C2W_ERR_OPEN, C2W_ERR_NOT_A_RECORDING,
 * C2W_ERR_UNSUPPORTED_CHANNELS or C2W_ERR_NO_MEMORY; when `reason` is not
 * NULL, the full reason (with the system's text, or what is wrong with the
 * header) is written there as a NUL-terminated UTF-8 text of at most
 * reason_size bytes, cut short when longer. */
C2W_API int c2w_recording_open(const char *path, c2w_recording **recording, char *reason, size_t reason_size);

/* The same for a recording's `size` bytes at `data` in memory. The library
 * reads them in place: they must stay there, unchanged, until the handle is
 * closed. `data` may be NULL only when `size` is 0 (which gives
 * C2W_ERR_NOT_A_RECORDING). */
C2W_API int c2w_recording_open_memory(const void *data, size_t size, c2w_recording **recording, char *reason,
                                      size_t reason_size);

/* Fills *info. C2W_ERR_INVALID_ARGUMENT when either pointer is NULL. */
C2W_API int c2w_recording_info(const c2w_recording *recording, c2w_info *info);

/* Decodes the next sample frames into `samples`, which has room for
 * `frames` frames (frames * channels samples, interleaved first channel,
 * second channel), and stores in *frames_read how many were written: fewer
 * than `frames` only at the end of the recording, 0 once it is all read.
 * Any number of frames may be asked at a time (0 reads nothing; samples
 * may be NULL then); the recording is decoded a block (100 bytes of each
 * channel) at a time. Returns C2W_OK, or
 * C2W_ERR_INVALID_ARGUMENT (a null pointer), C2W_ERR_READ (a read error,
 * or the file shrank while it was read: the frames up to there were
 * given; every later call fails too) or C2W_ERR_NO_MEMORY. */
C2W_API int c2w_recording_read(c2w_recording *recording, int16_t *samples, size_t frames, size_t *frames_read);

/* The reason of the last failure of c2w_recording_read on this handle, or
 * the header's note when there was none (a fault of its chunk list that was
 * read past, as corvane2wav reports it), or "". Never NULL; valid until the
 * next call on the handle. */
C2W_API const char *c2w_recording_message(const c2w_recording *recording);

/* Closes the recording and frees the handle. NULL is allowed (nothing is
 * done). */
C2W_API void c2w_recording_close(c2w_recording *recording);

/* "g729a", "g7231"; "" for another value. */
C2W_API const char *c2w_codec_name(int codec);
/* "whole", "incomplete", "never-completed"; "" for another value. */
C2W_API const char *c2w_state_name(int state);

/* ---- G.729A frame decoder --------------------------------------------- */

/* One G.729 Annex A stream: each frame is decoded with the history of the
 * frames before it. */
typedef struct c2w_g729a c2w_g729a;

#define C2W_G729A_FRAME_BYTES 10
#define C2W_G729A_FRAME_SAMPLES 80

/* Stores a new decoder in its initial state in *decoder. C2W_OK,
 * C2W_ERR_INVALID_ARGUMENT (decoder NULL) or C2W_ERR_NO_MEMORY (*decoder
 * NULL then). */
C2W_API int c2w_g729a_create(c2w_g729a **decoder);

/* Returns the decoder to its initial state, for a new stream.
 * C2W_ERR_INVALID_ARGUMENT when decoder is NULL. */
C2W_API int c2w_g729a_reset(c2w_g729a *decoder);

/* Decodes one packed frame of `size` bytes (10: the 15 parameters of
 * ITU-T G.729 in transmission order, most significant bit first, from bit 7
 * of byte 0) into 80 samples at `pcm`. C2W_ERR_FRAME_SIZE when size is not
 * 10 (nothing decoded), C2W_ERR_INVALID_ARGUMENT for a null pointer. Every
 * frame of 10 bytes decodes. */
C2W_API int c2w_g729a_decode(c2w_g729a *decoder, const void *frame, size_t size, int16_t *pcm);

/* Conceals a lost frame (the bad-frame indication of G.729 clause 4.4) into
 * 80 samples at `pcm`. C2W_ERR_INVALID_ARGUMENT for a null pointer. */
C2W_API int c2w_g729a_decode_lost(c2w_g729a *decoder, int16_t *pcm);

/* Frees the decoder. NULL is allowed. */
C2W_API void c2w_g729a_destroy(c2w_g729a *decoder);

/* ---- G.723.1 frame decoder -------------------------------------------- */

/* One G.723.1 stream (both rates, with the Annex A silence frames). */
typedef struct c2w_g7231 c2w_g7231;

#define C2W_G7231_MAX_FRAME_BYTES 24
#define C2W_G7231_FRAME_SAMPLES 240

/* The length of a packed frame by its type, the two low bits of its first
 * byte: 24 (6.3 kbit/s), 20 (5.3 kbit/s), 4 (silence description) or 1
 * (untransmitted). */
C2W_API size_t c2w_g7231_frame_bytes(uint8_t first_byte);

/* As c2w_g729a_create. */
C2W_API int c2w_g7231_create(c2w_g7231 **decoder);

/* As c2w_g729a_reset. */
C2W_API int c2w_g7231_reset(c2w_g7231 *decoder);

/* Decodes one packed frame (bit k of the frame is bit k mod 8 of byte
 * k / 8) into 240 samples at `pcm`. The frame is c2w_g7231_frame_bytes(its
 * first byte) bytes long; `size` may be more (the rest is not read), but
 * not less: C2W_ERR_FRAME_SIZE then, and for size 0 (nothing decoded).
 * C2W_ERR_INVALID_ARGUMENT for a null pointer. A frame with an invalid
 * code is concealed as the Recommendation conceals a lost one. */
C2W_API int c2w_g7231_decode(c2w_g7231 *decoder, const void *frame, size_t size, int16_t *pcm);

/* Conceals a lost frame into 240 samples at `pcm`.
 * C2W_ERR_INVALID_ARGUMENT for a null pointer. */
C2W_API int c2w_g7231_decode_lost(c2w_g7231 *decoder, int16_t *pcm);

/* Frees the decoder. NULL is allowed. */
C2W_API void c2w_g7231_destroy(c2w_g7231 *decoder);

#ifdef __cplusplus
}
#endif

#endif /* CORVANE2WAV_H */
