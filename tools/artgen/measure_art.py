#!/usr/bin/env python3
"""measure_art.py: how the show's pictures meet the viewer.

  measure_art.py logos  ART_DIR CAPTURE_DIR OUT_DIR
  measure_art.py greets ART_DIR [CAPTURE_DIR]

logos: reads data/art/logo1.png and logo2.png as the half-block presenter
shows them (two columns a cell, blended by INTER, VGA colours, 8 x 16 pixels a
cell) and has tesseract read each; then, over the frames of scenes 3 and 4 of
a whole-show capture (quorvanel-capture --show DIR --no-video), counts the
frames whose logo touches an edge of the screen (a cell of the outer ring that
is not plain background) and has tesseract read every 8th frame. Writes the
straight pictures and a contact sheet of each scene (48 frames, evenly spread)
into OUT_DIR.

greets: follows every line of greets.png through scene 10 as the timeline
drives the scroller (COUNTER2 as the scroll, SN2[COUNTER4 + COUNTER] div 2 as
the zoom, a frame every 24 ms until COUNTER2 reaches 900, or at the frame
times of a whole-show capture) and prints how long
each is whole on the screen at a stretch, its width against the window at the
largest zoom, and where the last line stands in the last frame.

Needs python3-pil, tesseract-ocr and imagemagick (montage).
"""
import difflib
import math
import os
import subprocess
import sys

from PIL import Image

PALETTE = [(0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
           (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
           (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
           (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)]
# Row = right-hand pixel, column = left-hand pixel (textlib's INTER).
INTER = [
    0, 0, 0, 0, 0, 0, 0, 8, 0, 1, 2, 3, 4, 5, 6, 7,
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 9,
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 10,
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 11,
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 12,
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 13,
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 14,
    8, 1, 2, 3, 4, 5, 6, 7, 7, 9, 10, 11, 12, 13, 14, 7,
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 7,
    1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 3,
    2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 11,
    3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
    4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 14,
    5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
    6, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
    7, 9, 10, 11, 12, 13, 14, 7, 7, 3, 11, 15, 14, 15, 15, 15,
]
NAMES = ["OSTREVANDINE", "QUORVANEL"]
BACKGROUND = PALETTE[9]


def present_hires(pixels):
    """160 x 100 colour indices to the 640 x 800 picture a terminal shows."""
    out = Image.new("RGB", (640, 800))
    px = out.load()
    for r in range(50):
        for c in range(80):
            for half in (0, 1):
                y = 2 * r + half
                col = INTER[(pixels[y * 160 + 2 * c + 1] & 15) * 16 + (pixels[y * 160 + 2 * c] & 15)]
                rgb = PALETTE[col]
                for yy in range(8):
                    for xx in range(8):
                        px[c * 8 + xx, r * 16 + half * 8 + yy] = rgb
    return out


def ocr(path):
    """What tesseract reads in a picture, as one block of text, in capitals
    without spaces. The picture goes in as greyscale: tesseract's reading of
    an RGB file of the same pixels differs."""
    grey = path + ".grey.png"
    Image.open(path).convert("L").save(grey)
    text = subprocess.run(["tesseract", grey, "-", "--psm", "6"], capture_output=True, text=True).stdout
    os.remove(grey)
    return "".join(ch for ch in text.upper() if ch.isalpha())


def similarity(text, name):
    return difflib.SequenceMatcher(None, text, name).ratio()


def frames_of(capture, scenes):
    by_scene = {s: [] for s in scenes}
    names = {}
    for f in os.listdir(os.path.join(capture, "frames")):
        names[int(f.split("_")[1])] = f
    with open(os.path.join(capture, "frames.txt")) as fh:
        for line in fh:
            if line.startswith("#"):
                continue
            idx, _, scene = line.split()
            if int(scene) in by_scene:
                by_scene[int(scene)].append(os.path.join(capture, "frames", names[int(idx)]))
    return by_scene


def touches_edge(path):
    img = Image.open(path).convert("RGB")
    w, h = img.size
    px = img.load()
    for x in range(0, w, 4):
        for y in (4, 12, h - 12, h - 4):
            if px[x, y] != BACKGROUND:
                return True
    for y in range(0, h, 4):
        for x in (2, 6, w - 6, w - 2):
            if px[x, y] != BACKGROUND:
                return True
    return False


def logos(art, capture, out):
    os.makedirs(out, exist_ok=True)
    for n in (0, 1):
        pic = Image.open(os.path.join(art, f"logo{n + 1}.png"))
        straight = present_hires(list(pic.getdata()))
        path = os.path.join(out, f"logo{n + 1}_straight.png")
        straight.save(path)
        text = ocr(path)
        half = os.path.join(out, f"logo{n + 1}_straight_half.png")
        straight.resize((320, 400), Image.BOX).save(half)
        text_half = ocr(half)
        print(f"logo {n + 1} straight: tesseract reads {text!r}, similarity {similarity(text, NAMES[n]):.2f}; "
              f"at half size {text_half!r}, {similarity(text_half, NAMES[n]):.2f}")
    for scene, frames in frames_of(capture, (3, 4)).items():
        name = NAMES[scene - 3]
        touching = sum(touches_edge(f) for f in frames)
        sims = [similarity(ocr(f), name) for f in frames[::8]]
        print(f"scene {scene}: {len(frames)} frames, logo touches an edge in {touching} "
              f"({100.0 * touching / len(frames):.1f} %), inside in {100.0 - 100.0 * touching / len(frames):.1f} %; "
              f"tesseract on {len(sims)} bent frames: mean {sum(sims) / len(sims):.2f}, best {max(sims):.2f}")
        pick = [frames[int(i * (len(frames) - 1) / 47)] for i in range(48)]
        sheet = os.path.join(out, f"scene{scene:02d}_contact.png")
        subprocess.run(["montage", *pick, "-tile", "8x6", "-geometry", "240x300+4+4", "-background", "#202020",
                        sheet], check=True)
        print(f"  contact sheet {sheet}")


# ---- greetings ----------------------------------------------------------------

def sn2(i):
    return round(127 * math.sin(i * 2 * math.pi / 1024)) + 127


def tables(zoom):
    s = 256.0 / (zoom + 256)
    xt = [0] * 160
    yt = [0] * 100
    for k in range(80):
        xt[80 + k] = round(80 + k * s)
        xt[79 - k] = round(79 - k * s)
    for k in range(50):
        yt[50 + k] = round(50 + k * s)
        yt[49 - k] = round(49 - k * s)
    return xt, yt


def greet_lines(art):
    pic = Image.open(os.path.join(art, "greets.png"))
    w, h = pic.size
    px = pic.load()
    rows = []
    for y in range(h):
        xs = [x for x in range(w) if px[x, y] >= 100]
        rows.append((min(xs), max(xs)) if xs else None)
    lines = []
    y = 0
    while y < h:
        if rows[y] is None:
            y += 1
            continue
        top = y
        x0, x1 = rows[y]
        while y < h and rows[y] is not None:
            x0, x1 = min(x0, rows[y][0]), max(x1, rows[y][1])
            y += 1
        if y - top <= 3:
            continue  # a rule between parts, not a line of text
        lines.append((top, y - 1, x0, x1))
    return lines


def scene_times(capture, scene):
    """The milliseconds since the scene's reset at which each of its frames
    read the counters: the presentation before it (the reset's own wait for
    the first)."""
    with open(os.path.join(capture, "scenes.txt")) as fh:
        start = next(float(l.split()[1]) for l in fh if not l.startswith("#") and int(l.split()[0]) == scene)
    times = []
    previous = start
    with open(os.path.join(capture, "frames.txt")) as fh:
        for line in fh:
            if line.startswith("#"):
                continue
            _, us, sc = line.split()
            if int(sc) == scene:
                times.append(int((previous - start) * 1000))
            previous = int(us) / 1e6
    return times


def greets(art, capture=None):
    lines = greet_lines(art)
    frames = []
    if capture:
        times = scene_times(capture, 10)
    else:
        times = []
        t = 0
        while t // 12 < 900:
            times.append(t)
            t += 24
    for t in times:
        c, c2, c4 = (t // 24) & 1023, (t // 12) & 1023, (t // 6) & 1023
        frames.append((t, c2, sn2(c4 + c) // 2))
    xt_max, _ = tables(127)
    print(f"scene 10: {len(frames)} frames; at the largest zoom the window shows columns {xt_max[0]}..{xt_max[159]}")
    worst = 99.0
    for n, (top, bottom, x0, x1) in enumerate(lines):
        best = run = 0
        for (t, scroll, zoom) in frames:
            xt, yt = tables(zoom)
            whole = scroll + yt[0] <= top and bottom <= scroll + yt[99] and xt[0] <= x0 and x1 <= xt[159]
            run = run + 1 if whole else 0
            best = max(best, run)
        last = n == len(lines) - 1
        fits = x0 >= xt_max[0] and x1 <= xt_max[159]
        if not last:
            worst = min(worst, best * 0.024)
        print(f"line {n + 1:2d} rows {top}..{bottom} columns {x0}..{x1} ({x1 - x0 + 1} wide{'' if fits else ', wider than the window at the largest zoom'}): "
              f"whole for {best * 0.024:.2f} s at a stretch")
    t, scroll, zoom = frames[-1]
    xt, yt = tables(zoom)
    top, bottom, x0, x1 = lines[-1]
    whole = scroll + yt[0] <= top and bottom <= scroll + yt[99] and xt[0] <= x0 and x1 <= xt[159]
    win_top, win_bottom = scroll + yt[0], scroll + yt[99]
    print(f"last frame: scroll {scroll}, zoom {zoom}, window rows {win_top}..{win_bottom} (centre {(win_top + win_bottom) / 2:.1f}); "
          f"last line rows {top}..{bottom} (centre {(top + bottom) / 2:.1f}), columns {x0}..{x1} (centre {(x0 + x1) / 2:.1f}): "
          f"{'whole' if whole else 'cut'}")
    print(f"shortest stretch of the other lines: {worst:.2f} s")


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "logos":
        logos(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) in (3, 4) and sys.argv[1] == "greets":
        greets(sys.argv[2], sys.argv[3] if len(sys.argv) == 4 else None)
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)


if __name__ == "__main__":
    main()
