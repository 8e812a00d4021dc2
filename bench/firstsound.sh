#!/usr/bin/env bash
# How soon a station is heard: the time from the click on a station (the player's window under Xvfb)
# to its first sample that is not silent in the output, beside mpv told to play the same URL (a
# `loadfile` through its command socket, to an mpv that idles, as the player does before the click),
# median of RUNS (default 7) runs each, with a fresh process per run. The station is icecast2 on
# 127.0.0.1 fed live by ffmpeg with 128 kbit/s MP3, on two mounts: one that bursts what it has
# buffered to a new listener, as icecast does by default, and one without a burst, whose bytes come
# only as fast as they are played.
# Both players write through SDL2's disk output (SDL_AUDIODRIVER=disk), which writes each block the
# moment the player hands it over, paced in real time; a watcher reads the file as it grows and notes
# when the first sample louder than -60 dBFS appears. The same output and the same watcher for both
# make the comparison fair: the sound server's own latency would be the same for both and is left out.
# Builds nothing: build first with `ninja -C build mp3zx`; BUILD_DIR names another build tree.
# With BENCH_OUT_DIR set, the medians are also written to $BENCH_OUT_DIR/firstsound.txt as "name value".
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
runs=${RUNS:-7}
for tool in Xvfb xdotool dbus-daemon icecast2 ffmpeg mpv curl python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "firstsound.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
done
if [ ! -x "$build/mp3zx" ]; then
    echo "firstsound.sh: $build/mp3zx not found; build it first: ninja -C $build mp3zx" >&2
    exit 1
fi

work=$(mktemp -d)
source "$root/bench/desktop.sh"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    stop_desktop
    rm -rf "$work"
}
trap cleanup EXIT

# --- the station
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/log" "$work/program" "$work/runtime"
chmod 700 "$work/runtime"
chmod 755 "$work"
owner=
if [ "$(id -u)" = 0 ]; then
    # icecast2 refuses to run as root and changes to its own user, which must reach the logs.
    chown icecast2:icecast "$work/log"
    owner="<changeowner><user>icecast2</user><group>icecast</group></changeowner>"
fi
cat >"$work/icecast.xml" <<XML
<icecast>
  <limits><clients>20</clients><sources>4</sources><burst-on-connect>1</burst-on-connect></limits>
  <authentication><source-password>bench-source</source-password><admin-user>admin</admin-user>
  <admin-password>bench-admin</admin-password></authentication>
  <hostname>127.0.0.1</hostname>
  <listen-socket><port>$port</port><bind-address>127.0.0.1</bind-address></listen-socket>
  <mount><mount-name>/trickle.mp3</mount-name><burst-size>0</burst-size></mount>
  <fileserve>0</fileserve>
  <paths><logdir>$work/log</logdir><pidfile>$work/log/icecast.pid</pidfile></paths>
  <logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>2</loglevel></logging>
  <security><chroot>0</chroot>$owner</security>
</icecast>
XML
icecast2 -c "$work/icecast.xml" >/dev/null 2>&1 &
pids+=($!)
base="http://127.0.0.1:$port"
for _ in $(seq 100); do curl -s -o /dev/null "$base/status-json.xsl" && break; sleep 0.1; done

start_source() { # mount
    # Pink noise with a tone: never silent, so the first decoded sample already counts as sound.
    ffmpeg -hide_banner -loglevel error -nostdin -re -f lavfi \
        -i "anoisesrc=color=pink:amplitude=0.2:seed=1:sample_rate=44100" -f lavfi -re -i "sine=frequency=330:sample_rate=44100" \
        -filter_complex "[0][1]amix=inputs=2,pan=stereo|c0=c0|c1=c0" -c:a libmp3lame -b:a 128k \
        -content_type audio/mpeg -f mp3 "icecast://source:bench-source@127.0.0.1:$port/$1" 2>>"$work/log/ffmpeg.log" &
    pids+=($!)
    for _ in $(seq 100); do
        [ "$(curl -s -o /dev/null -m 1 -w '%{http_code}' "$base/$1" || true)" = 200 ] && return 0
        sleep 0.1
    done
    echo "firstsound.sh: the mount /$1 did not come up" >&2
    exit 1
}
start_source burst.mp3
start_source trickle.mp3
# The server's burst buffer fills in real time: give it its few seconds.
sleep 4

# --- the watcher: runs the trigger, then reads the output file as it grows and prints the
# milliseconds from just before the trigger to the moment the first sound was found in the file.
cat >"$work/watch.py" <<'PY'
import array, ctypes, os, socket, sys, time
mode, path = sys.argv[1], sys.argv[2]
threshold = 0.001  # -60 dBFS
offset = (os.path.getsize(path) // 8) * 8 if os.path.exists(path) else 0
if mode == "click":
    # The click goes to the X server straight from here (XTest, as xdotool sends it), so starting a
    # process is not counted against the player while mpv's command is a write to its socket.
    x11, xtst = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    display = ctypes.c_void_p(x11.XOpenDisplay(None))
start = time.monotonic()
if mode == "click":
    xtst.XTestFakeButtonEvent(display, 1, 1, 0)
    xtst.XTestFakeButtonEvent(display, 1, 0, 0)
    x11.XFlush(display)
else:  # an mpv command socket
    with socket.socket(socket.AF_UNIX) as s:
        s.connect(mode)
        s.sendall(b'{"command": ["loadfile", "' + sys.argv[3].encode() + b'"]}\n')
pending = b""
while time.monotonic() - start < 15:
    try:
        with open(path, "rb") as f:
            f.seek(offset)
            data = f.read()
    except FileNotFoundError:
        data = b""
    if data:
        offset += len(data)
        data = pending + data
        whole = len(data) // 4 * 4
        pending = data[whole:]
        samples = array.array("f", data[:whole])
        if any(abs(x) > threshold for x in samples):
            print(round((time.monotonic() - start) * 1000))
            sys.exit(0)
    time.sleep(0.001)
print("timeout")
sys.exit(1)
PY

cp "$build/mp3zx" "$work/program/"
start_xvfb
start_session_bus
export XDG_RUNTIME_DIR="$work/runtime" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/out.raw"
unset QT_QPA_PLATFORM

# One run of the player: a fresh start in radio mode without a chosen station, the pointer on the
# station's row, then the click.
player_once() { # mount
    local pid window x y _
    printf 'Sender\r\n%s/%s\r\n' "$base" "$1" >"$work/program/mp3.snd"
    rm -f "$work/program/mp3.ini" "$work/out.raw"
    "$work/program/mp3zx" >/dev/null 2>&1 &
    pid=$!
    window=$(xdotool search --sync --onlyvisible --name '^RI3-VEZEZI$' | head -1)
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # "Radio" shows the station list; then the first row (rows are 13 pixels high below a 33 pixel head).
    xdotool mousemove $((X + 797)) $((Y + 204)) click 1
    sleep 1.5
    xdotool mousemove $((X + 700)) $((Y + 33 + 8))
    sleep 0.3
    python3 "$work/watch.py" click "$work/out.raw" || true
    stop_process "$pid"
    wait "$pid" 2>/dev/null || true
}

mpv_once() { # mount
    local pid
    rm -f "$work/mpv.sock" "$work/out.raw"
    mpv --no-config --idle=yes --no-video --ao=sdl --really-quiet --input-ipc-server="$work/mpv.sock" \
        >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 100); do [ -S "$work/mpv.sock" ] && break; sleep 0.05; done
    sleep 1
    python3 "$work/watch.py" "$work/mpv.sock" "$work/out.raw" "$base/$1" || true
    stop_process "$pid"
    wait "$pid" 2>/dev/null || true
}

median() { printf '%s\n' "$@" | grep -E '^[0-9]+$' | sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "none" }'; }

declare -A result
printf '\n=== a station: click (or command) to first sound, ms, median of %s runs\n' "$runs"
for mount in burst.mp3 trickle.mp3; do
    ours=() theirs=()
    for _ in $(seq "$runs"); do
        ours+=("$(player_once "$mount")")
        theirs+=("$(mpv_once "$mount")")
    done
    result[$mount]="$(median "${ours[@]}") $(median "${theirs[@]}")"
    read -r o t <<<"${result[$mount]}"
    awk -v m="$mount" -v o="$o" -v t="$t" -v oa="${ours[*]}" -v ta="${theirs[*]}" 'BEGIN {
        printf "/%-12s mp3zx %5s ms, mpv %5s ms, ratio %s   (target <= 1.0)\n", m, o, t,
            (o + 0 > 0 && t + 0 > 0) ? sprintf("%.2f", o / t) : "-"
        printf "%14s mp3zx: %s\n%14s mpv:   %s\n", "", oa, "", ta
    }'
done
if [ -n "${BENCH_OUT_DIR:-}" ]; then
    for mount in burst.mp3 trickle.mp3; do
        read -r o t <<<"${result[$mount]}"
        printf '%s_mp3zx_ms %s\n%s_mpv_ms %s\n' "${mount%.mp3}" "$o" "${mount%.mp3}" "$t"
    done >"$BENCH_OUT_DIR/firstsound.txt"
fi
