#!/usr/bin/env bash
# An installation the tests can stop at each of its moments, over the real dpkg and a package database
# of their own (never the machine's): dpkgStandIn.sh DIR makes
# - DIR/admin: an empty dpkg database (the tests' DPKG_ADMINDIR), DIR/root the folder it installs into;
# - DIR/stand-in.deb: a package whose preinst (dpkg's unpacking) ignores TERM, and whose preinst and
#   postinst (dpkg's configuring) each wait, when MORVANE_DPKG_HOLD names that step ("unpack" or
#   "configure"), until the file DIR/go is there, having made DIR/at-unpack or DIR/at-configure;
# - DIR/bin/apt-get, a stand-in that notes its calls in DIR/apt.log: "update" (the download) waits
#   likewise when MORVANE_DPKG_HOLD is "download"; "install" refuses, as apt does, while dpkg's journal
#   says it was interrupted, and otherwise installs DIR/stand-in.deb with the real dpkg.
# dpkg runs its scripts in place (script-chrootless) and as any user (not-root), through DPKG_FORCE.
set -euo pipefail
dir=$(realpath "$1")
mkdir -p "$dir/admin/updates" "$dir/admin/info" "$dir/root" "$dir/bin" "$dir/package/DEBIAN"
: >"$dir/admin/status"
: >"$dir/admin/available"
cat >"$dir/package/DEBIAN/control" <<'END'
Package: morvane-stand-in
Version: 1.0
Architecture: all
Maintainer: Morvane's tests <tests@morvane.invalid>
Description: a package the tests install into a folder of their own
END
# step STEP: the maintainer script of that step (waits while it is held)
step() {
  cat <<END
#!/bin/sh
[ "\${MORVANE_DPKG_HOLD:-}" = $1 ] || exit 0
$([ "$1" = unpack ] && echo "trap '' TERM")
: >"$dir/at-$1"
until [ -e "$dir/go" ]; do sleep 0.05; done
END
}
step unpack >"$dir/package/DEBIAN/preinst"
step configure >"$dir/package/DEBIAN/postinst"
chmod 755 "$dir/package/DEBIAN/preinst" "$dir/package/DEBIAN/postinst"
dpkg-deb --root-owner-group --build "$dir/package" "$dir/stand-in.deb" >/dev/null
cat >"$dir/bin/apt-get" <<END
#!/bin/sh
echo "apt-get \$*" >>"$dir/apt.log"
case \$1 in
  update)
    [ "\${MORVANE_DPKG_HOLD:-}" != download ] && exit 0
    : >"$dir/at-download"
    until [ -e "$dir/go" ]; do sleep 0.05; done ;;
  install)
    if [ -n "\$(ls "$dir/admin/updates" | grep '^[0-9]')" ]; then
      echo "E: dpkg was interrupted, you must manually run 'dpkg --configure -a' to correct the problem." >&2
      exit 100
    fi
    exec dpkg --instdir="$dir/root" -i "$dir/stand-in.deb" ;;
esac
END
chmod +x "$dir/bin/apt-get"
