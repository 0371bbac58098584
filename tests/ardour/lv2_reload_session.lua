-- Loads the session, exports it, and saves it again (Ardour stores the plug-in's state anew).
-- Arguments: session folder, session name, export folder, export name.
local folder, name, export_folder, export_name = arg[1], arg[2], arg[3], arg[4]
local common = dofile(debug.getinfo(1, "S").source:sub(2):match("(.*/)") .. "session_common.lua")

AudioEngine:set_backend("None (Dummy)", "", "")
local session = load_session(folder, name)
assert(session, "cannot load the session")
assert(common.find_lumivex(), "Lumivex is missing from the reloaded session")
common.export(export_folder, export_name)
Session:save_state("", false, false, false, false, false)
close_session()
