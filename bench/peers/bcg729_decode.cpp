// Peer for the benchmarks: decodes a headerless stream of 10-byte G.729
// frames with the bcg729 library into raw 16-bit samples. Never part of the
// product.
#include <cstdint>
#include <cstdio>

extern "C" {
#include <bcg729/decoder.h>
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bcg729_decode INPUT.bit OUTPUT.raw\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    std::FILE* out = std::fopen(argv[2], "wb");
    if (in == nullptr || out == nullptr) return 2;
    bcg729DecoderChannelContextStruct* decoder = initBcg729DecoderChannel();
    std::uint8_t frame[10];
    std::int16_t pcm[80];
    while (std::fread(frame, 1, sizeof frame, in) == sizeof frame) {
        bcg729Decoder(decoder, frame, sizeof frame, 0, 0, 0, pcm);
        std::fwrite(pcm, sizeof pcm[0], 80, out);
    }
    closeBcg729DecoderChannel(decoder);
    std::fclose(in);
    return std::fclose(out) == 0 ? 0 : 1;
}
