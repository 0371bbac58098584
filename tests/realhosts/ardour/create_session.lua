-- Creates a session with Lumivex on a stereo track, saves it and exports it.
-- Arguments: session folder, session name, export folder.
local folder, name, export_folder = arg[1], arg[2], arg[3]
local common = dofile(debug.getinfo(1, "S").source:sub(2):match("(.*/)") .. "session_common.lua")

local track = common.new_session(folder, name)

local lumivex = ARDOUR.LuaAPI.new_plugin(Session, "Vornell Lumivex", ARDOUR.PluginType.VST3, "")
assert(not lumivex:isnil(), "Ardour does not find the Lumivex VST3 module")
track:add_processor_by_index(lumivex, -1, nil, true)
-- Half Speed on, Block Size "4th", Fade Offset at its minimum: a VST3 host's controls run from 0 to 1.
ARDOUR.LuaAPI.set_processor_param(lumivex, common.parameter(lumivex, "Half Speed"), 1.0)
ARDOUR.LuaAPI.set_processor_param(lumivex, common.parameter(lumivex, "Block Size"), 0.5)
ARDOUR.LuaAPI.set_processor_param(lumivex, common.parameter(lumivex, "Fade Offset"), 0.0)

Session:save_state("", false, false, false, false, false)

for i = 0, 5 do
    io.write(string.format("param %d %.4f\n", i, ARDOUR.LuaAPI.get_processor_param(lumivex, i, true)))
end
common.export(export_folder, "first")
close_session()
