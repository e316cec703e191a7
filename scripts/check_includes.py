#!/usr/bin/env python3
"""Checks the #include lines under src/ against the dependency order of the
folders, and exits 1 with one "file:line: reason" line per violation.

    python3 scripts/check_includes.py [src]

Three rules:

- Layers. A folder may include its own level and the levels below it in
  LAYERS, except the pairs of NOT_INCLUDED. An include is ours when it names
  a file under src/ (a quoted one is looked up beside the including file
  first, as the compiler does); its folder is the first part of that path.
  Every folder and file at the top of src/ must be in the table.
- Operating-system headers (OS_HEADERS, OS_HEADER_FOLDERS) are included only
  under src/platform/. The C++ forms such as <csignal> are not OS headers.
- veld_core does not use ImGui or GLFW. Its .cpp files are the ones named by
  target_sources(veld_core ...) or add_library(veld_core ...) in a
  CMakeLists.txt under src/, every branch of an if() counted (the POSIX and
  the Windows lists both). Its headers are our headers that one of those
  files includes, directly or through another such header: exactly the
  headers the compiler reads when it builds veld_core. A header included only
  by veld_ui or program files is not veld_core's.

Standard library only; reads the source tree, never a build.
"""

import fnmatch
import os
import re
import sys

# Lowest first.
LAYERS = [
    ["text"],
    ["platform"],
    ["services", "ui"],
    ["catalog", "guide", "library", "playback"],
    ["app"],
    ["main.cpp"],
]

# (folder, folder of the same level it does not include).
NOT_INCLUDED = [
    ("services", "ui"),
    ("catalog", "guide"),
    ("catalog", "library"),
    ("guide", "library"),
]

OS_HEADERS = {
    # Win32 and the Microsoft C runtime's own.
    "windows.h", "winsock2.h", "ws2tcpip.h", "winbase.h", "winuser.h", "winnt.h", "winerror.h",
    "winver.h", "wincrypt.h", "dpapi.h", "commdlg.h", "shellapi.h", "shlobj.h", "shlwapi.h",
    "knownfolders.h", "objbase.h", "combaseapi.h", "ole2.h", "dwmapi.h", "psapi.h", "tlhelp32.h",
    "userenv.h", "versionhelpers.h", "windowsx.h", "io.h", "direct.h", "process.h",
    # POSIX and Linux.
    "unistd.h", "fcntl.h", "pthread.h", "dirent.h", "signal.h", "spawn.h", "poll.h", "dlfcn.h",
    "termios.h", "pwd.h", "grp.h", "sched.h", "semaphore.h", "syslog.h", "netdb.h", "glob.h",
    "fnmatch.h", "wordexp.h", "libgen.h", "strings.h", "utime.h",
}
OS_HEADER_FOLDERS = ("sys/", "X11/", "xcb/", "netinet/", "arpa/", "net/", "linux/", "asm/", "mach/")

CORE_TARGET = "veld_core"
TOOLKIT_HEADER_NAMES = ("imgui*.h",)  # the last part of the name: "misc/cpp/imgui_stdlib.h" too
TOOLKIT_HEADER_FOLDERS = ("GLFW/",)

SOURCE_SUFFIXES = (".h", ".hpp", ".inl", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCES_CALL = re.compile(r"\b(target_sources|add_library)\s*\(([^)]*)\)", re.S)
CMAKE_KEYWORDS = {"PRIVATE", "PUBLIC", "INTERFACE", "STATIC", "SHARED", "OBJECT", "MODULE"}


def level_table():
    levels = {}
    for level, folders in enumerate(LAYERS):
        for folder in folders:
            levels[folder] = level
    return levels


def layer_of(relative):
    """The LAYERS name of a path relative to src/: its first folder, or the file itself."""
    return relative.split("/", 1)[0]


def shown_layer(layer):
    return layer if "." in layer else layer + "/"


def source_files(src):
    found = []
    for folder, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                found.append(os.path.relpath(os.path.join(folder, name), src).replace(os.sep, "/"))
    return found


def includes_of(src, relative):
    """[(line number, name as written, path under src/ or None)] of one file."""
    result = []
    here = os.path.dirname(relative)
    with open(os.path.join(src, relative), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quote, name = match.groups()
            candidates = ([os.path.join(here, name)] if quote == '"' else []) + [name]
            ours = None
            for candidate in candidates:
                candidate = os.path.normpath(candidate).replace(os.sep, "/")
                if not candidate.startswith("../") and os.path.isfile(os.path.join(src, candidate)):
                    ours = candidate
                    break
            result.append((number, name, ours))
    return result


def core_sources(src):
    """The .cpp files of veld_core under src/, relative to src/."""
    found = set()
    for folder, dirs, files in os.walk(src):
        if "CMakeLists.txt" not in files:
            continue
        with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        for match in SOURCES_CALL.finditer(text):
            words = match.group(2).split()
            if not words or words[0] != CORE_TARGET:
                continue
            for word in words[1:]:
                if word in CMAKE_KEYWORDS or "$" in word:
                    continue
                path = os.path.relpath(os.path.join(folder, word), src).replace(os.sep, "/")
                found.add(path)
    return found


def is_os_header(name):
    return name.lower() in OS_HEADERS or name.startswith(OS_HEADER_FOLDERS)


def is_toolkit_header(name):
    last = name.rsplit("/", 1)[-1]
    return name.startswith(TOOLKIT_HEADER_FOLDERS) or any(fnmatch.fnmatch(last, p) for p in TOOLKIT_HEADER_NAMES)


def check(src):
    """The violations under `src`, as "src/file:line: reason" texts."""
    src = os.path.abspath(src)
    shown = os.path.basename(src)
    levels = level_table()
    not_included = set(NOT_INCLUDED)
    violations = []

    for entry in sorted(os.listdir(src)):
        is_source = os.path.isfile(os.path.join(src, entry)) and entry.endswith(SOURCE_SUFFIXES)
        if (os.path.isdir(os.path.join(src, entry)) or is_source) and entry not in levels:
            violations.append(f"{shown}/{entry}: not in the layer table of check_includes.py")

    files = source_files(src)
    includes = {relative: includes_of(src, relative) for relative in files}

    # veld_core: its sources, then every header of ours they reach.
    core = {}
    pending = [(path, path) for path in sorted(core_sources(src)) if path in includes]
    while pending:
        path, origin = pending.pop()
        if path in core:
            continue
        core[path] = origin
        pending.extend((ours, origin) for _, _, ours in includes[path] if ours and ours not in core)

    for relative in files:
        layer = layer_of(relative)
        for number, name, ours in includes[relative]:
            where = f"{shown}/{relative}:{number}"
            if ours:
                target = layer_of(ours)
                if layer in levels and target in levels:
                    if levels[target] > levels[layer]:
                        violations.append(f"{where}: {shown_layer(layer)} includes {ours}, "
                                          f"but {shown_layer(target)} is a higher layer")
                    elif (layer, target) in not_included:
                        violations.append(f"{where}: {shown_layer(layer)} includes {ours}, "
                                          f"but {shown_layer(layer)} does not include {shown_layer(target)}")
                continue
            if is_os_header(name) and layer != "platform":
                violations.append(f"{where}: <{name}> is an operating-system header, for src/platform/ only")
            if relative in core and is_toolkit_header(name):
                origin = "" if core[relative] == relative else f", reached from {shown}/{core[relative]}"
                violations.append(f"{where}: <{name}> in a {CORE_TARGET} file{origin}")
    return violations


def main(argv):
    src = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    violations = check(src)
    for violation in violations:
        print(violation)
    return 1 if violations else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
