#!/usr/bin/env bash
# The compiler and linker launcher of every build tree: under make test,
# which builds several trees at once, a compile or link first takes a slot of
# the one job pool of the run (tools/job-pool.sh) and gives it back when it
# ends, so that the trees together run as many jobs as the pool holds, not
# that many each. Without a pool the command runs as it is.
#   tools/job-slot.sh COMMAND [ARGUMENTS...]
pool=${QUORVEL_JOB_POOL:-}
if [ -z "$pool" ] || [ ! -p "$pool" ]; then
  exec "$@"
fi
exec 9<>"$pool"
slot=
IFS= LC_ALL=C read -r -N 1 -u 9 slot || exec 9>&- "$@"
# An interrupted compile gives its slot back too.
trap 'printf %s "$slot" >&9; exit 130' INT TERM
"$@" 9>&-
status=$?
printf %s "$slot" >&9
exit $status
