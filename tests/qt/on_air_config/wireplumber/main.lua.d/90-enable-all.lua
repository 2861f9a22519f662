-- Replaces WirePlumber's own file of this name: no ALSA, V4L2 or libcamera
-- monitor, so the suite never touches a real device of the machine it runs on.
load_module("metadata")
default_access.enable()
device_defaults.enable()
stream_defaults.enable()
load_script("intended-roles.lua")
load_script("suspend-node.lua")
