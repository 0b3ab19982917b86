"""The multiply scene's sounds: a cat's miaow ("CAT.wav") and a thump
("DON.wav", which the rabbit scene plays too).

A new copy of the picture comes every two seconds, each with its sound, so
both are short one-shots: they start and end at silence with 5 ms fades and
peak near -3 dBFS.
"""

import math
import random

from sounds import wav_bytes

RATE = 22050
PEAK = 0.7      # about -3 dBFS
FADE_MS = 5


def _finish(samples, rate=RATE):
    """Scales to the common peak and fades both ends so nothing clicks."""
    peak = max(abs(v) for v in samples)
    fade = rate * FADE_MS // 1000
    n = len(samples)
    out = []
    for i, v in enumerate(samples):
        gain = min(1.0, i / fade, (n - 1 - i) / fade)
        out.append(v * PEAK / peak * gain)
    return out


def _glide(points, t):
    """Piecewise-linear value at time t through (time, value) points."""
    for (t0, v0), (t1, v1) in zip(points, points[1:]):
        if t <= t1:
            return v0 + (v1 - v0) * (t - t0) / (t1 - t0)
    return points[-1][1]


# --------------------------------------------------------------------------
# Miaow: a voice whose pitch rises and falls while its mouth opens from a
# closed "m" through "ee" and "ah" to a rounded "ow".

MIAOW_SECONDS = 0.62
PITCH = [(0.0, 470), (0.12, 640), (0.26, 780), (0.45, 660), (0.62, 430)]
# Formants (Hz) of the mouth along the call: first, second, third.
FORMANTS = [
    (0.00, (260, 1200, 2600)),   # m
    (0.08, (330, 2200, 2900)),   # ee
    (0.26, (820, 1500, 2700)),   # ah
    (0.46, (620, 1050, 2500)),   # o
    (0.62, (340, 760, 2400)),    # w
]
LOUDNESS = [(0.0, 0.0), (0.05, 0.55), (0.14, 1.0), (0.42, 0.95), (0.62, 0.0)]


def _formant_gain(f, formants):
    bandwidths = (110, 160, 240)
    levels = (1.0, 0.7, 0.35)
    return sum(level / (1.0 + ((f - centre) / width) ** 2)
               for centre, width, level in zip(formants, bandwidths, levels))


def miaow(rate=RATE):
    n = int(MIAOW_SECONDS * rate)
    phase = 0.0
    out = []
    for i in range(n):
        t = i / rate
        vibrato = 1.0 + 0.012 * math.sin(2 * math.pi * 6.0 * t)
        f0 = _glide(PITCH, t) * vibrato
        phase += f0 / rate
        frame = [_glide([(p[0], p[1][k]) for p in FORMANTS], t) for k in range(3)]
        v = 0.0
        k = 1
        while k * f0 < 5500:
            v += _formant_gain(k * f0, frame) / k * math.sin(2 * math.pi * k * phase)
            k += 1
        out.append(v * _glide(LOUDNESS, t))
    return _finish(out, rate)


# --------------------------------------------------------------------------
# Thump: a deep skin whose pitch falls fast, with a soft beater noise on top.

THUMP_SECONDS = 0.42


def thump(rate=RATE):
    noise = random.Random(3170)
    n = int(THUMP_SECONDS * rate)
    phase = 0.0
    low = 0.0
    out = []
    for i in range(n):
        t = i / rate
        f = 48.0 + 92.0 * math.exp(-t / 0.035)
        phase += f / rate
        body = math.sin(2 * math.pi * phase) * math.exp(-t / 0.11)
        knock = 0.3 * math.sin(2 * math.pi * 2.3 * phase) * math.exp(-t / 0.03)
        low += 0.18 * (noise.uniform(-1.0, 1.0) - low)
        beater = 1.4 * low * math.exp(-t / 0.01)
        # The tail dies out well before the end of the file.
        tail = 1.0 if t < 0.3 else 0.5 + 0.5 * math.cos(math.pi * (t - 0.3) / 0.12)
        out.append((body + knock + beater) * tail)
    return _finish(out, rate)


def cat_wav():
    return wav_bytes(miaow(), RATE)


def don_wav():
    return wav_bytes(thump(), RATE)
