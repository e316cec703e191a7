#!/usr/bin/env python3
"""Runs a command against the Windows build under wine, in a private Xvfb.

The wine prefix is the build's own (build/win64/wine-prefix by default), so
nothing of the user's ~/.wine is touched; its first start takes a while and is
done once here, before the command. Wine's downloads of Mono and Gecko are
turned off: the machine has no network and Veld needs neither.

    python3 tests/windows/wine_session.py [--prefix DIR] -- COMMAND...
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from xvfb_session import XvfbSession  # noqa: E402


def wine_environment(prefix, display):
    env = dict(os.environ)
    env.update({
        "WINEPREFIX": prefix,
        "WINEDEBUG": "-all",
        "WINEDLLOVERRIDES": "mscoree,mshtml=",
        "WINEARCH": "win64",
        "DISPLAY": display,
    })
    return env


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", default=os.path.join("build", "win64", "wine-prefix"))
    parser.add_argument("command", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    command = options.command[1:] if options.command[:1] == ["--"] else options.command
    if not command:
        parser.error("no command")
    prefix = os.path.abspath(options.prefix)
    os.makedirs(prefix, exist_ok=True)
    with XvfbSession(1280, 800) as x:
        env = wine_environment(prefix, x.display)
        try:
            subprocess.run(["wineboot", "--init"], env=env, check=True, timeout=300,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run(["wineserver", "--wait"], env=env, timeout=300)
            return subprocess.run(command, env=env).returncode
        finally:
            # Only this prefix's server: other wine sessions keep running.
            subprocess.run(["wineserver", "--kill"], env=env)


if __name__ == "__main__":
    sys.exit(main())
