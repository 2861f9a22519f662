# The tray icon as the screen shows it, for the suites that run the program
# under Xvfb: the icons docked in an XEmbed tray (trayer), and which of the
# five pictures a square of the screen shows. Source it; needs $work (a
# scratch directory) and $pictures (res/icons/png).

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
# The first of them; fails when none is docked.
docked_icon() {
    local first; first=$(docked_icons | head -n 1)
    [ -n "$first" ] && echo "$first"
}

# Which picture the screen shows in the square at X Y of SIZE pixels: of
# every lamp_<name>-SIZE.png drawn, the one that, laid on the tray's own
# background, differs from the screen in the fewest pixels.
picture_at() {
    local x=$1 y=$2 size=$3
    [ -f "$pictures/lamp_off-$size.png" ] || { echo "no $size px picture to compare with" >&2; return 1; }
    import -window root -crop "${size}x${size}+${x}+${y}" +repage "$work/icon.png"
    local background; background=$(convert "$work/icon.png" -format '%[pixel:p{0,0}]' info:)
    local best= best_diff=999999 file state diff candidate
    for file in "$pictures"/lamp_*-"$size".png; do
        state=${file##*/lamp_}
        state=${state%-"$size".png}
        candidate="$work/candidate-$state-${size}-${background//[^0-9]/_}.png"
        [ -f "$candidate" ] || convert -size "${size}x${size}" "xc:$background" \
            "$file" -composite "$candidate"
        diff=$(compare -metric AE -fuzz 15% "$work/icon.png" "$candidate" null: 2>&1)
        diff=${diff%%.*}
        [[ $diff =~ ^[0-9]+$ ]] || return 1
        if ((diff < best_diff)); then best=$state; best_diff=$diff; fi
    done
    echo "$best"
}
# The picture the docked icon shows.
docked_picture() {
    eval "$(xdotool getwindowgeometry --shell "$icon")" || return 1
    picture_at "$X" "$Y" "$HEIGHT"
}
