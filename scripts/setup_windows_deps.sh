#!/usr/bin/env bash
# Builds the libraries the Windows build links with (zlib, utf8proc, FreeType,
# GLFW, FriBidi, HarfBuzz) for x86_64-w64-mingw32, from the distribution's own
# source packages, as static libraries in .deps/mingw64, where
# cmake/mingw-w64-x86_64.cmake looks for them. Safe to run again: a library
# whose stamp file exists is skipped, so a second run only checks and returns.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$root/.deps"
prefix="$deps/mingw64"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
triple=x86_64-w64-mingw32
jobs="$(nproc)"

# The cross compilers (POSIX-threads flavour), the tools the builds run, and
# wine, which the toolchain file uses to run the Windows test programs.
packages=(
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  cmake meson ninja-build pkg-config dpkg-dev xz-utils bzip2
  wine wine64
)

# Source package and upstream version of each library (they also name its
# stamp file), in build order: FreeType needs the zlib built before it,
# HarfBuzz the FreeType.
libs=(
  "zlib 1.2.13"
  "utf8proc 2.8.0"
  "freetype 2.12.1"
  "glfw3 3.3.8"
  "fribidi 1.0.8"
  "harfbuzz 6.0.0"
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "setup_windows_deps: installing packages needs root; run this script as root or install sudo." >&2
    exit 1
  fi
}

stamp() { echo "$prefix/.stamp-$1-$2"; }

todo=()
zlib_todo=0
freetype_todo=0
for entry in "${libs[@]}"; do
  read -r name version <<<"$entry"
  if [ ! -f "$(stamp "$name" "$version")" ]; then
    todo+=("$entry")
    if [ "$name" = zlib ]; then zlib_todo=1; fi
    if [ "$name" = freetype ]; then freetype_todo=1; fi
  elif [ "$name" = freetype ] && [ "$zlib_todo" -eq 1 ]; then
    # FreeType is compiled against the zlib headers of the prefix; a new
    # zlib means a new FreeType.
    todo+=("$entry")
    freetype_todo=1
  elif [ "$name" = harfbuzz ] && [ "$freetype_todo" -eq 1 ]; then
    # HarfBuzz's FreeType functions likewise, against the FreeType headers.
    todo+=("$entry")
  fi
done

# One dpkg-query for all packages keeps the second run quick.
installed=" $(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${packages[@]}" 2>/dev/null |
  awk '$1 == "installed" {printf "%s ", $2}' || true) "
missing=()
for p in "${packages[@]}"; do
  case "$installed" in *" $p "*) ;; *) missing+=("$p") ;; esac
done

if [ "${#missing[@]}" -eq 0 ] && [ "${#todo[@]}" -eq 0 ]; then
  echo "setup_windows_deps: ready"
  exit 0
fi

# setup.sh enables the source entries and refreshes the lists before calling
# us; refresh once more only if the source lists are still not there.
need_update=0
if [ "${#missing[@]}" -gt 0 ]; then need_update=1; fi
if [ "${#todo[@]}" -gt 0 ] && [ -z "$(apt-cache showsrc glfw3 2>/dev/null)" ]; then
  need_update=1
fi
if [ "$need_update" -eq 1 ]; then
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
fi
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup_windows_deps: installing ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

mkdir -p "$prefix"
work="$(mktemp -d "$deps/mingw64-build.XXXXXX")"
current=""
finish() {
  local rc=$?
  rm -rf "$work"
  if [ "$rc" -ne 0 ] && [ -n "$current" ]; then
    echo "setup_windows_deps: building $current failed; run the script again once it is fixed." >&2
  fi
  return "$rc"
}
trap finish EXIT

# The upstream part of a Debian version: no epoch, no revision, no repack tag.
upstream_of() {
  local v="${1#*:}"
  v="${v%-*}"
  sed -E 's/([.+~]dfsg.*|[+~]ds.*)$//' <<<"$v"
}

# Prints the source versions of $1 the archive lists, newest first.
source_versions() {
  local sorted=() v i
  while read -r v; do
    [ -n "$v" ] || continue
    i=${#sorted[@]}
    sorted+=("$v")
    while [ "$i" -gt 0 ] && dpkg --compare-versions "${sorted[i-1]}" lt "$v"; do
      sorted[i]="${sorted[i-1]}"
      i=$((i - 1))
    done
    sorted[i]="$v"
  done < <(apt-cache showsrc "$1" 2>/dev/null |
    awk -v pkg="$1" '/^Package: /{p=$2} /^Version: / && p==pkg {print $2}' | sort -u)
  [ "${#sorted[@]}" -gt 0 ] && printf '%s\n' "${sorted[@]}"
}

# fetch <package> <upstream version> <folder>: unpacks into <folder> the newest
# source version of <package> with that upstream version that the archive
# actually serves (a listed version can be missing from a mirror).
fetch() {
  local pkg="$1" want="$2" dest="$3" dl="$work/dl-$1" v
  for v in $(source_versions "$pkg"); do
    [ "$(upstream_of "$v")" = "$want" ] || continue
    rm -rf "$dl"
    mkdir -p "$dl"
    # apt downloads as its own unprivileged user when it may write there.
    if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
      chmod 0755 "$work"
      chown _apt "$dl"
    fi
    if (cd "$dl" && apt-get source -q --download-only "$pkg=$v" >/dev/null); then
      (cd "$dl" && dpkg-source -x --no-check "${pkg}_${v#*:}.dsc" "$dest" >/dev/null)
      rm -rf "$dl"
      fetched_version="$v"
      return 0
    fi
    echo "setup_windows_deps: $pkg $v could not be downloaded; trying an older one." >&2
  done
  echo "setup_windows_deps: no downloadable source of $pkg $want found (is deb-src enabled?)." >&2
  return 1
}

# Every CMake build: our toolchain, -O2, static, installed into the prefix.
cmake_build() {
  local src="$1" build="$2"
  shift 2
  cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF \
    "$@" >"$build.log" 2>&1 || { cat "$build.log" >&2; return 1; }
}

# Every Meson build: a cross file naming the compilers of our toolchain file
# and the prefix's pkg-config files, -O2, static (the dependencies' static
# flags too), installed into the prefix. Subprojects are never used: a
# dependency missing from the prefix fails the build instead of being fetched.
meson_build() {
  local src="$1" build="$2" cross="$work/mingw-w64-x86_64.ini"
  shift 2
  cat >"$cross" <<EOF
[binaries]
c = '$triple-gcc-posix'
cpp = '$triple-g++-posix'
ar = '$triple-gcc-ar-posix'
ranlib = '$triple-gcc-ranlib-posix'
strip = '$triple-strip'
windres = '$triple-windres'
pkgconfig = 'pkg-config'

[properties]
pkg_config_libdir = '$prefix/lib/pkgconfig'

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
  meson setup "$build" "$src" --cross-file "$cross" \
    --prefix "$prefix" --libdir lib \
    --default-library static -Dprefer_static=true \
    -Doptimization=2 -Ddebug=false -Db_ndebug=true \
    --wrap-mode nofallback \
    "$@" >"$build.log" 2>&1 || { cat "$build.log" >&2; return 1; }
}

# Runs a build or install step quietly and shows its output only if it fails.
quiet() {
  local log="$work/step.log"
  "$@" >"$log" 2>&1 || { cat "$log" >&2; return 1; }
}

# zlib: the repacked source has no win32/ makefiles and its configure refuses
# MinGW, so CMake builds it. Only the static target is built (the DLL target
# needs the removed win32/zlib1.rc); it is installed under the usual name libz.a.
build_zlib() {
  local src="$1" build="$work/build-zlib"
  cmake_build "$src" "$build" \
    -DINSTALL_PKGCONFIG_DIR="$prefix/lib/pkgconfig"
  quiet cmake --build "$build" --target zlibstatic --parallel "$jobs"
  install -d "$prefix/include" "$prefix/lib/pkgconfig"
  install -m 0644 "$src/zlib.h" "$build/zconf.h" "$prefix/include/"
  install -m 0644 "$build/libzlibstatic.a" "$prefix/lib/libz.a"
  install -m 0644 "$build/zlib.pc" "$prefix/lib/pkgconfig/zlib.pc"
}

# utf8proc: its header marks every function __declspec(dllimport) on Windows
# unless UTF8PROC_STATIC is defined, and the .pc file it installs says
# -DUTF8PROC_EXPORTS instead, so users get the right define from Cflags here.
build_utf8proc() {
  local src="$1" build="$work/build-utf8proc"
  cmake_build "$src" "$build"
  quiet cmake --build "$build" --parallel "$jobs"
  quiet cmake --install "$build"
  # shellcheck disable=SC2016 # ${includedir} is for pkg-config, not the shell
  sed -i -E 's|^Cflags:.*|Cflags: -I${includedir} -DUTF8PROC_STATIC|' "$prefix/lib/pkgconfig/libutf8proc.pc"
}

# FreeType: zlib from our prefix and no other library. Colour glyphs (COLR
# layers, embedded bitmaps) stay in, as FreeType's defaults have them.
build_freetype() {
  local src="$1" build="$work/build-freetype"
  cmake_build "$src" "$build" \
    -DFT_REQUIRE_ZLIB=ON \
    -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
  grep -q "^ZLIB_LIBRARY_RELEASE:FILEPATH=$prefix/lib/libz.a$" "$build/CMakeCache.txt" || {
    echo "setup_windows_deps: FreeType did not pick up $prefix/lib/libz.a" >&2
    grep '^ZLIB_' "$build/CMakeCache.txt" >&2
    return 1
  }
  quiet cmake --build "$build" --parallel "$jobs"
  quiet cmake --install "$build"
}

# GLFW: the Win32 backend, library only.
build_glfw3() {
  local src="$1" build="$work/build-glfw3"
  cmake_build "$src" "$build" \
    -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF
  quiet cmake --build "$build" --parallel "$jobs"
  quiet cmake --install "$build"
}

# FriBidi: the library and its headers; its command-line tool and tests are
# not built.
build_fribidi() {
  local src="$1" build="$work/build-fribidi"
  meson_build "$src" "$build" -Ddocs=false
  quiet meson compile -C "$build" -j "$jobs" lib/fribidi:static_library
  quiet meson install -C "$build" --no-rebuild --tags devel
}

# HarfBuzz: the shaper with its FreeType functions (hb-ft) against the
# prefix's FreeType, which itself is built without HarfBuzz, so the two do not
# depend on each other in a circle. No GLib, Cairo, ICU, Graphite or Windows
# shaper backends, no tools, tests or documentation. The subset library is
# built too: meson install wants every library the project installs.
build_harfbuzz() {
  local src="$1" build="$work/build-harfbuzz"
  meson_build "$src" "$build" \
    -Dfreetype=enabled \
    -Dglib=disabled -Dgobject=disabled -Dcairo=disabled -Dchafa=disabled \
    -Dicu=disabled -Dgraphite2=disabled -Dgdi=disabled -Ddirectwrite=disabled \
    -Dtests=disabled -Dintrospection=disabled -Ddocs=disabled -Dbenchmark=disabled
  quiet meson compile -C "$build" -j "$jobs"
  quiet meson install -C "$build" --no-rebuild --tags devel
}

for entry in "${todo[@]}"; do
  read -r name version <<<"$entry"
  echo "setup_windows_deps: building $name $version for $triple"
  current="$name $version"
  rm -f "$prefix/.stamp-$name-"*
  fetched_version=""
  fetch "$name" "$version" "$work/src-$name"
  "build_$name" "$work/src-$name"
  rm -rf "$work/src-$name" "$work/build-$name" "$work/build-$name.log"
  echo "$fetched_version" >"$(stamp "$name" "$version")"
  current=""
done

echo "setup_windows_deps: ready"
