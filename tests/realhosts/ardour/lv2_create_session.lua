-- Creates a session with the Lumivex LV2 plug-in on a stereo track of a 3 kHz tone: "Block Size"
-- "4th" and "Fade Offset" at its minimum set through Ardour's controls, "Half Speed" automated (off
-- for the first two seconds, on after them); saves and exports it.
-- Arguments: session folder, session name, export folder.
local folder, name, export_folder = arg[1], arg[2], arg[3]
local common = dofile(debug.getinfo(1, "S").source:sub(2):match("(.*/)") .. "session_common.lua")

local track = common.new_session(folder, name)
local lumivex = ARDOUR.LuaAPI.new_plugin(Session, "https://vornell.example/plugins/lumivex", ARDOUR.PluginType.LV2, "")
assert(not lumivex:isnil(), "Ardour does not find the Lumivex LV2 bundle")
track:add_processor_by_index(lumivex, -1, nil, true)

ARDOUR.LuaAPI.set_processor_param(lumivex, common.parameter(lumivex, "Block Size"), 2)
ARDOUR.LuaAPI.set_processor_param(lumivex, common.parameter(lumivex, "Fade Offset"), 0.10001)

local n, port = common.parameter(lumivex, "Half Speed")
local lane = ARDOUR.LuaAPI.plugin_automation(lumivex, n)
assert(not lane:isnil(), "no automation lane for Half Speed")
lane:add(Temporal.timepos_t(0), 0, false, false)
lane:add(Temporal.timepos_t(2 * 48000 - 1), 0, false, false)
lane:add(Temporal.timepos_t(2 * 48000), 1, false, false)
local control = lumivex:to_insert():to_automatable():automation_control(
    Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, port), false)
assert(not control:isnil(), "no automation control for Half Speed")
control:set_automation_state(ARDOUR.AutoState.Play)

Session:save_state("", false, false, false, false, false)
common.print_settings(lumivex)
common.export(export_folder, "first")
close_session()
