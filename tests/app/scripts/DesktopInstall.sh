#!/usr/bin/env bash
# Installs the build as a package would (DESTDIR, prefix /usr) and checks what a desktop
# needs from it: the program with KANORA.DLL and the help pages beside it, the desktop
# entry, the AppStream metainfo and the icon in every hicolor size, each file valid for
# the tools that read it. Then starts the installed program from an unrelated folder on
# a private Xvfb server and opens ヘルプ from its menu: the page handed to the browser
# must be the installed help page.
#
#   DesktopInstall.sh BUILD_DIR
set -euo pipefail
build_dir=$1
scratch=$build_dir/tests/desktop-install
root=$scratch/root
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
note() { echo "note: $*"; }

xvfb_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2> /dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null || true
  wait 2> /dev/null || true
}
trap cleanup EXIT

rm -rf "$scratch"
mkdir -p "$scratch/elsewhere" "$scratch/config" "$scratch/bin"
DESTDIR=$root cmake --install "$build_dir" --prefix /usr > "$scratch/install.log"
usr=$root/usr

# --- the tree -----------------------------------------------------------------------
for path in lib/kanora/kanora lib/kanora/KANORA.DLL lib/kanora/help/index.htm bin/kanora \
            bin/kanora-convert share/man/man1/kanora-convert.1 \
            share/applications/kanora.desktop share/metainfo/com.vestrel.Kanora.metainfo.xml \
            share/icons/hicolor/scalable/apps/kanora.svg; do
  [ -e "$usr/$path" ] || fail "missing after install: $path"
done

# One version everywhere: the one kanora-convert names is the one of the man page, the
# help page and the metainfo's release. The man page refers only to pages that exist.
version=$("$usr/bin/kanora-convert" --version | sed -n 's/^kanora-convert //p')
man_page=$usr/share/man/man1/kanora-convert.1
if [ -z "$version" ]; then
  fail "kanora-convert --version names no version"
else
  grep -q "^\.TH KANORA-CONVERT 1 .*\"Kanora $version\"" "$man_page" ||
    fail "the man page does not name version $version"
  grep -q "Kanora Version $version<" "$usr/lib/kanora/help/index.htm" ||
    fail "the help page does not name version $version"
  grep -q "<release version=\"$version\"" "$usr/share/metainfo/com.vestrel.Kanora.metainfo.xml" ||
    fail "the metainfo does not name version $version"
fi
# Kanora's own pages among the references must be installed; others are the system's.
while read -r name section; do
  case $name in
    kanora*) [ -e "$usr/share/man/man$section/$name.$section" ] ||
               fail "the man page refers to $name($section), which is not installed" ;;
  esac
done < <(sed -n '/^\.SH SEE ALSO/,/^\.SH/p' "$man_page" | sed -n 's/^\.BR \([^ ]*\) (\([0-9]\)).*/\1 \2/p')

# Width and height of a PNG, from its header.
png_size() {
  local w h
  read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$1")
  echo "${w}x${h}"
}
for size in 16 32 48 64 128 256; do
  icon=$usr/share/icons/hicolor/${size}x${size}/apps/kanora.png
  if [ ! -e "$icon" ]; then
    fail "missing after install: the ${size}x${size} icon"
  elif [ "$(head -c8 "$icon" | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]; then
    fail "the ${size}x${size} icon is not a PNG file"
  elif [ "$(png_size "$icon")" != "${size}x${size}" ]; then
    fail "the ${size}x${size} icon measures $(png_size "$icon")"
  fi
done

# The desktop entry, the metainfo and the icons name one another.
desktop=$usr/share/applications/kanora.desktop
metainfo=$usr/share/metainfo/com.vestrel.Kanora.metainfo.xml
grep -qx 'Exec=kanora %f' "$desktop" || fail "the desktop entry does not start kanora with the file it is given"
grep -qx 'Icon=kanora' "$desktop" || fail "the desktop entry does not name the kanora icon"
grep -q '<id>com.vestrel.Kanora</id>' "$metainfo" || fail "the metainfo id is not the file's name"
grep -q '<launchable type="desktop-id">kanora.desktop</launchable>' "$metainfo" ||
  fail "the metainfo does not launch kanora.desktop"

if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
else
  note "desktop-file-validate is not installed; the desktop entry is not validated"
fi
if command -v appstreamcli > /dev/null; then
  # The whole tree: the metainfo, and the desktop entry its launchable names.
  appstreamcli validate-tree --no-net "$root" ||
    fail "appstreamcli rejects the installed metainfo"
else
  note "appstreamcli is not installed; the metainfo is not validated"
fi

# --- the installed program ---------------------------------------------------------
if ! command -v Xvfb > /dev/null || ! command -v xdotool > /dev/null; then
  note "Xvfb or xdotool is not installed; the installed program is not started"
else
  # The browser: records what it is asked to open.
  opened=$scratch/opened
  printf '#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s"\n' "$opened" > "$scratch/bin/xdg-open"
  chmod +x "$scratch/bin/xdg-open"

  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3> "$scratch/display" 2> /dev/null &
  xvfb_pid=$!
  for _ in $(seq 300); do [ -s "$scratch/display" ] && break; sleep 0.1; done
  [ -s "$scratch/display" ] || { fail "Xvfb gave no display"; exit 1; }
  display=":$(head -n1 "$scratch/display")"

  # No desktop is named, so Qt hands pages to xdg-open; prompts go to a log and are
  # answered at once, so that a machine without sound does not wait for a user.
  prompts=$scratch/prompts.log
  (cd "$scratch/elsewhere" &&
   exec env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID \
     -u BROWSER DISPLAY="$display" QT_QPA_PLATFORM=xcb PATH="$scratch/bin:$PATH" \
     XDG_CONFIG_HOME="$scratch/config" KANORA_PROMPT_LOG="$prompts" JACK_NO_START_SERVER=1 \
     "$usr/bin/kanora") > "$scratch/program.log" 2>&1 &
  program_pid=$!

  window=""
  for _ in $(seq 300); do
    window=$(DISPLAY=$display xdotool search --onlyvisible --name '^Kanora$' 2> /dev/null | head -n1 || true)
    [ -n "$window" ] && break
    kill -0 "$program_pid" 2> /dev/null || break
    sleep 0.2
  done
  if [ -e "$prompts" ] && grep -q 'KANORA.DLL' "$prompts"; then
    fail "the installed program did not find KANORA.DLL: $(cat "$prompts")"
  elif [ -z "$window" ]; then
    fail "the installed program showed no window: $(cat "$scratch/program.log")"
  else
    # ﾍﾙﾌﾟ(&H) opens on its first item, ヘルプ.
    DISPLAY=$display xdotool windowfocus --sync "$window"
    DISPLAY=$display xdotool key --clearmodifiers alt+h
    sleep 0.5
    DISPLAY=$display xdotool key Return
    for _ in $(seq 100); do [ -s "$opened" ] && break; sleep 0.2; done
    expected="file://$usr/lib/kanora/help/index.htm"
    if [ ! -s "$opened" ]; then
      fail "ヘルプ handed nothing to the browser"
    elif [ "$(head -n1 "$opened")" != "$expected" ]; then
      fail "ヘルプ opened $(head -n1 "$opened"), not $expected"
    fi
    kill -0 "$program_pid" 2> /dev/null || fail "the installed program ended by itself"
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
rm -rf "$scratch"
echo "the installed tree and program are as a desktop expects"
