#!/usr/bin/env bash
# What scripts/slurm/submit.sh submits, and what it refuses before submitting anything, with an
# sbatch on PATH that records its arguments instead of talking to a cluster: the array of tasks
# for a chunk size, a chunk that is not a whole number of frames from 1 to 1000000000 (an
# overflowing one once submitted --array=0--1 or divided by zero), and render options that each
# task sets itself.
#   submit_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build=$(cd "${1:?usage: submit_test.sh BUILD_DIR SOURCE_DIR}" && pwd)
source_dir=$(cd "${2:?usage: submit_test.sh BUILD_DIR SOURCE_DIR}" && pwd)
submit=$source_dir/scripts/slurm/submit.sh
clip=$source_dir/tests/data/render/street.mp4  # 8 frames

work=$(mktemp -d /tmp/quillmatte-submit.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/out"
cat >"$work/bin/sbatch" <<'SBATCH'
#!/usr/bin/env bash
printf '%s\n' "$*" >>"$SBATCH_RECORD"
echo $((4000 + $(wc -l <"$SBATCH_RECORD")))
SBATCH
chmod +x "$work/bin/sbatch"
export PATH="$work/bin:$PATH" SBATCH_RECORD="$work/sbatch.log"

failures=0
# expect STATUS WHAT_STDERR_SAYS ARRAY|- SUBMIT_ARGUMENTS...: the status, a part of standard error,
# and the --array the first sbatch got ("-" for no sbatch at all).
expect() {
  local status=$1 says=$2 array=$3
  shift 3
  rm -f "$SBATCH_RECORD"
  local got=0
  "$submit" --quillmatte "$build/quillmatte" "$@" 2>"$work/err" >/dev/null || got=$?
  local submitted=-
  [[ -f $SBATCH_RECORD ]] && submitted=$(grep -o -- '--array=[^ ]*' "$SBATCH_RECORD" | head -n 1)
  if [[ $got != "$status" || $submitted != "$array" ]] || { [[ -n $says ]] && ! grep -qF -- "$says" "$work/err"; }; then
    echo "FAIL: submit.sh $*: status $got (expected $status), submitted ${submitted} (expected $array)" >&2
    sed 's/^/  stderr: /' "$work/err" >&2
    failures=$((failures + 1))
  fi
}

out=$work/out/keyed_%05d.png
expect 0 "" --array=0-2 --chunk 3 "$clip" "$out"
expect 0 "" --array=0-0 --chunk 1000000000 "$clip" "$out" --no-temporal
expect 0 "" --array=0-7 --chunk 1 "$clip" "$work/out/keyed.mov" --preroll 4
for chunk in 0 -3 007 2.5 1e3 "" 1000000001 9999999999 18446744073709551616 99999999999999999999; do
  expect 2 "--chunk must be a whole number of frames from 1 to 1000000000" - --chunk "$chunk" "$clip" "$out"
done
expect 2 "--chunk needs a value" - --chunk
expect 2 "each task sets -o itself" - "$clip" "$out" -o "$work/out/other.mov"
expect 2 "each task sets -o itself" - "$clip" "$out" "-o$work/out/other.mov"
expect 2 "each task sets --frames itself" - "$clip" "$out" --frames 0-3
expect 2 "each task sets --frames itself" - "$clip" "$out" --no-temporal --frames=2-7
expect 2 "each task sets --skip-existing itself" - "$clip" "$out" --skip-existing

if ((failures > 0)); then
  echo "submit_test: $failures case(s) failed" >&2
  exit 1
fi
echo "submit_test: every case behaved"
