"""Recordings for the benchmarks and output checks: the RIFF/WAVE file a
recorder writes around G.729A or G.723.1 frames, the frames themselves (from
the conformance vectors, a sample recording or a fixed noise), and the
folders of many recordings the file-system benchmarks walk.

The bench scripts import it from their own folder:

    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import recordings
"""
import os
import struct

G729A, G7231 = 0x0083, 0xA100
FRAME_BYTES = {G729A: 10, G7231: 20}  # a 10 ms G.729A frame, a 30 ms 5.3 kbit/s G.723.1 slot
FRAMES_PER_SECOND = {G729A: 100, G7231: 1000 / 30}
BLOCK_BYTES = 100  # a channel's share of a two-channel G.729A block: ten frames

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VECTORS = os.path.join(ROOT, "tests", "data", "vectors")
SAMPLE = os.path.join(ROOT, "samples", "recordings", "2026-12-01", "agent-1001", "call-0001.wav")


def recording(tag, channels, data):
    """A recording of `channels` channels holding the coded frames `data`."""
    align = FRAME_BYTES[tag] * channels
    fmt = struct.pack("<HHIIHH", tag, channels, 8000, int(align * FRAMES_PER_SECOND[tag]), align,
                      1 if tag == G729A else 0)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    if len(data) % 2:
        body += b"\0"  # RIFF pads a chunk of odd size
    return b"RIFF" + struct.pack("<I", len(body)) + body


def data_chunk(path):
    """The bytes of a recording's data chunk."""
    with open(path, "rb") as f:
        data = f.read()
    at = data.index(b"data")
    size = struct.unpack("<I", data[at + 4:at + 8])[0]
    return data[at + 8:at + 8 + size]


def two_channels(left, right, block=BLOCK_BYTES):
    """Two channels' frames as a two-channel recording holds them: `block`
    bytes of the first channel, then as many of the second, and so on (whole
    blocks only)."""
    out = bytearray()
    for i in range(0, min(len(left), len(right)) // block * block, block):
        out += left[i:i + block] + right[i:i + block]
    return bytes(out)


def looped(frames, count):
    """`count` bytes of `frames` repeated."""
    out = bytearray()
    while len(out) < count:
        out += frames
    return bytes(out[:count])


def noise_frames(count):
    """`count` G.729A frames of fixed pseudo-random bytes, which decode as
    speech-like noise; the same bytes at every call."""
    state = 12345
    out = bytearray()
    for _ in range(count * FRAME_BYTES[G729A]):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        out.append(state >> 16 & 0xFF)
    return bytes(out)


def vector(codec, name):
    """The frames of a conformance vector: vector("g729a", "speech.g729")."""
    with open(os.path.join(VECTORS, codec, name), "rb") as f:
        return f.read()


def g7231_active_frames(slots):
    """The 5.3 kbit/s frames (type 1) of a G.723.1 stream in 20-byte slots."""
    size = FRAME_BYTES[G7231]
    return b"".join(slots[i:i + size] for i in range(0, len(slots) - size + 1, size) if slots[i] & 3 == 1)


def write(path, data):
    """Writes a file, making its folder first."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def write_tiny_tree(root, n, per_folder=1000):
    """N one-block recordings (the first ten frames of the sample recording),
    `per_folder` to each sub-folder 0000, 0001, ..., named call-000000.wav,
    call-000001.wav, ... so that no two share an output name in a flat run."""
    tiny = recording(G729A, 1, data_chunk(SAMPLE)[:BLOCK_BYTES])
    flags = os.O_WRONLY | os.O_CREAT | os.O_TRUNC
    for i in range(n):
        folder = os.path.join(root, "%04d" % (i // per_folder))
        if i % per_folder == 0:
            os.makedirs(folder, exist_ok=True)
        fd = os.open(os.path.join(folder, "call-%06d.wav" % i), flags, 0o644)
        os.write(fd, tiny)
        os.close(fd)


def write_vectors(folder, root):
    """Every .g729/.g7231 vector below `root` wrapped as a one-channel
    recording (<stem>-mono.wav) and a two-channel one (<stem>-stereo.wav,
    both channels the same frames) into `folder`."""
    for path, _, names in os.walk(root):
        for name in sorted(names):
            stem, ext = os.path.splitext(name)
            tag = {".g729": G729A, ".g7231": G7231}.get(ext)
            if tag is None:
                continue
            with open(os.path.join(path, name), "rb") as f:
                data = f.read()
            write(os.path.join(folder, stem + "-mono.wav"), recording(tag, 1, data))
            write(os.path.join(folder, stem + "-stereo.wav"), recording(tag, 2, two_channels(data, data)))
