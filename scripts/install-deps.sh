#!/usr/bin/env bash
# Installs what the builds, the tests and the Wine runs need. Safe to run again.
set -euo pipefail
# The test user's name.
. "$(dirname "$0")/names.env"

packages=(
  build-essential cmake ninja-build pkg-config git
  googletest libgtest-dev libbenchmark-dev libssl-dev libsodium-dev nettle-dev
  clang clang-tidy clang-format cppcheck libclang-rt-14-dev
  g++-mingw-w64-i686 binutils-mingw-w64-i686 mingw-w64-tools
  wine wine32:i386 wine64 xvfb xdotool x11-utils imagemagick
  acl bindfs fuse3 bubblewrap ntfs-3g
  locales fonts-ipafont-gothic python3 python3-pefile zip unzip coreutils strace
)

# What is missing, found first: a user who is not root and has no sudo is
# told at once, before anything changes.
need_arch=
dpkg --print-foreign-architectures | grep -qx i386 || need_arch=1
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
need_locale=
locale -a 2>/dev/null | grep -qi '^ja_JP\.utf8$' || need_locale=1
need_user=
id "$ZAV_TEST_USER" >/dev/null 2>&1 || need_user=1
[ -n "$need_arch$need_locale$need_user" ] || [ ${#missing[@]} -gt 0 ] || exit 0

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null; then
  echo "install-deps.sh: something is missing and this user is not root: run it as root, or install sudo" >&2
  exit 1
fi

# wine32:i386 is then missing too, so the update below reads i386's lists.
[ -z "$need_arch" ] || as_root dpkg --add-architecture i386
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  as_root apt-get update -q
  # sudo resets the environment: the variable goes in through env.
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The Japanese locale makes code page 932 Wine's ANSI code page.
if [ -n "$need_locale" ]; then
  as_root sed -i 's/^# *ja_JP.UTF-8 UTF-8/ja_JP.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  as_root locale-gen >/dev/null
fi

# A test user for files that root could still write.
[ -z "$need_user" ] || as_root useradd --system --no-create-home --shell /usr/sbin/nologin "$ZAV_TEST_USER"
