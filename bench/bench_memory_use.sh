#!/usr/bin/env bash
# Resident memory of the application over a working day: the real program from the build folder,
# on the development backend, on a private X server (Xvfb + openbox) with a private sound server
# whose microphone hears synthesised speech (espeak-ng), records ten meetings from the toolbar
# (each RECORDINGS_SECONDS long, 31 s: past the short-recording prompt) and then imports a spoken
# .m4a ten times through the import window, as a person does with xdotool. After each recording
# (its full audio uploaded) and each import (its upload done) it reports the resident and
# proportional set size (/proc/<pid>/smaps_rollup); a sampler reads the resident size every 0.5 s
# throughout and the peak of each step is reported beside it. References: the bare start (the
# signed-in window before anything is recorded) and the first recording's and first import's
# figures; the goal is the tenth within 20% of the first.
#
#   bench_memory_use [recordings [imports]]   (default 10 and 10, or MEMORY_BENCH_RECORDINGS and
#                                             MEMORY_BENCH_IMPORTS; the short form of
#                                             scripts/run-bench, MURVANE_BENCH_SHORT, 2 and 2)
# Environment: MURVANE_BUILD_DIR (the build folder holding bin/; default: this program's parent).
set -euo pipefail
here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
# Configured into the build folder's bench/ with the source folder filled in; run from the source
# folder, MURVANE_BUILD_DIR names the build.
source_dir=@MURVANE_SOURCE_DIR@
[[ "$source_dir" == @* ]] && source_dir=$(cd "$here/.." && pwd)
build=$(cd "${MURVANE_BUILD_DIR:-$here/..}" && pwd)
default_steps=10
[ -n "${MURVANE_BENCH_SHORT:-}" ] && default_steps=2
recordings=${1:-${MEMORY_BENCH_RECORDINGS:-$default_steps}}
imports=${2:-${MEMORY_BENCH_IMPORTS:-$default_steps}}
for tool in Xvfb openbox pulseaudio pactl paplay espeak-ng xdotool ffmpeg; do
    command -v "$tool" >/dev/null || { echo "bench_memory_use: $tool is not installed (scripts/bootstrap installs it)" >&2; exit 1; }
done
if [ -z "${MEMORY_BENCH_INSIDE:-}" ]; then
    MEMORY_BENCH_INSIDE=1 exec bash "$source_dir/Packages/MurvaneUI/Tests/run-under-xvfb" bash "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
profile=$(mktemp -d /tmp/murvane-memory-bench.XXXXXX)
export MURVANE_RUN_PROFILE=$profile MURVANE_DEV_ONBOARDING_DONE=1
mkdir -p "$profile/config/murvane" "$profile/documents"
pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --disallow-exit --log-target=file:"$profile/pulse.log" \
    -L "module-null-sink sink_name=bench_speakers" \
    -L "module-null-sink sink_name=bench_voice" \
    -L "module-remap-source master=bench_voice.monitor source_name=bench_microphone source_properties=device.description=Bench-microphone" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$profile/pulse.sock" &
pulse=$!
export PULSE_SERVER=unix:$profile/pulse.sock
until [ -S "$profile/pulse.sock" ] || ! kill -0 "$pulse" 2>/dev/null; do sleep 0.05; done
pactl set-default-sink bench_speakers
pactl set-default-source bench_microphone
espeak-ng -w "$profile/speech.wav" "Good morning everyone. Today we review the launch plan for the new application. \
Maria will finish the pricing page by Friday. The budget for marketing is twenty thousand dollars."
imported="$profile/documents/Team sync.m4a"
espeak-ng -s 150 -w "$profile/import.wav" "Good morning everyone. Today we plan the launch of the new import window. \
Thanks. I will write the release notes and send them by Friday."
ffmpeg -loglevel error -y -i "$profile/import.wav" -c:a aac "$imported"
runner=
speaker=
sampler=
finish() {
    local status=$?
    set +e
    [ -n "$speaker" ] && kill "$speaker" 2>/dev/null
    [ -n "$sampler" ] && kill "$sampler" 2>/dev/null
    if [ -n "$runner" ]; then
        kill "$runner" 2>/dev/null
        wait "$runner" 2>/dev/null
    fi
    kill "$pulse" 2>/dev/null
    [ "$status" -ne 0 ] && tail -20 "$profile/tour.log" >&2
    rm -rf "$profile"
    exit "$status"
}
trap finish EXIT
bash "$source_dir/scripts/run-dev" "$build" >"$profile/tour.log" 2>&1 &
runner=$!
wid=
for _ in $(seq 900); do
    wid=$(xdotool search --onlyvisible --name '^Murvane$' 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || { echo "bench_memory_use: the main window never showed" >&2; exit 1; }
for _ in $(seq 900); do
    grep -q "GET /api/task" "$profile/backend.log" 2>/dev/null && break
    sleep 0.1
done
sleep 4
# The window found first may have been a passing one.
wid=$(xdotool search --onlyvisible --name '^Murvane$' 2>/dev/null | tail -1)
xdotool windowmove "$wid" 0 0
xdotool windowsize "$wid" 1280 800
sleep 1.5
pid=
for candidate in $(pgrep -f "^$build/bin/murvane\$" || true); do
    tr '\0' '\n' <"/proc/$candidate/environ" 2>/dev/null | grep -qx "MURVANE_RUN_PROFILE=$profile" && pid=$candidate
done
[ -n "$pid" ] || { echo "bench_memory_use: the application's process was not found" >&2; exit 1; }
# The checklist's "Skip for now" and the meeting island's close.
xdotool mousemove 914 59 click 1
sleep 0.5
xdotool mousemove 437 691 click 1
sleep 5
(while kill -0 "$pid" 2>/dev/null; do
    awk '/^VmRSS:/{print $2}' "/proc/$pid/status" >>"$profile/samples" 2>/dev/null
    sleep 0.5
done) &
sampler=$!
sampled=0
# One step's figures: resident and proportional size now, the peak resident size sampled since
# the last step (MiB).
figures() {
    local rss pss peak total
    rss=$(awk '/^Rss:/{print int($2 / 1024)}' "/proc/$pid/smaps_rollup")
    pss=$(awk '/^Pss:/{print int($2 / 1024)}' "/proc/$pid/smaps_rollup")
    total=$(wc -l <"$profile/samples")
    peak=$(tail -n +"$((sampled + 1))" "$profile/samples" | sort -n | tail -1)
    sampled=$total
    peak=$(( ${peak:-0} / 1024 ))
    [ "$peak" -lt "$rss" ] && peak=$rss
    printf '%-12s rss %5d MiB   pss %5d MiB   peak %5d MiB\n' "$1" "$rss" "$pss" "$peak"
    echo "$rss" >"$profile/last"
}
# The toolbar's record button is pink while a recording runs.
recording() {
    [ "$(ffmpeg -loglevel error -f x11grab -video_size 1x1 -i "$DISPLAY+1262,50" -frames:v 1 -f rawvideo -pix_fmt rgb24 - \
        | od -An -tu1 | awk '{print ($1 > 245 && $2 < 235) ? "yes" : "no"}')" = yes ]
}
press() {
    xdotool windowfocus "$wid" 2>/dev/null || true
    xdotool mousemove 1205 57 click 1
}
uploads() { grep -c "$1" "$profile/backend.log" || true; }
within() {
    awk -v a="$1" -v b="$2" 'BEGIN { r = b / a; printf "%.2f of the first (%s)", r, (r <= 1.2 ? "within 20%" : "over 20%") }'
}
echo "murvane from $build: $recordings recordings of ${RECORDINGS_SECONDS:-31} s, then $imports imports"
figures "bare start"
first_recording=
for i in $(seq "$recordings"); do
    before=$(uploads "PUT /api/media/")
    (while true; do paplay -d bench_voice "$profile/speech.wav" || exit 0; done) &
    speaker=$!
    for _ in 1 2 3; do
        press
        for _ in $(seq 50); do recording && break; sleep 0.2; done
        recording && break
    done
    recording || { echo "bench_memory_use: recording $i never started" >&2; exit 1; }
    sleep "${RECORDINGS_SECONDS:-31}"
    for _ in 1 2 3 4 5; do
        press
        for _ in $(seq 50); do recording || break; sleep 0.2; done
        recording || break
    done
    kill "$speaker" 2>/dev/null
    speaker=
    for _ in $(seq 1200); do
        [ "$(uploads "PUT /api/media/")" -gt "$before" ] && break
        sleep 0.1
    done
    [ "$(uploads "PUT /api/media/")" -gt "$before" ] || { echo "bench_memory_use: recording $i was never uploaded" >&2; exit 1; }
    # The upload's last answers, the notes list's reload and the session's end.
    sleep 8
    figures "recording $i"
    [ -z "$first_recording" ] && first_recording=$(cat "$profile/last")
    last_recording=$(cat "$profile/last")
done
first_import=
for i in $(seq "$imports"); do
    before=$(uploads "GET /api/media-file/")
    # Import, the speech engine in the model picker, Browse, the file's path.
    xdotool mousemove 1096 57 click 1
    sleep 2
    xdotool mousemove 606 343 click 1
    sleep 1
    xdotool mousemove 587 458 click 1
    sleep 1
    xdotool mousemove 640 538 click 1
    sleep 2
    xdotool type --delay 10 "$imported"
    sleep 0.3
    xdotool key Return
    # Processing ends in the review, whose Upload button is blue.
    for _ in $(seq 240); do
        sleep 0.5
        [ "$(ffmpeg -loglevel error -f x11grab -video_size 1x1 -i "$DISPLAY+930,672" -frames:v 1 -f rawvideo -pix_fmt rgb24 - \
            | od -An -tu1 | awk '{print ($3 > 150 && $1 < 100) ? "blue" : ""}')" = blue ] && break
    done
    xdotool mousemove 955 672 click 1
    for _ in $(seq 600); do
        [ "$(uploads "GET /api/media-file/")" -gt "$before" ] && break
        sleep 0.1
    done
    [ "$(uploads "GET /api/media-file/")" -gt "$before" ] || { echo "bench_memory_use: import $i was never uploaded" >&2; exit 1; }
    sleep 6
    figures "import $i"
    [ -z "$first_import" ] && first_import=$(cat "$profile/last")
    last_import=$(cat "$profile/last")
done
# One line per goal for scripts/run-bench: the last step's resident size within 20% of the first's.
verdict() { # verdict <goal> <first MiB> <last MiB>
    awk -v goal="$1" -v a="$2" -v b="$3" 'BEGIN { r = b / a; printf "verdict: %s %s: %d MiB after the first, %d MiB after the last, %.2f of the first\n", (r <= 1.2 ? "met" : "missed"), goal, a, b, r }'
}
if [ -n "$first_recording" ]; then
    echo "recordings: the last at $(within "$first_recording" "$last_recording")"
    verdict "resident memory after $recordings recordings within 20% of the first" "$first_recording" "$last_recording"
fi
if [ -n "$first_import" ]; then
    echo "imports: the last at $(within "$first_import" "$last_import")"
    verdict "resident memory after $imports imports within 20% of the first" "$first_import" "$last_import"
fi
exit 0
