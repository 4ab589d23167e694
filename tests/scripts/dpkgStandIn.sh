#!/usr/bin/env bash
# An installation the tests can stop at each of its moments, over the real dpkg and a package database
# of their own (never the machine's): dpkgStandIn.sh DIR makes
# - DIR/admin: an empty dpkg database (the tests' DPKG_ADMINDIR), DIR/root the folder it installs into;
# - DIR/stand-in.deb: a package whose preinst (dpkg's unpacking) ignores TERM;
# - DIR/bin/apt-get, a stand-in that notes its calls in DIR/apt.log: "update" is the download; "install"
#   refuses, as apt does, while dpkg's journal says it was interrupted, and otherwise installs
#   DIR/stand-in.deb with the real dpkg as apt does, in two runs of dpkg: --unpack, then --configure.
# Each moment MORVANE_DPKG_HOLD names (words: "download", "unpack" (the preinst), "between" (apt-get
# between its two dpkg runs), "configure" (the postinst)) is held: there, DIR/at-MOMENT is made, and
# it waits until DIR/go or DIR/go-MOMENT is there.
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
# held MOMENT: the lines that hold MOMENT while MORVANE_DPKG_HOLD names it
held() {
  cat <<END
case " \${MORVANE_DPKG_HOLD:-} " in *" $1 "*)
  : >"$dir/at-$1"
  until [ -e "$dir/go" ] || [ -e "$dir/go-$1" ]; do sleep 0.05; done ;;
esac
END
}
# step STEP: the maintainer script of that step (waits while it is held)
step() {
  echo '#!/bin/sh'
  [ "$1" = unpack ] && echo "trap '' TERM"
  held "$1"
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
$(held download)
    ;;
  install)
    if [ -n "\$(ls "$dir/admin/updates" | grep '^[0-9]')" ]; then
      echo "E: dpkg was interrupted, you must manually run 'dpkg --configure -a' to correct the problem." >&2
      exit 100
    fi
    dpkg --instdir="$dir/root" --unpack "$dir/stand-in.deb" || exit 100
$(held between)
    exec dpkg --instdir="$dir/root" --configure morvane-stand-in ;;
esac
END
chmod +x "$dir/bin/apt-get"
