#!/usr/bin/env bash
# Builds Veld (installing what it needs on the first run) and starts it on a
# demo profile under the build tree: a playlist of offline test patterns, one
# dead entry with alternatives, and today's guide for them. The user's own
# data is never read or changed. `scripts/run.sh --own-profile` starts Veld on
# the user's own profile instead.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build build/release --target veld

if [ "${1:-}" = "--own-profile" ]; then
  exec build/release/src/veld
fi

profile="$root/build/release/demo-profile"
bash scripts/seed_demo_profile.sh "$profile"
XDG_DATA_HOME="$profile/data" exec build/release/src/veld
