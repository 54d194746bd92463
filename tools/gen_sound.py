#!/usr/bin/env python3
"""Writes data/01_whatthefuck.wav, the demo's background sound: six seconds of a synthesised arpeggio over a
bass line (16-bit PCM, mono, 22050 Hz). Standard library only; the output is byte-for-byte reproducible.

    python3 tools/gen_sound.py [output path]
"""
import math
import os
import struct
import sys
import wave

RATE = 22050        # frames per second
BEAT = 0.25         # seconds per arpeggio note
CHORDS = [          # semitones above A2 (110 Hz): Am, F, C, G, one bar of four beats each, played twice
    [0, 3, 7, 12],
    [-4, 0, 3, 8],
    [3, 7, 10, 15],
    [-2, 2, 5, 10],
]
PEAK = 0.6          # of full scale, leaves headroom for the voices adding up


def frequency(semitones):
    return 110.0 * 2.0 ** (semitones / 12.0)


def envelope(t, length):
    """Short attack, exponential decay, and a short release so notes never click."""
    attack = min(1.0, t / 0.01)
    release = min(1.0, (length - t) / 0.02)
    return max(0.0, attack * release * math.exp(-4.0 * t))


def note(buffer, start, length, hz, gain, harmonics):
    first = int(start * RATE)
    count = int(length * RATE)
    for i in range(count):
        t = i / RATE
        tone = sum(math.sin(2.0 * math.pi * hz * h * t) / h for h in harmonics)
        buffer[first + i] += gain * envelope(t, length) * tone


def render():
    bars = CHORDS * 2
    total = len(bars) * 4 * BEAT + 0.5
    buffer = [0.0] * int(total * RATE)
    for bar, chord in enumerate(bars):
        bar_start = bar * 4 * BEAT
        note(buffer, bar_start, 4 * BEAT, frequency(chord[0] - 12), 0.5, (1, 2, 3))
        for beat, semitones in enumerate(chord):
            note(buffer, bar_start + beat * BEAT, BEAT * 1.5, frequency(semitones + 12), 0.35, (1, 3))
    peak = max(abs(v) for v in buffer)
    scale = PEAK * 32767.0 / peak
    return b"".join(struct.pack("<h", int(round(v * scale))) for v in buffer)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data", "01_whatthefuck.wav")
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(render())
    print(path)


if __name__ == "__main__":
    main()
