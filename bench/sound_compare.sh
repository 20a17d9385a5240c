#!/usr/bin/env bash
# What a player hears from two builds, side by side: each plays the title,
# games with the drop held and the initials entry through the tests' card
# that plays by the clock (tests/support/fake_card.c), its sound captured at
# real time (bench/mix_report.py --card). Printed per build and screen: the
# loudness, peaks and samples at full scale, the card's underruns, how long
# after its frame each effect was heard, and the level of what lies above
# 11 kHz (sox, a high-pass at 11 kHz).
#
#   bench/sound_compare.sh BUILD_DIR_A BUILD_DIR_B [SECONDS]
#
# Each BUILD_DIR holds a zerurada with its own datafile and patch set; the
# card and the sample log come from the second. SECONDS (90) is rounded
# down to whole loops of the title's and the initials' tunes.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
a=$1 b=$2 seconds=${3:-90}
python3=$(command -v /usr/bin/python3 || command -v python3)
for session in title game initials; do
  for build in "$a" "$b"; do
    out=$(MIX_REPORT_KEEP=1 "$python3" "$top/bench/mix_report.py" --game "$build/zerurada" \
      --datafile "$build/zerurada.dat" --patches "$build/patches.dat" --objects "$build/data/objects" \
      --starts "$b/tests/libsample_starts.so" --card "$b/tests/libasound_module_pcm_zerucard.so" \
      sound "$session" "$seconds")
    echo "== $build: $out"
    # The capture just kept: the newest of mix_report's directories.
    dir=$(ls -dt /tmp/zerurada-mix-* | head -1)
    high=$(sox -t raw -e unsigned -b 16 -c 2 -r 44100 "$dir/sound.raw" -n sinc 11000 stats 2>&1 |
      awk '/RMS lev dB/ {print $4}')
    all=$(sox -t raw -e unsigned -b 16 -c 2 -r 44100 "$dir/sound.raw" -n stats 2>&1 |
      awk '/RMS lev dB/ {print $4}')
    echo "  above 11 kHz: RMS $high dBFS (all of it: $all dBFS)"
    rm -rf "$dir"
  done
done
