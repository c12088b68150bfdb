#!/usr/bin/python3
"""Writes a script package (C++) from its binding tables.

Each script function becomes one wrapper that tests its arguments with
tolua, fetches and converts them, calls the bound function and pushes its
results; each field of a class becomes a getter and a setter; one
registration function registers types, tags, classes, functions and
constants in the order the layout gives.

Layouts:
  engine   the engine and platform package: --functions, --constants and
           --types (the engine tables); registration by their step and reg
           columns. --catalog NAME also writes NAME[] and NAME_count, one
           {script name, argument list} per function, for tests.
  fields   only the type names of --types, their tags and the classes named
           by --class (with their fields): for tests that need a package's
           records without its functions.

  game     the game package: --functions, --constants, --types, --globals
           (with --cglobals, the C variable behind each global);
           registration by the phase and class columns: types, tags, early
           constants, early globals, early classes, functions, late
           classes, late globals, late constants. --catalog as above.

  packages the small packages of the project's own table (--functions with
           a package column): one registration function per --open, made
           of the rows whose package names it, in the table's order. A
           row flagged native is a script-callable function of its own
           argument rule, registered as it stands (error-method: made the
           error method, no script name); the others get wrappers.

Example:
  bindgen.py --layout engine --open drelLuaOpenEngine \\
      --functions engine_functions.tsv --constants engine_constants.tsv \\
      --types engine_types.tsv --ctypes ctypes.tsv [--guards guards.tsv] \\
      --include kelm/klgob.h ... --out drelluaengine.cpp
"""

import argparse
import re
import sys

# Script types with a tolua tag of their own; every other type is a user
# type whose tag is fetched by name.
BASIC_TAGS = {
    "int": "TOLUA_T_NUMBER",
    "float": "TOLUA_T_NUMBER",
    "text": "TOLUA_T_STRING",
    "userdata": "TOLUA_T_USERDATA",
    "table": "TOLUA_T_TABLE",
}


class TableError(Exception):
    pass


def read_tsv(path):
    """The rows of a table as dicts; blank lines and lines starting with # are skipped."""
    with open(path, encoding="utf-8") as f:
        lines = [line.rstrip("\n") for line in f if line.strip() and not line.startswith("#")]
    if not lines:
        raise TableError(f"{path}: empty")
    header = lines[0].split("\t")
    rows = []
    for n, line in enumerate(lines[1:], 2):
        cells = line.split("\t")
        if len(cells) != len(header):
            raise TableError(f"{path}:{n}: {len(cells)} cells, header has {len(header)}")
        rows.append(dict(zip(header, cells)))
    return rows


class Arg:
    def __init__(self, pos, typ, default):
        self.pos = pos
        self.type = typ
        self.default = default  # None: required

    @property
    def optional(self):
        return self.default is not None


ARG_RE = re.compile(r"^a(\d+):(?:\[(\w+)=([^\]]+)\]|(\w+(?: in/out)?))$")


def parse_args(cell, where):
    if cell == "-":
        return []
    args = []
    for n, item in enumerate(cell.split(", "), 1):
        m = ARG_RE.match(item)
        if not m or int(m.group(1)) != n:
            raise TableError(f"{where}: argument '{item}' is not a{n}:type or a{n}:[type=default]")
        if m.group(2):
            args.append(Arg(n, m.group(2), m.group(3)))
        else:
            if args and args[-1].optional:
                raise TableError(f"{where}: required argument {n} after an optional one")
            args.append(Arg(n, m.group(4), None))
    return args


class Function:
    def __init__(self, row, where):
        self.script = row["script_name"]
        # The engine tables name the called function called_function, the game tables game_function.
        self.called = row.get("called_function") or row.get("game_function")
        self.returns = row["returns"]
        self.args = parse_args(row["args"], where)
        self.flags = set() if row.get("flags", "-") == "-" else set(row["flags"].split(","))
        self.step = int(row["step"]) if "step" in row else None
        self.reg = int(row["reg"]) if "reg" in row else None
        self.package = row.get("package")
        # Arguments to which the function gives infinity a meaning (a turn
        # rate's "at once"): every other float argument must be finite.
        self.infinite = set()
        for flag in [f for f in self.flags if f.startswith("infinite=")]:
            for item in flag[len("infinite="):].split("+"):
                m = re.fullmatch(r"a(\d+)", item)
                if not m or not any(a.pos == int(m.group(1)) and a.type == "float" for a in self.args):
                    raise TableError(f"{where}: '{flag}' names no float argument")
                self.infinite.add(int(m.group(1)))
        # A function that writes its result into its first argument, a
        # script's vector (an object's own position): the result is worked
        # out on a copy and stored through the field door.
        self.in_place = "in-place" in self.flags
        if self.in_place and (not self.args or self.args[0].type != "fvector" or self.returns != "fvector"):
            raise TableError(f"{where}: 'in-place' needs an fvector first argument and result")


class CTypes:
    """How each user type maps onto C: record, liveness filter, null policy."""

    def __init__(self, path):
        self.rows = {r["type"]: r for r in read_tsv(path)}
        for typ, r in self.rows.items():
            if r["filter"] != "-" and r["kind"] != "-":
                raise TableError(f"{path}: {typ} has both a filter and a kind")

    def known(self, typ):
        return typ in BASIC_TAGS or typ in self.rows or typ in ("any", "int in/out")

    def field_cell(self, typ, column, field):
        """A field's entry in a column of field=value pairs, or None."""
        cell = self.rows.get(typ, {}).get(column, "-")
        pairs = dict(pair.split("=") for pair in ([] if cell == "-" else cell.split(", ")))
        return pairs.get(field)

    def member(self, typ, field):
        """The record's C member behind a script field (the field's own name unless renamed)."""
        return self.field_cell(typ, "members", field) or field

    def record(self, typ):
        return self.rows[typ]["c_type"]

    def filter(self, typ):
        f = self.rows[typ]["filter"]
        return None if f == "-" else f

    def kind(self, typ):
        """The script-value kind whose values name the type's records (drelBindValue), or None."""
        k = self.rows.get(typ, {}).get("kind", "-")
        return None if k in ("-", None) else k

    def skips_on_null(self, typ):
        return self.rows[typ]["when_null"] == "skip"

    def text_buffer(self, typ, field):
        return self.field_cell(typ, "text_buffers", field)


# The number types: each argument and field is converted by drelbind's
# checked conversions, which refuse NaN (and a float's infinities).
NUMBERS = ("int", "float")


def tag_of(typ):
    if typ == "int in/out":
        return BASIC_TAGS["int"]
    return BASIC_TAGS.get(typ) or f"tag_{typ}"


def c_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Writer:
    def __init__(self, ctypes, guards):
        self.ctypes = ctypes
        self.guards = guards
        self.user_types = []  # in registration order

    def check(self, typ, where):
        if not self.ctypes.known(typ):
            raise TableError(f"{where}: type '{typ}' is neither basic nor in the C type table")

    def user_value(self, typ, pos):
        """The record at argument pos: the one its value names, or through the type's filter, else cast."""
        rec, flt, kind = self.ctypes.record(typ), self.ctypes.filter(typ), self.ctypes.kind(typ)
        value = f"tolua_getusertype({pos}, 0)"
        if kind:
            return f"static_cast<{rec}*>(drelBindRecord({value}, {kind}))"
        return f"{flt}({value})" if flt else f"({rec}*){value}"

    def script_value(self, typ, record):
        """What a record becomes as a script value: its value of the type's kind, else its address."""
        kind = self.ctypes.kind(typ)
        return f"drelBindValue({record}, {kind})" if kind else f"(void*){record}"

    def fetch(self, a, fn):
        n, t = a.pos, a.type
        name = c_string(fn.script)
        if t in NUMBERS:
            default = a.default if a.optional else "0"
            if t == "int":
                return f"  int a{n} = drelBindIntArg(tolua_getnumber({n}, {default}), {name}, {n});"
            infinite = 1 if n in fn.infinite else 0
            return f"  float a{n} = drelBindFloatArg(tolua_getnumber({n}, {default}), {name}, {n}, {infinite});"
        if t == "text":
            return f"  const char* a{n} = tolua_getstring({n}, 0);"
        if t == "userdata":
            return f"  void* a{n} = tolua_getusertype({n}, 0);"
        if t in ("any", "table"):
            return f"  lua_Object a{n} = tolua_getobject({n}, 0);"
        if t == "int in/out":
            return f"  int a{n} = drelBindIntArg(tolua_getnumber({n}, 0), {name}, {n});"
        return f"  {self.ctypes.record(t)}* a{n} = {self.user_value(t, n)};"

    def call_args(self, fn):
        names = [f"a{a.pos}" for a in fn.args]
        if "stub" in fn.flags or "args-not-passed" in fn.flags:
            return ""
        if "text-not-format" in fn.flags:
            # The platform routine formats: the script's text goes in as the argument of "%s".
            return f'"%s", {names[0]} ? {names[0]} : ""'
        if "source-location" in fn.flags:
            return '"drelLua", __LINE__'
        return ", ".join(f"&{n}" if a.type == "int in/out" else n for n, a in zip(names, fn.args))

    def push(self, fn, call):
        r = fn.returns
        inout = [a for a in fn.args if a.type == "int in/out"]
        if inout:
            results = r.split(", ")
            if len(results) != len(inout) + 1 or any(x != "int" for x in results):
                raise TableError(f"{fn.script}: in/out arguments need one int result and one int per argument")
            return "\n".join([f"  tolua_pushnumber((double){call});"] +
                             [f"  tolua_pushnumber((double)a{a.pos});" for a in inout])
        if r == "-" or "result-dropped" in fn.flags or "own-results" in fn.flags:
            # A function with its own results pushed them already: they stay as its results.
            return f"  (void){call};"
        if r in ("int", "real"):
            return f"  tolua_pushnumber((double){call});"
        if r == "text":
            return f"  tolua_pushstring({call});"
        self.check(r, fn.script)
        return f"  tolua_pushusertype({self.script_value(r, call)}, {tag_of(r)});"

    def wrapper(self, fn):
        where = fn.script
        for a in fn.args:
            self.check(a.type, where)
        tests = [f"!tolua_istype({a.pos}, {tag_of(a.type)}, {1 if a.optional else 0})" for a in fn.args
                 if a.type != "any"]
        tests.append(f"!tolua_isnoobj({len(fn.args) + 1})")
        out = [f"// {fn.script} -> {fn.called}", f"static void toluaI_{fn.script}(void) {{"]
        refuse = [f"    tolua_error({c_string(f'#ferror in function {chr(39)}{fn.script}{chr(39)}.')});", "    return;"]
        out.append("  if (" + " ||\n      ".join(tests) + ") {")
        out += refuse + ["  }"]
        out += [self.fetch(a, fn) for a in fn.args]
        passed = self.call_args(fn)
        for a in fn.args:
            if f"a{a.pos}" not in re.findall(r"a\d+", passed):
                out.append(f"  (void)a{a.pos};")
        skipped = [f"!a{a.pos}" for a in fn.args
                   if a.type in self.ctypes.rows and self.ctypes.skips_on_null(a.type) and not a.optional]
        if skipped:
            out.append(f"  if ({' || '.join(skipped)}) return;")
        guard = self.guards.get(fn.script)
        if guard:
            check, refused = guard
            if refused == "error":
                out += [f"  if (!{check}({passed})) {{"] + refuse + ["  }"]
            else:
                out.append(f"  if (!{check}({passed})) return;")
        if fn.in_place:
            on_copy = "&r1" + passed[len("a1"):]
            out += ["  fvector r1 = *a1;", f"  (void){fn.called}({on_copy});",
                    f"  drelBindStoreVector(a1, &r1, {c_string(fn.script)});"]
            out.append(self.push(fn, "a1"))
        else:
            out.append(self.push(fn, f"{fn.called}({passed})"))
        out.append("}")
        return "\n".join(out)

    def self_fetch(self, typ, field):
        msg = c_string(f"invalid 'self' in accessing variable '{field}'")
        return [f"  {self.ctypes.record(typ)}* self = {self.user_value(typ, 1)};", "  if (!self) {",
                f"    tolua_error({msg});", "    return;", "  }"]

    def store(self, place, ftype, pos, field, buf=None):
        """Tests the value at pos and stores it into place: the setter's body."""
        bad = '    tolua_error("#vinvalid type in variable assignment.");'
        out = [f"  if (!tolua_istype({pos}, {tag_of(ftype)}, 0)) {{", bad, "    return;", "  }"]
        # tolua's test lets nil through for texts and user types; a field always holds a value.
        expected = {"text": "string"}.get(ftype, ftype)
        refuse = f'    drelBindRefuseNil("{expected}");'
        if ftype in NUMBERS:
            conv = "drelBindIntField" if ftype == "int" else "drelBindFloatField"
            out.append(f"  {place} = {conv}(tolua_getnumber({pos}, 0), {c_string(field)});")
            return out
        out += [f"  if (lua_isnil(lua_getparam({pos}))) {{", refuse, "    return;", "  }"]
        if ftype == "text":
            own = f"self->{buf}" if buf else "nullptr"
            out.append(f"  drelLuaSetText(&{place}, {own}, tolua_getstring({pos}, 0));")
        else:
            # A value whose record is gone reads as nil.
            out += [f"  {self.ctypes.record(ftype)}* value = {self.user_value(ftype, pos)};", "  if (!value) {",
                    refuse, "    return;", "  }", f"  {place} = *value;"]
        return out

    def push_value(self, place, ftype):
        if ftype in NUMBERS:
            return f"  tolua_pushnumber((double){place});"
        if ftype == "text":
            return f"  tolua_pushstring({place});"
        return f"  tolua_pushusertype({self.script_value(ftype, '&' + place)}, {tag_of(ftype)});"

    def accessors(self, typ, field, ftype):
        where = f"{typ}.{field}"
        self.check(typ, where)
        self.check(ftype, where)
        place = f"self->{self.ctypes.member(typ, field)}"
        get = [f"static void toluaI_get_{typ}_{field}(void) {{"] + self.self_fetch(typ, field)
        get += [self.push_value(place, ftype), "}"]
        put = [f"static void toluaI_set_{typ}_{field}(void) {{"] + self.self_fetch(typ, field)
        put += self.store(place, ftype, 2, where, self.ctypes.text_buffer(typ, field) if ftype == "text" else None)
        put.append("}")
        return "\n".join(get) + "\n\n" + "\n".join(put)

    def global_accessors(self, name, ftype, place):
        """A global variable: the one instance at place (an lvalue of the C side)."""
        self.check(ftype, name)
        get = [f"static void toluaI_get_{name}(void) {{", self.push_value(place, ftype), "}"]
        put = [f"static void toluaI_set_{name}(void) {{"] + self.store(place, ftype, 1, name) + ["}"]
        return "\n".join(get) + "\n\n" + "\n".join(put)


def type_order(type_rows):
    order = []
    for r in type_rows:
        if r["type"] not in order:
            order.append(r["type"])
    return order


def fields_of(type_rows, typ):
    return [(r["field"], r["field_type"]) for r in type_rows
            if r["type"] == typ and r["field"] != "-" and r.get("access", "read/write") == "read/write"]


def header(includes, sources):
    lines = ["// Written by drel/bind/bindgen.py from " + ", ".join(sources) + ": do not edit.",
             '#include "drel/drelbind.h"', '#include "drel/drellua.h"', '#include "lua/lua.h"',
             '#include "tolua/tolua.h"']
    lines += [f'#include "{h}"' for h in includes]
    return "\n".join(lines) + "\n"


def read_functions(path):
    return [Function(r, f"{path}:{n}") for n, r in enumerate(read_tsv(path), 2)]


def tag_variables(types):
    return "\n".join(f"static int {tag_of(t)};" for t in types)


def open_start(name, types, tag_order):
    """The registration function's first steps: the run-time, the types, their tags."""
    return ([f"int {name}(void) {{", "  tolua_open();"] + [f'  tolua_usertype("{t}");' for t in types] +
            [f'  {tag_of(t)} = tolua_tag("{t}");' for t in tag_order])


def register_function(f):
    return f'  tolua_function(nullptr, "{f.script}", toluaI_{f.script});'


def register_constant(c):
    return f'  tolua_constant(nullptr, "{c["name"]}", {int(c["value"])});'


def class_accessors(w, type_rows, typ):
    return [w.accessors(typ, field, ftype) for field, ftype in fields_of(type_rows, typ)]


def register_class(typ, fields):
    out = [f'  tolua_cclass("{typ}", "");']
    for field, ftype in fields:
        out.append(f'  tolua_tablevar("{typ}", "{field}", toluaI_get_{typ}_{field}, toluaI_set_{typ}_{field});')
    return out


def layout_engine(opts, w):
    functions = read_functions(opts.functions)
    constants = read_tsv(opts.constants)
    type_rows = read_tsv(opts.types)
    types = type_order(type_rows)
    if sorted(f.reg for f in functions) != list(range(1, len(functions) + 1)):
        raise TableError(f"{opts.functions}: reg is not 1 to {len(functions)}")
    by_reg = sorted(functions, key=lambda f: f.reg)
    classes = [t for t in types if fields_of(type_rows, t)]
    body = [tag_variables(types)]
    body += [w.wrapper(f) for f in by_reg]
    for t in classes:
        body += class_accessors(w, type_rows, t)
    reg = open_start(opts.open, types, types)

    def functions_of(step):
        return [register_function(f) for f in by_reg if f.step == step]

    reg += functions_of(4)
    for t in classes:
        reg += register_class(t, fields_of(type_rows, t))
    reg += functions_of(6)
    reg += [register_constant(c) for c in constants]
    reg += functions_of(8)
    if {f.step for f in functions} - {4, 6, 8}:
        raise TableError(f"{opts.functions}: steps other than 4, 6 and 8")
    reg += ["  return 1;", "}"]
    out = "\n\n".join(body) + "\n\n" + "\n".join(reg) + "\n"
    if opts.catalog:
        out += catalog(opts.catalog, by_reg)
    return out, [opts.functions, opts.constants, opts.types]


# The order the game package takes its tags in (the order within the step is free).
GAME_TAG_ORDER = ["DRELMENUITEM", "KLGOB", "KLSCENE", "DRELGAMECONTROL", "fvector", "DRELMENU", "quaternion"]


def catalog(name, functions):
    rows = [f"    {{{c_string(f.script)}, {c_string(', '.join(a_text(a) for a in f.args))}}}," for f in functions]
    return (f"\nextern const drelBindEntry {name}[] = {{\n" + "\n".join(rows) + "\n};\n"
            f"extern const int {name}_count = {len(functions)};\n")


def layout_game(opts, w):
    functions = read_functions(opts.functions)
    constants = read_tsv(opts.constants)
    type_rows = read_tsv(opts.types)
    types = type_order(type_rows)
    if sorted(types) != sorted(GAME_TAG_ORDER):
        raise TableError(f"{opts.types}: the types are not {', '.join(GAME_TAG_ORDER)}")
    global_rows = read_tsv(opts.globals)
    c_names = {r["name"]: r["c_variable"] for r in read_tsv(opts.cglobals)}
    phases = {"early", "late"}
    for rows, col, where in ((constants, "phase", opts.constants), (global_rows, "phase", opts.globals),
                             ([r for r in type_rows if r["class"] != "-"], "class", opts.types)):
        for r in rows:
            if r[col] not in phases:
                raise TableError(f"{where}: {col} '{r[col]}' is neither early nor late")
    classes = {ph: [t for t in types if any(r["type"] == t and r["class"] == ph for r in type_rows)] for ph in phases}
    body = [tag_variables(types)]
    for g in global_rows:
        if g["name"] not in c_names:
            raise TableError(f"{opts.cglobals}: no C variable for '{g['name']}'")
        body.append(w.global_accessors(g["name"], g["type"], c_names[g["name"]]))
    for t in classes["early"] + classes["late"]:
        body += class_accessors(w, type_rows, t)
    body += [w.wrapper(f) for f in functions]

    def consts(phase):
        return [register_constant(c) for c in constants if c["phase"] == phase]

    def globals_of(phase):
        return [f'  tolua_globalvar("{g["name"]}", toluaI_get_{g["name"]}, toluaI_set_{g["name"]});'
                for g in global_rows if g["phase"] == phase]

    reg = open_start(opts.open, types, GAME_TAG_ORDER)                              # 1, 2, 3
    reg += consts("early")                                                          # 4
    reg += globals_of("early")                                                      # 5
    for t in classes["early"]:                                                      # 6
        reg += register_class(t, fields_of(type_rows, t))
    reg += [register_function(f) for f in functions]                                # 7
    for t in classes["late"]:                                                       # 8
        reg += register_class(t, fields_of(type_rows, t))
    reg += globals_of("late")                                                       # 9
    reg += consts("late")                                                           # 10
    reg += ["  return 1;", "}"]
    out = "\n\n".join(body) + "\n\n" + "\n".join(reg) + "\n"
    if opts.catalog:
        out += catalog(opts.catalog, functions)
    sources = [opts.functions, opts.constants, opts.types, opts.globals]
    return out, sources


def used_types(fn):
    """The user types a wrapper tests or pushes with a tag of its own."""
    types = [a.type for a in fn.args] + ([fn.returns] if fn.returns != "-" else [])
    return [t for t in types if t not in BASIC_TAGS and t not in ("any", "int in/out", "real")]


def layout_packages(opts, w):
    functions = read_functions(opts.functions)
    body, regs, tags = [], [], []
    for name in opts.open:
        rows = [f for f in functions if f.package == name]
        if not rows:
            raise TableError(f"{opts.functions}: no function of the package {name}")
        natives = [f for f in rows if "native" in f.flags]
        wrapped = [f for f in rows if "native" not in f.flags]
        for f in rows:
            if "error-method" in f.flags and "native" not in f.flags:
                raise TableError(f"{f.called}: the error method is a native")
            if "native" not in f.flags and not re.fullmatch(r"\w+", f.script):
                raise TableError(f"{f.script}: a wrapped function needs a script name")
        for f in natives:
            if f.args or f.returns != "-":
                raise TableError(f"{f.script}: a native reads its own arguments: args and returns are -")
            if ("error-method" in f.flags) != (f.script == "-"):
                raise TableError(f"{f.called}: the error method, and only it, has no script name")
        body += [w.wrapper(f) for f in wrapped]
        package_tags = [t for f in wrapped for t in used_types(f)]
        package_tags = [t for n, t in enumerate(package_tags) if t not in package_tags[:n]]
        tags += [t for t in package_tags if t not in tags]
        reg = [f"int {name}(void) {{"]
        if wrapped:
            reg += ["  tolua_open();"] + [f'  {tag_of(t)} = tolua_tag("{t}");' for t in package_tags]
        for f in rows:
            if "error-method" in f.flags:
                # The previous method is left on the stack: the block drops it.
                reg += ["  lua_beginblock();", f"  lua_pushcfunction({f.called});", "  lua_seterrormethod();",
                        "  lua_endblock();"]
            elif "native" in f.flags:
                reg.append(f'  lua_register("{f.script}", {f.called});')
            else:
                reg.append(register_function(f))
        regs.append("\n".join(reg + ["  return 1;", "}"]))
    parts = ([tag_variables(tags)] if tags else []) + body + regs
    return "\n\n".join(parts) + "\n", [opts.functions]


def a_text(a):
    return f"[{a.type}]" if a.optional else a.type


def layout_fields(opts, w):
    type_rows = read_tsv(opts.types)
    types = type_order(type_rows)
    for c in opts.cls:
        if c not in types:
            raise TableError(f"{opts.types}: no type {c}")
    body = [tag_variables(types)]
    for t in opts.cls:
        body += class_accessors(w, type_rows, t)
    reg = open_start(opts.open, types, types)
    for t in opts.cls:
        reg += register_class(t, fields_of(type_rows, t))
    reg += ["  return 1;", "}"]
    return "\n\n".join(body) + "\n\n" + "\n".join(reg) + "\n", [opts.types]


def main(argv):
    p = argparse.ArgumentParser(description="Writes a script package from its binding tables.")
    p.add_argument("--layout", choices=["engine", "game", "fields", "packages"], required=True)
    p.add_argument("--open", action="append", required=True,
                   help="name of the registration function (packages layout: one per package, repeated)")
    p.add_argument("--functions")
    p.add_argument("--constants")
    p.add_argument("--types", help="the user types and their fields (all layouts but packages)")
    p.add_argument("--ctypes", required=True, help="C records and liveness filters of the user types")
    p.add_argument("--guards", help="script name -> check called with the call's arguments first")
    p.add_argument("--globals", help="game layout: the global variables")
    p.add_argument("--cglobals", help="game layout: script global -> C variable")
    p.add_argument("--class", dest="cls", action="append", default=[], help="fields layout: a class to register")
    p.add_argument("--catalog", help="engine layout: name of the {name, arguments} table to write")
    p.add_argument("--include", action="append", default=[], help="header of the called functions")
    p.add_argument("--out", required=True)
    opts = p.parse_args(argv)
    try:
        guards = {r["script_name"]: (r["guard"], r["refused"]) for r in read_tsv(opts.guards)} if opts.guards else {}
        if any(refused not in ("skip", "error") for _, refused in guards.values()):
            raise TableError(f"{opts.guards}: refused is neither skip nor error")
        if opts.layout != "packages":
            if not opts.types:
                raise TableError(f"the {opts.layout} layout needs --types")
            if len(opts.open) != 1:
                raise TableError(f"the {opts.layout} layout registers through one --open")
            opts.open = opts.open[0]
        w = Writer(CTypes(opts.ctypes), guards)
        if opts.layout == "engine":
            if not (opts.functions and opts.constants):
                raise TableError("the engine layout needs --functions and --constants")
            text, sources = layout_engine(opts, w)
        elif opts.layout == "packages":
            if not opts.functions:
                raise TableError("the packages layout needs --functions")
            text, sources = layout_packages(opts, w)
        elif opts.layout == "game":
            if not (opts.functions and opts.constants and opts.globals and opts.cglobals):
                raise TableError("the game layout needs --functions, --constants, --globals and --cglobals")
            text, sources = layout_game(opts, w)
        else:
            text, sources = layout_fields(opts, w)
    except (TableError, OSError, KeyError, ValueError) as e:
        print(f"bindgen: {e}", file=sys.stderr)
        return 1
    names = [s.rsplit("/", 1)[-1] for s in sources]
    with open(opts.out, "w", encoding="utf-8") as f:
        f.write(header(opts.include, names) + "\n" + text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
