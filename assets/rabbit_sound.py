"""The rabbit's sounds: two "pi" chirps, the swish of the mop through the
air and the scrub of its strings on the floor.

All are short one-shot sounds (the scene may start one every 100 ms, and
each new one cuts the last), faded in and out over 5 ms so that nothing
clicks, and brought to a peak near -3 dBFS.  The noise comes from a seeded
generator, so the files are the same on every run.
"""

import math
import random

RATE = 22050
PEAK = 0.7     # about -3 dBFS
FADE_MS = 5


def _finish(samples):
    """Scale to the common peak and fade both ends."""
    peak = max(abs(v) for v in samples) or 1.0
    out = [v * PEAK / peak for v in samples]
    fade = RATE * FADE_MS // 1000
    n = len(out)
    for i in range(min(fade, n)):
        g = i / fade
        out[i] *= g
        out[n - 1 - i] *= g
    return out


def _chirp(start, f0, f1, ms, out):
    """A sine sweeping from f0 to f1 with a quick, bright decay, added into out."""
    n = RATE * ms // 1000
    phase = 0.0
    for i in range(n):
        t = i / n
        f = f0 * (f1 / f0) ** t
        phase += 2 * math.pi * f / RATE
        env = min(1.0, i / (0.004 * RATE)) * (1 - t) ** 0.6
        out[start + i] += env * (math.sin(phase) + 0.25 * math.sin(2 * phase))


def pi_1():
    """One rising "pi"."""
    out = [0.0] * (RATE * 90 // 1000)
    _chirp(0, 1700, 2700, 85, out)
    return _finish(out)


def pi_2():
    """A quick "pi-pi", the second a little higher."""
    out = [0.0] * (RATE * 130 // 1000)
    _chirp(0, 1900, 2500, 50, out)
    _chirp(RATE * 70 // 1000, 2200, 3000, 55, out)
    return _finish(out)


class _Band:
    """A state-variable band-pass filter whose centre may move every sample."""

    def __init__(self, q=0.35):
        self.low = self.band = 0.0
        self.q = q

    def step(self, x, centre):
        f = 2 * math.sin(math.pi * min(centre, RATE / 6) / RATE)
        high = x - self.low - self.q * self.band
        self.band += f * high
        self.low += f * self.band
        return self.band


def shu():
    """The swish: air noise whose pitch rises and falls as the mop passes."""
    noise = random.Random(3160)
    n = RATE * 260 // 1000
    band = _Band(0.3)
    out = []
    for i in range(n):
        t = i / n
        centre = 700 + 2600 * math.sin(math.pi * t) ** 2
        env = math.sin(math.pi * t ** 0.7) ** 2
        out.append(env * band.step(noise.uniform(-1, 1), centre))
    return _finish(out)


def bres():
    """The scrub: bristles dragged over the floor, a rough burst of bright
    grains that swells and dies away."""
    noise = random.Random(2575)
    n = RATE * 170 // 1000
    band = _Band(0.8)
    out = []
    grain = 0.0
    for i in range(n):
        t = i / n
        # Each grain is a strand catching and letting go, about 40 a second.
        if i % (RATE // 40) == 0:
            grain = 0.6 + 0.4 * noise.random()
        rough = grain * (0.55 + 0.45 * math.cos(2 * math.pi * 40 * i / RATE))
        env = min(1.0, t / 0.15) * (1 - t) ** 1.5
        out.append(env * rough * band.step(noise.uniform(-1, 1), 3800 - 1200 * t))
    return _finish(out)


def sounds():
    """(file name, samples) of every rabbit sound."""
    return [("PI_1.wav", pi_1()), ("PI_2.wav", pi_2()), ("SHU.wav", shu()),
            ("BRES.wav", bres())]
