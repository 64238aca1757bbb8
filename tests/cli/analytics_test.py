#!/usr/bin/env python3
"""Outputs for speech analytics, run through the program: --rate (lengths
and sox's `rate -v` as the reference), per-channel levels against numpy on
known signals, and TARGET '-' read from a pipe by sox and by Python's wave
module.

    analytics_test.py CORVANE2WAV SAMPLES_FOLDER
Exits 77 (skipped) without numpy or sox."""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

try:
    import numpy as np
except ImportError:
    print("numpy is missing: skipped")
    sys.exit(77)
if shutil.which("sox") is None:
    print("sox is missing: skipped")
    sys.exit(77)

PROGRAM = sys.argv[1]
SAMPLES = sys.argv[2]
# A two-channel G.723.1 and a one-channel G.729A sample recording.
TWO_CHANNEL = os.path.join(SAMPLES, "2026-12-02", "agent-1002", "call-0004.WAV")
ONE_CHANNEL = os.path.join(SAMPLES, "2026-12-01", "agent-1001", "call-0001.wav")
FULL = 32768.0


def run(*args, check=True, stdout=subprocess.PIPE):
    return subprocess.run([PROGRAM, *args], check=check, stdout=stdout, stderr=subprocess.PIPE)


def write_pcm(path, samples, rate):
    """Writes int16 samples shaped (frames, channels) as a PCM WAV file."""
    samples = np.asarray(samples)
    if samples.ndim == 1:
        samples = samples[:, None]
    with wave.open(path, "wb") as w:
        w.setnchannels(samples.shape[1])
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(np.clip(samples, -32768, 32767).astype("<i2").tobytes())


def read_pcm(path_or_file):
    with wave.open(path_or_file, "rb") as w:
        data = np.frombuffer(w.readframes(w.getnframes()), "<i2")
        return data.reshape(-1, w.getnchannels()), w.getframerate()


def frames_of(path):
    return int(subprocess.run(["soxi", "-s", path], check=True, capture_output=True, text=True).stdout)


def snr_db(reference, signal):
    n = min(len(reference), len(signal))
    reference = reference[:n].astype(float)
    noise = signal[:n].astype(float) - reference
    return 10 * np.log10((reference * reference).sum() / (noise * noise).sum())


def sweep(rate, seconds, low, high, amplitude=0.5):
    t = np.arange(int(rate * seconds)) / rate
    phase = 2 * np.pi * (low * t + (high - low) * t * t / (2 * seconds))
    return np.round(amplitude * 32767 * np.sin(phase)).astype(np.int64)


class Work(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)


class RateTest(Work):
    def test_lengths_are_rounded_exactly_for_every_format_and_layout(self):
        # A G.729A recording of 23.9 s at 8000 Hz (191200 frames), and a PCM
        # file at 44100 Hz with an odd length.
        odd = self.path("odd.wav")
        write_pcm(odd, sweep(44100, 1.0, 50, 15000)[:44099], 44100)
        cases = [
            # (recording, source frames, source rate, options, rate, extension)
            (ONE_CHANNEL, 191200, 8000, [], 16000, ".wav"),
            (ONE_CHANNEL, 191200, 8000, [], 11025, ".wav"),
            (ONE_CHANNEL, 191200, 8000, ["-e", "alaw"], 22050, ".wav"),
            (ONE_CHANNEL, 191200, 8000, ["-f", "flac"], 44100, ".flac"),
            (ONE_CHANNEL, 191200, 8000, ["-f", "flac"], 48000, ".flac"),
            (TWO_CHANNEL, 190800, 8000, [], 16000, ".wav"),
            (TWO_CHANNEL, 190800, 8000, ["-m"], 12000, ".wav"),
            (TWO_CHANNEL, 190800, 8000, ["--channel", "2"], 16000, ".wav"),
            (odd, 44099, 44100, ["-a"], 16000, ".wav"),
            (odd, 44099, 44100, ["-a"], 8000, ".wav"),
            (odd, 44099, 44100, ["-a", "-f", "flac"], 11025, ".flac"),
        ]
        for index, (recording, frames, source_rate, options, rate, extension) in enumerate(cases):
            with self.subTest(recording=os.path.basename(recording), options=options, rate=rate):
                out = self.path("out%d%s" % (index, extension))
                run(*options, "--rate", str(rate), recording, out)
                self.assertEqual(frames_of(out), (frames * rate + source_rate // 2) // source_rate)
                info = subprocess.run(["soxi", "-r", out], check=True, capture_output=True, text=True)
                self.assertEqual(int(info.stdout), rate)

    def test_split_channels_are_resampled_each(self):
        folder = self.path("split")
        os.mkdir(folder)
        run("--split-channels", "--rate", "16000", TWO_CHANNEL, folder)
        whole = self.path("whole.wav")
        run("--rate", "16000", TWO_CHANNEL, whole)
        both, rate = read_pcm(whole)
        self.assertEqual(rate, 16000)
        for channel in (1, 2):
            one, _ = read_pcm(os.path.join(folder, "call-0004-%d.WAV" % channel))
            self.assertTrue(np.array_equal(one[:, 0], both[:, channel - 1]))

    def test_same_rate_is_the_output_without_rate(self):
        plain, resampled = self.path("plain.wav"), self.path("resampled.wav")
        run(ONE_CHANNEL, plain)
        run("--rate", "8000", ONE_CHANNEL, resampled)
        with open(plain, "rb") as a, open(resampled, "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_close_to_sox_rate_v_on_a_sweep_and_on_speech(self):
        sweep_8k = self.path("sweep8k.wav")
        write_pcm(sweep_8k, sweep(8000, 3.0, 100, 3800), 8000)
        sweep_16k = self.path("sweep16k.wav")
        write_pcm(sweep_16k, sweep(16000, 3.0, 100, 3800), 16000)
        speech = self.path("speech.wav")
        run(ONE_CHANNEL, speech)
        for source in (sweep_8k, speech, sweep_16k):
            for rate in (8000, 11025, 16000, 44100, 48000):
                source_frames, source_rate = read_pcm(source)
                if rate == source_rate:
                    continue
                with self.subTest(source=os.path.basename(source), rate=rate):
                    name = os.path.basename(source)[:-4] + "-%d" % rate
                    out, ref = self.path(name + "-out.wav"), self.path(name + "-ref.wav")
                    run("-a", "--rate", str(rate), source, out)
                    subprocess.run(["sox", "-D", source, "-r", str(rate), ref, "rate", "-v"], check=True)
                    ours, _ = read_pcm(out)
                    theirs, _ = read_pcm(ref)
                    self.assertEqual(len(ours), len(theirs))
                    snr = snr_db(theirs[:, 0], ours[:, 0])
                    print("SNR against sox rate -v: %s -> %d Hz: %.1f dB" % (os.path.basename(source), rate, snr))
                    self.assertGreater(snr, 60.0)

    def test_opus_and_mp3_refuse_rates_they_cannot_hold(self):
        for fmt, rate in (("opus", 11025), ("opus", 44100), ("mp3", 20000)):
            with self.subTest(fmt=fmt, rate=rate):
                result = run("-f", fmt, "--rate", str(rate), ONE_CHANNEL, self.path("x." + fmt), check=False)
                self.assertEqual(result.returncode, 1)
                self.assertFalse(os.path.exists(self.path("x." + fmt)))
        for fmt, rate in (("opus", 16000), ("mp3", 16000), ("mp3", 44100)):
            with self.subTest(fmt=fmt, rate=rate):
                run("-f", fmt, "--rate", str(rate), ONE_CHANNEL, self.path("y." + fmt))
                self.assertGreater(os.path.getsize(self.path("y." + fmt)), 1000)

    def test_bad_rates_are_bad_usage(self):
        for rate in ("7999", "48001", "16k", ""):
            with self.subTest(rate=rate):
                self.assertEqual(run("--rate", rate, ONE_CHANNEL, self.path("z.wav"), check=False).returncode, 2)


def expected_levels(samples, rate):
    """The figures of one channel as the report defines them."""
    x = samples.astype(float)
    frame = rate // 100
    frames = [x[i:i + frame] for i in range(0, len(x), frame)]
    speech = sum(1 for f in frames if np.mean(f * f) > 10 ** (-45 / 10) * FULL * FULL)
    peak = np.max(np.abs(x))
    rms = np.sqrt(np.mean(x * x))
    db = lambda v: max(-120.0, 20 * np.log10(v / FULL)) if v > 0 else -120.0
    return {"peak_dbfs": round(db(peak), 2), "rms_dbfs": round(db(rms), 2),
            "clipped_samples": int(np.sum((samples == 32767) | (samples == -32768))),
            "speech_share": round(speech / len(frames), 4)}


class LevelsTest(Work):
    def report(self, *args):
        out = run("--json", *args).stdout.decode().splitlines()
        return [json.loads(line) for line in out if '"source"' in line], json.loads(out[-1])["summary"]

    def test_levels_of_known_signals_match_numpy(self):
        rate, seconds = 8000, 8
        n = rate * seconds
        t = np.arange(n) / rate
        tone = np.round(0.25 * 32767 * np.sin(2 * np.pi * 440 * t)).astype(np.int64)
        clipped = np.clip(np.round(2.0 * 32767 * np.sin(2 * np.pi * 300 * t)), -32768, 32767).astype(np.int64)
        # A call: talk bursts on the first channel, nothing on the second.
        bursts = tone * ((t % 2.0) < 1.2)
        cases = [
            ("silence", np.zeros((n, 2), dtype=np.int64), [1, 2], False),
            ("tone", np.stack([tone, tone // 2], axis=1), [], False),
            ("clipped", np.stack([clipped, tone], axis=1), [], True),
            ("one-side", np.stack([bursts, np.zeros(n, dtype=np.int64)], axis=1), [2], False),
        ]
        for name, samples, silent, clipping in cases:
            with self.subTest(signal=name):
                source = self.path(name + ".wav")
                write_pcm(source, samples, rate)
                files, _ = self.report("-a", source, self.path(name + "-out.wav"))
                line = files[0]
                self.assertEqual(line["silent_channel"], silent)
                self.assertEqual(line["clipping"], clipping)
                for channel in range(2):
                    got = dict(line["levels"][channel])
                    self.assertEqual(got.pop("channel"), channel + 1)
                    want = expected_levels(samples[:, channel], rate)
                    for key in want:
                        self.assertAlmostEqual(got[key], want[key], places=2, msg=key)

    def test_g7231_frames_without_speech_count_as_silence_however_loud(self):
        # The sample call's first channel, and on the second SID frames of the
        # loudest comfort noise (about -1 dBFS RMS) or untransmitted frames
        # after one such SID frame.
        with open(TWO_CHANNEL, "rb") as f:
            data = f.read()
        at = data.index(b"data")
        size = struct.unpack("<I", data[at + 4:at + 8])[0]
        frames = data[at + 8:at + 8 + size // 200 * 200]
        sid = bytes([0xFE, 0xFF, 0xFF, 0xFF]) + bytes(16)
        untransmitted = bytes([0x03]) + bytes(19)
        for name, second in (("sid", lambda i: sid), ("untransmitted", lambda i: sid if i == 0 else untransmitted)):
            with self.subTest(frames=name):
                body = bytearray()
                slot = 0
                for block in range(0, len(frames), 200):
                    for i in range(10):
                        if i % 2 == 0:
                            body += frames[block + 20 * i:block + 20 * i + 20]
                        else:
                            body += second(slot)
                            slot += 1
                fmt = struct.pack("<HHIIHH", 0xA100, 2, 8000, 1600, 40, 0)
                riff = (b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" +
                        struct.pack("<I", len(body)) + bytes(body))
                source = self.path(name + ".wav")
                with open(source, "wb") as f:
                    f.write(b"RIFF" + struct.pack("<I", len(riff)) + riff)
                files, _ = self.report(source, self.path(name + "-out.wav"))
                levels = files[0]["levels"]
                self.assertEqual(files[0]["silent_channel"], [2])
                self.assertEqual(levels[1]["speech_share"], 0.0)
                self.assertGreater(levels[1]["rms_dbfs"], -45.0)  # loud enough to pass for speech by level
                self.assertGreater(levels[0]["speech_share"], 0.5)

    def test_levels_are_those_of_the_recording_before_mixing_and_resampling(self):
        plain, _ = self.report(TWO_CHANNEL, self.path("a.wav"))
        mixed, _ = self.report("-m", "--rate", "16000", TWO_CHANNEL, self.path("b.wav"))
        self.assertEqual(plain[0]["levels"], mixed[0]["levels"])
        self.assertEqual(len(plain[0]["levels"]), 2)

    def test_a_short_silent_call_is_no_silent_side_and_text_report_lists_silent_sides(self):
        folder = self.path("calls")
        os.mkdir(folder)
        rate = 8000
        t = np.arange(rate * 10) / rate
        tone = np.round(0.25 * 32767 * np.sin(2 * np.pi * 440 * t)).astype(np.int64)
        write_pcm(os.path.join(folder, "long.wav"), np.stack([tone, 0 * tone], axis=1), rate)
        write_pcm(os.path.join(folder, "short.wav"), np.stack([tone, 0 * tone], axis=1)[: 3 * rate], rate)
        text = run("-a", folder, self.path("out")).stdout.decode()
        self.assertIn("one side silent 1", text)
        self.assertIn("  one side silent: %s: channel 2 holds no speech\n" % os.path.join(folder, "long.wav"), text)
        self.assertNotIn("short.wav", text)
        files, summary = self.report("-a", folder, self.path("out2"))
        self.assertEqual(summary["one_side_silent"], 1)

    def test_scan_levels_gives_the_same_levels(self):
        files, _ = self.report(TWO_CHANNEL, self.path("c.wav"))
        scanned = run("scan", "--levels", "--json", "-j", "2", os.path.dirname(TWO_CHANNEL)).stdout.decode()
        lines = [json.loads(line) for line in scanned.splitlines() if line.startswith("{\"source\"")]
        entry = next(line for line in lines if line["source"].endswith("call-0004.WAV"))
        self.assertEqual(entry["levels"], files[0]["levels"])
        self.assertEqual(entry["silent_channel"], files[0]["silent_channel"])
        self.assertEqual(os.listdir(self.dir), ["c.wav"])


class PipeTest(Work):
    def test_a_pipe_is_the_file_a_run_writes_and_sox_and_wave_read_it(self):
        for options in ([], ["--channel", "1"], ["--channel", "2", "--rate", "16000"], ["-m"]):
            with self.subTest(options=options):
                out = self.path("file.wav")
                run(*options, TWO_CHANNEL, out)
                piped = run(*options, TWO_CHANNEL, "-").stdout
                with open(out, "rb") as f:
                    self.assertEqual(piped, f.read())
                # Python's wave module reads it from a pipe, unseekable.
                reader = subprocess.Popen([PROGRAM, *options, TWO_CHANNEL, "-"], stdout=subprocess.PIPE)
                samples, _ = read_pcm(reader.stdout)
                reader.wait()
                expected, _ = read_pcm(out)
                self.assertTrue(np.array_equal(samples, expected))
                # sox reads it as a pipe, as a Kaldi wav.scp line hands it on.
                sox = subprocess.run("%s %s %s - | sox -t wav - -t raw -" % (PROGRAM, " ".join(options), TWO_CHANNEL),
                                     shell=True, check=True, capture_output=True)
                self.assertEqual(sox.stdout, expected.astype("<i2").tobytes())

    def test_channel_picks_one_side(self):
        whole = self.path("whole.wav")
        run(TWO_CHANNEL, whole)
        both, _ = read_pcm(whole)
        for channel in (1, 2):
            one, _ = read_pcm(subprocess.Popen([PROGRAM, "--channel", str(channel), TWO_CHANNEL, "-"],
                                               stdout=subprocess.PIPE).stdout)
            self.assertTrue(np.array_equal(one[:, 0], both[:, channel - 1]))

    def test_refusals(self):
        self.assertEqual(run("--channel", "2", ONE_CHANNEL, "-", check=False).returncode, 1)
        self.assertEqual(run("--channel", "2", ONE_CHANNEL, "-", check=False).stdout, b"")
        self.assertEqual(run(os.path.dirname(TWO_CHANNEL), "-", check=False).returncode, 2)
        self.assertEqual(run("--split-channels", TWO_CHANNEL, "-", check=False).returncode, 2)
        self.assertEqual(run("--channel", "1", "-m", TWO_CHANNEL, "-", check=False).returncode, 2)
        self.assertEqual(run("--channel", "3", TWO_CHANNEL, "-", check=False).returncode, 2)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
