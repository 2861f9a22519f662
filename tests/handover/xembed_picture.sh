# The tray icon as an XEmbed tray shows it, for tests that start the program
# under Xvfb with trayer: which icons are docked and which of the five
# pictures one shows. Source it; needs $work (a scratch directory) and
# $pictures (res/icons/png). Same method as tests/qt/xembed_tray_test.sh.

# The program's windows that sit inside trayer's panel, one per line.
docked_icons() {
    local trays window ancestor parent
    trays=" $(xdotool search --class trayer 2>/dev/null | tr '\n' ' ') "
    for window in $(xdotool search --onlyvisible --class tavirel 2>/dev/null); do
        ancestor=$window
        for _ in 1 2 3 4 5 6; do
            parent=$(xwininfo -tree -id "$ancestor" 2>/dev/null | awk '/Parent window id/{print $4}')
            [ -n "$parent" ] && [ "$parent" != 0x0 ] || break  # 0x0: past the root
            if [[ $trays == *" $((parent)) "* ]]; then echo "$window"; break; fi
            ancestor=$parent
        done
    done
}
docked_count() { docked_icons | wc -l; }
one_icon_docked() { icon=$(docked_icons) && [ "$(docked_count)" -eq 1 ]; }

# Which picture the docked icon ($icon) shows: the one that, laid on the
# panel's own background, differs from the screen in the fewest pixels.
picture() {
    eval "$(xdotool getwindowgeometry --shell "$icon")" || return 1
    [ -f "$pictures/lamp_off-$HEIGHT.png" ] || { echo "no $HEIGHT px picture to compare with" >&2; return 1; }
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/icon.png"
    local background; background=$(convert "$work/icon.png" -format '%[pixel:p{0,0}]' info:)
    local best= best_diff=999999 state diff candidate
    for state in off green red yellow no-lamp; do
        candidate="$work/candidate-$state-${HEIGHT}-${background//[^0-9]/_}.png"
        [ -f "$candidate" ] || convert -size "${WIDTH}x${HEIGHT}" "xc:$background" \
            "$pictures/lamp_$state-$HEIGHT.png" -composite "$candidate"
        diff=$(compare -metric AE -fuzz 15% "$work/icon.png" "$candidate" null: 2>&1)
        diff=${diff%%.*}
        [[ $diff =~ ^[0-9]+$ ]] || return 1
        if ((diff < best_diff)); then best=$state; best_diff=$diff; fi
    done
    echo "$best"
}
picture_is() { [ "$(picture)" = "$1" ]; }
