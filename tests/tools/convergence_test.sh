#!/usr/bin/env bash
# scripts/convergence.sh: its fit of orders and Richardson estimates against a stand-in tool whose
# columns follow known laws in the grid spacing and the step, then its orders on the peanut
# c3 = 0.3, c5 = 0.1 with the real tool (skipped, status 77, while the tool has no --grid/--dt).
#   convergence_test.sh TOOL SCRIPTS_DIR
set -euo pipefail
tool=$1
scripts=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/qf-convergence.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The order and Richardson estimate the script printed for `quantity` in the study `which`
# (Space or Time) of the output in $1.
field() {  # field OUTPUT STUDY QUANTITY COLUMN(5 = change, 6 = order, 7 = Richardson)
  awk -v study="$2" -v q="$3" -v col="$4" '
    /^Space:/ { in_study = (study == "Space") } /^Time:/ { in_study = (study == "Time") }
    in_study && $1 == q { print $col; exit }' "$1"
}
near() {  # near WHAT VALUE EXPECTED TOLERANCE
  awk -v v="$2" -v e="$3" -v tol="$4" 'BEGIN { d = v - e; if (d < 0) d = -d; exit !(v != "" && d <= tol) }' ||
    fail "$1 is ${2:-missing}, expected $3 within $4"
}

# ---- The fit, against laws it must recover ------------------------------------------------------
# With s = pi / (N - 3) the grid's spacing: area = 5 + 2 s^2 + 3 dt, roundness = 1 - 4 s^1.5 +
# 7 dt^2 and h = 0.5 + s + dt, at the last row; under --normalized the roundness and h take
# those values at tau = 0.05, the rows around it lying on a line in tau (which the cubic
# interpolation takes exactly), and the area is kept at 5, as the real flow keeps it. Spacings
# that do not halve (--grids 201,301,801) test the general root of the fit, not log2 alone.
cat >"$work/stand-in" <<'EOF'
#!/usr/bin/env bash
grid=801 dt=1e-4 steps=0 normalized=0
while [ $# -gt 0 ]; do
  case "$1" in
    --help) echo "  --grid N  --dt DT"; exit 0 ;;
    --grid) grid=$2; shift ;;
    --dt) dt=$2; shift ;;
    --steps) steps=$2; shift ;;
    --normalized) normalized=1 ;;
  esac
  shift
done
awk -v n="$grid" -v dt="$dt" -v steps="$steps" -v normalized="$normalized" 'BEGIN {
  s = atan2(0, -1) / (n - 3)
  area = 5 + 2 * s ^ 2 + 3 * dt; r = 1 - 4 * s ^ 1.5 + 7 * dt ^ 2; h = 0.5 + s + dt
  print "command,direction,outcome,t,tau,h,area,roundness"
  for (i = 0; i <= steps; ++i) {
    t = 4 * dt * i; tau = t * 4 * atan2(0, -1) / 5
    # the laws hold at the last row (plain) or at tau = 0.05 (normalized), with a slope in tau
    w = normalized ? tau - 0.05 : i - steps
    printf "%d,forward,%s,%.17g,%.17g,%.17g,%.17g,%.17g\n", i, i ? "accepted" : "start", t, tau,
      h + 0.1 * w, normalized ? 5 : area, r - 0.2 * w
  }
}'
EOF
chmod +x "$work/stand-in"

QUELLFORM_FLOW=$work/stand-in bash "$scripts/convergence.sh" --c3 0.3 --grids 201,301,801 \
  >"$work/fit.txt" || fail "the study on the stand-in ended with status $?"
cat "$work/fit.txt"
near "space order of area" "$(field "$work/fit.txt" Space area 6)" 2 0.01
near "space order of roundness" "$(field "$work/fit.txt" Space roundness 6)" 1.5 0.01
near "space order of h" "$(field "$work/fit.txt" Space h 6)" 1 0.01
near "time order of area" "$(field "$work/fit.txt" Time area 6)" 1 0.01
near "time order of roundness" "$(field "$work/fit.txt" Time roundness 6)" 2 0.01
near "space Richardson of area" "$(field "$work/fit.txt" Space area 7)" 5.000075 1e-9
near "space Richardson of h" "$(field "$work/fit.txt" Space h 7)" 0.500025 1e-9
near "time Richardson of area" "$(field "$work/fit.txt" Time area 7)" \
  "$(awk 'BEGIN { printf "%.17g", 5 + 2 * (atan2(0, -1) / 798) ^ 2 }')" 1e-9

QUELLFORM_FLOW=$work/stand-in bash "$scripts/convergence.sh" --c3 0.3 --normalized --at 0.05 \
  >"$work/fit-tau.txt" || fail "the normalized study on the stand-in ended with status $?"
near "space order of roundness at tau" "$(field "$work/fit-tau.txt" Space roundness 6)" 1.5 0.01
near "time order of h at tau" "$(field "$work/fit-tau.txt" Time h 6)" 1 0.01
[ "$(field "$work/fit-tau.txt" Time area 6)" = "-" ] ||
  fail "a kept area has no order, but the script fitted $(field "$work/fit-tau.txt" Time area 6)"

# Refusals: a t that the steps do not divide, and options that are the study's to set.
if QUELLFORM_FLOW=$work/stand-in bash "$scripts/convergence.sh" --c3 0.3 --at 0.081 \
  >/dev/null 2>"$work/err.txt"; then
  fail "t = 0.081 with steps of 4e-4 ran"
fi
grep -q "not a multiple of 4 dt" "$work/err.txt" || fail "t = 0.081: $(cat "$work/err.txt")"
if QUELLFORM_FLOW=$work/stand-in bash "$scripts/convergence.sh" --c3 0.3 --steps 10 \
  >/dev/null 2>&1; then
  fail "--steps was taken"
fi

# ---- The peanut with the real tool ------------------------------------------------------------
# The help is read whole first: grep -q stops at the first match, and the tool, still writing,
# would take a SIGPIPE that pipefail reports as the pipeline failing.
help_text=$("$tool" --help)
if ! grep -q -- '--grid' <<<"$help_text"; then
  [ "$failures" -eq 0 ] || exit 1
  echo "SKIP: $tool has no --grid and --dt options yet; the fit was checked against the stand-in"
  exit 77
fi
QUELLFORM_FLOW=$tool bash "$scripts/convergence.sh" --c3 0.3 --c5 0.1 >"$work/peanut.txt" ||
  fail "the study of the peanut ended with status $?"
cat "$work/peanut.txt"
# First order in time: 1.12, 0.89 and 1.22 measured for area, roundness and h.
for q in area roundness h; do
  near "time order of $q (the scheme is first order in time)" \
    "$(field "$work/peanut.txt" Time "$q" 6)" 1 0.3
done
# In space the grids 399, 795 and 1587 are not yet where the error falls like a power of the
# spacing: each value moves one way from 399 to 795 and back from 795 to 1587, so no order is
# fitted, and the last change is the error bar: 5.99e-4 of area, 6.77e-3 of roundness, 1.49e-4
# of h measured, each held here to within a factor of two (a grid the tool ignored would
# change nothing; a wrong spacing far more).
for q in area roundness h; do
  order=$(field "$work/peanut.txt" Space "$q" 6)
  [ "$order" = "-" ] || fail "space order of $q: the peanut's values turn between the grids, yet $order was fitted"
done
near "space change of area" "$(field "$work/peanut.txt" Space area 5)" 6e-4 3e-4
near "space change of roundness" "$(field "$work/peanut.txt" Space roundness 5)" 6.8e-3 3.4e-3
near "space change of h" "$(field "$work/peanut.txt" Space h 5)" 1.5e-4 7.5e-5

[ "$failures" -eq 0 ] || exit 1
echo "all checks passed"
