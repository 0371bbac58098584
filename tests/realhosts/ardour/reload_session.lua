-- Loads the saved session again, prints Lumivex's parameters and exports again.
-- Arguments: session folder, session name, export folder.
local folder, name, export_folder = arg[1], arg[2], arg[3]
local common = dofile(debug.getinfo(1, "S").source:sub(2):match("(.*/)") .. "session_common.lua")

AudioEngine:set_backend("None (Dummy)", "", "")
local session = load_session(folder, name)
assert(session, "cannot load the session")

local lumivex = common.find_lumivex()
assert(lumivex, "Lumivex is missing from the reloaded session")
for i = 0, 5 do
    io.write(string.format("param %d %.4f\n", i, ARDOUR.LuaAPI.get_processor_param(lumivex, i, true)))
end
common.export(export_folder, "second")
close_session()
