"""The slow loop under the logo: a soft pad, a low bass and a few bell notes.

Four bars of 4/4 at 70 beats a minute, one chord a bar (C major 7, A minor
7, F major 7, G6), with a bell tune on the pentatonic notes above.  Like the
drum loop it is built on a circle: every note's tail that runs past the end
comes back in at the start, so the loop plays round without a seam.
"""

import math

RATE = 22050
BPM = 70
BEAT = RATE * 60 // BPM          # 18900 samples, a whole number by choice of tempo
BEATS = 16
PEAK = 0.7                       # about -3 dBFS

# Semitones from A4 (440 Hz).
NOTES = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}


def hz(name):
    """'E5' -> frequency; octave numbers as on a piano keyboard."""
    return 440.0 * 2 ** ((NOTES[name[0]] + 12 * (int(name[1:]) - 4)) / 12)


CHORDS = [
    ("C3", ["C3", "G3", "B3", "E4"]),
    ("A2", ["A2", "E3", "G3", "C4"]),
    ("F2", ["F2", "C3", "E3", "A3"]),
    ("G2", ["G2", "D3", "E3", "B3"]),
]

# (beat, note, strength)
TUNE = [
    (0, "E5", 1.0), (1.5, "D5", 0.7), (2, "C5", 0.8), (3, "G4", 0.7),
    (4, "A4", 0.9), (5.5, "C5", 0.7), (6, "E5", 0.8), (7.5, "D5", 0.6),
    (8, "C5", 0.9), (9, "A4", 0.7), (10, "G4", 0.8), (11.5, "A4", 0.6),
    (12, "D5", 0.9), (13, "E5", 0.7), (14.5, "G4", 0.8),
]
# Each bell note comes back twice, softer, like a small room answering.
ECHOES = [(0.75, 0.3), (1.5, 0.1)]


def _pad_note(freq, length):
    """Two slightly detuned soft tones that swell in and die away slowly."""
    attack, release = int(0.9 * RATE), int(1.6 * RATE)
    total = length + release
    out = [0.0] * total
    w1 = 2 * math.pi * freq * 0.9985 / RATE
    w2 = 2 * math.pi * freq * 1.0015 / RATE
    for i in range(total):
        if i < attack:
            env = 0.5 - 0.5 * math.cos(math.pi * i / attack)
        elif i < length:
            env = 1.0
        else:
            env = 0.5 + 0.5 * math.cos(math.pi * (i - length) / release)
        s = math.sin(w1 * i) + math.sin(w2 * i) + 0.25 * math.sin(2 * w1 * i)
        out[i] = env * s
    return out


def _bass_note(freq, length):
    """A round low tone that fades over two beats."""
    out = [0.0] * length
    w = 2 * math.pi * freq / RATE
    attack = int(0.03 * RATE)
    for i in range(length):
        env = min(1.0, i / attack) * math.exp(-i / (1.1 * RATE))
        # Bring the tail to exact rest before the note is over.
        env *= 0.5 + 0.5 * math.cos(math.pi * i / length)
        out[i] = env * (math.sin(w * i) + 0.2 * math.sin(2 * w * i))
    return out


def _bell(freq):
    """A soft bell: the tone, a quiet inharmonic overtone, a quick strike."""
    length = int(1.6 * RATE)
    out = [0.0] * length
    w = 2 * math.pi * freq / RATE
    attack = int(0.004 * RATE)
    for i in range(length):
        t = i / RATE
        env = min(1.0, i / attack) * (0.5 + 0.5 * math.cos(math.pi * i / length))
        out[i] = env * (math.sin(w * i) * math.exp(-t / 0.5)
                        + 0.25 * math.sin(2.76 * w * i) * math.exp(-t / 0.15))
    return out


def slow_loop():
    total = BEAT * BEATS
    mix = [0.0] * total

    def add(samples, start, gain):
        for i, v in enumerate(samples):
            mix[(start + i) % total] += gain * v

    bar = 4 * BEAT
    for b, (root, voices) in enumerate(CHORDS):
        for name in voices:
            add(_pad_note(hz(name), bar), b * bar, 0.11)
        for beat in (0, 2):
            add(_bass_note(hz(root), 2 * BEAT), b * bar + beat * BEAT, 0.32)
    for beat, name, strength in TUNE:
        bell = _bell(hz(name))
        start = int(beat * BEAT)
        add(bell, start, 0.3 * strength)
        for delay, gain in ECHOES:
            add(bell, start + int(delay * BEAT), 0.3 * strength * gain)

    peak = max(abs(v) for v in mix)
    return [v * PEAK / peak for v in mix]
