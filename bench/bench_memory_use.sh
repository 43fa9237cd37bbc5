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
# Environment: MURVANE_BUILD_DIR (the build folder holding bin/; default: this program's parent);
# MEMORY_BENCH_SHOTS, a folder the screen is saved into at each step.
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
# The controls are found where the program has put them, read from the program over the
# accessibility bus (scripts/tour-find, as the tours do), and every step waits for what it did to
# show (the backend's requests, the window's controls) with hang guards far above a loaded run.
source "$source_dir/scripts/tour-window"
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
profile=$(mktemp -d /tmp/murvane-memory-bench.XXXXXX)
export MURVANE_RUN_PROFILE=$profile MURVANE_DEV_ONBOARDING_DONE=1
# The screen at each step, to see where a run went.
shots=${MEMORY_BENCH_SHOTS:-}
[ -n "$shots" ] && mkdir -p "$shots"
shot() {
    [ -n "$shots" ] || return 0
    ffmpeg -loglevel error -y -f x11grab -video_size "$TOUR_SCREEN" -i "$DISPLAY" -frames:v 1 "$shots/$1.png" || true
}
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
# waited <seconds> <command>...: until the command holds, for at most that long (by the clock: a
# command that reads the accessibility bus may itself take seconds on a loaded machine).
waited() {
    local until=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$until" ] || return 1
        sleep 0.2
    done
}
logged() { grep -qs "$2" "$profile/$1"; }
waited 300 tour_main_window_shows || { echo "bench_memory_use: the main window never showed" >&2; exit 1; }
waited 300 logged backend.log "GET /api/task" || { echo "bench_memory_use: the signed-in window never loaded its tasks" >&2; exit 1; }
# The window found first may have been a passing one.
wid=$(xdotool search --onlyvisible --name '^Murvane$' 2>/dev/null | tail -1)
tour_attach "$wid" "$profile"
tour_move_window "$wid" 0 0
xdotool windowsize --sync "$wid" 1280 800
tour_window_inside "$wid"
pid=
for candidate in $(pgrep -f "^$build/bin/murvane\$" || true); do
    tr '\0' '\n' <"/proc/$candidate/environ" 2>/dev/null | grep -qx "MURVANE_RUN_PROFILE=$profile" && pid=$candidate
done
[ -n "$pid" ] || { echo "bench_memory_use: the application's process was not found" >&2; exit 1; }
[ "$pid" = "$TOUR_PID" ] || { echo "bench_memory_use: the main window ($TOUR_PID) is not the application's ($pid)" >&2; exit 1; }
# The toolbar's record button, once the window shows it on the accessibility bus.
toolbar_button() { tour_find_now "push button" "$1" --inside "tool bar:.*"; }
waited 300 toolbar_button "Start Recording" || { echo "bench_memory_use: the toolbar never showed its Start Recording button" >&2; exit 1; }
tour_settle
shot 1-signed-in
# The meeting reminders' island (the sample's calendar has a meeting starting now) closed once it
# is up, and the checklist's "Skip for now" where it still shows: the Home page behind the walk.
for _ in $(seq 40); do [ -n "$(tour_reminder_island)" ] && break; sleep 0.5; done
tour_close_reminders
if tour_find_now "push button" "Skip for now"; then
    tour_click "$FOUND_X" "$FOUND_Y" "the checklist's Skip for now"
fi
tour_settle
shot 2-home
# The bare start is taken once the window has rested from its first loads.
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
# The toolbar's record button reads "Stop Recording" while a recording runs; pressed where it is.
press() {
    toolbar_button "$1" || return 1
    xdotool windowfocus "$wid" 2>/dev/null || true
    xdotool mousemove "$FOUND_X" "$FOUND_Y" click 1
}
recording() { toolbar_button "Stop Recording"; }
stopped() { toolbar_button "Start Recording"; }
counted() { [ "$(uploads "$1")" -gt "$2" ]; }
# The model picker's menu: a popup window of the program's below the picker (MENU_LEFT, MENU_TOP,
# MENU_WIDTH and MENU_HEIGHT: where it is).
picker_menu() {
    local window info
    for window in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        info=$(xwininfo -id "$window" 2>/dev/null) || continue
        grep -q 'Override Redirect State: yes' <<<"$info" || continue
        MENU_LEFT=$(awk '/Absolute upper-left X/ { print $NF }' <<<"$info")
        MENU_TOP=$(awk '/Absolute upper-left Y/ { print $NF }' <<<"$info")
        MENU_WIDTH=$(awk '/^ *Width:/ { print $NF }' <<<"$info")
        MENU_HEIGHT=$(awk '/^ *Height:/ { print $NF }' <<<"$info")
        [ "$MENU_TOP" -gt "$picker_y" ] && [ "$MENU_HEIGHT" -gt 24 ] && return 0
    done
    return 1
}
# The file dialog Browse files opens: a dialog of the program besides the import window.
file_dialog_shows() { tour_find_now dialog '(?!Import$).+'; }
uploads() { grep -c "$1" "$profile/backend.log" || true; }
within() {
    awk -v a="$1" -v b="$2" 'BEGIN { r = b / a; printf "%.2f of the first (%s)", r, (r <= 1.2 ? "within 20%" : "over 20%") }'
}
echo "murvane from $build: $recordings recordings of ${RECORDINGS_SECONDS:-31} s, then $imports imports"
figures "bare start"
first_recording=
for i in $(seq "$recordings"); do
    before=$(uploads "PUT /api/media/")
    created=$(uploads "POST /api/recording/new")
    (while true; do paplay -d bench_voice "$profile/speech.wav" || exit 0; done) &
    speaker=$!
    # Started: the backend was asked for the recording and the main window went away, as it does
    # for a recording that starts. A press the window did not take (the button still reads "Start
    # Recording" a minute on) is made again.
    for _ in 1 2 3; do
        press "Start Recording" || break
        waited 60 counted "POST /api/recording/new" "$created" && break
        stopped || break
    done
    waited 120 counted "POST /api/recording/new" "$created" \
        || { echo "bench_memory_use: recording $i never started" >&2; shot "recording-$i-never-started"; exit 1; }
    waited 120 tour_main_window_gone \
        || { echo "bench_memory_use: the main window stayed on screen after recording $i started" >&2; exit 1; }
    # Murvane opened again as from the launcher brings the window back, its button reading "Stop
    # Recording".
    tour_open_again "$pid" "$build" "$profile/again.log" \
        || { echo "bench_memory_use: Murvane opened again did not hand over and end" >&2; exit 1; }
    waited 120 tour_main_window_shows && waited 120 recording \
        || { echo "bench_memory_use: the window did not come back recording $i" >&2; shot "recording-$i-not-back"; exit 1; }
    shot "3-recording-$i"
    sleep "${RECORDINGS_SECONDS:-31}"
    # Stopped: the button reads "Start Recording" again (a press not taken is made again).
    for _ in 1 2 3; do
        press "Stop Recording" || break
        waited 60 stopped && break
        recording || break
    done
    waited 120 stopped || { echo "bench_memory_use: recording $i never stopped" >&2; shot "recording-$i-never-stopped"; exit 1; }
    kill "$speaker" 2>/dev/null
    speaker=
    waited 300 counted "PUT /api/media/" "$before" \
        || { echo "bench_memory_use: recording $i was never uploaded" >&2; exit 1; }
    shot "4-recorded-$i"
    # The upload's last answers, the notes list's reload and the session's end.
    sleep 8
    figures "recording $i"
    [ -z "$first_recording" ] && first_recording=$(cat "$profile/last")
    last_recording=$(cat "$profile/last")
done
first_import=
for i in $(seq "$imports"); do
    before=$(uploads "GET /api/media-file/")
    # The toolbar's Import: the import window, a dialog named "Import" on the accessibility bus.
    tour_find "push button" "Import" --inside "tool bar:.*" || { echo "bench_memory_use: no Import button" >&2; exit 1; }
    import_x=$FOUND_X
    import_y=$FOUND_Y
    for _ in 1 2 3; do
        xdotool mousemove "$import_x" "$import_y" click 1
        waited 60 tour_find_now dialog "Import" && break
    done
    tour_find_now dialog "Import" || { echo "bench_memory_use: import $i: the import window never opened" >&2; exit 1; }
    tour_settle
    shot "5-import-window-$i"
    # The speech engine in the model picker (the button under the "Model" caption): the last row of
    # its menu, a window of its own that the accessibility bus does not list, found on the screen.
    tour_find label "Model" --inside "dialog:Import" || { echo "bench_memory_use: import $i: no model picker" >&2; exit 1; }
    picker_y=$((FOUND_TOP + FOUND_HEIGHT + 20))
    tour_click "$FOUND_X" "$picker_y" "the model picker"
    waited 60 picker_menu || { echo "bench_memory_use: import $i: the model picker's menu never opened" >&2; shot "import-$i-no-menu"; exit 1; }
    tour_click $((MENU_LEFT + MENU_WIDTH / 3)) $((MENU_TOP + MENU_HEIGHT - 12)) "the speech engine"
    shot "6-engine-$i"
    tour_find label "Browse files" --inside "dialog:Import" || { echo "bench_memory_use: import $i: no Browse files" >&2; exit 1; }
    xdotool mousemove "$FOUND_X" "$FOUND_Y" click 1
    waited 120 file_dialog_shows || { echo "bench_memory_use: import $i: the file dialog never opened" >&2; exit 1; }
    tour_settle
    xdotool type --delay 10 "$imported"
    tour_settle
    shot "7-path-$i"
    xdotool key Return
    # Processing ends in the review, whose Upload button is blue.
    waited 600 tour_import_upload_ready || { echo "bench_memory_use: import $i never reached its review" >&2; shot "import-$i-no-review"; exit 1; }
    shot "8-review-$i"
    # A press not taken (nothing created, the review still showing its blue Upload button) is made
    # again; once the upload runs the button has gone.
    created=$(uploads "POST /api/recording/new")
    for _ in 1 2 3; do
        xdotool mousemove "$UPLOAD_X" "$UPLOAD_Y" click 1
        waited 20 counted "POST /api/recording/new" "$created" && break
        tour_import_upload_ready || break
    done
    waited 300 counted "GET /api/media-file/" "$before" \
        || { echo "bench_memory_use: import $i was never uploaded" >&2; exit 1; }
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
