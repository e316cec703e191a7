#!/usr/bin/env bash
# Seeds a demo profile in the folder given: a playlist of offline test
# patterns (and one dead entry with alternatives), today's guide for them, and
# a registry under PROFILE/data that selects the playlist. Veld runs on it
# with XDG_DATA_HOME=PROFILE/data.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
[ $# -eq 1 ] || { echo "uso: $0 PASTA_DO_PERFIL" >&2; exit 2; }
profile="$1"
data="$profile/data"
registry="$data/veldhome/playlists.txt"
playlist="$profile/demo.m3u"
guide="$profile/guide.xml"
mkdir -p "$data/veldhome"

# The playlist names the guide by its absolute path.
sed "s|@DEMO_GUIDE@|$guide|" resources/demo/demo.m3u >"$playlist"

# Today's guide: programmes every two hours around the clock.
{
  today="$(date +%Y%m%d)"
  offset="$(date +%z)"
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<tv generator-info-name="Veld demo">'
  for id in demo.teste demo.barras demo.mandelbrot demo.vida demo.cores; do
    echo "  <channel id=\"$id\"><display-name>$id</display-name></channel>"
  done
  titles=("Padrão de Teste" "Jornal da Manhã" "Sessão da Tarde" "Esporte ao Vivo" "Novela" "Filme da Noite")
  for id in demo.teste demo.barras demo.mandelbrot demo.vida demo.cores; do
    for hour in 00 02 04 06 08 10 12 14 16 18 20 22; do
      stop=$(printf '%02d' $((10#$hour + 2)))
      stop_day="$today"
      if [ "$stop" = "24" ]; then stop="00"; stop_day="$(date -d tomorrow +%Y%m%d)"; fi
      title="${titles[$(( (10#$hour / 2) % ${#titles[@]} ))]}"
      echo "  <programme start=\"${today}${hour}0000 ${offset}\" stop=\"${stop_day}${stop}0000 ${offset}\" channel=\"$id\">"
      echo "    <title lang=\"pt\">$title</title><desc lang=\"pt\">Programação de demonstração do Veld.</desc>"
      echo "  </programme>"
    done
  done
  echo '</tv>'
} >"$guide"

# Seeded once; a registry whose playlist is gone (the tree moved) is seeded again.
if [ ! -f "$registry" ] || ! grep -qF "|$playlist|" "$registry"; then
  printf 'Demonstração|%s||\n' "$playlist" >"$registry"
fi

