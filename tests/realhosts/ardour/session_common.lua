-- What the session scripts share: the tone track, finding Lumivex, exporting.
local common = {}

-- 140 quarter notes per minute in 3/4.
function common.set_tempo()
    local tm = Temporal.TempoMap.fetch_writable()
    tm:set_tempo(Temporal.Tempo(140, 140, 4), Temporal.timepos_t(0))
    tm:set_meter(Temporal.Meter(3, 4), Temporal.timepos_t(0))
    Temporal.TempoMap.update(tm)
end

local function new_stereo_track(title)
    local list = Session:new_audio_track(2, 2, nil, 1, title, ARDOUR.PresentationInfo.max_order,
                                         ARDOUR.TrackMode.Normal, true)
    return list:front()
end

-- Four seconds of a 3 kHz tone from Ardour's sine generator, bounced into a
-- region on a new track, so that every playback and export reads the same samples.
function common.tone_track()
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
    return track
end

-- A new 48 kHz session at 140 in 3/4 on the Dummy backend, with the tone track; returns the track.
function common.new_session(folder, name)
    AudioEngine:set_backend("None (Dummy)", "", "")
    local session = create_session(folder, name, 48000)
    assert(session, "cannot create the session")
    common.set_tempo()
    return common.tone_track()
end

function common.find_lumivex()
    for route in Session:get_routes():iter() do
        local i = 0
        while true do
            local proc = route:nth_plugin(i)
            if proc:isnil() then break end
            if proc:name():find("Lumivex") then return proc end
            i = i + 1
        end
    end
    return nil
end

-- The number by which ARDOUR.LuaAPI's set_processor_param and get_processor_param reach a
-- plug-in's control by its label ("Half Speed"), and the control's port.
function common.parameter(proc, label)
    local plugin = proc:to_insert():plugin(0)
    for n = 0, 63 do
        local port, ok = plugin:nth_parameter(n, true)
        if plugin:parameter_label(port) == label then return n, port end
    end
    assert(false, "no control " .. label)
end

-- Lumivex's six settings as Ardour's controls show them.
function common.print_settings(proc)
    for _, label in ipairs({"Noise & Clicks", "Half Speed", "Quarter Speed", "Blend", "Block Size", "Fade Offset"}) do
        local n = common.parameter(proc, label)
        io.write(string.format("control %s = %.4f\n", label, ARDOUR.LuaAPI.get_processor_param(proc, n, true)))
    end
end

function common.export(folder, name)
    local export = Session:simple_export()
    export:set_folder(folder)
    export:set_name(name)
    export:set_range(0, 48000 * 4)
    assert(export:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV export preset")
    assert(export:check_outputs(), "nothing to export")
    assert(export:run_export(), "export failed")
    io.write("exported " .. name .. "\n")
    io.flush()
end

return common
