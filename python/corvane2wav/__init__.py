"""G.729 Annex A and G.723.1 call recordings and frames decoded into numpy
arrays, through libcorvane2wav (the decoders of Corvane2Wav).

    samples, rate, info = corvane2wav.read("call.wav")
    # samples: numpy int16 array of shape (frames, channels); rate: 8000

    samples, rate, info = corvane2wav.read("call.wav", dtype="float32")
    # scaled to -1.0 .. 1.0 (a sample / 32768), as soundfile gives them

The samples are exactly those of the WAV file the corvane2wav command line
writes for the recording. The decoders follow ITU-T G.729 with its Annex A
(sample for sample the ITU-T floating-point reference decoder) and ITU-T
G.723.1 with its Annex A (bit-exact with the ITU-T reference decoder).

MIT licence (Copyright 2026 the Corvane2Wav developers).
"""

import ctypes
import os
import sys
from dataclasses import dataclass

import numpy as np

from . import _library
from ._library import lib as _lib

__all__ = ["Error", "Info", "Recording", "G729ADecoder", "G7231Decoder", "open", "read", "info",
           "library_version"]

_DTYPES = {"int16": np.int16, "float32": np.float32, "float64": np.float64}


class Error(Exception):
    """A failure of libcorvane2wav: `code` is the library's error code (a
    negative C2W_ERR_ value) and the text its reason, the system's words
    included (\"cannot open the recording: No such file or directory\")."""

    def __init__(self, code, message=None):
        text = message or _lib.c2w_strerror(code).decode()
        super().__init__(text)
        self.code = code


def _check(code, message=None):
    if code != _library.OK:
        raise Error(code, message)


def library_version():
    """The version of the libcorvane2wav in use."""
    return _lib.c2w_version().decode()


@dataclass(frozen=True)
class Info:
    """What a recording's header says, as reading it finds it."""

    codec: str  # "g729a" or "g7231"
    channels: int  # 1 or 2
    rate: int  # samples per second of each channel (8000)
    frames: int  # sample frames that reading gives
    state: str  # "whole", "incomplete" or "never-completed"

    @property
    def seconds(self):
        return self.frames / self.rate


def _path_bytes(path):
    if sys.platform == "win32":
        return os.fspath(path).encode("utf-8")
    return os.fsencode(path)


class Recording:
    """An open recording, read block by block:

        with corvane2wav.open("call.wav") as recording:
            for block in recording.blocks(8000):   # one second at a time
                ...

    `source` is a path, or the recording's bytes (bytes, bytearray or
    memoryview), which are read in place."""

    def __init__(self, source):
        self._handle = ctypes.c_void_p()
        reason = ctypes.create_string_buffer(1024)
        if isinstance(source, (bytes, bytearray, memoryview)):
            self._bytes = np.frombuffer(source, dtype=np.uint8)  # kept alive while the handle reads it
            code = _lib.c2w_recording_open_memory(self._bytes.ctypes.data_as(ctypes.c_void_p), self._bytes.size,
                                                  ctypes.byref(self._handle), reason, len(reason))
        else:
            self._bytes = None
            code = _lib.c2w_recording_open(_path_bytes(source), ctypes.byref(self._handle), reason, len(reason))
        _check(code, reason.value.decode("utf-8", "replace"))
        raw = _library.Info()
        _check(_lib.c2w_recording_info(self._handle, ctypes.byref(raw)))
        self.info = Info(codec=_lib.c2w_codec_name(raw.codec).decode(), channels=raw.channels, rate=raw.rate,
                         frames=raw.frames, state=_lib.c2w_state_name(raw.state).decode())

    def read(self, frames=None, dtype="int16"):
        """The next `frames` sample frames (all that are left when None) as
        an array of shape (frames read, channels): fewer only at the end,
        none once it is all read."""
        if self._handle is None:
            raise ValueError("the recording is closed")
        if dtype not in _DTYPES:
            raise ValueError(f"dtype must be one of {', '.join(_DTYPES)}")
        if frames is None:
            frames = self.info.frames
        samples = np.empty((frames, self.info.channels), dtype=np.int16)
        got = ctypes.c_size_t(0)
        code = _lib.c2w_recording_read(self._handle, samples.ctypes.data_as(_library.c_int16_p), frames,
                                       ctypes.byref(got))
        if code != _library.OK:
            message = _lib.c2w_recording_message(self._handle).decode("utf-8", "replace")
            raise Error(code, message or None)
        samples = samples[: got.value]
        if dtype == "int16":
            return samples
        return samples.astype(_DTYPES[dtype]) / _DTYPES[dtype](32768.0)

    def blocks(self, frames, dtype="int16"):
        """Arrays of `frames` sample frames each (the last one shorter) to
        the end of the recording."""
        while True:
            block = self.read(frames, dtype)
            if len(block) == 0:
                return
            yield block

    def close(self):
        if self._handle is not None:
            _lib.c2w_recording_close(self._handle)
            self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def __del__(self):
        self.close()


def open(source):  # noqa: A001 (as soundfile and wave name theirs)
    """The recording at `source` (a path, or its bytes), open for reading."""
    return Recording(source)


def read(source, dtype="int16"):
    """The whole recording: (samples, rate, info). samples has the shape
    (frames, channels); dtype "int16" gives the 16-bit samples as they are,
    "float32" or "float64" those divided by 32768 (-1.0 to 1.0)."""
    with Recording(source) as recording:
        return recording.read(None, dtype), recording.info.rate, recording.info


def info(source):
    """The recording's Info, without decoding it."""
    with Recording(source) as recording:
        return recording.info


class _FrameDecoder:
    _codec = ""
    frame_samples = 0

    def __init__(self):
        self._handle = ctypes.c_void_p()
        _check(getattr(_lib, f"c2w_{self._codec}_create")(ctypes.byref(self._handle)))

    def reset(self):
        """Back to the initial state, for a new stream."""
        _check(getattr(_lib, f"c2w_{self._codec}_reset")(self._handle))

    def decode_lost(self):
        """Conceals one lost frame: an int16 array of frame_samples samples."""
        samples = np.empty(self.frame_samples, dtype=np.int16)
        _check(getattr(_lib, f"c2w_{self._codec}_decode_lost")(self._handle,
                                                               samples.ctypes.data_as(_library.c_int16_p)))
        return samples

    def _decode_all(self, frames, pieces):
        """Decodes the (start, size) pieces of `frames` in turn."""
        buffer = (ctypes.c_uint8 * len(frames)).from_buffer_copy(frames)
        base = ctypes.addressof(buffer)
        samples = np.empty(len(pieces) * self.frame_samples, dtype=np.int16)
        out = samples.ctypes.data
        decode = getattr(_lib, f"c2w_{self._codec}_decode")
        for i, (start, size) in enumerate(pieces):
            pcm = ctypes.cast(out + 2 * i * self.frame_samples, _library.c_int16_p)
            _check(decode(self._handle, base + start, size, pcm))
        return samples

    def __del__(self):
        if getattr(self, "_handle", None):
            getattr(_lib, f"c2w_{self._codec}_destroy")(self._handle)
            self._handle = None


class G729ADecoder(_FrameDecoder):
    """One G.729 Annex A stream. decode(frames) takes one or more packed
    10-byte frames (ITU-T G.729 bit order) and gives 80 samples for each."""

    _codec = "g729a"
    frame_bytes = 10
    frame_samples = 80

    def decode(self, frames):
        frames = bytes(frames)
        if len(frames) == 0 or len(frames) % self.frame_bytes != 0:
            raise Error(_library.ERR_FRAME_SIZE, f"G.729A frames are 10 bytes each: {len(frames)} bytes given")
        count = len(frames) // self.frame_bytes
        return self._decode_all(frames, [(i * self.frame_bytes, self.frame_bytes) for i in range(count)])


class G7231Decoder(_FrameDecoder):
    """One G.723.1 stream (6.3 and 5.3 kbit/s, Annex A silence frames).
    decode(frames) takes one or more packed frames, each as long as its type
    (the two low bits of its first byte) says: 24, 20, 4 or 1 bytes, and
    gives 240 samples for each."""

    _codec = "g7231"
    frame_samples = 240

    @staticmethod
    def frame_bytes(first_byte):
        """The length of a packed frame whose first byte is `first_byte`."""
        return _lib.c2w_g7231_frame_bytes(first_byte)

    def decode(self, frames):
        frames = bytes(frames)
        if len(frames) == 0:
            raise Error(_library.ERR_FRAME_SIZE, "no frame given")
        lengths = []
        at = 0
        while at < len(frames):
            size = self.frame_bytes(frames[at])
            if at + size > len(frames):
                raise Error(_library.ERR_FRAME_SIZE,
                            f"the frame at byte {at} is {size} bytes long; {len(frames) - at} are given")
            lengths.append((at, size))
            at += size
        return self._decode_all(frames, lengths)
