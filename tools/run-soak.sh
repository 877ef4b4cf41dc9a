#!/usr/bin/env bash
# Runs the soak programs of a build directory, writes their samples as CSV
# into an output directory and plots each CSV beside it as a PNG (gnuplot).
# QUORVEL_SOAK_WINDOW_ALARMS and QUORVEL_SOAK_ALARMS scale the two runs.
set -euo pipefail

# plot CSV PNG TITLE: memory and descriptors of one run above, the journal's
# size below (its column is the sixth).
plot() {
  gnuplot <<PLOT
set datafile separator ','
set terminal pngcairo size 900,700 noenhanced
set output '$2'
set multiplot layout 2,1 title '$3'
set title 'resident memory and open descriptors'
set xlabel 'alarms acknowledged'
set ylabel 'RSS, kB'
set y2label 'open descriptors'
set y2tics
set ytics nomirror
set yrange [0:*]
set y2range [0:*]
set key bottom right
plot '$1' using 1:3 skip 1 with lines lw 2 title 'RSS (kB)', \
     '$1' using 1:4 skip 1 axes x1y2 with lines lw 2 title 'open descriptors'
set title 'journal beside the profile'
unset y2label
unset y2tics
set ytics mirror
set ylabel 'journal, kB'
plot '$1' using 1:(\$6/1024) skip 1 with lines lw 2 title 'journal size (kB)'
unset multiplot
PLOT
}

# plot_windows CSV PNG TITLE: a run under Wine (soak_windows_*): the working
# set, handles, GDI and USER objects (and the Unix descriptors of a soak that
# samples itself), and the journal's size.
plot_windows() {
  gnuplot <<PLOT
set datafile separator ','
set terminal pngcairo size 900,700 noenhanced
set output '$2'
set multiplot layout 2,1 title '$3'
set title 'working set and objects'
set xlabel 'alarms acknowledged'
set ylabel 'working set, kB'
set y2label 'handles, GDI and USER objects'
set y2tics
set ytics nomirror
set yrange [0:*]
set y2range [0:*]
set key bottom right
plot '$1' using 1:3 skip 1 with lines lw 2 title 'working set (kB)', \
     '$1' using 1:4 skip 1 axes x1y2 with lines lw 2 title 'kernel handles', \
     '$1' using 1:5 skip 1 axes x1y2 with lines lw 2 title 'GDI objects', \
     '$1' using 1:6 skip 1 axes x1y2 with lines lw 2 title 'USER objects', \
     '$1' using 1:(\$8 >= 0 ? \$8 : NaN) skip 1 axes x1y2 with lines lw 2 title 'Unix descriptors (Wine)'
set title 'journal beside the profile'
unset y2label
unset y2tics
set ytics mirror
set ylabel 'journal, kB'
plot '$1' using 1:(\$7/1024) skip 1 with lines lw 2 title 'journal size (kB)'
unset multiplot
PLOT
}

# With --plot CSV PNG TITLE only that plot is drawn (--plot-windows: a CSV
# of soak_windows_program).
if [ "${1:-}" = --plot ]; then
  plot "$2" "$3" "$4"
  exit 0
fi
if [ "${1:-}" = --plot-windows ]; then
  plot_windows "$2" "$3" "$4"
  exit 0
fi

build_dir=$1
out_dir=${2:-$build_dir/soak}
mkdir -p "$out_dir"
found=0
while IFS= read -r s; do
  found=1
  name=$(basename "$s")
  echo "== $name"
  csv="$out_dir/$name.csv"
  "$s" "$csv" | tee "$out_dir/$name.txt"
  plot "$csv" "$out_dir/$name.png" "$name"
  echo "plot: $out_dir/$name.png"
done < <(find "$build_dir" -type f -name 'soak_*' -perm -u+x | sort)
[ "$found" = 1 ] || echo "no soak programs built yet"
