#!/usr/bin/env bash
# Measures the game and writes docs/performance.md: the cost of a frame of
# each screen, presenting at 1x and 3x, pacing, CPU share, start-up time and
# peak memory, and the running game's cost per thread beside the X server's,
# side by side with a baseline build (BASELINE, a git revision: by default the
# main before frames went out as rectangles and the background thread slept;
# ROUNDS and SECONDS set the comparison's size), and this build's 4:3 picture
# beside its square pixels. Needs the test packages
# (scripts/deps.sh test). Takes about half an hour.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-report"
out="$top/docs/performance.md"
baseline=${BASELINE:-bba2072}
rounds=${ROUNDS:-8}
seconds=${SECONDS_PER_WINDOW:-20}

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZERU_TESTS=OFF -DZERU_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target zerurada screens_bench present_frame_bench \
  present_bench rules_bench replay_bench >/dev/null

# The baseline, built from its own checkout beside this one.
base_src="$top/build-report-baseline/src"
if [ ! -d "$base_src" ]; then
  git -C "$top" worktree add --detach "$base_src" "$baseline" >/dev/null
fi
git -C "$base_src" checkout -q --detach "$baseline"
cmake -S "$base_src" -B "$top/build-report-baseline/build" -DCMAKE_BUILD_TYPE=Release \
  -DZERU_TESTS=OFF -DZERU_BENCH=OFF >/dev/null
cmake --build "$top/build-report-baseline/build" -j"$(nproc)" --target zerurada >/dev/null

tmp=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$tmp"' EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$tmp/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
display=":$(cat "$tmp/display")"

"$build/bench/screens_bench" >"$tmp/screens"
DISPLAY=$display "$build/bench/present_frame_bench" 1 >"$tmp/present1"
DISPLAY=$display "$build/bench/present_frame_bench" 3 >"$tmp/present3"
DISPLAY=$display ZERURADA_ASPECT=4:3 "$build/bench/present_frame_bench" 3 >"$tmp/present3_four_three"
"$build/bench/present_bench" --benchmark_format=json 2>/dev/null >"$tmp/present_bench"
"$build/bench/rules_bench" --benchmark_format=json 2>/dev/null >"$tmp/rules_bench"
"$build/bench/replay_bench" --benchmark_format=json 2>/dev/null >"$tmp/replay_bench"
python3=$(command -v /usr/bin/python3 || command -v python3)
"$python3" "$top/bench/perf_report.py" --game "$build/zerurada" \
  --datafile "$build/zerurada.dat" --patches "$build/patches.dat" >"$tmp/live"
"$python3" "$top/bench/cpu_compare.py" --game "baseline=$top/build-report-baseline/build/zerurada" \
  --game "this=$build/zerurada" --game "four-three=$build/zerurada" \
  --build-env "four-three:ZERURADA_ASPECT=4:3" --datafile "$build/zerurada.dat" \
  --patches "$build/patches.dat" --rounds "$rounds" --seconds "$seconds" \
  --json "$tmp/compare.json" >"$tmp/compare.md" 2>/dev/null
# Without shared memory (an Xvfb without MIT-SHM, as a display over TCP or
# ssh has it), at 4x in a window and in full screen, sound off.
for where in window fullscreen; do
  flag=""
  [ "$where" = fullscreen ] && flag="--fullscreen"
  "$python3" "$top/bench/cpu_compare.py" --game "baseline=$top/build-report-baseline/build/zerurada" \
    --game "this=$build/zerurada" --datafile "$build/zerurada.dat" --patches "$build/patches.dat" \
    --rounds "$rounds" --seconds "$seconds" --scale 4 --sound off --no-shm $flag \
    --json "$tmp/noshm_$where.json" >/dev/null 2>&1
done
for server in shm noshm; do
  "$python3" "$top/bench/key_latency.py" --game "$build/zerurada" --datafile "$build/zerurada.dat" \
    --patches "$build/patches.dat" --presses 150 --server "$server" >"$tmp/latency_$server"
done
for who in baseline this; do
  game="$top/build-report-baseline/build/zerurada"
  [ "$who" = this ] && game="$build/zerurada"
  "$python3" "$top/bench/damage_watch.py" --game "$game" --datafile "$build/zerurada.dat" \
    --patches "$build/patches.dat" --seconds 10 >"$tmp/damage_$who"
done

"$python3" - "$tmp" "$out" "$baseline" "$rounds" "$seconds" <<'PY'
import json, re, sys, platform, datetime
tmp, out, baseline, rounds, seconds = sys.argv[1:6]
screens = {l.split()[0]: float(l.split()[1]) for l in open(tmp + "/screens")}
live = {l.split()[0]: float(l.split()[1]) for l in open(tmp + "/live")}
def present(scale, shape=""):
    text = open("%s/present%d%s" % (tmp, scale, shape)).read()
    full = re.search(r"every pixel changes\) mean ([\d.]+) ms, median ([\d.]+) ms, p99 ([\d.]+)", text)
    few = re.search(r"3000 pixels change\) mean ([\d.]+) ms, median ([\d.]+) ms, p99 ([\d.]+)", text)
    pace = re.search(r"mean period ([\d.]+) ms .*p99 deviation ([\d.]+) ms", text)
    return ([float(v) for v in full.groups()], [float(v) for v in pace.groups()],
            [float(v) for v in few.groups()])
def bench_rows(name):
    import json
    rows = []
    for b in json.load(open(tmp + "/" + name))["benchmarks"]:
        if "per_frame" in b:  # a whole effect, timed per frame
            rows.append((b["name"] + " (one frame)", b["per_frame"] * 1e6, "us"))
        else:
            rows.append((b["name"], b["real_time"], b["time_unit"]))
    return rows
p1, p3 = present(1), present(3)
cpu = open("/proc/cpuinfo").read()
model = re.search(r"model name\s*:\s*(.*)", cpu).group(1)
lines = []
w = lines.append
w("# Performance")
w("")
w("Measured by `bench/report.sh` on %s (%s, %d cores), %s, Release build, "
  "in a virtual X server (Xvfb, 24-bit). A frame lasts 1/70 s = 14.29 ms."
  % (datetime.date.today().isoformat(), model, cpu.count("processor\t:"), platform.platform()))
w("")
w("## Cost of one frame, without its wait")
w("")
w("The game's own work per frame of each screen (headless, `bench/screens_bench`), "
  "then with presenting it in a window at 1x and 3x (`bench/present_frame_bench`: "
  "palette conversion and scaling straight into the window's lines, only the pixels "
  "that changed since the last frame). Screens that change all over (title, game over, "
  "pause, instructions) are counted with the cost of a frame where every pixel changes, "
  "the others with that of a frame where 3000 pixels change.")
w("")
w("| screen | game work | at 1x | at 3x | share of a frame at 3x |")
w("|---|---|---|---|---|")
names = {"title": ("title (melt)", 0), "play": ("game (1000 stars)", 2), "pause": ("pause", 0),
         "game-over": ("game over", 0), "initials": ("initials entry", 2),
         "instructions": ("instructions", 0)}
for key, (label, kind) in names.items():
    ms = screens[key]
    a, b = p1[kind][0], p3[kind][0]
    w("| %s | %.3f ms | %.3f ms | %.3f ms | %.1f%% |" % (label, ms, ms + a, ms + b,
                                                       100 * (ms + b) / (1000 / 70)))
w("")
w("Presenting alone (mean / median / 99th percentile; target at 3x: at most 0.5 ms):")
w("")
w("| frame | 1x | 3x |")
w("|---|---|---|")
w("| every pixel changes | %.3f / %.3f / %.3f ms | %.3f / %.3f / %.3f ms |" % (tuple(p1[0]) + tuple(p3[0])))
w("| 3000 pixels change | %.3f / %.3f / %.3f ms | %.3f / %.3f / %.3f ms |" % (tuple(p1[2]) + tuple(p3[2])))
w("")
w("## Pacing")
w("")
w("700 presented frames on the monotonic clock:")
w("")
w("| scale | mean period | 99th-percentile deviation from 14.286 ms |")
w("|---|---|---|")
w("| 1x | %.3f ms | %.3f ms |" % (p1[1][0], p1[1][1]))
w("| 3x | %.3f ms | %.3f ms |" % (p3[1][0], p3[1][1]))
w("")
w("## The running game")
w("")
w("CPU time of the game's process over 10 s (the X server's own work not counted), "
  "and in brackets that of its main thread, where all of the game's own work runs: "
  "the keys from SDL, the drawing, and the sound mixed at the end of every frame. "
  "Without sound it is the only thread. With sound the rest is SDL's audio threads "
  "(the device's drains what was mixed) and the sound output's keeper and watch "
  "(the watch mixes only when the main thread is late).")
w("")
w("| | 1x | 3x | target at 3x |")
w("|---|---|---|---|")
for screen, key, target in (("title screen", "title", "4%"), ("game", "game", "2.5%")):
    w("| %s | %.1f%% (%.1f%%) | %.1f%% (%.1f%%) | %s |"
      % (screen, 100 * live[key + "_share_1x"], 100 * live[key + "_main_share_1x"],
         100 * live[key + "_share_3x"], 100 * live[key + "_main_share_3x"], target))
w("")
w("Start-up to the first presented frame: %.0f ms at 1x, %.0f ms at 3x (target under 300 ms). "
  "Peak resident memory: %.1f MiB at 1x, %.1f MiB at 3x (target under 40 MiB)."
  % (live["startup_ms_1x"], live["startup_ms_3x"], live["peak_rss_kib_1x"] / 1024,
     live["peak_rss_kib_3x"] / 1024))
w("")
compare = json.load(open(tmp + "/compare.json"))
w("## Side by side with the baseline")
w("")
w("At 3x, the baseline (%s) and this build run in turn, %s rounds of %s s on each screen, "
  "medians of the rounds; sound off (-q) and on (its output paced at real time through "
  "`tests/e2e/pacer.py`). The X server is the virtual one each run gets to itself; in a game the "
  "measurement also sends a key every quarter second, which costs the server the same for "
  "both builds. Wake-ups are context switches a second of each thread, main first (this "
  "build has threads besides the main one only with sound: the sound output's and SDL's; "
  "the baseline had the library's background and timer threads)." % (baseline, rounds, seconds))
w("")
w("| build | sound | screen | game process | main thread | X server | together | wake-ups a second | peak memory |")
w("|---|---|---|---|---|---|---|---|---|")
for key, entry in compare.items():
    build, sound = key.split("/")
    for screen in ("title", "game"):
        e = entry[screen]
        w("| %s | %s | %s | %.2f%% | %.2f%% | %.2f%% | %.2f%% | %s | %.1f MiB |"
          % (build, sound.replace("sound ", ""), screen, 100 * e["game"], 100 * e["main"],
             100 * e["x"], 100 * e["sum"], ", ".join("%.0f" % v for v in e["wakeups"]),
             entry["rss_kib"] / 1024))
w("")
w("This build against the baseline (the targets, set with sound off: the title at most 0.65 and a game "
  "at most 0.55 of the baseline, for the process alone and with the X server):")
w("")
def ratio_rows(over, under, fields):
    for sound in ("sound off", "sound on"):
        for screen in ("title", "game"):
            a, b = compare[under + "/" + sound][screen], compare[over + "/" + sound][screen]
            w("| %s | %s | %s |" % (sound.replace("sound ", ""), screen,
                                    " | ".join("%.2f" % (b[f] / a[f]) for f in fields)))
w("| sound | screen | game process | together |")
w("|---|---|---|---|")
ratio_rows("this", "baseline", ("game", "sum"))
w("")
w("The 4:3 picture (`ZERURADA_ASPECT=4:3`, a 960 x 720 window, `four-three` above) against "
  "square pixels of the same build (960 x 600), from the same rounds (the target: at most 1.3):")
w("")
w("| sound | screen | game process | X server | together |")
w("|---|---|---|---|---|")
ratio_rows("four-three", "this", ("game", "x", "sum"))
p43 = present(3, "_four_three")
w("")
w("Presenting alone at 3x in the 4:3 shape (mean / median / 99th percentile): every pixel "
  "changes %.3f / %.3f / %.3f ms, 3000 pixels change %.3f / %.3f / %.3f ms (square pixels: "
  "%.3f / %.3f / %.3f and %.3f / %.3f / %.3f ms). `BM_ScaleFrame` below times the scaling "
  "alone, both shapes, and counts the clip rectangles a frame sends."
  % (tuple(p43[0]) + tuple(p43[2]) + tuple(p3[0]) + tuple(p3[2])))
for key in ("baseline/sound on", "this/sound on"):
    e = compare[key]
    if e.get("late_reads") is not None:
        w("")
        w("%s: %d of %d sound reads of 10 ms found the game behind." % (key.split("/")[0],
                                                                       e["late_reads"], e["reads"]))
w("")
w("## Without shared memory")
w("")
w("A server without MIT-SHM (Xvfb `-extension MIT-SHM`; a display over TCP or ssh is "
  "the same): at 4x, sound off, in a window (1280 x 800 on 1280 x 1024) and in full "
  "screen (1280 x 1024), %s rounds of %s s each, medians. Every frame's pixels travel "
  "through the socket." % (rounds, seconds))
w("")
w("| build | where | screen | game process | main thread | X server | together |")
w("|---|---|---|---|---|---|---|")
for where in ("window", "fullscreen"):
    noshm = json.load(open("%s/noshm_%s.json" % (tmp, where)))
    for key, entry in noshm.items():
        for screen in ("title", "game"):
            e = entry[screen]
            w("| %s | %s | %s | %.2f%% | %.2f%% | %.2f%% | %.2f%% |"
              % (key.split("/")[0], where.replace("fullscreen", "full screen"), screen,
                 100 * e["game"], 100 * e["main"], 100 * e["x"], 100 * e["sum"]))
w("")
w("A key press to the frame that shows it reaching the X server (`bench/key_latency.py`, "
  "F2 on the title at 3x, sound off):")
w("")
for server in ("shm", "noshm"):
    w("- " + open("%s/latency_%s" % (tmp, server)).read().strip())
w("")
w("How frames reach the display, on the title (`bench/damage_watch.py`, 10 s):")
w("")
for who in ("baseline", "this"):
    w("- %s: %s" % (who, open(tmp + "/damage_" + who).read().strip()))
w("")
w("## Pieces of a frame")
w("")
w("| benchmark | time |")
w("|---|---|")
for name, t, unit in bench_rows("present_bench") + bench_rows("rules_bench") + bench_rows("replay_bench"):
    w("| `%s` | %.1f %s |" % (name, t, unit))
w("")
w("The title's melt is the dearest part of any frame: the rules make it draw two")
w("random numbers for every pixel brighter than index 200, and once the glow has")
w("built up nine pixels in ten are, so one melt draws about 116,000 numbers. The")
w("game's generator gives the C library's sequence without its lock (glibc's")
w("`rand()` alone cost 0.9 ms a frame here), and the melt takes the numbers from")
w("batches made ahead in a flat history, each pair turned into its copy's offset")
w("from the pixel four pairs at a time, so that a copy's store waits on one load.")
w("")
w("In a game the thousand stars touch most rows while changing about 3% of the")
w("pixels: such a frame goes out as one copy from a shared pixmap of the window's")
w("memory clipped to the runs drawn, so the X server copies those pixels only.")
# The sound's own section is measured apart (its commands are in it) and
# kept as it stands.
try:
    old = open(out).read()
    kept = old[old.index("\n## Sound\n"):]
except (OSError, ValueError):
    kept = ""
open(out, "w").write("\n".join(lines) + "\n" + kept)
print(open(out).read())
PY
