#!/usr/bin/env bash
# An installation the tests can stop at each of its moments, over the real dpkg and a package database
# of their own (never the machine's): dpkgStandIn.sh DIR makes
# - DIR/admin: an empty dpkg database (the tests' DPKG_ADMINDIR), DIR/root the folder it installs into;
# - DIR/stand-in.deb: a package whose preinst (dpkg's unpacking) ignores TERM;
# - DIR/bin/apt-get, a stand-in that notes its calls in DIR/apt.log; "install" takes dpkg's locks as apt
#   does (fcntl locks on DIR/admin/lock-frontend, held to its end, and on DIR/admin/lock), refuses, as
#   apt does, while dpkg's journal says it was interrupted, downloads, then hands dpkg's own lock to dpkg
#   (its dpkg runs told so through DPKG_FRONTEND_LOCKED) and installs DIR/stand-in.deb with the real dpkg
#   as apt does, in two runs of dpkg: --unpack, then --configure. (In Perl, which Debian always has: a
#   test hides python3.)
# Each moment MORVANE_DPKG_HOLD names (words: "download" (apt-get with both locks), "unpack" (the
# preinst), "between" (apt-get between its two dpkg runs), "configure" (the postinst)) is held: there,
# DIR/at-MOMENT is made, and
# it waits until DIR/go or DIR/go-MOMENT is there (or DIR is gone: a test's folder removed ends it).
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
  until [ -e "$dir/go" ] || [ -e "$dir/go-$1" ] || [ ! -d "$dir" ]; do sleep 0.05; done ;;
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
cat >"$dir/bin/apt-get" <<'END'
#!/usr/bin/perl
use strict;
use warnings;
use Fcntl qw(F_SETLKW F_WRLCK SEEK_SET O_RDWR O_CREAT);
(my $here = $0) =~ s{/bin/apt-get$}{};   # (DIR: it runs by its whole path, as PATH finds it)
my %hold = map { $_ => 1 } split ' ', ($ENV{MORVANE_DPKG_HOLD} // '');
sub held {
  my ($moment) = @_;
  return unless $hold{$moment};
  open(my $at, '>', "$here/at-$moment") or die "at-$moment: $!";
  close($at);
  select(undef, undef, undef, 0.05) until -e "$here/go" || -e "$here/go-$moment" || !-d $here;
}
open(my $log, '>>', "$here/apt.log") or die "apt.log: $!";
print $log "apt-get @ARGV\n";
close($log);
# (struct flock: type, whence, start, length, pid, as the C library lays it out on 64 bits)
sub locked {
  my ($name) = @_;
  sysopen(my $lock, "$here/admin/$name", O_RDWR | O_CREAT, 0640) or die "$name: $!";
  my $whole = pack('s s x4 q q l x4', F_WRLCK, SEEK_SET, 0, 0, 0);
  fcntl($lock, F_SETLKW, $whole) or die "$name: $!";
  return $lock;
}
if (($ARGV[0] // '') eq 'install') {
  my $frontend = locked('lock-frontend');
  my $inner = locked('lock');
  opendir(my $updates, "$here/admin/updates") or die "updates: $!";
  if (grep { /^[0-9]/ } readdir $updates) {
    print STDERR "E: dpkg was interrupted, you must manually run 'dpkg --configure -a' to correct the problem.\n";
    exit 100;
  }
  held('download');
  close($inner);
  $ENV{DPKG_FRONTEND_LOCKED} = 1;
  system('dpkg', "--instdir=$here/root", '--unpack', "$here/stand-in.deb") == 0 or exit 100;
  held('between');
  system('dpkg', "--instdir=$here/root", '--configure', 'morvane-stand-in') == 0 or exit 100;
}
exit 0;
END
chmod +x "$dir/bin/apt-get"
