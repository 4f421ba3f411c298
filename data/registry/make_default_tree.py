#!/usr/bin/env python3
"""Writes VelmoWebcam.reg, the default settings tree that the installer seeds
into the default user's hive. Run it after changing a value below and commit
both files; the build only copies the .reg file.

The file is in the format of "Windows Registry Editor Version 5.00", UTF-8,
CRLF line ends, long hex data wrapped with a trailing backslash. FlagStrings
are one byte without a terminator, so they are written as hex(1) data, not as
quoted strings (which would carry a terminating zero).
"""
import os
import struct

ROOT = r"HKEY_USERS\.DEFAULT\Software\VelmoWebcam"
DEVPROBE_COMPRESSORS = r"HKEY_USERS\.DEFAULT\Software\KVX_CM_SW\Compressors"

# The supported cameras in the order the capture component prefers them; each
# product string is a fragment of the camera's device display name.
PRODUCTS = ["c5a1", "c5a2", "c5a3", "c5a4", "c5a5", "c5a6", "c5a7"]

# Product id -> model number of the per-model profile keys.
MODELS = [("c5a1", "6601"), ("c5a3", "6602"), ("c5a2", "6603"), ("c5a4", "6604"),
          ("c5a6", "6605"), ("c5a5", "6606"), ("c5a7", "6607")]

# Name fragments of video compressors that are not offered (data 0 hides every
# compressor whose name contains the fragment, in any case). They are encoders
# that make no sense for a webcam recording: far too slow for live video
# (JPEG 2000, Cinepak), screen-capture codecs (Zip Motion Blocks), obsolete
# low-quality ones (ASUS V1/V2) and palette-only ones (Microsoft RLE).
HIDDEN_COMPRESSORS = ["JPEG 2000", "JPEG2000", "Zip Motion", "ZMBV", "ASUS V", "Cinepak",
                      "Microsoft RLE"]

MANUAL = 2

# Image profiles by preset number: brightness, contrast, gamma, hue,
# saturation, sharpness, backlight compensation. Ranges of the cameras:
# brightness -64..64 (0), contrast 0..64 (32), gamma 72..500 (100), hue -40..40
# (0), saturation 0..128 (64), sharpness 0..6 (3), backlight 0..1 as the
# settings window sends it.
PRESETS = [
    ("Fluorescent", (4, 34, 100, 3, 60, 3, 0)),   # cool, slightly green light
    ("Incandescent", (8, 32, 110, -4, 56, 3, 0)),  # warm and dim
    ("Halogen", (2, 34, 100, -2, 60, 3, 0)),      # bright, a little warm
    ("Sunny", (-6, 36, 90, 0, 72, 4, 1)),         # bright daylight, often backlit
    ("Cloudy", (6, 38, 100, 2, 76, 3, 0)),        # flat, pale daylight
    ("Night", (20, 28, 150, 0, 48, 2, 0)),        # dark room, less noise
    ("Custom", (0, 32, 100, 0, 64, 3, 0)),        # the camera's own defaults
]


def profile_block(values):
    entries = [(0, 0)] * 37
    brightness, contrast, gamma, hue, saturation, sharpness, backlight = values
    for i, v in enumerate((brightness, contrast, gamma, hue, saturation, sharpness)):
        entries[i] = (v, MANUAL)
    entries[10] = (backlight, MANUAL)
    data = b"".join(struct.pack("<ii", v, f) for v, f in entries)
    assert len(data) == 296
    return data


def pin_data(width, height, fps):
    duration = 10_000_000 // fps  # 333333 at 30 frames per second
    image = width * height * 2
    bitrate = (10_000_000 // duration) * image * 8
    data = bytes(32)  # rcSource, rcTarget
    data += struct.pack("<IIq", bitrate, 0, duration)
    data += struct.pack("<IiiHHIIiiII", 40, width, height, 1, 16, 0x32595559, image, 0, 0, 0, 0)
    assert len(data) == 88
    return data


def quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def hex_value(name, kind, data):
    """name=hex(kind):.. wrapped as the registry editor wraps it."""
    head = quote(name) + "=" + ("hex:" if kind == 3 else "hex(%x):" % kind)
    parts = ["%02x" % b for b in data]
    lines, line = [], head
    for i, p in enumerate(parts):
        piece = p + ("," if i + 1 < len(parts) else "")
        if len(line) + len(piece) > 78 and line != head:
            lines.append(line + "\\")
            line = "  "
        line += piece
    lines.append(line)
    return lines


def dword(name, value):
    return ["%s=dword:%08x" % (quote(name), value)]


def text(name, value):
    return ["%s=%s" % (quote(name), quote(value))]


def flag(name, on):
    return hex_value(name, 1, b"Y" if on else b"N")


def main():
    out = ["Windows Registry Editor Version 5.00", ""]

    def key(path, *values):
        out.append("[%s]" % path)
        for v in values:
            out.extend(v)
        out.append("")

    products = [text("ProductString" + (str(i) if i else ""), "vid_3f1c&pid_" + p)
                for i, p in enumerate(PRODUCTS)]
    key(ROOT,
        text("ProgPath", ""),  # set to the program folder by the installer
        hex_value("Pin_Data", 3, pin_data(640, 480, 30)),
        dword("VRType", 1),
        dword("COMPRESSORMODE", 0),
        dword("VidFileID", 0),
        dword("AudFileID", 0),
        *products,
        text("RunningDevice", ""))

    key(ROOT + r"\SettingValue",
        dword("SizeIndex", 4),
        dword("FRate", 0),
        dword("PicFormatIndex", 0),
        text("PicFilePath", ""),  # empty: the first load takes the user's folders
        flag("PicShowDate", False),
        # Recordings are compressed from the start: Motion JPEG plays in every
        # common player, costs the least encoder time of the lossy choices but
        # one, keeps every frame whole, and takes about 76 MB a minute at
        # 640x480 where the uncompressed AVI takes 1.1 GB (bench/dshow's
        # compressor table).
        text("Compressor", "MJPEG Compressor"),
        text("VideoFilePath", ""),
        flag("ShowDate", False),
        flag("CapAudio", True),
        text("AudioDevice", ""),
        dword("AudioIndex", 0),
        text("AudCompressor", "No Compress WAV"),
        dword("Volume", 0),
        text("AudioFilePath", ""))

    key(ROOT + r"\PropertyValue",
        dword("Mirror", 0),
        dword("Flip", 0),
        dword("Flicker", 2),
        dword("NightMode", 1),
        dword("Backlight", 0),
        dword("Zoom", 100),
        dword("Focus", 0),
        dword("ProfileIndex", 6))

    hidden = [dword(name, 0) for name in HIDDEN_COMPRESSORS]
    key(ROOT + r"\Compressors", *hidden)

    for _, model in MODELS:
        for sub in ("Properties", "PropertiesDefault"):
            key(ROOT + "\\" + model + "\\" + sub,
                *[hex_value("PropertySetting%02d" % n, 3, profile_block(values))
                  for n, (_, values) in enumerate(PRESETS)])

    key(DEVPROBE_COMPRESSORS, *hidden)

    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "VelmoWebcam.reg")
    with open(path, "wb") as f:
        f.write("\r\n".join(out).encode("utf-8"))


if __name__ == "__main__":
    main()
