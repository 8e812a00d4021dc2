#!/usr/bin/env bash
# Radio stations in other formats than MP3: the CPU the program spends per minute of playing an AAC and
# an Opus station (icecast2 on 127.0.0.1, fed live by ffmpeg), beside mpv playing the same station with
# its null output, in the same run; and that FFmpeg's libraries stay out of the program until such a
# station plays (start-up time, idle memory and the mapped libraries before and after).
# ffmpeg has no HE-AAC encoder here, so the AAC station is AAC-LC.
# Builds nothing: build first with `ninja -C build mp3zx`; BUILD_DIR names another build tree,
# SECONDS_MEASURED the length of each measurement (default 30; figures are scaled to a minute).
# With BENCH_OUT_DIR set, the figures are also written to $BENCH_OUT_DIR/streams.txt as "name value".
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
measured=${SECONDS_MEASURED:-30}
for tool in icecast2 ffmpeg mpv curl; do
    if ! command -v "$tool" >/dev/null; then
        echo "streams.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
done
if [ ! -x "$build/mp3zx" ]; then
    echo "streams.sh: $build/mp3zx not found; build it first: ninja -C $build mp3zx" >&2
    exit 1
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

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
  <limits><clients>10</clients><sources>4</sources><burst-on-connect>1</burst-on-connect></limits>
  <authentication><source-password>bench-source</source-password><admin-user>admin</admin-user>
  <admin-password>bench-admin</admin-password></authentication>
  <hostname>127.0.0.1</hostname>
  <listen-socket><port>$port</port><bind-address>127.0.0.1</bind-address></listen-socket>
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

start_source() { # mount, then the codec's arguments
    local mount=$1
    shift
    ffmpeg -hide_banner -loglevel error -nostdin -f lavfi -re -i "anoisesrc=color=pink:amplitude=0.2:seed=1:sample_rate=44100" \
        -af "pan=stereo|c0=c0|c1=c0" "$@" "icecast://source:bench-source@127.0.0.1:$port/$mount" &
    pids+=($!)
    for _ in $(seq 100); do
        [ "$(curl -s -o /dev/null -m 1 -w '%{http_code}' "$base/$mount" || true)" = 200 ] && return 0
        sleep 0.1
    done
    echo "streams.sh: the mount /$mount did not come up" >&2
    exit 1
}
start_source aac -c:a aac -b:a 128k -content_type audio/aac -f adts
start_source opus -c:a libopus -b:a 96k -ar 48000 -content_type audio/ogg -f ogg

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
ffmpeg_mapped() { grep -c 'libavcodec' "/proc/$1/maps" || true; }
# CPU seconds per minute of the process over the measured span, after a few seconds to settle.
cpu_per_minute() {
    sleep 3
    local before after
    before=$(cpu_ticks "$1")
    sleep "$measured"
    after=$(cpu_ticks "$1")
    awk -v t=$((after - before)) -v hz="$ticks" -v s="$measured" 'BEGIN { printf "%.3f", t / hz * 60 / s }'
}
# Ends a process and waits for its end (the program is not this shell's child: it was started in $(...)).
stop() {
    kill -TERM "$1" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
    kill -KILL "$1" 2>/dev/null || true
}

# The program keeps mp3.ini and mp3.snd beside itself, so it runs from a folder of its own.
cp "$build/mp3zx" "$work/program/"
printf 'AAC\r\n%s/aac\r\nOpus\r\n%s/opus\r\n' "$base" "$base" >"$work/program/mp3.snd"
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$work/runtime"
run_program() { # the station's row, 0 or 1; empty for a start without the radio
    if [ -n "$1" ]; then
        printf '\r\n\r\n100\r\n0\r\n50\r\n50\r\n%s\r\n1\r\n\r\n' "$1" >"$work/program/mp3.ini"
    else
        printf '' >"$work/program/mp3.ini"
    fi
    "$work/program/mp3zx" >/dev/null 2>&1 &
    echo $!
}

# Idle: no station plays, FFmpeg stays unloaded.
pid=$(run_program "")
sleep 3
idle_kb=$(rss_kb "$pid")
idle_mapped=$(ffmpeg_mapped "$pid")
stop "$pid"

declare -A ours theirs playing_kb mapped
for row in 0 1; do
    name=$([ $row = 0 ] && echo aac || echo opus)
    pid=$(run_program $row)
    ours[$name]=$(cpu_per_minute "$pid")
    playing_kb[$name]=$(rss_kb "$pid")
    mapped[$name]=$(ffmpeg_mapped "$pid")
    stop "$pid"
    mpv --no-config --no-video --ao=null --really-quiet "$base/$name" >/dev/null 2>&1 &
    pid=$!
    theirs[$name]=$(cpu_per_minute "$pid")
    stop "$pid"
done

printf '\n=== radio stations in other formats (CPU seconds per minute of playing, %s s measured)\n' "$measured"
for name in aac opus; do
    awk -v n="$name" -v o="${ours[$name]}" -v m="${theirs[$name]}" -v kb="${playing_kb[$name]}" \
        -v mapped="${mapped[$name]}" 'BEGIN {
        printf "%-5s mp3zx %.3f s, mpv --no-video --ao=null %.3f s, ratio %.2f; resident %.1f MB; libavcodec mapped: %s\n",
            n, o, m, (m > 0 ? o / m : 0), kb / 1024, (mapped > 0 ? "yes" : "no")
    }'
done
linked=$(ldd "$build/mp3zx" | grep -cE 'libav(codec|format|util)|libswresample' || true)
echo "FFmpeg libraries linked into mp3zx: $linked (they are opened with dlopen when a station needs them)"
awk -v kb="$idle_kb" -v mapped="$idle_mapped" 'BEGIN {
    printf "idle without a station: resident %.1f MB; libavcodec mapped: %s\n", kb / 1024, (mapped > 0 ? "yes" : "no")
}'
if [ -n "${BENCH_OUT_DIR:-}" ]; then
    {
        for name in aac opus; do
            printf '%s_cpu_s_per_min %s\nmpv_%s_cpu_s_per_min %s\n' "$name" "${ours[$name]}" "$name" "${theirs[$name]}"
        done
        printf 'idle_kb %s\nidle_ffmpeg_mapped %s\n' "$idle_kb" "$idle_mapped"
    } >"$BENCH_OUT_DIR/streams.txt"
fi
