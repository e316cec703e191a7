#!/usr/bin/env bash
# Installs everything Veld builds, tests and runs with, from the distribution's
# own archive, and builds Dear ImGui from the distribution's source package with
# our configuration. Safe to run again: a second run only checks and returns.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$root/.deps"

packages=(
  build-essential cmake ninja-build pkg-config dpkg-dev
  libglfw3-dev libgl-dev libfreetype-dev libstb-dev libutf8proc-dev
  libsodium-dev zlib1g-dev libx11-dev libharfbuzz-dev libfribidi-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  mpv curl zenity fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji fonts-symbola fonts-dejavu-core
  xvfb xdotool x11-utils ffmpeg imagemagick python3 tzdata
  lintian desktop-file-utils appstream man-db nsis
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "setup: installing packages needs root; run this script as root or install sudo." >&2
    exit 1
  fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Source entries are derived from the machine's own binary entries, so the
# repository never names an archive host.
enable_sources() {
  local list=/etc/apt/sources.list.d/veld-deb-src.list
  local deb822=/etc/apt/sources.list.d/veld-deb-src.sources
  [ -e "$list" ] || [ -e "$deb822" ] && return 1
  local tmp
  tmp="$(mktemp)"
  local found=0
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    case "$f" in "$list") continue ;; esac
    if grep -E '^[[:space:]]*deb[[:space:]]' "$f" >/dev/null; then
      grep -E '^[[:space:]]*deb[[:space:]]' "$f" | sed -E 's/^[[:space:]]*deb[[:space:]]/deb-src /' >>"$tmp"
      found=1
    fi
  done
  if [ -s "$tmp" ]; then
    as_root install -m 0644 "$tmp" "$list"
  fi
  : >"$tmp"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    case "$f" in "$deb822") continue ;; esac
    # Keep only stanzas that offer binary packages, turned into source stanzas.
    awk 'BEGIN{RS=""; ORS="\n\n"} /(^|\n)Types:[^\n]*deb([ \n]|$)/ { gsub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$f" >>"$tmp"
    found=1
  done
  if [ -s "$tmp" ]; then
    as_root install -m 0644 "$tmp" "$deb822"
  fi
  rm -f "$tmp"
  [ "$found" -eq 1 ] || { echo "setup: no apt entries found to derive source entries from." >&2; exit 1; }
  return 0
}

need_update=0
if [ "${#missing[@]}" -gt 0 ]; then
  need_update=1
fi
if [ ! -f "$deps/imgui/imgui.h" ]; then
  if enable_sources; then need_update=1; fi
  if ! apt-cache showsrc imgui >/dev/null 2>&1 || [ -z "$(apt-cache showsrc imgui 2>/dev/null)" ]; then
    need_update=1
  fi
fi

if [ "$need_update" -eq 1 ]; then
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
fi
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Dear ImGui: the binary package is built with 16-bit characters, which cannot
# hold the emoji beyond U+FFFF our labels use, so we compile its sources.
if [ ! -f "$deps/imgui/imgui.h" ]; then
  mkdir -p "$deps/src"
  (cd "$deps/src" && rm -rf imgui-* imgui_* && apt-get source -q --download-only imgui && dpkg-source -x --no-check imgui_*.dsc imgui-src >/dev/null)
  rm -rf "$deps/imgui"
  mv "$deps/src/imgui-src" "$deps/imgui"
  rm -rf "$deps/src"
fi
# The Windows build's toolchain, wine to test it, and its libraries compiled
# for the target from the distribution's source packages.
bash "$root/scripts/setup_windows_deps.sh"
echo "setup: ready"
