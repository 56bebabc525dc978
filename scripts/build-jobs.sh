# Sourced by the scripts that build: sets `jobs`, the compile jobs of the build, from
# QUELLFORM_JOBS (default: the number of CPUs, nproc), and stops the script with status 2 when it
# is not a whole number of 1 or more. The caller's name for the message is $0's.
#   . "$here/scripts/build-jobs.sh"
jobs=${QUELLFORM_JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "$(basename "$0"): QUELLFORM_JOBS must be a whole number of compile jobs, 1 or more, not '$jobs'" >&2
  exit 2
fi
