#!/usr/bin/python3
"""The binding generator refuses tables it cannot bind, naming the place."""
import os
import subprocess
import sys
import tempfile

GEN = sys.argv[1]
BIND = sys.argv[2]

FUNCS = "script_name\tcalled_function\tlibrary\treturns\targs\tstep\treg\tflags\tnotes\n"
CASES = [
    # (function row, expected text in the error)
    ("f\tf\tKelm\t-\ta1:widget\t8\t1\t-\t-\n", "type 'widget'"),
    ("f\tf\tKelm\t-\ta1:[int=1], a2:int\t8\t1\t-\t-\n", "required argument 2 after an optional one"),
    ("f\tf\tKelm\t-\ta2:int\t8\t1\t-\t-\n", "is not a1:type"),
    ("f\tf\tKelm\t-\t-\t8\t2\t-\t-\n", "reg is not 1 to 1"),
    ("f\tf\tKelm\t-\t-\t8\n", "6 cells, header has 9"),
    ("f\tf\tKelm\t-\ta1:int\t8\t1\tinfinite=a1\t-\n", "'infinite=a1' names no float argument"),
    ("f\tf\tKelm\treal\ta1:fvector\t8\t1\tin-place\t-\n", "'in-place' needs an fvector first argument"),
]


def run(functions_text, out):
    with tempfile.NamedTemporaryFile("w", suffix=".tsv", delete=False) as f:
        f.write(functions_text)
    try:
        return subprocess.run([sys.executable, GEN, "--layout", "engine", "--open", "open",
                               "--functions", f.name, "--constants", os.path.join(BIND, "engine_constants.tsv"),
                               "--types", os.path.join(BIND, "engine_types.tsv"),
                               "--ctypes", os.path.join(BIND, "ctypes.tsv"), "--out", out],
                              capture_output=True, text=True)
    finally:
        os.unlink(f.name)


def game(d):
    out = os.path.join(d, "game.cpp")
    t = lambda name: os.path.join(BIND, name)
    r = subprocess.run([sys.executable, GEN, "--layout", "game", "--open", "open", "--functions", t("functions.tsv"),
                        "--constants", t("constants.tsv"), "--types", t("types.tsv"), "--globals", t("globals.tsv"),
                        "--cglobals", t("cglobals.tsv"), "--ctypes", t("ctypes.tsv"),
                        "--out", out], capture_output=True, text=True)
    return r, (open(out).read() if r.returncode == 0 else "")


def game_cases(d):
    """The game layout: the ten steps in order, every function of the table registered."""
    failures = 0
    r, text = game(d)
    marks = ['tolua_open();', 'tolua_usertype("quaternion");', 'tag_DRELMENUITEM = tolua_tag', '"CON_BUTTON_HELD"',
             'tolua_globalvar("g_runningaverage"', 'tolua_cclass("KLGOB"', '"drelExitGame"', '"drelAdvanceCheckpoint"',
             'tolua_cclass("DRELGAMECONTROL"', 'tolua_globalvar("gamecontrol"', '"PLAYMODE_NONE"', '"ANIM_ACTION50"']
    places = [text.rfind(m) for m in marks]
    if r.returncode != 0 or -1 in places or places != sorted(places) or text.count("tolua_function(") != 302:
        print(f"FAIL game registration order: {list(zip(marks, places))} {r.stderr.strip()!r}")
        failures += 1
    # In/out arguments: addresses in, their values pushed after the result.
    for want in ["drelGetAutoSave(&a1, &a2)", "tolua_pushnumber((double)a2);", "lua_Object a3 = tolua_getobject(3, 0);",
                 "tolua_pushnumber((double)ztStubReturnZero());"]:
        if want not in text:
            print(f"FAIL game wrapper lacks {want!r}")
            failures += 1
    return failures


PKG = "# a comment line\nscript_name\tcalled_function\tpackage\treturns\targs\tflags\tnotes\n"
PKG_CASES = [
    # (rows, --open, expected text in the error)
    ("f\tf\topenA\t-\t-\t-\t-\n", "openB", "no function of the package openB"),
    ("f\tf\topenA\t-\ta1:int\tnative\t-\n", "openA", "args and returns are -"),
    ("f\tf\topenA\t-\t-\tnative,error-method\t-\n", "openA", "only it, has no script name"),
    ("-\tf\topenA\t-\t-\terror-method\t-\n", "openA", "the error method is a native"),
    ("-\tf\topenA\t-\t-\t-\t-\n", "openA", "a wrapped function needs a script name"),
]


def packages(d, opens, table=None, guards=None):
    path = os.path.join(BIND, "packages.tsv")
    if table is not None:
        path = os.path.join(d, "packages.tsv")
        with open(path, "w") as f:
            f.write(PKG + table)
    out = os.path.join(d, "pkg.cpp")
    if os.path.exists(out):
        os.unlink(out)
    cmd = [sys.executable, GEN, "--layout", "packages", "--functions", path, "--ctypes",
           os.path.join(BIND, "ctypes.tsv"), "--out", out]
    for name in opens:
        cmd += ["--open", name]
    if guards:
        cmd += ["--guards", guards]
    r = subprocess.run(cmd, capture_output=True, text=True)
    return r, (open(out).read() if r.returncode == 0 else "")


def package_cases(d):
    """The packages layout: natives as they stand, the error method, wrappers and their guards."""
    failures = 0
    for rows, name, want in PKG_CASES:
        r, _ = packages(d, [name], rows)
        if r.returncode != 1 or want not in r.stderr or os.path.exists(os.path.join(d, "pkg.cpp")):
            print(f"FAIL packages {rows.strip()!r}: rc {r.returncode}, {r.stderr.strip()!r}")
            failures += 1
    r, text = packages(d, ["drelLuaOpenHost"])
    for want in ["lua_pushcfunction(drelLuaError);\n  lua_seterrormethod();", 'lua_register("print", drelLuaPrint);',
                 'lua_register("dofile", drelLuaDoFile);']:
        if want not in text:
            print(f"FAIL host package lacks {want!r}: {r.stderr.strip()}")
            failures += 1
    if "tolua_open" in text or "drelStartInstantSave" in text:
        print("FAIL host package opens tolua or holds another package's rows")
        failures += 1
    r, text = packages(d, ["drelLuaOpenInstantResolve"], guards=os.path.join(BIND, "guards.tsv"))
    for want in ["if (!drelInstantWalkAccepts(a1, a2, a3, a4, a5)) {\n    tolua_error(", "tolua_istype(1, TOLUA_T_TABLE, 0)",
                 'tag_KLGOB = tolua_tag("KLGOB");', "tolua_pushusertype(drelBindValue(drelGetGob(a1), DREL_BIND_GOB), tag_KLGOB);"]:
        if want not in text:
            print(f"FAIL instant resolve package lacks {want!r}: {r.stderr.strip()}")
            failures += 1
    return failures


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "out.cpp")
        for row, want in CASES:
            r = run(FUNCS + row, out)
            if r.returncode != 1 or want not in r.stderr or os.path.exists(out):
                print(f"FAIL {row.strip()!r}: rc {r.returncode}, stderr {r.stderr.strip()!r}")
                failures += 1
        r = run(FUNCS + "f\tf\tKelm\treal\ta1:fvector, a2:[float=3]\t8\t1\t-\t-\n", out)
        text = open(out).read() if r.returncode == 0 else ""
        for want in ["tolua_istype(2, TOLUA_T_NUMBER, 1)", "tolua_isnoobj(3)", "drelBindFloatArg(tolua_getnumber(2, 3), \"f\", 2, 0)",
                     "if (!a1) return;", "tolua_pushnumber((double)f(a1, a2));", '"#ferror in function \'f\'."']:
            if want not in text:
                print(f"FAIL generated wrapper lacks {want!r}: {r.stderr.strip()}")
                failures += 1
        failures += game_cases(d)
        failures += package_cases(d)
    print("bindgen: %d failure(s)" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
