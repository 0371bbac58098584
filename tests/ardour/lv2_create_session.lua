-- Creates a session with the Lumivex LV2 plug-in on a stereo track and saves it.
-- Its parameters are LV2 properties, which Ardour's Lua tool cannot set: the
-- test writes the plug-in's settings into the saved state instead.
-- Arguments: session folder, session name.
local folder, name = arg[1], arg[2]
local common = dofile(debug.getinfo(1, "S").source:sub(2):match("(.*/)") .. "session_common.lua")

local track = common.new_session(folder, name)
local lumivex = ARDOUR.LuaAPI.new_plugin(Session, "https://vornell.example/plugins/lumivex", ARDOUR.PluginType.LV2, "")
assert(not lumivex:isnil(), "Ardour does not find the Lumivex LV2 bundle")
track:add_processor_by_index(lumivex, -1, nil, true)
Session:save_state("", false, false, false, false, false)
io.write("saved\n")
close_session()
