#!/usr/bin/env bash
# Seed corpora for the fuzz targets, made from generated pictures by
# vorit-pack: make_corpora.sh SEEDS_TOOL VORIT_PACK SAMPLE_TOUR OUT
set -euo pipefail
seeds="$1" pack="$2" sampleTour="$3" out="$4"
work="$out/work"
rm -rf "$out"
mkdir -p "$work"
for target in $(cat "$(dirname "$0")/targets"); do
  mkdir -p "$out/$target"
done
"$seeds" pictures "$work"
"$pack" panorama --equirect "$work/equirect.jpg" --layout cube --tile 16 --out "$work/cube.360"
"$pack" panorama --equirect "$work/equirect.png" --layout 26 --tile 16 --out "$work/26.360"
"$pack" panorama --equirect "$work/partial.jpg" --hfov 120 --layout 26 --tile 16 --out "$work/partial.360"
"$pack" link "$work/cube.360" "$work/26.360" --spot 30 -5 25 > "$work/360.pan"
cat "$sampleTour" >> "$work/360.pan"
"$pack" build --viewer "$work/viewer" --out "$work/Cube.exe" "$work/cube.360" "360.pan=$work/360.pan" >/dev/null
"$pack" build --viewer "$work/viewer" --out "$work/Tour.exe" "360.pan=$work/360.pan" >/dev/null

cp "$work/Cube.exe" "$work/Tour.exe" "$out/payload/"
cp "$work/360.pan" "$out/tour/"
cp "$sampleTour" "$out/tour/sample.pan"
choice=0
for p in cube 26 partial; do
  "$seeds" plain "$work/$p.360" "$out/panorama/$p" "$choice"
  choice=$((choice + 13))
  "$seeds" plain "$work/$p.360" "$out/place/$p"
  { printf '\002'; cat "$out/place/$p"; } > "$out/thumbnail/$p"
  cp "$work/$p.360" "$out/pack_info/"
  cp "$work/$p.360" "$out/pack_repack/"
done
cp "$work/Cube.exe" "$out/pack_info/"
for p in equirect.jpg partial.jpg odd.jpg grey.jpg equirect.png grey.png; do
  cp "$work/$p" "$out/pack_picture/"
done
flag=0
for p in equirect.jpg odd.jpg grey.jpg; do
  { printf "\\$(printf %03o $flag)"; cat "$work/$p"; } > "$out/bitmap/$p"
  flag=$((flag + 3))
done
cp "$work/gpano.jpg" "$work/gpano.png" "$work/equirect.jpg" "$out/metadata/"
# Settings as xscreensaver-settings writes them, and a short hand-written file.
cat >"$out/xscreensaver/written" <<'EOF'
# XScreenSaver Preferences File
timeout:	0:10:00
mode:		random
selected:	-1

programs:							      \
				maze --root				    \n\
- GL: 				superquadrics --root			    \n\
  "Qix (solid)" 		qix --root -solid -segments 100 \n\
				flame --root				    \n

pointerHysteresis:	10
EOF
printf 'mode: one\nprograms: maze --root \\n "Vorit" GL: x --root\n! comment\n' \
  >"$out/xscreensaver/short"
rm -rf "$work"
