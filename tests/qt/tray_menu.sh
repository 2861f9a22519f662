# The tray program's open popup menu under Xvfb, found and clicked by what is
# drawn: for every suite that presses the icon. Needs $work (a scratch
# folder) and, for press_icon, $icon (the docked icon's window).
#
# Menu items are counted without separators: GREEN_ON=1 ... CANCEL=15.
# shellcheck disable=SC2034  # the suites use them
GREEN_ON=1 RED_BLINK=5 YELLOW_ON=7 AUTO_OFF=11 ABOUT=12 TERMINATE=14 CANCEL=15

# The open popup menu: a visible window of the given class (the program's,
# or a StatusNotifier host's), tall enough, other than $icon. Until one is
# found there is none: the checks on its items then fail rather than stop
# the suite.
menu= menu_x=0 menu_y=0 menu_w=0 menu_h=0
menu_window() {
    local class=${1:-tavirel} window
    for window in $(xdotool search --onlyvisible --class "$class" 2>/dev/null); do
        [ "$window" = "${icon:-}" ] && continue
        eval "$(xdotool getwindowgeometry --shell "$window")"
        if ((HEIGHT > 100)); then menu=$window; menu_x=$X; menu_y=$Y; menu_w=$WIDTH; menu_h=$HEIGHT; return 0; fi
    done
    return 1
}
menu_closed() { ! menu_window "$@"; }

# Rows of the open menu that carry text, top to bottom, as "first last" pixel
# rows: a clicked item is found by what is drawn, not by style metrics.
item_rows() {
    import -window root "$work/screen.png"
    convert "$work/screen.png" -crop "$((menu_w - 8))x$((menu_h - 4))+$((menu_x + 4))+$((menu_y + 2))" +repage \
        -colorspace gray -threshold 50% -scale "1x$((menu_h - 4))!" -depth 8 txt:- |
        awk -F'[,:() ]+' 'NR > 1 { dark = ($4 < 255)
                                  if (dark && !inside) { first = $2; inside = 1 }
                                  if (!dark && inside) { print first + 2, $2 + 1; inside = 0 } }'
}
fifteen_items() { (($(item_rows | wc -l) == 15)); }

# Clicks the n-th menu item (1-based, separators not counted).
click_item() {
    local rows; rows=$(item_rows | sed -n "$1p")
    [ -n "$rows" ] || return 1
    local first=${rows% *} last=${rows#* }
    xdotool mousemove "$((menu_x + menu_w / 2))" "$((menu_y + (first + last) / 2))" click 1
}
# Dark pixels in the left margin of the n-th item, where a check mark goes.
margin_ink() {
    local rows; rows=$(item_rows | sed -n "$1p")
    [ -n "$rows" ] || return 1
    local first=${rows% *} last=${rows#* }
    convert "$work/screen.png" -crop "22x$((last - first + 1))+$((menu_x + 2))+$((menu_y + first))" +repage \
        -colorspace gray -threshold 50% -format '%[fx:round(w*h*(1-mean))]' info:
}

# Presses a mouse button on the docked icon; the menu must be open before the release.
press_icon() {
    local button=$1
    # At the icon's lower edge, so the menu opens below it and leaves it in view.
    xdotool mousemove --window "$icon" 11 21 mousedown "$button"
    wait_for 5 menu_window
    local opened=$?
    xdotool mouseup "$button"
    return $opened
}
