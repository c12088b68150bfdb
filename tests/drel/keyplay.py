#!/usr/bin/python3
"""The sample's second hall (or, with --whole, the whole sample) played by
the keys, as the README tells a player to play it.

  keyplay.py DRELMAIN SAMPLEDIR TABLEDIR [--runs N] [--need K] [--hp H] [--whole] [--shots DIR]

The real drelmain runs on an X server of its own; every key is an X key
event from xdotool, pressed and let go at the machine's own pace (taps of a
tenth of a second at least), each a quarter of a second after what the
player saw on the screen that called for it. What the player sees is the
screen's picture and nothing else: the hit points at the bottom right, the
line of conversation at the top, the bar at the top left that shows a hit,
the floors' and walls' colours, "YOU ARE DOWN" across the middle, the
credits' rows and the title's garden. The hall is won when its last line
comes; then the player saves through the Esc menu, and the save is read:
won when it holds the hall won, with Kurt's hit points. With --whole he
goes on north into the workshop, makes the toast, takes the plutonium and
as Hyde punches the crate: won when the credits roll and the title comes
back. Passes when K of N runs are won with at least H hit points left at
the hall's end.
"""
import argparse
import json
import os
import random
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xscreen import Game  # noqa: E402

REACTION = 0.25   # seconds from what he sees to what he does
TAP = 0.1         # the shortest key tap
TURN_RATE = 101.0  # degrees a second on the ground, as the README gives it


def gold(r, g, b):
    return r > 200 and g > 170 and b < 130


def crate_orange(r, g, b):
    return r > 200 and 100 < g < 170 and b < 80


def credits(f):
    # Their rows of grey letters down the middle, Kurt's numbers gone.
    grey = lambda r, g, b: 140 < r < 215 and abs(r - g) < 10 and abs(g - b) < 10
    return f is not None and not Player.hud(f) and f.count(0.2, 0.3, 0.8, 0.95, grey, 2) > 1200


def title(f):
    # The title's garden: its purple walls round the trees.
    purple = lambda r, g, b: b > g + 15 and r > g + 5 and b > 90
    return f is not None and not Player.hud(f) and f.count(0, 0.25, 1, 0.45, purple, 4) > 1000


def dialog_blue(r, g, b):
    return b > 60 and b > r + 35 and b > g + 35 and r < 80


def bar_colour(r, g, b):
    # The health bar: green through yellow to red, bright, little blue.
    return max(r, g) > 190 and b < 90 and abs(r - g) < 256


class Player:
    def __init__(self, game, rng, shots=None, log=print):
        self.g, self.rng, self.shots, self.log = game, rng, shots, log
        self.n = 0
        self.t0 = time.time()
        self.heading = 0.0   # where he believes he faces, degrees left of north

    # -- what he sees ------------------------------------------------------
    def look(self, name=None):
        f = self.g.frame()
        if f and self.shots and name:
            f.save_png(os.path.join(self.shots, "%03d_%s.png" % (self.n, name)))
            self.n += 1
        return f

    @staticmethod
    def hud(f):
        return f is not None and f.count(0.86, 0.82, 0.97, 0.9, gold) > 10

    @staticmethod
    def dialog(f):
        return f is not None and f.count(0.05, 0.1, 0.8, 0.25, dialog_blue, 4) > 300

    @staticmethod
    def down(f):
        # "YOU ARE DOWN. ..." across the middle of the screen.
        return f is not None and f.count(0.15, 0.44, 0.85, 0.54, lambda r, g, b: r > 180 and abs(r - g) < 12 and
                                         abs(g - b) < 12, 2) > 150

    @staticmethod
    def south_side(f):
        """+1 when the south (the first hall's floor, the wall the halls
        share) shows on the left of the view, -1 on the right, else 0.
        Facing up the hall from its door none of it is in sight."""
        if f is None:
            return 0
        xs = south_columns(f, 0.3, 0.8)
        left = sum(x < 0.5 * f.width for x in xs)
        right = len(xs) - left
        if left + right < 60:
            return 0
        return 1 if left > right else -1

    @staticmethod
    def hit_bar(f):
        # The bar is a thin strip: the same colours just above and below
        # it are something of the hall's (the fan's orange crate), not it.
        if f is None:
            return False
        band = f.count(0.05, 0.082, 0.3, 0.094, bar_colour, 2)
        around = f.count(0.05, 0.06, 0.3, 0.076, bar_colour, 2) + f.count(0.05, 0.1, 0.3, 0.116, bar_colour, 2)
        return band > 20 and around * 3 < band

    def wait_until(self, seen, seconds, step=0.1):
        end = time.time() + seconds
        while time.time() < end:
            f = self.look()
            if seen(f):
                return f
            time.sleep(step)
        return None

    # -- what he does ------------------------------------------------------
    def react(self):
        time.sleep(REACTION)

    def tap(self, key, seconds=TAP):
        self.g.tap(key, max(TAP, seconds))

    def turn(self, degrees):
        if abs(degrees) < 3:
            return
        held = max(TAP, abs(degrees) / TURN_RATE)
        self.tap("Left" if degrees > 0 else "Right", held)
        self.heading += (held * TURN_RATE) * (1 if degrees > 0 else -1)

    def run(self, seconds):
        self.g.down("Up")
        time.sleep(seconds)
        self.g.up("Up")


def start(p):
    # Enter on the title, once the logos have gone; again until the level's
    # numbers show (a press during a logo is not the title's). A message
    # box of the game's (no sound here) is answered first, as a player
    # answers it: its window focused, Enter.
    for _ in range(40):
        time.sleep(1.0)
        p.g.answer_boxes()
        if p.hud(p.look()):
            return True
        if not p.g.alive():
            return False
        p.tap("Return")
        if p.wait_until(p.hud, 4):
            return True
    return False


def first_hall(p):
    time.sleep(0.8)   # landed
    p.look("start")
    # Straight north past the table: what lies on it comes to him, the two
    # super chainguns first, so R takes one in hand. He stops short of the
    # door, which opens once the hall's line has gone.
    p.run(0.55)
    p.react()
    p.tap("r")
    p.react()
    p.tap("r")   # the second one's rounds
    p.look("table")
    if not p.wait_until(lambda f: f is not None and not p.dialog(f), 30, 0.2):
        p.log("the first hall's line never went")
        return False
    p.react()
    p.look("door")
    p.run(0.2)
    time.sleep(1.3)   # the door slides open
    p.run(0.9)   # a step or two in: the camera behind him is in the hall too
    # The hall's line comes once the camera is in; if it does not, he has
    # stopped short (the door opened late): a step more.
    for _ in range(4):
        if p.wait_until(p.dialog, 2):
            return True
        p.run(0.2)
    p.log("the second hall's line never came")
    return False


def sweep(p, seconds, limit=80, until=None, decoys=()):
    """Trigger held; while the bar shows a hit he keeps his aim, otherwise a
    tap turns him on across the hall's width, and back. At each of the
    decoys' times (seconds in) he throws his next decoy (the current item)."""
    direction = 1 if p.rng.random() < 0.5 else -1
    start = time.time()
    end = start + seconds
    shot = start
    decoys = list(decoys)
    while time.time() < end:
        if decoys and time.time() > start + decoys[0]:
            decoys.pop(0)
            p.tap("r")
        p.g.down("Control_L")
        f = p.look()
        if time.time() > shot + 2:
            shot = time.time()
            p.look("sweep")
        if until and until(f):
            return f
        p.react()
        if p.hit_bar(f):
            continue
        side = p.south_side(f)
        if side:
            # The first hall or the wall the halls share in view: he has
            # turned past the sweep's edge on that side, whatever he
            # believed. Back the other way, from that edge.
            p.heading = side * limit
            direction = -side
            p.turn(direction * 20)
            continue
        if p.heading * direction > limit:
            direction = -direction
        p.turn(direction * p.rng.uniform(12, 18))
    return None


def first_floor(r, g, b):
    # The first hall's grey-blue tiles; not Kurt's blue, nor the fan's slab.
    return 15 <= b - r <= 30 and 0 <= g - r <= 8 and b < 120


def shared_wall(r, g, b):
    # The grey of the wall between the halls, seen from the second.
    return 95 <= r <= 110 and abs(r - g) < 4 and 8 <= b - r <= 18


def south(r, g, b):
    return first_floor(r, g, b) or shared_wall(r, g, b)


def south_columns(f, top, bottom):
    """The columns, one per south pixel sampled between the heights top and
    bottom; Kurt himself stands in the middle and is left out."""
    return [x for x in range(0, f.width, 8) for y in range(int(top * f.height), int(bottom * f.height), 8)
            if not 0.42 < x / f.width < 0.58 and south(*f.rgb(x, y))]


def face_north(p, top=0.55, bottom=0.8):
    """Where he faces after a fight is a guess; the south is not. He turns
    until the first hall's floor through the door (or, from afar, the grey
    wall the halls share) is in the middle of the view, and then about."""
    p.g.up("Control_L")
    centred = False
    for _ in range(40):
        f = p.look()
        if f is not None:
            xs = south_columns(f, top, bottom)
            if len(xs) > 15:
                mid = sum(xs) / len(xs) / f.width
                if abs(mid - 0.5) < 0.08:
                    centred = True
                    break
                p.tap("Left" if mid < 0.5 else "Right")
                p.react()
                continue
        p.tap("Left", 0.15)
        p.react()
    p.look("door_behind" if centred else "no_door")
    p.turn(180)
    p.heading = 0.0
    p.react()


def second_hall(p, log):
    p.look("inside")
    # The hall's line comes as he enters; the next line says the way north
    # is open.
    state = {"line": 0}

    def won_line(f):
        if p.down(f):
            state["down"] = True
            return True
        shown = p.dialog(f)
        if state["line"] == 0 and shown:
            state["line"] = 1
        elif state["line"] == 1 and not shown:
            state["line"] = 2
        return state["line"] == 2 and shown

    # A decoy thrown up the hall first: while it stands (15 s) the walkers
    # fire at it; the next as each goes. Then the grunts and Doganboys near
    # the door, and the crates by the north wall, which are in sight from
    # there.
    p.react()
    p.tap("bracketright")
    p.react()
    p.tap("r")
    f = sweep(p, 90, limit=50, until=won_line, decoys=(14, 28))
    p.look("fought")
    if state.get("down"):
        log("down in the fight by the door")
        return False
    if f:
        return True
    # Not won from the door in that time: a walker is where the door does
    # not see it (behind the ledge, say). Up the hall to the ledge's south
    # face, west of it (not past y 38, where the shut way's line would
    # come), looking down a little, and a sweep across the hall's whole
    # width until the last line comes.
    face_north(p)
    p.run(1.1)
    p.react()
    for _ in range(3):
        p.tap("Next")
    f = sweep(p, 60, limit=90, until=won_line)
    p.look("crates")
    if state.get("down"):
        log("down by the crates")
        return False
    return bool(f)


def save_and_read(p, tabledir):
    p.g.release_all()
    p.tap("Escape")
    time.sleep(0.6)
    p.tap("Down")
    p.react()
    p.tap("Return")
    time.sleep(1.5)
    p.look("saved")
    path = os.path.join(p.g.dir, "save", "sample.sav")
    if not os.path.exists(path):
        return None
    out = subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                       "instant_save.py"), tabledir, "read", path],
                         capture_output=True, text=True)
    if out.returncode != 0:
        return None
    state = json.loads(out.stdout)
    won = any(k.get("s") == "hallWon" and v.get("n") == 1 for k, v in state.get("save", []))
    if not won:
        p.log("the save does not hold the hall won")
        return None
    scenes = [state.get("game", {})] + ([state["gui"]] if isinstance(state.get("gui"), dict) else [])
    for scene in scenes:
        for g in scene.get("objects", []):
            if g.get("name") == "player" and g.get("record"):
                return g["record"].get("hit points")
    return None


def to_the_workshop(p):
    """North past the crates' wall once the hall is won: the level changes
    and Kurt's numbers leave the screen."""
    p.g.release_all()
    p.wait_until(lambda f: f is not None and not p.dialog(f), 20, 0.2)   # the line read
    p.react()
    face_north(p, 0.3, 0.8)
    p.g.down("Up")
    gone = p.wait_until(lambda f: f is not None and not p.hud(f), 20)
    p.g.up("Up")
    p.look("north")
    return gone is not None


def workshop(p):
    time.sleep(3)
    p.look("workshop")
    p.run(1.0)   # up to the bench: its things come to the Doctor
    p.look("bench")
    for key in ("bracketright", "z", "x", "c"):
        p.react()
        p.tap(key)
        p.look("hands")
    for _ in range(8):
        time.sleep(1)
        p.look("toast")
    p.g.down("Down")
    time.sleep(0.5)
    p.g.up("Down")
    p.look("back")
    for key in ("bracketright", "x", "x"):
        p.react()
        p.tap(key)
        p.look("plutonium")
    for _ in range(8):
        time.sleep(1)
        p.look("hyde")
    # The crate to the west: turned to by taps until it stands in the
    # middle of the view, then three punches, closer if they do not reach.
    for _ in range(40):
        f = p.look()
        if f is not None and f.count(0.4, 0.25, 0.6, 0.6, crate_orange, 4) > 150:
            break
        p.tap("Left")
        p.react()
    p.look("facing")
    for _ in range(4):
        for _ in range(3):
            p.tap("Control_L")
            time.sleep(1.3)
        p.look("punched")
        p.run(0.3)
    # The credits roll over the workshop, and then the title comes.
    if not p.wait_until(credits, 20, 0.5):
        p.log("no credits after the punches")
        return False
    p.look("credits")
    if not p.wait_until(title, 60, 0.5):
        p.log("the credits did not end on the title")
        return False
    p.look("title")
    return True


def one_run(args, seed, log):
    rng = random.Random(seed)
    shots = None
    if args.shots:
        shots = os.path.join(args.shots, "run%d" % seed)
        os.makedirs(shots, exist_ok=True)
    g = Game(args.drelmain, args.sample, keep=bool(shots))
    p = Player(g, rng, shots, log)
    result = {"seed": seed, "won": False, "hp": None, "seconds": None}
    try:
        if not g.window or not start(p):
            log("the game did not start: %s" % ("no window" if not g.window else "no level"))
            return result
        if not first_hall(p):
            return result
        t = time.time()
        won = second_hall(p, log)
        result["seconds"] = round(time.time() - t, 1)
        if won:
            result["hp"] = save_and_read(p, args.tables)
            result["won"] = result["hp"] is not None and result["hp"] > 0
            if result["won"] and args.whole:
                result["won"] = to_the_workshop(p) and workshop(p)
    finally:
        g.stop()
    return result


def main():
    # A run stopped from outside still takes its game and X server down.
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(2))
    ap = argparse.ArgumentParser()
    ap.add_argument("drelmain")
    ap.add_argument("sample")
    ap.add_argument("tables")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--need", type=int, default=3)
    ap.add_argument("--hp", type=int, default=40)
    ap.add_argument("--shots")
    ap.add_argument("--whole", action="store_true")
    args = ap.parse_args()
    won = 0
    for seed in range(1, args.runs + 1):
        r = one_run(args, seed, lambda s: print("  " + s, flush=True))
        ok = r["won"] and (r["hp"] or 0) >= args.hp
        won += ok
        outcome = "lost" if not ok else "to the credits and the title" if args.whole else "won"
        print("seed %d: %s, hit points %s, %s s in the hall" % (seed, outcome, r["hp"], r["seconds"]), flush=True)
    print("%d of %d won" % (won, args.runs))
    sys.exit(0 if won >= args.need else 1)


if __name__ == "__main__":
    main()
