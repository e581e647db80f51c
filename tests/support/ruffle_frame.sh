# Sourced by the scripts that render reference pictures with Ruffle: prints the path of the shared
# ruffle-frame tool. $RUFFLE_FRAME when set, else shared/tools/ruffle-frame/ruffle-frame in the
# folder that holds the repository (for a git worktree, the folder that holds its main
# repository as well).
#   ruffle=$(ruffle_frame_path "$root")
ruffle_frame_path() {
  if [ -n "${RUFFLE_FRAME:-}" ]; then
    printf '%s\n' "$RUFFLE_FRAME"
    return
  fi
  local root=$1 candidates=("$1")
  local common
  if common=$(git -C "$root" rev-parse --path-format=absolute --git-common-dir 2>/dev/null); then
    candidates+=("$(dirname "$common")")
  fi
  local base
  for base in "${candidates[@]}"; do
    if [ -x "$base/../shared/tools/ruffle-frame/ruffle-frame" ]; then
      (cd "$base/../shared/tools/ruffle-frame" && printf '%s\n' "$PWD/ruffle-frame")
      return
    fi
  done
  echo "ruffle-frame not found beside $root; set RUFFLE_FRAME" >&2
  return 1
}
