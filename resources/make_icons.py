#!/usr/bin/env python3
"""Draw Scrapkeep's toolbar and application icons and write them as .ico files.

Pure Python 3 standard library. Shapes are signed distance functions that are
sampled on a supersampled grid and box-filtered down, so edges come out
anti-aliased. Every image is stored as a 24-bit BMP with a 1-bit AND mask (no
alpha channel), so partially covered edge pixels are either dropped (below
half coverage) or blended towards a light neutral tone that matches a toolbar.

Usage:
    python3 resources/make_icons.py               draw all icons into resources/
    python3 resources/make_icons.py --check       only verify the existing .ico files
    python3 resources/make_icons.py --preview F   also write an enlarged preview PNG to F
"""

import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

SS = 4                      # samples per pixel along each axis
BACKDROP = (238, 238, 238)  # tone that partially covered edge pixels are blended towards
MASK_THRESHOLD = 0.25       # pixels with less coverage than this become transparent

TOOLBAR_ICONS = ["xopen", "xclear", "xpaste", "xtray", "xautocapture", "xcontext",
                 "xsettings", "xhelp", "xdelete", "xcopy", "xsearch", "xreload"]
LOGO_SIZES = [48, 32, 24, 16]
# The toolbar's images at 100%, 125%, 150% and 200% of 96 DPI; the program picks the size of its
# DPI. The designs are laid out on a 24 px grid and drawn scaled, except the clipboards, which
# lay themselves out per size.
TOOLBAR_SIZES = [24, 30, 36, 48]
SELF_SCALED = {"xpaste", "xautocapture"}


# ---------------------------------------------------------------------------
# Shapes: a signed distance function (negative inside, in pixel units) plus a
# bounding box that limits how much of the canvas has to be sampled.

class Shape:
    def __init__(self, d, bbox):
        self.d = d
        self.bbox = bbox

    def __or__(self, other):
        a, b = self.d, other.d
        return Shape(lambda x, y: min(a(x, y), b(x, y)), _bbox_union(self.bbox, other.bbox))

    def __and__(self, other):
        a, b = self.d, other.d
        return Shape(lambda x, y: max(a(x, y), b(x, y)), _bbox_inter(self.bbox, other.bbox))

    def __sub__(self, other):
        a, b = self.d, other.d
        return Shape(lambda x, y: max(a(x, y), -b(x, y)), self.bbox)

    def grow(self, r):
        d = self.d
        x0, y0, x1, y1 = self.bbox
        return Shape(lambda x, y: d(x, y) - r, (x0 - r, y0 - r, x1 + r, y1 + r))

    def moved(self, dx, dy):
        d = self.d
        x0, y0, x1, y1 = self.bbox
        return Shape(lambda x, y: d(x - dx, y - dy), (x0 + dx, y0 + dy, x1 + dx, y1 + dy))

    def rotated(self, deg, cx, cy):
        """Rotate clockwise on screen (y points down) by deg around (cx, cy)."""
        d = self.d
        c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))

        def rd(x, y):
            dx, dy = x - cx, y - cy
            return d(cx + dx * c + dy * s, cy - dx * s + dy * c)

        x0, y0, x1, y1 = self.bbox
        xs, ys = [], []
        for px, py in ((x0, y0), (x1, y0), (x0, y1), (x1, y1)):
            dx, dy = px - cx, py - cy
            xs.append(cx + dx * c - dy * s)
            ys.append(cy + dx * s + dy * c)
        return Shape(rd, (min(xs), min(ys), max(xs), max(ys)))


def _bbox_union(a, b):
    return (min(a[0], b[0]), min(a[1], b[1]), max(a[2], b[2]), max(a[3], b[3]))


def _bbox_inter(a, b):
    return (max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3]))


def union(*shapes):
    out = shapes[0]
    for s in shapes[1:]:
        out = out | s
    return out


def circle(cx, cy, r):
    return Shape(lambda x, y: math.hypot(x - cx, y - cy) - r, (cx - r, cy - r, cx + r, cy + r))


def rrect(x0, y0, x1, y1, r=0.0):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2, (y1 - y0) / 2

    def d(x, y):
        qx = abs(x - cx) - hx + r
        qy = abs(y - cy) - hy + r
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r

    return Shape(d, (x0, y0, x1, y1))


def line(x0, y0, x1, y1, w):
    """Thick line with round caps."""
    bx, by = x1 - x0, y1 - y0
    bb = bx * bx + by * by or 1e-9
    hw = w / 2

    def d(x, y):
        px, py = x - x0, y - y0
        h = min(1.0, max(0.0, (px * bx + py * by) / bb))
        return math.hypot(px - bx * h, py - by * h) - hw

    return Shape(d, (min(x0, x1) - hw, min(y0, y1) - hw, max(x0, x1) + hw, max(y0, y1) + hw))


def polyline(pts, w):
    return union(*[line(a[0], a[1], b[0], b[1], w) for a, b in zip(pts, pts[1:])])


def polygon(pts):
    n = len(pts)
    edges = []
    for i in range(n):
        ax, ay = pts[i]
        bx, by = pts[i - 1]
        ex, ey = bx - ax, by - ay
        edges.append((ax, ay, bx, by, ex, ey, ex * ex + ey * ey or 1e-9))

    def d(x, y):
        best = 1e18
        inside = False
        for ax, ay, bx, by, ex, ey, ee in edges:
            wx, wy = x - ax, y - ay
            t = min(1.0, max(0.0, (wx * ex + wy * ey) / ee))
            qx, qy = wx - ex * t, wy - ey * t
            dd = qx * qx + qy * qy
            if dd < best:
                best = dd
            c1 = y >= ay
            c2 = y < by
            c3 = ex * wy > ey * wx
            if (c1 and c2 and c3) or (not c1 and not c2 and not c3):
                inside = not inside
        dist = math.sqrt(best)
        return -dist if inside else dist

    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    return Shape(d, (min(xs), min(ys), max(xs), max(ys)))


def arc(cx, cy, r, a0, a1, w):
    """Stroke of width w along a circle from angle a0 to a1 (degrees, clockwise
    on screen, 0 = right, -90 = top), with round caps."""
    t0 = math.radians(a0)
    span = math.radians(a1 - a0)
    hw = w / 2
    e0 = (cx + r * math.cos(t0), cy + r * math.sin(t0))
    e1 = (cx + r * math.cos(t0 + span), cy + r * math.sin(t0 + span))

    def d(x, y):
        dx, dy = x - cx, y - cy
        t = (math.atan2(dy, dx) - t0) % (2 * math.pi)
        if t <= span:
            return abs(math.hypot(dx, dy) - r) - hw
        return min(math.hypot(x - e0[0], y - e0[1]), math.hypot(x - e1[0], y - e1[1])) - hw

    R = r + hw
    return Shape(d, (cx - R, cy - R, cx + R, cy + R))


def point_on(cx, cy, r, a):
    t = math.radians(a)
    return (cx + r * math.cos(t), cy + r * math.sin(t))


def arc_arrow_head(cx, cy, r, a, half_width, length, clockwise=True):
    """Triangular arrow head for an arc ending at angle a: the tip lies on the
    circle further on (in the clockwise or opposite sense) and the base is
    square to the chord from the arc's end to the tip."""
    bx, by = point_on(cx, cy, r, a)
    tip_a = a + math.degrees(length / r) * (1 if clockwise else -1)
    tx, ty = point_on(cx, cy, r, tip_a)
    ux, uy = tx - bx, ty - by
    ul = math.hypot(ux, uy)
    nx, ny = -uy / ul * half_width, ux / ul * half_width
    return polygon([(bx + nx, by + ny), (bx - nx, by - ny), (tx, ty)])


def arrow_head(bx, by, dx, dy, half_width, length):
    """Triangle with its base centred on (bx, by), pointing along (dx, dy)."""
    dl = math.hypot(dx, dy)
    ux, uy = dx / dl, dy / dl
    nx, ny = -uy * half_width, ux * half_width
    return polygon([(bx + nx, by + ny), (bx - nx, by - ny), (bx + ux * length, by + uy * length)])


def gear(cx, cy, r_body, r_tip, teeth, tooth_w, r_hole):
    sector = 2 * math.pi / teeth
    half_tooth = tooth_w / 2

    def d(x, y):
        dx, dy = x - cx, y - cy
        rho = math.hypot(dx, dy)
        a = math.atan2(dy, dx)
        # fold the angle into the nearest tooth's frame
        k = round(a / sector)
        a -= k * sector
        u, v = rho * math.cos(a), abs(rho * math.sin(a))
        # tooth: a box from the body out to r_tip, slightly rounded
        qx = abs(u - (r_body + r_tip) / 2 + 0.5) - (r_tip - r_body) / 2 - 0.5 + 0.6
        qy = v - half_tooth + 0.6
        tooth = math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - 0.6
        body = rho - r_body
        return max(min(body, tooth), r_hole - rho)

    return Shape(d, (cx - r_tip, cy - r_tip, cx + r_tip, cy + r_tip))


# ---------------------------------------------------------------------------
# Paints

def mix(c0, c1, t):
    return (c0[0] + (c1[0] - c0[0]) * t, c0[1] + (c1[1] - c0[1]) * t, c0[2] + (c1[2] - c0[2]) * t)


def lit(light, dark, bbox):
    """Gradient for a light source at the upper left: light at the top-left
    corner of bbox, dark at the bottom."""
    x0, y0, x1, y1 = bbox
    w, h = x1 - x0, y1 - y0
    span = 0.35 * w + h or 1.0

    def paint(x, y):
        t = ((x - x0) * 0.35 + (y - y0)) / span
        return mix(light, dark, min(1.0, max(0.0, t)))

    return paint


def radial(inner, outer, cx, cy, r):
    def paint(x, y):
        t = math.hypot(x - cx, y - cy) / r
        return mix(inner, outer, min(1.0, max(0.0, t)))

    return paint


# ---------------------------------------------------------------------------
# Canvas

class Canvas:
    def __init__(self, size, unit=1.0):
        """unit: icon pixels per unit of the shapes' coordinates."""
        self.size = size
        self.unit = unit
        self.w = size * SS
        n = self.w * self.w
        self.r = [0.0] * n
        self.g = [0.0] * n
        self.b = [0.0] * n
        self.a = [0.0] * n

    def fill(self, shape, paint, inset=0.0, opacity=1.0):
        """Paint every sample where the shape's distance is below -inset."""
        x0, y0, x1, y1 = shape.bbox
        W = self.w
        u = self.unit
        step = SS * u  # samples per unit of the shapes' coordinates
        i0 = max(0, int(math.floor(x0 * step)) - 1)
        i1 = min(W, int(math.ceil(x1 * step)) + 1)
        j0 = max(0, int(math.floor(y0 * step)) - 1)
        j1 = min(W, int(math.ceil(y1 * step)) + 1)
        d = shape.d
        const = None if callable(paint) else paint
        R, G, B, A = self.r, self.g, self.b, self.a
        lim = -inset
        for j in range(j0, j1):
            y = (j + 0.5) / step
            row = j * W
            for i in range(i0, i1):
                x = (i + 0.5) / step
                if d(x, y) < lim:
                    cr, cg, cb = const if const else paint(x, y)
                    k = row + i
                    if opacity >= 1.0:
                        R[k], G[k], B[k], A[k] = cr, cg, cb, 1.0
                    else:
                        # "over" compositing in straight colour
                        a0 = A[k]
                        a = opacity + a0 * (1 - opacity)
                        f = opacity / a
                        R[k] += (cr - R[k]) * f
                        G[k] += (cg - G[k]) * f
                        B[k] += (cb - B[k]) * f
                        A[k] = a

    def draw(self, shape, light, dark, outline, width=1.0):
        """Outlined shape with a top-left lit gradient fill."""
        self.fill(shape, outline)
        self.fill(shape, lit(light, dark, shape.bbox), inset=width)

    def resolve(self):
        """Box-filter down to icon pixels: rows of (r, g, b) or None if transparent."""
        n, W = self.size, self.w
        inv = 1.0 / (SS * SS)
        out = []
        for py in range(n):
            row = []
            for px in range(n):
                sr = sg = sb = sa = 0.0
                for j in range(py * SS, py * SS + SS):
                    base = j * W
                    for i in range(px * SS, px * SS + SS):
                        k = base + i
                        a = self.a[k]
                        sa += a
                        sr += self.r[k] * a
                        sg += self.g[k] * a
                        sb += self.b[k] * a
                a = sa * inv
                if a < MASK_THRESHOLD:
                    row.append(None)
                    continue
                # what is not covered takes the backdrop tone
                rest = 1.0 - a
                row.append(tuple(int(round(min(255.0, max(0.0, c * inv + rest * bg))))
                                 for c, bg in zip((sr, sg, sb), BACKDROP)))
            out.append(row)
        return out


# ---------------------------------------------------------------------------
# Palette: each material has a light tone, a dark tone and an outline.

YELLOW = ((255, 232, 140), (242, 184, 48), (178, 122, 20))
YELLOW_FRONT = ((255, 240, 170), (250, 200, 70), (178, 122, 20))
GREEN = ((150, 222, 110), (56, 150, 44), (30, 100, 26))
PAPER = ((255, 255, 255), (226, 231, 238), (120, 130, 145))
FOLD = ((250, 252, 255), (200, 208, 218), (120, 130, 145))
METAL = ((240, 242, 245), (150, 156, 166), (82, 88, 98))
BLUE = ((120, 180, 246), (28, 92, 196), (20, 64, 150))
RED = ((255, 130, 115), (206, 30, 30), (140, 16, 16))
GOLD = ((255, 226, 120), (200, 138, 24), (140, 92, 12))
GLASS = ((250, 253, 255), (178, 212, 240))
HANDLE = ((120, 112, 104), (46, 40, 36), (30, 26, 22))
TEXT = (126, 138, 156)
INK = (28, 72, 150)


def paper_sheet(c, x0, y0, x1, y1, fold, lines=()):
    """White page with a folded top-right corner and optional grey text lines."""
    sheet = polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)])
    c.draw(sheet, *PAPER)
    ear = polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)])
    c.draw(ear, *FOLD)
    # each text line is (y, right end), starting 2 px in from the left edge
    for ly, right in lines:
        c.fill(rrect(x0 + 2, ly, min(x1 - 2, right), ly + 1), TEXT)


def clipboard_icon(c, with_arrow):
    """Yellow clipboard holding a blank sheet, optionally with a green arrow
    pointing down onto it. Laid out on a 24 px grid and scaled with edges
    rounded to whole pixels, except at 16 px where the details are redrawn
    bolder and fewer."""
    n = c.size
    if n == 16:
        c.draw(rrect(1, 2, 15, 16, 1.5), *YELLOW)
        c.fill(rrect(3, 5, 13, 14), lit(PAPER[0], PAPER[1], (3, 5, 13, 14)))
        c.draw(rrect(5, 0.5, 11, 4.5, 1.2), *METAL)
        if with_arrow:
            down_arrow(c, 8, 5, 14.5, 4, 10, 5.5)
        return
    s = n / 24

    def q(v):
        return round(v * s)

    x0, y0, x1, y1 = q(3), q(4), n - q(3), n - q(1)
    c.draw(rrect(x0, y0, x1, y1, 2.0 * s), *YELLOW)
    px0, py0, px1, py1 = x0 + q(2), y0 + q(3), x1 - q(2), y1 - q(2)
    c.draw(rrect(px0, py0, px1, py1, 0.5), *PAPER)
    mid = n / 2
    cw = q(4)
    tab = q(2)
    clip = rrect(mid - cw, y0 - s, mid + cw, y0 + q(3), 1.2 * s) | \
        rrect(mid - tab, y0 - q(3), mid + tab, y0 + 1, 1.8 * s)
    c.draw(clip, *METAL)
    if n >= 32:
        # the hole in the clip's tab
        c.fill(circle(mid, y0 - q(1.6), 0.8 * s), (96, 102, 112))
    if with_arrow:
        down_arrow(c, mid, py0 + q(1), py1 - q(1), 2 * round(2.6 * s), 2 * round(5.5 * s), q(6))


def down_arrow(c, cx, top, bottom, shaft_w, head_w, head_h):
    shaft = rrect(cx - shaft_w / 2, top, cx + shaft_w / 2, bottom - head_h + 1, 0.5)
    head = polygon([(cx - head_w / 2, bottom - head_h), (cx + head_w / 2, bottom - head_h),
                    (cx, bottom)])
    c.draw(shaft | head, *GREEN)


# ---------------------------------------------------------------------------
# Toolbar icons, laid out on a 24 x 24 grid

def icon_xopen(c):
    # back of the folder with its tab
    back = rrect(2, 8, 19, 21, 1.0) | rrect(2, 6, 9, 10, 1.0)
    c.draw(back, *YELLOW)
    # green arrow arcing over from the upper right and down into the opening
    arrow = arc(14, 10, 5.5, -180, -20, 3.0) | arrow_head(8.5, 9.5, 0, 1, 3.8, 5.5)
    c.draw(arrow, *GREEN)
    # front flap of the open folder, lying over the arrow's tip
    front = polygon([(6, 14), (23, 14), (19.5, 21), (2, 21)])
    c.draw(front, *YELLOW_FRONT)


def icon_xclear(c):
    paper_sheet(c, 5, 2, 19, 22, 5)


def icon_xpaste(c):
    clipboard_icon(c, with_arrow=False)


def icon_xtray(c):
    # a push-pin drawn upright, then tilted so the needle points down-left
    cx = 12
    head = rrect(cx - 4.5, 1.5, cx + 4.5, 5, 1.5)
    neck = polygon([(cx - 2.5, 4.5), (cx + 2.5, 4.5), (cx + 3, 10.5), (cx - 3, 10.5)])
    collar = rrect(cx - 6, 10, cx + 6, 13.5, 1.5)
    pin = union(head, neck, collar)
    needle = line(cx, 13, cx, 21.5, 2.0)
    ang = 45
    c.draw(needle.rotated(ang, 12, 12).moved(0.5, 0), *METAL)
    c.draw(pin.rotated(ang, 12, 12).moved(0.5, 0), *GREEN)
    # glint on the head
    c.fill(line(cx - 2.5, 3, cx + 1.5, 3, 1.0).rotated(ang, 12, 12).moved(0.5, 0),
           (235, 255, 225), opacity=0.8)


def icon_xautocapture(c):
    clipboard_icon(c, with_arrow=True)


def icon_xcontext(c):
    # "1": stem, flag and foot
    one = union(rrect(5.75, 2.5, 7.75, 10.5),
                line(6.5, 3.4, 4.2, 5.2, 1.7),
                rrect(4.2, 9.5, 9.3, 11))
    c.fill(one, INK)
    # "2": hook, diagonal, base
    two = union(arc(6.8, 15.6, 2.3, -195, 20, 1.8),
                line(8.9, 16.6, 4.5, 20.6, 1.9),
                rrect(4.0, 20, 9.6, 21.7))
    c.fill(two, INK)
    # text lines beside each digit
    for y in (6, 16):
        c.draw(rrect(11, y - 0.5, 22, y + 2.5, 1.0), (150, 160, 176), (110, 120, 138), (84, 94, 112))


def icon_xsettings(c):
    g = gear(12, 12, 7.4, 10.8, 8, 4.4, 3.0)
    c.draw(g, *METAL)
    # inner ring gives the hub some depth
    hub = circle(12, 12, 5.2) - circle(12, 12, 3.0)
    c.fill(hub, radial((236, 238, 242), (175, 180, 190), 10.5, 10.5, 6), opacity=0.6)


def icon_xhelp(c):
    disc = circle(12, 12, 10.6)
    c.fill(disc, BLUE[2])
    c.fill(disc, radial(BLUE[0], BLUE[1], 9, 8, 13), inset=1.0)
    qmark = union(arc(12, 8.8, 3.4, -200, 40, 2.7),
                  line(14.6, 11.0, 12.2, 13.0, 2.7),
                  line(12.0, 13.0, 12.0, 14.3, 2.7),
                  circle(12.0, 18.2, 1.65))
    c.fill(qmark, (255, 255, 255))


def icon_xdelete(c):
    cross = line(5.5, 5.5, 18.5, 18.5, 4.8) | line(18.5, 5.5, 5.5, 18.5, 4.8)
    c.draw(cross, *RED)


def icon_xcopy(c):
    paper_sheet(c, 2, 1, 15, 17, 4, lines=[(6, 12), (8, 12), (10, 12), (12, 12)])
    paper_sheet(c, 9, 7, 22, 23, 4,
                lines=[(12, 19), (14, 20), (16, 20), (18, 17), (20, 20)])


def icon_xsearch(c):
    handle = line(15.5, 15.5, 20.5, 20.5, 4.2)
    c.draw(handle, *HANDLE)
    rim = circle(9.5, 9.5, 8.0)
    c.draw(rim, *GOLD)
    glass = circle(9.5, 9.5, 5.3)
    c.fill(glass, GOLD[2])
    c.fill(glass, radial(GLASS[0], GLASS[1], 7.5, 7.5, 7), inset=1.0)
    # reflection on the glass
    c.fill(arc(9.5, 9.5, 3.0, -165, -100, 1.3), (255, 255, 255))


def icon_xreload(c):
    cx, cy, r, w = 12, 12, 7.2, 3.4
    head_len = 6.0
    # end each arc where the head's chord is centred on the horizontal axis,
    # so the heads point straight down (right) and straight up (left)
    lead = math.degrees(head_len / r) / 2
    for axis in (0, 180):
        end = axis - lead
        a = arc(cx, cy, r, end - 118, end, w) | arc_arrow_head(cx, cy, r, end, 4.5, head_len)
        c.draw(a, *GREEN)


# ---------------------------------------------------------------------------
# Application logo: clipboard with a green arrow pointing down, drawn per size.

def draw_logo(c):
    clipboard_icon(c, with_arrow=True)


# ---------------------------------------------------------------------------
# .ico writing and reading

def bmp_image(pixels):
    """XOR (24-bit BGR, bottom-up) and AND (1-bit, 1 = transparent) bitmaps
    behind a BITMAPINFOHEADER whose height counts both."""
    h = len(pixels)
    w = len(pixels[0])
    xor_stride = (w * 3 + 3) & ~3
    and_stride = ((w + 31) // 32) * 4
    xor = bytearray()
    mask = bytearray()
    for row in reversed(pixels):
        line_bytes = bytearray()
        bits = bytearray(and_stride)
        for x, p in enumerate(row):
            if p is None:
                line_bytes += b"\0\0\0"
                bits[x >> 3] |= 0x80 >> (x & 7)
            else:
                line_bytes += bytes((p[2], p[1], p[0]))
        line_bytes += b"\0" * (xor_stride - len(line_bytes))
        xor += line_bytes
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 24, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + bytes(xor) + bytes(mask)


def ico_bytes(images):
    count = len(images)
    out = bytearray(struct.pack("<HHH", 0, 1, count))
    offset = 6 + 16 * count
    blobs = []
    for pixels in images:
        blob = bmp_image(pixels)
        w, h = len(pixels[0]), len(pixels)
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 24, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    for blob in blobs:
        out += blob
    return bytes(out)


def read_ico(path):
    """Parse an .ico written as above. Returns a list of (size, pixels) and
    raises ValueError on anything inconsistent."""
    data = open(path, "rb").read()
    if len(data) < 6:
        raise ValueError("file too short")
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1 or count == 0:
        raise ValueError("bad icon directory header")
    images = []
    end = 6 + 16 * count
    for e in range(count):
        w, h, colors, res, planes, bpp, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * e)
        w = w or 256
        h = h or 256
        if colors != 0 or res != 0 or planes != 1 or bpp != 24:
            raise ValueError("entry %d: colours %d, reserved %d, planes %d, bpp %d"
                             % (e, colors, res, planes, bpp))
        if offset != end or offset + size > len(data):
            raise ValueError("entry %d: image data not where expected" % e)
        end = offset + size
        (hsize, bw, bh, bplanes, bbpp, comp, img_size) = struct.unpack_from("<IiiHHII", data, offset)
        if (hsize, bw, bh, bplanes, bbpp, comp) != (40, w, 2 * h, 1, 24, 0):
            raise ValueError("entry %d: bitmap header does not match the directory" % e)
        xor_stride = (w * 3 + 3) & ~3
        and_stride = ((w + 31) // 32) * 4
        if size != 40 + xor_stride * h + and_stride * h or img_size != size - 40:
            raise ValueError("entry %d: %d bytes of data, expected %d"
                             % (e, size, 40 + xor_stride * h + and_stride * h))
        xor_at = offset + 40
        and_at = xor_at + xor_stride * h
        rows = []
        for y in range(h):
            src = h - 1 - y
            row = []
            for x in range(w):
                transparent = data[and_at + src * and_stride + (x >> 3)] & (0x80 >> (x & 7))
                b, g, r = data[xor_at + src * xor_stride + 3 * x: xor_at + src * xor_stride + 3 * x + 3]
                if transparent:
                    if (r, g, b) != (0, 0, 0):
                        raise ValueError("entry %d: transparent pixel is not black" % e)
                    row.append(None)
                else:
                    row.append((r, g, b))
            rows.append(row)
        images.append((w, rows))
    if end != len(data):
        raise ValueError("trailing bytes after the last image")
    return images


def expected_sizes(name):
    return LOGO_SIZES if name == "logo" else TOOLBAR_SIZES


def check_all(directory=HERE):
    ok = True
    for name in TOOLBAR_ICONS + ["logo"]:
        path = os.path.join(directory, name + ".ico")
        try:
            images = read_ico(path)
            sizes = [w for w, _ in images]
            if sizes != expected_sizes(name):
                raise ValueError("sizes %s, expected %s" % (sizes, expected_sizes(name)))
            for w, rows in images:
                opaque = sum(p is not None for row in rows for p in row)
                if opaque < w * w // 8:
                    raise ValueError("%dx%d image is nearly empty" % (w, w))
            print("ok   %-18s %s" % (name + ".ico", " ".join("%dx%d" % (s, s) for s in sizes)))
        except (OSError, ValueError) as exc:
            ok = False
            print("FAIL %-18s %s" % (name + ".ico", exc))
    return ok


# ---------------------------------------------------------------------------
# Preview PNG

def write_png(path, rows):
    h = len(rows)
    w = len(rows[0])
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for p in row:
            raw += bytes(p)

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xffffffff)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + \
        chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def write_preview(path, directory=HERE):
    """Enlarged (nearest neighbour) and actual-size views of every icon as read
    back from the .ico files, on toolbar-like backgrounds."""
    backgrounds = [(240, 240, 240), (255, 255, 255), (212, 208, 200)]
    toolbar = [read_ico(os.path.join(directory, n + ".ico"))[0][1] for n in TOOLBAR_ICONS]
    logo = [rows for _, rows in read_ico(os.path.join(directory, "logo.ico"))]
    Z, gap = 4, 12
    per_row = 6
    cell = 24 * Z + gap
    width = gap + per_row * cell
    logo_w = gap + sum(len(r) * Z + gap for r in logo)
    width = max(width, logo_w)
    height = gap + 2 * cell + 3 * (24 + gap) + max(len(r) for r in logo) * Z + gap + 48 + gap * 2
    canvas = [[backgrounds[0]] * width for _ in range(height)]

    def blit(rows, ox, oy, z, bg):
        n = len(rows)
        for y in range(n * z):
            for x in range(n * z):
                p = rows[y // z][x // z]
                canvas[oy + y][ox + x] = bg if p is None else p

    def band(oy, h, bg):
        for y in range(oy, oy + h):
            canvas[y] = [bg] * width

    y = gap
    for i, rows in enumerate(toolbar):
        blit(rows, gap + (i % per_row) * cell, y + (i // per_row) * cell, Z, backgrounds[0])
    y += 2 * cell
    for bg in backgrounds:
        band(y - gap // 2, 24 + gap, bg)
        for i, rows in enumerate(toolbar):
            blit(rows, gap + i * (24 + 8), y, 1, bg)
        y += 24 + gap
    x = gap
    for rows in logo:
        blit(rows, x, y, Z, backgrounds[0])
        x += len(rows) * Z + gap
    y += max(len(r) for r in logo) * Z + gap
    x = gap
    for bg in backgrounds:
        for rows in logo:
            blit(rows, x, y, 1, bg)
            x += len(rows) + 6
        x += gap
    write_png(path, canvas)


# ---------------------------------------------------------------------------

def render(draw, size, unit=1.0):
    c = Canvas(size, unit)
    draw(c)
    return c.resolve()


def build(directory=HERE):
    for name in TOOLBAR_ICONS:
        draw = globals()["icon_" + name]
        data = ico_bytes([render(draw, n, 1.0 if name in SELF_SCALED else n / 24)
                          for n in TOOLBAR_SIZES])
        with open(os.path.join(directory, name + ".ico"), "wb") as f:
            f.write(data)
    data = ico_bytes([render(draw_logo, n) for n in LOGO_SIZES])
    with open(os.path.join(directory, "logo.ico"), "wb") as f:
        f.write(data)


def main(argv):
    args = argv[1:]
    preview = None
    if "--preview" in args:
        i = args.index("--preview")
        if i + 1 >= len(args):
            print("--preview needs a file name", file=sys.stderr)
            return 2
        preview = args[i + 1]
        del args[i:i + 2]
    only_check = "--check" in args
    if not only_check:
        build()
    ok = check_all()
    if preview and ok:
        write_preview(preview)
        print("preview written to", preview)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
