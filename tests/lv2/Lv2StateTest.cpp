// LV2 hosts learn what a restored state holds. A small host on lilv loads the
// built bundle as Ardour, Carla or jalv would (urid:map, options with the
// block length, bounded block length), saves a state, changes every
// parameter, restores the state into the running instance (a preset load) and
// into a fresh instance before its first block (a session load), and reads
// the patch:Set messages on the plug-in's notify port.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
constexpr const char* pluginUri = "https://vornell.example/plugins/lumivex";
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr std::size_t atomCapacity = 16384;

using Values = std::map<std::string, float>; // parameter ID -> plain value, as LV2 carries it

std::string PropertyUri(const std::string& id) { return std::string(pluginUri) + ":" + id; }

// Every parameter away from its default (0, 0, 0, 0, 0.75, 0.31).
const Values saved{{"noise", 1.0f},      {"speedh", 0.0f},    {"speedq", 1.0f},
                   {"speedblend", 1.0f}, {"bloksize", 0.25f}, {"xfade", 0.8f}};
const Values others{{"noise", 0.0f},      {"speedh", 1.0f},   {"speedq", 0.0f},
                    {"speedblend", 0.0f}, {"bloksize", 1.0f}, {"xfade", 0.1f}};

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

// The host: the world with the built bundle, the features every instance gets.
class Host
{
public:
    Host()
    {
        world = lilv_world_new();
        LilvNode* bundle = lilv_new_file_uri(world, nullptr, LUMIVEX_LV2_BUNDLE "/");
        lilv_world_load_bundle(world, bundle);
        lilv_node_free(bundle);
        LilvNode* uri = lilv_new_uri(world, pluginUri);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);

        maxBlock = minBlock = blockSize;
        options = {{LV2_OPTIONS_INSTANCE, 0, urids.Map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                    urids.Map(LV2_ATOM__Int), &maxBlock},
                   {LV2_OPTIONS_INSTANCE, 0, urids.Map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t),
                    urids.Map(LV2_ATOM__Int), &minBlock},
                   {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        featureList = {{LV2_URID__map, &urids.map},
                       {LV2_URID__unmap, &urids.unmap},
                       {LV2_OPTIONS__options, options.data()},
                       {LV2_BUF_SIZE__boundedBlockLength, nullptr}};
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
    int32_t maxBlock = 0, minBlock = 0;
};

// One instance with its ports connected: audio, the control sequence in (the host's patch:Set
// messages), the notify sequence out, and the control ports.
class Instance
{
public:
    explicit Instance(Host& h) : host(h)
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
                audioBuffers[i].assign(blockSize, isInput ? 0.25f : 0.0f);
                lilv_instance_connect_port(instance, i, audioBuffers[i].data());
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

    /** Queues patch:Set messages for the next block, as a host's generic controls send them. */
    void Send(const Values& values) { pending = values; }

    /** Runs blocks; returns what the notify port announced (the last value per parameter). */
    Values Run(int blocks)
    {
        Values announced;
        auto& urids = host.urids;
        for (int b = 0; b < blocks; ++b)
        {
            LV2_Atom_Forge forge;
            lv2_atom_forge_init(&forge, &urids.map);
            lv2_atom_forge_set_buffer(&forge, controlIn.data(), atomCapacity);
            LV2_Atom_Forge_Frame sequence;
            lv2_atom_forge_sequence_head(&forge, &sequence, 0);
            for (const auto& [id, value] : pending)
            {
                LV2_Atom_Forge_Frame object;
                lv2_atom_forge_frame_time(&forge, 0);
                lv2_atom_forge_object(&forge, &object, 0, urids.Map(LV2_PATCH__Set));
                lv2_atom_forge_key(&forge, urids.Map(LV2_PATCH__property));
                lv2_atom_forge_urid(&forge, urids.Map(PropertyUri(id).c_str()));
                lv2_atom_forge_key(&forge, urids.Map(LV2_PATCH__value));
                lv2_atom_forge_float(&forge, value);
                lv2_atom_forge_pop(&forge, &object);
            }
            lv2_atom_forge_pop(&forge, &sequence);
            pending.clear();

            // The output sequence: its size says how much room the plug-in has.
            auto* out = reinterpret_cast<LV2_Atom_Sequence*>(notifyOut.data());
            out->atom.type = urids.Map(LV2_ATOM__Chunk);
            out->atom.size = (uint32_t) (atomCapacity - sizeof(LV2_Atom));

            lilv_instance_run(instance, blockSize);

            LV2_ATOM_SEQUENCE_FOREACH(out, event)
            {
                if (event->body.type != urids.Map(LV2_ATOM__Object))
                    continue;
                const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
                if (object->body.otype != urids.Map(LV2_PATCH__Set))
                    continue;
                const LV2_Atom* property = nullptr;
                const LV2_Atom* value = nullptr;
                lv2_atom_object_get(object, urids.Map(LV2_PATCH__property), &property, urids.Map(LV2_PATCH__value),
                                    &value, 0);
                if (property == nullptr || value == nullptr || property->type != urids.Map(LV2_ATOM__URID) ||
                    value->type != urids.Map(LV2_ATOM__Float))
                    continue;
                const std::string uri = urids.Unmap(reinterpret_cast<const LV2_Atom_URID*>(property)->body);
                announced[uri.substr(std::strlen(pluginUri) + 1)] =
                    reinterpret_cast<const LV2_Atom_Float*>(value)->body;
            }
        }
        return announced;
    }

    std::unique_ptr<LilvState, void (*)(LilvState*)> Save()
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
                                             portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                             host.features.data()),
                lilv_state_free};
    }

    void Restore(const LilvState* state)
    {
        const auto setPort = [](const char*, void*, const void*, uint32_t, uint32_t) {};
        lilv_state_restore(state, instance, setPort, this, 0, host.features.data());
    }

private:
    Host& host;
    LilvInstance* instance = nullptr;
    bool active = false;
    std::vector<std::vector<float>> audioBuffers;
    std::vector<float> controls;
    std::map<std::string, uint32_t> symbols;
    alignas(8) std::array<uint8_t, atomCapacity> controlIn{}, notifyOut{};
    Values pending;
};

void ExpectAnnounced(const Values& announced, const Values& expected, const char* what)
{
    EXPECT_EQ(announced.size(), expected.size()) << what << ": a patch:Set for every parameter";
    for (const auto& [id, value] : expected)
    {
        const auto found = announced.find(id);
        ASSERT_NE(found, announced.end()) << what << ": nothing announced for " << id;
        EXPECT_NEAR(found->second, value, 1e-6) << what << ": " << id;
    }
}
} // namespace

TEST(Lv2State, HostsLearnEveryRestoredValue)
{
    Host host;
    ASSERT_NE(host.plugin, nullptr) << "the bundle " << LUMIVEX_LV2_BUNDLE << " has no " << pluginUri;

    // A running instance: the values to keep, saved; then every parameter changed by the host.
    Instance running(host);
    ASSERT_TRUE(running.Valid());
    running.Activate();
    running.Run(4);
    running.Send(saved);
    running.Run(4);
    const auto state = running.Save();
    ASSERT_NE(state, nullptr);
    running.Send(others);
    running.Run(4);

    // A preset load: the state restored into the running instance.
    running.Restore(state.get());
    ExpectAnnounced(running.Run(200), saved, "restored into a running instance");
    // The instance holds them: its next saved state is the same.
    EXPECT_TRUE(lilv_state_equals(running.Save().get(), state.get()));
    // Announced once: nothing more without a change.
    EXPECT_TRUE(running.Run(20).empty());

    // A session load: a fresh instance gets the state before it runs at all.
    Instance fresh(host);
    ASSERT_TRUE(fresh.Valid());
    fresh.Restore(state.get());
    fresh.Activate();
    ExpectAnnounced(fresh.Run(200), saved, "restored into a fresh instance before its first block");

    // The host's own changes are not echoed back to it.
    fresh.Send(others);
    EXPECT_TRUE(fresh.Run(20).empty());
}
