#!/bin/sh
# Prints the package names of debian/control's Build-Depends, one line, without versions,
# architecture or profile qualifiers, alternatives past the first, or debhelper (which only
# the Debian package's own build needs).
control=${1:-debian/control}
sed -n '/^Build-Depends:/{s/^Build-Depends://;p;:more
n;/^[ \t]/{p;b more};q}' "$control" |
  tr ',' '\n' | sed 's/|.*//; s/([^)]*)//g; s/\[[^]]*\]//g; s/<[^>]*>//g; s/[ \t]//g' |
  grep -v -e '^$' -e '^debhelper' | tr '\n' ' '
echo
