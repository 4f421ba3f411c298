#!/usr/bin/env python3
"""Writes the Windows Media recording profiles shipped in prxs/.

For every capture size the cameras offer there are two video qualities
("Standard_" and "Higher_"), each without audio, with standard audio ("_SA")
and with high-quality audio ("_HA"); "Higher_Audio.prx" is the audio-only
profile. The files are UTF-16LE XML with a byte-order mark, as the profile
loader reads them. Run it from anywhere; it writes beside itself.
"""
import os

SIZES = [(160, 120), (176, 144), (320, 240), (352, 288),
         (640, 480), (800, 600), (1280, 960), (1600, 1200)]

# Frame interval (100 ns) by size: the rates the settings offer at each size.
def frame_interval(w, h):
    if w * h <= 640 * 480:
        return 333333   # 30 frames per second
    if w * h <= 800 * 600:
        return 500000   # 20
    if w * h <= 1280 * 960:
        return 1250000  # 8
    return 2000000      # 5

# Video bit rates in bits per second.
STANDARD_RATE = {(160, 120): 150000, (176, 144): 200000, (320, 240): 500000,
                 (352, 288): 600000, (640, 480): 1500000, (800, 600): 2000000,
                 (1280, 960): 4000000, (1600, 1200): 6000000}

AUDIO = {
    "SA": dict(rate=44100, channels=1, bitrate=64000),
    "HA": dict(rate=44100, channels=2, bitrate=128000),
}

VIDEO_MAJOR = "{73646976-0000-0010-8000-00AA00389B71}"
AUDIO_MAJOR = "{73647561-0000-0010-8000-00AA00389B71}"
WMV2 = "{32564D57-0000-0010-8000-00AA00389B71}"
WMA2 = "{00000161-0000-0010-8000-00AA00389B71}"


def video_stream(number, w, h, bitrate):
    avg = frame_interval(w, h)
    return f'''  <streamconfig majortype="{VIDEO_MAJOR}" streamnumber="{number}" streamname="Video Stream" inputname="Video409" bitrate="{bitrate}" bufferwindow="5000" reliabletransport="0" decodercomplexity="AU" rfc1766langid="en-us">
    <videomediaprops maxkeyframespacing="80000000" quality="75"/>
    <wmmediatype subtype="{WMV2}" bfixedsizesamples="0" btemporalcompression="1" lsamplesize="0">
      <videoinfoheader dwbitrate="{bitrate}" dwbiterrorrate="0" avgtimeperframe="{avg}">
        <rcsource left="0" top="0" right="{w}" bottom="{h}"/>
        <rctarget left="0" top="0" right="{w}" bottom="{h}"/>
        <bitmapinfoheader biwidth="{w}" biheight="{h}" biplanes="1" bibitcount="24" bicompression="WMV2" bisizeimage="0" bixpelspermeter="0" biypelspermeter="0" biclrused="0" biclrimportant="0"/>
      </videoinfoheader>
    </wmmediatype>
  </streamconfig>
'''


def audio_stream(number, rate, channels, bitrate):
    avg_bytes = bitrate // 8
    return f'''  <streamconfig majortype="{AUDIO_MAJOR}" streamnumber="{number}" streamname="Audio Stream" inputname="Audio409" bitrate="{bitrate}" bufferwindow="5000" reliabletransport="0" decodercomplexity="" rfc1766langid="en-us">
    <wmmediatype subtype="{WMA2}" bfixedsizesamples="1" btemporalcompression="0" lsamplesize="2230">
      <waveformatex wFormatTag="353" nChannels="{channels}" nSamplesPerSec="{rate}" nAvgBytesPerSec="{avg_bytes}" nBlockAlign="2230" wBitsPerSample="16" codecdata="008800000F0000000000"/>
    </wmmediatype>
  </streamconfig>
'''


def profile(name, streams):
    body = "".join(streams)
    return (f'<profile version="589824" storageformat="1" name="{name}" description="Velmo Webcam recording">\n'
            f'{body}</profile>\n')


def write(path, text):
    with open(path, "wb") as f:
        f.write(b"\xff\xfe")
        f.write(text.encode("utf-16-le"))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for (w, h) in SIZES:
        for quality, factor in (("Standard_", 1), ("Higher_", 2)):
            rate = STANDARD_RATE[(w, h)] * factor
            for suffix in ("", "_SA", "_HA"):
                streams = [video_stream(1, w, h, rate)]
                if suffix:
                    a = AUDIO[suffix[1:]]
                    streams.append(audio_stream(2, a["rate"], a["channels"], a["bitrate"]))
                name = f"{quality}{w}x{h}{suffix}"
                write(os.path.join(here, name + ".prx"), profile(name, streams))
    a = AUDIO["HA"]
    write(os.path.join(here, "Higher_Audio.prx"),
          profile("Higher_Audio", [audio_stream(1, a["rate"], a["channels"], a["bitrate"])]))


if __name__ == "__main__":
    main()
