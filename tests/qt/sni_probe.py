#!/usr/bin/python3
"""Asks a StatusNotifierItem and its exported menu, over the session bus, what
a panel would ask. One subcommand per question; prints plain lines for
sni_tray_test.sh to compare, and exits non-zero when the answer is missing.

  items                          registered items, "SERVICE PATH" per line
  props SERVICE                  Title, Id, ToolTip title, Menu path, Status
  pixmaps SERVICE PNG_DIR STEM   each size we ship (STEM-N.png) against IconPixmap
  layout SERVICE                 the menu's entries, one line each; a submenu's
                                 entries follow it, each "SUBMENU > ENTRY"
  click SERVICE LABEL            Event(id, "clicked") on the entry with that label
                                 (in a submenu too), then waits for NewIcon unless
                                 --no-new-icon
  call SERVICE METHOD X Y        Activate, SecondaryActivate or ContextMenu (x, y),
                                 as a panel calls them on a click
"""
import glob
import os
import subprocess
import sys
import time

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
ITEM_PATH = "/StatusNotifierItem"

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()


def item_props(service):
    item = bus.get_object(service, ITEM_PATH)
    return item.GetAll(ITEM, dbus_interface="org.freedesktop.DBus.Properties")


def menu_object(service):
    return bus.get_object(service, str(item_props(service)["Menu"]))


def items():
    watcher = bus.get_object(WATCHER, "/StatusNotifierWatcher")
    props = watcher.GetAll(WATCHER, dbus_interface="org.freedesktop.DBus.Properties")
    for name in props["RegisteredStatusNotifierItems"]:
        print(name, ITEM_PATH)


def props(service):
    p = item_props(service)
    tooltip = p["ToolTip"]  # (icon name, pixmaps, title, text)
    print("Title=%s" % p["Title"])
    print("Id=%s" % p["Id"])
    print("ToolTip=%s" % tooltip[2].replace("\n", "|"))  # lines joined by |
    print("Menu=%s" % p["Menu"])
    print("Status=%s" % p["Status"])


def png_argb(path):
    """The picture as ARGB32 in network byte order, as the protocol sends it."""
    rgba = subprocess.run(["convert", path, "-depth", "8", "RGBA:-"], check=True, capture_output=True).stdout
    out = bytearray(len(rgba))
    out[0::4], out[1::4], out[2::4], out[3::4] = rgba[3::4], rgba[0::4], rgba[1::4], rgba[2::4]
    return bytes(out)


def premultiplied(argb):
    """Qt keeps pixmaps premultiplied, so a colour under little alpha comes back
    rounded; compared premultiplied, an exact copy matches exactly."""
    out = bytearray(argb)
    for i in range(0, len(out), 4):
        a = out[i]
        for c in range(1, 4):
            out[i + c] = (out[i + c] * a + 127) // 255
    return bytes(out)


def pixmaps(service, png_dir, stem):
    sent = {(int(w), int(h)): bytes(data) for w, h, data in item_props(service)["IconPixmap"]}
    ok = True
    for path in sorted(glob.glob(os.path.join(png_dir, stem + "-*.png"))):
        size = int(path.rsplit("-", 1)[1][:-4])
        data = sent.get((size, size))
        if data is None:
            print("%d px: not sent" % size)
            ok = False
        elif premultiplied(data) != premultiplied(png_argb(path)):
            print("%d px: differs from %s" % (size, os.path.basename(path)))
            ok = False
        else:
            print("%d px: equal" % size)
    return ok


def entries(menu):
    """(id, props, submenu label or None) of every entry, a submenu's after
    it; a panel asks AboutToShow before it shows a submenu, and so do we."""
    _, (_, _, children) = menu.GetLayout(0, -1, [], dbus_interface=MENU)
    for entry_id_, props, _ in children:
        yield entry_id_, props, None
        if props.get("children-display") == "submenu":
            menu.AboutToShow(entry_id_, dbus_interface=MENU)
            _, (_, _, inner) = menu.GetLayout(entry_id_, -1, [], dbus_interface=MENU)
            for inner_id, inner_props, _ in inner:
                yield inner_id, inner_props, str(props.get("label", ""))


def layout(service):
    for _, props, parent in entries(menu_object(service)):
        prefix = "" if parent is None else parent + " > "
        if props.get("type") == "separator":
            print(prefix + "-")
            continue
        line = prefix + str(props.get("label", ""))
        if "toggle-type" in props:
            line += " [%s %d]" % (props["toggle-type"], props.get("toggle-state", -1))
        if not props.get("enabled", True) or not props.get("visible", True):
            line += " (hidden or disabled)"
        print(line)


def entry_id(menu, label):
    for entry_id_, props, _ in entries(menu):
        if props.get("label") == label:
            return entry_id_
    raise SystemExit("no entry labelled %r" % label)


def wait_for_signal(service, member, start, deadline_s=5):
    """Runs start() and waits for the item to send the signal."""
    got = []
    loop = GLib.MainLoop()

    def on_signal(*_):
        got.append(member)
        loop.quit()

    match = bus.add_signal_receiver(on_signal, signal_name=member, dbus_interface=ITEM, bus_name=service)
    start()
    GLib.timeout_add(deadline_s * 1000, loop.quit)
    loop.run()
    match.remove()
    return bool(got)


def click(service, label, expect_new_icon=True):
    menu = menu_object(service)
    target = entry_id(menu, label)

    def send():
        menu.Event(target, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(int(time.time())),
                   dbus_interface=MENU)

    if not expect_new_icon:
        send()
        return True
    if wait_for_signal(service, "NewIcon", send):
        print("NewIcon")
        return True
    print("no NewIcon")
    return False


def call(service, method, x, y):
    if method not in ("Activate", "SecondaryActivate", "ContextMenu"):
        raise SystemExit("not a click method: %s" % method)
    item = bus.get_object(service, ITEM_PATH)
    item.get_dbus_method(method, ITEM)(dbus.Int32(x), dbus.Int32(y))


def main(argv):
    command, args = argv[1], argv[2:]
    try:
        if command == "items":
            items()
        elif command == "props":
            props(*args)
        elif command == "pixmaps":
            return 0 if pixmaps(*args) else 1
        elif command == "layout":
            layout(*args)
        elif command == "click":
            no_new_icon = "--no-new-icon" in args
            args = [a for a in args if a != "--no-new-icon"]
            return 0 if click(*args, expect_new_icon=not no_new_icon) else 1
        elif command == "call":
            call(args[0], args[1], int(args[2]), int(args[3]))
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except dbus.exceptions.DBusException as error:
        print("sni_probe %s: %s" % (command, error.get_dbus_name()), file=sys.stderr)
        return 1
    except (TypeError, ValueError, IndexError) as error:  # a missing or malformed argument
        print("sni_probe %s: %s" % (command, error), file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
