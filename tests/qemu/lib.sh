# Shared by the run-*-test.sh scripts and bench/scan-vs-dd, which source it after setting `here`
# (the caller's folder) and `repo` (the repository's root).

# rig_or_skip [WHAT]: sets `rig` to the qemu-cd rig, or exits 77 (skipped) when it is not here;
# the message says that WHAT (default "this test") needs it.
rig_or_skip() {
    rig=${QEMUCD_RIG:-$repo/../shared/tools/qemu-cd}
    if [ ! -x "$rig/run.sh" ]; then
        echo "SKIP: the qemu-cd rig is not here ($rig/run.sh); ${1:-this test} needs it"
        exit 77
    fi
}

# find_offscreen_plugin GIVEN: sets `plugin` to GIVEN, or when it is empty to Qt's offscreen
# platform plugin, which the program needs in the VM and ldd cannot see; fails without one.
find_offscreen_plugin() {
    plugin=$1
    if [ -z "$plugin" ]; then
        for dir in "$(qtpaths6 --plugin-dir 2>/dev/null)" "$(qmake6 -query QT_INSTALL_PLUGINS 2>/dev/null)" \
                   /usr/lib/x86_64-linux-gnu/qt6/plugins; do
            [ -n "$dir" ] && [ -e "$dir/platforms/libqoffscreen.so" ] && { plugin=$dir/platforms/libqoffscreen.so; break; }
        done
    fi
    [ -e "$plugin" ] || { echo "FAIL: Qt's offscreen platform plugin not found; pass it as an argument" >&2; exit 1; }
}

# build_helpers DIR NAME...: builds each NAME.c of this folder as DIR/NAME, or fails.
build_helpers() {
    local dir=$1 helper
    shift
    for helper in "$@"; do
        ${CC:-cc} -O2 -Wall -o "$dir/$helper" "$here/$helper.c" ||
            { echo "FAIL: could not build $helper.c" >&2; exit 1; }
    done
}

# lean_copies DIR VAR...: points each named variable at a copy of its program in DIR without the
# debug sections. The guest unpacks its whole initramfs into a tmpfs of half its memory; the debug
# sections of a RelWithDebInfo build are most of the programs' size, and beside udev's files and
# the Qt libraries they made the unpacking run out of room: the programs were simply missing.
lean_copies() {
    local dir=$1 var src
    shift
    mkdir -p "$dir"
    for var in "$@"; do
        src=${!var}
        [ -n "$src" ] || continue
        objcopy --strip-debug "$src" "$dir/${src##*/}" ||
            { echo "FAIL: could not copy $src without its debug sections" >&2; exit 1; }
        printf -v "$var" '%s' "$dir/${src##*/}"
    done
}

# find_peers ARRAY TOOL...: appends the path of each TOOL on PATH to the array named ARRAY. A
# missing one fails the run under CI (scripts/install-deps installs every one) and is skipped,
# with a line saying so, outside it.
find_peers() {
    local -n found_peers=$1
    local tool path
    shift
    for tool in "$@"; do
        if path=$(command -v "$tool"); then
            found_peers+=("$path")
        elif [ "${CI:-}" = true ]; then
            echo "FAIL: $tool is not installed (scripts/install-deps installs it)" >&2; exit 1
        else
            echo "skip: $tool is not installed (scripts/install-deps installs it): its checks are skipped"
        fi
    done
}
