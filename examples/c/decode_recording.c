/* decode_recording RECORDING OUTPUT.raw
 *
 * Writes the samples of a G.729A or G.723.1 call recording to OUTPUT.raw:
 * signed 16-bit little-endian, two channels interleaved, 8000 frames a
 * second, exactly the audio of the WAV file corvane2wav writes for it.
 *
 *   cc decode_recording.c $(pkg-config --cflags --libs corvane2wav) -o decode_recording
 *
 * Example of libcorvane2wav (MIT licence). */
#include <stdio.h>
#include <stdlib.h>

#include <corvane2wav.h>

int main(int argc, char **argv) {
    enum { kFrames = 16000 }; /* two seconds at a time */
    static int16_t samples[kFrames * 2];
    static unsigned char bytes[kFrames * 2 * 2];
    const uint16_t one = 1;
    const int little_endian = *(const unsigned char *)&one == 1;
    c2w_recording *recording = NULL;
    c2w_info info;
    char reason[512];
    FILE *output;
    int status;

    if (argc != 3) {
        fprintf(stderr, "usage: decode_recording RECORDING OUTPUT.raw\n");
        return 2;
    }
    status = c2w_recording_open(argv[1], &recording, reason, sizeof reason);
    if (status != C2W_OK) {
        fprintf(stderr, "decode_recording: %s: %s\n", argv[1], reason);
        return 1;
    }
    c2w_recording_info(recording, &info);
    printf("%s: %s, %d channel(s), %d Hz, %llu frames (%.2f s), %s\n", argv[1], c2w_codec_name(info.codec),
           (int)info.channels, (int)info.rate, (unsigned long long)info.frames, (double)info.frames / info.rate,
           c2w_state_name(info.state));

    output = fopen(argv[2], "wb");
    if (output == NULL) {
        perror(argv[2]);
        c2w_recording_close(recording);
        return 1;
    }
    for (;;) {
        size_t frames = 0, i, count;
        status = c2w_recording_read(recording, samples, kFrames, &frames);
        if (status != C2W_OK) {
            fprintf(stderr, "decode_recording: %s: %s\n", argv[1], c2w_recording_message(recording));
            break;
        }
        if (frames == 0) break;
        count = frames * (size_t)info.channels;
        if (!little_endian) { /* the file is little-endian, whatever the machine's order */
            for (i = 0; i < count; ++i) {
                bytes[2 * i] = (unsigned char)((uint16_t)samples[i] & 0xFF);
                bytes[2 * i + 1] = (unsigned char)((uint16_t)samples[i] >> 8);
            }
        }
        if (fwrite(little_endian ? (const void *)samples : (const void *)bytes, 2, count, output) != count) {
            perror(argv[2]);
            status = C2W_ERR_INTERNAL;
            break;
        }
    }
    c2w_recording_close(recording);
    if (fclose(output) != 0 && status == C2W_OK) {
        perror(argv[2]);
        status = C2W_ERR_INTERNAL;
    }
    return status == C2W_OK ? 0 : 1;
}
