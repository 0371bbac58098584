-- Loads the session, prints what Ardour's controls of Lumivex show, exports it, and saves it again
-- (Ardour stores the plug-in's state anew).
-- Arguments: session folder, session name, export folder, export name.
local folder, name, export_folder, export_name = arg[1], arg[2], arg[3], arg[4]
local common = dofile(debug.getinfo(1, "S").source:sub(2):match("(.*/)") .. "session_common.lua")

AudioEngine:set_backend("None (Dummy)", "", "")
local session = load_session(folder, name)
assert(session, "cannot load the session")
local lumivex = common.find_lumivex()
assert(lumivex, "Lumivex is missing from the reloaded session")
common.print_settings(lumivex)
if export_name ~= nil then common.export(export_folder, export_name) end
Session:save_state("", false, false, false, false, false)
io.write("saved again\n")
close_session()
