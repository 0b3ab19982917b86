"""The five panel beeps and the drum loop, synthesised from plain waves.

Every sound starts and ends at silence: the beeps ramp in and out over a
few milliseconds so they do not click, and the drum loop is built on a
circle, so any tail that runs past the end comes back in at the start and
the loop plays round without a seam.
"""

import io
import math
import random
import wave

from raster import pcm16

BEEP_RATE = 22050
TAIKO_RATE = 22050

# Each beep is a list of (wave, start Hz, end Hz, milliseconds) segments
# played back to back without a break in phase, at the given level.
BEEPS = [
    (0.30, [("square", 988, 988, 70)]),
    (0.30, [("square", 1480, 1480, 55)]),
    (0.50, [("triangle", 660, 660, 40), ("triangle", 1320, 1320, 50)]),
    (0.28, [("square", 520, 1040, 90)]),
    (0.50, [("triangle", 1760, 1760, 35), ("triangle", 1175, 1175, 35),
            ("triangle", 1760, 1760, 40)]),
]

ATTACK_MS = 3
RELEASE_MS = 10


def _wave(shape, phase):
    frac = phase - math.floor(phase)
    if shape == "square":
        return 1.0 if frac < 0.5 else -1.0
    return 4.0 * abs(frac - 0.5) - 1.0  # triangle


def beep(level, segments, rate=BEEP_RATE):
    out = []
    phase = 0.0
    for shape, f0, f1, ms in segments:
        n = rate * ms // 1000
        for i in range(n):
            out.append(_wave(shape, phase))
            phase += (f0 + (f1 - f0) * i / n) / rate
    attack, release = rate * ATTACK_MS // 1000, rate * RELEASE_MS // 1000
    total = len(out)
    for i in range(total):
        gain = min(1.0, i / attack, (total - 1 - i) / release)
        out[i] *= level * gain
    return out


def beeps():
    return [beep(level, segments) for level, segments in BEEPS]


# --------------------------------------------------------------------------
# Drum loop: two bars of 4/4 on a sixteenth-note grid.

BPM = 126
STEP = TAIKO_RATE * 60 // (BPM * 4)    # 2625 samples, a whole number by choice of tempo
BARS = [
    "D..kD..kD.d.k.k.",
    "D..kD.k.D.DD.kk.",
]
# D: the big drum, d: the big drum played softly, k: a rim click.


def _big_drum(level, noise, rate=TAIKO_RATE):
    """A deep skin: a sine whose pitch falls from ~150 Hz to 68 Hz, a faster
    overtone, and a short dull noise burst for the stick."""
    length = int(0.55 * rate)
    out = [0.0] * length
    phase = phase2 = 0.0
    low = 0.0
    for i in range(length):
        t = i / rate
        f = 68.0 + 80.0 * math.exp(-t / 0.04)
        body = math.sin(phase) * math.exp(-t / 0.16) + 0.35 * math.sin(phase2) * math.exp(-t / 0.05)
        phase += 2 * math.pi * f / rate
        phase2 += 2 * math.pi * 1.58 * f / rate
        low += 0.25 * (noise.uniform(-1.0, 1.0) - low)   # dull the noise
        strike = 0.9 * low * math.exp(-t / 0.012)
        attack = min(1.0, i / (0.002 * rate))
        # Bring the tail to rest well before the next bar line.
        fade = 1.0 if t < 0.35 else 0.5 + 0.5 * math.cos(math.pi * (t - 0.35) / 0.2)
        out[i] = level * attack * fade * (body + strike)
    return out


def _rim(level, noise, rate=TAIKO_RATE):
    """A dry click of stick on rim: two high partials and bright noise."""
    length = int(0.06 * rate)
    out = [0.0] * length
    prev = 0.0
    for i in range(length):
        t = i / rate
        n = noise.uniform(-1.0, 1.0)
        bright, prev = n - prev, n
        tone = math.sin(2 * math.pi * 1900 * t) + 0.6 * math.sin(2 * math.pi * 3150 * t)
        attack = min(1.0, i / (0.001 * rate))
        release = min(1.0, (length - 1 - i) / (0.01 * rate))
        out[i] = level * attack * release * math.exp(-t / 0.009) * (0.5 * tone + 0.5 * bright)
    return out


def taiko_loop():
    noise = random.Random(1126)
    total = STEP * 16 * len(BARS)
    mix = [0.0] * total
    for b, bar in enumerate(BARS):
        for s, mark in enumerate(bar):
            if mark == ".":
                continue
            start = (b * 16 + s) * STEP
            if mark == "D":
                hit = _big_drum(1.0, noise)
            elif mark == "d":
                hit = _big_drum(0.6, noise)
            else:
                hit = _rim(0.45, noise)
            for i, v in enumerate(hit):
                mix[(start + i) % total] += v
    peak = max(abs(v) for v in mix)
    return [v * 0.85 / peak for v in mix]


def wav_bytes(samples, rate):
    buffer = io.BytesIO()
    with wave.open(buffer, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm16(samples))
    return buffer.getvalue()
