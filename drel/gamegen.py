#!/usr/bin/python3
"""Writes the game's data tables as C++ from the TSV files in drel/tables.

  gamegen.py TABLEDIR OUTDIR

OUTDIR/drelgametab.h: the game record and the scene state with their saved
fields (kelm/klsave.h's descriptions), the record's flag fields, the class ids and
their operation slots, the script methods, the object types (OBJ_) and the
camera presets, the option settings, the lines of the options script and
the command names, the projectile classes with their flags and class data,
the item classes, the Doctor's combinations, the inventories' shapes, Kurt's
sniper ammunition and side steps, Hyde's speeds, the walker types with their
move animations, class data and attack profiles, the generators, the
area-damage emitters and the boxing glove's prizes;
OUTDIR/drelgametab.cpp: the tables behind them, and the factory's rows
(type lists and the set-up each row names).
"""
import csv
import math
import re
import sys


def rows(tabledir, name, columns=None):
    """A table's header and rows; with columns given, the header must be those."""
    with open(f"{tabledir}/{name}", encoding="utf-8", newline="") as f:
        table = list(csv.reader(f, delimiter="\t", quoting=csv.QUOTE_NONE))
    if columns is not None and table[0] != columns:
        fail(f"{name}: unexpected columns")
    return table[0], table[1:]


def fail(message):
    sys.exit(f"gamegen.py: {message}")


def by_start(pairs, text, table):
    """The value of the first (start, value) pair whose start begins text."""
    found = next((value for start, value in pairs if text.startswith(start)), None)
    if found is None:
        fail(f"{table}: nothing known for {text}")
    return found


def ident(text):
    words = re.findall(r"[A-Za-z0-9]+", text)
    return words[0].lower() + "".join(w[:1].upper() + w[1:] for w in words[1:])


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


# How each type of the record's layout is spelled in C; "N x T" is an array.
RECORD_TYPES = {
    "unsigned 16-bit": "uint16_t",
    "signed 16-bit": "int16_t",
    "signed 32-bit klGobHandle": "klGobHandle",
    "32-bit float": "float",
    "32-bit float seconds": "float",
    "klContact": "klContact",
    "klGobHandle": "klGobHandle",
    "pointer": "void*",
    "signed 32-bit": "int32_t",
    "32-bit": "uint32_t",
    "unsigned 32-bit": "uint32_t",
}

# Our word for a field where the table's no longer holds: the script library
# hands out references from 0.
MEANING = {"event references": "per drelGobEvent: -1 not looked up yet, DREL_LUA_NOREF looked up and absent, "
                                "else a locked script reference to the method"}

FIELD = {"drelPlayModeGobs": "modeGobs", "drelLookInversion": "lookInversion",
         "drelSniperLookInversion": "sniperLookInversion", "drelOptionsSetFlag": "optionsSetFlag"}

# The flag fields by their bits; the names are ours, the bits the table's.
FLAG_NAMES = ["CLASS", "IMPACT", "BLINKCOUNT", "BLINKPHASE", "PROBEGROUND", "EXPLODEONCONTACT", "SEEKABLE",
              "RESISTBLOWER", "TARGETABLE", "ROOMATTACH", "BLINKTIMED", "BOSS", "CONTACTSEEN",
              "SCRIPTUPDATE", "CREATESENT", "ROOMENTERED", "UNUSED"]


def layout(tabledir, table, struct, h, c, skip=()):
    """A struct from a layout table, and a function that sets its start values."""
    _, fields = rows(tabledir, table)
    fields = [f for f in fields if f[0] not in skip]
    h.append(f"struct {struct} {{")
    starts = []
    for name, kind, start, meaning in fields:
        count = None
        m = re.fullmatch(r"(\d+) x (.+)", kind)
        if m:
            count, kind = int(m.group(1)), m.group(2)
        m = re.fullmatch(r"char\[(\d+)\]", kind)
        if m:
            count, ctype = int(m.group(1)), "char"
        elif kind == "{player, GUI, spare} handles":
            ctype = "drelPlayModeGobs"
        elif kind in RECORD_TYPES:
            ctype = RECORD_TYPES[kind]
        else:
            fail(f"{table}: field {name}: unknown type {kind}")
        field = FIELD.get(name, ident(name))
        meaning = MEANING.get(name, meaning)
        h.append(f"  {ctype} {field}{f'[{count}]' if count else ''};  // {meaning}")
        if ctype == "drelPlayModeGobs" and start == "all -1":
            starts.append(f"  for (auto& v : r->{field}) v = {{KLGOB_NONE, KLGOB_NONE, KLGOB_NONE}};")
        elif start in ("-1", "-1 each"):
            value = "KLGOB_NONE" if ctype == "klGobHandle" else "-1"
            starts.append(f"  for (auto& v : r->{field}) v = {value};" if count else f"  r->{field} = {value};")
        elif start == "cleared":
            starts.append(f"  klContactInit(&r->{field});")
        elif re.fullmatch(r"-?\d+(\.\d+)?", start) and start != "0":
            starts.append(f"  r->{field} = {start}{'f' if ctype == 'float' else ''};")
        elif start not in ("0", "null", "empty", "set by the factory"):
            fail(f"{table}: field {name}: unknown start value {start}")
    h.append("};")
    h.append("// The start values of the fields not zero; the rest is zeroed first.")
    h.append(f"void {struct}StartValues({struct}* r);")
    c.append(f"void {struct}StartValues({struct}* r) {{")
    c.extend(starts)
    c.append("}")


def record(tabledir, h, c):
    layout(tabledir, "gob_record_fields.tsv", "drelGobRecord", h, c)
    instant_record(tabledir, h)
    h.append("struct drelPlayModeGobs { klGobHandle player, gui, spare; };")
    layout(tabledir, "scene_state_fields.tsv", "drelSceneState", h, c)
    instant_scene_state(tabledir, h)

    _, flags = rows(tabledir, "gob_record_flags.tsv")
    if len(flags) != len(FLAG_NAMES):
        fail("gob_record_flags.tsv: the flag names no longer match the rows")
    h.append("enum : uint32_t {")
    for (bits, meaning), name in zip(flags, FLAG_NAMES):
        lo, _, hi = bits.partition("-")
        lo, hi = int(lo), int(hi or lo)
        mask = ((1 << (hi - lo + 1)) - 1) << lo
        h.append(f"  DREL_GOBF_{name}_SHIFT = {lo}, DREL_GOBF_{name} = 0x{mask:08x}u,  // {meaning}")
    h.append("};")


def classes(tabledir, h, c):
    _, ops = rows(tabledir, "gob_class_operations.tsv")
    names = []
    h.append("enum drelGobOp {")
    for slot, name, args in ops:
        op = "UNUSED" + slot if name.startswith("(") else name
        names.append(name)
        h.append(f"  DREL_OP_{op} = {slot},  // {args}")
    h.append(f"  DREL_OP_COUNT = {len(ops)}")
    h.append("};")
    _, table = rows(tabledir, "gob_classes.tsv")
    h.append("enum drelGobClassId {")
    c.append("const uint16_t drelGobClassSlots[DREL_GOBCLASS_COUNT] = {")
    for cid, name, objects, slots in table:
        h.append(f"  {name} = {cid},  // {objects}")
        mask = 0
        if slots != "none":
            for s in slots.split(", "):
                if s not in names:
                    fail(f"gob_classes.tsv: class {name} fills unknown slot {s}")
                mask |= 1 << names.index(s)
        c.append(f"    0x{mask:04x},  // {name}")
    h.append(f"  DREL_GOBCLASS_COUNT = {len(table)}")
    h.append("};")
    c.append("};")
    h.append("// Per class, bit n set: the class may fill operation slot n.")
    h.append("extern const uint16_t drelGobClassSlots[DREL_GOBCLASS_COUNT];")


def events(tabledir, h, c):
    _, table = rows(tabledir, "gob_events.tsv")
    h.append("enum drelGobEvent {")
    c.append("const char drelGobEventNames[DREL_EVENT_COUNT][16] = {")
    for number, name in table:
        bare = name.strip('"')
        if len(bare) > 15:
            fail(f"event name {bare} longer than 15 characters")
        h.append(f"  DREL_EV_{bare} = {number},")
        c.append(f"    {name},")
    h.append(f"  DREL_EVENT_COUNT = {len(table)}")
    h.append("};")
    c.append("};")
    h.append("extern const char drelGobEventNames[DREL_EVENT_COUNT][16];")


def objtypes(tabledir, h):
    _, table = rows(tabledir, "script_constants.tsv")
    for family, enum in (("OBJ_", "drelObjType"), ("PLAYMODE_", "drelPlayMode"), ("DAMAGE_", "drelDamageType"),
                         ("AXIS_", "drelAxis"), ("ANIM_", "drelAnimId"), ("ANIMFLAG_", "drelAnimFlag"),
                         ("CUSTKEY_", "drelCustomKey"), ("COM_", "drelCommand")):
        h.append(f"enum {enum} {{")
        seen = set()
        for fam, name, value in table:
            if fam == family and name not in seen:
                seen.add(name)
                h.append(f"  {name} = {value},")
        h.append("};")
    return {name: int(value) for family, name, value in table if family == "OBJ_"}


def presets(tabledir, h, c):
    expect = ["mode", "viewport", "fov", "distance", "height", "smoothing", "radius", "follow yaw", "listener", "wobble"]
    _, table = rows(tabledir, "camera_presets.tsv", expect)
    h.append("struct drelCameraPreset {")
    h.append("  float viewport[4];  // x, y, width, height")
    h.append("  float fov, distance, height, smoothing, radius;")
    h.append("  uint32_t followYaw, listener, wobble;")
    h.append("};")
    h.append(f"enum {{ DREL_PLAYMODE_COUNT = {len(table)} }};")
    h.append("extern const drelCameraPreset drelCameraPresetTable[DREL_PLAYMODE_COUNT];")
    c.append("const drelCameraPreset drelCameraPresetTable[DREL_PLAYMODE_COUNT] = {")
    for i, (mode, viewport, *rest) in enumerate(table):
        if int(mode.split()[0]) != i:
            fail("camera_presets.tsv: modes out of order")
        v = ", ".join(f"{float(x)}f" for x in viewport.split(","))
        fov, dist, height, smooth, radius, follow, listener, wobble = rest
        on = {"on": 1, "off": 0}[wobble]
        c.append(f"    {{{{{v}}}, {float(fov)}f, {float(dist)}f, {float(height)}f, {float(smooth)}f, "
                 f"{float(radius)}f, {int(follow)}, {int(listener)}, {on}}},  // {mode}")
    c.append("};")


def factory(tabledir, h, c, objs):
    _, table = rows(tabledir, "factory_setups.tsv")
    ranges = []
    h.append("// The factory's rows: row r covers the types of its ranges; its set-up text says what")
    h.append("// the set-up does. DREL_FACTORY_ROW_<first type> names each row.")
    h.append("enum {")
    for r, (types, setup) in enumerate(table):
        if types == "any other type":
            continue
        own = []
        if types.startswith("the item types"):
            lo, hi = map(int, re.search(r"(\d+)-(\d+)", types).groups())
            own = [(v, v) for v in sorted(set(objs.values())) if lo <= v <= hi]
        else:
            for part in re.sub(r" OBJ_.*", "", types).split(", "):
                lo, _, hi = part.partition("-")
                own.append((int(lo), int(hi or lo)))
        h.append(f"  DREL_FACTORY_ROW_{own[0][0]} = {r},")
        ranges.extend((lo, hi, r) for lo, hi in own)
    h.append(f"  DREL_FACTORY_ROWS = {len(table)}")
    h.append("};")
    h.append("struct drelFactoryRange { int first, last, row; };")
    h.append(f"enum {{ DREL_FACTORY_RANGES = {len(ranges)} }};")
    h.append("extern const drelFactoryRange drelFactoryRanges[DREL_FACTORY_RANGES];")
    h.append("extern const char* const drelFactorySetupText[DREL_FACTORY_ROWS];")
    c.append("const drelFactoryRange drelFactoryRanges[DREL_FACTORY_RANGES] = {")
    c.extend(f"    {{{lo}, {hi}, {r}}}," for lo, hi, r in ranges)
    c.append("};")
    c.append("const char* const drelFactorySetupText[DREL_FACTORY_ROWS] = {")
    c.extend(f"    {c_string(setup)}," for _, setup in table)
    c.append("};")


def death_fades(tabledir, h, c):
    header, table = rows(tabledir, "death_fadeout.tsv")
    if header != ["trigger", "T (s)", "R (per s)", "D for kind 1", "D for other kinds"] or len(table) != 2:
        fail("death_fadeout.tsv: unexpected layout")
    h.append("// The death sequence's fade-outs: row 0 early (first timer, cancel), row 1 late.")
    h.append("struct drelDeathFade { float time, volumeRate, fadeKind1, fadeOther; };")
    h.append("extern const drelDeathFade drelDeathFadeTable[2];")
    c.append("const drelDeathFade drelDeathFadeTable[2] = {")
    for trigger, *values in table:
        c.append("    {" + ", ".join(f"{float(v)}f" for v in values) + f"}},  // {trigger}")
    c.append("};")


def byte_layout(tabledir, table, prefix, names, h):
    """Offsets of a byte layout as constants, named in row order; the size last."""
    _, table_rows = rows(tabledir, table)
    if len(table_rows) != len(names):
        fail(f"{table}: the names no longer match the rows")
    h.append(f"// The byte positions of {table}.")
    h.append("enum {")
    end = 0
    for (where, width, meaning), name in zip(table_rows, names):
        lo, _, hi = where.partition(" to ")
        lo = int(lo)
        if hi:
            size = int(hi) - lo + 1
        else:
            size = {"signed byte": 1, "unsigned byte": 1, "unsigned 32-bit": 4, "signed 32-bit": 4,
                    "32-bit float": 4}.get(width)
            if size is None:
                fail(f"{table}: unknown width {width}")
        if lo != end:
            fail(f"{table}: row {name} leaves a gap")
        h.append(f"  {prefix}_{name} = {lo},  // {width}: {meaning}")
        end = lo + size
    h.append(f"  {prefix}_SIZE = {end}")
    h.append("};")


def room(tabledir, h):
    """drelRoom from room_fields.tsv; the box row is two fields."""
    _, fields = rows(tabledir, "room_fields.tsv")
    types = {"KLGOB pointer": "KLGOB*", "klList of drelRoom pointers": "klList", "signed 32-bit": "int32_t",
             "2 x fvector": "fvector"}
    h.append("struct drelRoom {")
    for name, kind, start, meaning in fields:
        if kind not in types:
            fail(f"room_fields.tsv: field {name}: unknown type {kind}")
        names = [ident(n) for n in name.split(", ")]
        h.append(f"  {types[kind]} {', '.join(names)};  // {start}: {meaning}")
    h.append("};")


def option_settings(tabledir, h, c):
    """The option settings; the difficulty among them lives in the scene state."""
    _, options = rows(tabledir, "option_settings.tsv")
    _, scene = rows(tabledir, "scene_state_fields.tsv")
    mine = {f[0]: f for f in options}
    theirs = {f[0]: f for f in scene}
    if "difficulty" not in mine or mine["difficulty"][1:3] != theirs["difficulty"][1:3]:
        fail("option_settings.tsv: the difficulty no longer matches the scene state's")
    layout(tabledir, "option_settings.tsv", "drelOptionSettings", h, c, skip=("difficulty",))


# The value a line of the options script prints, where the table names no
# getter of its own: the game's getters that answer just that.
OPTION_VALUES = {
    "1 when drelLookInversion is negative, else 0": "drelGetReverseUpDown",
    "likewise for drelSniperLookInversion": "drelGetSniperReverseUpDown",
    "the turn sensitivity": "drelGetTurnSensitivity",
    "the look sensitivity": "drelGetLookSensitivity",
}
OPTION_HEADERS = ["zent/ztsnd.h", "zent/ztinput.h", "kelm/klscene.h", "drel/dreldialog.h", "drel/drelframe.h",
                  "drel/dreloptions.h"]


def option_lines(tabledir, h, c):
    """The options script's lines: the text around its one conversion and the getter it prints."""
    _, table = rows(tabledir, "options_script_lines.tsv", ["line", "text", "value"])
    h.append("// A line of the options script: head, the getter's value (real: six decimals, whole:")
    h.append("// decimal) when there is one, tail.")
    h.append("struct drelOptionLine { const char* head; const char* tail; float (*real)(void); int (*whole)(void); };")
    h.append(f"enum {{ DREL_OPTION_LINES = {len(table)} }};")
    h.append("extern const drelOptionLine drelOptionLines[DREL_OPTION_LINES];")
    c[2:2] = [f'#include "{name}"' for name in OPTION_HEADERS]
    c.append("const drelOptionLine drelOptionLines[DREL_OPTION_LINES] = {")
    for i, (number, text, value) in enumerate(table):
        if int(number) != i + 1:
            fail("options_script_lines.tsv: lines out of order")
        if len(text) < 2 or text[0] != '"' or text[-1] != '"':
            fail(f"options_script_lines.tsv: line {number} is no string")
        body = text[1:-1]
        conversions = re.findall(r"%.", body)
        if len(conversions) > 1 or (conversions and conversions[0] not in ("%f", "%d")):
            fail(f"options_script_lines.tsv: line {number}: unexpected conversions {conversions}")
        if bool(conversions) != bool(value):
            fail(f"options_script_lines.tsv: line {number}: a conversion needs a value and a value a conversion")
        if not conversions:
            c.append(f'    {{"{body}", "", nullptr, nullptr}},')
            continue
        head, tail = body.split(conversions[0])
        value = re.sub(r" \(.*\)$", "", value)
        m = re.fullmatch(r"with ([A-Za-z_]\w*)", value)
        getter = m.group(1) if m else OPTION_VALUES.get(re.sub(r"^with ", "", value))
        if not getter:
            fail(f"options_script_lines.tsv: line {number}: no getter for {value}")
        real, whole = (getter, "nullptr") if conversions[0] == "%f" else ("nullptr", getter)
        c.append(f'    {{"{head}", "{tail}", {real}, {whole}}},  // {number}')
    c.append("};")


def command_names(tabledir, h, c):
    """The names of the commands in number order, and the two key values that are no key."""
    _, table = rows(tabledir, "script_constants.tsv")
    named = [(int(value), name) for family, name, value in table if family == "COM_" and int(value) >= 0]
    if [v for v, _ in named] != list(range(len(named))):
        fail("script_constants.tsv: the command numbers are not 0 to n-1 in order")
    if max(len(n) for _, n in named) > 23:
        fail("script_constants.tsv: a command name longer than 23 characters")
    h.append("enum {")
    h.extend(f"  DREL_{name} = {value}," for family, name, value in table if family == "COM_" and int(value) < 0)
    h.append(f"  DREL_COMMAND_NAMES = {len(named)}")
    h.append("};")
    h.append("extern const char drelCommandNames[DREL_COMMAND_NAMES][24];")
    c.append("const char drelCommandNames[DREL_COMMAND_NAMES][24] = {")
    c.extend(f'    "{name}",' for _, name in named)
    c.append("};")


def instant_header(tabledir, h):
    """The instant save's header offsets (DREL_IS_<row>) and sizes (_SIZE)."""
    names = ["VERSION", "DESC", "EDGE", "THUMB", "LEVEL", "SECTION", "BODY"]
    _, table = rows(tabledir, "instant_save_header.tsv")
    if len(table) != len(names):
        fail("instant_save_header.tsv: the names no longer match the rows")
    h.append("// The instant save's header, from instant_save_header.tsv.")
    h.append("enum {")
    end = 0
    for (offset, size, meaning), name in zip(table, names):
        if int(offset) != end:
            fail(f"instant_save_header.tsv: row {name} leaves a gap")
        h.append(f"  DREL_IS_{name} = {offset},  // {meaning[:90]}")
        if size != "-":
            h.append(f"  DREL_IS_{name}_SIZE = {size},")
            end = int(offset) + int(size)
        elif name != names[-1]:
            fail("instant_save_header.tsv: only the body runs on")
    h.append("};")


# The value types of a serialised table, named by their meaning's first words.
SERIAL_NAMES = [("a number", "NUMBER"), ("a string", "STRING"), ("a table", "TABLE"), ("a function", "FUNCTION"),
                ("a KLGOBSOUND", "SOUND"), ("a KLGOB", "GOB"), ("the game scene", "GAMESCENE"),
                ("the GUI scene", "GUISCENE")]


def serial_types(tabledir, h):
    _, table = rows(tabledir, "serialised_value_types.tsv")
    h.append("// The value types of a serialised script table; keys use NUMBER and STRING.")
    h.append("enum drelSerialType {")
    for number, payload, meaning in table:
        name = by_start(SERIAL_NAMES, meaning, "serialised_value_types.tsv")
        h.append(f"  DREL_SV_{name} = {number},  // {payload}")
    h.append("};")


# The saved-field description (kelm/klsave.h) of each row of
# instant_save_record_fields.tsv, by the row's first words, and the bytes
# each form takes; the C field's size is checked against the form where the
# table is compiled.
RECORD_FIELDS = {
    "unsigned 16-bit type": "KL_SAVE_HALF(drelGobRecord, type)",
    "32-bit float bullseye height": "KL_SAVE_WORD(drelGobRecord, bullseyeHeight)",
    "unsigned 16-bit damage filter": "KL_SAVE_HALF(drelGobRecord, damageFilter)",
    "unsigned 16-bit hit points": "KL_SAVE_HALF(drelGobRecord, hitPoints)",
    "unsigned 16-bit maximum hit points": "KL_SAVE_HALF(drelGobRecord, maximumHitPoints)",
    "32-bit float blink timer": "KL_SAVE_WORD(drelGobRecord, blinkTimer)",
    "ground contact": "KL_SAVE_RECORD_OF(drelGobRecord, groundContact, klContactSaved)",
    "unsigned 32-bit flags, bits 0 to 25 only (the value AND 0x3ffffff)":
        "KL_SAVE_WORD_KEEP(drelGobRecord, flags, 0x3ffffffu)",
    "model name: at most 16 characters, then a zero byte": "KL_SAVE_NAME_OF(drelGobRecord, modelName)",
    "4 x unsigned 32-bit creation parameters": "KL_SAVE_WORDS_OF(drelGobRecord, parameters, 4)",
    "unsigned 32-bit spawner handle": "KL_SAVE_WORD(drelGobRecord, spawner)",
    "unsigned 32-bit contact object handle": "KL_SAVE_WORD(drelGobRecord, contactObject)",
    "unsigned 16-bit contact slot": "KL_SAVE_HALF(drelGobRecord, contactSlot)",
}
CONTACT_BYTES = 40  # klContactSaved: three words, two vectors, a word


def form_bytes(field):
    form = field[:field.index("(")]
    if form == "KL_SAVE_WORDS_OF":
        return 4 * int(field.rstrip(")").rsplit(",", 1)[1])
    sizes = {"KL_SAVE_HALF": 2, "KL_SAVE_WORD": 4, "KL_SAVE_WORD_KEEP": 4, "KL_SAVE_RECORD_OF": CONTACT_BYTES}
    return sizes.get(form)


def saved_table(h, name, fields):
    h.append(f"inline constexpr klSaveField {name}[] = {{")
    h.extend(f"    {f}," for f in fields)
    h.append("    KL_SAVE_END};")


def instant_record(tabledir, h):
    _, table = rows(tabledir, "instant_save_record_fields.tsv")
    fields = []
    for size, text in table:
        if size == "-":
            if text.startswith("the class's SaveState") and (size, text) == tuple(table[-1]):
                continue
            fail("instant_save_record_fields.tsv: only the class's data may run on, last")
        key = next((k for k in RECORD_FIELDS if text.startswith(k)), None)
        if key is None:
            fail(f"instant_save_record_fields.tsv: no description for {text}")
        field = RECORD_FIELDS[key]
        if field.startswith("KL_SAVE_NAME_OF"):
            if size != "1 to 17":
                fail("instant_save_record_fields.tsv: the model name changed its size")
        elif form_bytes(field) != int(size):
            fail(f"instant_save_record_fields.tsv: {text} is {size} bytes, the description {form_bytes(field)}")
        fields.append(field)
    h.append("// A record's fields in an instant save, in instant_save_record_fields.tsv's order;")
    h.append("// the class's SaveState data follows.")
    saved_table(h, "drelGobRecordSaved", fields)


SCENE_FORMS = {"signed 32-bit", "klGobHandle", "32-bit float"}


def instant_scene_state(tabledir, h):
    _, table = rows(tabledir, "scene_state_fields.tsv")
    fields = []
    for name, kind, _start, _meaning in table:
        field = FIELD.get(name, ident(name))
        if kind == "8 x {player, GUI, spare} handles":
            fields.append(f"KL_SAVE_WORDS_OF(drelSceneState, {field}, 24)")
        elif kind in SCENE_FORMS:
            fields.append(f"KL_SAVE_WORD(drelSceneState, {field})")
        else:
            fail(f"scene_state_fields.tsv: no description for {kind}")
    h.append("// drelSceneState in an instant save, in scene_state_fields.tsv's order.")
    saved_table(h, "drelSceneStateSaved", fields)


def number(cell):
    """A number cell: decimal, hexadecimal, "pi/N" (exact), or "none" (the tables' -1)."""
    cell = cell.strip()
    if cell == "none":
        return -1
    m = re.fullmatch(r"pi(?:/(\d+))?", cell)
    if m:
        return math.pi / int(m.group(1) or 1)
    if re.fullmatch(r"0x[0-9a-fA-F]+", cell):
        return int(cell, 16)
    if re.fullmatch(r"-?\d+", cell):
        return int(cell)
    if re.fullmatch(r"-?\d*\.\d+", cell):
        return float(cell)
    fail(f"not a number: {cell!r}")


def c_float(value):
    return f"{float(value)!r}f"


def quoted(cell, table):
    if cell == "":
        return ""
    if len(cell) < 2 or cell[0] != '"' or cell[-1] != '"':
        fail(f"{table}: {cell!r} is no string")
    return cell[1:-1]


# The projectile flags by their bits; the names are ours, the bits the table's.
BULLET_FLAG_NAMES = ["EXPLOSIVE", "HOMING", "SNIPER", "RIGID", "REFLECT", "ALIGN", "UPRIGHT", "NOOBJECTEXPLODE",
                     "NOFUSE", "SEEK", "SNAPPHYSICS", "SNAPPLAYER", "PASSWORLD", "CYLINDER", "FLATHOMING",
                     "NOCOUNT", "RIGIDCYLINDER", "FARLEAD", "RESISTBLOWER", "PHYSICSONLY", "PLAYMODESCALE"]
BULLET_COLUMNS = ["class", "model", "dmg type", "damage", "bounces", "pierce", "radius", "grav", "life", "fuse",
                  "blast", "speed", "sound", "turn", "filter", "rigid (rest, fric, max)", "lead", "spread", "flags"]
# The class data's fields by how their meaning starts.
BULLET_DATA_TYPES = [("pointer to the drelBulletClass row", "const drelBulletClass*"), ("signed 32-bit", "int32_t"),
                     ("32-bit float", "float"), ("object handle", "klGobHandle"),
                     ("the object sound", "KLGOBSOUND*"), ("klContact", "klContact")]


def projectiles(tabledir, h, c, objs):
    _, flags = rows(tabledir, "projectile_flags.tsv")
    if len(flags) != len(BULLET_FLAG_NAMES):
        fail("projectile_flags.tsv: the flag names no longer match the rows")
    h.append("enum : uint32_t {")
    for (bit, value, meaning), name in zip(flags, BULLET_FLAG_NAMES):
        if number(value) != 1 << int(bit):
            fail(f"projectile_flags.tsv: bit {bit} has the value {value}")
        h.append(f"  DREL_BULLETF_{name} = {value}u,  // {meaning[:100]}")
    h.append("};")

    _, table = rows(tabledir, "projectile_classes.tsv", BULLET_COLUMNS)
    h.append("// A row of the projectile class table; the table ends with a row of class 0.")
    h.append("struct drelBulletClass {")
    h.append("  int32_t type, damageType, minDamage, maxDamage, bounceLimit, pierceCount;")
    h.append("  float radius, gravityScale, lifetime, fuse, blastRadius, speed;")
    h.append("  const char* model;")
    h.append("  const char* bounceSound;  // \"\" none")
    h.append("  float turnRate;")
    h.append("  int32_t damageFilter;")
    h.append("  float restitution, friction, maxSpeed;  // of the rigid body")
    h.append("  float lead, spread;")
    h.append("  uint32_t flags;  // DREL_BULLETF_")
    h.append("};")
    h.append(f"enum {{ DREL_BULLET_CLASSES = {len(table)} }};")
    h.append("extern const drelBulletClass drelBulletClassTable[DREL_BULLET_CLASSES + 1];")
    c.append("const drelBulletClass drelBulletClassTable[DREL_BULLET_CLASSES + 1] = {")
    for row in table:
        (cls, model, dtype, damage, bounces, pierce, radius, grav, life, fuse, blast, speed, sound, turn, filt,
         rigid, lead, spread, bits) = row
        type_ = type_cell(cls, objs, "projectile_classes.tsv")
        lo, _, hi = damage.partition("-")
        body = [number(x) for x in rigid.split(", ")] if rigid else [0, 0, 0]
        if len(body) != 3:
            fail(f"projectile_classes.tsv: {cls}: the rigid body needs three values")
        ints = ", ".join([str(type_)] + [str(int(number(x))) for x in (dtype, lo, hi, bounces, pierce)])
        floats = ", ".join(c_float(number(x)) for x in (radius, grav, life, fuse, blast, speed))
        c.append(f"    {{{ints}, {floats}, {c_string(quoted(model, 'projectile_classes.tsv'))}, "
                 f"{c_string(quoted(sound, 'projectile_classes.tsv'))}, {c_float(number(turn))}, {int(number(filt))}, "
                 f"{', '.join(c_float(v) for v in body)}, {c_float(number(lead))}, {c_float(number(spread))}, "
                 f"{bits}u}},")
    c.append('    {0, 0, 0, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, "", "", 0.0f, 0, 0.0f, 0.0f, 0.0f, 0.0f, '
             '0.0f, 0u},')
    c.append("};")

    _, fields = rows(tabledir, "projectile_data_fields.tsv")
    h.append("struct KLGOBSOUND;")
    h.append("// A projectile's class data.")
    h.append("struct drelBulletData {")
    for index, name, meaning in fields:
        ctype = by_start(BULLET_DATA_TYPES, meaning, "projectile_data_fields.tsv")
        h.append(f"  {ctype} {ident(name)};  // {index}: {meaning}")
    h.append("};")


# Kurt's guns and usable items: the cells' words, as the tables write them.
COUNT_WORDS = {"two": 2, "three": 3}
KURT_GUN_COLUMNS = ["gun", "object model", "sound", "rounds given", "damage per hit", "shot interval"]
KURT_USE_NAMES = ["NOTHING", "HEAL", "HOLD", "CLOAK", "GUN"]


def kurt_use(effect, objs):
    """The action of a usable item's effect cell and its value and limit."""
    m = re.fullmatch(r"hitpoints \+ (\d+), at most (\d+)", effect)
    if m:
        return "HEAL", int(m.group(1)), int(m.group(2))
    m = re.fullmatch(r"holds a projectile of kind (?:(OBJ_\w+) )?\(?(\d+)\)?(?: \(.*\))?", effect)
    if m:
        if m.group(1) and objs.get(m.group(1)) != int(m.group(2)):
            fail(f"kurt_usable_items.tsv: {effect} does not match the script constant")
        return "HOLD", int(m.group(2)), 0
    if effect.endswith("starts the cloak"):
        return "CLOAK", 0, 0
    m = re.fullmatch(r"drelKurtSetGun (\d)", effect)
    if m:
        return "GUN", int(m.group(1)), 0
    if effect == "nothing":
        return "NOTHING", 0, 0
    fail(f"kurt_usable_items.tsv: nothing known for {effect}")


def kurt_gear(tabledir, h, c, objs):
    _, guns = rows(tabledir, "kurt_guns.tsv", KURT_GUN_COLUMNS)
    h.append("// Kurt's guns, by the gun field's value. rounds: what a pick-up gives, -1 unlimited;")
    h.append("// damage: of a hit, 0 when the projectile's kind deals it.")
    h.append("struct drelKurtGun {")
    h.append("  const char* model;")
    h.append("  const char* sound;")
    h.append("  int32_t rounds, damage, projectile;")
    h.append("  float interval;")
    h.append("  int32_t roundsPerInterval;")
    h.append("};")
    h.append(f"enum {{ DREL_KURT_GUN_ROWS = {len(guns)} }};")
    h.append("extern const drelKurtGun drelKurtGunTable[DREL_KURT_GUN_ROWS];")
    c.append("const drelKurtGun drelKurtGunTable[DREL_KURT_GUN_ROWS] = {")
    for i, (gun, model, sound, given, damage, interval) in enumerate(guns):
        if int(gun.split()[0]) != i:
            fail("kurt_guns.tsv: guns out of order")
        rounds = -1 if given == "unlimited" else int(given.split()[0])
        m = re.fullmatch(r"by the projectile \(kind (\d+)\)", damage)
        hit, projectile = (0, int(m.group(1))) if m else (int(damage), 0)
        m = re.fullmatch(r"([\d.]+) s(?:, (\w+) rounds per interval)?", interval)
        if not m:
            fail(f"kurt_guns.tsv: {interval} is no shot interval")
        per = COUNT_WORDS[m.group(2)] if m.group(2) else 1
        c.append(f"    {{{c_string(quoted(model, 'kurt_guns.tsv'))}, {c_string(quoted(sound, 'kurt_guns.tsv'))}, "
                 f"{rounds}, {hit}, {projectile}, {c_float(m.group(1))}, {per}}},  // {gun}")
    c.append("};")

    _, table = rows(tabledir, "kurt_usable_items.tsv", ["item", "effect", "result"])
    h.append("// What Kurt's use of an item does: value is the hitpoints added (limit: at most), the")
    h.append("// projectile kind held, or the gun; result 1: the item is used up.")
    h.append("enum drelKurtUseKind {")
    h.extend(f"  DREL_KURTUSE_{name} = {i}," for i, name in enumerate(KURT_USE_NAMES))
    h.append("};")
    h.append("struct drelKurtUsable { int32_t type, use, value, limit, result; };")
    h.append("// Ends with the row of type 0: any other type.")
    h.append(f"enum {{ DREL_KURT_USABLES = {len(table) - 1} }};")
    h.append("extern const drelKurtUsable drelKurtUsableTable[DREL_KURT_USABLES + 1];")
    c.append("const drelKurtUsable drelKurtUsableTable[DREL_KURT_USABLES + 1] = {")
    if table[-1][0] != "any other type":
        fail("kurt_usable_items.tsv: the last row is not the one for any other type")
    for item, effect, result in table:
        m = re.fullmatch(r"(OBJ_\w+) \((\d+)\)", item)
        type_ = 0 if item == "any other type" else type_cell(f"{m.group(2)} {m.group(1)}", objs, "kurt_usable_items.tsv")
        use, value, limit = kurt_use(effect, objs)
        if result not in ("0", "1"):
            fail(f"kurt_usable_items.tsv: {item} has the result {result}")
        c.append(f"    {{{type_}, DREL_KURTUSE_{use}, {value}, {limit}, {result}}},  // {item}")
    c.append("};")


def item_string(cell, most, table):
    text = quoted(cell, table)
    if not text or len(text) > most:
        fail(f"{table}: {cell!r} is no name of 1 to {most} characters")
    return text


def type_cell(cell, objs, table):
    """An item cell: "N OBJ_X", "OBJ_X" or a bare number; the constant must agree."""
    number, _, name = cell.partition(" ") if cell[:1].isdigit() else ("", "", cell)
    if name and name not in objs:
        fail(f"{table}: unknown constant {name}")
    if number and name and int(number) != objs[name]:
        fail(f"{table}: {cell} does not match the script constant")
    return int(number) if number else objs[name]


ITEM_COLUMNS = ["type", "model", "message", "at once", "picker", "sign", "inventory", "gun value", "time value",
                "count"]
COMBINATION_COLUMNS = ["first", "second", "required", "result", "kind", "animation", "second animation", "message",
                       "missing message", "flags"]


def items(tabledir, h, c, objs):
    """The item classes, their sign models, the Doctor's combinations and the inventories' shapes."""
    _, table = rows(tabledir, "item_classes.tsv", ITEM_COLUMNS)
    _, signs = rows(tabledir, "item_sign_models.tsv")
    if [int(n) for n, _ in signs] != list(range(len(signs))):
        fail("item_sign_models.tsv: signs out of order")
    h.append("// A row of the item class table; the table ends with a row of type 0.")
    h.append("struct drelItemClass {")
    h.append("  int32_t type;")
    h.append("  char model[16];    // also the model of its inventory icon")
    h.append("  int32_t message;   // string-table id shown on pick-up, -1 none")
    h.append("  int32_t atOnce;    // 1: the picker uses it at once instead of keeping it")
    h.append("  int32_t picker;    // the drelGobClassId of the character that takes it")
    h.append("  int32_t sign;      // index into drelItemSignModels")
    h.append("  int32_t inventory;  // which of the Doctor's two inventories holds it")
    h.append("  float gunValue, timeValue;")
    h.append("  int32_t count;     // given on pick-up, -1 unlimited")
    h.append("};")
    h.append(f"enum {{ DREL_ITEM_CLASSES = {len(table)}, DREL_ITEM_SIGNS = {len(signs)} }};")
    h.append("extern const drelItemClass drelItemClassTable[DREL_ITEM_CLASSES + 1];")
    h.append("extern const char drelItemSignModels[DREL_ITEM_SIGNS][16];")
    c.append("const drelItemClass drelItemClassTable[DREL_ITEM_CLASSES + 1] = {")
    for type_, model, message, once, picker, sign, inv, gun, time, count in table:
        if not 0 <= int(sign) < len(signs):
            fail(f"item_classes.tsv: {type_} has no sign {sign}")
        name = item_string(model, 15, "item_classes.tsv")
        ints = ", ".join(str(int(x)) for x in (message, once, picker, sign, inv))
        c.append(f"    {{{type_cell(type_, objs, 'item_classes.tsv')}, {c_string(name)}, {ints}, {c_float(gun)}, "
                 f"{c_float(time)}, {int(count)}}},")
    c.append('    {0, "", 0, 0, 0, 0, 0, 0.0f, 0.0f, 0},')
    c.append("};")
    c.append("const char drelItemSignModels[DREL_ITEM_SIGNS][16] = {")
    c.extend(f"    {c_string(item_string(model, 15, 'item_sign_models.tsv'))}," for _, model in signs)
    c.append("};")

    _, table = rows(tabledir, "doc_combinations.tsv", COMBINATION_COLUMNS)
    h.append("// A combination of the Doctor's two hands; the table ends with a row whose pair is 0, 0.")
    h.append("struct drelDocCombination {")
    h.append("  int32_t first, second;   // 0: an empty hand")
    h.append("  int32_t required;        // also needed in the inventories, 0 none")
    h.append("  int32_t result;          // an item, a projectile or an effect; 0 none")
    h.append("  int32_t kind, animation, secondAnimation, message, missingMessage;   // -1: none")
    h.append("  int32_t flags;           // bit 0, 1: first, second used up; bits 2, 3: their held objects put away")
    h.append("};")
    h.append(f"enum {{ DREL_DOC_COMBINATIONS = {len(table)} }};")
    h.append("extern const drelDocCombination drelDocCombinationTable[DREL_DOC_COMBINATIONS + 1];")
    c.append("const drelDocCombination drelDocCombinationTable[DREL_DOC_COMBINATIONS + 1] = {")
    for row in table:
        items_ = [type_cell(x, objs, "doc_combinations.tsv") for x in row[:4]]
        if items_[0] == 0 and items_[1] == 0:
            fail("doc_combinations.tsv: a row of two empty hands would end the table")
        c.append("    {" + ", ".join(str(v) for v in items_ + [int(x) for x in row[4:]]) + "},")
    c.append("    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},")
    c.append("};")

    _, table = rows(tabledir, "inventories.tsv", ["character", "inventory", "slots", "compact", "stacking"])
    h.append("// The characters' inventories: slot count, compact, stacking.")
    h.append("struct drelInventoryShape { int32_t slots, compact, stacking; };")
    h.append("enum drelInventoryKind {")
    h.extend(f"  DREL_INVENTORY_{re.sub(r'[^A-Z]+', '_', (who + ' ' + what).upper())} = {i},"
             for i, (who, what, *_rest) in enumerate(table))
    h.append(f"  DREL_INVENTORY_KINDS = {len(table)}")
    h.append("};")
    h.append("extern const drelInventoryShape drelInventoryShapes[DREL_INVENTORY_KINDS];")
    c.append("const drelInventoryShape drelInventoryShapes[DREL_INVENTORY_KINDS] = {")
    c.extend(f"    {{{int(n)}, {int(compact)}, {int(stack)}}},  // {who}, {what}" for who, what, n, compact, stack in table)
    c.append("};")


def pointer_pictures(tabledir, h, c):
    """The pointer picture's cell of each play mode, free and with the slide held."""
    _, table = rows(tabledir, "pointer_pictures.tsv", ["play mode", "picture (column, row)", "held"])
    _, constants = rows(tabledir, "script_constants.tsv")
    objs = {name: int(value) for family, name, value in constants if family == "PLAYMODE_"}
    modes = {value: name for name, value in objs.items()}
    cells = {}

    def cell(text):
        m = re.fullmatch(r"\((\d), (\d)\)", text)
        if not m or int(m.group(1)) > 2 or int(m.group(2)) > 2:
            fail(f"pointer_pictures.tsv: {text} is no cell of a 3 x 3 grid")
        return int(m.group(1)), int(m.group(2))

    for names, free, held in table:
        for name in names.split(", "):
            if name not in objs:
                fail(f"pointer_pictures.tsv: unknown play mode {name}")
            if objs[name] in cells:
                fail(f"pointer_pictures.tsv: {name} is given twice")
            cells[objs[name]] = cell(free) + cell(held)
    if sorted(cells) != sorted(modes):
        fail("pointer_pictures.tsv: not every play mode has a picture")
    h.append("// The pointer's cell (column, row) in its 3 x 3 picture per play mode, and with the slide held.")
    h.append("struct drelPointerPicture { int32_t column, row, heldColumn, heldRow; };")
    h.append("extern const drelPointerPicture drelPointerPictures[DREL_PLAYMODE_COUNT];")
    c.append("const drelPointerPicture drelPointerPictures[DREL_PLAYMODE_COUNT] = {")
    c.extend(f"    {{{a}, {b}, {d}, {e}}},  // {modes[m]}" for m, (a, b, d, e) in sorted(cells.items()))
    c.append("};")


# What a lava kind does to a character, read from the words of its cell.
LAVA_TIMED = "when more than interval seconds of global time have passed since the last damage"
LAVA_PUSH = "the contact normal becomes the push of the lava-float death"


def lava(tabledir, h, c, objs):
    """The lava kinds: damage type, amount (-1: the lava's own), once per interval, push."""
    _, table = rows(tabledir, "lava_kinds.tsv", ["kind", "effect on the character"])
    _, constants = rows(tabledir, "script_constants.tsv")
    damage = {name for family, name, _ in constants if family == "DAMAGE_"}
    kinds = {}
    for kind, effect in table:
        type_ = type_cell(kind, objs, "lava_kinds.tsv")
        m = re.fullmatch(r"as (\d+) with (DAMAGE_\w+)", effect)
        if m:
            if int(m.group(1)) not in kinds:
                fail(f"lava_kinds.tsv: {kind} is as {m.group(1)}, which comes later or not at all")
            row = dict(kinds[int(m.group(1))], type=m.group(2))
        else:
            own = re.search(r"damage of (DAMAGE_\w+) of the lava's damage amount", effect)
            fixed = re.search(r"(\d+) damage of (DAMAGE_\w+)", effect)
            if bool(own) == bool(fixed):
                fail(f"lava_kinds.tsv: {kind}: no single damage in {effect!r}")
            row = {"type": own.group(1) if own else fixed.group(2), "amount": -1 if own else int(fixed.group(1)),
                   "timed": int(effect.startswith(LAVA_TIMED)), "push": int(effect.startswith(LAVA_PUSH))}
            if own and not row["timed"]:
                fail(f"lava_kinds.tsv: {kind}: the lava's own amount comes once per interval")
        if row["type"] not in damage:
            fail(f"lava_kinds.tsv: {kind}: unknown damage type {row['type']}")
        kinds[type_] = row
    h.append("// A lava kind: the damage it deals a character who touches it; amount -1 is the")
    h.append("// lava's own, timed 1 deals it at most once per the lava's interval, push 1 makes")
    h.append("// the contact normal the push of the lava-float death first.")
    h.append("struct drelLavaKind { int32_t kind, damageType, amount, timed, push; };")
    h.append(f"enum {{ DREL_LAVA_KINDS = {len(kinds)} }};")
    h.append("extern const drelLavaKind drelLavaKindTable[DREL_LAVA_KINDS];")
    c.append("const drelLavaKind drelLavaKindTable[DREL_LAVA_KINDS] = {")
    c.extend(f"    {{{k}, {r['type']}, {r['amount']}, {r['timed']}, {r['push']}}}," for k, r in kinds.items())
    c.append("};")


def move_speeds(tabledir, h, c, name, array, who):
    """A character's forward and strafe speeds by move intent x 3 + strafe intent; his animations are Kurt's."""
    header, table = rows(tabledir, name)
    if header != ["index"] + [str(i) for i in range(9)] or [r[0] for r in table] != ["forward speed", "strafe speed"]:
        fail(f"{name}: unexpected layout")
    h.append(f"// {who} speeds by move intent x 3 + strafe intent; his animations are Kurt's.")
    h.append(f"extern const float {array}[2][9];   // forward, strafe")
    c.append(f"const float {array}[2][9] = {{")
    c.extend("    {" + ", ".join(c_float(number(x)) for x in row[1:]) + "},  // " + row[0] for row in table)
    c.append("};")


def anim_row(cells, anims, table):
    for cell in cells:
        if cell not in anims:
            fail(f"{table}: unknown animation {cell}")
    return ", ".join(cells)


def kurt_moves(tabledir, h, c, consts):
    """Kurt's speeds and animations by move intent x 3 + strafe intent."""
    header, table = rows(tabledir, "kurt_move_table.tsv")
    names = ["forward speed", "strafe speed", "on the ground", "rising", "falling", "chute open"]
    if header != ["index"] + [str(i) for i in range(9)] or [r[0] for r in table] != names:
        fail("kurt_move_table.tsv: unexpected layout")
    h.append("// Kurt's moves by move intent x 3 + strafe intent, from kurt_move_table.tsv.")
    h.append("extern const float drelKurtMoveSpeeds[2][9];   // forward, strafe")
    h.append("enum { DREL_KURT_ANIMS_GROUND, DREL_KURT_ANIMS_RISING, DREL_KURT_ANIMS_FALLING, DREL_KURT_ANIMS_CHUTE };")
    h.append("extern const int32_t drelKurtMoveAnims[4][9];")
    c.append("const float drelKurtMoveSpeeds[2][9] = {")
    c.extend("    {" + ", ".join(c_float(number(x)) for x in row[1:]) + "}," for row in table[:2])
    c.append("};")
    c.append("const int32_t drelKurtMoveAnims[4][9] = {")
    c.extend("    {" + anim_row(row[1:], consts["ANIM_"], "kurt_move_table.tsv") + "}," for row in table[2:])
    c.append("};")


# The characters of death_animations.tsv as their handler classes.
DEATH_CHARACTERS = {"Kurt": "GOBCLASS_KURT", "Max": "GOBCLASS_MAX", "Doctor": "GOBCLASS_DOC", "Hyde": "GOBCLASS_HYDE"}


def death_anims(tabledir, h, c, consts):
    _, table = rows(tabledir, "death_animations.tsv",
                    ["character", "damage type", "death kind", "animation", "overlay animation"])
    h.append("// The death by the fatal hit's damage type, tested in row order; type 0 matches any.")
    h.append("struct drelDeathAnim { int32_t classId, damageType, kind, animation, overlay; };   // overlay -1 none")
    h.append(f"enum {{ DREL_DEATH_ANIMS = {len(table)} }};")
    h.append("extern const drelDeathAnim drelDeathAnimTable[DREL_DEATH_ANIMS];")
    c.append("const drelDeathAnim drelDeathAnimTable[DREL_DEATH_ANIMS] = {")
    for who, dtype, kind, anim, overlay in table:
        if who not in DEATH_CHARACTERS:
            fail(f"death_animations.tsv: unknown character {who}")
        if dtype != "otherwise" and dtype not in consts["DAMAGE_"]:
            fail(f"death_animations.tsv: unknown damage type {dtype}")
        cells = [anim] + ([overlay] if overlay else [])
        anim_row(cells, consts["ANIM_"], "death_animations.tsv")
        c.append(f"    {{{DEATH_CHARACTERS[who]}, {0 if dtype == 'otherwise' else dtype}, {int(kind)}, {anim}, "
                 f"{overlay or -1}}},")
    c.append("};")


MAX_SHOTS = [("hit-scan with knockdown", "DREL_MAXSHOT_HITSCAN, 1"), ("hit-scan", "DREL_MAXSHOT_HITSCAN, 0"),
             ("projectile", "DREL_MAXSHOT_PROJECTILE, 0")]


def max_tables(tabledir, h, c, objs):
    """Max's movement speeds and his guns; rate, interval, count and model must agree with the item classes."""
    move_speeds(tabledir, h, c, "max_move_table.tsv", "drelMaxMoveSpeeds", "Max's")

    _, table = rows(tabledir, "max_guns.tsv", ["item", "model", "rate", "interval", "count", "shot", "damage"])
    _, classes_ = rows(tabledir, "item_classes.tsv", ITEM_COLUMNS)
    by_type = {type_cell(r[0], objs, "item_classes.tsv"): r for r in classes_}
    h.append("enum { DREL_MAXSHOT_HITSCAN = 0, DREL_MAXSHOT_PROJECTILE = 1 };")
    h.append("// A gun Max holds: its item type, how it shoots, and the hit-scan damage (0 for a projectile).")
    h.append("struct drelMaxGun { int32_t type, shot, knockdown, projectile, atTarget, damage; };")
    h.append(f"enum {{ DREL_MAX_GUNS = {len(table)} }};")
    h.append("extern const drelMaxGun drelMaxGunTable[DREL_MAX_GUNS];")
    c.append("const drelMaxGun drelMaxGunTable[DREL_MAX_GUNS] = {")
    for item, model, rate, interval, count, shot, damage in table:
        m = re.fullmatch(r"(OBJ_\w+) \((\d+)\)", item)
        if not m:
            fail(f"max_guns.tsv: {item!r} is no item")
        type_ = type_cell(f"{m.group(2)} {m.group(1)}", objs, "max_guns.tsv")
        row = by_type.get(type_)
        if row is None:
            fail(f"max_guns.tsv: {item} is no item class")
        want_count = [0, -1] if count == "unlimited" else [int(count)]
        if (model != row[1] or float(rate) != float(row[7]) or float(interval) != float(row[8])
                or int(row[9]) not in want_count):
            fail(f"max_guns.tsv: {item} differs from item_classes.tsv")
        kind = by_start(MAX_SHOTS, shot, "max_guns.tsv")
        projectile, at_target = 0, 0
        if kind.startswith("DREL_MAXSHOT_PROJECTILE"):
            p = re.search(r"(?:kind (\d+))|(?:(OBJ_\w+) \((\d+)\))", shot)
            if not p:
                fail(f"max_guns.tsv: {shot!r} names no projectile")
            projectile = int(p.group(1)) if p.group(1) else type_cell(f"{p.group(3)} {p.group(2)}", objs, "max_guns.tsv")
            at_target = 1 if shot.endswith("at the target") else 0
        hits = 0 if damage == "by the projectile" else int(damage)
        c.append(f"    {{{type_}, {kind}, {projectile}, {at_target}, {hits}}},  // {item}")
    c.append("};")


WALKER_COLUMNS = ["type", "constant", "model", "flags", "stop", "walk", "run", "back", "turn", "strafe", "vertical",
                  "gravity", "slide threshold", "hp", "limp", "idles", "eye", "flinch", "attack", "range", "weak spot",
                  "hand slot", "cylinder", "probe", "profile"]
# The class data's fields by how their meaning starts; the rest are floats.
WALKER_DATA_TYPES = [("pointer to the walker's drelWalkerType row", "const drelWalkerType*"),
                     ("signed 32-bit", "int32_t"), ("object handle", "klGobHandle"),
                     ("the object sound", "KLGOBSOUND*"), ("fvector", "fvector"), ("", "float")]


def walkers(tabledir, h, c, objs, anims):
    """The walker type table, the move animations and the walkers' class data."""
    _, table = rows(tabledir, "walker_types.tsv", WALKER_COLUMNS)
    h.append("// A row of the walker type table; the table ends with a row of type 0.")
    h.append("struct drelWalkerType {")
    h.append("  uint32_t type;")
    h.append("  char model[16];")
    h.append("  uint32_t flags;   // DREL_WALKERF_")
    h.append("  float speeds[4];  // by move mode: stop, walk, run, back")
    h.append("  float turnRate, strafeSpeed, verticalSpeed, slopeGravity, slideThreshold;")
    h.append("  int32_t hitpoints, limpThreshold, idleVariants;")
    h.append("  float eyeHeight;")
    h.append("  int32_t flinch, attackDamage;")
    h.append("  float attackRange;")
    h.append("  char weakSpot[16];   // \"\" none")
    h.append("  char handSlot[16];")
    h.append("  float cylinderHeight, cylinderWidth;   // -1 none")
    h.append("  float probeDistance;")
    h.append("  int32_t attackProfile;   // -1 none")
    h.append("};")
    h.append("enum : uint32_t {")
    h.append("  DREL_WALKERF_JUMPER = 2u, DREL_WALKERF_FLYER = 4u, DREL_WALKERF_FADES = 8u,")
    h.append("  DREL_WALKERF_PROBEGROUND = 16u, DREL_WALKERF_DELETE = 32u,")
    h.append("};")
    h.append(f"enum {{ DREL_WALKER_TYPES = {len(table)} }};")
    h.append("extern const drelWalkerType drelWalkerTypeTable[DREL_WALKER_TYPES + 1];")
    c.append("const drelWalkerType drelWalkerTypeTable[DREL_WALKER_TYPES + 1] = {")
    for row in table:
        (type_, const, model, flags, stop, walk, run, back, turn, strafe, vert, grav, slide, hp, limp, idles, eye,
         flinch, attack, reach, weak, hand, cyl, probe, profile) = row
        t = type_cell(f"{type_} {const}", objs, "walker_types.tsv")
        if cyl == "none":
            height, width = -1, -1
        else:
            m = re.fullmatch(r"(\S+) x (\S+)", cyl)
            if not m:
                fail(f"walker_types.tsv: {type_}: bad cylinder {cyl!r}")
            height, width = number(m.group(1)), number(m.group(2))
        names = [quoted(x, "walker_types.tsv") for x in (model, weak, hand)]
        if any(len(n) > 15 for n in names):
            fail(f"walker_types.tsv: {type_}: a name longer than 15 characters")
        speeds = ", ".join(c_float(number(x)) for x in (stop, walk, run, back))
        moves = ", ".join(c_float(number(x)) for x in (turn, strafe, vert, grav, slide))
        c.append(f"    {{{t}, {c_string(names[0])}, {int(number(flags))}u, {{{speeds}}}, {moves}, "
                 f"{int(number(hp))}, {int(number(limp))}, {int(number(idles))}, {c_float(number(eye))}, "
                 f"{int(number(flinch))}, {int(number(attack))}, {c_float(number(reach))}, {c_string(names[1])}, "
                 f"{c_string(names[2])}, {c_float(height)}, {c_float(width)}, {c_float(number(probe))}, "
                 f"{int(number(profile))}}},  // {const}")
    c.append('    {0, "", 0u, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0.0f, 0, 0, 0.0f, "", "", '
             '0.0f, 0.0f, 0.0f, 0},')
    c.append("};")

    _, moves = rows(tabledir, "walker_move_animations.tsv", ["move mode", "animation", "while limping"])
    if [r[0] for r in moves] != ["walk", "run", "back"]:
        fail("walker_move_animations.tsv: unexpected rows")
    plain = {r[0]: r[1] for r in moves}
    h.append("// The animation of each move mode (stop none), plain and while limping.")
    h.append("extern const int32_t drelWalkerMoveAnims[4][2];")
    c.append("const int32_t drelWalkerMoveAnims[4][2] = {")
    c.append("    {-1, -1},")
    for mode, anim, limping in moves:
        if limping.startswith("shown as "):
            limping = next(r[2] for r in moves if r[0] == limping[len("shown as "):])
        for a in (anim, limping):
            if a not in anims:
                fail(f"walker_move_animations.tsv: unknown animation {a}")
        c.append(f"    {{{anim}, {limping}}},  // {mode}")
    c.append("};")

    _, fields = rows(tabledir, "walker_data_fields.tsv")
    h.append("struct KLGOBSOUND;")
    h.append("// A walker's class data.")
    h.append("struct drelWalkerData {")
    expect = 0
    for index, name, meaning in fields:
        m = re.fullmatch(r"(\d+)(?:(?:-|, )(\d+))?", index)
        if not m or int(m.group(1)) != expect:
            fail(f"walker_data_fields.tsv: field {index} out of order")
        last = int(m.group(2) or m.group(1))
        ctype = by_start(WALKER_DATA_TYPES, meaning, "walker_data_fields.tsv")
        words = last - int(m.group(1)) + 1
        count = ""
        if ctype == "fvector":
            if words != 3:
                fail(f"walker_data_fields.tsv: field {index} is no vector")
        elif words > 1:
            count = f"[{words}]"
        h.append(f"  {ctype} {ident(name)}{count};  // {index}: {meaning[:90]}")
        expect = last + 1
    h.append("};")
    h.append(f"enum {{ DREL_WALKER_DATA_WORDS = {expect} }};")


GENERATOR_EXTRA = re.compile(r"(?:offset \(([-\d., ]+)\) when it has a model; )?"
                             r"bullseye height ([\d.]+) and reach ([\d.]+) in every case")


def spawner_tables(tabledir, h, c, objs):
    """The two generators' presets and the two area-damage emitter kinds."""
    _, table = rows(tabledir, "generators.tsv", ["generator", "spawned type", "delay", "hitpoints", "extra"])
    h.append("// A generator: a spawner preset to make one type. offset: added to each spawned")
    h.append("// object's position when the generator has a model; bullseye and reach in every case.")
    h.append("struct drelGeneratorKind { int32_t type, spawnedType; float delay; int32_t hitpoints;")
    h.append("                           float offset[3]; float bullseye, reach; };")
    h.append(f"enum {{ DREL_GENERATOR_KINDS = {len(table)} }};")
    h.append("extern const drelGeneratorKind drelGeneratorKindTable[DREL_GENERATOR_KINDS];")
    c.append("const drelGeneratorKind drelGeneratorKindTable[DREL_GENERATOR_KINDS] = {")
    for generator, spawned, delay, hitpoints, extra in table:
        offset, bullseye, reach = [0.0, 0.0, 0.0], 0.0, 0.0
        if extra != "none":
            m = GENERATOR_EXTRA.fullmatch(extra)
            if not m:
                fail(f"generators.tsv: {generator}: nothing known for {extra!r}")
            if m.group(1):
                offset = [number(x) for x in m.group(1).split(", ")]
                if len(offset) != 3:
                    fail(f"generators.tsv: {generator}: the offset needs three values")
            bullseye, reach = number(m.group(2)), number(m.group(3))
        c.append(f"    {{{type_cell(generator, objs, 'generators.tsv')}, {type_cell(spawned, objs, 'generators.tsv')}, "
                 f"{c_float(number(delay))}, {int(number(hitpoints))}, {{{', '.join(c_float(v) for v in offset)}}}, "
                 f"{c_float(bullseye)}, {c_float(reach)}}},")
    c.append("};")

    _, table = rows(tabledir, "area_damage_emitters.tsv",
                    ["type", "lifetime", "damage", "interval", "radius", "damage type"])
    h.append("// An area-damage emitter kind: it lives lifetime seconds and every interval of global")
    h.append("// time hurts what is within radius, maximum at its centre to minimum at the edge.")
    h.append("struct drelAreaDamageKind { int32_t type; float lifetime; int32_t minimum, maximum;")
    h.append("                            float interval, radius; int32_t damageType; };")
    h.append(f"enum {{ DREL_AREADAMAGE_KINDS = {len(table)} }};")
    h.append("extern const drelAreaDamageKind drelAreaDamageKindTable[DREL_AREADAMAGE_KINDS];")
    c.append("const drelAreaDamageKind drelAreaDamageKindTable[DREL_AREADAMAGE_KINDS] = {")
    for type_, life, damage, interval, radius, dtype in table:
        m = re.fullmatch(r"(\d+) to (\d+)", damage)
        d = re.fullmatch(r"(\d+)(?: \((DAMAGE_\w+)\))?", dtype)
        if not m or not d:
            fail(f"area_damage_emitters.tsv: {type_}: no damage range or type")
        c.append(f"    {{{int(type_)}, {c_float(number(life))}, {int(m.group(1))}, {int(m.group(2))}, "
                 f"{c_float(number(interval))}, {c_float(number(radius))}, {int(d.group(1))}}},")
    c.append("};")


def glove_prizes(tabledir, h, c, objs):
    """The boxing glove's prize by play mode, first or later, and a draw below each bound in turn."""
    _, table = rows(tabledir, "boxing_glove_prize_thresholds.tsv", ["situation", "step", "bound", "prize", "note"])
    h.append("// A step of the glove's prize choice: in Max's play mode or another, for the first prize")
    h.append("// or a later one, a draw below bound (always: the last step) gives prize (0 none).")
    h.append("struct drelGlovePrize { int32_t maxMode, first; float bound; int32_t always, prize; };")
    h.append(f"enum {{ DREL_GLOVE_PRIZES = {len(table)} }};")
    h.append("extern const drelGlovePrize drelGlovePrizeTable[DREL_GLOVE_PRIZES];")
    c.append("const drelGlovePrize drelGlovePrizeTable[DREL_GLOVE_PRIZES] = {")
    steps, last = {}, {}
    for situation, step, bound, prize, _note in table:
        m = re.fullmatch(r"(PLAYMODE_MAX|other play modes), (first prize|random)", situation)
        if not m:
            fail(f"boxing_glove_prize_thresholds.tsv: unknown situation {situation}")
        key = (m.group(1) == "PLAYMODE_MAX", m.group(2) == "first prize")
        steps[key] = steps.get(key, 0) + 1
        if int(step) != steps[key]:
            fail(f"boxing_glove_prize_thresholds.tsv: {situation}: steps out of order")
        always = bound == "else"
        last[key] = bound
        if not always and not re.fullmatch(r"< [\d.]+", bound):
            fail(f"boxing_glove_prize_thresholds.tsv: {bound!r} is no bound")
        value = 0 if prize == "none" else type_cell(prize, objs, "boxing_glove_prize_thresholds.tsv")
        c.append(f"    {{{int(key[0])}, {int(key[1])}, {c_float(0 if always else number(bound[2:]))}, {int(always)}, "
                 f"{value}}},  // {situation} {step}")
    c.append("};")
    if len(steps) != 4 or any(b != "else" for b in last.values()):
        fail("boxing_glove_prize_thresholds.tsv: every situation needs its steps, ending in else")


def sniper_tables(tabledir, h, c, objs, consts):
    """Kurt's sniper ammunition (its interval checked against the item class) and his side steps."""
    _, table = rows(tabledir, "sniper_ammunition.tsv", ["item", "projectile kind", "object name", "interval"])
    _, classes_ = rows(tabledir, "item_classes.tsv", ITEM_COLUMNS)
    by_type = {type_cell(r[0], objs, "item_classes.tsv"): r for r in classes_}
    h.append("// What a sniper shot of an item fires; projectile 0: none (the shield), interval in seconds.")
    h.append("struct drelSniperAmmo { int32_t item, projectile; const char* name; float interval; };")
    h.append(f"enum {{ DREL_SNIPER_AMMO = {len(table)} }};")
    h.append("extern const drelSniperAmmo drelSniperAmmoTable[DREL_SNIPER_AMMO];")
    c.append("const drelSniperAmmo drelSniperAmmoTable[DREL_SNIPER_AMMO] = {")
    kind = r"(OBJ_\w+) \((\d+)\)"
    for item, projectile, name, interval in table:
        m = re.fullmatch(kind, item)
        if not m:
            fail(f"sniper_ammunition.tsv: {item!r} is no item")
        type_ = type_cell(f"{m.group(2)} {m.group(1)}", objs, "sniper_ammunition.tsv")
        m = re.fullmatch(kind, projectile)
        shot = type_cell(f"{m.group(2)} {m.group(1)}", objs, "sniper_ammunition.tsv") if m else 0
        if not m and not projectile.startswith("none"):
            fail(f"sniper_ammunition.tsv: {projectile!r} is no projectile")
        m = re.fullmatch(r"([\d.]+) s", interval)
        row = by_type.get(type_)
        if not m or row is None or float(m.group(1)) != float(row[8]):
            fail(f"sniper_ammunition.tsv: {item} differs from item_classes.tsv")
        label = quoted(name, "sniper_ammunition.tsv")
        c.append(f"    {{{type_}, {shot}, {c_string(label) if label else 'nullptr'}, {c_float(m.group(1))}}},  // {item}")
    c.append("};")

    header, table = rows(tabledir, "kurt_sniper_sidestep.tsv")
    if header != ["strafe intent", "0", "1", "2"] or [r[0] for r in table] != ["speed", "animation"]:
        fail("kurt_sniper_sidestep.tsv: unexpected layout")
    h.append("// Kurt's side steps in sniper mode by strafe intent (0 left, 1 none, 2 right).")
    h.append("extern const float drelKurtSniperStepSpeeds[3];")
    h.append("extern const int32_t drelKurtSniperStepAnims[3];")
    c.append("const float drelKurtSniperStepSpeeds[3] = {" + ", ".join(c_float(number(x)) for x in table[0][1:]) + "};")
    c.append("const int32_t drelKurtSniperStepAnims[3] = {" +
             anim_row(table[1][1:], consts["ANIM_"], "kurt_sniper_sidestep.tsv") + "};")

    move_speeds(tabledir, h, c, "hyde_move_table.tsv", "drelHydeMoveSpeeds", "Hyde's")


# -- the walkers' attack profiles ----------------------------------------------------

def attack_profiles(tabledir, h, c):
    """The attack profile table: a profile a column, a field a row."""
    header, table = rows(tabledir, "attack_profiles.tsv")
    if header[:2] != ["#", "column"] or not header[2:]:
        fail("attack_profiles.tsv: unexpected columns")
    profiles = header[2:]
    fields = []
    for i, row in enumerate(table):
        if len(row) != len(header) or row[0] != str(i + 1):
            fail(f"attack_profiles.tsv: row {i + 1} out of order or short")
        name, _, kind = row[1].partition(" (")
        ctype = "int32_t" if kind.startswith("signed 32-bit") else "float"
        fields.append((ident(name), ctype, row[1], row[2:]))
    h.append("// A walker's attack profile, chosen by its type row's profile column.")
    h.append("struct drelAttackProfile {")
    for field, ctype, text, _ in fields:
        h.append(f"  {ctype} {field};  // {text}")
    h.append("};")
    h.append(f"enum {{ DREL_ATTACK_PROFILES = {len(profiles)} }};")
    h.append("extern const drelAttackProfile drelAttackProfiles[DREL_ATTACK_PROFILES];")
    c.append("const drelAttackProfile drelAttackProfiles[DREL_ATTACK_PROFILES] = {")
    for column, profile in enumerate(profiles):
        cells = []
        for _, ctype, text, values in fields:
            value = number(values[column])
            if ctype == "int32_t":
                if value != int(value):
                    fail(f"attack_profiles.tsv: {text}: {values[column]} is no integer")
                cells.append(str(int(value)))
            else:
                cells.append(c_float(value))
        c.append(f"    {{{', '.join(cells)}}},  // {profile}")
    c.append("};")


def main():
    tabledir, outdir = sys.argv[1], sys.argv[2]
    h = ["// Written by drel/gamegen.py from drel/tables: do not edit.", "#pragma once", "#include <cstdint>", "",
         '#include "kelm/klcoll.h"', '#include "kelm/klgob.h"',
         '#include "kelm/klsave.h"', ""]
    c = ["// Written by drel/gamegen.py from drel/tables: do not edit.", '#include "drel/drelgametab.h"', ""]
    record(tabledir, h, c)
    classes(tabledir, h, c)
    events(tabledir, h, c)
    objs = objtypes(tabledir, h)
    presets(tabledir, h, c)
    factory(tabledir, h, c, objs)
    projectiles(tabledir, h, c, objs)
    kurt_gear(tabledir, h, c, objs)
    death_fades(tabledir, h, c)
    room(tabledir, h)
    byte_layout(tabledir, "saved_point_bytes.tsv", "DREL_SP", ["LEVEL", "CHECKPOINT", "HASSTATE", "STATE"], h)
    byte_layout(tabledir, "auto_save_file.tsv", "DREL_AUTOSAVE",
                ["MARK", "SPARE", "LEVEL", "CHECKPOINT", "DIFFICULTY"], h)
    option_settings(tabledir, h, c)
    option_lines(tabledir, h, c)
    command_names(tabledir, h, c)
    instant_header(tabledir, h)
    serial_types(tabledir, h)
    items(tabledir, h, c, objs)
    pointer_pictures(tabledir, h, c)
    lava(tabledir, h, c, objs)
    _, constants = rows(tabledir, "script_constants.tsv")
    consts = {}
    for family, name, _value in constants:
        consts.setdefault(family, set()).add(name)
    kurt_moves(tabledir, h, c, consts)
    death_anims(tabledir, h, c, consts)
    move_speeds(tabledir, h, c, "doc_move_table.tsv", "drelDocMoveSpeeds", "The Doctor's")
    max_tables(tabledir, h, c, objs)
    walkers(tabledir, h, c, objs, consts.get("ANIM_", set()))
    spawner_tables(tabledir, h, c, objs)
    glove_prizes(tabledir, h, c, objs)
    sniper_tables(tabledir, h, c, objs, consts)
    attack_profiles(tabledir, h, c)
    for name, lines in (("drelgametab.h", h), ("drelgametab.cpp", c)):
        with open(f"{outdir}/{name}", "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
