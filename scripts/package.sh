#!/usr/bin/env bash
# Builds the Debian package build/nani_VERSION_ARCH.deb: a release build of
# the programs with Debian's own compiler and hardening flags in build-deb/,
# installed under /usr by CPack, which finds the runtime dependencies with
# dpkg-shlibdeps. Then lintian looks at it, when it is there: it prints only
# what it finds, and errors fail.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# CPack finds the programs' libraries with dpkg-shlibdeps, and the programs
# themselves with file.
bash scripts/install-packages.sh dpkg-dev file
dir=build-deb

# Debian's flags (optimisation, stack protector, fortify, relro, bindnow);
# the project's own flags, which keep the picture exact, come on top.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DNANI_TESTS=OFF -DNANI_BENCH=OFF \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" > /dev/null
ninja -C "$dir" -j"${NANI_JOBS:-$(nproc)}"

rm -f "$dir"/nani_*.deb
(cd "$dir" && cpack -G DEB > cpack.log) || { cat "$dir/cpack.log" >&2; exit 1; }
mkdir -p build
deb=$(ls "$dir"/nani_*.deb)
rm -f build/nani_*.deb
mv "$deb" build/
deb=build/$(basename "$deb")
echo "built $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends

if command -v lintian > /dev/null; then
  lintian --tag-display-limit 0 "$deb" > "$dir/lintian.log" || true
  [ -s "$dir/lintian.log" ] && cat "$dir/lintian.log"
  if grep -q '^E:' "$dir/lintian.log"; then
    echo "package.sh: lintian found errors in $deb" >&2
    exit 1
  fi
fi
