#!/usr/bin/env bash
# The updater's benchmark: the product's own code side by side with the
# standard tools, in one run.
#
#   sha256_hex of a 256 MiB file       vs  openssl dgst -sha256   goal <= 1.15x
#   extract_zip of a 100 MiB archive    vs  unzip -o -q            goal <= 1.3x
#   peak memory of the download, 10 MiB and 200 MiB archives      goal: within 5 MiB
#
#   bench/update/run.sh [build-dir]      (default: build; builds update_bench_tool)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
cmake --build "$BUILD" --target update_bench_tool >/dev/null
TOOL="$BUILD/bench/update_bench_tool"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/nuvra-update-bench-XXXXXX")
SERVER_PID=""
cleanup() {
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

mean() {  # mean seconds of a hyperfine JSON export
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$1"
}
ratio() {
  python3 -c 'import sys; a,b=float(sys.argv[1]),float(sys.argv[2]); print(f"{a/b:.3f}")' "$1" "$2"
}
mean_seconds() {  # warmup runs command: hyperfine's mean time for the command
  local json
  json=$(mktemp "$WORK/hyperfine-XXXXXX.json")
  hyperfine --style basic --warmup "$1" --runs "$2" --export-json "$json" "$3" >/dev/null
  mean "$json"
}
verdict() {  # value goal
  python3 -c 'import sys; print("ok" if float(sys.argv[1]) <= float(sys.argv[2]) else "OVER GOAL")' "$1" "$2"
}

echo "== making test data in $WORK"
head -c $((256 * 1024 * 1024)) /dev/urandom > "$WORK/big.bin"
# A program-like payload: half random, half runs of repeated bytes.
python3 - "$WORK/payload" <<'PY'
import os, sys
with open(sys.argv[1], "wb") as f:
    for i in range(100):
        f.write(os.urandom(512 * 1024))
        f.write(bytes([i % 251]) * (512 * 1024))
PY
mkdir -p "$WORK/pkg/bin"
mv "$WORK/payload" "$WORK/pkg/bin/nuvra-parlora"
(cd "$WORK/pkg" && zip -q -r "$WORK/release.zip" bin)
PAYLOAD_SIZE=$(stat -c %s "$WORK/pkg/bin/nuvra-parlora")
mkdir -p "$WORK/staging" "$WORK/unzipped"

echo "== sha256: update_bench_tool sha256 vs openssl dgst -sha256 (256 MiB)"
A=$("$TOOL" sha256 "$WORK/big.bin")
B=$(openssl dgst -sha256 -r "$WORK/big.bin" | cut -c1-64)
[ "$A" = "$B" ] || { echo "digests differ: $A vs $B" >&2; exit 1; }
SHA_OURS=$(mean_seconds 2 10 "$TOOL sha256 $WORK/big.bin")
SHA_REF=$(mean_seconds 2 10 "openssl dgst -sha256 $WORK/big.bin")
SHA_RATIO=$(ratio "$SHA_OURS" "$SHA_REF")

echo "== extract: update_bench_tool extract vs unzip -o -q (100 MiB)"
ZIP_OURS=$(mean_seconds 1 8 "$TOOL extract $WORK/release.zip $WORK/staging nuvra-parlora=$PAYLOAD_SIZE")
ZIP_REF=$(mean_seconds 1 8 "unzip -o -q $WORK/release.zip -d $WORK/unzipped")
cmp "$WORK/staging/nuvra-parlora" "$WORK/pkg/bin/nuvra-parlora"
ZIP_RATIO=$(ratio "$ZIP_OURS" "$ZIP_REF")

echo "== download: peak memory for 10 MiB and 200 MiB archives"
head -c $((10 * 1024 * 1024)) /dev/urandom > "$WORK/small.zip"
head -c $((200 * 1024 * 1024)) /dev/urandom > "$WORK/large.zip"
python3 - "$WORK" "$WORK/port" <<'PY' &
import http.server, os, sys
directory, port_file = sys.argv[1], sys.argv[2]
class Quiet(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=directory, **kwargs)
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Quiet)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(port_file + ".tmp", port_file)
server.serve_forever()
PY
SERVER_PID=$!
for _ in $(seq 100); do [ -s "$WORK/port" ] && break; sleep 0.05; done
PORT=$(cat "$WORK/port")
peak_kib() {
  /usr/bin/time -f %M -o "$WORK/rss" "$TOOL" download "http://127.0.0.1:$PORT/$1" "$WORK/got-$1" >/dev/null
  cmp "$WORK/$1" "$WORK/got-$1"
  cat "$WORK/rss"
}
RSS_SMALL=$(peak_kib small.zip)
RSS_LARGE=$(peak_kib large.zip)
RSS_DIFF=$(python3 -c 'import sys; print(f"{(int(sys.argv[2])-int(sys.argv[1]))/1024:.2f}")' "$RSS_SMALL" "$RSS_LARGE")
RSS_ABS=$(python3 -c 'import sys; print(abs(float(sys.argv[1])))' "$RSS_DIFF")

echo
echo "== results"
printf '%-44s %10s %10s %8s  %s\n' "measure" "ours" "reference" "ratio" "goal"
printf '%-44s %9.3fs %9.3fs %8s  <= 1.15  %s\n' "sha256_hex 256 MiB / openssl dgst" "$SHA_OURS" "$SHA_REF" "$SHA_RATIO" "$(verdict "$SHA_RATIO" 1.15)"
printf '%-44s %9.3fs %9.3fs %8s  <= 1.30  %s\n' "extract_zip 100 MiB / unzip -o -q" "$ZIP_OURS" "$ZIP_REF" "$ZIP_RATIO" "$(verdict "$ZIP_RATIO" 1.3)"
printf '%-44s %8d KiB %7d KiB %7s MiB  within 5 MiB  %s\n' "download peak RSS: 10 MiB / 200 MiB archive" "$RSS_SMALL" "$RSS_LARGE" "$RSS_DIFF" "$(verdict "$RSS_ABS" 5)"
