#!/usr/bin/python3
"""The libraries call downwards only, and only the host calls the system.

  layers_test.py --nm NM --source DIR [--build DIR --commands FILE] name:rank=libfile ...

Each static library may use what the libraries of a lower rank define (the
ranks come from the build's one layer table, drel_layers in CMakeLists.txt):

  host <- zent <- kelm <- klu <- drelscript <- drelgame, with lua, tolua, audio,
  the driver loader (gls) and the configuration script (zentconf)
  between host and zent; the launcher (drellauncher) on the loader,
  zentconf, its script scan (lnscript) and what it shares with the updater
  (formapp) and the updater's patch library (updatercore), never on the
  game's libraries; the updater's forms (updaterforms) beside it; the
  forms (hostform) part of the host; the engine's math (klmath) just below kelm; only the script host
  (drelscript), the game logic (drelgame) and tolua use the script library.

The one way up is the declared hooks, which the game defines: the
functions of kelm/klhooks.h for the engine (kelm, klu), those of
zent/ztgame.h for the platform. (The driver loader's candidate table,
gls/glsdrivers.h, is no library's: each program brings its own as an
object.) A symbol that a library leaves undefined,
that neither it nor a library below it defines but another of these
libraries does, is a call against the arrows.

Every source file outside host/, tests/ and bench/ includes only headers of
the project and of the standard C and C++ libraries; the driver loader's
table header alone includes the OpenGL types; and none of them is compiled
with a third-party library's include folder (the compile commands show it).
No two folders include each other's headers, directly or through others.
The kinds of game objects (drel/kinds/) use the game's core; no source
outside that folder includes one of its headers (the core reaches a kind
through the answers the kinds register, drel/drelkinds.h). Above the
platform (kelm/, klu/, drel/) no host header is reachable, directly or
through other headers: the host's handles are opaque there.
"""
import argparse
import json
import pathlib
import re
import subprocess
import sys

SCRIPT_LIBS = {"lua", "tolua"}
SCRIPT_USERS = {"tolua", "drelscript", "drelgame"}
# The declared hooks, and the libraries that may call them.
HOOK_HEADERS = {"kelm/klhooks.h": {"kelm", "klu"}, "zent/ztgame.h": {"zent"}}

SOURCE_DIRS = ["zent", "kelm", "klu", "drel", "lua", "tolua", "audio", "gls", "formapp", "launcher", "tools", "updater"]
GL_HEADERS = {"GL/gl.h", "GL/glu.h"}
GL_TABLE = "gls/gls.h"
KINDS = "drel/kinds/"
ABOVE_PLATFORM = ["kelm", "klu", "drel"]
GENERATED = {"glscalls.h", "drel/drelgametab.h", "kelm/klkeys.h"}   # made by gls/, drel/ and kelm/CMakeLists.txt

STD_C = set("""assert.h complex.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h
locale.h math.h setjmp.h signal.h stdalign.h stdarg.h stdatomic.h stdbool.h stddef.h stdint.h
stdio.h stdlib.h stdnoreturn.h string.h tgmath.h threads.h time.h uchar.h wchar.h wctype.h""".split())
STD_CXX = set("""algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat
charconv chrono cinttypes climits clocale cmath codecvt compare complex concepts
condition_variable coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime
cuchar cwchar cwctype deque exception execution filesystem format forward_list fstream functional
future initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale map
memory memory_resource mutex new numbers numeric optional ostream queue random ranges ratio regex
scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept stop_token
streambuf string string_view syncstream system_error thread tuple type_traits typeindex typeinfo
unordered_map unordered_set utility valarray variant vector version""".split())


def symbols(nm, lib):
    """(defined, undefined): mangled name -> the archive member."""
    out = subprocess.run([nm, "-A", "-g", "-P", lib], check=True, capture_output=True, text=True).stdout
    defined, undefined = {}, {}
    for line in out.splitlines():
        # "lib.a[member.o]: name type [value size]"
        where, _, rest = line.partition(": ")
        fields = rest.split()
        if len(fields) < 2:
            continue
        name, kind = fields[0], fields[1]
        member = where[where.find("[") + 1:-1] if "[" in where else where
        (undefined if kind in "Uw" else defined).setdefault(name, member)
    return defined, undefined


def demangle(names):
    names = list(names)
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True, text=True).stdout
    return dict(zip(names, out.splitlines()))


def hook_callers(source):
    """hook name -> the libraries that may call it."""
    hooks = {}
    for header, callers in HOOK_HEADERS.items():
        text = re.sub(r"//[^\n]*", "", (source / header).read_text())
        for m in re.finditer(r"^[A-Za-z_][\w\s\*]*?\b(\w+)\s*\([^;{]*\)\s*;", text, re.M):
            hooks[m.group(1)] = callers
    return hooks


def may_call(rank, caller, callee):
    if callee in SCRIPT_LIBS and caller not in SCRIPT_USERS:
        return False
    return rank[callee] < rank[caller]


def check_layers(nm, libs, rank, hooks):
    tables = {name: symbols(nm, path) for name, path in libs.items()}
    problems = []
    for caller, (own, wanted) in tables.items():
        below = set()
        for callee, (defs, _) in tables.items():
            if callee != caller and may_call(rank, caller, callee):
                below |= defs.keys()
        against = {}
        for sym, member in wanted.items():
            if sym in own or sym in below:
                continue
            owners = [callee for callee, (defs, _) in tables.items() if callee != caller and sym in defs]
            if owners:
                against[sym] = (member, owners)
        plain = demangle(against)
        for sym, (member, owners) in sorted(against.items()):
            if caller in hooks.get(plain[sym].split("(")[0], ()):
                continue
            problems.append(f"{caller} ({member}) uses {plain[sym]}, defined by {', '.join(sorted(owners))}")
    return problems


def check_headers(source):
    problems = []
    for folder in SOURCE_DIRS:
        for path in sorted((source / folder).rglob("*")):
            if path.suffix not in (".h", ".c", ".cpp"):
                continue
            rel = path.relative_to(source).as_posix()
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                m = re.match(r'\s*#\s*include\s*([<"])([^>"]+)[>"]', line)
                if not m:
                    continue
                kind, header = m.groups()
                if kind == '"':
                    if not ((source / header).exists() or (path.parent / header).exists() or header in GENERATED):
                        problems.append(f"{rel}:{number}: \"{header}\" is no file of the project")
                    continue
                if header in STD_C or header in STD_CXX:
                    continue
                if header in GL_HEADERS and rel == GL_TABLE:
                    continue
                problems.append(f"{rel}:{number}: <{header}> is a system or third-party header (only host/ includes those)")
    return problems


def check_include_folders(commands, source, build):
    """Production sources compiled with an include folder from outside the tree."""
    own = [source.resolve(), build.resolve()]
    outside_production = [source / d for d in ("host", "tests", "bench")] + [build / d for d in ("tests", "bench")]
    problems = []
    for entry in json.loads(commands.read_text()):
        path = pathlib.Path(entry["directory"], entry["file"]).resolve()
        if any(path.is_relative_to(d.resolve()) for d in outside_production):
            continue
        args = entry["command"].split() if "command" in entry else entry["arguments"]
        for i, arg in enumerate(args):
            folder = None
            if arg in ("-I", "-isystem", "-idirafter") and i + 1 < len(args):
                folder = args[i + 1]
            elif arg.startswith("-I") and len(arg) > 2:
                folder = arg[2:]
            if folder is None:
                continue
            folder = pathlib.Path(entry["directory"], folder).resolve()
            if not any(folder == d or folder.is_relative_to(d) for d in own):
                problems.append(f"{path}: compiled with the include folder {folder}")
    return problems


def check_folders(source):
    """Include cycles between the folders of the production sources."""
    folders = SOURCE_DIRS + ["host"]
    uses = {folder: set() for folder in folders}
    for folder in folders:
        for path in (source / folder).rglob("*"):
            if path.suffix not in (".h", ".c", ".cpp"):
                continue
            for line in path.read_text(errors="replace").splitlines():
                m = re.match(r'\s*#\s*include\s*"([^"/]+)/', line)
                if m and m.group(1) in uses and m.group(1) != folder:
                    uses[folder].add(m.group(1))
    problems, done = [], set()

    def visit(folder, trail):
        if folder in trail:
            cycle = trail[trail.index(folder):] + [folder]
            problems.append("include cycle: " + " -> ".join(cycle))
            return
        if folder in done:
            return
        for used in sorted(uses[folder]):
            visit(used, trail + [folder])
        done.add(folder)

    for folder in folders:
        visit(folder, [])
    return problems


def check_kinds(source):
    """Includes of a kind's header from outside drel/kinds/."""
    problems = []
    for folder in SOURCE_DIRS:
        for path in sorted((source / folder).rglob("*")):
            rel = path.relative_to(source).as_posix()
            if path.suffix not in (".h", ".c", ".cpp") or rel.startswith(KINDS):
                continue
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                m = re.match(r'\s*#\s*include\s*"([^"]+)"', line)
                if m and m.group(1).startswith(KINDS):
                    problems.append(f"{rel}:{number}: includes the kind header {m.group(1)} from outside {KINDS}")
    return problems


def project_includes(source, path):
    """The project's headers that a file includes by name, as paths relative to source."""
    found = []
    for line in path.read_text(errors="replace").splitlines():
        m = re.match(r'\s*#\s*include\s*"([^"]+)"', line)
        if not m:
            continue
        for candidate in (source / m.group(1), path.parent / m.group(1)):
            if candidate.is_file():
                found.append(candidate.resolve().relative_to(source.resolve()).as_posix())
                break
    return found


def check_host_reach(source):
    """Host headers that a source above the platform reaches through its includes."""
    problems = []
    includes = {}
    for folder in ABOVE_PLATFORM:
        for path in sorted((source / folder).rglob("*")):
            if path.suffix not in (".h", ".c", ".cpp"):
                continue
            start = path.relative_to(source).as_posix()
            via = {start: None}
            todo = [start]
            while todo:
                here = todo.pop()
                if here not in includes:
                    includes[here] = project_includes(source, source / here)
                for header in includes[here]:
                    if header not in via:
                        via[header] = here
                        todo.append(header)
            for header in sorted(h for h in via if h.startswith("host/")):
                chain = [header]
                while via[chain[-1]] is not None:
                    chain.append(via[chain[-1]])
                problems.append(f"{start}: reaches the host header {header} ({' <- '.join(chain[1:])})")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", help="the build folder (with --commands)")
    parser.add_argument("--commands", help="the build's compile_commands.json")
    parser.add_argument("libs", nargs="+", help="name:rank=path of each static library")
    args = parser.parse_args()
    source = pathlib.Path(args.source)
    libs, rank = {}, {}
    for item in args.libs:
        named, _, path = item.partition("=")
        name, _, level = named.partition(":")
        if not path or not level:
            sys.exit(f"{item}: not name:rank=path")
        libs[name], rank[name] = path, float(level)
    problems = check_layers(args.nm, libs, rank, hook_callers(source)) + check_headers(source) + check_folders(source)
    problems += check_kinds(source) + check_host_reach(source)
    if args.commands:
        problems += check_include_folders(pathlib.Path(args.commands), source, pathlib.Path(args.build or "."))
    for p in problems:
        print(p)
    print(f"{len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
