-- Loads the saved session again, prints Lumivex's parameters and exports again.
-- Arguments: session folder, session name, export folder.
local folder, name, export_folder = arg[1], arg[2], arg[3]

AudioEngine:set_backend("None (Dummy)", "", "")
local session = load_session(folder, name)
assert(session, "cannot load the session")

local lumivex
for route in Session:get_routes():iter() do
    local i = 0
    while true do
        local proc = route:nth_plugin(i)
        if proc:isnil() then break end
        if proc:name():find("Lumivex") then lumivex = proc end
        i = i + 1
    end
end
assert(lumivex, "Lumivex is missing from the reloaded session")
for i = 0, 5 do
    print(string.format("param %d %.4f", i, ARDOUR.LuaAPI.get_processor_param(lumivex, i, true)))
end

local export = Session:simple_export()
export:set_folder(export_folder)
export:set_name("second")
export:set_range(0, 48000 * 4)
assert(export:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV export preset")
assert(export:check_outputs(), "nothing to export")
assert(export:run_export(), "export failed")
print("exported second")
close_session()
