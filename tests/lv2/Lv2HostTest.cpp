// The LV2 plug-in as every LV2 host drives it. A small host on lilv loads the
// built bundle as Audacity, jalv or Ardour would: it passes the block lengths
// in each form hosts use (or none), sets the settings through their control
// ports, saves and restores states with their port values, and restores a
// state saved before the settings were ports.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/port-props/port-props.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr const char* pluginUri = "https://vornell.example/plugins/lumivex";
constexpr double sampleRate = 48000.0;
constexpr std::size_t atomCapacity = 16384;

using Values = std::map<std::string, float>; // port symbol -> port value

class UridMap
{
public:
    LV2_URID Map(const char* uri)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto found = ids.find(uri);
        if (found != ids.end())
            return found->second;
        uris.emplace_back(uri);
        return ids[uri] = (LV2_URID) uris.size();
    }
    const char* Unmap(LV2_URID id)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

    LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*>(h)->Map(uri); }};
    LV2_URID_Unmap unmap{this,
                         [](LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*>(h)->Unmap(id); }};

private:
    std::mutex mutex;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

// How a host gives the maximum block length, if at all.
enum class BlockLengthForm
{
    int4,          // atom:Int, 4 bytes: what most hosts do
    int8,          // atom:Int declared 8 bytes long, the value an int64: Audacity
    long8,         // atom:Long
    nominalOnly,   // no maximum, only the nominal length
    noOptionsAtAll // neither the options feature nor bounded block lengths
};

// The host: the world with the built bundle, the features every instance gets.
class Host
{
public:
    explicit Host(BlockLengthForm form = BlockLengthForm::int4, int64_t maxBlock = 512)
        : announced(maxBlock), announced32((int32_t) maxBlock)
    {
        world = lilv_world_new();
        LilvNode* bundle = lilv_new_file_uri(world, nullptr, LUMIVEX_LV2_BUNDLE "/");
        lilv_world_load_bundle(world, bundle);
        lilv_node_free(bundle);
        LilvNode* uri = lilv_new_uri(world, pluginUri);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);

        const auto intType = urids.Map(LV2_ATOM__Int), longType = urids.Map(LV2_ATOM__Long);
        switch (form)
        {
        case BlockLengthForm::int4:
            options.push_back({LV2_OPTIONS_INSTANCE, 0, urids.Map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                               intType, &announced32});
            break;
        case BlockLengthForm::int8:
            options.push_back({LV2_OPTIONS_INSTANCE, 0, urids.Map(LV2_BUF_SIZE__maxBlockLength), sizeof(int64_t),
                               intType, &announced});
            break;
        case BlockLengthForm::long8:
            options.push_back({LV2_OPTIONS_INSTANCE, 0, urids.Map(LV2_BUF_SIZE__maxBlockLength), sizeof(int64_t),
                               longType, &announced});
            break;
        case BlockLengthForm::nominalOnly:
            options.push_back({LV2_OPTIONS_INSTANCE, 0, urids.Map(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t),
                               intType, &announced32});
            break;
        case BlockLengthForm::noOptionsAtAll:
            break;
        }
        options.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
        featureList = {{LV2_URID__map, &urids.map}, {LV2_URID__unmap, &urids.unmap}};
        if (form != BlockLengthForm::noOptionsAtAll)
        {
            featureList.push_back({LV2_OPTIONS__options, options.data()});
            featureList.push_back({LV2_BUF_SIZE__boundedBlockLength, nullptr});
        }
        for (auto& feature : featureList)
            features.push_back(&feature);
        features.push_back(nullptr);
    }
    ~Host() { lilv_world_free(world); }

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    UridMap urids;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureList;
    std::vector<const LV2_Feature*> features;

private:
    int64_t announced = 0;
    int32_t announced32 = 0;
};

// JUCE's own base64 (the length, a dot, then six bits a character, least significant first), in
// which JUCE's LV2 client stores the plug-in's state block.
std::string DecodeJuceBase64(const std::string& text)
{
    static const std::string table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto dot = text.find('.');
    if (dot == std::string::npos)
        return {};
    std::string data(std::stoul(text.substr(0, dot)), '\0');
    std::size_t bit = 0;
    for (const char c : text.substr(dot + 1))
    {
        const auto value = table.find(c);
        for (int b = 0; b < 6; ++b, ++bit)
            if (value != std::string::npos && ((value >> b) & 1) != 0 && bit / 8 < data.size())
                data[bit / 8] = (char) (data[bit / 8] | (1 << (bit % 8)));
    }
    return data;
}

// One instance with its ports connected: audio, the atom sequences, and the control ports.
class Instance
{
public:
    explicit Instance(Host& h, int maxFrames = 4096) : host(h)
    {
        instance = lilv_plugin_instantiate(host.plugin, sampleRate, host.features.data());
        if (instance == nullptr)
            return;
        LilvNode* audio = lilv_new_uri(host.world, LV2_CORE__AudioPort);
        LilvNode* atom = lilv_new_uri(host.world, LV2_ATOM__AtomPort);
        LilvNode* control = lilv_new_uri(host.world, LV2_CORE__ControlPort);
        LilvNode* input = lilv_new_uri(host.world, LV2_CORE__InputPort);
        const auto ports = lilv_plugin_get_num_ports(host.plugin);
        controls.resize(ports, 0.0f);
        audioBuffers.resize(ports);
        for (uint32_t i = 0; i < ports; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(host.plugin, i);
            const bool isInput = lilv_port_is_a(host.plugin, port, input);
            if (lilv_port_is_a(host.plugin, port, audio))
            {
                audioBuffers[i].assign((std::size_t) maxFrames, 0.0f);
                lilv_instance_connect_port(instance, i, audioBuffers[i].data());
                (isInput ? audioIn : audioOut).push_back(i);
            }
            else if (lilv_port_is_a(host.plugin, port, atom))
                lilv_instance_connect_port(instance, i, isInput ? (void*) controlIn.data() : (void*) notifyOut.data());
            else if (lilv_port_is_a(host.plugin, port, control))
            {
                LilvNode* fallback = nullptr;
                lilv_port_get_range(host.plugin, port, &fallback, nullptr, nullptr);
                controls[i] = fallback != nullptr ? lilv_node_as_float(fallback) : 0.0f;
                lilv_node_free(fallback);
                symbols[lilv_node_as_string(lilv_port_get_symbol(host.plugin, port))] = i;
                lilv_instance_connect_port(instance, i, &controls[i]);
            }
        }
        for (auto* node : {audio, atom, control, input})
            lilv_node_free(node);
    }
    ~Instance()
    {
        if (instance != nullptr)
        {
            if (active)
                lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
    }
    bool Valid() const { return instance != nullptr; }

    void Activate()
    {
        lilv_instance_activate(instance);
        active = true;
    }

    /** Sets control ports, as a host's generic controls do. */
    void Set(const Values& values)
    {
        for (const auto& [symbol, value] : values)
            controls.at(symbols.at(symbol)) = value;
    }
    float Get(const std::string& symbol) const { return controls.at(symbols.at(symbol)); }

    /** Runs one block of `frames` with `input` on every input channel; returns the first output channel. */
    std::vector<float> Run(int frames, const std::vector<float>& input = {})
    {
        auto* in = reinterpret_cast<LV2_Atom_Sequence*>(controlIn.data());
        in->atom.type = host.urids.Map(LV2_ATOM__Sequence);
        in->atom.size = sizeof(LV2_Atom_Sequence_Body);
        in->body.unit = 0;
        in->body.pad = 0;
        auto* out = reinterpret_cast<LV2_Atom_Sequence*>(notifyOut.data());
        out->atom.type = host.urids.Map(LV2_ATOM__Chunk);
        out->atom.size = (uint32_t) (atomCapacity - sizeof(LV2_Atom));
        for (auto port : audioIn)
            for (int i = 0; i < frames; ++i)
                audioBuffers[port][(std::size_t) i] = input.empty() ? 0.25f : input[(std::size_t) i];
        lilv_instance_run(instance, (uint32_t) frames);
        return {audioBuffers[audioOut.at(0)].begin(), audioBuffers[audioOut.at(0)].begin() + frames};
    }

    /** The settings the plug-in holds, as its own saved state has them (attribute -> text). */
    std::map<std::string, std::string> Settings()
    {
        const auto* state =
            static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance, LV2_STATE__interface));
        std::string stored;
        const auto store = [](LV2_State_Handle handle, uint32_t, const void* value, size_t size, uint32_t,
                              uint32_t) -> LV2_State_Status
        {
            static_cast<std::string*>(handle)->assign(static_cast<const char*>(value),
                                                      strnlen((const char*) value, size));
            return LV2_STATE_SUCCESS;
        };
        state->save(lilv_instance_get_handle(instance), store, &stored, LV2_STATE_IS_POD, host.features.data());
        const auto block = DecodeJuceBase64(stored);
        std::map<std::string, std::string> settings;
        for (const char* id : {"noise", "speedh", "speedq", "speedblend", "bloksize", "xfade"})
        {
            const auto at = block.find(std::string(" ") + id + "=\"");
            if (at != std::string::npos)
                settings[id] = block.substr(at + std::strlen(id) + 3, 6);
        }
        return settings;
    }

    /** The state as a host saves it, port values included. */
    std::unique_ptr<LilvState, void (*)(LilvState*)> Save() { return SaveState(true); }
    /** The plug-in's own part of the state only. */
    std::unique_ptr<LilvState, void (*)(LilvState*)> SaveWithoutPorts() { return SaveState(false); }

    std::unique_ptr<LilvState, void (*)(LilvState*)> SaveState(bool withPorts)
    {
        const auto portValue = [](const char* symbol, void* self, uint32_t* size, uint32_t* type) -> const void*
        {
            auto& me = *static_cast<Instance*>(self);
            const auto found = me.symbols.find(symbol);
            if (found == me.symbols.end())
                return nullptr;
            *size = sizeof(float);
            *type = me.host.urids.Map(LV2_ATOM__Float);
            return &me.controls[found->second];
        };
        return {lilv_state_new_from_instance(host.plugin, instance, &host.urids.map, nullptr, nullptr, nullptr, nullptr,
                                             withPorts ? +portValue : nullptr, this,
                                             LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, host.features.data()),
                lilv_state_free};
    }

    /** Restores a state as a host does: its port values into the ports, the rest through the plug-in. */
    void Restore(const LilvState* state)
    {
        const auto setPort = [](const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
        {
            auto& me = *static_cast<Instance*>(self);
            const auto found = me.symbols.find(symbol);
            if (found != me.symbols.end() && size == sizeof(float) && type == me.host.urids.Map(LV2_ATOM__Float))
                std::memcpy(&me.controls[found->second], value, sizeof(float));
        };
        lilv_state_restore(state, instance, setPort, this, 0, host.features.data());
    }

private:
    Host& host;
    LilvInstance* instance = nullptr;
    bool active = false;
    std::vector<std::vector<float>> audioBuffers;
    std::vector<uint32_t> audioIn, audioOut;
    std::vector<float> controls;
    std::map<std::string, uint32_t> symbols;
    alignas(8) std::array<uint8_t, atomCapacity> controlIn{}, notifyOut{};
};

std::vector<float> Tone(int frames)
{
    std::vector<float> tone((std::size_t) frames);
    for (int i = 0; i < frames; ++i)
        tone[(std::size_t) i] = 0.5f * (float) std::sin(2.0 * M_PI * 3000.0 * i / sampleRate);
    return tone;
}

// Every setting away from its default (off, off, off, off, "8th", about 1.06 ms).
const Values changed{{"noise", 1.0f},      {"speedh", 1.0f},   {"speedq", 0.0f},
                     {"speedblend", 1.0f}, {"bloksize", 1.0f}, {"xfade", 20.0f}};
const std::map<std::string, std::string> changedSettings{{"noise", "1.0000"},    {"speedh", "1.0000"},
                                                         {"speedq", "0.0000"},   {"speedblend", "1.0000"},
                                                         {"bloksize", "0.2500"}, {"xfade", "0.6971"}};

// The port values a state holds, by symbol.
Values PortValues(const LilvState* state)
{
    Values values;
    lilv_state_emit_port_values(
        state,
        [](const char* symbol, void* user, const void* value, uint32_t size, uint32_t)
        {
            if (size == sizeof(float))
                (*static_cast<Values*>(user))[symbol] = *static_cast<const float*>(value);
        },
        &values);
    return values;
}

} // namespace

TEST(Lv2, EveryWayAHostGivesTheBlockLengthGivesAnInstanceThatProcessesLongerBlocksInPieces)
{
    // Announced 256, run 1000 at once: processed in pieces, the same audio as an instance prepared for
    // 4096 (the noise emphasis needs no tempo, so it sounds from the first sample).
    Host reference(BlockLengthForm::int4, 4096);
    Instance whole(reference);
    ASSERT_TRUE(whole.Valid());
    whole.Activate();
    whole.Set({{"noise", 1.0f}});
    const auto expected = whole.Run(1000, Tone(1000));

    for (const auto form : {BlockLengthForm::int4, BlockLengthForm::int8, BlockLengthForm::long8,
                            BlockLengthForm::nominalOnly, BlockLengthForm::noOptionsAtAll})
    {
        Host host(form, 256);
        ASSERT_NE(host.plugin, nullptr) << "the bundle " << LUMIVEX_LV2_BUNDLE << " has no " << pluginUri;
        Instance instance(host);
        ASSERT_TRUE(instance.Valid()) << "no instance for block length form " << (int) form;
        instance.Activate();
        instance.Set({{"noise", 1.0f}});
        const auto output = instance.Run(1000, Tone(1000));
        EXPECT_EQ(output, expected) << "block length form " << (int) form;
    }
    float loudest = 0.0f;
    for (const float x : expected)
        loudest = std::max(loudest, std::abs(x));
    EXPECT_GT(loudest, 0.4f) << "the noise emphasis turns the tone loud";
}

TEST(Lv2, HalfSpeedPlaysInAHostThatSendsNoPosition)
{
    // This host sends no time:Position at all, as jalv does on a JACK transport that has not moved: the
    // grid is that of quarter note 0 at 120 per minute, so after the first "8th" block (passed through)
    // and the silent one, the 3 kHz tone comes back at 1.5 kHz.
    Host host;
    Instance instance(host);
    ASSERT_TRUE(instance.Valid());
    instance.Activate();
    instance.Set({{"speedh", 1.0f}});
    std::vector<float> output;
    const auto tone = Tone(48128);
    for (int at = 0; at < 48128; at += 256)
    {
        const auto block = instance.Run(256, std::vector<float>(tone.begin() + at, tone.begin() + at + 256));
        output.insert(output.end(), block.begin(), block.end());
    }
    const auto levelAt = [&](double frequency)
    {
        // One bin of a Goertzel filter over the last quarter second, as a share of a full-scale sine.
        const double k = 2.0 * std::cos(2.0 * M_PI * frequency / sampleRate);
        double s1 = 0.0, s2 = 0.0;
        for (std::size_t i = 36000; i < 48000; ++i)
        {
            const double s0 = output[i] + k * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return 2.0 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) / 12000.0;
    };
    EXPECT_GT(levelAt(1500.0), 0.1);
    EXPECT_LT(levelAt(3000.0), 0.1 * levelAt(1500.0));
}

TEST(Lv2, TheSixSettingsAreControlPortsAndNothingElse)
{
    Host host;
    ASSERT_NE(host.plugin, nullptr);
    const auto node = [&](const char* uri)
    { return std::unique_ptr<LilvNode, void (*)(LilvNode*)>(lilv_new_uri(host.world, uri), lilv_node_free); };
    const auto toggled = node(LV2_CORE__toggled), integer = node(LV2_CORE__integer),
               enumeration = node(LV2_CORE__enumeration), logarithmic = node(LV2_PORT_PROPS__logarithmic),
               unit = node(LV2_UNITS__unit), milliseconds = node(LV2_UNITS__ms);

    struct Expected
    {
        const char* symbol;
        const char* name;
        float minimum, maximum, fallback;
    };
    const Expected expected[] = {
        {"noise", "Noise & Clicks", 0.0f, 1.0f, 0.0f},
        {"speedh", "Half Speed", 0.0f, 1.0f, 0.0f},
        {"speedq", "Quarter Speed", 0.0f, 1.0f, 0.0f},
        {"speedblend", "Blend", 0.0f, 1.0f, 0.0f},
        {"bloksize", "Block Size", 0.0f, 4.0f, 3.0f},
        // exp(v * 7.6008524894714355 - 9.210240364074707) seconds: 0.10001 ms at 0, 200.01 ms at 1,
        // 1.0553 ms at the default 0.31.
        {"xfade", "Fade Offset", 0.10001f, 200.01f, 1.0553f},
    };
    for (const auto& e : expected)
    {
        auto* symbol = lilv_new_string(host.world, e.symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol(host.plugin, symbol);
        lilv_node_free(symbol);
        ASSERT_NE(port, nullptr) << e.symbol;
        LilvNode* name = lilv_port_get_name(host.plugin, port);
        EXPECT_STREQ(lilv_node_as_string(name), e.name);
        lilv_node_free(name);
        LilvNode *fallback = nullptr, *minimum = nullptr, *maximum = nullptr;
        lilv_port_get_range(host.plugin, port, &fallback, &minimum, &maximum);
        EXPECT_NEAR(lilv_node_as_float(minimum), e.minimum, e.minimum * 1e-4f) << e.symbol;
        EXPECT_NEAR(lilv_node_as_float(maximum), e.maximum, e.maximum * 1e-4f) << e.symbol;
        EXPECT_NEAR(lilv_node_as_float(fallback), e.fallback, 1e-4f) << e.symbol;
        for (auto* n : {fallback, minimum, maximum})
            lilv_node_free(n);
        const bool isToggle = std::string(e.symbol) != "bloksize" && std::string(e.symbol) != "xfade";
        EXPECT_EQ(lilv_port_has_property(host.plugin, port, toggled.get()), isToggle) << e.symbol;
        const bool isMode = std::string(e.symbol) == "bloksize";
        EXPECT_EQ(lilv_port_has_property(host.plugin, port, integer.get()), isMode) << e.symbol;
        EXPECT_EQ(lilv_port_has_property(host.plugin, port, enumeration.get()), isMode) << e.symbol;
        const bool isFade = std::string(e.symbol) == "xfade";
        EXPECT_EQ(lilv_port_has_property(host.plugin, port, logarithmic.get()), isFade) << e.symbol;
        if (isFade)
        {
            LilvNodes* units = lilv_port_get_value(host.plugin, port, unit.get());
            ASSERT_EQ(lilv_nodes_size(units), 1u);
            EXPECT_TRUE(lilv_node_equals(lilv_nodes_get_first(units), milliseconds.get()));
            lilv_nodes_free(units);
        }
        if (isMode)
        {
            LilvScalePoints* points = lilv_port_get_scale_points(host.plugin, port);
            std::map<int, std::string> labels;
            LILV_FOREACH(scale_points, i, points)
            {
                const LilvScalePoint* point = lilv_scale_points_get(points, i);
                labels[(int) lilv_node_as_float(lilv_scale_point_get_value(point))] =
                    lilv_node_as_string(lilv_scale_point_get_label(point));
            }
            lilv_scale_points_free(points);
            const std::map<int, std::string> modes{{0, "bar"}, {1, "half"}, {2, "4th"}, {3, "8th"}, {4, "16th"}};
            EXPECT_EQ(labels, modes);
        }
    }
    // Not also as LV2 properties: a host would show each setting twice.
    const auto writable = node(LV2_PATCH__writable), readable = node(LV2_PATCH__readable);
    for (const auto* property : {writable.get(), readable.get()})
    {
        LilvNodes* values = lilv_plugin_get_value(host.plugin, property);
        EXPECT_EQ(lilv_nodes_size(values), 0u);
        lilv_nodes_free(values);
    }
}

TEST(Lv2, APortIsAppliedOnlyWhenTheHostChangesIt)
{
    Host host;
    Instance instance(host);
    ASSERT_TRUE(instance.Valid());
    instance.Activate();
    instance.Set(changed);
    instance.Run(256);
    EXPECT_EQ(instance.Settings(), changedSettings);

    // A state without port values (the plug-in's own part of a preset) restored into the running
    // instance: the ports the host has not touched since do not overwrite it.
    Instance fresh(host);
    ASSERT_TRUE(fresh.Valid());
    fresh.Activate();
    fresh.Run(256);
    const auto defaults = fresh.SaveWithoutPorts();
    ASSERT_NE(defaults, nullptr);
    instance.Restore(defaults.get());
    instance.Run(256);
    const auto restored = instance.Settings();
    EXPECT_EQ(restored.at("speedh"), "0.0000");
    EXPECT_EQ(restored.at("bloksize"), "0.7500");
    EXPECT_EQ(restored.at("xfade"), "0.3100");

    // A host echoing the value it already has in its own precision changes nothing; a real change is
    // applied, and only to its own setting.
    instance.Set({{"speedh", 0.0f}});
    instance.Run(256);
    EXPECT_EQ(instance.Settings().at("speedh"), "0.0000");
    instance.Set({{"speedh", 1.0f}, {"xfade", 1.05525f}});
    instance.Run(256);
    const auto after = instance.Settings();
    EXPECT_EQ(after.at("speedh"), "1.0000");
    EXPECT_EQ(after.at("xfade"), "0.3100") << "1.05525 ms is the 0.31 the state holds, to the precision a host keeps";
    EXPECT_EQ(after.at("noise"), "0.0000");
}

TEST(Lv2, TheHostsPortValuesAndThePluginsStateAgreeAfterASessionLoad)
{
    Host host;
    Instance saved(host);
    ASSERT_TRUE(saved.Valid());
    saved.Activate();
    saved.Set(changed);
    saved.Run(256);
    const auto state = saved.Save();
    ASSERT_NE(state, nullptr);

    // A session load: a fresh instance gets the state (port values and the plug-in's own) before it runs.
    Instance loaded(host);
    ASSERT_TRUE(loaded.Valid());
    loaded.Restore(state.get());
    loaded.Activate();
    loaded.Run(256);
    EXPECT_EQ(loaded.Settings(), changedSettings);
    for (const auto& [symbol, value] : changed)
        EXPECT_EQ(loaded.Get(symbol), value) << symbol;
    // The plug-in's own part of a state carries the time it was saved, so two saves a second apart differ
    // there; the port values must be the same.
    const auto again = loaded.Save();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(PortValues(again.get()), PortValues(state.get()));
    const auto savedPorts = PortValues(state.get());
    for (const auto& [symbol, value] : changed)
    {
        const auto port = savedPorts.find(symbol);
        ASSERT_NE(port, savedPorts.end()) << symbol << " is not in the saved state";
        EXPECT_EQ(port->second, value) << symbol;
    }
}

TEST(Lv2, AStateSavedBeforeTheSettingsWerePortsKeepsItsSixValues)
{
    // Saved by Ardour 7 with the LV2 bundle of version 2.0, whose settings were LV2 properties: the
    // state holds them, the session no port values for them. The host's ports start at their defaults,
    // which the plug-in does not take for changes.
    Host host;
    const auto file = std::string(LUMIVEX_TEST_DATA) + "/ardour-lv2-session-1.0/plugins/191/state2/state.ttl";
    std::unique_ptr<LilvState, void (*)(LilvState*)> state(
        lilv_state_new_from_file(host.world, &host.urids.map, nullptr, file.c_str()), lilv_state_free);
    ASSERT_NE(state, nullptr) << file;
    Instance loaded(host);
    ASSERT_TRUE(loaded.Valid());
    loaded.Restore(state.get());
    loaded.Activate();
    loaded.Run(256);
    const std::map<std::string, std::string> kept{{"noise", "1.0000"},    {"speedh", "1.0000"},
                                                  {"speedq", "0.0000"},   {"speedblend", "1.0000"},
                                                  {"bloksize", "0.5000"}, {"xfade", "0.6000"}};
    EXPECT_EQ(loaded.Settings(), kept);
}

namespace
{
// Random settings as a host's generic controls would set them: any float for a toggle, a whole mode,
// a fade offset anywhere in its range; never Half and Quarter Speed both on (they exclude each other).
Values RandomValues(std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Values values{{"noise", unit(random)},
                  {"speedh", unit(random)},
                  {"speedq", unit(random)},
                  {"speedblend", unit(random)},
                  {"bloksize", (float) std::uniform_int_distribution<int>(0, 4)(random)},
                  {"xfade", 0.10001f * std::pow(2000.0f, unit(random))}};
    if (values["speedh"] >= 0.5f && values["speedq"] >= 0.5f)
        values[random() % 2 == 0 ? "speedh" : "speedq"] *= 0.4f;
    return values;
}

// What the plug-in's own state holds for port values: the settings they mean.
std::map<std::string, std::string> Meaning(const Values& values)
{
    std::map<std::string, std::string> settings;
    for (const char* toggle : {"noise", "speedh", "speedq", "speedblend"})
        settings[toggle] = values.at(toggle) >= 0.5f ? "1.0000" : "0.0000";
    char text[16];
    std::snprintf(text, sizeof text, "%.4f", values.at("bloksize") / 4.0f);
    settings["bloksize"] = text;
    // The effect's Fade Offset law, inverted: milliseconds to the normalised value.
    std::snprintf(text, sizeof text, "%.4f",
                  (std::log(values.at("xfade") / 1000.0) + 9.210240364074707) / 7.6008524894714355);
    settings["xfade"] = text;
    return settings;
}

/** Blocks of 64 on a thread of their own, as a host's audio thread runs them, until stopped. */
class AudioThread
{
public:
    explicit AudioThread(Instance& i) : instance(i) {}
    ~AudioThread() { Stop(); }
    void Start()
    {
        running = true;
        thread = std::thread(
            [this]
            {
                while (running.load())
                    instance.Run(64);
            });
    }
    void Stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

private:
    Instance& instance;
    std::atomic<bool> running{false};
    std::thread thread;
};
} // namespace

TEST(Lv2, EverySettingComesBackFromAStateWhateverRanBefore)
{
    // As a host's randomised check of its state does it: random settings, a save, other random settings,
    // the restore, the settings read back at once and after the next block. Whether a block ran after each
    // change is random too, and in the second half an audio thread runs blocks all the while (a save may
    // come in the middle of one; the restore, as LV2 asks, waits for the thread to stop). Every setting must
    // come back as saved: the host's ports as they were, and the plug-in's settings as those ports mean them.
    Host host;
    Instance instance(host);
    ASSERT_TRUE(instance.Valid());
    instance.Activate();
    instance.Run(256);
    std::mt19937 random(2026);
    AudioThread audio(instance);
    for (int round = 0; round < 400; ++round)
    {
        const bool threaded = round >= 200;
        SCOPED_TRACE("round " + std::to_string(round) + (threaded ? " with an audio thread" : ""));
        if (threaded)
            audio.Start();
        const auto saved = RandomValues(random);
        instance.Set(saved);
        if (!threaded && random() % 2 == 0)
            instance.Run(64);
        const auto state = instance.Save();
        ASSERT_NE(state, nullptr);
        instance.Set(RandomValues(random));
        if (!threaded && random() % 2 == 0)
            instance.Run(64);
        audio.Stop();

        instance.Restore(state.get());
        for (const auto& [symbol, value] : saved)
            EXPECT_EQ(instance.Get(symbol), value) << symbol << ": the host's port";
        EXPECT_EQ(instance.Settings(), Meaning(saved)) << "read back at once";
        instance.Run(64);
        EXPECT_EQ(instance.Settings(), Meaning(saved)) << "after the next block";
    }
}
