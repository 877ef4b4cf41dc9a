#!/usr/bin/env bash
# Runs a command with a pool of N job slots: a pipe that holds N tokens,
# named by QUORVEL_JOB_POOL. Every compile and link of the build trees takes
# one while it runs (tools/job-slot.sh), so one make -j that builds several
# trees side by side runs N compiles in all.
#   tools/job-pool.sh N COMMAND [ARGUMENTS...]
set -euo pipefail
slots=$1
shift
dir=$(mktemp -d /tmp/quorvel-jobs.XXXXXX)
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/pool"
# Held open for the whole run: a pipe that nobody holds loses its tokens.
exec 8<>"$dir/pool"
printf '%*s' "$slots" '' | tr ' ' + >&8
export QUORVEL_JOB_POOL=$dir/pool
status=0
"$@" 8>&- || status=$?
exit $status
