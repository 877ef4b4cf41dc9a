#!/usr/bin/env bash
# Checks of the built packages that need no running program:
#   check-package.sh contents|lintian|desktop|unit <packages dir>
set -euo pipefail
check=$1
debs=$(cd "$2" && pwd)

fail() { echo "FAILED: $*" >&2; exit 1; }
package_file() { compgen -G "$debs/${1}_*.deb" | head -n 1; }

work=$(mktemp -d /tmp/quorvel-package-check.XXXXXX)
trap 'rm -rf "$work"' EXIT

unpack() {
  local root=$work/root
  if [ ! -d "$root" ]; then
    mkdir -p "$root"
    dpkg-deb -x "$(package_file quorvel)" "$root"
    dpkg-deb -x "$(package_file quorvel-sim)" "$root"
  fi
  echo "$root"
}

# "mode owner path[ -> target]" of every entry that is not a directory.
entries() {
  dpkg-deb -c "$1" | awk '$1 !~ /^d/ { line = $1 " " $2; for (i = 6; i <= NF; i++) line = line " " $i; print line }' \
    | sed 's| \./| /|' | sort
}

expect_entries() {
  local package=$1 expected=$2 actual
  actual=$(entries "$(package_file "$package")")
  if [ "$actual" != "$(sort <<<"$expected")" ]; then
    diff <(sort <<<"$expected") <(echo "$actual") >&2 || true
    fail "$package holds other files than expected (- expected, + found)"
  fi
  echo "== files of $package"
  echo "$actual"
}

control_field() { dpkg-deb -f "$(package_file "$1")" "$2"; }
# The package names of a relation field, without versions.
relation_names() { tr ',' '\n' <<<"$1" | sed 's/^ *//; s/ *(.*//'; }

check_contents() {
  expect_entries quorvel "-rwxr-xr-x root/root /opt/quorvel/quorvel
lrwxrwxrwx root/root /usr/bin/quorvel -> /opt/quorvel/quorvel
-rw-r--r-- root/root /etc/xdg/autostart/quorvel.desktop
-rw-r--r-- root/root /usr/lib/systemd/user/quorvel.service
-rw-r--r-- root/root /usr/share/applications/quorvel.desktop
-rw-r--r-- root/root /usr/share/icons/hicolor/16x16/apps/quorvel.png
-rw-r--r-- root/root /usr/share/icons/hicolor/32x32/apps/quorvel.png
-rw-r--r-- root/root /usr/share/icons/hicolor/48x48/apps/quorvel.png
-rw-r--r-- root/root /usr/share/icons/hicolor/64x64/apps/quorvel.png
-rw-r--r-- root/root /usr/share/man/man1/quorvel.1.gz
-rw-r--r-- root/root /usr/share/doc/quorvel/copyright
-rw-r--r-- root/root /usr/share/doc/quorvel/changelog.gz
-rw-r--r-- root/root /usr/share/lintian/overrides/quorvel"

  local libraries="" flavour lib
  for flavour in ifix fix32; do
    for lib in TASKREG OSXLIB NOHLIB NLSAPI FCATABLE EDA FIXTOOLS VDBA; do
      libraries+="-rw-r--r-- root/root /usr/lib/quorvel-sim/$flavour-node/$lib.DLL"$'\n'
    done
  done
  expect_entries quorvel-sim "${libraries}-rwxr-xr-x root/root /usr/bin/fixsim
-rwxr-xr-x root/root /usr/bin/norvicaster-sim
-rwxr-xr-x root/root /usr/bin/quorvel-trace
-rw-r--r-- root/root /usr/share/dbus-1/services/com.norvicaster.Server.service
-rw-r--r-- root/root /usr/share/man/man1/fixsim.1.gz
-rw-r--r-- root/root /usr/share/man/man1/norvicaster-sim.1.gz
-rw-r--r-- root/root /usr/share/man/man1/quorvel-trace.1.gz
-rw-r--r-- root/root /usr/share/doc/quorvel-sim/copyright
-rw-r--r-- root/root /usr/share/doc/quorvel-sim/changelog.gz"

  # Library dependencies are computed; adduser is the maintainer scripts' own.
  local depends
  depends=$(control_field quorvel Depends)
  echo "== quorvel Depends: $depends"
  for needed in libqt6widgets6 libqt6dbus6 libqt6network6 libstdc++6 libc6 adduser; do
    relation_names "$depends" | grep -qxF "$needed" || fail "quorvel does not depend on $needed"
  done
  depends=$(control_field quorvel-sim Depends)
  echo "== quorvel-sim Depends: $depends"
  for needed in libqt6dbus6 libsqlite3-0 libc6; do
    relation_names "$depends" | grep -qxF "$needed" || fail "quorvel-sim does not depend on $needed"
  done

  local control=$work/control
  dpkg-deb -e "$(package_file quorvel)" "$control"
  [ "$(cat "$control/conffiles")" = "/etc/xdg/autostart/quorvel.desktop" ] || fail "conffiles: $(cat "$control/conffiles")"
  for script in postinst postrm; do
    [ -x "$control/$script" ] || fail "$script is missing or not executable"
    sh -n "$control/$script" || fail "$script does not parse"
  done
  grep -q 'addgroup --system --quiet quorvel' "$control/postinst" || fail "postinst makes no group quorvel"

  # What users run is stripped and optimised; its debug information is in
  # the debug symbol package, under the program's build id.
  local root
  root=$(unpack)
  file -L "$root/opt/quorvel/quorvel" | grep -q 'ELF 64-bit.*, stripped' || fail "the program is not a stripped ELF file"
  local build_id
  build_id=$(file -L "$root/opt/quorvel/quorvel" | sed -n 's/.*BuildID\[[a-z0-9]*\]=\([0-9a-f]*\).*/\1/p')
  [ -n "$build_id" ] || fail "the program has no build id"
  local dbgsym
  dbgsym=$(compgen -G "$debs/quorvel-dbgsym_*.*deb" | head -n 1) || fail "no quorvel-dbgsym package"
  dpkg-deb -c "$dbgsym" | grep -q "/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug" \
    || fail "quorvel-dbgsym holds no debug information for build id $build_id"

  local size
  for size in 16 32 48 64; do
    file "$root/usr/share/icons/hicolor/${size}x${size}/apps/quorvel.png" | grep -q "PNG image data, $size x $size" \
      || fail "the ${size}x${size} icon is not a PNG of that size"
  done
  zcat "$root/usr/share/man/man1/quorvel.1.gz" | grep -q '^\.TH QUORVEL 1' || fail "no manual page quorvel(1)"
}

check_lintian() {
  local packages=("$(package_file quorvel)" "$(package_file quorvel-sim)")
  # Everything it says, the overridden tags with their reasons included...
  lintian --display-level ">=info" --show-overrides "${packages[@]}" 2>&1 || true
  # ...and the verdict, where a justified override is no error.
  lintian --fail-on error "${packages[@]}" >/dev/null 2>&1 || fail "lintian reports errors"
}

check_desktop() {
  local root
  root=$(unpack)
  desktop-file-validate "$root/usr/share/applications/quorvel.desktop"
  desktop-file-validate "$root/etc/xdg/autostart/quorvel.desktop"
  grep -qx 'Exec=quorvel' "$root/usr/share/applications/quorvel.desktop" || fail "the menu entry does not start quorvel"
  grep -qx 'Exec=quorvel /HIDE' "$root/etc/xdg/autostart/quorvel.desktop" || fail "the autostart entry does not start quorvel /HIDE"
  grep -qx 'Icon=quorvel' "$root/usr/share/applications/quorvel.desktop" || fail "the menu entry shows another icon"
  echo "desktop entries valid"
}

check_unit() {
  local root unit=$work/unit/quorvel.service
  root=$(unpack)
  mkdir -p "$work/unit" "$work/runtime"
  chmod 700 "$work/runtime"
  # The unit names the installed program; here it lives in the unpacked root.
  grep -qx 'ExecStart=/opt/quorvel/quorvel /HIDE' "$root/usr/lib/systemd/user/quorvel.service" \
    || fail "the unit does not start /opt/quorvel/quorvel /HIDE"
  sed "s|/opt/quorvel/|$root/opt/quorvel/|" "$root/usr/lib/systemd/user/quorvel.service" > "$unit"
  verify() {
    MANPATH="$root/usr/share/man" XDG_RUNTIME_DIR="$work/runtime" systemd-analyze verify --user "$1"
  }
  verify "$unit"
  for line in Type=notify WatchdogSec=120 Environment=QT_QPA_PLATFORM=offscreen Restart=on-failure \
      KillSignal=SIGTERM WantedBy=default.target; do
    grep -qx "$line" "$unit" || fail "the unit lacks $line"
  done
  # The check itself must be able to fail: a unit whose program is missing.
  mkdir -p "$work/broken"
  sed "s|$root/opt/quorvel/quorvel|$root/opt/quorvel/missing|" "$unit" > "$work/broken/quorvel.service"
  if verify "$work/broken/quorvel.service" 2>/dev/null; then
    fail "systemd-analyze accepted a broken unit"
  fi
  echo "user unit valid"
}

case "$check" in
  contents) check_contents ;;
  lintian) check_lintian ;;
  desktop) check_desktop ;;
  unit) check_unit ;;
  *) fail "unknown check $check" ;;
esac
