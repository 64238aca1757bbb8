"""The corvane2wav module against the conformance vectors' reference output
and the command line's outputs; its arrays, dtypes and errors."""

import os
import shutil
import struct
import subprocess
from pathlib import Path

import numpy as np
import pytest

import corvane2wav

CHECKOUT = Path(__file__).resolve().parents[2]
VECTORS = CHECKOUT / "tests" / "data" / "vectors"
G729A = ["algthm", "call_a", "erasure", "fixed", "lsp", "lspwarn", "overflow", "parity", "pitch", "speech", "tame",
         "test"]
G7231 = ["call_a_vad", "random_active53", "speech63_vad", "tones_novad"]


def reference(codec, name):
    return np.fromfile(VECTORS / codec / f"{name}.pcm", dtype="<i2")


def recording_bytes(tag, channels, data, stated=None):
    frame_bytes = 10 if tag == 0x0083 else 20
    fmt = struct.pack("<HHIIHH", tag, channels, 8000, 8000 * channels * frame_bytes // (80 if tag == 0x0083 else 240),
                      channels * frame_bytes, 1 if tag == 0x0083 else 0)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"data" + struct.pack("<I", len(data) if stated is None else stated) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


@pytest.mark.parametrize("name", G729A)
def test_g729a_vectors_give_the_reference(name):
    stream = (VECTORS / "g729a" / f"{name}.g729").read_bytes()
    lost_path = VECTORS / "g729a" / f"{name}.bfi"
    lost = lost_path.read_bytes() if lost_path.exists() else bytes(len(stream) // 10)
    decoder = corvane2wav.G729ADecoder()
    if any(lost):
        pieces = [decoder.decode_lost() if lost[f] else decoder.decode(stream[10 * f:10 * f + 10])
                  for f in range(len(stream) // 10)]
        samples = np.concatenate(pieces)
    else:
        samples = decoder.decode(stream)
    assert samples.dtype == np.int16
    np.testing.assert_array_equal(samples, reference("g729a", name))


@pytest.mark.parametrize("name", G7231)
def test_g7231_vectors_give_the_reference(name):
    # Each 20-byte slot as the whole frame it stands for: a 6.3 kbit/s frame
    # with its last four bytes zero (as the reference decoded it), the
    # others as long as their type says.
    slots = (VECTORS / "g7231" / f"{name}.g7231").read_bytes()
    stream = bytearray()
    for at in range(0, len(slots), 20):
        slot = slots[at:at + 20] + bytes(4)
        stream += slot[:corvane2wav.G7231Decoder.frame_bytes(slot[0])]
    samples = corvane2wav.G7231Decoder().decode(bytes(stream))
    np.testing.assert_array_equal(samples, reference("g7231", name))


@pytest.mark.parametrize("codec,names", [("g729a", ["speech"]), ("g729a", ["pitch", "call_a"]),
                                          ("g7231", ["call_a_vad"]), ("g7231", ["tones_novad", "speech63_vad"])])
def test_recordings_of_vectors_read_as_the_reference(codec, names, tmp_path):
    frame_bytes, frame_samples = (10, 80) if codec == "g729a" else (20, 240)
    suffix = ".g729" if codec == "g729a" else ".g7231"
    streams = [(VECTORS / codec / f"{n}{suffix}").read_bytes() for n in names]
    frames = min(len(s) // frame_bytes for s in streams)
    data = b"".join(s[f * frame_bytes:(f + 1) * frame_bytes] for f in range(frames) for s in streams)
    expected = np.stack([reference(codec, n)[:frames * frame_samples] for n in names], axis=1)
    file = recording_bytes(0x0083 if codec == "g729a" else 0xA100, len(names), data)
    path = tmp_path / "call.wav"
    path.write_bytes(file)

    for source in (path, str(path), file, bytearray(file), memoryview(file)):
        samples, rate, info = corvane2wav.read(source)
        assert rate == 8000
        assert info == corvane2wav.Info(codec=codec, channels=len(names), rate=8000, frames=frames * frame_samples,
                                        state="whole")
        assert samples.shape == (frames * frame_samples, len(names))
        assert samples.dtype == np.int16
        np.testing.assert_array_equal(samples, expected)

    floats, _, _ = corvane2wav.read(path, dtype="float32")
    assert floats.dtype == np.float32
    np.testing.assert_array_equal(floats, expected.astype(np.float32) / 32768)
    assert floats.min() >= -1.0 and floats.max() < 1.0
    assert corvane2wav.info(path) == info
    with corvane2wav.open(path) as recording:
        blocks = list(recording.blocks(777))
    assert all(len(b) == 777 for b in blocks[:-1])
    np.testing.assert_array_equal(np.concatenate(blocks), expected)


def test_states_of_a_cut_and_an_uncompleted_recording(tmp_path):
    data = bytes(range(256)) * 10
    cut = corvane2wav.info(recording_bytes(0x0083, 1, data, stated=5000))
    assert (cut.state, cut.frames) == ("incomplete", len(data) // 10 * 80)
    uncompleted = corvane2wav.info(recording_bytes(0x0083, 2, data, stated=0))
    assert (uncompleted.state, uncompleted.frames) == ("never-completed", len(data) // 20 * 80)


CLI = os.environ.get("CORVANE2WAV_CLI")


@pytest.mark.skipif(not CLI, reason="CORVANE2WAV_CLI names no corvane2wav to compare with")
def test_samples_of_the_command_lines_outputs(tmp_path):
    recordings = sorted(p for p in (CHECKOUT / "samples" / "recordings").rglob("*") if p.suffix.lower() == ".wav")
    compared = 0
    for path in recordings:
        output = tmp_path / f"{compared}.wav"
        subprocess.run([CLI, "-q", str(path), str(output)], check=True)
        if not output.exists():
            continue  # passed over: not a recording
        samples, _, info = corvane2wav.read(path)
        # The audio is the 44-byte header's data chunk; a LIST chunk of the
        # recording's texts may follow it.
        data = output.read_bytes()
        size = int.from_bytes(data[40:44], "little")
        written = np.frombuffer(data[44:44 + size], dtype="<i2").reshape(-1, info.channels)
        np.testing.assert_array_equal(samples, written)
        compared += 1
    assert compared >= 4


@pytest.mark.parametrize("source,code,text", [
    ("missing.wav", -2, "No such file or directory"),
    (recording_bytes(1, 1, bytes(100)), -4, "format tag 0x0001"),
    (recording_bytes(0x0083, 3, bytes(300)), -5, "unsupported channel count 3"),
    (b"", -4, ""),
])
def test_errors_carry_the_librarys_code_and_reason(source, code, text, tmp_path):
    if isinstance(source, str):
        source = tmp_path / source
    with pytest.raises(corvane2wav.Error) as raised:
        corvane2wav.read(source)
    assert raised.value.code == code
    assert text in str(raised.value)
    assert str(raised.value)


def test_frame_lengths_are_checked():
    with pytest.raises(corvane2wav.Error) as raised:
        corvane2wav.G729ADecoder().decode(bytes(15))
    assert raised.value.code == -6
    with pytest.raises(corvane2wav.Error):
        corvane2wav.G7231Decoder().decode(bytes(20))  # type 0: a 24-byte frame
    assert corvane2wav.G7231Decoder().decode(bytes([0x03, 0x02, 0, 0, 0])).shape == (480,)
    with pytest.raises(ValueError):
        corvane2wav.read(recording_bytes(0x0083, 1, bytes(100)), dtype="int8")


def test_reset_starts_a_new_stream():
    stream = (VECTORS / "g729a" / "speech.g729").read_bytes()[:200]
    decoder = corvane2wav.G729ADecoder()
    first = decoder.decode(stream)
    decoder.reset()
    np.testing.assert_array_equal(decoder.decode(stream), first)


def test_library_version_is_the_projects():
    text = (CHECKOUT / "CMakeLists.txt").read_text()
    assert f"VERSION {corvane2wav.library_version()} " in text


@pytest.mark.skipif(shutil.which("ffmpeg") is None, reason="ffmpeg is not installed")
def test_whole_63_frames_decode_as_ffmpeg_does(tmp_path):
    # The reference output in tests/data holds 6.3 kbit/s frames whose last
    # four bytes (bits 160-191) were zero. Whole frames, with those bytes
    # filled, are checked against FFmpeg's G.723.1 decoder, which gives the
    # same samples for them (it differs from the ITU-T reference in a few
    # samples of the zero-tailed stream, which this decoder matches).
    slots = (VECTORS / "g7231" / "speech63_vad.g7231").read_bytes()
    rng = np.random.default_rng(5)
    stream = bytearray()
    for at in range(0, len(slots), 20):
        slot = slots[at:at + 20]
        size = corvane2wav.G7231Decoder.frame_bytes(slot[0])
        stream += slot + rng.integers(0, 256, 4, dtype=np.uint8).tobytes() if size == 24 else slot[:size]
    path = tmp_path / "frames.tco"
    path.write_bytes(bytes(stream))
    raw = tmp_path / "frames.raw"
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "g723_1", "-i", str(path), "-f", "s16le", str(raw)],
                   check=True)
    ours = corvane2wav.G7231Decoder().decode(bytes(stream))
    np.testing.assert_array_equal(ours, np.fromfile(raw, dtype="<i2"))
    # The filled bytes were read: the samples are not those of zero tails.
    assert not np.array_equal(ours, reference("g7231", "speech63_vad"))
