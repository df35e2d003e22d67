#!/usr/bin/env bash
# golden.sh RENDERER OUTDIR: the renderer's whole-show outputs that must never change
# unless a change means them to: a still at every scene end and at a few polls, the
# audio, the trace and the final text, for a plain run, a run at twice the pace and a
# run quit with Escape. Compare two such folders with `diff -r`.
set -euo pipefail
render=$1
out=$2
mkdir -p "$out"
# The last scene never ends: the program's exit ends it, so its picture is the end shot.
scenes=(start opening_frame presenter_and_title story_one party_screen story_two color_sweeps first_tune
        between_parts lucky_star logo_and_credits)
shots=()
for s in "${scenes[@]}"; do shots+=(--shot "$s=$out/$s.png"); done
for p in 1 50 500 2000; do shots+=(--shot "poll:$p=$out/poll-$p.png"); done
"$render" --quiet "${shots[@]}" --audio "$out/show.wav" --trace "$out/show.jsonl" --text "$out/show.txt"
"$render" --quiet --speed 2 --trace "$out/fast.jsonl" --text "$out/fast.txt" --shot "end=$out/fast-end.png"
"$render" --quiet --key 20=esc --trace "$out/quit.jsonl" --text "$out/quit.txt" --audio "$out/quit.flac"
"$render" --quiet --key 30=a --key 31=space --key poll:900=f1 --trace "$out/keys.jsonl" --shot "end=$out/keys-end.png"
( cd "$out" && sha256sum -- *.png *.wav *.flac *.jsonl *.txt > SHA256SUMS )
