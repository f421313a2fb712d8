# Sourced by the bench scripts: "$usage" printed for -h/--help, and at
# most two numeric arguments (max degree, timeout); anything else is a
# mistaken option. Also finds the instance generator into $gen.
case "${1:-}" in
  -h | --help) echo "$usage"; exit 0 ;;
esac
for a in "$@"; do
  [[ "$a" =~ ^[0-9]+(\.[0-9]+)?$ ]] || { echo "$usage" >&2; exit 2; }
done
[ $# -le 2 ] || { echo "$usage" >&2; exit 2; }
cd "$(dirname "$0")/.."
gen=${QK_GEN_UNIV:-bench/gen_univ.py}
[ -f "$gen" ] || { echo "instance generator $gen not found" >&2; exit 1; }
