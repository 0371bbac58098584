-- Creates a session with Lumivex on a stereo track, saves it and exports it.
-- Arguments: session folder, session name, export folder.
local folder, name, export_folder = arg[1], arg[2], arg[3]

AudioEngine:set_backend("None (Dummy)", "", "")
local session = create_session(folder, name, 48000)
assert(session, "cannot create the session")

-- 140 quarter notes per minute in 3/4.
local tm = Temporal.TempoMap.fetch_writable()
tm:set_tempo(Temporal.Tempo(140, 140, 4), Temporal.timepos_t(0))
tm:set_meter(Temporal.Meter(3, 4), Temporal.timepos_t(0))
Temporal.TempoMap.update(tm)

-- The audio: four seconds of a 3 kHz tone from Ardour's sine generator, bounced
-- into a region, so that every playback and export reads the same samples.
local function new_stereo_track(title)
    local list = Session:new_audio_track(2, 2, nil, 1, title, ARDOUR.PresentationInfo.max_order,
                                         ARDOUR.TrackMode.Normal, true)
    return list:front()
end

local source = new_stereo_track("Source")
local generator = ARDOUR.LuaAPI.new_luaproc(Session, "SinGen")
assert(not generator:isnil(), "no sine generator")
source:add_processor_by_index(generator, -1, nil, true)
ARDOUR.LuaAPI.set_processor_param(generator, 0, 3000)
ARDOUR.LuaAPI.set_processor_param(generator, 1, 0)
local region = source:bounce_range(0, 48000 * 4, ARDOUR.InterThreadInfo(), source:main_outs(), false, "tone")
assert(not region:isnil(), "bounce failed")
source:remove_processor(generator, nil, true)
source:set_active(false, nil)

local track = new_stereo_track("Tone")
-- No live input: the Dummy backend's inputs carry a test signal, which would
-- reach the plug-in whenever the transport stands still.
track:input():disconnect_all(nil)
track:playlist():add_region(region, Temporal.timepos_t(0), 1, false, 0, 0, false)

local lumivex = ARDOUR.LuaAPI.new_plugin(Session, "Vornell Lumivex", ARDOUR.PluginType.VST3, "")
assert(not lumivex:isnil(), "Ardour does not find the Lumivex VST3 module")
track:add_processor_by_index(lumivex, -1, nil, true)
-- Half Speed on, Block Size "4th", Fade Offset at its minimum.
ARDOUR.LuaAPI.set_processor_param(lumivex, 1, 1.0)
ARDOUR.LuaAPI.set_processor_param(lumivex, 4, 0.5)
ARDOUR.LuaAPI.set_processor_param(lumivex, 5, 0.0)

Session:save_state("", false, false, false, false, false)

for i = 0, 5 do
    print(string.format("param %d %.4f", i, ARDOUR.LuaAPI.get_processor_param(lumivex, i, true)))
end

local export = Session:simple_export()
export:set_folder(export_folder)
export:set_name("first")
export:set_range(0, 48000 * 4)
assert(export:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV export preset")
assert(export:check_outputs(), "nothing to export")
assert(export:run_export(), "export failed")
print("exported first")
close_session()
