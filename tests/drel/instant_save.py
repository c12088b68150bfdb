#!/usr/bin/python3
"""An instant save written and read apart from the game, from the layout tables.

  instant_save.py TABLEDIR write STATE.json OUT.sav
  instant_save.py TABLEDIR read IN.sav [TYPE=N ...]   (the state as JSON on stdout)
  instant_save.py TABLEDIR inventory IN.bin   (an inventory block as JSON on stdout)

The header, the record fields, the scene state and the value types come from
the TSV files in TABLEDIR; a class's own saved data from the layout table of
that class (CLASS_LAYOUTS: in TABLEDIR, else in layouts/ beside this file), read as field names
and values. The engine's object record and the other body items are spelled
out below. A state is JSON: see golden.json beside this file. The writer knows
objects without components only; the reader reads every component and keeps
only whether it was there. TYPE=N says that records of object type TYPE carry
N bytes of class data whatever their class, kept as hex (classes that have no
layout table yet).
"""
import csv
import json
import os
import struct
import sys

LAYOUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "layouts")
# The classes that save data of their own, and the layout table of that data:
# the game's own table where TABLEDIR has it, else the one beside this file.
CLASS_LAYOUTS = {"GOBCLASS_BULLET": "projectile_data_fields.tsv", "GOBCLASS_BLOWER": "blower_data_fields.tsv",
                 "GOBCLASS_ITEM": "item_data_fields.tsv", "GOBCLASS_PROXDOOR": "proxdoor_data_fields.tsv",
                 "GOBCLASS_LAVA": "lava_data_fields.tsv", "GOBCLASS_KURT": "kurt_instant_save.tsv",
                 "GOBCLASS_KURTSNIPER": "kurt_instant_save.tsv", "GOBCLASS_DOC": "doc_instant_save.tsv",
                 "GOBCLASS_MAX": "max_instant_save.tsv", "GOBCLASS_HYDE": "hyde_instant_save.tsv",
                 "GOBCLASS_WALKER": "walker_data_fields.tsv",
                 "GOBCLASS_SPAWNER": "spawner_data_fields.tsv",
                 "GOBCLASS_AREADAMAGE": "area_damage_data_fields.tsv", "GOBCLASS_TURRET": "turret_data_fields.tsv",
                 "GOBCLASS_SPHEREOFDOOM": "sphere_data_fields.tsv", "GOBCLASS_AMBIENTSOUND": "ambient_data_fields.tsv"}
# Blocks written in another order than their table's, by the first field
# number of each row: the walker's puts the weak-spot cycle (46) before the
# re-plan time (38) and its bounce sound (13) last; its type row is saved as
# the type number.
SAVED_ORDER = {"walker_data_fields.tsv": [0] + list(range(1, 13)) + list(range(14, 27)) +
               [27, 30, 31, 32, 35, 36, 37, 46, 38, 39, 41, 44, 45, 13]}
# A field of a class block that is an inventory block (its length read from its head).
INVENTORY = "inventory"
# A contact as the engine writes it: object, slot, own slot, point, normal, flags.
CONTACT = "IIIffffffI"


def table(tabledir, name):
    with open(f"{tabledir}/{name}", encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f, delimiter="\t", quoting=csv.QUOTE_NONE))
    return rows[1:]


WORD_TYPES = {"unsigned 16-bit": "H", "signed 16-bit": "h", "unsigned 32-bit": "I", "signed 32-bit": "i",
              "32-bit float": "f", "klGobHandle": "I", "object handle": "I", "fvector": "fff",
              "four 32-bit": "IIII"}
# A name field of a class block: at most 15 characters and their NUL.
NAME = "z16"


def word_type(text):
    for name, code in sorted(WORD_TYPES.items(), key=lambda kv: -len(kv[0])):
        if text.startswith(name):
            return code, text[len(name):].strip()
    raise ValueError(f"no word type in {text!r}")


class Layout:
    """The tables, read into what the reader and the writer walk."""

    def __init__(self, tabledir):
        self.header = {}
        names = ["version", "desc", "edge", "thumb", "level", "section", "body"]
        for (offset, size, _), name in zip(table(tabledir, "instant_save_header.tsv"), names):
            self.header[name] = (int(offset), None if size == "-" else int(size))
        # The record: (key, codes) per row; "z17" a name of at most 16 characters.
        self.record = []
        for size, field in table(tabledir, "instant_save_record_fields.tsv"):
            if size == "-":
                continue   # a class's own data: no class here has any
            if size == "1 to 17":
                self.record.append(("model", "z16"))
                continue
            parts = []
            for part in field.split(": ", 1)[-1].split(", ") if ":" in field else [field.split(",")[0]]:
                count = 1
                if " x " in part[:4]:
                    count, part = int(part.split(" x ")[0]), part.split(" x ", 1)[1]
                code, _ = word_type(part)
                parts.append(code * count)
            codes = "".join(parts)
            if struct.calcsize("<" + codes) != int(size):
                raise ValueError(f"record row {field!r}: {codes} is not {size} bytes")
            head = field.split(":")[0] if ":" in field else field.split(",")[0]
            key = head if ":" in field else word_type(head.split(" x ", 1)[-1])[1]
            self.record.append((key, codes))
        self.scene_state = []
        for name, kind, _, _ in table(tabledir, "scene_state_fields.tsv"):
            if kind.startswith("8 x {"):
                self.scene_state.append((name, "III" * 8))
            else:
                self.scene_state.append((name, word_type(kind)[0]))
        self.values = {}
        for number, payload, meaning in table(tabledir, "serialised_value_types.tsv"):
            self.values[int(number)] = payload
        # The record flags' bits that hold the handler class.
        bits = next(b for b, meaning in table(tabledir, "gob_record_flags.tsv") if meaning.startswith("handler class"))
        low, high = (int(n) for n in bits.split("-"))
        self.class_mask = ((1 << (high + 1)) - 1) & ~((1 << low) - 1)
        self.class_shift = low
        ids = {name: int(number) for number, name, _, _ in table(tabledir, "gob_classes.tsv")}
        self.class_blocks = {ids[name]: class_block(tabledir if os.path.exists(f"{tabledir}/{file}") else LAYOUT_DIR, file)
                             for name, file in CLASS_LAYOUTS.items()}

    def class_of(self, record):
        return (record["flags"] & self.class_mask) >> self.class_shift


def class_block(layoutdir, name):
    """A class's saved data, from its layout table: the fields in order, less
    the pointers (found again on load), then the object sounds, which are
    saved as their index in the object's sound list. A table by byte offset
    (Kurt's, Max's) gives a run of signed words per row up to the next
    offset, and its last row the inventory blocks it names. A table of two
    columns (field, meaning) gives its fields in order without numbers."""
    with open(f"{layoutdir}/{name}", encoding="utf-8", newline="") as f:
        first = f.readline().rstrip("\n").split("\t")
    if first == ["offset", "content"]:
        rows = table(layoutdir, name)
        runs = []
        for (offset, content), (after, _) in zip(rows, rows[1:]):
            runs.append((content.split(" (")[0], "i" * ((int(after) - int(offset)) // 4)))
        # The last row names the inventory blocks: "a, then b, ..." or one.
        names = [n.split(",")[0].strip() for n in rows[-1][1].split(", then ")]
        return runs + [(n if len(names) > 1 else "inventory", INVENTORY) for n in names]
    if name in SAVED_ORDER:
        return ordered_block(table(layoutdir, name), SAVED_ORDER[name])
    words, sounds = [], []
    rows = table(layoutdir, name)
    for *_, field, meaning in [r if len(r) == 3 else [None] + r for r in rows]:
        if meaning.startswith("pointer"):
            continue
        if meaning.startswith("char[16]"):
            words.append((field, NAME))
            continue
        if "klContact" in meaning:
            words.append((field, CONTACT))
        elif meaning.startswith("inventory block"):
            words.append((field, INVENTORY))
        elif "saved as its index" in meaning:
            sounds.append((field, "i"))
        else:
            words.append((field, word_type(meaning)[0]))
    return words + sounds


def ordered_block(rows, order):
    """A block of 32-bit fields, 32-bit floats unless the meaning says
    otherwise; a row of numbers "a-b" is a vector, "a, b" a run of floats."""
    by_first = {}
    for index, field, meaning in rows:
        numbers = [int(n) for n in index.replace("-", ", ").split(", ")]
        count = numbers[-1] - numbers[0] + 1
        if meaning.startswith("pointer") or "saved as its index" in meaning or meaning.startswith("signed 32-bit"):
            codes = "i"
        elif meaning.startswith("object handle"):
            codes = "I"
        else:
            codes = "f" * count
        by_first[numbers[0]] = (field, codes)
    if sorted(order) != sorted(by_first):
        raise ValueError("the saved order does not name every row once")
    return [by_first[n] for n in order]


def inventory_layout(layoutdir=LAYOUT_DIR):
    """The inventory block's head fields and slot fields, from its layout
    table: rows "N" are head words, rows "N + 4 x slot" slot words."""
    head, slot = [], []
    for word, field in table(layoutdir, "inventory_block.tsv"):
        name = field.split(" (")[0]
        if word.isdigit():
            if int(word) != len(head):
                raise ValueError(f"inventory_block.tsv: word {word} out of order")
            head.append(name)
        else:
            base = int(word.split(" + ")[0])
            if base != len(head) + len(slot):
                raise ValueError(f"inventory_block.tsv: slot word {word} out of order")
            slot.append(name)
    return head, slot


def read_inventory(data, layoutdir=LAYOUT_DIR):
    """An inventory block as {head field: value, "slots": [{slot field: value}]}."""
    head, slot = inventory_layout(layoutdir)
    if len(data) < 4 * len(head):
        raise ValueError("the inventory block ends in its head")
    words = struct.unpack_from("<" + "i" * len(head), data)
    inv = dict(zip(head, words))
    count = inv["slot count"]
    if count < 0 or len(data) != 4 * (len(head) + len(slot) * count):
        raise ValueError(f"an inventory block of {len(data)} bytes for {count} slots")
    inv["slots"] = [dict(zip(slot, struct.unpack_from("<" + "i" * len(slot), data, 4 * (len(head) + len(slot) * i))))
                    for i in range(count)]
    return inv


def write_inventory(inv, layoutdir=LAYOUT_DIR):
    head, slot = inventory_layout(layoutdir)
    out = struct.pack("<" + "i" * len(head), *(inv[f] for f in head))
    for s in inv["slots"]:
        out += struct.pack("<" + "i" * len(slot), *(s[f] for f in slot))
    return out


# The engine's object record ahead of its blocks.
GOB_FIELDS = [("position", "fff"), ("orientation", "ffff"), ("prevPosition", "fff"), ("prevOrientation", "ffff"),
              ("preMove", "fff"), ("handle", "I"), ("parent", "i"), ("parentSlot", "i"), ("tag", "B"),
              ("timer", "f"), ("shatter", "H"), ("flags", "H")]
BLOCKS = ["physics", "camera", "emitter", "light", "model", "rigid", "sounds"]


class Reader:
    def __init__(self, data, layout, class_bytes=None):
        self.d, self.p, self.l = data, 0, layout
        self.class_bytes = class_bytes or {}

    def take(self, codes):
        n = struct.calcsize("<" + codes)
        if self.p + n > len(self.d):
            raise ValueError(f"the file ends early at {self.p}")
        v = struct.unpack_from("<" + codes, self.d, self.p)
        self.p += n
        return v

    def one(self, code):
        return self.take(code)[0]

    def text(self, most=255):
        end = self.d.find(b"\0", self.p)
        if end < 0:
            raise ValueError("a text runs to the end")
        if end - self.p > most:
            raise ValueError(f"a text of {end - self.p} characters at {self.p}")
        t = self.d[self.p:end].decode("latin-1")
        self.p = end + 1
        return t

    def lst(self, item):
        capacity, count = self.take("ii")
        if not 0 <= count <= capacity <= 2048:
            raise ValueError("a bad list")
        return [item() for _ in range(count)]

    def block(self, name):
        t = self.take
        if name == "physics":
            t("f" + "fff" * 12 + "iii" + "ffffff" + "I" + "I" * 18)
            self.lst(lambda: self.one("I"))
            t("ffffff")
        elif name == "camera":
            t("I" * 28 + "f" * 16 + "II" + "I" * 8)
            self.lst(lambda: self.one("I"))
            self.text(16)
        elif name == "emitter":
            words = t("I" * 17)
            capacity = struct.unpack("<i", struct.pack("<I", words[3]))[0]
            t("ffff" * 2 + "ffffff" + "I" + "I" * 10)
            self.text(16)
            t("HH")
            if capacity >= 1:
                t("ffffffII" * (capacity + 1))
        elif name == "light":
            t("II" + "fff" + "I" + "fff" + "I" * 7 + "I" * 5 + "I" + "fff" + "I")
            self.lst(lambda: (self.text(16), t("II")))
        elif name == "model":
            self.text(16)
            self.text(16)
            t("ffffff" + "I")
            anims, slots, _ = t("HiH")
            for _ in range(slots):
                t("fff" + "ffff" + "fff" + "ffff" * 3 + "IIII" + "ffffff" + "III")
                pieces, _ = t("hH")
                for _ in range(max(pieces, 0)):
                    t("fff" * 3 + "B" * 12 + "II" * 3 + "fff" * 3 + "II")
            if anims > 0:
                t("ii" + "I" * 10 * anims)
        elif name == "rigid":
            t("I" * 5 + "f" * 27 + "fff" * 3 + "ffff" + "fff" * 2 + "IIi")
        elif name == "sounds":
            self.lst(lambda: (self.text(16), t("IiiIB" + "I" * 8)))

    def entries(self, depth=0, own=False):
        out = []
        for _ in range(self.one("H")):
            kt = self.one("B")
            if kt == 1:
                key = {"n": self.one("f")}
            elif kt == 2:
                key = {"s": self.text()}
            else:
                raise ValueError(f"a key of type {kt}")
            vt = self.one("B")
            payload = self.l.values.get(vt)
            if payload is None:
                raise ValueError(f"a value of type {vt}")
            if payload == "32-bit float":
                value = {"n": self.one("f")}
            elif payload == "zero-terminated string":
                value = {"s": self.text()}
            elif payload.startswith("nested"):
                if depth + 1 >= 32:
                    raise ValueError("tables nest too deep")
                value = {"t": self.entries(depth + 1)}
            elif payload.startswith("zero-terminated table name"):
                value = {"fn": [self.text(), self.text()]}
            elif payload == "unsigned 32-bit object handle":
                value = {"gob": self.one("I")}
            elif payload == "unsigned 32-bit index":
                if not own:
                    raise ValueError("a sound outside an object's table")
                value = {"snd": self.one("I")}
            else:
                value = {"scene": "game" if vt == 14 else "gui"}
            out.append([key, value])
        return out

    def gob(self):
        g = {"name": self.text(16)}
        for key, codes in GOB_FIELDS:
            v = self.take(codes)
            g[key] = list(v) if len(v) > 1 else v[0]
        g["components"] = []
        for name in BLOCKS:
            mark = self.one("B")
            if mark == 3:
                self.block(name)
                g["components"].append(name)
            elif mark != 0:
                raise ValueError(f"a block marker {mark}")
        mark = self.one("B")
        g["record"] = None
        if mark == 3:
            r = {}
            for key, codes in self.l.record:
                if codes == "z16":
                    r[key] = self.text(16)
                else:
                    v = self.take(codes)
                    r[key] = list(v) if len(v) > 1 else v[0]
            extra = self.class_bytes.get(r["type"])
            block = self.l.class_blocks.get(self.l.class_of(r))
            if extra:
                r["class data"] = bytes(self.take("B" * extra)).hex()
            elif extra is None and block:
                data = {}
                for field, codes in block:
                    if codes == NAME:
                        data[field] = self.text(15)
                        continue
                    if codes == INVENTORY:
                        start = self.p
                        head = self.take("i" * 7)
                        self.take("i" * (4 * max(head[3], 0)))
                        data[field] = read_inventory(self.d[start:self.p])
                        continue
                    v = self.take(codes)
                    data[field] = list(v) if len(v) > 1 else v[0]
                r["class data"] = data
            g["record"] = r
        elif mark != 0:
            raise ValueError(f"a record marker {mark}")
        mark = self.one("B")
        g["table"] = self.entries(own=True) if mark == 10 else None
        if mark not in (0, 10):
            raise ValueError(f"a table marker {mark}")
        return g

    def scene(self):
        floor = self.one("f")
        gravity = list(self.take("fff"))
        count = self.one("i")
        if not 0 <= count <= 2048:
            raise ValueError("an object count out of range")
        return {"floor": floor, "gravity": gravity, "objects": [self.gob() for _ in range(count)]}


# A point saved without a heading has this NaN in its place ("yaw": null).
NO_HEADING = 0x7FC00001


def heading(bits):
    return None if bits == NO_HEADING else struct.unpack("<f", struct.pack("<I", bits))[0]


def read(data, layout, class_bytes=None):
    h = layout.header
    r = Reader(data, layout, class_bytes)
    if len(data) < h["body"][0]:
        raise ValueError("shorter than the header")
    state = {"version": struct.unpack_from("<I", data, h["version"][0])[0]}
    desc = data[h["desc"][0]:h["desc"][0] + h["desc"][1]]
    state["desc"] = desc.split(b"\0")[0].decode("latin-1")
    state["edge"] = struct.unpack_from("<I", data, h["edge"][0])[0]
    state["level"] = struct.unpack_from("<b", data, h["level"][0])[0]
    state["section"] = struct.unpack_from("<b", data, h["section"][0])[0]
    r.p = h["body"][0]
    state["points"] = [{"name": r.text(), "pos": list(r.take("fff")), "yaw": heading(r.one("I"))}
                       for _ in range(r.one("H"))]
    mark = r.one("B")
    state["save"] = r.entries() if mark == 10 else None
    gens = r.take("H" * 2048)
    state["generations"] = {str(i): g for i, g in enumerate(gens) if g}
    state["gui"] = r.scene()
    state["game"] = r.scene()
    state["dialog"] = r.one("I")
    state["times"] = list(r.take("fff"))
    state["fog"] = list(r.take("Iffffff"))
    state["dilation"] = list(r.take("iffffffi"))
    state["sceneState"] = {}
    for name, codes in layout.scene_state:
        v = r.take(codes)
        state["sceneState"][name] = list(v) if len(v) > 1 else v[0]
    state["healthBar"] = list(r.take("fffi")) + [r.text(16)]
    state["timer"] = list(r.take("ff"))
    state["music"], state["environment"] = r.take("HH")
    if r.p != len(data):
        raise ValueError(f"{len(data) - r.p} bytes after the end")
    return state


class Writer:
    def __init__(self, layout):
        self.b, self.l = bytearray(), layout

    def put(self, codes, *v):
        self.b += struct.pack("<" + codes, *v)

    def text(self, t):
        self.b += t.encode("latin-1") + b"\0"

    def entries(self, entries):
        self.put("H", len(entries))
        for key, value in entries:
            if "n" in key:
                self.put("Bf", 1, key["n"])
            else:
                self.put("B", 2)
                self.text(key["s"])
            (kind, v), = value.items()
            if kind == "n":
                self.put("Bf", 1, v)
            elif kind == "s":
                self.put("B", 2)
                self.text(v)
            elif kind == "t":
                self.put("B", 10)
                self.entries(v)
            elif kind == "fn":
                self.put("B", 11)
                self.text(v[0])
                self.text(v[1])
            elif kind == "gob":
                self.put("BI", 12, v)
            elif kind == "snd":
                self.put("BI", 13, v)
            else:
                self.put("B", 14 if v == "game" else 15)

    def gob(self, g):
        self.text(g["name"])
        for key, codes in GOB_FIELDS:
            v = g[key]
            self.put(codes, *(v if isinstance(v, list) else [v]))
        if g.get("components"):
            raise ValueError("the writer knows objects without components only")
        self.put("B" * len(BLOCKS), *([0] * len(BLOCKS)))
        r = g["record"]
        if r is None:
            self.put("B", 0)
        else:
            self.put("B", 3)
            for key, codes in self.l.record:
                if codes == "z16":
                    self.text(r[key])
                else:
                    v = r[key]
                    self.put(codes, *(v if isinstance(v, list) else [v]))
            data = r.get("class data")
            if isinstance(data, str):
                self.b += bytes.fromhex(data)
            elif data is not None:
                for field, codes in self.l.class_blocks[self.l.class_of(r)]:
                    v = data[field]
                    if codes == NAME:
                        self.text(v)
                        continue
                    if codes == INVENTORY:
                        self.b += write_inventory(v)
                        continue
                    self.put(codes, *(v if isinstance(v, list) else [v]))
        if g["table"] is None:
            self.put("B", 0)
        else:
            self.put("B", 10)
            self.entries(g["table"])

    def scene(self, s):
        self.put("f", s["floor"])
        self.put("fff", *s["gravity"])
        self.put("i", len(s["objects"]))
        for g in s["objects"]:
            self.gob(g)


def write(state, layout):
    h = layout.header
    w = Writer(layout)
    w.b += bytes(h["body"][0])
    struct.pack_into("<I", w.b, h["version"][0], state["version"])
    desc = state["desc"].encode("latin-1")[:h["desc"][1] - 1]
    w.b[h["desc"][0]:h["desc"][0] + len(desc)] = desc
    struct.pack_into("<I", w.b, h["edge"][0], state["edge"])
    struct.pack_into("<b", w.b, h["level"][0], state["level"])
    struct.pack_into("<b", w.b, h["section"][0], state["section"])
    w.put("H", len(state["points"]))
    for p in state["points"]:
        w.text(p["name"])
        w.put("fffI", *p["pos"], NO_HEADING if p["yaw"] is None else struct.unpack("<I", struct.pack("<f", p["yaw"]))[0])
    if state["save"] is None:
        w.put("B", 0)
    else:
        w.put("B", 10)
        w.entries(state["save"])
    gens = [0] * 2048
    for slot, g in state["generations"].items():
        gens[int(slot)] = g
    w.put("H" * 2048, *gens)
    w.scene(state["gui"])
    w.scene(state["game"])
    w.put("I", state["dialog"])
    w.put("fff", *state["times"])
    w.put("Iffffff", *state["fog"])
    w.put("iffffffi", *state["dilation"])
    for name, codes in layout.scene_state:
        v = state["sceneState"][name]
        w.put(codes, *(v if isinstance(v, list) else [v]))
    w.put("fffi", *state["healthBar"][:4])
    w.text(state["healthBar"][4])
    w.put("ff", *state["timer"])
    w.put("HH", state["music"], state["environment"])
    return bytes(w.b)


def main():
    layout = Layout(sys.argv[1])
    if sys.argv[2] == "write":
        with open(sys.argv[3], encoding="utf-8") as f:
            state = json.load(f)
        with open(sys.argv[4], "wb") as f:
            f.write(write(state, layout))
    elif sys.argv[2] == "read":
        with open(sys.argv[3], "rb") as f:
            data = f.read()
        try:
            extra = dict(tuple(map(int, a.split("="))) for a in sys.argv[4:])
            state = read(data, layout, extra)
        except (ValueError, struct.error) as e:
            sys.exit(f"instant_save.py: {e}")
        json.dump(state, sys.stdout, indent=1)
        print()
    elif sys.argv[2] == "inventory":
        with open(sys.argv[3], "rb") as f:
            data = f.read()
        try:
            inv = read_inventory(data)
        except (ValueError, struct.error) as e:
            sys.exit(f"instant_save.py: {e}")
        json.dump(inv, sys.stdout, indent=1)
        print()
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
