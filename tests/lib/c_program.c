/* A C99 program on libcorvane2wav, built as its users build one (the public
 * header, the shared library or DLL, nothing else): decodes conformance
 * vectors of both codecs through the frame decoders and one of them through
 * a recording in memory, and compares every sample with the reference.
 *   c_program VECTORS_DIR   exit status 0 when every sample matches */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "corvane2wav.h"

static unsigned char *read_file(const char *dir, const char *name, size_t *size) {
    char path[1024];
    FILE *file;
    unsigned char *bytes;
    long length;
    snprintf(path, sizeof path, "%s/%s", dir, name);
    file = fopen(path, "rb");
    if (file == NULL) return NULL;
    fseek(file, 0, SEEK_END);
    length = ftell(file);
    fseek(file, 0, SEEK_SET);
    bytes = malloc(length > 0 ? (size_t)length : 1);
    *size = fread(bytes, 1, (size_t)length, file);
    fclose(file);
    return bytes;
}

static int same_samples(const int16_t *samples, const unsigned char *reference, size_t count) {
    size_t i;
    for (i = 0; i < count; ++i) {
        const int16_t expected = (int16_t)(uint16_t)(reference[2 * i] | (reference[2 * i + 1] << 8));
        if (samples[i] != expected) return 0;
    }
    return 1;
}

/* One stream through a frame decoder: 1 when it gives the reference. */
static int decode_vector(const char *dir, const char *codec, const char *name) {
    char file[256];
    size_t size = 0, pcm_size = 0, lost_size = 0, frames, f;
    unsigned char *stream, *pcm, *lost;
    int16_t samples[C2W_G7231_FRAME_SAMPLES];
    int ok = 1;
    const int g729 = strcmp(codec, "g729a") == 0;
    const size_t frame_bytes = g729 ? C2W_G729A_FRAME_BYTES : 20;
    const size_t frame_samples = g729 ? C2W_G729A_FRAME_SAMPLES : C2W_G7231_FRAME_SAMPLES;
    c2w_g729a *g729a = NULL;
    c2w_g7231 *g7231 = NULL;

    snprintf(file, sizeof file, "%s/%s.%s", codec, name, g729 ? "g729" : "g7231");
    stream = read_file(dir, file, &size);
    snprintf(file, sizeof file, "%s/%s.pcm", codec, name);
    pcm = read_file(dir, file, &pcm_size);
    snprintf(file, sizeof file, "%s/%s.bfi", codec, name);
    lost = read_file(dir, file, &lost_size);
    if (stream == NULL || pcm == NULL) {
        fprintf(stderr, "c_program: %s/%s cannot be read\n", codec, name);
        return 0;
    }
    frames = size / frame_bytes;
    if (pcm_size != frames * frame_samples * 2) ok = 0;
    if (g729 ? c2w_g729a_create(&g729a) != C2W_OK : c2w_g7231_create(&g7231) != C2W_OK) ok = 0;
    for (f = 0; ok && f < frames; ++f) {
        int status;
        if (g729) {
            status = lost != NULL && lost[f] ? c2w_g729a_decode_lost(g729a, samples)
                                             : c2w_g729a_decode(g729a, stream + f * frame_bytes, frame_bytes, samples);
        } else {
            unsigned char frame[C2W_G7231_MAX_FRAME_BYTES] = {0};
            memcpy(frame, stream + f * frame_bytes, frame_bytes);
            status = c2w_g7231_decode(g7231, frame, c2w_g7231_frame_bytes(frame[0]), samples);
        }
        if (status != C2W_OK) {
            fprintf(stderr, "c_program: %s/%s frame %lu: %s\n", codec, name, (unsigned long)f, c2w_strerror(status));
            ok = 0;
        } else if (!same_samples(samples, pcm + 2 * f * frame_samples, frame_samples)) {
            fprintf(stderr, "c_program: %s/%s frame %lu differs from the reference\n", codec, name, (unsigned long)f);
            ok = 0;
        }
    }
    c2w_g729a_destroy(g729a);
    c2w_g7231_destroy(g7231);
    free(stream);
    free(pcm);
    free(lost);
    return ok;
}

static void put32(unsigned char *p, uint32_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

/* speech.g729 as a one-channel recording in memory: 1 when reading it
 * gives the reference. */
static int read_recording(const char *dir) {
    static const unsigned char format[16] = {0x83, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x20, 0x03, 0, 0, 10, 0, 1, 0};
    size_t size = 0, pcm_size = 0, read = 0;
    unsigned char *stream = read_file(dir, "g729a/speech.g729", &size);
    unsigned char *pcm = read_file(dir, "g729a/speech.pcm", &pcm_size);
    unsigned char *file;
    int16_t *samples;
    c2w_recording *recording = NULL;
    c2w_info info;
    char reason[256];
    int ok = 1, status;
    if (stream == NULL || pcm == NULL) return 0;
    file = malloc(44 + size);
    memcpy(file, "RIFF", 4);
    put32(file + 4, (uint32_t)(36 + size));
    memcpy(file + 8, "WAVEfmt ", 8);
    put32(file + 16, 16);
    memcpy(file + 20, format, 16);
    memcpy(file + 36, "data", 4);
    put32(file + 40, (uint32_t)size);
    memcpy(file + 44, stream, size);
    status = c2w_recording_open_memory(file, 44 + size, &recording, reason, sizeof reason);
    if (status != C2W_OK) {
        fprintf(stderr, "c_program: the recording is refused: %s (%s)\n", reason, c2w_strerror(status));
        return 0;
    }
    c2w_recording_info(recording, &info);
    if (info.codec != C2W_CODEC_G729A || info.channels != 1 || info.rate != 8000 || info.state != C2W_STATE_WHOLE ||
        info.frames * 2 != pcm_size) {
        fprintf(stderr, "c_program: the recording's info is wrong\n");
        ok = 0;
    }
    samples = malloc(pcm_size + 2000);
    while (ok) {
        size_t got = 0;
        status = c2w_recording_read(recording, samples + read, 1000, &got);
        if (status != C2W_OK) ok = 0;
        if (got == 0) break;
        read += got;
    }
    if (!ok || read * 2 != pcm_size || !same_samples(samples, pcm, read)) {
        fprintf(stderr, "c_program: the recording does not read as the reference\n");
        ok = 0;
    }
    c2w_recording_close(recording);
    free(samples);
    free(file);
    free(stream);
    free(pcm);
    return ok;
}

int main(int argc, char **argv) {
    static const char *const vectors[][2] = {{"g729a", "speech"}, {"g729a", "erasure"}, {"g729a", "lspwarn"},
                                             {"g7231", "call_a_vad"}, {"g7231", "speech63_vad"}};
    size_t i;
    int ok = 1;
    if (argc != 2) {
        fprintf(stderr, "usage: c_program VECTORS_DIR\n");
        return 2;
    }
    for (i = 0; i < sizeof vectors / sizeof vectors[0]; ++i) ok &= decode_vector(argv[1], vectors[i][0], vectors[i][1]);
    ok &= read_recording(argv[1]);
    printf("libcorvane2wav %s: %s\n", c2w_version(), ok ? "every sample as the reference" : "FAILED");
    return ok ? 0 : 1;
}
