#!/usr/bin/python3
# Writes the pictures of the plant19 fixtures (flat colours, binary alpha, so that a GIF frame
# can equal the PNG exactly): a 48 x 48 valve, a 400 x 100 sprite sheet of four fan frames, the
# three single-frame GIFs the device tests join with gifsicle, and a 320 x 240 RGB frame.
import math, os, sys
from PIL import Image, ImageDraw

out = sys.argv[1] if len(sys.argv) > 1 else "tests/fixtures/forms"

def valve(body=(150, 156, 164), wheel=(60, 64, 72)):
    im = Image.new("RGBA", (48, 48), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    d.polygon([(4, 14), (24, 26), (4, 38)], fill=body + (255,))
    d.polygon([(44, 14), (24, 26), (44, 38)], fill=body + (255,))
    d.rectangle([22, 8, 26, 26], fill=wheel + (255,))
    d.rectangle([14, 4, 34, 9], fill=(230, 232, 236, 255))
    return im

valve().save(os.path.join(out, "plant19_valve.png"))

sheet = Image.new("RGBA", (400, 100), (0, 0, 0, 0))
for k in range(4):
    d = ImageDraw.Draw(sheet)
    cx, cy = 100 * k + 50, 50
    d.ellipse([cx - 44, cy - 44, cx + 44, cy + 44], fill=(70, 76, 84, 255))
    for b in range(3):
        a = math.radians(k * 30 + b * 120)
        pts = [(cx, cy), (cx + 38 * math.cos(a - 0.3), cy + 38 * math.sin(a - 0.3)),
               (cx + 38 * math.cos(a + 0.3), cy + 38 * math.sin(a + 0.3))]
        d.polygon(pts, fill=(200, 206, 214, 255))
    d.ellipse([cx - 6, cy - 6, cx + 6, cy + 6], fill=(240, 240, 240, 255))
sheet.save(os.path.join(out, "plant19_sheet.png"))

# Frames 0 and 2 equal the PNG: at the fixtures' clocks the animated device shows the same
# picture whether or not the test has made the GIF.
for i, im in enumerate([valve(), valve(wheel=(200, 60, 60)), valve()]):
    im.save(os.path.join(out, "plant19_anim_%d.gif" % i), transparency=0)

frame = Image.new("RGB", (320, 240))
frame.putdata([(x * 255 // 319, y * 255 // 239, 96 if (x // 40 + y // 40) % 2 else 160)
               for y in range(240) for x in range(320)])
d = ImageDraw.Draw(frame)
d.ellipse([200, 120, 280, 200], fill=(250, 250, 250))
d.rectangle([30, 150, 110, 210], fill=(20, 20, 30))
open(os.path.join(out, "frame_320x240.rgb"), "wb").write(frame.tobytes())

# A 1000 x 500 plant picture that the Region fixtures register to: two tanks, a pipe run and a
# motor on a dark floor.
plant = Image.new("RGB", (1000, 500), (38, 44, 56))
d = ImageDraw.Draw(plant)
d.rectangle([0, 420, 999, 499], fill=(58, 64, 76))
d.rectangle([80, 120, 280, 420], fill=(120, 130, 146))
d.ellipse([80, 80, 280, 160], fill=(140, 150, 166))
d.rectangle([640, 180, 860, 420], fill=(120, 130, 146))
d.rectangle([280, 300, 640, 330], fill=(170, 120, 60))
d.ellipse([420, 200, 540, 320], fill=(90, 100, 116))
plant.save(os.path.join(out, "plant19_plant.png"))
