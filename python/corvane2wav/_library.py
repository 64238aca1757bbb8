"""libcorvane2wav loaded through ctypes, with the C functions' signatures."""

import ctypes
import os
import sys
from pathlib import Path

if sys.platform == "win32":
    _NAME = "corvane2wav.dll"
elif sys.platform == "darwin":
    _NAME = "libcorvane2wav.1.dylib"
else:
    _NAME = "libcorvane2wav.so.1"


def _load():
    """The library: CORVANE2WAV_LIBRARY when set, else the one installed
    with the package, else the system's (the libcorvane2wav1 package)."""
    given = os.environ.get("CORVANE2WAV_LIBRARY")
    if given:
        return ctypes.CDLL(given)
    bundled = Path(__file__).resolve().parent / _NAME
    if bundled.exists():
        return ctypes.CDLL(str(bundled))
    return ctypes.CDLL(_NAME)


lib = _load()

c_int16_p = ctypes.POINTER(ctypes.c_int16)


class Info(ctypes.Structure):
    _fields_ = [
        ("codec", ctypes.c_int32),
        ("channels", ctypes.c_int32),
        ("rate", ctypes.c_int32),
        ("state", ctypes.c_int32),
        ("frames", ctypes.c_uint64),
    ]


def _declare(name, result, *arguments):
    function = getattr(lib, name)
    function.restype = result
    function.argtypes = list(arguments)


_c = ctypes
_declare("c2w_version", _c.c_char_p)
_declare("c2w_strerror", _c.c_char_p, _c.c_int)
_declare("c2w_recording_open", _c.c_int, _c.c_char_p, _c.POINTER(_c.c_void_p), _c.c_char_p, _c.c_size_t)
_declare("c2w_recording_open_memory", _c.c_int, _c.c_void_p, _c.c_size_t, _c.POINTER(_c.c_void_p), _c.c_char_p,
         _c.c_size_t)
_declare("c2w_recording_info", _c.c_int, _c.c_void_p, _c.POINTER(Info))
_declare("c2w_recording_read", _c.c_int, _c.c_void_p, c_int16_p, _c.c_size_t, _c.POINTER(_c.c_size_t))
_declare("c2w_recording_message", _c.c_char_p, _c.c_void_p)
_declare("c2w_recording_close", None, _c.c_void_p)
_declare("c2w_codec_name", _c.c_char_p, _c.c_int)
_declare("c2w_state_name", _c.c_char_p, _c.c_int)
for _codec in ("g729a", "g7231"):
    _declare(f"c2w_{_codec}_create", _c.c_int, _c.POINTER(_c.c_void_p))
    _declare(f"c2w_{_codec}_reset", _c.c_int, _c.c_void_p)
    _declare(f"c2w_{_codec}_decode", _c.c_int, _c.c_void_p, _c.c_void_p, _c.c_size_t, c_int16_p)
    _declare(f"c2w_{_codec}_decode_lost", _c.c_int, _c.c_void_p, c_int16_p)
    _declare(f"c2w_{_codec}_destroy", None, _c.c_void_p)
_declare("c2w_g7231_frame_bytes", _c.c_size_t, _c.c_uint8)

OK = 0
ERR_FRAME_SIZE = -6
