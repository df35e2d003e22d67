#!/usr/bin/env bash
# The renderer's --video per format, beside ffmpeg alone encoding the same frames from a
# file: whole-process seconds, the ratio to the show's own length, peak memory of
# vespera-render and of ffmpeg, and the file's size.
#   bench/video_bench.sh [RENDERER] [FORMATS] [-- RENDER ARGUMENTS]
#   bench/video_bench.sh build/vespera-render "mp4 mkv frames" -- --stop-after story_two
# "frames" is --frames into a folder (no ffmpeg; its size is the folder's files).
# The frames for ffmpeg's floor are kept in a scratch folder (VIDEO_BENCH_DIR, /var/tmp
# by default): the whole show at 1080p is 15 GB of raw frames.
set -euo pipefail
render=$(realpath "${1:-build/vespera-render}")
formats=${2:-mp4 webm mkv gif}
shift $(($# < 2 ? $# : 2))
[ "${1:-}" = "--" ] && shift
extra=("$@")
real_ffmpeg=$(command -v ffmpeg)
work=$(mktemp -d "${VIDEO_BENCH_DIR:-/var/tmp}/video-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

# ffmpeg as the renderer runs it, with each run's peak memory noted; in "keep" mode the
# frames call's input is kept in a file (and its arguments), and nothing is encoded.
cat >"$work/bin/ffmpeg" <<SHIM
#!/bin/sh
for a in "\$@"; do
  if [ "\$a" = "-" ] && [ "\${BENCH_MODE:-}" = keep ]; then
    printf '%s\n' "\$@" > "$work/frames.args"; cat > "$work/frames.raw"; exit 1
  fi
done
exec /usr/bin/time -f %M -a -o "$work/ffmpeg.peak" "$real_ffmpeg" "\$@"
SHIM
chmod +x "$work/bin/ffmpeg"

seconds_of() { /usr/bin/time -f %e -o "$work/t" "$@" >/dev/null 2>&1 || true; cat "$work/t" | tail -1; }

show=$("$render" --quiet "${extra[@]}" --trace - | tail -1 | sed 's/{"t":\([0-9.]*\).*/\1/')
"$render" --quiet "${extra[@]}" --audio "$work/sound.wav"
printf 'show %.3f s; %s\n' "$show" "$(nproc) processors, load $(cut -d' ' -f1 /proc/loadavg)"
printf '%-5s %9s %7s %11s %11s %9s %10s %7s %9s\n' format seconds "x real" "vespera MB" "ffmpeg MB" "size MB" "floor s" "x real" overhead
for format in $formats; do
  out="$work/v.$format"
  : >"$work/ffmpeg.peak"
  if [ "$format" = frames ]; then
    wall=$(seconds_of /usr/bin/time -f %M -o "$work/vespera.peak" "$render" --quiet "${extra[@]}" --frames "$out")
    printf '%-5s %9.2f %7.1f %11.1f %11s %9.1f %10s %7s %9s\n' frames "$wall" "$(echo "$show / $wall" | bc -l)" \
      "$(echo "$(tail -1 "$work/vespera.peak") / 1024" | bc -l)" - "$(echo "$(du -sb "$out" | cut -f1) / 1048576" | bc -l)" - - -
    rm -rf "$out"
    continue
  fi
  wall=$(PATH="$work/bin:$PATH" seconds_of /usr/bin/time -f %M -o "$work/vespera.peak" "$render" --quiet "${extra[@]}" --video "$out")
  # ffmpeg's peak is noted by the shim; the renderer's own, with frames thrown away unread
  # by ffmpeg, is its largest process in a run where ffmpeg keeps them (it encodes none).
  ffmpeg_peak=$(sort -n "$work/ffmpeg.peak" | tail -1)
  size=$(stat -c %s "$out")
  floor="-" floor_ratio="-" overhead="-"
  BENCH_MODE=keep PATH="$work/bin:$PATH" /usr/bin/time -f %M -o "$work/vespera.peak" "$render" --quiet "${extra[@]}" \
    --video "$work/k.$format" >/dev/null 2>&1 || true
  vespera_peak=$(tail -1 "$work/vespera.peak")
  if [ -s "$work/frames.args" ]; then
    # The same encoding from the file, and the same joining with the sound.
    mapfile -t args <"$work/frames.args"
    for i in "${!args[@]}"; do [ "${args[$i]}" = "-" ] && args[$i]="$work/frames.raw"; done
    unset 'args[${#args[@]}-1]'
    case $format in mp4) container=mp4 audio=(-c:a aac -b:a 128k -aac_tns 0 -aac_pns 0) ;;
      webm) container=webm audio=(-c:a libopus -b:a 128k) ;; *) container=matroska audio=(-c:a flac) ;; esac
    floor=$(W="$work" C="$container" seconds_of sh -c '"$0" "$@" && "$0" -v error -y -i "$W/f.$C" -i "$W/sound.wav" -map 0:v -map 1:a -c:v copy '"${audio[*]}"' -f "$C" "$W/j.$C"' \
      "$real_ffmpeg" "${args[@]}" "$work/f.$container")
    floor_ratio=$(echo "$show / $floor" | bc -l)
    overhead=$(echo "100 * ($wall / $floor - 1)" | bc -l)
    rm -f "$work/frames.raw" "$work/frames.args" "$work/f.$container" "$work/j.$container"
  fi
  printf '%-5s %9.2f %7.1f %11.1f %11s %9.1f %10s %7s %9s\n' "$format" "$wall" "$(echo "$show / $wall" | bc -l)" \
    "$(echo "$vespera_peak / 1024" | bc -l)" "$([ -n "$ffmpeg_peak" ] && printf %.1f "$(echo "$ffmpeg_peak / 1024" | bc -l)" || echo -)" \
    "$(echo "$size / 1048576" | bc -l)" "$floor" \
    "$([ "$floor_ratio" = - ] && echo - || printf %.1f "$floor_ratio")" "$([ "$overhead" = - ] && echo - || printf %+.1f%% "$overhead")"
  rm -f "$out" "$work/k.$format"
done
