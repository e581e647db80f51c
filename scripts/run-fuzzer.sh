#!/usr/bin/env bash
# Runs one libFuzzer target of `make fuzz` from its initial corpus.
#   scripts/run-fuzzer.sh <target> [seconds] [more libFuzzer options...]
# The initial corpora are written by make_fuzz_corpora into build-fuzz/corpus-initial/<kind>;
# what the fuzzer finds new goes to build-fuzz/corpus/<target>, crashes to build-fuzz/findings/<target>.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FUZZ_BUILD:-build-fuzz}
target=${1:?usage: run-fuzzer.sh <target> [seconds] [options...]}
seconds=${2:-600}
shift $(( $# >= 2 ? 2 : 1 ))

# The libraries' own caches (ImageMagick's, fontconfig's) live until exit by design; the same
# suppressions as the sanitizer test build keep them from being reported as leaks,
# both in the corpus writer and in the target.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
[ -d "$build/corpus-initial" ] || "$build/fuzz/make_fuzz_corpora" "$build/corpus-initial"

case $target in
  swfplayer_fuzzer) initial=("$build/corpus-initial/swf" tests/data/swfplayer) ;;
  swfformat_fuzzer) initial=("$build/corpus-initial/swf" tests/data/swfplayer) ;;
  description_fuzzer) initial=("$build/corpus-initial/description") ;;
  mp3_fuzzer) initial=("$build/corpus-initial/mp3") ;;
  fdb_fuzzer) initial=("$build/corpus-initial/fdb") ;;
  actionscript_fuzzer) initial=("$build/corpus-initial/actionscript") ;;
  linkscript_fuzzer) initial=("$build/corpus-initial/linkscript") ;;
  image_fuzzer) initial=("$build/corpus-initial/image") ;;
  *) echo "unknown fuzz target $target" >&2; exit 2 ;;
esac
# The player's corpus folders hold reference pictures and scripts too; the fuzzer reads every file.
mkdir -p "$build/corpus/$target" "$build/findings/$target"
exec "$build/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=60 \
  -artifact_prefix="$build/findings/$target/" -print_final_stats=1 "$@" \
  "$build/corpus/$target" "${initial[@]}"
