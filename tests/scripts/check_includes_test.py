#!/usr/bin/env python3
"""scripts/check_includes.py on small scratch trees: a clean tree passes, and
each forbidden include is reported at its own line.

    python3 tests/scripts/check_includes_test.py
"""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check_includes.py")
sys.path.insert(0, os.path.dirname(SCRIPT))
import check_includes  # noqa: E402

# A tree that keeps every rule: a core loader, a view that draws, the platform
# code with its OS headers, a guide above the catalog.
CLEAN = {
    "CMakeLists.txt": "add_library(veld_core STATIC)\nadd_library(veld_ui STATIC)\n",
    "main.cpp": '#include "app/app_state.h"\n',
    "app/app_state.h": '#include "catalog/loader.h"\n#include "guide/lookup.h"\n',
    "text/CMakeLists.txt": "target_sources(veld_core PRIVATE text.cpp)\n",
    "text/text.h": "",
    "text/text.cpp": '#include "text/text.h"\n',
    "platform/io.h": '#include "text/text.h"\n',
    "platform/posix/CMakeLists.txt": "# Sources.\ntarget_sources(veld_core PRIVATE\n  io.cpp)\n",
    "platform/posix/io.cpp": '#include "platform/io.h"\n#include <unistd.h>\n#include <sys/stat.h>\n',
    "ui/widgets.h": "#include <imgui.h>\n",
    "catalog/CMakeLists.txt": "target_sources(veld_core PRIVATE loader.cpp)\ntarget_sources(veld_ui PRIVATE browser.cpp)\n",
    "catalog/loader.h": '#include "platform/io.h"\n#include <string>\n',
    "catalog/loader.cpp": '#include "loader.h"\n#include <csignal>\n',
    "catalog/view.h": '#include "ui/widgets.h"\n',
    "catalog/browser.cpp": '#include "catalog/view.h"\n#include <imgui_internal.h>\n',
    "guide/lookup.h": '#include "catalog/loader.h"\n',
}

CASES = [
    ("clean tree", {}, []),
    ("a feature includes app/", {"catalog/loader.h": '#include <string>\n#include "app/app_state.h"\n'},
     ["src/catalog/loader.h:2: catalog/ includes app/app_state.h, but app/ is a higher layer"]),
    ("text includes platform/", {"text/text.cpp": '#include "platform/io.h"\n'},
     ["src/text/text.cpp:1: text/ includes platform/io.h, but platform/ is a higher layer"]),
    ("catalog/ includes guide/ of its own level", {"catalog/browser.cpp": '#include "guide/lookup.h"\n'},
     ["src/catalog/browser.cpp:1: catalog/ includes guide/lookup.h, but catalog/ does not include guide/"]),
    ("OS headers outside platform/", {"catalog/loader.cpp": "#include <csignal>\n#include <sys/stat.h>\n#include <Windows.h>\n"},
     ["src/catalog/loader.cpp:2: <sys/stat.h> is an operating-system header, for src/platform/ only",
      "src/catalog/loader.cpp:3: <Windows.h> is an operating-system header, for src/platform/ only"]),
    ("ImGui in a header a core source includes", {"catalog/loader.h": "#include <imgui.h>\n"},
     ["src/catalog/loader.h:1: <imgui.h> in a veld_core file, reached from src/catalog/loader.cpp"]),
    ("ImGui through a view header a core source includes", {"catalog/loader.cpp": '#include "catalog/view.h"\n'},
     ["src/ui/widgets.h:1: <imgui.h> in a veld_core file, reached from src/catalog/loader.cpp"]),
    ("GLFW in a core source", {"text/text.cpp": "  #  include <GLFW/glfw3.h>\n"},
     ["src/text/text.cpp:1: <GLFW/glfw3.h> in a veld_core file"]),
    ("a folder missing from the table", {"extra/x.h": ""},
     ["src/extra: not in the layer table of check_includes.py"]),
]


def write_tree(root, files):
    for relative, text in files.items():
        path = os.path.join(root, "src", relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    return os.path.join(root, "src")


class CheckIncludes(unittest.TestCase):
    def test_cases(self):
        for name, changes, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                src = write_tree(root, {**CLEAN, **changes})
                self.assertEqual(check_includes.check(src), expected)

    def test_exit_status_and_output(self):
        with tempfile.TemporaryDirectory() as root:
            src = write_tree(root, CLEAN)
            clean = subprocess.run([sys.executable, SCRIPT, src], capture_output=True, text=True)
            self.assertEqual((clean.returncode, clean.stdout), (0, ""))
            write_tree(root, {"guide/lookup.h": '#include "library/list.h"\n', "library/list.h": ""})
            bad = subprocess.run([sys.executable, SCRIPT, src], capture_output=True, text=True)
            self.assertEqual((bad.returncode, bad.stdout),
                             (1, "src/guide/lookup.h:1: guide/ includes library/list.h, "
                                 "but guide/ does not include library/\n"))


if __name__ == "__main__":
    unittest.main()
