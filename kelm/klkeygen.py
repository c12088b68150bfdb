#!/usr/bin/python3
"""Writes the property ids of animation tracks as C++ from kelm/tables.

  klkeygen.py TABLEDIR OUTDIR

OUTDIR/klkeys.h: one KL_KEY_ constant per property id of
anim_key_properties.tsv, and the id ranges that act on a sound, a light, an
emitter or a camera.
"""
import csv
import re
import sys


def fail(message):
    sys.exit(f"klkeygen.py: {message}")


def rows(tabledir, name):
    with open(f"{tabledir}/{name}", encoding="utf-8", newline="") as f:
        table = list(csv.reader(f, delimiter="\t", quoting=csv.QUOTE_NONE))
    if not table or table[0] != ["id", "effect"]:
        fail(f"{name}: the header is not id, effect")
    return table[1:]


# Our names for the ids; the ids and what they do are the table's.
NAMES = {
    1: "SLOT_POSITION", 2: "SLOT_ROTATION", 12: "SLOT_COLOUR", 13: "SLOT_SELF_ILLUMINATION", 14: "SLOT_VISIBLE",
    15: "SLOT_TRANSPARENCY", 17: "SLOT_COLLIDABLE", 23: "GAME_EVENT",
    30: "SOUND_ADD", 31: "SOUND_FLAGS", 32: "SOUND_VOLUME", 33: "SOUND_MIN_DISTANCE", 34: "SOUND_MAX_DISTANCE",
    35: "SOUND_PLAY", 36: "SOUND_PITCH",
    40: "LIGHT_COLOUR", 41: "LIGHT_BRIGHTNESS", 42: "LIGHT_RADIUS", 43: "LIGHT_ON", 44: "LIGHT_TYPE",
    46: "LIGHT_AFFECTS", 47: "LIGHT_FLARE_ON", 48: "LIGHT_FLARE_FADES", 49: "LIGHT_FLARE_SCALES",
    50: "LIGHT_FLARE_SIZE", 51: "LIGHT_FLARE_POSITION", 52: "LIGHT_FLARE_TEXTURE", 53: "LIGHT_CASTS_SHADOWS",
    60: "EMIT_START_SIZE", 61: "EMIT_END_SIZE", 62: "EMIT_START_COLOUR", 63: "EMIT_END_COLOUR", 64: "EMIT_RATE",
    65: "EMIT_LIFE", 66: "EMIT_SPEED", 67: "EMIT_GRAVITY_SHARE", 68: "EMIT_SPREAD", 69: "EMIT_TEXTURE",
    70: "EMIT_START_ALPHA", 71: "EMIT_END_ALPHA", 72: "EMIT_CELL_COLUMNS", 73: "EMIT_CELL_ROWS",
    74: "EMIT_FIRST_CELL", 75: "EMIT_LAST_CELL", 76: "EMIT_UPDATE_TYPE", 77: "EMIT_CELL_RATE",
    78: "EMIT_RANDOM_FIRST_CELL", 79: "EMIT_LOCAL_SPACE", 80: "EMIT_SPEED_VARIANCE", 81: "EMIT_SPAWN_X",
    82: "EMIT_SPAWN_Y", 83: "EMIT_DRAW_STYLE", 84: "EMIT_INHERIT_VELOCITY", 85: "EMIT_COLLIDE", 86: "EMIT_BOUNCE",
    90: "CAMERA_ENABLED", 91: "CAMERA_TURN_WITH_TARGET", 92: "CAMERA_FOV", 93: "CAMERA_VIEWPORT_X",
    94: "CAMERA_VIEWPORT_Y", 95: "CAMERA_VIEWPORT_WIDTH", 96: "CAMERA_VIEWPORT_HEIGHT",
    97: "CAMERA_HEADING_OFFSET", 98: "CAMERA_PITCH_GOAL", 99: "CAMERA_HEIGHT_GOAL", 100: "CAMERA_DISTANCE_GOAL",
    101: "CAMERA_TARGET", 102: "CAMERA_PROJECTION", 103: "CAMERA_OVERLAY", 104: "CAMERA_SLOT_ATTACHED",
}

# The ids that bind a sound, or a child object with a light, an emitter or a
# camera; every name of a group falls inside its range.
GROUPS = [("SOUND", 30, 39), ("LIGHT", 40, 59), ("EMIT", 60, 89), ("CAMERA", 90, 109)]


def main():
    tabledir, outdir = sys.argv[1], sys.argv[2]
    h = ["// Written by kelm/klkeygen.py from kelm/tables: do not edit.", "#pragma once", "",
         "// The property a track target drives; ids not listed do nothing.", "enum klKeyProperty {"]
    seen = set()
    for ids, effect in rows(tabledir, "anim_key_properties.tsv"):
        if not re.fullmatch(r"\d+(, \d+)*", ids):
            fail(f"anim_key_properties.tsv: bad id cell {ids!r}")
        h.append(f"  // {effect}")
        for n in map(int, ids.split(", ")):
            if n in seen:
                fail(f"anim_key_properties.tsv: id {n} twice")
            if n not in NAMES:
                fail(f"anim_key_properties.tsv: id {n} has no name")
            seen.add(n)
            h.append(f"  KL_KEY_{NAMES[n]} = {n},")
    missing = sorted(set(NAMES) - seen)
    if missing:
        fail(f"names for ids the table no longer has: {missing}")
    h.append("};")
    h.append("")
    h.append("enum {")
    for group, first, last in GROUPS:
        for n, name in NAMES.items():
            if name.startswith(group + "_") and not first <= n <= last:
                fail(f"KL_KEY_{name} ({n}) lies outside {first} to {last}")
        h.append(f"  KL_KEYS_{group}_FIRST = {first}, KL_KEYS_{group}_LAST = {last},")
    h.append("};")
    with open(f"{outdir}/klkeys.h", "w", encoding="utf-8") as f:
        f.write("\n".join(h) + "\n")


if __name__ == "__main__":
    main()
