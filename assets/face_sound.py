"""The face's two sounds: quiet, soft, and each a little off.

"FACE_2.wav" plays as the face begins to fade away: one glassy tone that
sinks by a semitone while two of its partials beat slowly against each
other, like a wet finger round the rim of a glass.  "FACE_1.wav" may play
while the face just looks at you: three notes of a tiny music box, the last
one a little flat.

Both peak at about -6 dBFS, softer than the other scenes' sounds: the face
keeps someone company at night and should not make them jump.  Each starts
and ends at silence over a few milliseconds, so nothing clicks.
"""

import math

from sounds import wav_bytes

RATE = 22050
PEAK = 0.5
EDGE_MS = 5


def _edges(samples, rate=RATE):
    """Fade both ends in and out over EDGE_MS and scale to PEAK."""
    n = len(samples)
    edge = rate * EDGE_MS // 1000
    peak = max(abs(s) for s in samples)
    out = []
    for i, s in enumerate(samples):
        gain = min(1.0, i / edge, (n - 1 - i) / edge)
        out.append(s / peak * PEAK * gain)
    return out


def fade_out_tone(rate=RATE):
    """A glass tone, 0.8 s, gliding from G4 down to F#4."""
    n = int(0.8 * rate)
    out = []
    phase = [0.0, 0.0, 0.0]
    for i in range(n):
        t = i / rate
        f = 392.0 * 2 ** (-t / 0.8 / 12)
        # The second partial sits 2.3 Hz off a true octave, so the two
        # beat slowly: the tone seems to turn away.
        freqs = (f, 2 * f + 2.3, 3.01 * f)
        levels = (1.0, 0.45, 0.12)
        v = 0.0
        for k in range(3):
            phase[k] += 2 * math.pi * freqs[k] / rate
            v += levels[k] * math.sin(phase[k])
        attack = min(1.0, t / 0.06)
        out.append(v * attack * math.exp(-t / 0.32))
    return _edges(out, rate)


def _bell(freq, length, rate=RATE):
    """A small music-box tine: a sine with two inharmonic partials."""
    n = int(length * rate)
    return [(math.sin(2 * math.pi * freq * i / rate)
             + 0.3 * math.sin(2 * math.pi * freq * 2.76 * i / rate) * math.exp(-i / rate / 0.05)
             + 0.1 * math.sin(2 * math.pi * freq * 5.4 * i / rate) * math.exp(-i / rate / 0.02))
            * math.exp(-i / rate / 0.16) * min(1.0, i / (0.003 * rate))
            for i in range(n)]


def music_box(rate=RATE):
    """E5, G5 and a C6 forty cents flat, 0.62 s in all."""
    notes = [(659.26, 0.0), (783.99, 0.14), (1046.5 * 2 ** (-40 / 1200), 0.28)]
    total = int(0.62 * rate)
    mix = [0.0] * total
    for freq, start in notes:
        at = int(start * rate)
        for i, v in enumerate(_bell(freq, 0.62 - start, rate)):
            if at + i < total:
                mix[at + i] += v
    return _edges(mix, rate)


def wav_files():
    """Name and bytes of each sound file."""
    return [("FACE_2.wav", wav_bytes(fade_out_tone(), RATE)),
            ("FACE_1.wav", wav_bytes(music_box(), RATE))]
