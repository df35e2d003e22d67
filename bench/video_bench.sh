#!/usr/bin/env bash
# The renderer's --video per format, beside ffmpeg alone encoding the same frames from a
# file: whole-process seconds, the ratio to the show's own length, the CPU seconds of
# vespera-render and its ffmpeg runs together, the peak memory of vespera-render and of
# its largest ffmpeg, the file's size, and whether two runs gave the same bytes.
#   bench/video_bench.sh [RENDERER] [FORMATS] [-- RENDER ARGUMENTS]
#   bench/video_bench.sh build/vespera-render "mp4 mkv mp4@2160p frames" -- --stop-after story_two
# A format may name a size after @ and a quality after : (mp4@2160p:web is --size 2160p
# --quality web). "frames" is --frames into a folder (no ffmpeg; its size is the folder's
# files).
# The floor is ffmpeg alone encoding the frames the renderer sent it, from files: one
# run, and the same joining with the sound, where the renderer sends the whole video down
# one pipe; where it makes the video in parts, the same runs from a file each, as many at
# once as the renderer ran (their join, a fraction of a second of copying, is left out). The frames are
# kept in a scratch folder (VIDEO_BENCH_DIR, /var/tmp by default; the whole show at 1080p
# is 15 GB of raw frames), only where they fit in half the free space; VIDEO_BENCH_FLOOR=0
# skips it.
set -euo pipefail
render=$(realpath "${1:-build/vespera-render}")
formats=${2:-mp4 webm mkv gif mp4@2160p}
shift $(($# < 2 ? $# : 2))
[ "${1:-}" = "--" ] && shift
extra=("$@")
real_ffmpeg=$(command -v ffmpeg)
work=$(mktemp -d "${VIDEO_BENCH_DIR:-/var/tmp}/video-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/keep"

# ffmpeg as the renderer runs it, with each run's peak memory noted; in "keep" mode a run
# fed frames keeps them in a file of its own (and its arguments, and when it ran), and
# encodes nothing.
cat >"$work/bin/ffmpeg" <<SHIM
#!/bin/sh
for a in "\$@"; do
  if [ "\$a" = "-" ] && [ "\${BENCH_MODE:-}" = keep ]; then
    keep=\$(mktemp "$work/keep/run-XXXXXX")
    printf '%s\n' "\$@" > "\$keep.args"
    echo "\$(date +%s%N) 1" >> "$work/keep/runs"
    if [ "\${BENCH_FLOOR:-1}" = 1 ]; then cat > "\$keep.raw"; else cat > /dev/null; fi
    echo "\$(date +%s%N) -1" >> "$work/keep/runs"
    exit 0
  fi
done
exec /usr/bin/time -f %M -a -o "$work/ffmpeg.peak" "$real_ffmpeg" "\$@"
SHIM
chmod +x "$work/bin/ffmpeg"

# Runs a command: "wall user system peak-KB" of it and every child it waited for.
measure() { /usr/bin/time -f "%e %U %S %M" -o "$work/t" "$@" >/dev/null 2>&1 || true; tail -1 "$work/t"; }
mb() { echo "$1 / 1048576" | bc -l; }

show=$("$render" --quiet "${extra[@]}" --trace - | tail -1 | sed 's/{"t":\([0-9.]*\).*/\1/')
"$render" --quiet "${extra[@]}" --audio "$work/sound.wav"
printf 'show %.3f s; %s\n' "$show" "$(nproc) processors, load $(cut -d' ' -f1 /proc/loadavg)"
printf '%-10s %8s %7s %8s %11s %10s %9s %5s %8s %7s\n' format seconds "x real" "cpu s" "vespera MB" "ffmpeg MB" \
  "size MB" same "floor s" "x real"
for entry in $formats; do
  format=${entry%%[@:]*}
  size_args=()
  case $entry in *@*) size=${entry#*@}; size_args=(--size "${size%%:*}") ;; esac
  case $entry in *:*) size_args+=(--quality "${entry#*:}") ;; esac
  out="$work/v.$format"
  : >"$work/ffmpeg.peak"
  if [ "$format" = frames ]; then
    read -r wall user system peak < <(measure "$render" --quiet "${extra[@]}" "${size_args[@]}" --frames "$out")
    printf '%-10s %8.2f %7.1f %8.1f %11.1f %10s %9.1f %5s %8s %7s\n' "$entry" "$wall" "$(echo "$show / $wall" | bc -l)" \
      "$(echo "$user + $system" | bc -l)" "$(mb "$((peak * 1024))")" - "$(mb "$(du -sb "$out" | cut -f1)")" - - -
    rm -rf "$out"
    continue
  fi
  read -r wall user system _ < <(PATH="$work/bin:$PATH" measure "$render" --quiet "${extra[@]}" "${size_args[@]}" --video "$out")
  ffmpeg_peak=$(sort -n "$work/ffmpeg.peak" | tail -1)
  size=$(stat -c %s "$out")
  # A second run, for the promise that the same options give the same bytes.
  "$render" --quiet "${extra[@]}" "${size_args[@]}" --video "$work/again.$format"
  same=$(cmp -s "$out" "$work/again.$format" && echo yes || echo NO)
  rm -f "$work/again.$format"
  # The renderer's own peak is its largest process in a run where ffmpeg only takes the
  # frames (it encodes none). Its frames are kept for the floor where one pipe had them all
  # and they fit.
  floor_wanted=${VIDEO_BENCH_FLOOR:-1}
  [ "$format" = gif ] && floor_wanted=0
  if [ "$floor_wanted" = 1 ]; then
    # The raw frames' size (the master's xRGB is as large as 8/3 of its pixels in 4:2:0).
    free=$(df -B1 --output=avail "$work" | tail -1)
    case ${size_args[1]:-} in 2160p) pixels=$((2880 * 2160)) ;; 1440p) pixels=$((1920 * 1440)) ;; *) pixels=$((1440 * 1080)) ;; esac
    [ "$format" = mkv ] && pixels=$((640 * 400 * 8 / 3))
    fps=60
    # 4:2:0 is 1.5 bytes a pixel, 4:4:4 3, RGB 4; they must fit with 10 GB to spare.
    per_pixel=3
    case $entry in *:web) per_pixel="3 / 2" ;; mkv*) per_pixel=1 ;; *:lossless) per_pixel=4 ;; esac
    raw=$(echo "$pixels * $per_pixel * $fps * $show" | bc)
    [ "${raw%.*}" -lt $((free - 10 * 1024 * 1024 * 1024)) ] || floor_wanted=0
  fi
  rm -f "$work"/keep/*
  read -r _ _ _ vespera_peak < <(BENCH_MODE=keep BENCH_FLOOR=$floor_wanted PATH="$work/bin:$PATH" \
    measure "$render" --quiet "${extra[@]}" "${size_args[@]}" --video "$work/k.$format")
  floor="-" floor_ratio="-"
  mapfile -t kept < <(ls "$work"/keep/*.args 2>/dev/null)
  if [ "$floor_wanted" = 1 ] && [ "${#kept[@]}" -gt 1 ]; then
    # Each part's encoding from its file, as many at once as the renderer ran, each
    # starting as one ends.
    at_once=$(sort -n "$work/keep/runs" | awk '{n += $2; if (n > most) most = n} END {print most}')
    script="$work/parts.sh"
    : >"$script"
    for k in "${!kept[@]}"; do
      mapfile -t args <"${kept[$k]}"
      for i in "${!args[@]}"; do [ "${args[$i]}" = "-" ] && args[$i]="${kept[$k]%.args}.raw"; done
      unset 'args[${#args[@]}-1]'
      printf "%q " "$real_ffmpeg" "${args[@]}" "$work/part-$k.$format" >>"$script"
      printf '\n' >>"$script"
    done
    read -r floor _ _ _ < <(measure xargs -P "$at_once" -d '\n' -I{} bash -c '{}' <"$script")
    floor_ratio=$(printf %.1f "$(echo "$show / $floor" | bc -l)")
    rm -f "$work"/part-*
  elif [ "$floor_wanted" = 1 ] && [ "${#kept[@]}" = 1 ]; then
    # The same encoding from the file, and the same joining with the sound.
    mapfile -t args <"${kept[0]}"
    for i in "${!args[@]}"; do [ "${args[$i]}" = "-" ] && args[$i]="${kept[0]%.args}.raw"; done
    unset 'args[${#args[@]}-1]'
    case $format in mp4) container=mp4 audio=(-c:a aac -b:a 128k -aac_tns 0 -aac_pns 0) ;;
      webm) container=webm audio=(-c:a libopus -b:a 128k) ;; *) container=matroska audio=(-c:a flac) ;; esac
    read -r floor _ _ _ < <(W="$work" C="$container" measure sh -c '"$0" "$@" && "$0" -v error -y -i "$W/f.$C" -i "$W/sound.wav" -map 0:v -map 1:a -c:v copy '"${audio[*]}"' -f "$C" "$W/j.$C"' \
      "$real_ffmpeg" "${args[@]}" "$work/f.$container")
    floor_ratio=$(printf %.1f "$(echo "$show / $floor" | bc -l)")
    rm -f "$work/f.$container" "$work/j.$container"
  fi
  rm -f "$work"/keep/* "$out" "$work/k.$format"
  printf '%-10s %8.2f %7.1f %8.1f %11.1f %10s %9.1f %5s %8s %7s\n' "$entry" "$wall" "$(echo "$show / $wall" | bc -l)" \
    "$(echo "$user + $system" | bc -l)" "$(mb "$((vespera_peak * 1024))")" \
    "$([ -n "$ffmpeg_peak" ] && printf %.1f "$(mb "$((ffmpeg_peak * 1024))")" || echo -)" "$(mb "$size")" "$same" \
    "$floor" "$floor_ratio"
done
